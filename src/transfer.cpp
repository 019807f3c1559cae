// The font transfer: the only code that knows where the COM file keeps its
// font and what a raw font file holds.
#include <cstring>

#include "kestrune.h"
#include "port.h"

namespace {

// Room for the glyph table of the largest height a byte can give, so every
// height takes one read and one write. It holds nothing but the table.
unsigned char GlyphBuffer[MaxGlyphTableSize];

// Reads and drops Count bytes: false when the file ends first.
bool SkipForward(std::FILE *File, long Count)
{
    for (; Count > 0; --Count)
        if (std::fgetc(File) == EOF)
            return false;
    return true;
}

}  // namespace

TransferResult TransferFont(std::FILE *VennaretCom, std::FILE *Font)
{
    TransferResult Result{};

    // A pipe cannot seek, so it is read forward to each offset instead.
    // Which way is settled before anything is read: a C library may drop
    // the bytes it has buffered when a seek fails.
    const bool Seekable = std::fseek(VennaretCom, HeightOffset, SEEK_SET) == 0;
    if (!Seekable && !SkipForward(VennaretCom, HeightOffset))
        return Result;

    // The height byte is read apart from the table, so it can never end up
    // in the font file when the table is missing.
    unsigned char HeightByte = 0;
    if (std::fread(&HeightByte, 1, 1, VennaretCom) != 1)
        return Result;
    Result.FontFound = true;
    Result.CharHeight = HeightByte;
    Message(HeightLineFormat, Result.CharHeight);

    const std::size_t GlyphTableSize = std::size_t{HeightByte} * GlyphCount;
    const bool AtTable = Seekable ? std::fseek(VennaretCom, GlyphTableOffset, SEEK_SET) == 0
                                  : SkipForward(VennaretCom, GlyphTableOffset - HeightOffset - 1);
    const std::size_t Found = AtTable ? std::fread(GlyphBuffer, 1, GlyphTableSize, VennaretCom) : 0;
    // A table cut short is padded with zeros, whatever an earlier transfer
    // left in the buffer.
    std::memset(GlyphBuffer + Found, 0, GlyphTableSize - Found);
    Result.GlyphBytesFound = static_cast<int>(Found);
    Result.GlyphBytesWanted = static_cast<int>(GlyphTableSize);

    Result.WriteFailed = std::fwrite(GlyphBuffer, 1, GlyphTableSize, Font) != GlyphTableSize;
    return Result;
}
