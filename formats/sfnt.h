// What the two OpenType fonts share, TrueType's outlines and the
// bitmap-only font's strike: the table directory and the tables that tell
// the font's names, code points and metrics. Both hold .notdef and then
// the 256 glyphs in the order of their codes.
#ifndef KESTRUNE_FORMATS_SFNT_H
#define KESTRUNE_FORMATS_SFNT_H

#include "sink.h"

// The version of head, hhea and maxp 1.0, and head's fontRevision: 1.0 as a
// 16.16 Fixed.
constexpr std::uint32_t Fixed1 = 0x00010000;
// The sfnt version of a font whose glyphs are TrueType's, outlines or none.
constexpr std::uint32_t SfntVersion = Fixed1;
constexpr std::size_t GlyphsWithNotdef = RawGlyphCount + 1;  // .notdef, then the codes in order

// A table directory's tag: four bytes, and the string's end.
constexpr std::size_t TagSize = 4;
using TableTag = char[TagSize + 1];

// The font's geometry in font units.
struct Metrics {
    long Pixel;    // units a pixel
    long Ascent;   // above the baseline
    long Descent;  // below it, as a positive number
    long Em;       // Ascent + Descent, the height
    long Advance;  // every glyph's, the cell's width
};

// The metrics of a face whose baseline stands Descent rows above its
// cell's bottom.
Metrics MetricsOf(const FontFace &Face, int Descent);

// What head, hhea and hmtx tell of the glyphs' ink.
struct Extent {
    long XMin, YMin, XMax, YMax;       // the box of all ink, 0s for a blank font
    long SideBearings[RawGlyphCount];  // each glyph's least x
};

// The code points that map to a glyph, with their glyphs, in rising order.
struct Mapping {
    std::uint32_t Point;
    unsigned Glyph;
};
// Every point of every glyph maps to it, the glyph after .notdef: the
// face's mappings; returns how many.
std::size_t MappingsOf(const FontFace &Face, Mapping Into[PointsMost]);

inline void PutSigned16(Sink &To, long Number)
{
    PutBig16(To, static_cast<unsigned>(Number) & Word16Mask);
}
// Zeros up to the next multiple of 4 bytes, where each table starts.
void Pad(Sink &To);

// The directory's header for Count tables, and room for their records,
// which FillDirectory fills once they are written.
void PutDirectoryStart(Sink &To, std::size_t Count);
// The directory, once every table is in place, each right after the one
// before and padded with Pad: each table's tag, checksum, offset and
// length, then head's checkSumAdjustment; head is table HeadAt.
void FillDirectory(unsigned char *Font, const TableTag *Tags, std::size_t Count,
                   const std::size_t *Starts, const std::size_t *Lengths, std::size_t HeadAt);

void PutCmap(Sink &To, const Mapping *Mappings, std::size_t Count);
void PutNames(Sink &To, const char *Family);
void PutHead(Sink &To, const FontFace &Face, const Metrics &Units, const Extent &Ink);
void PutHhea(Sink &To, const Metrics &Units, const Extent &Ink);
void PutHmtx(Sink &To, const Metrics &Units, const Extent &Ink);
void PutOs2(Sink &To, const FontFace &Face, const Metrics &Units, const Mapping *Mappings,
            std::size_t Count);
void PutPost(Sink &To, const Metrics &Units);

#endif
