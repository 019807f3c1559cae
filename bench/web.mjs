// Drops 1,000 COM files (heights 8 to 16) on the page in headless chromium
// and reports the time until the last card is drawn, the page's longest
// task meanwhile, and the program's own run inside the page, beside the
// native program run on the same files one after another. A report, not a
// test: it prints whether the 2 s target holds and exits 0 either way.
//
// Usage: node bench/web.mjs [COUNT]
// Settings as for tests/web: KESTRUNE_WEB_DIR, KESTRUNE_NATIVE, CHROMIUM.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

import { launchChromium } from '../tests/web/chromium.mjs';
import {
    Native, PageBudget, PageFiles, WebDir, comFile, wholeTable,
} from '../tests/web/meta.mjs';

const Count = Number(process.argv[2] || 1000);
const TargetMilliseconds = 2000;

// Whole COM files, each of its own start in the tests' pattern.
const files = Array.from({ length: Count }, (unused, index) => ({
    name: `F${String(index).padStart(4, '0')}.COM`,
    bytes: comFile(8 + (index % 9), wholeTable(8 + (index % 9)), index),
}));

const work = mkdtempSync(join(tmpdir(), 'kestrune-bench-web-'));
try {
    for (const file of files)
        writeFileSync(join(work, file.name), file.bytes);
    // The native runs as a shell loop would make them, one process a file.
    const loop = 'for f in F*.COM; do "$0" "$f" "${f%.COM}.FNT" 2>/dev/null || exit 1; done';
    const nativeStart = process.hrtime.bigint();
    const native = spawnSync('sh', ['-c', loop, Native], { cwd: work });
    const nativeMilliseconds = Number(process.hrtime.bigint() - nativeStart) / 1e6;
    if (native.status !== 0)
        throw new Error(`${Native} failed on a file`);

    const chromium = await launchChromium();
    let seen;
    try {
        const page = await chromium.browser.newPage();
        await page.goto(pathToFileURL(join(WebDir, 'index.html')).href);
        // The files are made in the page first, so that only the page's own
        // work is timed: from the drop to the frame after the last card.
        await page.evaluate((given) => {
            window.dropped = new DataTransfer();
            for (const file of given)
                window.dropped.items.add(
                    new File([Uint8Array.from(atob(file.bytes), (c) => c.charCodeAt(0))], file.name));
        }, files.map((file) => ({ name: file.name, bytes: file.bytes.toString('base64') })));
        seen = await page.evaluate(async (count) => {
            const { dropped } = window;
            let longest = 0;
            new PerformanceObserver((list) => {
                for (const entry of list.getEntries())
                    longest = Math.max(longest, entry.duration);
            }).observe({ type: 'longtask' });
            const progress = document.getElementById('progress');
            let firstCard = 0;
            const cards = document.getElementById('cards');
            new MutationObserver(() => {
                firstCard = firstCard || performance.now();
            }).observe(cards, { childList: true });
            const start = performance.now();
            document.getElementById('drop').dispatchEvent(
                new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
            await new Promise((done) => {
                const check = () => {
                    if (progress.dataset.done === 'true' &&
                        cards.querySelectorAll('.card').length === count)
                        requestAnimationFrame(() => setTimeout(done));
                    else
                        setTimeout(check, 5);
                };
                check();
            });
            const end = performance.now();
            const all = Array.from(cards.querySelectorAll('.card'));
            const runs = all.map((card) => Number(card.dataset.runMs));
            return {
                milliseconds: end - start,
                firstCard: firstCard - start,
                longest,
                ok: all.filter((card) => card.classList.contains('ok')).length,
                runMilliseconds: runs.reduce((sum, value) => sum + value, 0) / runs.length,
            };
        }, Count);
    } finally {
        await chromium.close();
    }

    const pageBytes = PageFiles.reduce((sum, name) => sum + statSync(join(WebDir, name)).size, 0);
    const line = (label, value) => console.log(`${label.padEnd(44)} ${value}`);
    line(`${Count} files in the page, drop to last card drawn`, `${seen.milliseconds.toFixed(0)} ms`);
    line('  first card drawn after', `${seen.firstCard.toFixed(0)} ms`);
    line('  longest task of the page meanwhile',
        seen.longest > 0 ? `${seen.longest.toFixed(0)} ms` : 'none over 50 ms');
    line('  cards that succeeded', `${seen.ok} of ${Count}`);
    line(`${Count} native runs, one after another`, `${nativeMilliseconds.toFixed(0)} ms`);
    line('one run: main inside the page', `${(seen.runMilliseconds * 1000).toFixed(0)} us`);
    line('one run: the native process', `${(nativeMilliseconds / Count * 1000).toFixed(0)} us`);
    line('everything the page loads', `${pageBytes} bytes (limit ${PageBudget})`);
    const met = seen.milliseconds <= TargetMilliseconds * Count / 1000 && seen.ok === Count;
    console.log(met ? 'target met: at most 2 s for 1,000 files, all succeeded'
        : 'TARGET MISSED: more than 2 s for 1,000 files, or a run failed');
} finally {
    rmSync(work, { recursive: true, force: true });
}
