// The font transfer: the only code that knows where the COM file keeps its
// font and what a raw font file holds.
#include <cstring>

#include "kestrune.h"
#include "port.h"

namespace {

// Room for the glyph table of a height up to 16, which takes one read and
// one write; a greater height is copied through it in pieces. It holds
// nothing but glyph bytes.
unsigned char GlyphBuffer[GlyphBufferSize];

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
    bool TableEnded = Seekable ? std::fseek(VennaretCom, GlyphTableOffset, SEEK_SET) != 0
                               : !SkipForward(VennaretCom, GlyphTableOffset - HeightOffset - 1);
    std::size_t Found = 0;
    for (std::size_t Copied = 0; Copied < GlyphTableSize; Copied += GlyphBufferSize) {
        const std::size_t Left = GlyphTableSize - Copied;
        const std::size_t Piece = Left < GlyphBufferSize ? Left : GlyphBufferSize;
        // Once the table has ended, the rest of the font is zeros.
        const std::size_t Got = TableEnded ? 0 : std::fread(GlyphBuffer, 1, Piece, VennaretCom);
        TableEnded = TableEnded || Got < Piece;
        std::memset(GlyphBuffer + Got, 0, Piece - Got);
        Found += Got;
        if (!Result.WriteFailed)
            Result.WriteFailed = std::fwrite(GlyphBuffer, 1, Piece, Font) != Piece;
    }
    Result.GlyphBytesFound = static_cast<int>(Found);
    Result.GlyphBytesWanted = static_cast<int>(GlyphTableSize);
    return Result;
}
