// The command line of a DOS program: the command tail DOS leaves at offset
// 80h of the program segment prefix (a length byte, the characters, a CR),
// split at blanks and tabs into argv, after the name the program gives
// itself.
#include <cstddef>

#include "program.h"

// The program segment prefix, at offset 0 of the program's segment; placed
// there by the linker script.
extern "C" const unsigned char ProgramSegmentPrefix[256];

namespace {

constexpr std::size_t TailOffset = 0x80;
constexpr std::size_t MaxTail = 127;
constexpr int MaxArguments = MaxTail / 2 + 1;

char Tail[MaxTail + 1];
char *Arguments[MaxArguments + 2];

bool IsBlank(char Character)
{
    return Character == ' ' || Character == '\t';
}

}  // namespace

extern "C" char **DosArguments(int *Count)
{
    // Copied before anything runs: the same bytes are DOS's default disk
    // transfer area.
    std::size_t Length = ProgramSegmentPrefix[TailOffset];
    if (Length > MaxTail)
        Length = MaxTail;
    for (std::size_t I = 0; I < Length; ++I) {
        const char Character = static_cast<char>(ProgramSegmentPrefix[TailOffset + 1 + I]);
        if (Character == '\r')
            break;
        Tail[I] = Character;
    }

    int Used = 0;
    Arguments[Used++] = DosProgramName;
    for (char *At = Tail; *At != '\0' && Used <= MaxArguments;) {
        if (IsBlank(*At)) {
            *At++ = '\0';
            continue;
        }
        Arguments[Used++] = At;
        while (*At != '\0' && !IsBlank(*At))
            ++At;
    }
    Arguments[Used] = nullptr;
    *Count = Used;
    return Arguments;
}
