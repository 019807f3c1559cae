// Taking the font in: a raw font as it is, or a COM file's through
// kestrune's own transfer, into one buffer that the outputs are written
// from.
#include <cstddef>
#include <cstdio>

#include "conversion.h"
#include "convert.h"
#include "formats.h"
#include "kestrune.h"
#include "port.h"

namespace {

unsigned char RawBuffer[RawLengthMost + 1];

// Where the font of a COM file goes from the transfer on its way to the
// formats: made once, used for every COM file of the run.
unsigned char ScratchMemory[RawLengthMost + 1];
std::FILE *Scratch = nullptr;

// Reads the whole raw font, one byte past the longest there is so that a
// longer file shows: its length, or -1 when reading failed.
long ReadRawFont(std::FILE *Raw)
{
    const std::size_t Got = std::fread(RawBuffer, 1, sizeof RawBuffer, Raw);
    return std::ferror(Raw) != 0 ? -1 : static_cast<long>(Got);
}

// The raw font's fault told, or true when it has none.
bool RawFontFits(const char *RawName, long Length)
{
    const auto Bytes = static_cast<std::size_t>(Length);
    switch (CheckRawFont(Bytes)) {
    case RawFontFault::Empty:
        Message(RawEmptyFormat, ConvertBell, RawName);
        return false;
    case RawFontFault::TooTall:
        Message(RawTooTallFormat, ConvertBell, RawName, static_cast<unsigned long>(RawLengthMost));
        return false;
    case RawFontFault::PartialGlyphs:
        Message(RawPartialFormat, ConvertBell, RawName, static_cast<unsigned long>(Bytes));
        return false;
    case RawFontFault::None:
        break;
    }
    return true;
}

// Takes the raw font Raw into the raw buffer: its height, or 0, told, when
// it has none.
int TakeRawFont(std::FILE *Raw, const char *RawName)
{
    const long Length = ReadRawFont(Raw);
    if (Length < 0) {
        Message(RawReadErrorFormat, ConvertBell, RawName);
        return 0;
    }
    if (!RawFontFits(RawName, Length))
        return 0;
    return static_cast<int>(Length / static_cast<long>(RawGlyphCount));
}

// Takes the font out of the COM file Com into the raw buffer, as kestrune
// does, its height line told: its height, or 0, told, when it has none or
// its table is cut short, since a font padded with zeros is of no use
// converted.
int TakeComFont(std::FILE *Com, const char *ComName)
{
    if (Scratch == nullptr)
        Scratch = OpenScratchStream(ScratchMemory, sizeof ScratchMemory);
    if (Scratch == nullptr) {
        Message(ScratchErrorFormat, ConvertBell, ComName);
        return 0;
    }
    std::rewind(Scratch);
    const TransferResult Result = TransferFont(Com, Scratch);
    if (!Result.FontFound || Result.CharHeight == 0) {
        Message(ComNoFontFormat, ConvertBell, ComName);
        return 0;
    }
    if (Result.GlyphBytesFound < Result.GlyphBytesWanted) {
        Message(ComShortFormat, ConvertBell, ComName, Result.GlyphBytesFound,
                Result.GlyphBytesWanted);
        return 0;
    }
    const auto Wanted = static_cast<std::size_t>(Result.GlyphBytesWanted);
    std::rewind(Scratch);
    if (Result.WriteFailed || std::fread(RawBuffer, 1, Wanted, Scratch) != Wanted) {
        Message(ScratchErrorFormat, ConvertBell, ComName);
        return 0;
    }
    return Result.CharHeight;
}

}  // namespace

// Takes the font of the input Input, named InputName, into the raw buffer:
// its height, or 0, told, when it has none.
int TakeFont(std::FILE *Input, const char *InputName)
{
    return IsComName(InputName) ? TakeComFont(Input, InputName) : TakeRawFont(Input, InputName);
}

// The glyphs of the font taken last.
const unsigned char *TakenGlyphs()
{
    return RawBuffer;
}
