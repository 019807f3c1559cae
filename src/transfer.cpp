// The font transfer: the only code that knows where the COM file keeps its
// font and what a raw font file holds.
#include <cstring>

#include "kestrune.h"

namespace {

// Room for the glyph table of the largest height a byte can give, so every
// height takes one read and one write. It holds nothing but the table.
unsigned char GlyphBuffer[MaxGlyphTableSize];

// Reads up to Count bytes from Offset on. A seek that fails reads nothing:
// the bytes are not there.
std::size_t ReadAt(std::FILE *File, long Offset, unsigned char *Into, std::size_t Count)
{
    if (std::fseek(File, Offset, SEEK_SET) != 0)
        return 0;
    return std::fread(Into, 1, Count, File);
}

}  // namespace

TransferResult TransferFont(std::FILE *VennaretCom, std::FILE *Font)
{
    TransferResult Result{};

    // The height byte is read apart from the table, so it can never end up
    // in the font file when the table is missing.
    unsigned char HeightByte = 0;
    if (ReadAt(VennaretCom, HeightOffset, &HeightByte, 1) != 1)
        return Result;
    Result.FontFound = true;
    Result.CharHeight = HeightByte;
    std::fprintf(stderr, HeightLineFormat, Result.CharHeight);

    const std::size_t GlyphTableSize = std::size_t{HeightByte} * GlyphCount;
    const std::size_t Found = ReadAt(VennaretCom, GlyphTableOffset, GlyphBuffer, GlyphTableSize);
    // A table cut short is padded with zeros, whatever an earlier transfer
    // left in the buffer.
    std::memset(GlyphBuffer + Found, 0, GlyphTableSize - Found);
    Result.GlyphBytesFound = static_cast<int>(Found);
    Result.GlyphBytesWanted = static_cast<int>(GlyphTableSize);

    Result.WriteFailed = std::fwrite(GlyphBuffer, 1, GlyphTableSize, Font) != GlyphTableSize;
    return Result;
}
