// Bitmap-only OpenType, as GTK and VTE load a bitmap font: one strike of
// embedded bitmaps (EBDT and EBLC) at the font's own height, each glyph
// its whole cell byte-aligned with its small metrics, and glyf and loca
// empty, for there are no outlines. Its pixel is a whole number of font
// units, so the advance is exactly the cell's width at the strike's size.
#include "sfnt.h"

namespace {

// The tables, in the order their directory lists them (by tag) and their
// data follow it.
enum Table { Ebdt, Eblc, Os2, Cmap, Glyf, Head, Hhea, Hmtx, Loca, Maxp, Name, Post, TableCount };
constexpr TableTag TableTags[TableCount] = {"EBDT", "EBLC", "OS/2", "cmap", "glyf", "head",
                                            "hhea", "hmtx", "loca", "maxp", "name", "post"};

// EBDT's and EBLC's version 2.0, and maxp's 0.5, which holds no more than
// the number of glyphs.
constexpr std::uint32_t BitmapTablesVersion = 0x00020000;
constexpr std::uint32_t MaxpVersionGlyphsOnly = 0x00005000;
// EBLC: its header, one BitmapSize record, and the strike's index: one
// subtable array entry, the subtable's header, and an offset a glyph and
// one past the last.
constexpr std::size_t EblcHeaderSize = 8, BitmapSizeRecordSize = 48;
constexpr std::size_t IndexArrayEntrySize = 8, IndexSubHeaderSize = 8, IndexOffsetSize = 4;
// Index format 1 (a 32-bit offset a glyph) over image format 1 (small
// metrics, rows that each start on a byte).
constexpr unsigned IndexFormat = 1, ImageFormat = 1;
constexpr std::size_t SmallMetricsSize = 5;
constexpr std::size_t EbdtHeaderSize = 4;
constexpr unsigned BitDepth = 1;
constexpr unsigned HorizontalMetrics = 0x01;  // the strike's flags
// The strike's metrics are signed bytes: where more rows stand above the
// baseline than they hold, the baseline is lowered until they do.
constexpr int AscentMost = 127, DescentMost = 128;

// Rows below the baseline: the font's own descent, or more where the rows
// above it would be more than a signed byte holds.
int StrikeDescent(const FontFace &Face)
{
    const int Descent = FontDescent(Face.Glyphs, Face.Height);
    const int Least = Face.Height - AscentMost;
    const int Raised = Descent > Least ? Descent : Least;
    return Raised < DescentMost ? Raised : DescentMost;
}

void PutSigned8(Sink &To, int Number)
{
    PutByte(To, static_cast<unsigned>(Number) & ByteMask);
}

// The bytes of one glyph in EBDT.
std::size_t GlyphDataSize(const FontFace &Face)
{
    return SmallMetricsSize +
           static_cast<std::size_t>(Face.Height) * static_cast<std::size_t>(CellRowBytes(Face));
}

// A glyph's small metrics and rows; .notdef's are blank.
void PutBitmap(Sink &To, const FontFace &Face, std::size_t Glyph, int Ascent)
{
    PutByte(To, static_cast<unsigned>(Face.Height));
    PutByte(To, static_cast<unsigned>(Face.Cell));
    PutSigned8(To, 0);  // bearing x
    PutSigned8(To, Ascent);
    PutByte(To, static_cast<unsigned>(Face.Cell));
    for (int Row = 0; Row < Face.Height; ++Row) {
        if (Glyph == 0)
            for (int Byte = 0; Byte < CellRowBytes(Face); ++Byte)
                PutByte(To, 0);
        else
            PutCellRow(To, Face, Glyph - 1, Row);
    }
}

void PutEbdt(Sink &To, const FontFace &Face, int Ascent)
{
    PutBig32(To, BitmapTablesVersion);
    for (std::size_t Glyph = 0; Glyph < GlyphsWithNotdef; ++Glyph)
        PutBitmap(To, Face, Glyph, Ascent);
}

// The strike's line metrics, across and down alike: every glyph is its
// cell, Ascent rows above the baseline and Descent below.
void PutLineMetrics(Sink &To, const FontFace &Face, int Ascent, int Descent)
{
    PutSigned8(To, Ascent);
    PutSigned8(To, -Descent);
    PutByte(To, static_cast<unsigned>(Face.Cell));  // the widest glyph
    PutSigned8(To, 1);                              // an upright caret
    PutSigned8(To, 0);
    PutSigned8(To, 0);  // caret offset
    PutSigned8(To, 0);  // least bearing before the glyph
    PutSigned8(To, 0);  // least room after it
    PutSigned8(To, Ascent);
    PutSigned8(To, -Descent);
    PutSigned8(To, 0);
    PutSigned8(To, 0);
}

void PutEblc(Sink &To, const FontFace &Face, int Ascent, int Descent)
{
    constexpr unsigned LastGlyph = GlyphsWithNotdef - 1;
    PutBig32(To, BitmapTablesVersion);
    PutBig32(To, 1);  // one strike
    PutBig32(To, EblcHeaderSize + BitmapSizeRecordSize);
    PutBig32(To,
             IndexArrayEntrySize + IndexSubHeaderSize + IndexOffsetSize * (GlyphsWithNotdef + 1));
    PutBig32(To, 1);  // one index subtable
    PutBig32(To, 0);  // no colour
    for (int Direction = 0; Direction < 2; ++Direction)
        PutLineMetrics(To, Face, Ascent, Descent);
    PutBig16(To, 0);
    PutBig16(To, LastGlyph);
    PutByte(To, static_cast<unsigned>(Face.Height));  // pixels an em across
    PutByte(To, static_cast<unsigned>(Face.Height));  // and down
    PutByte(To, BitDepth);
    PutByte(To, HorizontalMetrics);
    PutBig16(To, 0);
    PutBig16(To, LastGlyph);
    PutBig32(To, IndexArrayEntrySize);
    PutBig16(To, IndexFormat);
    PutBig16(To, ImageFormat);
    PutBig32(To, EbdtHeaderSize);
    for (std::size_t Glyph = 0; Glyph <= GlyphsWithNotdef; ++Glyph)
        PutBig32(To, static_cast<std::uint32_t>(Glyph * GlyphDataSize(Face)));
}

// Every glyph is its whole cell, at x 0.
Extent CellExtent(const Metrics &Units)
{
    Extent Cell{0, -Units.Descent, Units.Advance, Units.Ascent, {}};
    return Cell;
}

}  // namespace

std::size_t WriteOtb(const FontFace &Face, unsigned char *Out, std::size_t Room)
{
    Sink To = SinkInto(Out, Room);
    const int Descent = StrikeDescent(Face);
    const int Ascent = Face.Height - Descent;
    const Metrics Units = MetricsOf(Face, Descent);
    const Extent Ink = CellExtent(Units);
    Mapping Mappings[PointsMost];
    const std::size_t MappingCount = MappingsOf(Face, Mappings);

    PutDirectoryStart(To, TableCount);
    std::size_t Starts[TableCount];
    std::size_t Lengths[TableCount];
    for (int T = 0; T < TableCount; ++T) {
        Starts[T] = To.Length;
        switch (T) {
        case Ebdt:
            PutEbdt(To, Face, Ascent);
            break;
        case Eblc:
            PutEblc(To, Face, Ascent, Descent);
            break;
        case Os2:
            PutOs2(To, Face, Units, Mappings, MappingCount);
            break;
        case Cmap:
            PutCmap(To, Mappings, MappingCount);
            break;
        case Head:
            PutHead(To, Face, Units, Ink);
            break;
        case Hhea:
            PutHhea(To, Units, Ink);
            break;
        case Hmtx:
            PutHmtx(To, Units, Ink);
            break;
        case Loca:
            // Every glyph's outline empty: each starts where glyf ends.
            for (std::size_t Glyph = 0; Glyph <= GlyphsWithNotdef; ++Glyph)
                PutBig32(To, 0);
            break;
        case Maxp:
            PutBig32(To, MaxpVersionGlyphsOnly);
            PutBig16(To, GlyphsWithNotdef);
            break;
        case Name:
            PutNames(To, Face.Name);
            break;
        case Post:
            PutPost(To, Units);
            break;
        default:  // glyf: no outline
            break;
        }
        Lengths[T] = To.Length - Starts[T];
        Pad(To);
    }
    if (Whole(To))
        FillDirectory(Out, TableTags, TableCount, Starts, Lengths, Head);
    return To.Length;
}
