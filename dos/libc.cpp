// The C library of the MS-DOS build: what the program calls of <cstdio> and
// <cstring>, over INT 21h calls that DOS 2.0 already has (3Ch create,
// 3Dh open, 3Eh close, 3Fh read, 40h write, 42h seek; the start-up code
// exits with 4Ch). Nothing is buffered here: each fwrite has reached DOS, or
// failed, when it returns.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "dos.h"

struct DosFile {
    unsigned short Handle;
    bool Open;
    bool Error;
    bool Text;  // each line feed goes out as CR LF
};

namespace {

// The program opens two files; a few more leave room for a helper.
constexpr int MaxFiles = 4;
DosFile Files[MaxFiles];
DosFile StandardError = {2, true, false, true};

// One DOS read or write moves at most this many bytes.
constexpr size_t MaxTransfer = 0xF000;

}  // namespace

FILE *const stderr = &StandardError;

FILE *fopen(const char *Name, const char *Mode)
{
    int Free = 0;
    while (Free < MaxFiles && Files[Free].Open)
        ++Free;
    if (Free == MaxFiles)
        return nullptr;
    DosFile *File = &Files[Free];
    // 3Dh opens for reading (access 0); 3Ch creates, or empties, a file.
    DosRegisters Registers = {};
    Registers.Ax = Mode[0] == 'w' ? 0x3C00 : 0x3D00;
    Registers.Dx = Near(Name);
    if (!DosCall(Registers))
        return nullptr;
    *File = {Registers.Ax, true, false, false};
    return File;
}

int fclose(FILE *File)
{
    // A second close of the same stream must not close whatever file DOS
    // has since given the same handle.
    if (!File->Open)
        return EOF;
    DosRegisters Registers = {};
    Registers.Ax = 0x3E00;
    Registers.Bx = File->Handle;
    File->Open = false;
    return DosCall(Registers) ? 0 : EOF;
}

namespace {

constexpr unsigned short ReadFunction = 0x3F00;
constexpr unsigned short WriteFunction = 0x4000;

// Reads or writes Wanted bytes, in as few DOS calls as it takes, and returns
// how many moved. Fewer bytes than asked end it: for a read the end of the
// file, for a write a full disk. A write of nothing never reaches DOS, which
// would take it to cut the file off there.
size_t Move(unsigned short Function, FILE *File, const char *Buffer, size_t Wanted)
{
    size_t Done = 0;
    while (Done < Wanted) {
        const size_t Left = Wanted - Done;
        DosRegisters Registers = {};
        Registers.Ax = Function;
        Registers.Bx = File->Handle;
        Registers.Cx = static_cast<unsigned short>(Left < MaxTransfer ? Left : MaxTransfer);
        Registers.Dx = Near(Buffer + Done);
        if (!DosCall(Registers)) {
            File->Error = true;
            break;
        }
        Done += Registers.Ax;
        if (Registers.Ax < Registers.Cx) {
            File->Error = File->Error || Function == WriteFunction;
            break;
        }
    }
    return Done;
}

}  // namespace

size_t fread(void *Into, size_t Size, size_t Count, FILE *File)
{
    const size_t Done = Move(ReadFunction, File, static_cast<char *>(Into), Size * Count);
    return Size == 0 ? 0 : Done / Size;
}

size_t fwrite(const void *From, size_t Size, size_t Count, FILE *File)
{
    const size_t Done = Move(WriteFunction, File, static_cast<const char *>(From), Size * Count);
    return Size == 0 ? 0 : Done / Size;
}

int fseek(FILE *File, long Offset, int Whence)
{
    const unsigned long Position = static_cast<unsigned long>(Offset);
    DosRegisters Registers = {};
    Registers.Ax = static_cast<unsigned short>(0x4200 | Whence);
    Registers.Bx = File->Handle;
    Registers.Cx = static_cast<unsigned short>(Position >> 16);
    Registers.Dx = static_cast<unsigned short>(Position & 0xFFFF);
    return DosCall(Registers) ? 0 : -1;
}

int fgetc(FILE *File)
{
    unsigned char Byte = 0;
    return fread(&Byte, 1, 1, File) == 1 ? Byte : EOF;
}

int ferror(FILE *File)
{
    return File->Error ? 1 : 0;
}

namespace {

// Formatted text on its way to a file, written out a buffer at a time.
struct Output {
    FILE *File;
    char Buffer[128];
    size_t Used;
    int Written;
};

void Flush(Output &Out)
{
    if (Out.Used > 0)
        fwrite(Out.Buffer, 1, Out.Used, Out.File);
    Out.Used = 0;
}

void Put(Output &Out, char Character)
{
    if (Out.Used + 2 > sizeof Out.Buffer)
        Flush(Out);
    if (Character == '\n' && Out.File->Text)
        Out.Buffer[Out.Used++] = '\r';
    Out.Buffer[Out.Used++] = Character;
    ++Out.Written;
}

void PutDecimal(Output &Out, int Value)
{
    // Counted in unsigned arithmetic, so the most negative int prints too.
    unsigned long Magnitude =
        Value < 0 ? 0UL - static_cast<unsigned long>(Value) : static_cast<unsigned long>(Value);
    char Digits[12];
    int Count = 0;
    do {
        Digits[Count++] = static_cast<char>('0' + Magnitude % 10);
        Magnitude /= 10;
    } while (Magnitude != 0);
    if (Value < 0)
        Put(Out, '-');
    while (Count > 0)
        Put(Out, Digits[--Count]);
}

}  // namespace

// NOLINTNEXTLINE(readability-non-const-parameter): the standard's signature
int vfprintf(FILE *File, const char *Format, va_list Arguments)
{
    Output Out = {File, {}, 0, 0};
    for (const char *At = Format; *At != '\0'; ++At) {
        if (*At != '%' || At[1] == '\0') {
            Put(Out, *At);
            continue;
        }
        switch (*++At) {
        case 'c':
            Put(Out, static_cast<char>(va_arg(Arguments, int)));
            break;
        case 's':
            for (const char *Text = va_arg(Arguments, const char *); *Text != '\0'; ++Text)
                Put(Out, *Text);
            break;
        case 'd':
            PutDecimal(Out, va_arg(Arguments, int));
            break;
        default:  // %% and anything this runtime does not know
            Put(Out, *At);
            break;
        }
    }
    Flush(Out);
    return Out.Written;
}

int fprintf(FILE *File, const char *Format, ...)
{
    va_list Arguments;
    va_start(Arguments, Format);
    const int Written = vfprintf(File, Format, Arguments);
    va_end(Arguments);
    return Written;
}

void *memset(void *Block, int Value, size_t Count)
{
    unsigned char *Byte = static_cast<unsigned char *>(Block);
    while (Count-- > 0)
        *Byte++ = static_cast<unsigned char>(Value);
    return Block;
}

void *memcpy(void *Into, const void *From, size_t Count)
{
    unsigned char *To = static_cast<unsigned char *>(Into);
    const unsigned char *Byte = static_cast<const unsigned char *>(From);
    while (Count-- > 0)
        *To++ = *Byte++;
    return Into;
}

int memcmp(const void *Left, const void *Right, size_t Count)
{
    const unsigned char *A = static_cast<const unsigned char *>(Left);
    const unsigned char *B = static_cast<const unsigned char *>(Right);
    for (; Count > 0; --Count, ++A, ++B)
        if (*A != *B)
            return *A < *B ? -1 : 1;
    return 0;
}

int strcmp(const char *Left, const char *Right)
{
    while (*Left != '\0' && *Left == *Right) {
        ++Left;
        ++Right;
    }
    return static_cast<unsigned char>(*Left) - static_cast<unsigned char>(*Right);
}

size_t strlen(const char *Text)
{
    size_t Length = 0;
    while (Text[Length] != '\0')
        ++Length;
    return Length;
}
