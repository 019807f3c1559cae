// The page in headless chromium, opened from disk: each card in a code page
// of its own, for its line, its downloads and its files in Save all, each
// byte for byte as kestrune-convert writes it under that code page; and a
// reload that keeps the code page, the formats and the line chosen.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
    mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';
import { unzipSync } from 'fflate';

import { launchChromium } from './chromium.mjs';
import { Convert, Layout, WebDir, comFile, wholeTable } from './meta.mjs';

const Height = 16;

// A COM file whose glyphs differ from each other, their first row the
// code, and from those of another Salt.
function distinctGlyphs(salt)
{
    const bytes = comFile(Height, wholeTable(Height));
    for (let code = 0; code < Layout.GlyphCount; ++code) {
        for (let row = 0; row < Height; ++row)
            bytes[Layout.GlyphTableOffset + code * Height + row] = (code * (row + 1) + salt * row) & 0xff;
    }
    return bytes;
}

// Three fonts of a folder and its own, told apart by their bytes.
const Fonts = [
    { folder: 'MIXED/', name: 'CYR', bytes: distinctGlyphs(3) },
    { folder: 'MIXED/', name: 'US', bytes: distinctGlyphs(7) },
    { folder: 'MIXED/RU/', name: 'KOI', bytes: distinctGlyphs(11) },
];
const rawFont = (font) => font.bytes.subarray(Layout.GlyphTableOffset);

let folder;
let chromium;
let page;
let cdp;
let downloads;
const errors = [];

before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'kestrune-codepage-'));
    downloads = join(folder, 'downloads');
    mkdirSync(join(folder, 'MIXED', 'RU'), { recursive: true });
    mkdirSync(downloads);
    for (const font of Fonts)
        writeFileSync(join(folder, font.folder, font.name + '.COM'), font.bytes);
    chromium = await launchChromium();
    page = await chromium.browser.newPage();
    page.on('pageerror', (error) => errors.push(error.message));
    cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });
    await openFresh();
});

after(async () => {
    await chromium?.close();
    if (folder)
        rmSync(folder, { recursive: true, force: true });
});

async function openFresh()
{
    await page.goto(pathToFileURL(join(WebDir, 'index.html')).href);
    await page.waitForFunction(() => !document.getElementById('codepage').disabled &&
        document.querySelectorAll('#formats input').length > 1, { timeout: 10000 });
}

// What kestrune-convert writes of Font as Name under the code page.
function native(font, name, codePage)
{
    const work = mkdtempSync(join(folder, 'convert-'));
    writeFileSync(join(work, 'raw'), rawFont(font));
    const run = spawnSync(Convert, ['--codepage', String(codePage), join(work, 'raw'), join(work, name)]);
    assert.equal(run.status, 0, `${Convert} ${name}: ${run.stderr}`);
    return readFileSync(join(work, name));
}

// Runs Act, which starts one download: the saved file's name and bytes.
async function download(act)
{
    const done = new Promise((resolved, rejected) => {
        const timer = setTimeout(() => rejected(new Error('no download within 10 s')), 10000);
        let name;
        const begin = (event) => { name = event.suggestedFilename; };
        const progress = (event) => {
            if (event.state === 'inProgress')
                return;
            clearTimeout(timer);
            cdp.off('Browser.downloadWillBegin', begin);
            cdp.off('Browser.downloadProgress', progress);
            resolved({ name, state: event.state, guid: event.guid });
        };
        cdp.on('Browser.downloadWillBegin', begin);
        cdp.on('Browser.downloadProgress', progress);
    });
    await act();
    const saved = await done;
    assert.equal(saved.state, 'completed', `the download of ${saved.name}`);
    return { name: saved.name, bytes: readFileSync(join(downloads, saved.guid)) };
}

// The card of Path, its other formats shown.
async function openFormats(path)
{
    for (const card of await page.$$('.card')) {
        if (await card.$eval('.name', (name) => name.textContent) !== path)
            continue;
        const more = await card.$('button.more[aria-expanded="false"]');
        if (more)
            await more.click();
        return card;
    }
    return assert.fail(`no card of ${path}`);
}

// Chooses a card's code page through its control, which comes with its
// other formats, found by its accessible name as a screen reader finds it.
async function chooseOnCard(path, codePage)
{
    await openFormats(path);
    const box = await page.$(`::-p-aria([name="Code page of ${path}"][role="combobox"])`);
    assert.ok(box, `a code page control named after ${path}`);
    await box.select(String(codePage));
}

// The code page each card tells, by its path, and that of its select when
// its other formats are shown.
function shownCodePages()
{
    return page.evaluate(() => Object.fromEntries(Array.from(document.querySelectorAll('.card'), (card) => {
        const words = Array.from(card.querySelector('.downloads').childNodes)
            .filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.data).join('');
        const told = Number(/Code\s+page\s+(\d+)/.exec(words)[1]);
        const box = card.querySelector('select');
        if (box && Number(box.value) !== told)
            throw new Error(`${card.querySelector('.name').textContent} tells ${told}, its select ${box.value}`);
        return [card.querySelector('.name').textContent, told];
    })));
}

// The first glyph of each card's line, as font bytes in base64; null for a
// marker (a character the card's code page lacks), once the page has drawn
// its next frame.
function firstGlyphs()
{
    return page.evaluate(async () => {
        const frame = () => new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn)));
        await frame();
        const seen = {};
        for (const card of document.querySelectorAll('.card')) {
            card.scrollIntoView();
            for (let wait = 0; wait < 100 && card.dataset.drawn !== 'true'; ++wait)
                await frame();
            const line = card.querySelector('canvas.line');
            const height = card.querySelector('canvas.glyphs').height / 16;
            const pixels = new Uint32Array(line.getContext('2d').getImageData(0, 0, 8, height).data.buffer);
            let bytes = '';
            for (let row = 0; row < height && bytes !== null; ++row) {
                let byte = 0;
                for (let bit = 0; bit < 8; ++bit) {
                    const pixel = pixels[row * 8 + bit];
                    if (pixel !== 0xff000000 && pixel !== 0xffffffff) {
                        bytes = null;
                        break;
                    }
                    byte = (byte << 1) | (pixel === 0xff000000 ? 1 : 0);
                }
                if (bytes !== null)
                    bytes += String.fromCharCode(byte);
            }
            seen[card.querySelector('.name').textContent] = bytes === null ? null : btoa(bytes);
        }
        return seen;
    });
}

const glyphOf = (font, code) => rawFont(font).subarray(code * Height, (code + 1) * Height).toString('base64');

async function saveAll()
{
    const zip = await download(() => page.click('#save-all'));
    assert.equal(zip.name, 'MIXED.zip');
    return unzipSync(zip.bytes);
}

// Each font's PSF and TrueType files in the zip, against kestrune-convert's
// under the code page wanted for each.
function checkZip(files, wanted)
{
    for (const font of Fonts) {
        for (const extension of ['.psf', '.ttf']) {
            const name = font.name + extension;
            const codePage = wanted[font.folder + font.name + '.COM'];
            assert.ok(Buffer.from(files[font.folder + name]).equals(native(font, name, codePage)),
                `${font.folder}${name} in code page ${codePage}`);
        }
    }
}

describe('the page given a folder of fonts in several code pages', () => {
    it('draws, offers and zips each font in its own code page, in one pass', async () => {
        await page.evaluate(() => {
            for (const box of document.querySelectorAll('#formats input'))
                box.checked = ['format-fnt', 'format-psf', 'format-ttf'].includes(box.id);
            document.getElementById('formats').dispatchEvent(new Event('change', { bubbles: true }));
        });
        const zone = await (await page.$('#drop')).boundingBox();
        const at = { x: zone.x + zone.width / 2, y: zone.y + zone.height / 2 };
        const data = { items: [], files: [join(folder, 'MIXED')], dragOperationsMask: 1 };
        for (const type of ['dragEnter', 'dragOver', 'drop'])
            await cdp.send('Input.dispatchDragEvent', { type, ...at, data });
        await page.waitForFunction(() => document.querySelectorAll('.card').length === 3 &&
            document.getElementById('progress').dataset.done === 'true', { timeout: 30000 });

        // A card's own code page, the others the page's.
        await chooseOnCard('MIXED/CYR.COM', 866);
        const mixed = { 'MIXED/CYR.COM': 866, 'MIXED/RU/KOI.COM': 437, 'MIXED/US.COM': 437 };
        assert.deepEqual(await shownCodePages(), mixed);
        // Ж is 0x86 in code page 866 and in no code page of 437's.
        await page.click('#sample', { clickCount: 3 });
        await page.keyboard.type('Ж');
        assert.deepEqual(await firstGlyphs(),
            { 'MIXED/CYR.COM': glyphOf(Fonts[0], 0x86), 'MIXED/RU/KOI.COM': null, 'MIXED/US.COM': null });
        const cyrCard = await openFormats('MIXED/CYR.COM');
        const link = await cyrCard.$('a[download="CYR.psf"]');
        await link.focus();
        const psf = await download(() => page.keyboard.press('Enter'));
        assert.ok(psf.bytes.equals(native(Fonts[0], 'CYR.psf', 866)), 'the card\'s PSF in code page 866');
        checkZip(await saveAll(), mixed);

        // The page's code page is that of every card with none of its own,
        // and is given to the cards of one folder.
        await page.select('#codepage', '850');
        assert.deepEqual(await shownCodePages(), { 'MIXED/CYR.COM': 866, 'MIXED/RU/KOI.COM': 850, 'MIXED/US.COM': 850 });
        await chooseOnCard('MIXED/RU/KOI.COM', 437);
        await page.select('#codepage', '852');
        assert.deepEqual(await shownCodePages(), { 'MIXED/CYR.COM': 866, 'MIXED/RU/KOI.COM': 437, 'MIXED/US.COM': 852 });
        await chooseOnCard('MIXED/US.COM', 865);
        await page.select('#apply-folder', 'MIXED/RU/');
        await page.click('#apply-codepage');
        const given = { 'MIXED/CYR.COM': 866, 'MIXED/RU/KOI.COM': 852, 'MIXED/US.COM': 865 };
        assert.deepEqual(await shownCodePages(), given);
        checkZip(await saveAll(), given);

        // And to every card.
        await page.select('#codepage', '437');
        await page.select('#apply-folder', '');
        await page.click('#apply-codepage');
        const every = { 'MIXED/CYR.COM': 437, 'MIXED/RU/KOI.COM': 437, 'MIXED/US.COM': 437 };
        assert.deepEqual(await shownCodePages(), every);
        checkZip(await saveAll(), every);

        // A card's code page chosen while Save all is under way, after the
        // first font went in, leaves the zip as it was when the save began.
        await openFormats('MIXED/US.COM');
        const during = await download(() => page.evaluate(() => {
            document.getElementById('save-all').click();
            const box = document.querySelector('select[aria-label="Code page of MIXED/US.COM"]');
            box.value = '866';
            box.dispatchEvent(new Event('change', { bubbles: true }));
        }));
        assert.equal(during.name, 'MIXED.zip');
        assert.equal((await shownCodePages())['MIXED/US.COM'], 866);
        checkZip(unzipSync(during.bytes), every);
        assert.deepEqual(errors, []);
    });
});

describe('the page reloaded', () => {
    it('keeps the code page, the formats and the line chosen', async () => {
        await openFresh();
        await page.select('#codepage', '866');
        await page.evaluate(() => {
            for (const box of document.querySelectorAll('#formats input')) {
                if (box.checked !== (box.id === 'format-psf'))
                    box.click();
            }
        });
        const line = 'Привет, 866!';
        await page.click('#sample', { clickCount: 3 });
        await page.keyboard.type(line);
        await openFresh();
        const kept = await page.evaluate(() => ({
            codePage: document.getElementById('codepage').value,
            formats: Array.from(document.querySelectorAll('#formats input:checked'), (box) => box.id),
            line: document.getElementById('sample').value,
        }));
        assert.deepEqual(kept, { codePage: '866', formats: ['format-psf'], line });
        // And in force: a card takes the code page kept.
        await (await page.$('#files')).uploadFile(join(folder, 'MIXED', 'US.COM'));
        await page.waitForFunction(() => document.getElementById('progress').dataset.done === 'true' &&
            document.querySelectorAll('.card').length === 1, { timeout: 30000 });
        assert.deepEqual(await shownCodePages(), { 'US.COM': 866 });
        assert.deepEqual(errors, []);
    });
});
