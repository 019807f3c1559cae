// The page in headless chromium, against the native program: each card must
// tell what the native program tells for the same file, byte for byte, and
// hold its font. The page is tested twice: served over HTTP with the files
// dropped on it, and from the release zip opened from disk with the files
// chosen by keyboard.
//
// Settings, beside those of meta.mjs:
//   KESTRUNE_WEB_ZIP   the release zip (build-web/kestrune-*-web.zip)
//   CHROMIUM           the browser, if not chromium on PATH
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import {
    mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';
import { unzipSync } from 'fflate';

import { launchChromium } from './chromium.mjs';
import {
    Layout, MostHeight, Native, PageBudget, PageFiles, Repo, WebDir, comFile, wholeTable,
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
    { name: 'README', bytes: comFile(14, wholeTable(14)) },
];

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
        return { ...Case, fontName, status: run.status, stderr: run.stderr, font };
    });
}

const isFont = (run) => run.font !== null && (run.status === 0 || run.font.length > 0);

// Serves the web build's page files, counting the bytes it sends.
function servePage()
{
    const served = { bytes: 0 };
    const types = { html: 'text/html', css: 'text/css', js: 'text/javascript' };
    const server = createServer((request, response) => {
        const name = request.url === '/' ? 'index.html' : request.url.slice(1);
        if (!PageFiles.includes(name)) {
            response.writeHead(404).end();
            return;
        }
        const body = readFileSync(join(WebDir, name));
        served.bytes += body.length;
        response.writeHead(200, { 'Content-Type': types[name.split('.').pop()] });
        response.end(body);
    });
    return new Promise((ready) => {
        server.listen(0, '127.0.0.1', () => {
            served.url = `http://127.0.0.1:${server.address().port}/`;
            served.close = () => new Promise((closed) => server.close(closed));
            ready(served);
        });
    });
}

// A page with every request it makes recorded, and its downloads saved
// under their own ids in a folder of their own.
async function openPage(browser, url, folder)
{
    const page = await browser.newPage();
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

// Runs Act, which starts one download, and gives the saved file's
// suggested name and bytes.
async function download(opened, act)
{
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

// Drops the files and folders at Paths on the drop zone, as a user drags
// them there from a file manager.
async function dropPaths(opened, paths)
{
    const zone = await (await opened.page.$('#drop')).boundingBox();
    const at = { x: zone.x + zone.width / 2, y: zone.y + zone.height / 2 };
    const data = { items: [], files: paths, dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop'])
        await opened.cdp.send('Input.dispatchDragEvent', { type, ...at, data });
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
    return page.evaluate(() => {
        const base64 = (bytes) => {
            let text = '';
            for (const byte of bytes)
                text += String.fromCharCode(byte);
            return btoa(text);
        };
        const readBack = (canvas, height, codes, columns) => {
            const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            const font = new Uint8Array(codes.length * height);
            codes.forEach((code, index) => {
                const left = (index % columns) * 8;
                const top = Math.floor(index / columns) * height;
                for (let row = 0; row < height; ++row) {
                    let byte = 0;
                    for (let bit = 0; bit < 8; ++bit) {
                        const at = ((top + row) * canvas.width + left + bit) * 4;
                        byte = (byte << 1) | (pixels[at] < 128 ? 1 : 0);
                    }
                    font[index * height + row] = byte;
                }
            });
            return font;
        };
        return Array.from(document.querySelectorAll('.card'), (card) => {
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
                sheet: null,
            };
            if (canvas) {
                const height = canvas.height / 16;
                const codes = Array.from({ length: 256 }, (unused, code) => code);
                const shown = canvas.getBoundingClientRect();
                seen.sheet = {
                    label: card.querySelector('.sheet').getAttribute('aria-label'),
                    role: card.querySelector('.sheet').getAttribute('role'),
                    size: [canvas.width, canvas.height],
                    devicePixelsPerPixel: shown.width * devicePixelRatio / canvas.width,
                    columnLabels: card.querySelector('.column-labels').textContent,
                    rowLabels: card.querySelector('.row-labels').textContent.split('\n'),
                    font: base64(readBack(canvas, height, codes, 16)),
                };
            }
            const line = card.querySelector('canvas.line');
            if (line) {
                const height = line.height;
                const text = document.getElementById('sample').value;
                const count = line.width / 8;
                seen.line = {
                    text,
                    label: line.getAttribute('aria-label'),
                    glyphs: count === 0 ? ''
                        : base64(readBack(line, height, Array.from({ length: count }, (u, i) => i), count)),
                };
            }
            return seen;
        });
    });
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
        if (height === 0) {
            assert.equal(card.sheet, null, `${run.name}: no sheet`);
            assert.deepEqual(card.links, [], `${run.name}: nothing to save`);
            return;
        }
        assert.deepEqual(card.links, [run.fontName, stem(run.name) + '.PNG']);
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

// The glyphs of Text in Font, as the line must show them.
function lineGlyphs(font, text)
{
    const height = font.length / GlyphCount;
    const glyphs = Buffer.alloc(text.length * height);
    Array.from(text).forEach((character, index) => {
        const code = character.codePointAt(0) < 128 ? character.codePointAt(0) : 0x3f;
        font.copy(glyphs, index * height, code * height, (code + 1) * height);
    });
    return glyphs;
}

function checkSaveAll(zip, runs)
{
    const files = unzipSync(zip.bytes);
    assert.equal(zip.name, 'fonts.zip');
    const expected = runs.filter(isFont);
    assert.deepEqual(Object.keys(files).sort(), expected.map((run) => run.fontName).sort());
    for (const run of expected)
        assert.ok(Buffer.from(files[run.fontName]).equals(run.font), `${run.fontName} in the zip`);
}

function checkRequests(opened, base)
{
    assert.deepEqual([...opened.requests].sort(),
        PageFiles.map((name) => new URL(name, base).href).sort(),
        'the page requests its own files, once each, and nothing else');
    assert.deepEqual(opened.errors, []);
}

let folder;
let chromium;
let runs;

// The folder tree's cards, in path order, and its fonts in the zip under
// those paths.
async function checkFolder(opened)
{
    await waitForCards(opened.page, 2);
    const seen = await readCards(opened.page);
    assert.deepEqual(seen.map((card) => card.name), ['fonts/SAMPLE.COM', 'fonts/old/SAMPLE.COM']);
    const zip = await download(opened, () => opened.page.click('#save-all'));
    const files = unzipSync(zip.bytes);
    assert.deepEqual(Object.keys(files).sort(), ['fonts/SAMPLE.FNT', 'fonts/old/SAMPLE.FNT']);
    assert.ok(Buffer.from(files['fonts/SAMPLE.FNT']).equals(Cases[0].bytes.subarray(GlyphTableOffset)));
    assert.ok(Buffer.from(files['fonts/old/SAMPLE.FNT']).equals(comFile(8, wholeTable(8)).subarray(GlyphTableOffset)));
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
    tree = join(folder, 'tree', 'fonts');
    mkdirSync(join(tree, 'old'), { recursive: true });
    writeFileSync(join(tree, 'SAMPLE.COM'), Cases[0].bytes);
    writeFileSync(join(tree, 'old', 'SAMPLE.COM'), comFile(8, wholeTable(8)));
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
        await dropPaths(opened, givenFiles);
        await waitForCards(opened.page, Cases.length);
    });

    after(async () => {
        await opened?.page.close();
        await server?.close();
    });

    it('shows for each file what the native program tells, and its font', async () => {
        checkCards(await readCards(opened.page), runs);
    });

    it('saves each font byte for byte as the native program writes it', async () => {
        const links = await opened.page.$$('.card a[download$=".FNT"]');
        const fonts = runs.filter((run) => run.font && run.font.length > 0);
        assert.equal(links.length, fonts.length);
        for (const [index, link] of links.entries()) {
            await link.focus();
            const saved = await download(opened, () => opened.page.keyboard.press('Enter'));
            assert.equal(saved.name, fonts[index].fontName);
            assert.ok(saved.bytes.equals(fonts[index].font), `${saved.name}'s bytes`);
        }
    });

    it('saves the sheet as a PNG', async () => {
        const link = await opened.page.$('.card a[download$=".PNG"]');
        await link.focus();
        const saved = await download(opened, () => opened.page.keyboard.press('Enter'));
        assert.equal(saved.name, 'SAMPLE.PNG');
        assert.ok(saved.bytes.subarray(0, 8).equals(Buffer.from('\x89PNG\r\n\x1a\n', 'latin1')));
        assert.equal(saved.bytes.readUInt32BE(16), 128);
        assert.equal(saved.bytes.readUInt32BE(20), 256);
    });

    it('draws the typed line in each font', async () => {
        await opened.page.click('#sample', { clickCount: 3 });
        await opened.page.keyboard.type('Hi, Ж!');
        await opened.page.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn))));
        const seen = (await readCards(opened.page)).filter((card) => card.line);
        const fonts = runs.filter((run) => run.font && run.font.length > 0);
        assert.equal(seen.length, fonts.length);
        seen.forEach((card, index) => {
            assert.equal(card.line.text, 'Hi, Ж!');
            assert.equal(card.line.label, `“Hi, Ж!” drawn in the font of ${fonts[index].name}`);
            assert.ok(Buffer.from(card.line.glyphs, 'base64').equals(lineGlyphs(fonts[index].font, 'Hi, Ж!')),
                `${fonts[index].name}: the line's pixels`);
        });

        for (let left = 'Hi, Ж!'.length; left > 0; --left)
            await opened.page.keyboard.press('Backspace');
        await opened.page.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn))));
        const emptied = (await readCards(opened.page)).filter((card) => card.line);
        assert.deepEqual(emptied.map((card) => [card.line.text, card.line.glyphs]),
            fonts.map(() => ['', '']), 'an emptied line shows no glyph');
    });

    it('saves all fonts in one zip', async () => {
        checkSaveAll(await download(opened, () => opened.page.click('#save-all')), runs);
    });

    it('requests only its own files, within its budget', () => {
        checkRequests(opened, server.url);
        assert.ok(server.bytes <= PageBudget, `the page loads ${server.bytes} bytes`);
    });

    it('takes a folder from the folder picker, with the paths inside it', async () => {
        await opened.page.reload();
        const picker = await opened.page.$('#folder');
        await picker.uploadFile(tree);
        await checkFolder(opened);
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
        checkCards(await readCards(opened.page), nativeRuns(folder, many));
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
                      document.activeElement.outerHTML.slice(0, 60));
            if (round.includes(focused))
                break;
            if (focused !== null)
                round.push(focused);
        }
        const first = round.indexOf('pick-files');
        const reached = [...round.slice(first), ...round.slice(0, first)];
        const links = runs.filter((run) => run.font && run.font.length > 0)
            .flatMap((run) => [run.fontName, stem(run.name) + '.PNG']);
        assert.deepEqual(reached, ['pick-files', 'pick-folder', 'sample', 'save-all', ...links]);

        const link = await opened.page.$('.card a[download$=".FNT"]');
        await link.focus();
        const font = await download(opened, () => opened.page.keyboard.press('Enter'));
        assert.ok(font.bytes.equals(runs[0].font));
        await opened.page.focus('#save-all');
        checkSaveAll(await download(opened, () => opened.page.keyboard.press('Enter')), runs);
    });

    it('requests only its own files', () => {
        checkRequests(opened, pageUrl);
    });

    it('takes a folder dropped on it, with the paths inside it', async () => {
        await opened.page.reload();
        await dropPaths(opened, [tree]);
        await checkFolder(opened);
    });
});
