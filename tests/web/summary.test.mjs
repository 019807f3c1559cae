// The page in headless chromium, opened from disk, as a user sees and hears
// it: the summary above the cards and its filters, a long line in a tall
// font, the names a screen reader gives each card's controls, the cards at
// a phone's width, and the markup of the controls.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { pathToFileURL } from 'node:url';

import { dropPaths, launchChromium, offerFilePicker } from './chromium.mjs';
import { Layout, MostHeight, WebDir, comFile, wholeTable } from './meta.mjs';

// A file of this name cannot be read, as a file removed after it was
// chosen cannot.
const Gone = 'GONE.COM';
const GoneReason = 'the file is gone';

let chromium;
let page;
const errors = [];

before(async () => {
    chromium = await launchChromium();
    page = await chromium.browser.newPage();
    // The page reads files ahead of their run, so the gone file's refusal
    // may come before its run awaits it; the page's own errors are the rest.
    page.on('pageerror', (error) => {
        if (!error.message.includes(GoneReason))
            errors.push(error.message);
    });
    await page.evaluateOnNewDocument((gone, reason) => {
        const read = Blob.prototype.arrayBuffer;
        Blob.prototype.arrayBuffer = function () {
            if (this.name === gone)
                return Promise.reject(new DOMException(reason, 'NotFoundError'));
            return read.call(this);
        };
        const stream = Blob.prototype.stream;
        Blob.prototype.stream = function () {
            if (this.name === gone)
                return new ReadableStream({ start: (reading) => reading.error(new DOMException(reason, 'NotFoundError')) });
            return stream.call(this);
        };
    }, Gone, GoneReason);
    await page.goto(pathToFileURL(join(WebDir, 'index.html')).href);
    await page.waitForFunction(() => !document.getElementById('codepage').disabled);
    await offerFilePicker(page);
});

after(async () => {
    await chromium?.close();
});

const whole = (name, height) => [name, Array.from(comFile(height, wholeTable(height)))];

async function giveFiles(files, cards)
{
    await page.evaluate(() => document.getElementById('clear').click());
    await page.evaluate((given) => giveFiles(given), files);
    await waitForCards(cards);
}

async function waitForCards(count)
{
    await page.waitForFunction((wanted) => document.getElementById('progress').dataset.done === 'true' &&
        document.querySelectorAll('.card').length === wanted, { timeout: 30000 }, count);
}

function nextFrame()
{
    return page.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn))));
}

// The summary's counts as shown, each with whether it is the filter
// chosen, and the names of the cards shown.
function readSummary()
{
    return page.evaluate(() => {
        const summary = document.getElementById('summary');
        return {
            aboveCards: summary !== null &&
                Boolean(summary.compareDocumentPosition(document.getElementById('cards')) &
                    Node.DOCUMENT_POSITION_FOLLOWING),
            counts: summary === null ? [] : Array.from(summary.querySelectorAll('button'))
                .filter((button) => button.checkVisibility())
                .map((button) => [button.textContent, button.getAttribute('aria-pressed')]),
            shown: Array.from(document.querySelectorAll('.card'))
                .filter((card) => card.checkVisibility()).map((card) => card.querySelector('.name').textContent),
        };
    });
}

async function chooseFilter(text)
{
    const buttons = await page.$$('#summary button');
    for (const button of buttons) {
        if (await button.evaluate((shown) => shown.textContent) === text) {
            await button.click();
            await nextFrame();
            return;
        }
    }
    assert.fail(`no filter ${text}`);
}

describe('the summary above the cards', () => {
    const files = [
        whole('ONE.COM', 8),
        whole('TWO.COM', 16),
        ['CUT.COM', Array.from(comFile(16, Layout.GlyphTableOffset + 1000))],
        ['NOFONT.COM', Array.from(comFile(8, 40))],
        [Gone, Array.from(comFile(8, wholeTable(8)))],
        whole('README', 14),
    ];
    const cards = ['ONE.COM', 'TWO.COM', 'CUT.COM', 'NOFONT.COM', Gone];
    const all = [
        ['All 6 files', 'true'], ['2 converted', 'false'], ['1 cut short', 'false'], ['1 with no font', 'false'],
        ['1 not run (not .COM)', 'false'], ['1 unreadable', 'false'],
    ];
    const pressed = (text) => all.map(([shown]) => [shown, String(shown === text)]);

    before(async () => {
        await giveFiles(files, cards.length);
    });

    it('counts every file given, all cards shown', async () => {
        assert.deepEqual(await readSummary(), { aboveCards: true, counts: all, shown: cards });
    });

    // Files not named .COM have no card: their filter shows none, as their
    // list above the cards names them.
    for (const [filter, shown] of [
        ['2 converted', ['ONE.COM', 'TWO.COM']],
        ['1 cut short', ['CUT.COM']],
        ['1 with no font', ['NOFONT.COM']],
        ['1 unreadable', [Gone]],
        ['1 not run (not .COM)', []],
        ['All 6 files', cards],
    ]) {
        it(`shows only the cards counted by \u201c${filter}\u201d`, async () => {
            await chooseFilter(filter);
            assert.deepEqual(await readSummary(), { aboveCards: true, counts: pressed(filter), shown });
        });
    }

    it('counts the files not named .COM again once they are run, the filter kept', async () => {
        await chooseFilter('2 converted');
        await page.click('#run-held');
        await waitForCards(cards.length + 1);
        const counts = [['All 6 files', 'false'], ['3 converted', 'true'], ['1 cut short', 'false'],
            ['1 with no font', 'false'], ['1 unreadable', 'false']];
        assert.deepEqual(await readSummary(), { aboveCards: true, counts, shown: ['ONE.COM', 'TWO.COM', 'README'] });
    });

    it('shows every card of the files given after a Clear', async () => {
        await chooseFilter('1 cut short');
        await giveFiles([whole('NEW.COM', 8), ['NOFONT.COM', Array.from(comFile(8, 40))]], 2);
        const counts = [['All 2 files', 'true'], ['1 converted', 'false'], ['1 with no font', 'false']];
        assert.deepEqual(await readSummary(), { aboveCards: true, counts, shown: ['NEW.COM', 'NOFONT.COM'] });
        assert.deepEqual(errors, []);
    });

    it('is not shown while the page holds no file', async () => {
        await page.evaluate(() => document.getElementById('clear').click());
        assert.equal(await page.evaluate(() => document.getElementById('summary')?.checkVisibility()), false);
    });
});

describe('a long line in a tall font', () => {
    // The greatest canvas side chromium draws.
    const MostCanvasSide = 32767;

    it('is drawn as far as the browser draws, and says where it stops', async () => {
        await giveFiles([whole('TALL.COM', MostHeight)], 1);
        const text = 'HELLO '.repeat(3400);
        await page.click('#sample', { clickCount: 3 });
        await page.keyboard.sendCharacter(text);
        await page.waitForFunction((one) => document.querySelector('canvas.line')?.height > one,
            { timeout: 10000 }, MostHeight);
        await nextFrame();
        const seen = await page.evaluate(() => {
            const line = document.querySelector('canvas.line');
            const shown = line.getBoundingClientRect();
            const pixels = line.getContext('2d').getImageData(0, 0, line.width, line.height).data;
            return {
                width: line.width, height: line.height, cssHeight: shown.height,
                columns: Number(line.dataset.columns),
                // The first glyph's pixels are drawn: some ink, some paper.
                inked: pixels.some((value, index) => index % 4 === 0 && value === 0),
                end: line.closest('.line-box').querySelector('.line-end')?.textContent ?? '',
                endShown: line.closest('.line-box').querySelector('.line-end')?.checkVisibility() ?? false,
            };
        });
        assert.ok(seen.height <= MostCanvasSide && seen.cssHeight <= MostCanvasSide,
            `a canvas of ${seen.width} \u00d7 ${seen.height}, ${seen.cssHeight} CSS pixels high`);
        assert.ok(seen.inked, 'the line is drawn');
        const drawn = seen.columns * (seen.height / MostHeight);
        assert.equal(seen.end, `Only the first ${drawn.toLocaleString('en')} of ` +
            `${text.length.toLocaleString('en')} characters are drawn: the rest would be too tall.`);
        assert.ok(seen.endShown);
        await page.click('#sample', { clickCount: 3 });
        await page.keyboard.sendCharacter('HELLO');
        await page.waitForFunction(() => document.querySelector('canvas.line').dataset.columns === '5');
        assert.equal(await page.$eval('.line-box', (box) => box.querySelector('.line-end')), null,
            'a line drawn whole says nothing of an end');
        assert.deepEqual(errors, []);
    });
});

describe('each card\u2019s controls', () => {
    it('are named after the card\u2019s file for a screen reader', async () => {
        const names = ['ONE.COM', 'MY FONT.COM'];
        await giveFiles(names.map((name) => whole(name, 8)), names.length);
        const tree = await page.accessibility.snapshot();
        const heard = { checkbox: [], button: [] };
        const walk = (node) => {
            if ((node.role === 'checkbox' && node.name.startsWith('Include')) ||
                (node.role === 'button' && node.name.startsWith('Other formats')))
                heard[node.role].push(node.name);
            (node.children || []).forEach(walk);
        };
        walk(tree);
        assert.deepEqual(heard, {
            checkbox: names.map((name) => `Include in Save all: ${name}`),
            button: names.map((name) => `Other formats of ${name}`),
        });
    });
});

// The links whose file name, or folder, a line break splits: each name's
// text on more than one line.
function brokenLinks()
{
    return page.$$eval('a.download', (links) => links.filter((link) => {
        const text = link.textContent;
        const from = text.indexOf(' from ');
        const names = [[text.indexOf(link.download), link.download.length]];
        if (from >= 0)
            names.push([from + ' from '.length, text.length - from - ' from '.length]);
        return names.some(([at, length]) => {
            const range = document.createRange();
            const walker = document.createTreeWalker(link, NodeFilter.SHOW_TEXT);
            let offset = 0;
            for (let node = walker.nextNode(); node; node = walker.nextNode()) {
                const end = offset + node.data.length;
                if (at >= offset && at < end)
                    range.setStart(node, at - offset);
                if (at + length > offset && at + length <= end)
                    range.setEnd(node, at + length - offset);
                offset = end;
            }
            return new Set(Array.from(range.getClientRects(), (rect) => Math.round(rect.top))).size !== 1;
        });
    }).map((link) => link.textContent));
}

describe('the cards at a phone\u2019s width', () => {
    before(async () => {
        await page.setViewport({ width: 360, height: 740 });
    });

    after(async () => {
        await page.setViewport({ width: 800, height: 600 });
    });

    // A sheet wider than its card scrolls within it; scrolled to its end,
    // its last column and its row labels are both in view.
    it('fits every sheet in its card or scrolls it with its row labels kept', async () => {
        const heights = [16, 8, 1, 14];
        await giveFiles(heights.map((height) => whole(`H${height}.COM`, height)), heights.length);
        const seen = [];
        for (const card of await page.$$('.card')) {
            await card.evaluate((shown) => shown.scrollIntoView());
            await page.waitForFunction((shown) => shown.querySelector('canvas.glyphs'), {}, card);
            seen.push(await card.evaluate((shown) => {
                const sheet = shown.querySelector('.sheet');
                sheet.scrollLeft = sheet.scrollWidth;
                const box = sheet.getBoundingClientRect();
                const cardBox = shown.getBoundingClientRect();
                const glyphs = sheet.querySelector('canvas.glyphs').getBoundingClientRect();
                const rows = sheet.querySelector('.row-labels').getBoundingClientRect();
                return {
                    name: shown.querySelector('.name').textContent,
                    inCard: box.left >= cardBox.left && box.right <= cardBox.right,
                    lastColumn: glyphs.right <= box.right + 0.5,
                    rowLabels: rows.left >= box.left - 0.5 && rows.right <= glyphs.right,
                };
            }));
        }
        assert.deepEqual(seen, heights.map((height) => ({
            name: `H${height}.COM`, inCard: true, lastColumn: true, rowLabels: true,
        })));
    });

    // Names of several lengths, so that some fall at a line's end.
    it('breaks no link within a file\u2019s name', async () => {
        const names = ['MY FONT.COM', 'A B C.COM', 'SOME OLD FONT.COM', 'AN OLD DOS FONT.COM', 'X Y.COM'];
        await giveFiles(names.map((name) => whole(name, 8)), names.length);
        for (const button of await page.$$('.card button.more'))
            await button.click();
        await nextFrame();
        const broken = await brokenLinks();
        assert.deepEqual(broken, []);
    });

    // A folder dropped on the page: its name follows each file's.
    it('breaks no link within a folder\u2019s name', async () => {
        const given = mkdtempSync(join(tmpdir(), 'kestrune-summary-'));
        const dropped = join(given, 'OLD DOS FONTS');
        mkdirSync(dropped);
        const names = ['MY FONT.COM', 'A B C.COM', 'SOME OLD FONT.COM'];
        for (const [name, bytes] of names.map((name) => whole(name, 8)))
            writeFileSync(join(dropped, name), Buffer.from(bytes));
        try {
            await page.evaluate(() => document.getElementById('clear').click());
            // The drop lands where the user lets go: on the zone, in view.
            await page.evaluate(() => window.scrollTo(0, 0));
            const cdp = await page.createCDPSession();
            await dropPaths(page, cdp, [dropped]);
            await cdp.detach();
            await waitForCards(names.length);
            assert.deepEqual(await brokenLinks(), []);
        } finally {
            rmSync(given, { recursive: true, force: true });
        }
    });
});

describe('the controls\u2019 markup', () => {
    it('keeps Save all, its formats, Cancel and Clear in one row of actions', async () => {
        const seen = await page.evaluate(() => ({
            inside: ['save-all', 'formats', 'cancel', 'clear']
                .map((id) => document.getElementById(id).closest('.actions') !== null),
            emptyParagraphs: document.querySelectorAll('.tools p:empty:not([id])').length,
        }));
        assert.deepEqual(seen, { inside: [true, true, true, true], emptyParagraphs: 0 });
    });
});
