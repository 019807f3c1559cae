// The page's Save all in headless chromium, opened from disk: a zip in parts
// of the size the page's address asks for, every file in one of them once;
// straight into a folder through the browser's folder picker (an in-memory
// folder in its place, as the real one needs a person at a dialog); nothing
// offered when the formats chosen hold nothing of the fonts ticked; the
// same zip where no worker may write it; and the zip named after the one
// folder the fonts came from.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';
import { unzipSync } from 'fflate';

import { dropPaths, launchChromium, offerFilePicker } from './chromium.mjs';
import { WebDir, comFile, wholeTable } from './meta.mjs';

let chromium;
let folder;
const opened = [];

before(async () => {
    chromium = await launchChromium();
    folder = mkdtempSync(join(tmpdir(), 'kestrune-saves-'));
    const tree = { 'dup/A.COM': 8, 'dup/sub/B.COM': 14, 'heights/C.COM': 16, 'heights/D.COM': 9 };
    for (const [path, height] of Object.entries(tree)) {
        mkdirSync(join(folder, path, '..'), { recursive: true });
        writeFileSync(join(folder, path), comFile(height, wholeTable(height)));
    }
});

after(async () => {
    for (const { page, errors } of opened) {
        await page.close();
        assert.deepEqual(errors, []);
    }
    await chromium?.close();
    if (folder)
        rmSync(folder, { recursive: true, force: true });
});

// A folder the picker gives, held in the page: every file written into it,
// by path, as the list of what each write held. The picker answers as
// window.pickerAnswer says ('abort': the user closed it), and a file asked
// for beyond window.filesBeforeFull finds the disk full.
function stubFolderPicker()
{
    window.written = {};
    let asked = 0;
    const folderAt = (path, name) => ({
        kind: 'directory',
        name,
        getDirectoryHandle: async (child) => folderAt(`${path}${child}/`, child),
        getFileHandle: async (file) => {
            if (++asked > (window.filesBeforeFull ?? Infinity))
                throw new DOMException('The disk is full.', 'QuotaExceededError');
            return {
                kind: 'file',
                name: file,
                createWritable: async () => {
                    const held = [];
                    return {
                        write: async (bytes) => { held.push(...new Uint8Array(bytes)); },
                        close: async () => { (window.written[path + file] ??= []).push(held); },
                    };
                },
            };
        },
    });
    window.showDirectoryPicker = async () => {
        if (window.pickerAnswer === 'abort')
            throw new DOMException('The user aborted a request.', 'AbortError');
        return folderAt('', 'OUT');
    };
}

// The page opened from disk with Query on its address, Prepare run before
// its script; every download it makes is kept, in the order they finish.
async function openPage(query = '', prepare = null)
{
    const page = await chromium.browser.newPage();
    // Each test's page is a first visit: the page remembers the formats an
    // earlier one chose.
    await page.evaluateOnNewDocument(() => localStorage.clear());
    if (prepare)
        await page.evaluateOnNewDocument(prepare);
    const shown = { page, errors: [], saved: [] };
    opened.push(shown);
    page.on('pageerror', (error) => shown.errors.push(error.message));
    const downloads = mkdtempSync(join(folder, 'dl-'));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });
    const names = new Map();
    cdp.on('Browser.downloadWillBegin', (event) => names.set(event.guid, event.suggestedFilename));
    cdp.on('Browser.downloadProgress', (event) => {
        if (event.state !== 'inProgress') {
            shown.saved.push({ name: names.get(event.guid), state: event.state,
                               bytes: event.state === 'completed' ? readFileSync(join(downloads, event.guid)) : null });
        }
    });
    await page.goto(pathToFileURL(join(WebDir, 'index.html')).href + query);
    await page.waitForFunction(() => !document.getElementById('codepage').disabled &&
        document.querySelectorAll('#formats input').length > 1);
    return shown;
}

async function waitForCards(page, count)
{
    await page.waitForFunction((wanted) => document.querySelectorAll('.card').length === wanted &&
        document.getElementById('progress').dataset.done === 'true', { timeout: 30000 }, count);
}

// Gives the page COM files, each [name, height], through its file picker.
async function giveFiles(page, files)
{
    const before = await page.$$eval('.card', (cards) => cards.length);
    await offerFilePicker(page);
    await page.evaluate((given) => giveFiles(given),
                        files.map(([name, height]) => [name, Array.from(comFile(height, wholeTable(height)))]));
    await waitForCards(page, before + files.length);
}

// Drops the folders at Paths on the drop zone, as from a file manager.
async function dropFolders(page, paths)
{
    const before = await page.$$eval('.card', (cards) => cards.length);
    const cdp = await page.createCDPSession();
    await dropPaths(page, cdp, paths.map((path) => join(folder, path)));
    await cdp.detach();
    await page.waitForFunction((earlier) => document.querySelectorAll('.card').length > earlier &&
        document.getElementById('progress').dataset.done === 'true', { timeout: 30000 }, before);
}

// Ticks the formats whose boxes' ids are given, and only those.
async function chooseFormats(page, ids)
{
    await page.$$eval('#formats input', (boxes, wanted) => {
        for (const box of boxes) {
            if (box.checked !== (wanted === 'every' || wanted.includes(box.id)))
                box.click();
        }
    }, ids);
}

// Presses the button, waits for the save to end, for its note, and for the
// zips the note names, or the one zip a page without a note saves; gives
// the note and the zips, each with its entries.
async function save(shown, button)
{
    const before = shown.saved.length;
    const noteOf = () => document.getElementById('save-note')?.textContent ?? null;
    await shown.page.click(button);
    await shown.page.waitForFunction(`!document.getElementById('save-all').disabled && (${noteOf})() !== ''`,
        { timeout: 30000 });
    const note = await shown.page.evaluate(noteOf);
    const zips = button === '#save-all' ? Math.max(1, (note ?? '').match(/[^ ,:]+\.zip/g)?.length ?? 0) : 0;
    for (let wait = 0; shown.saved.length - before < zips && wait < 200; ++wait)
        await new Promise((waited) => setTimeout(waited, 50));
    return { note, zips: shown.saved.slice(before).map((zip) => ({ ...zip, entries: zip.bytes && unzipSync(zip.bytes) })) };
}

const asBase64 = (entries) => Object.fromEntries(Object.entries(entries).map(([name, bytes]) =>
    [name, Buffer.from(bytes).toString('base64')]));

describe('Save all', () => {
    const fonts = Array.from({ length: 12 }, (unused, index) => [`FONT${index}.COM`, 6 + index]);

    it('writes a zip in parts each within the size asked for, every file in one of them once', async () => {
        const whole = await openPage();
        await giveFiles(whole.page, fonts);
        await chooseFormats(whole.page, 'every');
        const single = await save(whole, '#save-all');
        assert.deepEqual(single.zips.map((zip) => [zip.name, zip.state]), [['fonts.zip', 'completed']]);
        // Parts that hold about three of the largest font's files each.
        const fontBytes = (base) => Object.entries(single.zips[0].entries)
            .filter(([name]) => name.startsWith(base + '.'))
            .reduce((sum, [name, bytes]) => sum + 2 * name.length + 92 + bytes.length, 0);
        const partKilobytes = Math.ceil(3 * fontBytes(`FONT${fonts.length - 1}`) / 1024);

        const parted = await openPage(`?zip-part=${partKilobytes}K`);
        await giveFiles(parted.page, fonts);
        await chooseFormats(parted.page, 'every');
        const { note, zips } = await save(parted, '#save-all');
        assert.ok(zips.length >= 4, `${zips.length} parts of ${partKilobytes} KB`);
        const names = zips.map((zip, index) => `fonts-${index + 1}.zip`);
        assert.deepEqual(zips.map((zip) => [zip.name, zip.state]), names.map((name) => [name, 'completed']));
        for (const zip of zips)
            assert.ok(zip.bytes.length <= partKilobytes * 1024, `${zip.name}: ${zip.bytes.length} bytes`);
        const every = zips.flatMap((zip) => Object.keys(zip.entries));
        assert.equal(new Set(every).size, every.length, 'no file in two parts');
        assert.deepEqual(asBase64(Object.assign({}, ...zips.map((zip) => zip.entries))),
                         asBase64(single.zips[0].entries));
        // A font's files stay together.
        for (const zip of zips) {
            for (const base of new Set(Object.keys(zip.entries).map((name) => name.split('.')[0])))
                assert.ok(Object.keys(single.zips[0].entries).filter((name) => name.startsWith(base + '.'))
                    .every((name) => name in zip.entries), `${base}'s files in ${zip.name}`);
        }
        assert.equal(single.note, 'Saved 12 fonts in fonts.zip.');
        assert.equal(note, `Saved 12 fonts in ${zips.length} parts: ${names.join(', ')}.`);
    });

    it('saves the same zip where the browser starts no worker', async () => {
        const refuseWorkers = () => {
            window.Worker = function Worker() {
                throw new DOMException('Workers are refused here.', 'SecurityError');
            };
        };
        const saves = [];
        for (const prepare of [null, refuseWorkers]) {
            const shown = await openPage('', prepare);
            await giveFiles(shown.page, fonts.slice(0, 5));
            await chooseFormats(shown.page, 'every');
            saves.push(await save(shown, '#save-all'));
        }
        const [usual, refused] = saves;
        assert.equal(refused.note, 'Saved 5 fonts in fonts.zip.');
        assert.deepEqual(asBase64(refused.zips[0].entries), asBase64(usual.zips[0].entries));
    });

    it('offers nothing when the formats chosen hold nothing of the fonts ticked, and names those left out', async () => {
        const shown = await openPage();
        const state = () => shown.page.evaluate(() => ({
            button: document.getElementById('save-all').textContent,
            enabled: !document.getElementById('save-all').disabled,
            leftOut: document.getElementById('left-out')?.hidden === false
                ? document.getElementById('left-out').textContent : null,
        }));
        await giveFiles(shown.page, [['ZERO1.COM', 0]]);
        await chooseFormats(shown.page, ['format-psf']);
        assert.deepEqual(await state(), { button: 'Save all fonts (zip)', enabled: false,
            leftOut: '1 of 1 font left out, with nothing to save in the formats chosen: ZERO1.COM.' });

        await giveFiles(shown.page, [['A.COM', 8], ['ZERO2.COM', 0], ['B.COM', 16], ['ZERO3.COM', 0]]);
        assert.deepEqual(await state(), { button: 'Save 2 fonts (zip)', enabled: true,
            leftOut: '3 of 5 fonts left out, with nothing to save in the formats chosen: ' +
                'ZERO1.COM, ZERO2.COM, ZERO3.COM.' });
        const { note, zips } = await save(shown, '#save-all');
        assert.equal(note, 'Saved 2 fonts in fonts.zip.');
        assert.deepEqual(Object.keys(zips[0].entries).sort(), ['A.psf', 'B.psf']);

        await chooseFormats(shown.page, ['format-psf', 'format-fnt']);
        assert.deepEqual(await state(), { button: 'Save 5 fonts (zip)', enabled: true, leftOut: null });
    });

    it('names the zip after the one folder its fonts came from, else fonts.zip', async () => {
        const shown = await openPage();
        await dropFolders(shown.page, ['dup']);
        await dropFolders(shown.page, ['heights']);
        const both = await save(shown, '#save-all');
        assert.equal(both.zips[0].name, 'fonts.zip');
        assert.deepEqual(Object.keys(both.zips[0].entries).sort(),
                         ['dup/A.FNT', 'dup/sub/B.FNT', 'heights/C.FNT', 'heights/D.FNT']);
        await shown.page.$$eval('.card', (cards) => {
            for (const card of cards) {
                if (card.querySelector('.name').textContent.startsWith('heights/'))
                    card.querySelector('input[type=checkbox]').click();
            }
        });
        await shown.page.waitForFunction(() => document.getElementById('save-all').textContent === 'Save 2 fonts (zip)');
        const one = await save(shown, '#save-all');
        assert.equal(one.zips[0].name, 'dup.zip');
        assert.deepEqual(Object.keys(one.zips[0].entries).sort(), ['dup/A.FNT', 'dup/sub/B.FNT']);
    });

    it('saves straight into a folder chosen, its folders kept, each file once', async () => {
        const shown = await openPage('', stubFolderPicker);
        await dropFolders(shown.page, ['dup']);
        await chooseFormats(shown.page, 'every');
        const zipped = (await save(shown, '#save-all')).zips[0].entries;
        assert.equal(await shown.page.$eval('#save-folder', (button) => button.textContent),
                     'Save 2 fonts into a folder\u2026');
        const { note } = await save(shown, '#save-folder');
        const written = await shown.page.evaluate(() => window.written);
        const count = Object.keys(zipped).length;
        assert.equal(note, `Saved 2 fonts, ${count} files, into OUT.`);
        assert.deepEqual(Object.values(written).map((writes) => writes.length), Array(count).fill(1));
        assert.deepEqual(asBase64(Object.fromEntries(Object.entries(written).map(([path, [bytes]]) => [path, bytes]))),
                         asBase64(zipped));
    });

    it('says where a save into a folder stopped, and nothing when no folder was chosen', async () => {
        const shown = await openPage('', stubFolderPicker);
        await dropFolders(shown.page, ['dup']);
        const button = () => shown.page.$eval('#save-folder', (element) => [element.textContent, element.disabled]);
        await shown.page.evaluate(() => { window.pickerAnswer = 'abort'; });
        await shown.page.click('#save-folder');
        await shown.page.waitForFunction(() => !document.getElementById('save-folder').disabled);
        assert.deepEqual(await button(), ['Save 2 fonts into a folder\u2026', false]);
        assert.deepEqual(await shown.page.evaluate(() => [document.getElementById('save-note').textContent, window.written]),
                         ['', {}]);

        await chooseFormats(shown.page, 'every');
        await shown.page.evaluate(() => { window.pickerAnswer = 'folder'; window.filesBeforeFull = 3; });
        const { note } = await save(shown, '#save-folder');
        assert.match(note, /^Saving into OUT stopped at dup\/A\.\S+ \(3 files saved before it\): The disk is full\.$/);
        assert.equal(Object.keys(await shown.page.evaluate(() => window.written)).length, 3);
        assert.deepEqual(await button(), ['Save 2 fonts into a folder\u2026', false]);
    });
});
