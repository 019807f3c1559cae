// The page's runs in headless chromium, opened from disk: files given while
// a run is under way, and a Clear between them.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { launchChromium } from './chromium.mjs';
import { WebDir, comFile, wholeTable } from './meta.mjs';

let chromium;

before(async () => {
    chromium = await launchChromium();
});

after(async () => {
    await chromium?.close();
});

// Gives the page Files, each [name, bytes], through its file picker, as a
// user's choice reaches it; then, in the same task, presses Clear and gives
// it Later.
function giveClearGive(files, later)
{
    const picker = document.getElementById('files');
    const give = (given) => {
        const transfer = new DataTransfer();
        for (const [name, bytes] of given)
            transfer.items.add(new File([new Uint8Array(bytes)], name));
        picker.files = transfer.files;
        picker.dispatchEvent(new Event('change'));
    };
    give(files);
    document.getElementById('clear').click();
    give(later);
}

describe('the page given files again right after a Clear', () => {
    let page;
    const errors = [];

    before(async () => {
        page = await chromium.browser.newPage();
        page.on('pageerror', (error) => errors.push(error.message));
        await page.goto(pathToFileURL(join(WebDir, 'index.html')).href);
    });

    after(async () => {
        await page?.close();
    });

    // A Clear ends the run it clears at once, so the files given after it
    // start a run of their own rather than wait on the one cleared.
    it('runs them, and them alone', async () => {
        await page.waitForFunction(() => !document.getElementById('codepage').disabled);
        const bytes = (height) => Array.from(comFile(height, wholeTable(height)));
        const cleared = [['OLD1.COM', bytes(8)], ['OLD2.COM', bytes(8)]];
        const later = [['NEW1.COM', bytes(14)], ['NEW2.COM', bytes(16)]];
        await page.evaluate(giveClearGive, cleared, later);
        await page.waitForFunction(() => document.getElementById('progress').dataset.done === 'true' &&
            document.querySelectorAll('.card').length > 0, { timeout: 10000 });
        const shown = await page.evaluate(() => ({
            names: Array.from(document.querySelectorAll('.card .name'), (name) => name.textContent),
            progress: document.getElementById('progress').textContent,
        }));
        assert.deepEqual(shown, { names: ['NEW1.COM', 'NEW2.COM'], progress: '2 files done, 2 fonts.' });
        assert.deepEqual(errors, []);
    });
});
