// libFuzzer target: any bytes as the COM file's contents. The transfer's
// result is checked against the input itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kestrune.h"

namespace {

void Check(bool Holds, const char *What)
{
    if (!Holds) {
        std::fprintf(stdout, "broken: %s\n", What);
        std::fflush(stdout);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *Data, std::size_t Size)
{
    // fmemopen takes no empty buffer; /dev/null reads as an empty file.
    std::FILE *Com = Size > 0 ? fmemopen(const_cast<std::uint8_t *>(Data), Size, "rb")
                              : std::fopen("/dev/null", "rb");
    char *Font = nullptr;
    std::size_t FontSize = 0;
    std::FILE *FontStream = open_memstream(&Font, &FontSize);
    if (Com == nullptr || FontStream == nullptr)
        std::abort();

    const TransferResult Result = TransferFont(Com, FontStream);
    std::fclose(FontStream);
    std::fclose(Com);

    Check(!Result.WriteFailed, "a write to memory failed");
    if (Size <= static_cast<std::size_t>(HeightOffset)) {
        Check(!Result.FontFound, "a font found without a height byte");
        Check(FontSize == 0, "a font written without a height byte");
    } else {
        const std::size_t Height = Data[HeightOffset];
        const std::size_t Wanted = Height * 256;
        const std::size_t Table = static_cast<std::size_t>(GlyphTableOffset);
        const std::size_t Present = Size > Table ? Size - Table : 0;
        const std::size_t Found = Present < Wanted ? Present : Wanted;
        Check(Result.FontFound, "the height byte was missed");
        Check(Result.CharHeight == static_cast<int>(Height), "the height is not byte 50");
        Check(Result.GlyphBytesWanted == static_cast<int>(Wanted), "wanted is not height * 256");
        Check(Result.GlyphBytesFound == static_cast<int>(Found),
              "found is not what the input holds");
        Check(FontSize == Wanted, "the font is not height * 256 bytes");
        Check(Found == 0 || std::memcmp(Font, Data + Table, Found) == 0,
              "the font does not start with the bytes from offset 99");
        for (std::size_t I = Found; I < FontSize; ++I)
            Check(Font[I] == 0, "the padding is not zeros");
    }
    std::free(Font);
    return 0;
}
