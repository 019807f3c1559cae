// The page around Kestrune: it runs the program's own main, compiled to
// WebAssembly (program.js), once for each COM file the user gives it, over
// an in-memory file system, and shows what came out: the messages, the
// glyph sheet, a line drawn in the font, and the files to save, the font in
// every format made by the font formats compiled into the same module.
//
// The build joins the page's parts into one script, in the order of
// web/meta.json, inside one function: this file, what every part uses;
// drawing a font's pixels; the bridge to the program's module; the font
// writers; saving; the cards; the run queue; taking files in; and page.js,
// which makes the parts and wires the controls. Each part is a function
// that keeps its state in its closure and hands back what the others may
// call, and a part that holds what a Clear takes away has its own clear.

// The COM file's layout comes from the program's header, which the build
// writes in front of this script as KestruneLayout.
const { GlyphCount, GlyphTableOffset, HeightOffset } = KestruneLayout;
const GlyphWidth = 8;
const FontExtension = '.FNT';
// Long work goes on for this long before the page lets the browser draw
// and take input again.
const SliceMilliseconds = 25;
// A screen reader reads each change of the status aloud, so it changes
// about once a second while files are read or run.
const ProgressMilliseconds = 1000;

const count = new Intl.NumberFormat('en');
const plural = (number, one, many) => count.format(number) + ' ' + (number === 1 ? one : many);

function element(tag, className, text)
{
    const made = document.createElement(tag);
    if (className)
        made.className = className;
    if (text !== undefined)
        made.textContent = text;
    return made;
}

function stem(name)
{
    const dot = name.lastIndexOf('.');
    return dot > 0 ? name.slice(0, dot) : name;
}

// The font file's name: the COM file's with its extension, if any,
// replaced by .FNT; a COM file that is itself so named gets a name
// beside it, which the card tells.
function fontNameOf(name)
{
    const plain = stem(name) + FontExtension;
    return plain.toUpperCase() === name.toUpperCase() ? stem(name) + '-1' + FontExtension : plain;
}

// Lets the browser draw and take input, then goes on unless Signal was
// aborted meanwhile.
async function nextTask(signal)
{
    if (window.scheduler && typeof window.scheduler.yield === 'function')
        await window.scheduler.yield();
    else
        await new Promise((resolve) => setTimeout(resolve, 0));
    signal.throwIfAborted();
}
