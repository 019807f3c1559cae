// The page in headless chromium taking folders dropped on it from disk:
// Cancel and Clear work from the drop's first moment, drops follow one
// another with one count, and a file the folder names but the browser does
// not give gets a card of its own, in its place among the others.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { dropPaths, launchChromium, servePage } from './chromium.mjs';
import { Layout, MostHeight, WebDir, comFile, wholeTable } from './meta.mjs';

// Enough files that their reading outlasts the steps a test takes while it
// goes on.
const ManyFiles = 3000;

let chromium;
let folder;

// A folder Name under the test's folder with a COM file of each of Names.
function makeFolder(name, names)
{
    const made = join(folder, name);
    mkdirSync(made);
    for (const file of names)
        writeFileSync(join(made, file), comFile(8, wholeTable(8)));
    return made;
}

const numbered = (count) => Array.from({ length: count }, (unused, index) => `F${String(index).padStart(5, '0')}.COM`);

before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'kestrune-intake-'));
    chromium = await launchChromium();
});

after(async () => {
    await chromium?.close();
    if (folder)
        rmSync(folder, { recursive: true, force: true });
});

async function openPage(url, prepare = async () => {})
{
    const page = await chromium.browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await prepare(page);
    await page.goto(url);
    await page.waitForFunction(() => !document.getElementById('codepage').disabled);
    return { page, errors, cdp: await page.createCDPSession() };
}

const fromDisk = () => pathToFileURL(join(WebDir, 'index.html')).href;

// At the first change of the status after this call, what the page shows,
// and Press, if given, clicked then.
function atFirstStatus(page, press)
{
    return page.evaluate((pressed) => {
        window.firstStatus = new Promise((seen) => {
            const progress = document.getElementById('progress');
            new MutationObserver((changes, observer) => {
                observer.disconnect();
                const shown = {
                    status: progress.textContent,
                    cancelEnabled: !document.getElementById('cancel').disabled,
                    clearEnabled: !document.getElementById('clear').disabled,
                };
                if (pressed)
                    document.getElementById(pressed).click();
                seen(shown);
            }).observe(progress, { childList: true, characterData: true, subtree: true });
        });
    }, press);
}

async function waitForDone(page)
{
    await page.waitForFunction(() => document.getElementById('progress').dataset.done === 'true',
        { timeout: 60000 });
}

const cardNames = (page) => page.$$eval('.card .name', (names) => names.map((name) => name.textContent));
const statusOf = (page) => page.$eval('#progress', (progress) => progress.textContent);

describe('the page opened from disk, pressed Cancel or Clear as a folder is dropped', () => {
    let opened;
    let many;

    before(async () => {
        many = makeFolder('MANY', numbered(ManyFiles));
        opened = await openPage(fromDisk());
    });

    after(async () => {
        await opened?.page.close();
    });

    // The folder dropped again after the Clear is read to its end; had the
    // cleared reading gone on, its cards would stand beside these.
    it('empties the page at Clear, and no card of the cleared drop comes back', async () => {
        await atFirstStatus(opened.page, 'clear');
        await dropPaths(opened.page, opened.cdp, [many]);
        const atDrop = await opened.page.evaluate(() => window.firstStatus);
        assert.deepEqual(atDrop, { status: 'Reading\u2026 0 files found', cancelEnabled: true, clearEnabled: true });
        assert.equal((await cardNames(opened.page)).length, 0);
        await dropPaths(opened.page, opened.cdp, [many]);
        await waitForDone(opened.page);
        const names = await cardNames(opened.page);
        assert.deepEqual(names, numbered(ManyFiles).map((name) => `MANY/${name}`));
        assert.equal(await statusOf(opened.page), `${ManyFiles.toLocaleString('en')} files done, ` +
            `${ManyFiles.toLocaleString('en')} fonts.`);
        assert.deepEqual(opened.errors, []);
    });

    it('stops the reading at Cancel, and runs nothing of it', async () => {
        await opened.page.click('#clear');
        await atFirstStatus(opened.page, 'cancel');
        await dropPaths(opened.page, opened.cdp, [many]);
        await opened.page.evaluate(() => window.firstStatus);
        await waitForDone(opened.page);
        // The drop after it is run alone.
        const few = makeFolder('FEW', ['A.COM', 'B.COM']);
        await dropPaths(opened.page, opened.cdp, [few]);
        await opened.page.waitForFunction(() => document.querySelectorAll('.card').length > 0 &&
            document.getElementById('progress').dataset.done === 'true', { timeout: 60000 });
        assert.deepEqual(await cardNames(opened.page), ['FEW/A.COM', 'FEW/B.COM']);
        assert.deepEqual(opened.errors, []);
    });
});

describe('the page opened from disk, given a folder while it reads another', () => {
    let opened;

    before(async () => {
        opened = await openPage(fromDisk());
    });

    after(async () => {
        await opened?.page.close();
    });

    it('cards the later drop after the earlier, and counts the files of both in one count', async () => {
        const first = makeFolder('FIRST', numbered(ManyFiles));
        const second = makeFolder('SECOND', ['A.COM', 'B.COM']);
        // Every status the page shows while it reads.
        await opened.page.evaluate(() => {
            window.statuses = [];
            const progress = document.getElementById('progress');
            new MutationObserver(() => window.statuses.push(progress.textContent))
                .observe(progress, { childList: true, characterData: true, subtree: true });
        });
        await atFirstStatus(opened.page);
        await dropPaths(opened.page, opened.cdp, [first]);
        await opened.page.evaluate(() => window.firstStatus);
        await dropPaths(opened.page, opened.cdp, [second]);
        await waitForDone(opened.page);
        const names = await cardNames(opened.page);
        assert.deepEqual(names, [...numbered(ManyFiles).map((name) => `FIRST/${name}`), 'SECOND/A.COM', 'SECOND/B.COM']);
        const found = (await opened.page.evaluate(() => window.statuses))
            .map((status) => /^Reading\u2026 ([\d,]+) files? found$/.exec(status)).filter(Boolean)
            .map((match) => Number(match[1].replaceAll(',', '')));
        assert.deepEqual(found, [...found].sort((a, b) => a - b), 'the count of files found never falls');
        assert.deepEqual(opened.errors, []);
    });
});

// Makes the browser refuse the files named in Names, through either way the
// page reads a dropped folder, as it refuses a file it deems unsafe.
function refuseFiles(names)
{
    const refusal = (name) => new DOMException(`${name} is refused`, 'NotReadableError');
    const getFile = FileSystemFileHandle.prototype.getFile;
    FileSystemFileHandle.prototype.getFile = function () {
        return names.includes(this.name) ? Promise.reject(refusal(this.name)) : getFile.call(this);
    };
    const refuseEntries = (directory) => {
        const prototype = Object.getPrototypeOf(directory);
        const createReader = prototype.createReader;
        if (createReader.refusing)
            return;
        prototype.createReader = function () {
            const reader = createReader.call(this);
            const readEntries = reader.readEntries.bind(reader);
            reader.readEntries = (read, failed) => readEntries((entries) => {
                for (const entry of entries.filter((found) => names.includes(found.name)))
                    entry.file = (given, refused) => setTimeout(() => refused(refusal(entry.name)));
                read(entries);
            }, failed);
            return reader;
        };
        prototype.createReader.refusing = true;
    };
    const getAsEntry = DataTransferItem.prototype.webkitGetAsEntry;
    DataTransferItem.prototype.webkitGetAsEntry = function () {
        const entry = getAsEntry.call(this);
        if (entry?.isDirectory)
            refuseEntries(entry);
        return entry;
    };
}

for (const origin of ['disk', 'http']) {
    describe(`the page ${origin === 'disk' ? 'opened from disk' : 'served over HTTP'}, given a folder ` +
             'that names a file the browser does not give', () => {
        let opened;
        let server;

        before(async () => {
            server = origin === 'http' ? await servePage() : null;
            opened = await openPage(server ? server.url : fromDisk(),
                (page) => page.evaluateOnNewDocument(refuseFiles, ['B.COM']));
        });

        after(async () => {
            await opened?.page.close();
            await server?.close();
        });

        it('gives that file a card in its place that says what reads it', async () => {
            const given = makeFolder(`REFUSED-${origin}`, ['A.COM', 'B.COM', 'C.COM']);
            await dropPaths(opened.page, opened.cdp, [given]);
            await opened.page.waitForFunction(() => document.querySelectorAll('.card').length === 3 &&
                document.getElementById('progress').dataset.done === 'true', { timeout: 60000 });
            const seen = await opened.page.$$eval('.card', (cards) => cards.map((card) => [
                card.querySelector('.name').textContent,
                card.querySelector('.verdict').textContent,
            ]));
            const folderName = `REFUSED-${origin}`;
            assert.deepEqual(seen, [
                [`${folderName}/A.COM`, '\u2713 Font found: 8 \u00d7 8'],
                [`${folderName}/B.COM`, '\u2717 This file could not be read here (B.COM is refused): choose its ' +
                    'folder with \u201cChoose a folder\u2026\u201d' +
                    (origin === 'disk' ? ', or open the page from a server,' : '') + ' to read it'],
                [`${folderName}/C.COM`, '\u2713 Font found: 8 \u00d7 8'],
            ]);
            assert.equal(await statusOf(opened.page), '2 files done, 2 fonts.');
            assert.deepEqual(opened.errors, []);
        });
    });
}

// Names a dropped folder may hold that the browser may not give a page
// opened from disk, each with the words by which the page tells its kind.
const OddNames = [
    [' LEADING BLANK.COM', 'begin or end in a blank'],
    ['TRAILING BLANK.COM ', 'begin or end in a blank'],
    ['*?.COM', 'any of * ? '],
    ['A:B.COM', ' : '],
    ['A\\B.COM', ' \\ '],
    ['CON.COM', 'such as CON'],
    ['NUL.COM', 'CON or NUL'],
    ['~$X.COM', 'begin with ~'],
    ['quote\'"&<b>.COM', '" < >'],
];

describe('the page opened from disk, given a folder of odd names', () => {
    let opened;

    before(async () => {
        opened = await openPage(fromDisk());
    });

    after(async () => {
        await opened?.page.close();
    });

    it('cards each name or tells the kind of the names it could not see', async () => {
        const odd = makeFolder('ODD', [...OddNames.map(([name]) => name), 'PLAIN.COM']);
        await dropPaths(opened.page, opened.cdp, [odd]);
        await opened.page.waitForFunction(() => document.querySelectorAll('.card').length > 0 &&
            document.getElementById('progress').dataset.done === 'true', { timeout: 60000 });
        const names = await cardNames(opened.page);
        const notes = await opened.page.$$eval('.note', (found) => found.map((note) => note.textContent).join(' '));
        assert.ok(names.includes('ODD/PLAIN.COM'), `the cards: ${names}`);
        const untold = OddNames.filter(([name, kind]) => !names.includes(`ODD/${name}`) && !notes.includes(kind));
        assert.deepEqual(untold.map(([name]) => name), [], `neither carded nor told: the note is \u201c${notes}\u201d`);
        assert.deepEqual(opened.errors, []);
    });
});

// Files from disk are read only as far as the program reads, the greatest
// glyph table's end, which a long file's stream brings in several chunks.
describe('the page opened from disk, given a file longer than any font', () => {
    let opened;

    before(async () => {
        opened = await openPage(fromDisk());
    });

    after(async () => {
        await opened?.page.close();
    });

    it('takes its font whole from the bytes the program reads', async () => {
        const bytes = comFile(MostHeight, wholeTable(MostHeight) + 200000);
        const path = join(folder, 'LONG.COM');
        writeFileSync(path, bytes);
        await (await opened.page.$('#files')).uploadFile(path);
        await waitForDone(opened.page);
        const downloads = mkdtempSync(join(folder, 'dl-'));
        await opened.cdp.send('Browser.setDownloadBehavior',
            { behavior: 'allowAndName', downloadPath: downloads, eventsEnabled: true });
        const saved = new Promise((done) => {
            opened.cdp.on('Browser.downloadProgress', (event) => {
                if (event.state !== 'inProgress')
                    done(event);
            });
        });
        await opened.page.focus('.card a.download');
        await opened.page.keyboard.press('Enter');
        const download = await saved;
        assert.equal(download.state, 'completed');
        const seen = await opened.page.evaluate(() => ({
            verdict: document.querySelector('.card .verdict').textContent,
            name: document.querySelector('.card a.download').download,
        }));
        seen.font = readFileSync(join(downloads, download.guid));
        assert.equal(seen.verdict, `\u2713 Font found: 8 \u00d7 ${MostHeight}`);
        assert.equal(seen.name, 'LONG.FNT');
        const table = bytes.subarray(Layout.GlyphTableOffset, wholeTable(MostHeight));
        assert.ok(seen.font.equals(table), 'the font is the glyph table as the file holds it');
        assert.deepEqual(opened.errors, []);
    });
});
