// Starts Debian's chromium, headless, for the page's tests and benchmark.
// Nothing here downloads a browser: puppeteer-core drives the one on PATH,
// or the one the CHROMIUM setting names.
import {
    accessSync, constants, mkdtempSync, readFileSync, readdirSync, rmSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import puppeteer from 'puppeteer-core';

import { PageFiles, WebDir } from './meta.mjs';

export function findChromium()
{
    if (process.env.CHROMIUM)
        return process.env.CHROMIUM;
    for (const folder of (process.env.PATH || '').split(delimiter)) {
        for (const name of ['chromium', 'chromium-browser']) {
            try {
                accessSync(join(folder, name), constants.X_OK);
                return join(folder, name);
            } catch {
                // not in this folder
            }
        }
    }
    throw new Error('chromium is neither on PATH nor named by CHROMIUM');
}

// A browser with a profile of its own, removed again by close().
export async function launchChromium()
{
    const profile = mkdtempSync(join(tmpdir(), 'kestrune-chromium-'));
    // puppeteer is told the browser has a window, so that it adds no
    // headless flag of its own beside this one.
    const args = [
        '--headless',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        `--user-data-dir=${profile}`,
    ];
    // chromium's sandbox refuses to run as root.
    if (process.getuid?.() === 0)
        args.push('--no-sandbox');
    const browser = await puppeteer.launch({ executablePath: findChromium(), headless: false, args });
    return {
        browser,
        async close()
        {
            await browser.close();
            rmSync(profile, { recursive: true, force: true });
        },
    };
}

// The ids of the processes under Parent, as /proc tells them at one look,
// so that a renderer of another browser on the machine is never taken for
// this one's.
function descendants(parent)
{
    const children = new Map();
    for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
        try {
            // The parent's id is the second field after the command's name,
            // which may itself hold blanks and parentheses.
            const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
            const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
            children.set(ppid, [...(children.get(ppid) ?? []), Number(pid)]);
        } catch {
            // gone meanwhile
        }
    }
    const found = [];
    for (let next = [parent]; next.length > 0;) {
        const pid = next.pop();
        for (const child of children.get(pid) ?? []) {
            found.push(child);
            next.push(child);
        }
    }
    return found;
}

const Readings = 5;

// One reading of the largest of this browser's renderers, the page's, in
// bytes: its proportional share of resident memory (pss), and the memory
// that it alone holds (own).
function readRenderer(browser)
{
    let largest = { pss: 0, own: 0 };
    for (const pid of descendants(browser.process().pid)) {
        try {
            if (!readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes('--type=renderer'))
                continue;
            const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'latin1');
            const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+) kB`).exec(rollup)[1]) * 1024;
            const seen = { pss: field('Pss'), own: field('Private_Clean') + field('Private_Dirty') };
            if (seen.own > largest.own)
                largest = seen;
        } catch {
            // gone meanwhile
        }
    }
    return largest;
}

// The memory of the page's renderer, each figure the least of several
// readings, each after a garbage collection and a drawn frame: a busy
// machine defers the freeing of memory, never adds to what the page holds.
// A proportional share grows when other processes that map the same
// libraries exit, whatever the page does; the memory the renderer alone
// holds is the one to compare before and after.
export async function rendererMemory(browser, page)
{
    const cdp = await page.createCDPSession();
    const least = { pss: Infinity, own: Infinity };
    try {
        for (let reading = 0; reading < Readings; ++reading) {
            await cdp.send('HeapProfiler.collectGarbage');
            await page.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn, 100))));
            const seen = readRenderer(browser);
            least.pss = Math.min(least.pss, seen.pss);
            least.own = Math.min(least.own, seen.own);
        }
    } finally {
        await cdp.detach();
    }
    return least;
}

// Defines giveFiles(files) in Page, which gives it the files, each [name,
// bytes], through its file picker, as a user's choice reaches it.
export function offerFilePicker(page)
{
    return page.evaluate(() => {
        window.giveFiles = (files) => {
            const picker = document.getElementById('files');
            const transfer = new DataTransfer();
            for (const [name, bytes] of files)
                transfer.items.add(new File([new Uint8Array(bytes)], name));
            picker.files = transfer.files;
            picker.dispatchEvent(new Event('change'));
        };
    });
}

// Drops the files and folders at Paths on Page's drop zone, through its
// CDP session, as a user drags them there from a file manager.
export async function dropPaths(page, cdp, paths)
{
    const zone = await (await page.$('#drop')).boundingBox();
    const at = { x: zone.x + zone.width / 2, y: zone.y + zone.height / 2 };
    const data = { items: [], files: paths, dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop'])
        await cdp.send('Input.dispatchDragEvent', { type, ...at, data });
}

// Serves the web build's page files, counting the bytes it sends: over
// HTTP a dropped folder is read through its entries rather than its handle.
export function servePage()
{
    const served = { bytes: 0 };
    const types = { html: 'text/html', css: 'text/css', js: 'text/javascript', wasm: 'application/wasm' };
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
