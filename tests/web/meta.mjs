// What the page's tests and its benchmark share, each read from its one
// home: the builds to use, the page's files and size budget (web/meta.json),
// the COM file's layout (src/kestrune.h) and the tests' byte pattern
// (tests/com_pattern.h).
//
// Settings, each with a default beside this repository's builds:
//   KESTRUNE_WEB_DIR   the web build (build-web)
//   KESTRUNE_NATIVE    the native program (build/kestrune)
//   KESTRUNE_CONVERT   the native kestrune-convert (build/kestrune-convert)
import { readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const Repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const WebDir = process.env.KESTRUNE_WEB_DIR || join(Repo, 'build-web');
export const Native = process.env.KESTRUNE_NATIVE || join(Repo, 'build/kestrune');
export const Convert = process.env.KESTRUNE_CONVERT || join(Repo, 'build/kestrune-convert');

const meta = JSON.parse(readFileSync(join(Repo, 'web/meta.json'), 'utf8'));
export const PageFiles = meta.files;
export const PageBudget = meta.budgetBytes;

// The whole-number constants a header states, by name.
function constants(path, names)
{
    const text = readFileSync(join(Repo, path), 'utf8');
    return Object.fromEntries(names.map((name) => {
        const found = new RegExp(`constexpr [a-z:_ ]+ ${name} = (\\d+);`).exec(text);
        if (!found)
            throw new Error(`${path} states no ${name}`);
        return [name, Number(found[1])];
    }));
}

export const Layout = constants('src/kestrune.h', ['HeightOffset', 'GlyphTableOffset', 'GlyphCount']);
// A height is one byte.
export const MostHeight = 0xff;
const Pattern = constants('tests/com_pattern.h', ['PatternStep', 'PatternStart']);

// The length of a COM file that holds the whole table of Height.
export function wholeTable(height)
{
    return Layout.GlyphTableOffset + height * Layout.GlyphCount;
}

// A COM file of Length bytes with Height at its offset, the other bytes in
// the tests' pattern, from Start on.
export function comFile(height, length, start = Pattern.PatternStart)
{
    const bytes = Buffer.alloc(length);
    for (let i = 0; i < length; ++i)
        bytes[i] = (i * Pattern.PatternStep + start) & 0xff;
    if (length > Layout.HeightOffset)
        bytes[Layout.HeightOffset] = height;
    return bytes;
}
