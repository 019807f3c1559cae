// The glyphs as text for a terminal: the 16 x 16 grid, each character cell
// two pixel rows of a glyph drawn with the half blocks.
#include "sink.h"

namespace {

constexpr std::size_t ShowColumns = 16;
constexpr unsigned PixelRowsACell = 2;
// By the top pixel and the one under it: paper, ▄, ▀, █.
constexpr char32_t HalfBlocks[] = {U' ', U'\u2584', U'\u2580', U'\u2588'};
constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr unsigned LowDigit = 0xF;
// The row label's two hex digits and the blank after them.
constexpr char LabelBlank[] = "   ";

// Pixel Column of Row of glyph Code, paper below its last row.
bool Ink(const FontFace &Face, std::size_t Code, int Row, int Column)
{
    return Row < Face.Height && (CellRow(Face, Code, Row) >> (Face.Cell - 1 - Column) & 1U) != 0;
}

// The line over the grid: each column's hex digit over its glyphs' first
// pixel column.
void PutColumnDigits(Sink &To, int Cell)
{
    PutText(To, LabelBlank);
    for (std::size_t Column = 0; Column < ShowColumns; ++Column) {
        if (Column > 0)
            for (int Blank = 0; Blank < Cell; ++Blank)
                PutByte(To, ' ');
        PutByte(To, static_cast<unsigned char>(HexDigits[Column]));
    }
    PutByte(To, '\n');
}

// Pixel rows Top and Top + 1 of the grid's row GridRow, one line: the
// row's label on its first line, a blank column between glyphs.
void PutLine(Sink &To, const FontFace &Face, std::size_t GridRow, int Top)
{
    if (Top == 0) {
        PutByte(To, static_cast<unsigned char>(HexDigits[GridRow & LowDigit]));
        PutText(To, "0 ");
    } else {
        PutText(To, LabelBlank);
    }
    for (std::size_t Column = 0; Column < ShowColumns; ++Column) {
        const std::size_t Code = GridRow * ShowColumns + Column;
        for (int Pixel = 0; Pixel < Face.Cell; ++Pixel) {
            const unsigned Upper = Ink(Face, Code, Top, Pixel) ? 2U : 0U;
            const unsigned Lower = Ink(Face, Code, Top + 1, Pixel) ? 1U : 0U;
            PutUtf8(To, HalfBlocks[Upper | Lower]);
        }
        if (Column + 1 < ShowColumns)
            PutByte(To, ' ');
    }
    PutByte(To, '\n');
}

}  // namespace

std::size_t WriteShow(const FontFace &Face, unsigned char *Out, std::size_t Room)
{
    static_assert(RawGlyphCount / ShowColumns - 1 <= LowDigit, "a row's label is one digit");
    Sink To = SinkInto(Out, Room);
    PutColumnDigits(To, Face.Cell);
    for (std::size_t GridRow = 0; GridRow < RawGlyphCount / ShowColumns; ++GridRow) {
        PutByte(To, '\n');
        for (int Top = 0; Top < Face.Height; Top += static_cast<int>(PixelRowsACell))
            PutLine(To, Face, GridRow, Top);
    }
    return To.Length;
}
