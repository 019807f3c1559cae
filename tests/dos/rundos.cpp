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

constexpr int LineCount = 7;
constexpr std::size_t MaxRunFile = 1024;
char RunFile[MaxRunFile + 1];
char *Lines[LineCount];
unsigned char CommandTail[128];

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

bool Call(unsigned short Ax, unsigned short Bx, unsigned short Cx, const void *Dx,
          unsigned short *Result = nullptr)
{
    DosRegisters Registers = {};
    Registers.Ax = Ax;
    Registers.Bx = Bx;
    Registers.Cx = Cx;
    Registers.Dx = Near(Dx);
    const bool Done = DosCall(Registers);
    if (Result != nullptr)
        *Result = Registers.Ax;
    return Done;
}

// Makes Handle a new file named Name, with INT 21h AH=46h.
bool Redirect(unsigned short Handle, const char *Name)
{
    unsigned short File = 0;
    if (!Call(0x3C00, 0, 0, Name, &File))
        return false;
    const bool Forced = Call(0x4600, File, Handle, nullptr);
    Call(0x3E00, File, 0, nullptr);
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
    unsigned short File = 0;
    if (!Call(0x3C00, 0, 0, Name, &File))
        return;
    char Text[16];
    int Length = 0;
    for (const char *At = Format; *At != '\0'; ++At)
        Text[Length++] = *At;
    if (Value >= 100)
        Text[Length++] = static_cast<char>('0' + Value / 100);
    if (Value >= 10)
        Text[Length++] = static_cast<char>('0' + Value / 10 % 10);
    Text[Length++] = static_cast<char>('0' + Value % 10);
    Call(0x4000, File, static_cast<unsigned short>(Length), Text);
    Call(0x3E00, File, 0, nullptr);
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 2 || !ReadRunFile(argv[1]))
        return 2;
    const char *Program = Lines[0];
    const char *Tail = Lines[1];
    const char *StatusFile = Lines[4];
    const int Closed = Lines[5][0] - '0';
    unsigned short Memory = 0;
    for (const char *Digit = Lines[6]; *Digit >= '0' && *Digit <= '9'; ++Digit)
        Memory = static_cast<unsigned short>(Memory * 10 + (*Digit - '0'));

    // The command tail: its length, a blank, the arguments, a CR.
    std::size_t Length = std::strlen(Tail);
    if (Length > 125)
        Length = 125;
    CommandTail[0] = static_cast<unsigned char>(Length == 0 ? 0 : Length + 1);
    CommandTail[1] = ' ';
    // A command tail ends in CR, not in a terminator.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(CommandTail + 2, Tail, Length);
    CommandTail[Length == 0 ? 1 : Length + 2] = '\r';

    const unsigned short Segment = CodeSegment();
    Block = {0,       Near(CommandTail),
             Segment, Near(ProgramSegmentPrefix + 0x5C),
             Segment, Near(ProgramSegmentPrefix + 0x6C),
             Segment};

    if (!Redirect(1, Lines[2]) || !Redirect(2, Lines[3]))
        return 3;
    for (unsigned short Handle = 0; Handle < 3; ++Handle)
        if ((Closed & (1 << Handle)) != 0)
            Call(0x3E00, Handle, 0, nullptr);

    // Give back the memory past this program, so the other one can load.
    if (!Call(0x4A00, Near(_needed_paragraphs), 0, nullptr))
        return 4;
    // To leave the program only Memory paragraphs, take all the rest: DOS
    // gives the low part of the free memory, and loads the program into
    // what remains above it (one paragraph goes to DOS's own header).
    if (Memory != 0) {
        DosRegisters Ask = {};
        Ask.Ax = 0x4800;
        Ask.Bx = 0xFFFF;  // more than there is: DOS answers with the largest block
        DosCall(Ask);
        if (Ask.Bx <= Memory + 1)
            return 6;
        DosRegisters Take = {};
        Take.Ax = 0x4800;
        Take.Bx = static_cast<unsigned short>(Ask.Bx - Memory - 1);
        if (!DosCall(Take))
            return 6;
    }
    const int Error = DosExec(Program, &Block);
    if (Error != 0) {
        WriteStatus(StatusFile, "exec error ", Error);
        return 5;
    }
    unsigned short Code = 0;
    Call(0x4D00, 0, 0, nullptr, &Code);
    WriteStatus(StatusFile, "", Code & 0xFF);
    return 0;
}
