// The page in headless chromium, against the native program: each card must
// tell what the native program tells for the same file, byte for byte, and
// hold its font. The page is tested twice: served over HTTP with the files
// dropped on it, and from the release zip opened from disk with the files
// chosen by keyboard.
//
// Settings, beside those of meta.mjs:
//   KESTRUNE_WEB_ZIP   the release zip (build-web/kestrune-*-web.zip)
// The fonts' other formats are checked against kestrune-convert's
// (KESTRUNE_CONVERT).
//   CHROMIUM           the browser, if not chromium on PATH
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
    mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';
import { unzipSync } from 'fflate';
import { gunzipSync } from 'node:zlib';

import { dropPaths, launchChromium, rendererMemory, servePage } from './chromium.mjs';
import {
    Convert, Layout, MostHeight, Native, PageBudget, PageFiles, Repo, WebDir, comFile, wholeTable,
} from './meta.mjs';

const { GlyphCount, GlyphTableOffset } = Layout;

function releaseZip()
{
    if (process.env.KESTRUNE_WEB_ZIP)
        return process.env.KESTRUNE_WEB_ZIP;
    const found = readdirSync(WebDir).filter((name) => /^kestrune-.*-web\.zip$/.test(name));
    assert.equal(found.length, 1, `one release zip in ${WebDir}; run cpack there`);
    return join(WebDir, found[0]);
}

function stem(name)
{
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
}

// A tall font through the glyph buffer's pieces comes before a short one,
// so a run that left bytes behind would show in the short one's padding.
const Cases = [
    { name: 'SAMPLE.COM', bytes: readFileSync(join(Repo, 'examples/SAMPLE.COM')) },
    { name: 'TALL.COM', bytes: comFile(MostHeight, wholeTable(MostHeight)) },
    { name: 'CUT SHORT.COM', bytes: comFile(16, GlyphTableOffset + 1000) },
    { name: 'NOFONT.COM', bytes: comFile(8, 40) },
    { name: 'EMPTY.COM', bytes: Buffer.alloc(0) },
    { name: 'ZERO.COM', bytes: comFile(0, 5000) },
    { name: 'Шрифт 字体 №1.com', bytes: comFile(8, wholeTable(8) + 10) },
    { name: 'LOW.COM', bytes: comFile(1, wholeTable(1)) },
    { name: 'LOW CUT SHORT.COM', bytes: comFile(1, GlyphTableOffset + 100) },
    { name: 'README', bytes: comFile(14, wholeTable(14)) },
];
// Files not named .COM are listed and run only when asked; README, the
// last case, is one.
const HeldCases = ['README'];

// A code page as Debian's console map states it: the first character of
// each code but 0, as [character, code] in the order of the codes.
function consoleMap(number)
{
    return gunzipSync(readFileSync(`/usr/share/consoletrans/cp${number}.sfm.gz`))
        .toString().split('\n').map((line) => /^0x([0-9a-f]+)\s+U\+([0-9a-f]+)/i.exec(line))
        .filter((found) => found && Number.parseInt(found[1], 16) > 0)
        .map((found) => [String.fromCodePoint(Number.parseInt(found[2], 16)), Number.parseInt(found[1], 16)]);
}
// Unicode to the code page: a character on two codes is the later one's.
const CodePages = { 437: new Map(consoleMap(437)), 850: new Map(consoleMap(850)) };

// The formats kestrune-convert writes, as its help lists them: each one's
// extension, and that of the file it brings beside it, if any. Its .fnt is
// the raw font itself, which the page saves as the program writes it, not
// as a format.
const HelpFormats = spawnSync(Convert, ['--help']).stderr.toString().split('\n')
    .map((line) => /^ {2}(\.\S+) {2}.*?(?: beside it as (\S+))?$/.exec(line)).filter(Boolean)
    .map((found) => [found[1], ...(found[2] ? [found[2]] : [])])
    .filter(([extension]) => extension.toUpperCase() !== '.FNT');
const FormatExtensions = HelpFormats.map(([extension]) => extension);

// What kestrune-convert writes of the raw Font in each format under the
// code page, each output named Name and its extension: every file's name
// and bytes, each format's own file before any it brings beside it.
function nativeFormats(folder, font, name, codePage = 437)
{
    const work = mkdtempSync(join(folder, 'convert-'));
    writeFileSync(join(work, 'raw'), font);
    const formats = new Map();
    for (const extension of FormatExtensions) {
        const out = mkdtempSync(join(work, 'out-'));
        const output = name + extension;
        const run = spawnSync(Convert, ['--codepage', String(codePage), join(work, 'raw'), join(out, output)]);
        assert.equal(run.error, undefined, `cannot run ${Convert}`);
        assert.equal(run.status, 0, `${Convert} ${output}: ${run.stderr}`);
        const written = readdirSync(out).filter((file) => file !== output).sort();
        for (const file of [output, ...written])
            formats.set(file, readFileSync(join(out, file)));
    }
    return formats;
}

const Version = /project\(kestrune VERSION ([0-9.]+)/.exec(readFileSync(join(Repo, 'CMakeLists.txt'), 'utf8'))[1];

// What the native program tells and writes for each case, run as
// `kestrune NAME STEM.FNT` in a folder of its own.
function nativeRuns(folder, cases)
{
    return cases.map((Case) => {
        const work = mkdtempSync(join(folder, 'native-'));
        writeFileSync(join(work, Case.name), Case.bytes);
        const fontName = stem(Case.name) + '.FNT';
        const run = spawnSync(Native, [Case.name, fontName], { cwd: work });
        assert.equal(run.error, undefined, `cannot run ${Native}`);
        let font = null;
        try {
            font = readFileSync(join(work, fontName));
        } catch {
            // no font file
        }
        const formats = font && font.length > 0 ? nativeFormats(work, font, stem(Case.name)) : new Map();
        return { ...Case, fontName, status: run.status, stderr: run.stderr, font, formats };
    });
}

const isFont = (run) => run.font !== null && (run.status === 0 || run.font.length > 0);

// A page with every request it makes recorded, and its downloads saved
// under their own ids in a folder of their own. Prepare, when given, runs
// on the new page before it loads.
async function openPage(browser, url, folder, prepare = async () => {})
{
    const page = await browser.newPage();
    await prepare(page);
    const opened = { page, requests: [], errors: [], downloads: mkdtempSync(join(folder, 'dl-')) };
    page.on('request', (request) => opened.requests.push(request.url()));
    page.on('pageerror', (error) => opened.errors.push(error.message));
    page.on('console', (message) => {
        if (message.type() === 'error')
            opened.errors.push(message.text());
    });
    opened.cdp = await page.createCDPSession();
    await opened.cdp.send('Browser.setDownloadBehavior', {
        behavior: 'allowAndName', downloadPath: opened.downloads, eventsEnabled: true,
    });
    await page.goto(url);
    return opened;
}

// chromium drops a frame's downloads beyond ten a second; downloads one
// after another are spaced to stay below that.
const DownloadSpacing = 110;

// Runs Act, which starts one download, and gives the saved file's
// suggested name and bytes.
async function download(opened, act)
{
    const since = Date.now() - (opened.lastDownload ?? 0);
    if (since < DownloadSpacing)
        await new Promise((waited) => setTimeout(waited, DownloadSpacing - since));
    opened.lastDownload = Date.now();
    const done = new Promise((resolved, rejected) => {
        setTimeout(() => rejected(new Error('no download within 10 s')), 10000);
        let name;
        const begin = (event) => { name = event.suggestedFilename; };
        const progress = (event) => {
            if (event.state === 'inProgress')
                return;
            opened.cdp.off('Browser.downloadWillBegin', begin);
            opened.cdp.off('Browser.downloadProgress', progress);
            resolved({ name, state: event.state, guid: event.guid });
        };
        opened.cdp.on('Browser.downloadWillBegin', begin);
        opened.cdp.on('Browser.downloadProgress', progress);
    });
    await act();
    const saved = await done;
    assert.equal(saved.state, 'completed', `the download of ${saved.name}`);
    return { name: saved.name, bytes: readFileSync(join(opened.downloads, saved.guid)) };
}

// Runs the files the page listed as not named .COM.
async function runHeld(opened, paths)
{
    await opened.page.waitForFunction((wanted) =>
        JSON.stringify(Array.from(document.querySelectorAll('#held-list li'), (item) => item.textContent)) ===
            wanted && !document.getElementById('held').hidden, { timeout: 10000 }, JSON.stringify(paths));
    await opened.page.click('#run-held');
}

// Ticks or unticks a card's box where it stands in the page, not where the
// mouse would find it (on a busy machine the cards may still be laid out
// between the one and the other), and waits until the box and the run have
// settled and the page has drawn them.
async function tickBox(page, box, checked)
{
    await box.evaluate((element, wanted) => {
        if (element.checked !== wanted)
            element.click();
    }, checked);
    await page.waitForFunction((element, wanted) => element.checked === wanted &&
        document.getElementById('progress').dataset.done === 'true', { timeout: 10000 }, box, checked);
    await nextFrame(page);
}

async function waitForDone(page)
{
    await page.waitForFunction(() => document.getElementById('progress').dataset.done === 'true',
        { timeout: 30000 });
}

// Waits until the page has drawn its next frame.
function nextFrame(page)
{
    return page.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn))));
}

// Types Text as the line every card draws, in place of the line before:
// the cards that draw one, once they have.
async function typeLine(page, text)
{
    await page.click('#sample', { clickCount: 3 });
    await page.keyboard.type(text);
    await nextFrame(page);
    return (await readCards(page)).filter((card) => card.line);
}

async function waitForCards(page, count)
{
    await page.waitForFunction(
        (wanted) => document.querySelectorAll('.card').length === wanted &&
            document.getElementById('progress').dataset.done === 'true',
        { timeout: 30000 }, count);
}

// What each card shows: its name, the status the page read, its messages
// with each bell mark as the bell, and its sheet read back pixel by pixel
// into font bytes, with the sheet's labels and text alternative.
function readCards(page)
{
    return page.evaluate(async () => {
        const base64 = (bytes) => {
            let text = '';
            for (const byte of bytes)
                text += String.fromCharCode(byte);
            return btoa(text);
        };
        // Each glyph cell's bytes, ink an opaque black and paper an opaque
        // white; a cell with any other pixel is a marker, as null.
        const readCells = (canvas, height, count, columns) => {
            if (count === 0)
                return [];
            const pixels = new Uint32Array(
                canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data.buffer);
            return Array.from({ length: count }, (unused, index) => {
                const left = (index % columns) * 8;
                const top = Math.floor(index / columns) * height;
                const bytes = new Uint8Array(height);
                for (let row = 0; row < height; ++row) {
                    for (let bit = 0; bit < 8; ++bit) {
                        const pixel = pixels[(top + row) * canvas.width + left + bit];
                        if (pixel !== 0xff000000 && pixel !== 0xffffffff)
                            return null;
                        bytes[row] = (bytes[row] << 1) | (pixel === 0xff000000 ? 1 : 0);
                    }
                }
                return bytes;
            });
        };
        const readBack = (canvas, height, count, columns) => {
            const cells = readCells(canvas, height, count, columns);
            if (cells.includes(null))
                return new Uint8Array(0);
            const font = new Uint8Array(count * height);
            cells.forEach((cell, index) => font.set(cell, index * height));
            return font;
        };
        const frame = () => new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn)));
        const seenCards = [];
        for (const card of document.querySelectorAll('.card')) {
            // Only cards near the view hold their pixels.
            if (card.querySelector('.sheet')) {
                card.scrollIntoView();
                for (let wait = 0; wait < 100 && card.dataset.drawn !== 'true'; ++wait)
                    await frame();
            }
            const messages = Array.from(card.querySelector('.messages').childNodes, (node) =>
                node.nodeType === Node.TEXT_NODE ? node.data
                    : node.classList.contains('bell') ? '\x07' : '<?>').join('');
            const canvas = card.querySelector('canvas.glyphs');
            const seen = {
                name: card.querySelector('.name').textContent,
                kind: card.classList.contains('ok') ? 'ok'
                    : card.classList.contains('padded') ? 'padded' : 'failed',
                verdict: card.querySelector('.verdict').textContent,
                status: card.dataset.status,
                messages,
                links: Array.from(card.querySelectorAll('a[download]'), (link) => link.download),
                linkLabels: Array.from(card.querySelectorAll('a[download]'), (link) => link.textContent),
                saved: Array.from(card.querySelectorAll('input[type=checkbox]'), (box) => box.checked),
                formats: card.querySelector('button.more')?.getAttribute('aria-expanded') ?? null,
                text: card.textContent,
                sheet: null,
            };
            if (canvas) {
                const height = canvas.height / 16;
                const shown = canvas.getBoundingClientRect();
                // Layout places boxes to 1/64 of a CSS pixel.
                const device = shown.width * devicePixelRatio;
                const devicePixels = Math.abs(device - Math.round(device)) <= devicePixelRatio / 64
                    ? Math.round(device) : device;
                seen.sheet = {
                    label: card.querySelector('.sheet').getAttribute('aria-label'),
                    role: card.querySelector('.sheet').getAttribute('role'),
                    size: [canvas.width, canvas.height],
                    devicePixelsPerPixel: devicePixels / canvas.width,
                    columnLabels: card.querySelector('.column-labels').textContent,
                    rowLabels: card.querySelector('.row-labels').textContent.split('\n'),
                    labelPixels: Number.parseFloat(getComputedStyle(card.querySelector('.row-labels')).fontSize),
                    rowPixels: shown.height / 16,
                    font: base64(readBack(canvas, height, 256, 16)),
                };
            }
            const line = card.querySelector('canvas.line');
            if (line) {
                const columns = Number(line.dataset.columns);
                const height = card.querySelector('canvas.glyphs').height / 16;
                const text = document.getElementById('sample').value;
                const count = columns === 0 ? 0 : [...new Intl.Segmenter('en').segment(text)].length;
                const box = card.querySelector('.line-box').getBoundingClientRect();
                seen.line = {
                    text,
                    label: line.getAttribute('aria-label'),
                    fits: line.getBoundingClientRect().width <= box.width,
                    glyphs: readCells(line, height, count, columns).map((cell) => cell && base64(cell)),
                };
            }
            seenCards.push(seen);
        }
        return seenCards;
    });
}

// What the page says of the whole run and offers to save.
function readStatus(page)
{
    return page.evaluate(() => ({
        progress: document.getElementById('progress').textContent,
        saveAll: document.getElementById('save-all').textContent,
        saveAllEnabled: !document.getElementById('save-all').disabled,
    }));
}

function checkStatus(status, runs)
{
    const fonts = runs.filter(isFont).length;
    assert.equal(status.progress, `${runs.length} files done, ${fonts} ${fonts === 1 ? 'font' : 'fonts'}.`);
    assert.equal(status.saveAll, `Save ${fonts} ${fonts === 1 ? 'font' : 'fonts'} (zip)`);
    assert.equal(status.saveAllEnabled, fonts > 0);
}

function checkCards(seen, runs)
{
    assert.deepEqual(seen.map((card) => card.name), runs.map((run) => run.name));
    seen.forEach((card, index) => {
        const run = runs[index];
        assert.equal(card.messages, run.stderr.toString(), `${run.name}: messages`);
        assert.ok(Buffer.from(card.messages).equals(run.stderr), `${run.name}: the messages' bytes`);
        assert.equal(card.status, String(run.status), `${run.name}: exit status`);
        const height = run.font ? run.font.length / GlyphCount : 0;
        const kind = run.status === 0 ? 'ok' : height > 0 ? 'padded' : 'failed';
        assert.equal(card.kind, kind, `${run.name}: at a glance`);
        const verdict = run.status === 0 && height === 0 ? '✓ Done: a font of height 0, an empty font file'
            : run.status === 0 ? `✓ Font found: 8 × ${height}`
                : height > 0 ? `⚠ Cut short: 8 × ${height}, padded with zeros`
                    : run.font ? '✗ No font found' : '✗ Failed';
        assert.equal(card.verdict, verdict, `${run.name}: the verdict`);
        // A font is offered alike in the card and in Save all, ticked.
        assert.deepEqual(card.saved, isFont(run) ? [true] : [], `${run.name}: in Save all`);
        if (height === 0) {
            assert.equal(card.sheet, null, `${run.name}: no sheet`);
            assert.equal(card.formats, null, `${run.name}: no other format`);
            assert.deepEqual(card.links, isFont(run) ? [run.fontName] : [], `${run.name}: what it saves`);
            return;
        }
        // The other formats are offered behind one button, their links
        // shown once it is pressed.
        assert.notEqual(card.formats, null, `${run.name}: its other formats`);
        assert.deepEqual(card.links, [run.fontName, ...(card.formats === 'true' ? run.formats.keys() : [])],
            `${run.name}: what it saves`);
        assert.ok(card.sheet.rowPixels >= 10 && card.sheet.labelPixels >= 9,
            `${run.name}: labels readable, ${card.sheet.labelPixels} px in rows of ${card.sheet.rowPixels} px`);
        assert.equal(card.sheet.label, `Glyph sheet of ${run.name}, 8 × ${height}`);
        assert.equal(card.sheet.role, 'img');
        assert.deepEqual(card.sheet.size, [128, 16 * height]);
        assert.ok(card.sheet.devicePixelsPerPixel >= 1 &&
            Math.abs(card.sheet.devicePixelsPerPixel - Math.round(card.sheet.devicePixelsPerPixel)) < 1e-9,
        `${run.name}: whole device pixels per font pixel, not ${card.sheet.devicePixelsPerPixel}`);
        assert.equal(card.sheet.columnLabels, '0123456789ABCDEF');
        assert.deepEqual(card.sheet.rowLabels, '0123456789ABCDEF'.split('').map((d) => d + '0'));
        assert.ok(Buffer.from(card.sheet.font, 'base64').equals(run.font),
            `${run.name}: the sheet's pixels are the font's bits`);
    });
}

// The glyphs of Text in Font, one a grapheme cluster, as the line must show
// them: each character's glyph in the code page, null (a marker) for one
// that the code page lacks.
function lineGlyphs(font, text, codePage = 437)
{
    const height = font.length / GlyphCount;
    return Array.from(new Intl.Segmenter('en').segment(text), ({ segment }) => {
        const code = CodePages[codePage].get(segment.normalize('NFC'));
        return code === undefined ? null
            : font.subarray(code * height, (code + 1) * height).toString('base64');
    });
}

// The first character of each glyph in a PSF 2 font's Unicode table, or
// with Every each of its single characters, as [character, code].
function psfCharacters(psf, every = false)
{
    const headerSize = psf.readUInt32LE(8);
    const glyphs = psf.readUInt32LE(16);
    const glyphSize = psf.readUInt32LE(20);
    const characters = [];
    let at = headerSize + glyphs * glyphSize;
    for (let code = 0; code < glyphs; ++code) {
        const end = psf.indexOf(0xff, at);
        const sequenceStart = psf.indexOf(0xfe, at);
        const single = psf.subarray(at, sequenceStart >= 0 && sequenceStart < end ? sequenceStart : end);
        const all = [...single.toString('utf8')];
        characters.push(...(every ? all : all.slice(0, 1)).map((character) => [character, code]));
        at = end + 1;
    }
    return characters;
}

// The zip holds each font, and with every format each of its files, each
// of the CRC its entry tells, which unzip checks.
function checkSaveAll(zip, runs, { zipName = 'fonts.zip', everyFormat = false } = {})
{
    const files = unzipSync(zip.bytes);
    const folder = mkdtempSync(join(tmpdir(), 'kestrune-zip-'));
    try {
        writeFileSync(join(folder, 'saved.zip'), zip.bytes);
        const tested = spawnSync('unzip', ['-tqq', join(folder, 'saved.zip')], { encoding: 'utf8' });
        assert.equal(tested.status, 0, tested.stdout + tested.stderr);
    } finally {
        rmSync(folder, { recursive: true, force: true });
    }
    assert.equal(zip.name, zipName);
    const expected = new Map(runs.filter(isFont).flatMap((run) =>
        [[run.fontName, run.font], ...(everyFormat ? run.formats : [])]));
    assert.deepEqual(Object.keys(files).sort(), [...expected.keys()].sort());
    for (const [name, bytes] of expected)
        assert.ok(Buffer.from(files[name]).equals(bytes), `${name} in the zip`);
}

// Ticks the formats Save all puts in the zip, the raw font only (as the
// page starts) or every one; the formats it offers, each box's id and the
// label that names its files' extensions.
async function chooseFormats(page, every)
{
    return page.evaluate((all) => Array.from(document.querySelectorAll('#formats input'), (box) => {
        if (box.checked !== (all || box.id === 'format-fnt'))
            box.click();
        return [box.id, box.parentElement.textContent.trim()];
    }), every);
}

// The Save all choices the page should offer: the raw font, then each
// format kestrune-convert's help lists, its files named by the labels the
// program's module gives them.
async function expectedChoices(page)
{
    const labels = await page.evaluate(() => KestruneProgram({ print: () => {}, printErr: () => {} })
        .then((module) => Array.from({ length: module._KestruneFormatCount() }, (_, format) =>
            [0, 1].map((companion) => module._KestruneFormatLabel(format, companion))
                .filter((address) => address !== 0).map((address) => module.UTF8ToString(address)))));
    return [['format-fnt', 'Raw font (.FNT)'], ...HelpFormats.map((extensions, format) =>
        ['format-' + extensions[0].slice(1), `${labels[format].join(' and ')} (${extensions.join(', ')})`])];
}

// Downloads each file a card offers, by keyboard, its other formats shown
// first: its name and bytes, in the card's order.
async function cardDownloads(opened, card)
{
    const more = await card.$('button.more[aria-expanded="false"]');
    if (more)
        await more.click();
    const saved = [];
    for (const link of await card.$$('a[download]')) {
        await link.focus();
        saved.push(await download(opened, () => opened.page.keyboard.press('Enter')));
    }
    return saved;
}

function checkDownloads(saved, files, what)
{
    assert.deepEqual(saved.map((file) => file.name), [...files.keys()], `${what}: the files`);
    for (const file of saved)
        assert.ok(file.bytes.equals(files.get(file.name)), `${what}: ${file.name}'s bytes`);
}

// A blob: address of the page's own origin is memory the page holds (the
// files it saves, its font writers' script), and no request leaves the page.
function checkRequests(opened, base)
{
    const own = `blob:${new URL(base).origin}/`;
    assert.deepEqual(opened.requests.filter((url) => !url.startsWith(own)).sort(),
        PageFiles.map((name) => new URL(name, base).href).sort(),
        'the page requests its own files, once each, and nothing else');
    assert.deepEqual(opened.errors, []);
}

let folder;
let chromium;
let runs;

// The folder tree's cards, in path order, and its fonts in the zip under
// those paths.
// Every file of the folder gets a card or a line, odd names too, but for a
// folder read through its handle, which cannot see those: a line says so.
async function checkFolder(opened, oddNames)
{
    const odd = (names) => (oddNames ? names : []);
    await runHeld(opened, [...odd(['DOSFONTS/NOTES.']), 'DOSFONTS/old/PICTURE.PNG']);
    const names = [...odd(['DOSFONTS/CTRL\x01.COM']), 'DOSFONTS/SAMPLE.COM', 'DOSFONTS/old/SAMPLE.COM',
        ...odd(['DOSFONTS/NOTES.']), 'DOSFONTS/old/PICTURE.PNG'];
    await waitForCards(opened.page, names.length);
    const seen = await readCards(opened.page);
    assert.deepEqual(seen.map((card) => card.name), names);
    const note = await opened.page.evaluate(() => document.querySelector('.note')?.textContent ?? '');
    assert.equal(/control characters/.test(note), !oddNames, `the note: ${note}`);
    // Two files of one name tell their folders apart in their links.
    const same = seen.filter((card) => card.name.endsWith('/SAMPLE.COM'));
    assert.notDeepEqual(same[0].linkLabels, same[1].linkLabels);
    const zip = await download(opened, () => opened.page.click('#save-all'));
    assert.equal(zip.name, 'DOSFONTS.zip');
    const files = unzipSync(zip.bytes);
    assert.deepEqual(Object.keys(files).sort(), [...odd(['DOSFONTS/CTRL\x01.FNT', 'DOSFONTS/NOTES.FNT']),
        'DOSFONTS/SAMPLE.FNT', 'DOSFONTS/old/PICTURE.FNT', 'DOSFONTS/old/SAMPLE.FNT'].sort());
    assert.ok(Buffer.from(files['DOSFONTS/SAMPLE.FNT']).equals(Cases[0].bytes.subarray(GlyphTableOffset)));
    assert.ok(Buffer.from(files['DOSFONTS/old/SAMPLE.FNT']).equals(comFile(8, wholeTable(8)).subarray(GlyphTableOffset)));
}

// The cases as files on disk, and a folder of COM files with a folder in it.
let givenFiles;
let tree;

before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'kestrune-web-'));
    runs = nativeRuns(folder, Cases);
    const given = join(folder, 'given');
    mkdirSync(given);
    givenFiles = Cases.map((Case) => join(given, Case.name));
    Cases.forEach((Case, index) => writeFileSync(givenFiles[index], Case.bytes));
    tree = join(folder, 'tree', 'DOSFONTS');
    mkdirSync(join(tree, 'old'), { recursive: true });
    writeFileSync(join(tree, 'SAMPLE.COM'), Cases[0].bytes);
    writeFileSync(join(tree, 'CTRL\x01.COM'), comFile(8, wholeTable(8)));
    writeFileSync(join(tree, 'NOTES.'), comFile(8, wholeTable(8)));
    writeFileSync(join(tree, 'old', 'SAMPLE.COM'), comFile(8, wholeTable(8)));
    writeFileSync(join(tree, 'old', 'PICTURE.PNG'), comFile(8, wholeTable(8)));
    chromium = await launchChromium();
});

after(async () => {
    await chromium?.close();
    rmSync(folder, { recursive: true, force: true });
});

describe('the page served over HTTP, files dropped on it', () => {
    let server;
    let opened;

    before(async () => {
        server = await servePage();
        opened = await openPage(chromium.browser, new URL('index.html', server.url).href, folder);
        await dropPaths(opened.page, opened.cdp, givenFiles);
        await waitForCards(opened.page, Cases.length - HeldCases.length);
        await runHeld(opened, HeldCases);
        await waitForCards(opened.page, Cases.length);
    });

    after(async () => {
        await opened?.page.close();
        await server?.close();
    });

    it('shows for each file what the native program tells, and its font', async () => {
        checkCards(await readCards(opened.page), runs);
        checkStatus(await readStatus(opened.page), runs);
    });

    it('saves each font in every format byte for byte as the native programs write it', async () => {
        const cards = await opened.page.$$('.card');
        assert.equal(cards.length, runs.length);
        for (const [index, run] of runs.entries()) {
            const files = new Map([...(isFont(run) ? [[run.fontName, run.font]] : []), ...run.formats]);
            checkDownloads(await cardDownloads(opened, cards[index]), files, run.name);
        }
    });

    // The browser reads the page's TrueType font through FontFace and its
    // atlas as an image: each draws every glyph as the sheet does, the
    // atlas in opaque white ink on transparent paper.
    it('draws the sheet\'s pixels with its TrueType font and with its atlas', async () => {
        const cards = await opened.page.$$('.card');
        for (const [index, run] of runs.entries()) {
            if (run.formats.size === 0)
                continue;
            const saved = new Map((await cardDownloads(opened, cards[index])).map((file) => [file.name, file.bytes]));
            const name = stem(run.name);
            // Each code's first character as the font's PSF table tells it,
            // but for one another code shows too.
            const characters = psfCharacters(saved.get(name + '.psf')).filter(([character], at, all) =>
                all.filter((other) => other[0] === character).length === 1);
            const descent = Number(/FONT_DESCENT (\d+)/.exec(saved.get(name + '.bdf').toString())[1]);
            const seen = await opened.page.evaluate(async (at, given) => {
                const bytes = (text) => Uint8Array.from(atob(text), (character) => character.charCodeAt(0));
                const card = document.querySelectorAll('.card')[at];
                card.scrollIntoView();
                while (card.dataset.drawn !== 'true')
                    await new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn)));
                const sheet = card.querySelector('canvas.glyphs');
                const { width } = sheet;
                const height = sheet.height / 16;
                const pixelsOf = (canvas) => new Uint32Array(canvas.getContext('2d')
                    .getImageData(0, 0, canvas.width, canvas.height).data.buffer);
                const ink = Array.from(pixelsOf(sheet), (pixel) => pixel === 0xff000000);
                // Every pixel of the code's cell, as Inked tells it.
                const cellMatches = (code, inked) => {
                    for (let row = 0; row < height; ++row) {
                        for (let column = 0; column < 8; ++column) {
                            const at = ((code >> 4) * height + row) * width + (code & 15) * 8 + column;
                            if (inked(at) !== ink[at])
                                return false;
                        }
                    }
                    return true;
                };
                const face = new FontFace('Kestrune ' + at, bytes(given.ttf));
                document.fonts.add(await face.load());
                const drawing = document.createElement('canvas');
                drawing.width = width;
                drawing.height = sheet.height;
                const context = drawing.getContext('2d');
                context.font = `${height}px "Kestrune ${at}"`;
                context.fillStyle = '#000';
                for (const [character, code] of given.characters)
                    context.fillText(character, (code & 15) * 8, ((code >> 4) + 1) * height - given.descent);
                const drawn = pixelsOf(drawing);
                const fontFaults = given.characters.filter(([, code]) =>
                    !cellMatches(code, (pixel) => drawn[pixel] >>> 24 >= 0x80)).map(([, code]) => code);
                document.fonts.delete(face);

                const atlas = document.createElement('canvas');
                atlas.width = width;
                atlas.height = sheet.height;
                atlas.getContext('2d').drawImage(await createImageBitmap(new Blob([bytes(given.png)])), 0, 0);
                const image = pixelsOf(atlas);
                const codes = Array.from({ length: 256 }, (unused, code) => code);
                const atlasFaults = codes.filter((code) => !cellMatches(code, (pixel) => {
                    if (image[pixel] !== 0xffffffff && image[pixel] !== 0)
                        throw new Error(`atlas pixel ${image[pixel].toString(16)} at ${pixel}`);
                    return image[pixel] === 0xffffffff;
                }));
                return { fontFaults, atlasFaults };
            }, index, {
                ttf: saved.get(name + '.ttf').toString('base64'),
                png: saved.get(name + '.png').toString('base64'),
                characters,
                descent,
            });
            assert.deepEqual(seen, { fontFaults: [], atlasFaults: [] }, `${run.name}: the codes drawn otherwise`);
        }
    });

    it('draws the typed line in each font, in its code page, wrapped to the card', async () => {
        // An é of two code points and a thumb with its skin tone are one
        // character each; Ж and the thumb are not in the code page.
        const text = 'Hi, Ж! é ü ░ │ ☺ ⌂ e\u0301 👍🏽 ' + 'long '.repeat(12);
        const seen = await typeLine(opened.page, text);
        const fonts = runs.filter((run) => run.font && run.font.length > 0);
        assert.equal(seen.length, fonts.length);
        seen.forEach((card, index) => {
            assert.equal(card.line.text, text);
            assert.equal(card.line.label, `“${text}” drawn in the font of ${fonts[index].name}`);
            assert.deepEqual(card.line.glyphs, lineGlyphs(fonts[index].font, text),
                `${fonts[index].name}: the line's pixels`);
            assert.ok(card.line.fits, `${fonts[index].name}: the line wraps within the card`);
        });

        await opened.page.click('#sample', { clickCount: 3 });
        await opened.page.keyboard.press('Backspace');
        await nextFrame(opened.page);
        const emptied = (await readCards(opened.page)).filter((card) => card.line);
        assert.deepEqual(emptied.map((card) => [card.line.text, card.line.glyphs]),
            fonts.map(() => ['', []]), 'an emptied line shows no glyph');
    });

    it('draws the line and writes every format in the code page chosen', async () => {
        const offered = await opened.page.evaluate(() =>
            Array.from(document.getElementById('codepage').options, (option) => option.value));
        assert.deepEqual(offered, ['437', '850', '852', '857', '865', '866']);
        await opened.page.select('#codepage', '850');
        // Each of these is in code page 850 and none but é in 437.
        const text = 'ø Ø × ® Á ã ð Ê ¤ é Ж';
        const seen = await typeLine(opened.page, text);
        const fonts = runs.filter((run) => run.font && run.font.length > 0);
        assert.equal(seen.length, fonts.length);
        seen.forEach((card, index) => assert.deepEqual(card.line.glyphs, lineGlyphs(fonts[index].font, text, 850),
            `${fonts[index].name}: the line's pixels in code page 850`));
        const [sample] = await opened.page.$$('.card');
        const saved = (await cardDownloads(opened, sample)).slice(1);
        checkDownloads(saved, nativeFormats(folder, runs[0].font, 'SAMPLE', 850), 'SAMPLE.COM in code page 850');
        await opened.page.select('#codepage', '437');
        const again = (await cardDownloads(opened, sample)).slice(1);
        checkDownloads(again, runs[0].formats, 'SAMPLE.COM back in code page 437');
    });

    // A character on two codes is drawn as the formats map it, by the
    // later code; a code page's place without a character is no character
    // to draw.
    it('draws each character of the line by the glyph the formats give it', async () => {
        const psf = nativeFormats(folder, runs[0].font, 'SAMPLE', 850).get('SAMPLE.psf');
        const codes = psfCharacters(psf, true).filter(([character]) => character === '\u00a7').map(([, code]) => code);
        assert.deepEqual(codes, [0x15, 0xf5], 'the codes of \u00a7 in code page 850');
        await opened.page.select('#codepage', '850');
        const fonts = runs.filter((run) => run.font && run.font.length > 0);
        const glyphOf = (font, code) => {
            const height = font.length / GlyphCount;
            return font.subarray(code * height, (code + 1) * height).toString('base64');
        };
        const seen = await typeLine(opened.page, '\u00a7');
        assert.deepEqual(seen.map((card) => card.line.glyphs), fonts.map((run) => [glyphOf(run.font, 0xf5)]),
            '\u00a7 in code page 850');
        await opened.page.select('#codepage', '857');
        const unassigned = await typeLine(opened.page, '\uffff');
        assert.deepEqual(unassigned.map((card) => card.line.glyphs), fonts.map(() => [null]),
            'U+FFFF in code page 857, which leaves places without a character');
        await opened.page.select('#codepage', '437');
    });

    it('shows every card whole at a phone\'s width, and at any pixel ratio', async () => {
        await opened.page.setViewport({ width: 360, height: 740 });
        const widths = await opened.page.evaluate(() => Array.from(document.querySelectorAll('.card'), (card) => {
            const sheet = card.querySelector('.sheet');
            return {
                right: card.getBoundingClientRect().right,
                sheetFits: !sheet || sheet.getBoundingClientRect().right <= card.getBoundingClientRect().right,
                // All 16 columns of a drawn sheet are reachable: it scrolls,
                // or needs not. An undrawn one, far from the view, holds
                // only its room.
                reachable: !sheet || !card.dataset.drawn || getComputedStyle(sheet).overflowX === 'auto' ||
                    sheet.scrollWidth <= sheet.clientWidth,
                drawn: Boolean(card.dataset.drawn),
            };
        }));
        assert.ok(widths.some((card) => card.drawn), 'some cards are drawn at a phone\'s width');
        for (const card of widths)
            assert.deepEqual(card, { right: card.right, sheetFits: true, reachable: true, drawn: card.drawn });
        assert.ok(widths.every((card) => card.right <= 360), 'no card is wider than the phone');
        await opened.page.setViewport({ width: 800, height: 600, deviceScaleFactor: 1.25 });
        await nextFrame(opened.page);
        checkCards(await readCards(opened.page), runs);
        await opened.page.setViewport({ width: 800, height: 600, deviceScaleFactor: 1 });
    });

    it('leaves a card out of Save all when its box is unticked', async () => {
        const boxes = await opened.page.$$('.card input[type=checkbox]');
        await tickBox(opened.page, boxes[0], false);
        const fonts = runs.filter(isFont);
        assert.equal((await readStatus(opened.page)).saveAll, `Save ${fonts.length - 1} fonts (zip)`);
        checkSaveAll(await download(opened, () => opened.page.click('#save-all')), runs.slice(1));
        await tickBox(opened.page, boxes[0], true);
    });

    it('offers Save all only when there is something to save, and not while saving', async () => {
        const enabled = async () => (await readStatus(opened.page)).saveAllEnabled;
        await chooseFormats(opened.page, true);
        await opened.page.$$eval('#formats input', (boxes) => boxes.forEach((box) => box.checked && box.click()));
        assert.equal(await enabled(), false, 'no format ticked');
        await chooseFormats(opened.page, false);
        assert.equal(await enabled(), true, 'the raw font ticked');

        const boxes = await opened.page.$$('.card input[type=checkbox]');
        for (const box of boxes)
            await tickBox(opened.page, box, false);
        assert.equal(await enabled(), false, 'no font ticked');
        await tickBox(opened.page, boxes[1], true);
        assert.equal(await enabled(), true, 'one font ticked');
        for (const box of boxes)
            await tickBox(opened.page, box, true);

        // The click's own handling, before the page takes input again, sets
        // the button to tell the zip's progress and to take no second click.
        let during;
        const zip = await download(opened, async () => {
            during = await opened.page.$eval('#save-all', (button) => {
                button.click();
                return { text: button.textContent, enabled: !button.disabled };
            });
        });
        assert.match(during.text, /^Saving/);
        assert.equal(during.enabled, false, 'while saving');
        checkSaveAll(zip, runs);
        await opened.page.waitForFunction(() => !document.getElementById('save-all').disabled);
        checkStatus(await readStatus(opened.page), runs);
    });

    it('saves all fonts in one zip', async () => {
        checkSaveAll(await download(opened, () => opened.page.click('#save-all')), runs);
    });

    it('saves every format asked for in the zip', async () => {
        assert.deepEqual(await chooseFormats(opened.page, true), await expectedChoices(opened.page));
        checkSaveAll(await download(opened, () => opened.page.click('#save-all')), runs, { everyFormat: true });
        await chooseFormats(opened.page, false);
    });

    it('requests only its own files, within its budget', () => {
        checkRequests(opened, server.url);
        assert.ok(server.bytes <= PageBudget, `the page loads ${server.bytes} bytes`);
    });

    it('tells its version, and what to do without JavaScript', async () => {
        const shown = await opened.page.evaluate(() => ({
            footer: document.querySelector('footer').textContent.trim(),
            noscript: document.querySelector('noscript').textContent,
        }));
        assert.equal(shown.footer, `Kestrune ${Version}`);
        assert.match(shown.noscript, /JavaScript/);
    });

    it('takes a folder from the folder picker, with the paths inside it', async () => {
        await opened.page.reload();
        const picker = await opened.page.$('#folder');
        await picker.uploadFile(tree);
        await checkFolder(opened, true);
    });

    // The page keeps one instance of the program and runs its main for each
    // file; hundreds of runs with long names must leave it as sound as the
    // first.
    it('runs the program for hundreds of files in one instance', async () => {
        const many = Array.from({ length: 400 }, (unused, index) => ({
            name: `${String(index).padStart(3, '0')} ${'long name '.repeat(20)}.COM`,
            bytes: comFile(8 + (index % 9), wholeTable(8 + (index % 9)) - (index % 3)),
        }));
        const given = mkdtempSync(join(folder, 'many-'));
        for (const Case of many)
            writeFileSync(join(given, Case.name), Case.bytes);
        await opened.page.reload();
        const picker = await opened.page.$('#files');
        await picker.uploadFile(...many.map((Case) => join(given, Case.name)));
        await waitForCards(opened.page, many.length);
        // Every card reaches a screen reader, in view or not.
        const tree = await opened.page.accessibility.snapshot();
        const names = [];
        const formatButtons = [];
        const walk = (node) => {
            if (node.role === 'heading' || node.role === 'StaticText' || node.role === 'link')
                names.push(node.name);
            if (node.role === 'button' && node.name.startsWith('Other formats') && node.expanded === false)
                formatButtons.push(node.name);
            (node.children || []).forEach(walk);
        };
        walk(tree);
        for (const Case of many) {
            assert.ok(names.includes(Case.name), `${Case.name}: its heading for a screen reader`);
            assert.ok(names.includes(`Font ${stem(Case.name)}.FNT`), `${Case.name}: its font's link`);
        }
        assert.deepEqual(formatButtons, many.map((Case) => `Other formats of ${Case.name}`),
            'each card\'s other formats for a screen reader');
        checkCards(await readCards(opened.page), nativeRuns(folder, many));

        // Typed text, then cleared, leaves the page's memory where it was.
        const before = await rendererMemory(chromium.browser, opened.page);
        await opened.page.evaluate(async () => {
            const sample = document.getElementById('sample');
            for (let length = 1; length <= 300; ++length) {
                sample.value = 'x'.repeat(length);
                sample.dispatchEvent(new Event('input'));
                await new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn)));
            }
            sample.value = '';
            sample.dispatchEvent(new Event('input'));
        });
        const grown = (await rendererMemory(chromium.browser, opened.page)).own - before.own;
        assert.ok(grown < 20 * 1024 * 1024, `typing grew the page by ${grown} bytes`);

        // Cancel stops the run at once and keeps what finished; Clear
        // takes every card away.
        await opened.page.click('#clear');
        await opened.page.evaluate(() => { document.getElementById('sample').value = 'ok'; });
        await picker.uploadFile(...many.map((Case) => join(given, Case.name)));
        await opened.page.waitForFunction(() => document.querySelectorAll('.card').length > 0);
        await opened.page.click('#cancel');
        const stopped = await opened.page.evaluate(() => document.querySelectorAll('.card').length);
        await waitForDone(opened.page);
        const status = await readStatus(opened.page);
        const kept = await opened.page.evaluate(() => document.querySelectorAll('.card').length);
        assert.ok(kept < many.length && kept <= stopped + 1, `${kept} cards after cancelling at ${stopped}`);
        assert.equal(status.progress, `Cancelled: ${kept} files done, ${kept} fonts.`);
        await opened.page.click('#clear');
        assert.equal(await opened.page.evaluate(() => document.querySelectorAll('.card').length), 0);
        assert.equal((await readStatus(opened.page)).saveAllEnabled, false);
    });
});

// Names that clash: a COM file named like its font, two of one stem, two
// that differ only in case; files not named .COM are run when asked.
// Makes every folder named Name refuse to be read, through either way the
// page reads a dropped folder, as a folder the user may not read does. The
// entries' interface has no global name: its prototype is taken from the
// first folder entry dropped.
function lockFolders(name)
{
    const refusal = () => new DOMException(`${name} may not be read`, 'NotReadableError');
    const values = FileSystemDirectoryHandle.prototype.values;
    FileSystemDirectoryHandle.prototype.values = function () {
        if (this.name !== name)
            return values.call(this);
        return { [Symbol.asyncIterator]: () => ({ next: () => Promise.reject(refusal()) }) };
    };
    const lockReaders = (prototype) => {
        const createReader = prototype.createReader;
        if (createReader.locked)
            return;
        prototype.createReader = function () {
            if (this.name !== name)
                return createReader.call(this);
            return { readEntries: (read, failed) => setTimeout(() => failed(refusal())) };
        };
        prototype.createReader.locked = true;
    };
    const getAsEntry = DataTransferItem.prototype.webkitGetAsEntry;
    DataTransferItem.prototype.webkitGetAsEntry = function () {
        const entry = getAsEntry.call(this);
        if (entry?.isDirectory)
            lockReaders(Object.getPrototypeOf(entry));
        return entry;
    };
}

describe('the page given a folder that cannot be read', () => {
    let server;
    let opened;

    before(async () => {
        server = await servePage();
        opened = await openPage(chromium.browser, new URL('index.html', server.url).href, folder,
            (page) => page.evaluateOnNewDocument(lockFolders, 'old'));
    });

    after(async () => {
        await opened?.page.close();
        await server?.close();
    });

    it('gives it a card that says so, beside the cards of what could be read', async () => {
        await dropPaths(opened.page, opened.cdp, [tree]);
        // The two COM files beside the folder, and the folder.
        await waitForCards(opened.page, 3);
        const seen = await opened.page.$$eval('.card', (cards) => cards.map((card) => ({
            name: card.querySelector('.name').textContent,
            kind: card.classList.contains('ok') ? 'ok' : 'failed',
            verdict: card.querySelector('.verdict').textContent,
        })));
        const locked = seen.find((card) => card.name === 'DOSFONTS/old/');
        assert.ok(locked, `no card for the folder among ${seen.map((card) => card.name)}`);
        assert.equal(locked.kind, 'failed');
        assert.match(locked.verdict, /This folder could not be read: old may not be read/);
        assert.ok(seen.some((card) => card.name === 'DOSFONTS/SAMPLE.COM' && card.kind === 'ok'));
        assert.ok(!seen.some((card) => card.name === 'DOSFONTS/old/SAMPLE.COM'));
    });
});

// A dropped folder whose own listing is refused: through its handle, and
// where the browser gives no handle for a drop.
for (const { handles, verdict } of [
    { handles: true, verdict: /^✗ This folder could not be read: DOSFONTS may not be read$/ },
    { handles: false, verdict: /^✗ This folder could not be read here: choose it with “Choose a folder…” instead$/ },
]) {
    describe(`the page given a folder it cannot read at all, ${handles ? 'with' : 'without'} its handle`, () => {
        let server;
        let opened;

        before(async () => {
            server = await servePage();
            opened = await openPage(chromium.browser, new URL('index.html', server.url).href, folder,
                async (page) => {
                    await page.evaluateOnNewDocument(lockFolders, 'DOSFONTS');
                    if (!handles)
                        await page.evaluateOnNewDocument(() => { delete DataTransferItem.prototype.getAsFileSystemHandle; });
                });
        });

        after(async () => {
            await opened?.page.close();
            await server?.close();
        });

        it('gives it a card that says so, and nothing else', async () => {
            await dropPaths(opened.page, opened.cdp, [tree]);
            // A page that lost the folder shows no card ever: the cards seen
            // by then tell it.
            await waitForCards(opened.page, 1).catch(() => {});
            const seen = await opened.page.$$eval('.card', (cards) => cards.map((card) => ({
                name: card.querySelector('.name').textContent,
                failed: card.classList.contains('failed'),
                verdict: card.querySelector('.verdict').textContent,
                links: card.querySelectorAll('a').length,
            })));
            assert.deepEqual(seen.map((card) => [card.name, card.failed, card.links]), [['DOSFONTS/', true, 0]]);
            assert.match(seen[0].verdict, verdict);
        });
    });
}

// One file dropped alone is no folder: the zip takes the page's own name.
describe('the page given one file', () => {
    let opened;

    before(async () => {
        opened = await openPage(chromium.browser, pathToFileURL(join(WebDir, 'index.html')).href, folder);
        await dropPaths(opened.page, opened.cdp, [givenFiles[0]]);
        await waitForCards(opened.page, 1);
    });

    after(async () => {
        await opened?.page.close();
    });

    it('saves its font in fonts.zip', async () => {
        checkCards(await readCards(opened.page), runs.slice(0, 1));
        checkSaveAll(await download(opened, () => opened.page.click('#save-all')), runs.slice(0, 1));
    });
});

describe('the page given files whose names clash', () => {
    let opened;
    // Each file, the font's name on its card, and the name its files take
    // in the zip: a font whose name would be the COM file's own, in any
    // case, is renamed and its card says so; one whose names are taken in
    // the zip, in any case, gets a number in all of them.
    const named = [
        { name: 'FONT.COM', bytes: comFile(8, wholeTable(8)), font: 'FONT.FNT', zipped: 'FONT.FNT', base: 'FONT' },
        { name: 'MY.OLD.COM', bytes: comFile(9, wholeTable(9)), font: 'MY.OLD.FNT', zipped: 'MY.OLD.FNT', base: 'MY.OLD' },
        { name: 'A.COM', bytes: comFile(10, wholeTable(10)), font: 'A.FNT', zipped: 'A.FNT', base: 'A' },
        { name: 'a.COM', bytes: comFile(11, wholeTable(11)), font: 'a.FNT', zipped: 'a (2).FNT', base: 'a (2)' },
        { name: 'FONT.BIN', bytes: comFile(12, wholeTable(12)), font: 'FONT.FNT', zipped: 'FONT (2).FNT', base: 'FONT (2)' },
        { name: 'X.FNT', bytes: comFile(13, wholeTable(13)), font: 'X-1.FNT', zipped: 'X-1.FNT', base: 'X', renamed: true },
        { name: 'y.fnt', bytes: comFile(14, wholeTable(14)), font: 'y-1.FNT', zipped: 'y-1.FNT', base: 'y', renamed: true },
    ];

    before(async () => {
        const given = mkdtempSync(join(folder, 'named-'));
        for (const Case of named)
            writeFileSync(join(given, Case.name), Case.bytes);
        opened = await openPage(chromium.browser, pathToFileURL(join(WebDir, 'index.html')).href, folder);
        await (await opened.page.$('#files')).uploadFile(...named.map((Case) => join(given, Case.name)));
        await waitForCards(opened.page, 4);
        await runHeld(opened, ['FONT.BIN', 'X.FNT', 'y.fnt']);
        await waitForCards(opened.page, named.length);
    });

    after(async () => {
        await opened?.page.close();
    });

    it('converts each, and saves every font under a name of its own', async () => {
        const seen = await readCards(opened.page);
        assert.deepEqual(seen.map((card) => [card.name, card.status]), named.map((Case) => [Case.name, '0']));
        const renamed = seen[5].links[0];
        assert.notEqual(renamed.toUpperCase(), 'X.FNT');
        assert.ok(seen[5].text.includes(renamed), 'the card tells the font\'s name');
        assert.deepEqual(seen.slice(0, 5).map((card) => card.links[0]),
            ['FONT.FNT', 'MY.OLD.FNT', 'A.FNT', 'a.FNT', 'FONT.FNT']);
        const zip = await download(opened, () => opened.page.click('#save-all'));
        const files = unzipSync(zip.bytes);
        const entries = Object.keys(files);
        assert.equal(new Set(entries.map((entry) => entry.toUpperCase())).size, named.length,
            `zip entries that differ in more than case: ${entries}`);
        const fonts = new Set(Object.values(files).map((bytes) => Buffer.from(bytes).toString('base64')));
        for (const Case of named)
            assert.ok(fonts.has(Case.bytes.subarray(GlyphTableOffset).toString('base64')), `${Case.name} in the zip`);
        assert.ok(entries.includes('MY.OLD.FNT') && entries.includes('FONT.FNT'));

        // With every format, each file of each font under a name of its own.
        await chooseFormats(opened.page, true);
        const every = Object.keys(unzipSync((await download(opened, () => opened.page.click('#save-all'))).bytes));
        await chooseFormats(opened.page, false);
        // The raw font and every file of every format, for each font.
        assert.equal(new Set(every.map((entry) => entry.toUpperCase())).size, (1 + HelpFormats.flat().length) * named.length,
            `zip entries that differ in more than case: ${every}`);
        assert.ok(every.includes('FONT.psf') && every.includes('FONT.bmfont.fnt') && every.includes('X.ttf'), `${every}`);
    });

    it('names each font as its card tells, and each file in the zip as the table says', async () => {
        const seen = await readCards(opened.page);
        assert.deepEqual(seen.map((card) => card.links[0]), named.map((Case) => Case.font));
        const escaped = (name) => name.replace(/[.]/g, '\\.');
        seen.forEach((card, index) => {
            const Case = named[index];
            const note = new RegExp(`saved as ${escaped(Case.font)}, since ${escaped(Case.name)} is`, 'i');
            assert.equal(/is saved as/.test(card.text), Boolean(Case.renamed), `${Case.name}: a note of a new name`);
            assert.ok(!Case.renamed || note.test(card.text), `${Case.name}: the note names the font: ${card.text}`);
        });
        const files = unzipSync((await download(opened, () => opened.page.click('#save-all'))).bytes);
        assert.deepEqual(Object.keys(files).sort(), named.map((Case) => Case.zipped).sort());
        for (const Case of named) {
            assert.ok(Buffer.from(files[Case.zipped]).equals(Case.bytes.subarray(GlyphTableOffset)),
                `${Case.name} as ${Case.zipped}`);
        }
        await chooseFormats(opened.page, true);
        const every = Object.keys(unzipSync((await download(opened, () => opened.page.click('#save-all'))).bytes));
        await chooseFormats(opened.page, false);
        assert.deepEqual(every.sort(), named.flatMap((Case) =>
            [Case.zipped, ...HelpFormats.flat().map((extension) => Case.base + extension)]).sort());
    });
});

describe('the page from the release zip, opened from disk, used by keyboard', () => {
    let opened;
    let pageUrl;

    before(async () => {
        const unpacked = join(folder, 'release');
        mkdirSync(unpacked);
        const files = unzipSync(readFileSync(releaseZip()));
        for (const [name, bytes] of Object.entries(files))
            writeFileSync(join(unpacked, name), bytes);
        pageUrl = pathToFileURL(join(unpacked, 'index.html')).href;
        opened = await openPage(chromium.browser, pageUrl, folder);
        await opened.page.keyboard.press('Tab');
        assert.equal(await opened.page.evaluate(() => document.activeElement.id), 'pick-files');
        const chooserOpened = opened.page.waitForFileChooser({ timeout: 10000 });
        // A round trip to the page, so that the browser intercepts the
        // chooser before the key opens it.
        await opened.page.evaluate(() => true);
        await opened.page.keyboard.press('Enter');
        const chooser = await chooserOpened;
        assert.ok(chooser.isMultiple());
        await chooser.accept(givenFiles);
        await waitForCards(opened.page, Cases.length - HeldCases.length);
        await runHeld(opened, HeldCases);
        await waitForCards(opened.page, Cases.length);
    });

    after(async () => {
        await opened?.page.close();
    });

    it('holds index.html at its top and all the page loads', () => {
        const names = Object.keys(unzipSync(readFileSync(releaseZip()))).filter((name) => name !== 'LICENSE');
        assert.deepEqual(names.sort(), [...PageFiles].sort());
    });

    it('shows for each file what the native program tells, and its font', async () => {
        checkCards(await readCards(opened.page), runs);
    });

    it('reaches every control by Tab, and each works from the keyboard', async () => {
        // Tab goes round the page and back to its start; the round is
        // taken from the first control on.
        const round = [];
        for (let step = 0; step < 60; ++step) {
            await opened.page.keyboard.press('Tab');
            const focused = await opened.page.evaluate(() =>
                document.activeElement === document.body ? null
                    : document.activeElement.id || document.activeElement.download ||
                      (document.activeElement.type === 'checkbox'
                          ? 'checkbox ' + document.activeElement.closest('.card').querySelector('.name').textContent
                          : '') ||
                      (document.activeElement.classList.contains('sheet')
                          ? 'sheet ' + document.activeElement.closest('.card').querySelector('.name').textContent
                          : '') ||
                      (document.activeElement.classList.contains('more')
                          ? 'more ' + document.activeElement.closest('.card').querySelector('.name').textContent
                          : '') ||
                      (document.activeElement.classList.contains('filter')
                          ? 'filter ' + document.activeElement.dataset.outcome : '') ||
                      document.activeElement.outerHTML.slice(0, 60));
            if (round.includes(focused))
                break;
            if (focused !== null)
                round.push(focused);
        }
        const first = round.indexOf('pick-files');
        const reached = [...round.slice(first), ...round.slice(0, first)];
        // A sheet wider than its card scrolls, by keyboard too.
        const scrolling = await opened.page.evaluate(() => Array.from(document.querySelectorAll('.sheet'))
            .filter((sheet) => sheet.scrollWidth > sheet.clientWidth)
            .map((sheet) => sheet.closest('.card').querySelector('.name').textContent));
        const links = runs.filter(isFont).flatMap((run) => [
            ...(scrolling.includes(run.name) ? [`sheet ${run.name}`] : []), `checkbox ${run.name}`, run.fontName,
            ...(run.formats.size > 0 ? [`more ${run.name}`] : [])]);
        const boxes = (await expectedChoices(opened.page)).map(([id]) => id);
        // The summary's filters, of the outcomes the files had.
        const filters = ['all', 'converted', 'cut-short', 'no-font'].map((outcome) => `filter ${outcome}`);
        assert.deepEqual(reached, ['pick-files', 'pick-folder', 'sample', 'codepage', 'apply-folder', 'apply-codepage',
            'save-all', 'save-folder', ...boxes, 'clear', ...filters, ...links]);

        const link = await opened.page.$('.card a[download$=".FNT"]');
        await link.focus();
        const font = await download(opened, () => opened.page.keyboard.press('Enter'));
        assert.ok(font.bytes.equals(runs[0].font));
        // A card's other formats open from the keyboard, after the code
        // page they are made in, each its link.
        await opened.page.focus('.card button.more');
        await opened.page.keyboard.press('Space');
        await opened.page.keyboard.press('Tab');
        assert.equal(await opened.page.evaluate(() => document.activeElement.getAttribute('aria-label')),
            `Code page of ${runs[0].name}`);
        for (const [name, bytes] of runs[0].formats) {
            await opened.page.keyboard.press('Tab');
            const saved = await download(opened, () => opened.page.keyboard.press('Enter'));
            assert.equal(saved.name, name);
            assert.ok(saved.bytes.equals(bytes), `${name}'s bytes`);
        }
        await opened.page.keyboard.press('Tab');
        assert.equal(await opened.page.evaluate(() => document.activeElement.type), 'checkbox',
            'after the formats, the next card');
        await opened.page.focus('.card button.more');
        await opened.page.keyboard.press('Enter');
        assert.equal(await opened.page.$$eval('.card:first-child a[download]', (links) => links.length), 1,
            'the formats closed again');
        await opened.page.focus('#save-all');
        checkSaveAll(await download(opened, () => opened.page.keyboard.press('Enter')), runs);
    });

    it('requests only its own files', () => {
        checkRequests(opened, pageUrl);
    });

    it('takes a folder dropped on it, with the paths inside it', async () => {
        await opened.page.reload();
        await dropPaths(opened.page, opened.cdp, [tree]);
        await checkFolder(opened, false);
    });
});
