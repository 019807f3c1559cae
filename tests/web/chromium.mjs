// Starts Debian's chromium, headless, for the page's tests and benchmark.
// Nothing here downloads a browser: puppeteer-core drives the one on PATH,
// or the one the CHROMIUM setting names.
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';
import puppeteer from 'puppeteer-core';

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
