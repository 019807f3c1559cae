// The page in headless chromium, opened from disk, given thousands of files
// from disk through its picker: while they run, the page lays out its new
// cards a few times a second, not at every frame, so that the run's time
// goes to reading and running the files rather than to the page.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { launchChromium } from './chromium.mjs';
import { WebDir, comFile, wholeTable } from './meta.mjs';

// Enough files that the run lasts some seconds on any machine.
const ManyFiles = 3000;
// A browser lays out a changed page at each frame, up to 60 a second, and
// a page that adds its cards as they come does so some 35 times a second
// even on a busy machine; a few times a second is the aim, with some
// layouts more for the cards drawn as they come into view.
const MostLayoutsPerSecond = 10;
const LayoutsOfDrawing = 20;
const Readings = 2;

let chromium;
let folder;
const paths = [];

before(async () => {
    folder = mkdtempSync(join(tmpdir(), 'kestrune-pace-'));
    for (let index = 0; index < ManyFiles; ++index) {
        const height = 8 + (index % 9);
        paths.push(join(folder, `F${String(index).padStart(5, '0')}.COM`));
        writeFileSync(paths[index], comFile(height, wholeTable(height), index));
    }
    chromium = await launchChromium();
});

after(async () => {
    await chromium?.close();
    if (folder)
        rmSync(folder, { recursive: true, force: true });
});

// The layouts of one run of the files, from the picker's change to the
// last card, and its seconds on the page's own clock.
async function layoutsOfRun()
{
    const page = await chromium.browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(pathToFileURL(join(WebDir, 'index.html')).href);
    await page.waitForFunction(() => !document.getElementById('codepage').disabled);
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    const layouts = async () => (await cdp.send('Performance.getMetrics')).metrics
        .find((metric) => metric.name === 'LayoutCount').value;
    await page.evaluate(() => {
        window.picked = new Promise((changed) => addEventListener('change', () => changed(performance.now()),
                                                                  { capture: true, once: true }));
    });
    const before = await layouts();
    await (await page.$('#files')).uploadFile(...paths);
    const seconds = await page.evaluate(async (count) => {
        const start = await window.picked;
        const progress = document.getElementById('progress');
        while (progress.dataset.done !== 'true' || document.querySelectorAll('.card').length !== count)
            await new Promise((later) => setTimeout(later, 20));
        return (performance.now() - start) / 1000;
    }, paths.length);
    const seen = { layouts: await layouts() - before, seconds, errors };
    await page.close();
    return seen;
}

describe('thousands of files from disk', () => {
    it('are carded with the page laid out a few times a second', async () => {
        let fewest = Infinity;
        let seen = null;
        for (let reading = 0; reading < Readings; ++reading) {
            const run = await layoutsOfRun();
            assert.deepEqual(run.errors, []);
            const over = run.layouts - LayoutsOfDrawing - MostLayoutsPerSecond * run.seconds;
            if (over < fewest) {
                fewest = over;
                seen = run;
            }
        }
        assert.ok(fewest <= 0, `${seen.layouts} layouts in ${seen.seconds.toFixed(1)} s`);
    });
});
