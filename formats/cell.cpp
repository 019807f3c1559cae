// The cell a glyph is drawn in, and the VGA card's ninth column.
#include "sink.h"

namespace {

// The line-drawing glyphs, whose eighth column the ninth repeats.
constexpr std::size_t LineDrawingFirst = 0xC0, LineDrawingLast = 0xDF;

}  // namespace

unsigned CellRow(const FontFace &Face, std::size_t Code, int Row)
{
    const unsigned Bits = GlyphOf(Face, Code)[Row];
    if (Face.Cell == GlyphWidth)
        return Bits;
    const bool Repeats = Code >= LineDrawingFirst && Code <= LineDrawingLast;
    return Bits << 1U | (Repeats ? Bits & 1U : 0U);
}

int CellRowBytes(const FontFace &Face)
{
    return (Face.Cell + static_cast<int>(ByteBits) - 1) / static_cast<int>(ByteBits);
}

unsigned AlignedCellRow(const FontFace &Face, std::size_t Code, int Row)
{
    const int Padding = CellRowBytes(Face) * static_cast<int>(ByteBits) - Face.Cell;
    return CellRow(Face, Code, Row) << Padding;
}

void PutCellRow(Sink &To, const FontFace &Face, std::size_t Code, int Row)
{
    const unsigned Bits = AlignedCellRow(Face, Code, Row);
    for (int Byte = CellRowBytes(Face) - 1; Byte >= 0; --Byte)
        PutByte(To, (Bits >> (static_cast<unsigned>(Byte) * ByteBits)) & ByteMask);
}
