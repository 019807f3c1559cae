// What the runtime takes from each program it runs, as the build gives it
// (kestrune_dos_program in CMakeLists.txt): the program's name, and the
// lines the start-up writes when the program cannot run at all.
#ifndef KESTRUNE_DOS_PROGRAM_H
#define KESTRUNE_DOS_PROGRAM_H

#include <cstddef>

// The program's name, argv[0]. (A declaration, which clang-tidy takes for a
// definition.)
// NOLINTNEXTLINE(bugprone-dynamic-static-initializers)
extern "C" char DosProgramName[];

// A line the start-up writes, on a processor older than a 386 or in less
// memory than the program needs, before anything else runs: nothing is
// there yet to count or convert it, so it is kept as DOS writes it, its
// length word and then its text, each LF a CR LF.
template <std::size_t Size> struct DosStartupMessage {
    unsigned short Length;
    char Text[Size];
};

constexpr std::size_t LineFeeds(const char *Line)
{
    std::size_t Count = 0;
    for (; *Line != '\0'; ++Line)
        Count += *Line == '\n' ? 1 : 0;
    return Count;
}

// Line, a string with each line ending in LF, as the start-up writes it.
template <const auto &Line> constexpr auto DosStartupText()
{
    constexpr std::size_t Size = sizeof Line - 1 + LineFeeds(Line);
    DosStartupMessage<Size> Message = {};
    Message.Length = static_cast<unsigned short>(Size);
    std::size_t Used = 0;
    for (const char *At = Line; *At != '\0'; ++At) {
        if (*At == '\n')
            Message.Text[Used++] = '\r';
        Message.Text[Used++] = *At;
    }
    return Message;
}

#endif
