// BDF 2.1, which bdftopcf compiles for X.
#include "sink.h"

namespace {

constexpr int Resolution = 75;
// Sizes in tenths: of a point in POINT_SIZE, of a pixel in AVERAGE_WIDTH.
constexpr long Tenths = 10;
// SWIDTH's unit, a thousandth of the point size, as points an inch.
constexpr long SwidthUnitsAnInch = 72000;
constexpr unsigned HexDigitBits = 4;
// ENCODING's hex digits in a glyph's name: four for a point in the Basic
// Multilingual Plane, six beyond it, two for a code.
constexpr int BmpHexDigits = 4, PointHexDigits = 6, CodeHexDigits = 2;
// The glyph X programs show for a character the font lacks: the question
// mark, where every code page has it.
constexpr std::size_t DefaultGlyph = 0x3F;
constexpr char HexDigits[] = "0123456789ABCDEF";

// The name as one field of an XLFD name: printable ASCII without the
// field separator, the wildcards or quotes; anything else becomes '_'.
void PutXlfdField(Sink &To, const char *Name)
{
    const std::size_t Length = NameLength(Name);
    for (std::size_t I = 0; I < Length; ++I) {
        const auto C = static_cast<unsigned char>(Name[I]);
        const bool Plain =
            C > ' ' && C < 0x7F && C != '-' && C != '*' && C != '?' && C != '"' && C != ',';
        PutByte(To, Plain ? C : NameStandIn);
    }
}

void PutLine(Sink &To, const char *Keyword, long Value)
{
    PutText(To, Keyword);
    PutByte(To, ' ');
    PutDecimal(To, Value);
    PutByte(To, '\n');
}

// "W H 0 -D", the box every glyph and the font have: the cell.
void PutBox(Sink &To, const FontFace &Face, int Descent)
{
    PutDecimal(To, Face.Cell);
    PutByte(To, ' ');
    PutDecimal(To, Face.Height);
    PutText(To, " 0 ");
    PutDecimal(To, -Descent);
    PutByte(To, '\n');
}

// Digits hex digits of Number.
void PutHex(Sink &To, std::uint32_t Number, int Digits)
{
    constexpr unsigned DigitMask = (1U << HexDigitBits) - 1;
    for (int Shift = (Digits - 1) * static_cast<int>(HexDigitBits); Shift >= 0;
         Shift -= static_cast<int>(HexDigitBits))
        PutByte(To, static_cast<unsigned char>(HexDigits[(Number >> Shift) & DigitMask]));
}

// Glyph Code's entry for Point, or, for NoPoint, its entry without one.
void PutGlyph(Sink &To, const FontFace &Face, std::size_t Code, char32_t Point, int Descent)
{
    if (Point != NoPoint) {
        const auto Encoding = static_cast<std::uint32_t>(Point);
        PutText(To, "STARTCHAR U+");
        PutHex(To, Encoding, Encoding > BmpLast ? PointHexDigits : BmpHexDigits);
        PutLine(To, "\nENCODING", static_cast<long>(Encoding));
    } else {
        PutText(To, "STARTCHAR glyph");
        PutHex(To, static_cast<std::uint32_t>(Code), CodeHexDigits);
        PutLine(To, "\nENCODING -1", static_cast<long>(Code));
    }
    // The scalable width in thousandths of the point size, which SIZE gives
    // at Resolution dots an inch.
    PutText(To, "SWIDTH ");
    PutDecimal(To, (Face.Cell * SwidthUnitsAnInch + Face.Height * Resolution / 2) /
                       (static_cast<long>(Face.Height) * Resolution));
    PutText(To, " 0\nDWIDTH ");
    PutDecimal(To, Face.Cell);
    PutText(To, " 0\nBBX ");
    PutBox(To, Face, Descent);
    PutText(To, "BITMAP\n");
    for (int Row = 0; Row < Face.Height; ++Row) {
        PutHex(To, AlignedCellRow(Face, Code, Row), 2 * CellRowBytes(Face));
        PutByte(To, '\n');
    }
    PutText(To, "ENDCHAR\n");
}

// A BDF glyph has one encoding, so a glyph of several code points has an
// entry of the same bitmap for each; a glyph whose code point a later
// glyph carries stays in the font with one entry without a point, named
// for its place.
void PutGlyphEntries(Sink &To, const FontFace &Face, std::size_t Code, int Descent)
{
    if (MappedPoint(Face.Points, Code, 0) == NoPoint)
        PutGlyph(To, Face, Code, NoPoint, Descent);
    for (std::size_t Index = 0; MappedPoint(Face.Points, Code, Index) != NoPoint; ++Index)
        PutGlyph(To, Face, Code, MappedPoint(Face.Points, Code, Index), Descent);
}

long EntryCount(const FontFace &Face)
{
    long Count = 0;
    for (std::size_t Code = 0; Code < RawGlyphCount; ++Code) {
        std::size_t Index = 0;
        while (MappedPoint(Face.Points, Code, Index) != NoPoint)
            ++Index;
        Count += Index == 0 ? 1 : static_cast<long>(Index);
    }
    return Count;
}

}  // namespace

std::size_t WriteBdf(const FontFace &Face, unsigned char *Out, std::size_t Room)
{
    Sink To = SinkInto(Out, Room);
    const int Descent = FontDescent(Face.Glyphs, Face.Height);
    PutText(To, "STARTFONT 2.1\nFONT -Kestrune-");
    PutXlfdField(To, Face.Name);
    PutText(To, "-Medium-R-Normal--");
    PutDecimal(To, Face.Height);
    PutByte(To, '-');
    PutDecimal(To, Face.Height * Tenths);
    PutByte(To, '-');
    PutDecimal(To, Resolution);
    PutByte(To, '-');
    PutDecimal(To, Resolution);
    PutText(To, "-C-");
    PutDecimal(To, Face.Cell * Tenths);
    PutText(To, "-ISO10646-1\nSIZE ");
    PutDecimal(To, Face.Height);
    PutByte(To, ' ');
    PutDecimal(To, Resolution);
    PutByte(To, ' ');
    PutDecimal(To, Resolution);
    PutText(To, "\nFONTBOUNDINGBOX ");
    PutBox(To, Face, Descent);
    PutText(To, "STARTPROPERTIES 16\nFOUNDRY \"Kestrune\"\nFAMILY_NAME ");
    // BDF doubles a quote in a string, but FreeType's reader keeps both
    // quotes where bdftopcf reads one: a quoted string without a quote is
    // the same name to both.
    PutQuotedString(To, Face.Name, NameLength(Face.Name));
    PutText(To, "\nWEIGHT_NAME \"Medium\"\nSLANT \"R\"\nSETWIDTH_NAME \"Normal\"\n");
    PutLine(To, "PIXEL_SIZE", Face.Height);
    PutLine(To, "POINT_SIZE", Face.Height * Tenths);
    PutLine(To, "RESOLUTION_X", Resolution);
    PutLine(To, "RESOLUTION_Y", Resolution);
    PutText(To, "SPACING \"C\"\n");
    PutLine(To, "AVERAGE_WIDTH", Face.Cell * Tenths);
    PutText(To, "CHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\n");
    PutLine(To, "FONT_ASCENT", Face.Height - Descent);
    PutLine(To, "FONT_DESCENT", Descent);
    PutLine(To, "DEFAULT_CHAR", static_cast<long>(Face.Points[DefaultGlyph]));
    PutText(To, "ENDPROPERTIES\n");
    PutLine(To, "CHARS", EntryCount(Face));
    for (std::size_t Code = 0; Code < RawGlyphCount; ++Code)
        PutGlyphEntries(To, Face, Code, Descent);
    PutText(To, "ENDFONT\n");
    return To.Length;
}
