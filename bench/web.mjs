// The page at archive scale in headless chromium, beside the native
// program: COM files (heights 8 to 16) dropped on the page, from drop to
// the last card, for COUNT files and for a tenth of them in the same run,
// and for the tenth to a zip of every format; the COUNT files on disk given
// through the file picker, from its change to the last card, beside the
// native program's runs of the same files; the renderer's memory after
// the files, after 1,000 fonts of height 255 and after 2,000 characters
// typed; one keystroke's work with every card shown. A report, not a test:
// it prints each figure with its target and exits 0 either way. The times,
// which a busy machine moves most, are each the least of Readings readings,
// or of DiskReadings for the files from disk and the native runs.
//
// Usage: node bench/web.mjs [COUNT]   (10,000 by default)
// Settings as for tests/web: KESTRUNE_WEB_DIR, KESTRUNE_NATIVE, CHROMIUM.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchChromium, rendererMemory } from '../tests/web/chromium.mjs';
import {
    Native, PageBudget, PageFiles, WebDir, comFile, wholeTable,
} from '../tests/web/meta.mjs';

const Count = Number(process.argv[2] || 10000);
const MB = 1024 * 1024;
const Readings = 3;
// The files from disk are held against the native runs, and this machine's
// slow spells, a minute or two long, slow the page more than the processes:
// five readings of each, taken in turn, so that each side has some outside
// them.
const DiskReadings = 5;

// The least of Readings readings that Read gives, each awaited in turn.
async function least(read)
{
    let fewest = Infinity;
    for (let reading = 0; reading < Readings; ++reading)
        fewest = Math.min(fewest, await read());
    return fewest;
}

// Whole COM files, each of its own start in the tests' pattern.
const makeFiles = (count, height) => Array.from({ length: count }, (unused, index) => ({
    name: `F${String(index).padStart(5, '0')}.COM`,
    bytes: comFile(height ?? 8 + (index % 9), wholeTable(height ?? 8 + (index % 9)), index),
}));

// In the page: waits for the run that Begin starts to end with Count cards,
// and tells its time from that start to the frame after the last card, on
// the page's own clock; Begin is 'drop', which drops the files made in the
// page, or 'pick', which waits for the file picker's change.
async function timeRun(count, begin)
{
    const progress = document.getElementById('progress');
    const cards = document.getElementById('cards');
    let firstCard = 0;
    new MutationObserver(() => {
        firstCard = firstCard || performance.now();
    }).observe(cards, { childList: true });
    let start;
    if (begin === 'drop') {
        start = performance.now();
        document.getElementById('drop').dispatchEvent(
            new DragEvent('drop', { dataTransfer: window.dropped, bubbles: true, cancelable: true }));
    } else {
        start = await window.picked;
    }
    await new Promise((done) => {
        const check = () => {
            if (progress.dataset.done === 'true' && cards.querySelectorAll('.card').length === count)
                requestAnimationFrame(() => setTimeout(done));
            else
                setTimeout(check, 5);
        };
        check();
    });
    const end = performance.now();
    window.dropped = null;
    const all = Array.from(cards.querySelectorAll('.card'));
    return {
        milliseconds: end - start,
        firstCard: firstCard - start,
        ok: all.filter((card) => card.classList.contains('ok')).length,
        runMilliseconds: all.reduce((sum, card) => sum + Number(card.dataset.runMs), 0) / all.length,
    };
}

async function openPage(browser)
{
    const page = await browser.newPage();
    await page.goto(pathToFileURL(join(WebDir, 'index.html')).href);
    return page;
}

// Opens the page, makes the files in it, and times their drop to the frame
// after the last card.
async function dropOnPage(browser, files)
{
    const page = await openPage(browser);
    await page.evaluate(() => { window.dropped = new DataTransfer(); });
    for (let at = 0; at < files.length; at += 500) {
        await page.evaluate((given) => {
            for (const file of given)
                window.dropped.items.add(
                    new File([Uint8Array.from(atob(file.bytes), (c) => c.charCodeAt(0))], file.name));
        }, files.slice(at, at + 500).map((file) => ({ name: file.name, bytes: file.bytes.toString('base64') })));
    }
    return { page, seen: await page.evaluate(timeRun, files.length, 'drop') };
}

// Opens the page and gives it the files at Paths through its file picker,
// as a user chooses them there: the time from the picker's change, before
// the page's own handling of it, to the frame after the last card.
async function pickOnPage(browser, paths)
{
    const page = await openPage(browser);
    await page.evaluate(() => {
        window.picked = new Promise((changed) => addEventListener('change', () => changed(performance.now()),
            { capture: true, once: true }));
    });
    const timed = page.evaluate(timeRun, paths.length, 'pick');
    await (await page.$('#files')).uploadFile(...paths);
    return { page, seen: await timed };
}

// One keystroke's work: its input event handled, then the frame that
// draws it from that frame's start to its layout done. The wait for that
// frame is no work of the page's: a keystroke that costs nothing waits for
// it too, up to a whole frame (16.7 ms at 60 Hz).
function keystroke(page)
{
    return page.evaluate(() => new Promise((done) => {
        const sample = document.getElementById('sample');
        requestAnimationFrame(() => setTimeout(() => {
            const start = performance.now();
            sample.value += 'x';
            sample.dispatchEvent(new Event('input'));
            const handled = performance.now() - start;
            // Asked for after the page's own redraw, so run after it.
            requestAnimationFrame((frameStart) => {
                document.body.getBoundingClientRect();
                done(handled + performance.now() - frameStart);
            });
        }));
    }));
}

// Save all with every format ticked, from the click to the zip made: every
// file of every font made then, none before.
async function zipEveryFormat(page)
{
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'deny' });
    await cdp.detach();
    return page.evaluate(() => new Promise((done) => {
        for (const box of document.querySelectorAll('#formats input'))
            box.checked = true;
        const link = document.getElementById('save-all-link');
        const start = performance.now();
        new MutationObserver((changes, observer) => {
            observer.disconnect();
            done(performance.now() - start);
        }).observe(link, { attributes: true, attributeFilter: ['href'] });
        document.getElementById('save-all').click();
    }));
}

function typeCharacters(page, count)
{
    return page.evaluate(async (total) => {
        const sample = document.getElementById('sample');
        const start = sample.value;
        for (let length = 1; length <= total; length += 10) {
            sample.value = start + 'x'.repeat(length);
            sample.dispatchEvent(new Event('input'));
            await new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn)));
        }
        sample.value = start;
        sample.dispatchEvent(new Event('input'));
    }, count);
}

const work = mkdtempSync(join(tmpdir(), 'kestrune-bench-web-'));
const figures = [];
const report = (label, value, target, met) => figures.push({ label, value, target, met });
try {
    const files = makeFiles(Count);
    for (const file of files)
        writeFileSync(join(work, file.name), file.bytes);
    // The native runs as a shell loop would make them, one process a file.
    const loop = 'for f in F*.COM; do "$0" "$f" "${f%.COM}.FNT" 2>/dev/null || exit 1; done';
    const nativeRuns = () => {
        const nativeStart = process.hrtime.bigint();
        const native = spawnSync('sh', ['-c', loop, Native], { cwd: work });
        if (native.status !== 0)
            throw new Error(`${Native} failed on a file`);
        return Number(process.hrtime.bigint() - nativeStart) / 1e6;
    };
    // The files from disk, each reading in a browser of its own, as a user
    // opens the page: no page before it shares its renderer. Its readings
    // and the native ones are taken in turn, so that a machine that slows
    // down or speeds up meanwhile moves both alike.
    const paths = files.map((file) => join(work, file.name));
    let diskCards = Count;
    const fromDisk = async () => {
        const own = await launchChromium();
        try {
            const disk = await pickOnPage(own.browser, paths);
            diskCards = Math.min(diskCards, disk.seen.ok);
            return disk.seen.milliseconds;
        } finally {
            await own.close();
        }
    };
    let nativeMilliseconds = Infinity;
    let diskMilliseconds = Infinity;
    for (let reading = 0; reading < DiskReadings; ++reading) {
        nativeMilliseconds = Math.min(nativeMilliseconds, nativeRuns());
        diskMilliseconds = Math.min(diskMilliseconds, await fromDisk());
    }

    const chromium = await launchChromium();
    try {
        const tenthMilliseconds = await least(async () => {
            const tenth = await dropOnPage(chromium.browser, files.slice(0, Count / 10));
            await tenth.page.close();
            return tenth.seen.milliseconds;
        });
        // The drop's time is the least of its readings; the page of the
        // last stays open for the figures after it.
        let fast = Infinity;
        let dropped = null;
        for (let reading = 0; reading < Readings; ++reading) {
            await dropped?.page.close();
            dropped = await dropOnPage(chromium.browser, files);
            fast = Math.min(fast, dropped.seen.milliseconds);
        }
        const { page, seen } = dropped;
        report(`${Count} files, drop to last card`, `${fast.toFixed(0)} ms`,
            `at most 11 x ${Count / 10} files (${tenthMilliseconds.toFixed(0)} ms)`,
            fast <= 11 * tenthMilliseconds);
        report(`  beside ${Count} native runs (${nativeMilliseconds.toFixed(0)} ms)`,
            `${(fast / nativeMilliseconds).toFixed(2)} x`, 'at most 2 x', fast <= 2 * nativeMilliseconds);
        report('  first card after', `${seen.firstCard.toFixed(0)} ms`, '', true);
        report('  cards that succeeded', `${seen.ok} of ${Count}`, 'all', seen.ok === Count);
        report('  one run: main inside the page', `${(seen.runMilliseconds * 1000).toFixed(0)} us`,
            `native process: ${(nativeMilliseconds / Count * 1000).toFixed(0)} us`, true);
        const memory = (await rendererMemory(chromium.browser, page)).pss;
        report(`renderer memory after ${Count} files`, `${(memory / MB).toFixed(0)} MB`, 'at most 400 MB',
            memory <= 400 * MB);
        const strokes = [];
        for (let stroke = 0; stroke < 10; ++stroke)
            strokes.push(await keystroke(page));
        const slowest = Math.max(...strokes);
        report(`one keystroke with ${Count} cards`, `${slowest.toFixed(1)} ms (slowest of 10)`, 'at most 16 ms',
            slowest <= 16);
        const beforeTyping = (await rendererMemory(chromium.browser, page)).own;
        await typeCharacters(page, 2000);
        const typed = (await rendererMemory(chromium.browser, page)).own - beforeTyping;
        report('memory after 2,000 characters typed', `${(typed / MB).toFixed(1)} MB more`,
            'within 20 MB', Math.abs(typed) <= 20 * MB);
        await page.close();
        report(`${Count} files from disk, picker to last card`, `${diskMilliseconds.toFixed(0)} ms`,
            `at most half of ${Count} native runs (${(nativeMilliseconds / 2).toFixed(0)} ms)`,
            diskMilliseconds <= nativeMilliseconds / 2);
        report('  cards that succeeded', `${diskCards} of ${Count}`, 'all', diskCards === Count);
        const tall = await dropOnPage(chromium.browser, makeFiles(1000, 255));
        const tallMemory = (await rendererMemory(chromium.browser, tall.page)).pss;
        report('renderer memory after 1,000 fonts of height 255', `${(tallMemory / MB).toFixed(0)} MB`,
            'at most 400 MB', tallMemory <= 400 * MB);
        await tall.page.close();
        // Last, so that the zip's memory counts in no figure above.
        const zipped = await least(async () => {
            const again = await dropOnPage(chromium.browser, files.slice(0, Count / 10));
            const milliseconds = again.seen.milliseconds + await zipEveryFormat(again.page);
            await again.page.close();
            return milliseconds;
        });
        report(`${Count / 10} files, drop to a zip of every format`, `${zipped.toFixed(0)} ms`,
            `at most ${2 * Count / 10} ms (2 s a thousand)`, zipped <= 2 * Count / 10);
    } finally {
        await chromium.close();
    }
    const pageBytes = PageFiles.reduce((sum, name) => sum + statSync(join(WebDir, name)).size, 0);
    report('everything the page loads', `${pageBytes} bytes`, `at most ${PageBudget}`, pageBytes <= PageBudget);
    for (const figure of figures) {
        console.log(`${figure.label.padEnd(50)} ${figure.value.padEnd(24)} ${figure.target}` +
            (figure.target ? (figure.met ? '  met' : '  MISSED') : ''));
    }
} finally {
    rmSync(work, { recursive: true, force: true });
}
