// Font formats: a raw font (256 glyphs, 8 pixels wide, one byte a pixel
// row, the leftmost pixel in the top bit) written as PSF 2 with its Unicode
// table, BDF 2.1, TrueType, and a PNG atlas with a BMFont file.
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

// What is wrong with a raw font of a given length, if anything.
enum class RawFontFault {
    None,
    Empty,          // no byte at all
    PartialGlyphs,  // not a whole number of 256-glyph rows
    TooTall,        // more than RawHeightMost rows a glyph
};
RawFontFault CheckRawFont(std::size_t Length);

// The code pages known, for the default and for a message that lists them.
constexpr int DefaultCodePage = 437;
constexpr char KnownCodePages[] = "437 (the default), 850, 852, 857, 865 and 866";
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
};

// Pixel rows below the baseline: where the capital letters and the digits
// mostly end on one row, and a descender glyph reaches below it, the rows
// under that one; otherwise a quarter of the height.
int FontDescent(const unsigned char *Glyphs, int Height);

// Where a code point stands on more than one glyph, only the last such
// glyph carries it in the formats that map a code point to one glyph (BDF,
// TrueType, BMFont): true when glyph Code is that glyph, and has a point.
bool GlyphOwnsPoint(const char32_t *Points, std::size_t Code);

std::size_t WritePsf(const FontFace &Face, unsigned char *Out, std::size_t Room);
std::size_t WriteBdf(const FontFace &Face, unsigned char *Out, std::size_t Room);
std::size_t WriteTrueType(const FontFace &Face, unsigned char *Out, std::size_t Room);
// The atlas: the 16 x 16 grid of cells, 128 x 16 Height pixels, ink opaque
// white and paper transparent.
std::size_t WritePng(const FontFace &Face, unsigned char *Out, std::size_t Room);
// The BMFont text file of the atlas, which it names PngName.
std::size_t WriteBmFont(const FontFace &Face, const char *PngName, unsigned char *Out,
                        std::size_t Room);

// Room enough for any of the outputs above of a raw font of any height
// whose Name is at most NameLengthMost bytes.
constexpr std::size_t NameLengthMost = 1024;
constexpr std::size_t OutputRoomMost = std::size_t{6} * 1024 * 1024;

#endif
