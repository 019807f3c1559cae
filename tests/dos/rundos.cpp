// RUNDOS.COM: runs one program under DOS for the end-to-end tests, with its
// standard output and error in files, which DOSBox's shell cannot do for
// standard error, and records its exit status.
//
// Usage: RUNDOS RUNFILE, where RUNFILE's lines are: the program's path; its
// command tail (at most 126 characters, taken as they stand, so % signs and
// the shell's own limits do no harm); the standard output file; the
// standard error file; the status file; a digit whose bits 0, 1 and 2
// close standard input, output and error before the program starts; and the
// memory, in paragraphs of 16 bytes, to leave the program (0: all there is).
#include <cstdio>
#include <cstring>

#include "dos.h"

extern "C" int DosExec(const char *Program, const void *ParameterBlock);
// Set by the linker script: the paragraphs this program needs, and its PSP.
extern "C" char _needed_paragraphs[];
extern "C" const unsigned char ProgramSegmentPrefix[256];

namespace {

// RUNFILE's lines, in order.
enum Line {
    ProgramLine,
    TailLine,
    OutputLine,
    ErrorLine,
    StatusLine,
    ClosedLine,
    MemoryLine,
    LineCount
};

// How RUNDOS itself ends when it could not run the program.
enum Failure {
    BadRunFile = 2,
    CannotRedirect,
    CannotFreeMemory,
    CannotExec,
    CannotLeaveMemory,
};
constexpr std::size_t MaxRunFile = 1024;
char RunFile[MaxRunFile + 1];
char *Lines[LineCount];
// A command tail: its length byte, at most 126 characters and a CR.
constexpr std::size_t MaxTail = 126;
unsigned char CommandTail[1 + MaxTail + 1];
// Where DOS leaves the two FCBs in the program segment prefix.
constexpr std::size_t FirstFcb = 0x5C;
constexpr std::size_t SecondFcb = 0x6C;

// A DOS 2 EXEC parameter block: the environment's segment (0: a copy of
// ours), and far pointers to the command tail and two FCBs.
struct [[gnu::packed]] ExecBlock {
    unsigned short Environment;
    unsigned short TailOffset, TailSegment;
    unsigned short Fcb1Offset, Fcb1Segment;
    unsigned short Fcb2Offset, Fcb2Segment;
};
ExecBlock Block;

unsigned short CodeSegment()
{
    unsigned short Segment = 0;
    asm("movw %%cs, %0" : "=r"(Segment));
    return Segment;
}

// Makes Stream a new file named Name.
bool Redirect(unsigned short Stream, const char *Name)
{
    unsigned short File = 0;
    if (!DosCreate(Name, File))
        return false;
    const bool Forced = DosForceDuplicate(File, Stream);
    DosClose(File);
    return Forced;
}

bool ReadRunFile(const char *Name)
{
    std::FILE *File = std::fopen(Name, "rb");
    if (File == nullptr)
        return false;
    const std::size_t Length = std::fread(RunFile, 1, MaxRunFile, File);
    std::fclose(File);
    RunFile[Length] = '\0';
    char *At = RunFile;
    for (char *&Line : Lines) {
        Line = At;
        while (*At != '\0' && *At != '\n' && *At != '\r')
            ++At;
        if (*At == '\r')
            *At++ = '\0';
        if (*At == '\n')
            *At++ = '\0';
    }
    return true;
}

void WriteStatus(const char *Name, const char *Format, int Value)
{
    constexpr int Base = 10;
    unsigned short File = 0;
    if (!DosCreate(Name, File))
        return;
    constexpr std::size_t MaxStatus = 16;
    char Text[MaxStatus];
    unsigned short Length = 0;
    for (const char *At = Format; *At != '\0'; ++At)
        Text[Length++] = *At;
    if (Value >= Base * Base)
        Text[Length++] = static_cast<char>('0' + Value / (Base * Base));
    if (Value >= Base)
        Text[Length++] = static_cast<char>('0' + Value / Base % Base);
    Text[Length++] = static_cast<char>('0' + Value % Base);
    unsigned short Written = 0;
    DosWrite(File, Text, Length, Written);
    DosClose(File);
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 2 || !ReadRunFile(argv[1]))
        return BadRunFile;
    const char *Program = Lines[ProgramLine];
    const char *Tail = Lines[TailLine];
    const char *StatusFile = Lines[StatusLine];
    const int Closed = Lines[ClosedLine][0] - '0';
    constexpr int Base = 10;
    unsigned short Memory = 0;
    for (const char *Digit = Lines[MemoryLine]; *Digit >= '0' && *Digit <= '9'; ++Digit)
        Memory = static_cast<unsigned short>(Memory * Base + (*Digit - '0'));

    // The command tail: its length, a blank, the arguments, a CR.
    std::size_t Length = std::strlen(Tail);
    if (Length > MaxTail - 1)
        Length = MaxTail - 1;
    CommandTail[0] = static_cast<unsigned char>(Length == 0 ? 0 : Length + 1);
    CommandTail[1] = ' ';
    // A command tail ends in CR, not in a terminator.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(CommandTail + 2, Tail, Length);
    CommandTail[Length == 0 ? 1 : Length + 2] = '\r';

    const unsigned short Segment = CodeSegment();
    Block = {0,       Near(CommandTail),
             Segment, Near(ProgramSegmentPrefix + FirstFcb),
             Segment, Near(ProgramSegmentPrefix + SecondFcb),
             Segment};

    if (!Redirect(1, Lines[OutputLine]) || !Redirect(2, Lines[ErrorLine]))
        return CannotRedirect;
    constexpr unsigned short StandardHandles = 3;
    for (unsigned short Handle = 0; Handle < StandardHandles; ++Handle)
        if ((Closed & (1 << Handle)) != 0)
            DosClose(Handle);

    // Give back the memory past this program, so the other one can load.
    if (!DosResize(Near(_needed_paragraphs)))
        return CannotFreeMemory;
    // To leave the program only Memory paragraphs, take all the rest: DOS
    // gives the low part of the free memory, and loads the program into
    // what remains above it (one paragraph goes to DOS's own header).
    if (Memory != 0) {
        constexpr unsigned short MoreThanThereIs = 0xFFFF;
        unsigned short Largest = 0;
        DosAllocate(MoreThanThereIs, Largest);  // DOS answers with the largest block
        if (Largest <= Memory + 1)
            return CannotLeaveMemory;
        unsigned short Unused = 0;
        if (!DosAllocate(static_cast<unsigned short>(Largest - Memory - 1), Unused))
            return CannotLeaveMemory;
    }
    const int Error = DosExec(Program, &Block);
    if (Error != 0) {
        WriteStatus(StatusFile, "exec error ", Error);
        return CannotExec;
    }
    WriteStatus(StatusFile, "", DosChildStatus());
    return 0;
}
