// Font formats: a raw font (256 glyphs, 8 pixels wide, one byte a pixel
// row, the leftmost pixel in the top bit) written in each format of
// FontFormats below.
//
// The layer does no file I/O and allocates nothing. Each writer fills the
// caller's buffer Out of Room bytes and returns the number of bytes the
// whole output takes: with a Room of 0 (Out may then be nullptr) it only
// tells the size. The output is complete only when it fits in Room; what a
// smaller buffer holds then is not to be used.
#ifndef KESTRUNE_FORMATS_H
#define KESTRUNE_FORMATS_H

#include <cstddef>
#include <cstdint>

// A raw font holds this many glyphs of Height bytes, Height at most
// RawHeightMost, so its length tells its height.
constexpr std::size_t RawGlyphCount = 256;
constexpr int RawHeightMost = 255;
constexpr std::size_t RawLengthMost = RawGlyphCount * RawHeightMost;
constexpr int GlyphWidth = 8;
// The cell a glyph is drawn in: its own 8 columns, or with the ninth that
// the VGA card draws beside them.
constexpr int NinthColumnCell = 9;
constexpr int KnownCells[] = {GlyphWidth, NinthColumnCell};

// What is wrong with a raw font of a given length, if anything.
enum class RawFontFault {
    None,
    Empty,          // no byte at all
    PartialGlyphs,  // not a whole number of 256-glyph rows
    TooTall,        // more than RawHeightMost rows a glyph
};
RawFontFault CheckRawFont(std::size_t Length);

constexpr int DefaultCodePage = 437;
// The number of each code page known, Index counting from 0; 0 past the
// last.
int KnownCodePage(std::size_t Index);
// What a code page gives a glyph that stands for no character: the
// glyph is kept, with no code point.
constexpr char32_t NoPoint = 0xFFFF;

// The Unicode code point of each of the 256 glyphs under the code page
// Number, the graphic glyphs of 01-1F and 7F included; nullptr for a code
// page not known.
const char32_t *CodePagePoints(int Number);

// OS/2's code page ranges of a font whose glyphs carry Points, bit N of
// the OpenType table as bit N (0 to 31 ulCodePageRange1's, 32 to 63
// ulCodePageRange2's): for a known code page's points, that page's own
// bit and the bit of the Windows code page that Windows uses beside it for
// the same languages; none for other points.
std::uint64_t CodePageRanges(const char32_t *Points);

// Everything a writer takes.
struct FontFace {
    const unsigned char *Glyphs;  // 256 glyphs of Height bytes
    int Height;                   // 1 to RawHeightMost
    const char32_t *Points;       // from CodePagePoints
    const char *Name;             // the family name: the file's stem, as bytes,
                                  // held by each format as its grammar allows
    int Cell = GlyphWidth;        // GlyphWidth or NinthColumnCell columns
};

// Row Row of glyph Code in the face's cell, as a number of Cell bits, the
// leftmost pixel the highest: in a cell of nine, the ninth column repeats
// the eighth for the line-drawing glyphs C0 to DF, so that their lines join
// the next cell's, and is blank for every other glyph, as the VGA card
// draws them.
unsigned CellRow(const FontFace &Face, std::size_t Code, int Row);
// The bytes a cell row takes where each row starts on a byte.
int CellRowBytes(const FontFace &Face);

// Pixel rows below the baseline: where the capital letters and the digits
// mostly end on one row, and a descender glyph reaches below it, the rows
// under that one; otherwise a quarter of the height.
int FontDescent(const unsigned char *Glyphs, int Height);

// Where a code point stands on more than one glyph, only the last such
// glyph carries it in the formats that map a code point to one glyph (BDF,
// TrueType, BMFont): true when glyph Code is that glyph, and has a point.
bool GlyphOwnsPoint(const char32_t *Points, std::size_t Code);

// Every code point glyph Code stands for, Index counting from 0: its own,
// then each other code of the same character or sign that the console's
// tables give the glyph (β beside ß, μ beside µ, U+FFFD, the console's
// stand-in for a character a font lacks, beside ■), where no glyph has it
// as its own and the glyph owns its own point; NoPoint past the last.
char32_t GlyphPoint(const char32_t *Points, std::size_t Code, std::size_t Index);
// The code points that map to glyph Code in the formats that map a point
// to one glyph: GlyphPoint's, none where the glyph does not own its own.
char32_t MappedPoint(const char32_t *Points, std::size_t Code, std::size_t Index);
// The other code point that the console's tables give a glyph whose own
// is Point (β for ß), whether or not a glyph of the page has it as its
// own; NoPoint for none.
char32_t OtherNameOf(char32_t Point);
// The most code points that the 256 glyphs of a code page carry in all.
constexpr std::size_t PointsMost = 2 * RawGlyphCount;

std::size_t WritePsf(const FontFace &Face, unsigned char *Out, std::size_t Room);
std::size_t WriteBdf(const FontFace &Face, unsigned char *Out, std::size_t Room);
std::size_t WriteTrueType(const FontFace &Face, unsigned char *Out, std::size_t Room);
// Bitmap-only OpenType: the glyphs as one strike of embedded bitmaps at
// the font's own height, with no outlines.
std::size_t WriteOtb(const FontFace &Face, unsigned char *Out, std::size_t Room);
// The atlas: the 16 x 16 grid of cells, 16 Cell x 16 Height pixels, ink
// opaque white and paper transparent.
std::size_t WritePng(const FontFace &Face, unsigned char *Out, std::size_t Room);
// The BMFont text file of the atlas, which it names PngName.
std::size_t WriteBmFont(const FontFace &Face, const char *PngName, unsigned char *Out,
                        std::size_t Room);

// The glyphs as UTF-8 text for a terminal: a line of the columns' hex
// digits 0 to F, then for each row of 16 glyphs a blank line and the row's
// lines, each two pixel rows drawn with the half blocks (▀ ▄ █, a blank for
// paper), a blank column between glyphs; the first line of a row starts
// with its first code's hex digits ("E0 "), the others with three blanks.
// A glyph of an odd height is drawn with a row of paper under it.
std::size_t WriteShow(const FontFace &Face, unsigned char *Out, std::size_t Room);

// A writer of a font format, over the caller's buffer as above.
using FontWriter = std::size_t (*)(const FontFace &Face, unsigned char *Out, std::size_t Room);
// A writer of the file that a format's own file brings beside it, which
// names the own file OwnName.
using CompanionWriter = std::size_t (*)(const FontFace &Face, const char *OwnName,
                                        unsigned char *Out, std::size_t Room);

// A file as the user sees it: its extension, the word that names it, its
// MIME type.
struct FileKind {
    const char *Extension;
    const char *Label;
    const char *MimeType;
};

// A format a font is written in: its file, what it serves (as kestrune-
// convert's help tells it), its writer, and the file beside it, named as
// the own file with the companion's extension in place of its own; a
// Companion Write of nullptr when there is none.
struct FontFormat {
    FileKind Own;
    const char *Use;
    FontWriter Write;
    FileKind Companion;
    CompanionWriter WriteCompanion;
};

// Every format, the one list of them that the programs, the page and the
// tests read. The BMFont file ends in .fnt, which engines look for, yet no
// disk takes it for the raw font's STEM.FNT, whether or not it ignores
// case.
inline constexpr FontFormat FontFormats[] = {
    {{".psf", "PSF", "application/octet-stream"},
     "PSF 2 with its Unicode table, for the Linux console",
     WritePsf,
     {},
     nullptr},
    {{".bdf", "BDF", "text/plain"}, "BDF 2.1, for X (bdftopcf)", WriteBdf, {}, nullptr},
    {{".ttf", "TrueType", "font/ttf"},
     "TrueType, for Windows, macOS, Linux and web pages",
     WriteTrueType,
     {},
     nullptr},
    {{".otb", "OTB", "font/otf"},
     "bitmap-only OpenType, for GTK, VTE and Pango",
     WriteOtb,
     {},
     nullptr},
    {{".png", "Atlas", "image/png"},
     "a PNG atlas",
     WritePng,
     {".bmfont.fnt", "BMFont", "text/plain"},
     WriteBmFont},
};
inline constexpr std::size_t FontFormatCount = sizeof FontFormats / sizeof FontFormats[0];

// Room enough for any of the outputs above of a raw font of any height
// whose Name is at most NameLengthMost bytes.
constexpr std::size_t NameLengthMost = 1024;
constexpr std::size_t OutputRoomMost = std::size_t{6} * 1024 * 1024;

#endif
