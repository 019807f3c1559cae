// PSF 2, as the Linux console loads it: the header, the glyphs, then each
// glyph's code points in UTF-8, ended by FF.
#include "sink.h"

namespace {

constexpr unsigned char PsfMagic[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t PsfHeaderSize = 32;
constexpr std::uint32_t PsfHasUnicodeTable = 1;
constexpr unsigned PsfEndOfGlyph = 0xFF;

}  // namespace

std::size_t WritePsf(const FontFace &Face, unsigned char *Out, std::size_t Room)
{
    Sink To = SinkInto(Out, Room);
    const auto Height = static_cast<std::uint32_t>(Face.Height);
    const auto RowBytes = static_cast<std::uint32_t>(CellRowBytes(Face));
    PutBytes(To, PsfMagic, sizeof PsfMagic);
    PutLittle32(To, 0);  // version
    PutLittle32(To, PsfHeaderSize);
    PutLittle32(To, PsfHasUnicodeTable);
    PutLittle32(To, RawGlyphCount);
    PutLittle32(To, Height * RowBytes);  // bytes a glyph
    PutLittle32(To, Height);
    PutLittle32(To, static_cast<std::uint32_t>(Face.Cell));
    // A cell of eight holds each row as the raw font does.
    if (Face.Cell == GlyphWidth)
        PutBytes(To, Face.Glyphs, RawGlyphCount * Height);
    else
        for (std::size_t Code = 0; Code < RawGlyphCount; ++Code)
            for (int Row = 0; Row < Face.Height; ++Row)
                PutCellRow(To, Face, Code, Row);
    for (std::size_t Code = 0; Code < RawGlyphCount; ++Code) {
        for (std::size_t Index = 0;; ++Index) {
            const char32_t Point = GlyphPoint(Face.Points, Code, Index);
            if (Point == NoPoint)
                break;
            PutUtf8(To, Point);
        }
        PutByte(To, PsfEndOfGlyph);
    }
    return To.Length;
}
