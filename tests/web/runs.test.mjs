// The page in headless chromium, opened from disk, pressed Cancel or Clear
// while it works: each ends the run, and a Clear the zip, where it stands;
// and what a run of many files leaves in the page's memory.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { launchChromium, offerFilePicker } from './chromium.mjs';
import { WebDir, comFile, wholeTable } from './meta.mjs';

let chromium;
let page;
const errors = [];

before(async () => {
    chromium = await launchChromium();
    page = await chromium.browser.newPage();
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(pathToFileURL(join(WebDir, 'index.html')).href);
    await page.waitForFunction(() => !document.getElementById('codepage').disabled);
    await offerFilePicker(page);
});

after(async () => {
    await chromium?.close();
});

const comFiles = (names, height) => names.map((name) => [name, Array.from(comFile(height, wholeTable(height)))]);

async function waitForDone()
{
    await page.waitForFunction(() => document.getElementById('progress').dataset.done === 'true' &&
        document.querySelectorAll('.card').length > 0, { timeout: 10000 });
}

describe('the page pressed Cancel or Clear while it works', () => {
    // Cancel pressed as the first card comes, while the run reads the
    // next file: that file gets no card, and the status counts what ran.
    it('stops a run where it stands at Cancel', async () => {
        const names = Array.from({ length: 50 }, (unused, index) => `RUN${index}.COM`);
        const atCancel = await page.evaluate((files) => new Promise((cancelled) => {
            new MutationObserver((changes, observer) => {
                const shown = document.querySelectorAll('.card').length;
                if (shown > 0) {
                    observer.disconnect();
                    document.getElementById('cancel').click();
                    cancelled(shown);
                }
            }).observe(document.getElementById('cards'), { childList: true, subtree: true });
            giveFiles(files);
        }), comFiles(names, 8));
        await waitForDone();
        const shown = await page.evaluate(() => ({
            cards: document.querySelectorAll('.card').length,
            progress: document.getElementById('progress').textContent,
        }));
        const plural = (word) => `${atCancel} ${word}${atCancel === 1 ? '' : 's'}`;
        assert.deepEqual(shown, { cards: atCancel, progress: `Cancelled: ${plural('file')} done, ${plural('font')}.` });
        assert.deepEqual(errors, []);
    });

    // The files given after it start a run of their own rather than wait
    // on the one cleared.
    it('runs files given right after a Clear that cut a run short, they alone', async () => {
        const cleared = comFiles(['OLD1.COM', 'OLD2.COM'], 8);
        const later = [...comFiles(['NEW1.COM'], 14), ...comFiles(['NEW2.COM'], 16)];
        await page.evaluate((first, second) => {
            giveFiles(first);
            document.getElementById('clear').click();
            giveFiles(second);
        }, cleared, later);
        await waitForDone();
        const shown = await page.evaluate(() => ({
            names: Array.from(document.querySelectorAll('.card .name'), (name) => name.textContent),
            progress: document.getElementById('progress').textContent,
        }));
        assert.deepEqual(shown, { names: ['NEW1.COM', 'NEW2.COM'], progress: '2 files done, 2 fonts.' });
        assert.deepEqual(errors, []);
    });

    // Save all of many fonts in every format, cleared once it has zipped
    // some: the count it shows never grows after the Clear.
    it('stops making the zip of Save all', async () => {
        const names = Array.from({ length: 500 }, (unused, index) => `FONT${index}.COM`);
        await page.evaluate((files) => giveFiles(files), comFiles(names, 16));
        await waitForDone();
        // Watched from within the page, whose zip leaves the browser's own
        // calls waiting until it is done.
        const shown = await page.evaluate(() => new Promise((stopped) => {
            for (const box of document.querySelectorAll('#formats input:not(:checked)'))
                box.click();
            const button = document.getElementById('save-all');
            let atClear = null;
            const texts = [];
            new MutationObserver(() => {
                if (atClear === null && /^Saving\u2026 [1-9]/.test(button.textContent)) {
                    atClear = button.textContent;
                    document.getElementById('clear').click();
                } else if (atClear !== null) {
                    texts.push(button.textContent);
                    if (!button.textContent.startsWith('Saving'))
                        stopped({ atClear, texts });
                }
            }).observe(button, { childList: true, characterData: true, subtree: true });
            button.click();
        }));
        const grown = shown.texts.filter((text) => text.startsWith('Saving') && text !== shown.atClear);
        assert.deepEqual(grown, [], `after the Clear at \u201c${shown.atClear}\u201d`);
        assert.equal(shown.texts.at(-1), 'Save all fonts (zip)');
        assert.deepEqual(errors, []);
    });
});

// The byte buffers the page holds, as a heap snapshot after a collection
// counts them.
async function heldBuffers()
{
    const cdp = await page.createCDPSession();
    const chunks = [];
    cdp.on('HeapProfiler.addHeapSnapshotChunk', (event) => chunks.push(event.chunk));
    try {
        await cdp.send('HeapProfiler.collectGarbage');
        await cdp.send('HeapProfiler.takeHeapSnapshot', { reportProgress: false });
    } finally {
        await cdp.detach();
    }
    const { snapshot, nodes, strings } = JSON.parse(chunks.join(''));
    const fields = snapshot.meta.node_fields;
    const name = fields.indexOf('name');
    let held = 0;
    for (let at = 0; at < nodes.length; at += fields.length)
        held += strings[nodes[at + name]] === 'system / JSArrayBufferData' ? 1 : 0;
    return held;
}

describe('the page after many files', () => {
    // A buffer of its own for each font, among the short-lived ones of
    // every run, keeps the memory those took: ten thousand files then hold
    // tens of megabytes more than their fonts.
    it('keeps the fonts of its cards in a few buffers, not one each', async () => {
        await page.evaluate(() => document.getElementById('clear').click());
        const names = Array.from({ length: 400 }, (unused, index) => `MANY${index}.COM`);
        await page.evaluate((files) => giveFiles(files), comFiles(names, 12));
        await page.waitForFunction((count) => document.getElementById('progress').dataset.done === 'true' &&
            document.querySelectorAll('.card.ok').length === count, { timeout: 30000 }, names.length);
        const held = await heldBuffers();
        assert.ok(held < names.length / 10, `${held} buffers held for ${names.length} fonts`);
        assert.deepEqual(errors, []);
    });
});
