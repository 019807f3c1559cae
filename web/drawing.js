// Drawing a font: its sheet of all glyphs, labelled in hex, and a run of
// its glyphs in rows, as the pixels of a canvas, each pixel of the font a
// whole number of device pixels.
const SheetColumns = 16;
// A cell of the sheet is never lower than this, in CSS pixels, so that
// its row label stays readable.
const LeastCellHeight = 12;
// A line of text is drawn no higher than this, in CSS pixels: far below
// the greatest canvas any browser draws, and a page's worth of rows.
const LineMostHeight = 4096;
// Pixels of the sheet and the line, as 32-bit RGBA in memory order. A
// character the code page lacks is drawn as a box of Marker, a colour no
// glyph of the font has.
const Ink = 0xff000000;
const Paper = 0xffffffff;
const Marker = 0xff0000d0;

const AllCodes = Array.from({ length: GlyphCount }, (unused, code) => code);
const ColumnLabels = AllCodes.slice(0, SheetColumns).map((column) => hex(column, 1)).join('');
const RowLabels = AllCodes.slice(0, GlyphCount / SheetColumns)
    .map((row) => hex(row * SheetColumns, 2)).join('\n');

// A whole number of device pixels for each pixel of the font, so that
// every pixel stays crisp; a tall font gets fewer, a very low one more,
// so that its cells can carry a label.
function pixelSize(height)
{
    const wanted = Math.max(1, Math.min(3, Math.floor(512 / (SheetColumns * height))),
                            Math.ceil(LeastCellHeight / height));
    const ratio = window.devicePixelRatio || 1;
    return Math.max(1, Math.round(wanted * ratio)) / ratio;
}

// Paints Codes of Font in rows of Columns glyphs; a code of -1 is the
// marker of a character the code page lacks.
function paint(canvas, font, height, codes, columns)
{
    const context = canvas.getContext('2d');
    const width = canvas.width;
    const image = context.createImageData(width, canvas.height);
    const pixels = new Uint32Array(image.data.buffer);
    pixels.fill(Paper);
    for (let index = 0; index < codes.length; ++index) {
        const code = codes[index];
        const left = (index % columns) * GlyphWidth;
        let at = Math.floor(index / columns) * height * width + left;
        for (let row = 0; row < height; ++row, at += width) {
            const bits = code < 0 ? 0 : font[code * height + row];
            for (let bit = 0; bit < GlyphWidth; ++bit) {
                const edge = row === 0 || row === height - 1 || bit === 0 || bit === GlyphWidth - 1;
                pixels[at + bit] = code < 0 ? (edge || (row + bit) % 2 ? Marker : Paper)
                    : (bits << bit) & 0x80 ? Ink : Paper;
            }
        }
    }
    context.putImageData(image, 0, 0);
}

function sizeCanvas(canvas, width, height, scale)
{
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = width * scale + 'px';
    canvas.style.height = height * scale + 'px';
}

function hex(value, digits)
{
    return value.toString(16).toUpperCase().padStart(digits, '0');
}

// A canvas of the whole sheet: 256 glyphs in a 16 x 16 grid.
function sheetCanvas(font, height, scale)
{
    const canvas = element('canvas', 'glyphs');
    sizeCanvas(canvas, SheetColumns * GlyphWidth, (GlyphCount / SheetColumns) * height, scale);
    paint(canvas, font, height, AllCodes, SheetColumns);
    return canvas;
}

// The sheet's grid, rows and columns labelled in hex. Each set of labels
// is one line or column of text, spaced by the stylesheet to the cells.
function sheetGrid(record)
{
    const grid = element('div', 'sheet-grid');
    grid.setAttribute('aria-hidden', 'true');
    grid.appendChild(element('span', 'column-labels', ColumnLabels));
    grid.appendChild(element('span', 'row-labels', RowLabels));
    grid.appendChild(sheetCanvas(record.font, record.height, record.scale));
    return grid;
}
