// The C library of the MS-DOS build: what the program calls of <cstdio> and
// <cstring>, over the INT 21h calls of dos.h that DOS 2.0 already has
// (create, open, close, read, write, seek; the start-up code exits).
// Nothing is buffered here: each fwrite has reached DOS, or failed, when it
// returns.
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
constexpr unsigned short StandardErrorHandle = DOS_STANDARD_ERROR;
DosFile StandardError = {.Handle = StandardErrorHandle, .Open = true, .Error = false, .Text = true};

// One DOS read or write moves at most this many bytes.
constexpr size_t MaxTransfer = 0xF000;

}  // namespace

FILE *const stderr = &StandardError;

FILE *fdopen(int Handle, const char * /*Mode*/)
{
    int Free = 0;
    while (Free < MaxFiles && Files[Free].Open)
        ++Free;
    if (Free == MaxFiles)
        return nullptr;
    Files[Free] = {
        .Handle = static_cast<unsigned short>(Handle), .Open = true, .Error = false, .Text = false};
    return &Files[Free];
}

FILE *fopen(const char *Name, const char *Mode)
{
    unsigned short Handle = 0;
    const bool Opened =
        Mode[0] == 'w' ? DosCreate(Name, Handle) : DosOpen(Name, DosAccess::Read, Handle);
    if (!Opened)
        return nullptr;
    FILE *File = fdopen(Handle, Mode);
    if (File == nullptr)
        DosClose(Handle);
    return File;
}

int fileno(FILE *File)
{
    return File->Handle;
}

int fclose(FILE *File)
{
    // A second close of the same stream must not close whatever file DOS
    // has since given the same handle.
    if (!File->Open)
        return EOF;
    File->Open = false;
    return DosClose(File->Handle) ? 0 : EOF;
}

namespace {

// Moves Wanted bytes at At through Call, DosRead or DosWrite, in as few DOS
// calls as it takes, and returns how many moved. Fewer bytes than asked end
// it: for a read the end of the file, for a write a full disk, which
// ShortIsError tells apart. A write of nothing never reaches DOS, which
// would take it to cut the file off there.
template <typename Byte, typename DosCall>
size_t Move(FILE *File, Byte *At, size_t Wanted, DosCall Call, bool ShortIsError)
{
    size_t Done = 0;
    while (Done < Wanted) {
        const size_t Left = Wanted - Done;
        const auto Asked = static_cast<unsigned short>(Left < MaxTransfer ? Left : MaxTransfer);
        unsigned short Moved = 0;
        const bool Called = Call(File->Handle, At + Done, Asked, Moved);
        Done += Moved;
        if (!Called || Moved < Asked) {
            File->Error = File->Error || !Called || ShortIsError;
            break;
        }
    }
    return Done;
}

}  // namespace

size_t fread(void *Into, size_t Size, size_t Count, FILE *File)
{
    const size_t Done = Move(File, static_cast<char *>(Into), Size * Count, DosRead, false);
    return Size == 0 ? 0 : Done / Size;
}

size_t fwrite(const void *From, size_t Size, size_t Count, FILE *File)
{
    const size_t Done = Move(File, static_cast<const char *>(From), Size * Count, DosWrite, true);
    return Size == 0 ? 0 : Done / Size;
}

int fseek(FILE *File, long Offset, int Whence)
{
    unsigned long Reached = 0;
    return DosSeek(File->Handle, static_cast<unsigned long>(Offset), static_cast<DosOrigin>(Whence),
                   Reached)
               ? 0
               : -1;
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
constexpr size_t FormattedBufferSize = 128;
struct FormattedText {
    FILE *File;
    char Buffer[FormattedBufferSize];
    size_t Used;
    int Written;
};

void Flush(FormattedText &Out)
{
    if (Out.Used > 0)
        fwrite(Out.Buffer, 1, Out.Used, Out.File);
    Out.Used = 0;
}

void Put(FormattedText &Out, char Character)
{
    if (Out.Used + 2 > sizeof Out.Buffer)
        Flush(Out);
    if (Character == '\n' && Out.File->Text)
        Out.Buffer[Out.Used++] = '\r';
    Out.Buffer[Out.Used++] = Character;
    ++Out.Written;
}

void PutDecimal(FormattedText &Out, int Value)
{
    constexpr unsigned Base = 10;
    constexpr int MaxDigits = 12;  // more than a 32-bit int has
    // Counted in unsigned arithmetic, so the most negative int prints too.
    unsigned long Magnitude =
        Value < 0 ? 0UL - static_cast<unsigned long>(Value) : static_cast<unsigned long>(Value);
    char Digits[MaxDigits];
    int Count = 0;
    do {
        Digits[Count++] = static_cast<char>('0' + Magnitude % Base);
        Magnitude /= Base;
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
    FormattedText Out = {File, {}, 0, 0};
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
