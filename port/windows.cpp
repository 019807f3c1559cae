// The host layer for Windows, built with mingw-w64 against msvcrt. Windows
// names are sequences of UTF-16 units, not always valid UTF-16: the program
// keeps each name in WTF-8, which gives back exactly the units it was
// given; this file takes the command line in UTF-16, opens files through
// the wide calls, by their full paths where the classic length limit would
// stop them, and shows messages on a console in its wide output, so that
// any name a user can type reaches the file it names and is shown as typed.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <cwchar>

#include "host.h"
#include "port.h"

// msvcrt's own parse of the wide command line, the one it makes main's argv
// from; declared by no public header.
struct StartupInfo {
    int NewMode;  // cppcheck-suppress unusedStructMember ; msvcrt reads it
};
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" int __wgetmainargs(int *Count, wchar_t ***Vector, wchar_t ***Environment,
                              int ExpandWildcards, StartupInfo *Info);

namespace {

// A command line holds at most 32767 UTF-16 units, and a path that the wide
// calls take, \\?\ prefix included, as many. One unit takes at most three
// bytes of WTF-8 (a surrogate pair, two units, takes four), and every
// argument but the last is followed by a blank at least.
constexpr int MaxCommandLine = 32768;
constexpr int MaxArguments = MaxCommandLine / 2 + 1;
char ArgumentText[3 * MaxCommandLine];
char *ArgumentVector[MaxArguments + 1];

// A file's name in UTF-16, as the wide calls take it, and a full path on
// its way there.
wchar_t WideFileName[MaxCommandLine];
wchar_t FullPath[MaxCommandLine];

// A message holds at most two names and a few words.
constexpr int MaxMessage = 2 * 3 * MaxCommandLine + 256;
char MessageText[MaxMessage];
wchar_t MessageWide[MaxMessage];

// --- WTF-8 ------------------------------------------------------------------
//
// UTF-8 that also carries a lone surrogate, as the three bytes its value
// would take in UTF-8 (ED A0 80 to ED BF BF). A surrogate pair is the one
// code point it stands for, in four bytes, as in UTF-8.

constexpr unsigned long FirstSurrogate = 0xD800;
constexpr unsigned long FirstLowSurrogate = 0xDC00;
constexpr unsigned long LastSurrogate = 0xDFFF;
constexpr unsigned long FirstPairPoint = 0x10000;
constexpr unsigned long LastCodePoint = 0x10FFFF;
constexpr int SurrogateBits = 10;

// For each length of a sequence in bytes (index 0 unused): the bits its
// lead byte sets, those of the lead byte that belong to the code point, and
// the least code point it may carry.
constexpr unsigned char LeadBits[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
constexpr unsigned char LeadPointBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
constexpr unsigned long LeastPoint[] = {0, 0, 0x80, 0x800, 0x10000};

bool IsHighSurrogate(unsigned long Unit)
{
    return Unit >= FirstSurrogate && Unit < FirstLowSurrogate;
}

bool IsLowSurrogate(unsigned long Unit)
{
    return Unit >= FirstLowSurrogate && Unit <= LastSurrogate;
}

int SequenceLength(unsigned long Point)
{
    return Point < LeastPoint[2] ? 1 : Point < LeastPoint[3] ? 2 : Point < LeastPoint[4] ? 3 : 4;
}

// Writes Wide, up to and with its terminating zero, into Into as WTF-8: the
// number of bytes written, or -1 when they do not fit in Room.
int ToWtf8(const wchar_t *Wide, char *Into, int Room)
{
    int Used = 0;
    for (const wchar_t *At = Wide;; ++At) {
        unsigned long Point = *At;
        if (IsHighSurrogate(Point) && IsLowSurrogate(At[1])) {
            Point = FirstPairPoint + ((Point - FirstSurrogate) << SurrogateBits) +
                    (At[1] - FirstLowSurrogate);
            ++At;
        }
        const int Length = SequenceLength(Point);
        if (Room - Used < Length)
            return -1;
        for (int Byte = Length - 1; Byte > 0; --Byte) {
            Into[Used + Byte] = static_cast<char>(0x80 | (Point & 0x3F));
            Point >>= 6;
        }
        Into[Used] = static_cast<char>(LeadBits[Length] | Point);
        Used += Length;
        if (*At == L'\0')
            return Used;
    }
}

// The length of the sequence that Lead begins, or 0 when it begins none.
int LengthAfterLead(unsigned char Lead)
{
    if (Lead < 0x80)
        return 1;
    if (Lead < 0xC2)
        return 0;
    return Lead < 0xE0 ? 2 : Lead < 0xF0 ? 3 : Lead <= 0xF4 ? 4 : 0;
}

// Reads the WTF-8 Name into Into as UTF-16, up to and with its terminating
// zero: false when Name is not WTF-8 or its units do not fit in Room.
bool FromWtf8(const char *Name, wchar_t *Into, int Room)
{
    int Used = 0;
    for (const auto *At = reinterpret_cast<const unsigned char *>(Name);;) {
        const int Length = LengthAfterLead(*At);
        if (Length == 0)
            return false;
        unsigned long Point = *At++ & LeadPointBits[Length];
        for (int Byte = 1; Byte < Length; ++Byte, ++At) {
            if ((*At & 0xC0) != 0x80)
                return false;
            Point = Point << 6 | (*At & 0x3FU);
        }
        if (Point < LeastPoint[Length] || Point > LastCodePoint)
            return false;
        if (Room - Used < (Point >= FirstPairPoint ? 2 : 1))
            return false;
        if (Point >= FirstPairPoint) {
            Point -= FirstPairPoint;
            Into[Used++] = static_cast<wchar_t>(FirstSurrogate + (Point >> SurrogateBits));
            Point = FirstLowSurrogate + (Point & ((1U << SurrogateBits) - 1));
        }
        Into[Used++] = static_cast<wchar_t>(Point);
        if (Point == 0)
            return true;
    }
}

// A lone surrogate has no character to show: in Text it becomes U+FFFD,
// whose UTF-8 takes the same three bytes, so that a message is UTF-8 that
// any reader takes. In WTF-8 only a lone surrogate's three bytes begin
// with ED and then A0 to BF.
void ReplaceLoneSurrogates(char *Text, int Length)
{
    for (int I = 0; I + 2 < Length; ++I) {
        if (static_cast<unsigned char>(Text[I]) == 0xED &&
            static_cast<unsigned char>(Text[I + 1]) >= 0xA0) {
            Text[I] = '\xEF';
            Text[I + 1] = '\xBF';
            Text[I + 2] = '\xBD';
        }
    }
}

// --- Names as the wide calls take them --------------------------------------

// From this length on, with its terminating zero, a name may meet one of
// Windows' classic limits on paths: 260 units for a file, 248 for a
// folder, the one counted here.
constexpr std::size_t LegacyMaxPath = 248;
constexpr wchar_t VerbatimPrefix[] = L"\\\\?\\";
constexpr wchar_t NtPrefix[] = L"\\??\\";
constexpr wchar_t DevicePrefix[] = L"\\\\.\\";
constexpr wchar_t UncPrefix[] = L"\\\\?\\UNC\\";
constexpr wchar_t PipeFolder[] = L"pipe\\";

bool StartsWith(const wchar_t *Name, const wchar_t *Prefix)
{
    return std::wcsncmp(Name, Prefix, std::wcslen(Prefix)) == 0;
}

bool IsSeparator(wchar_t Unit)
{
    return Unit == L'\\' || Unit == L'/';
}

// Copies Text with its terminating zero to Into: where that zero went.
wchar_t *CopyWide(wchar_t *Into, const wchar_t *Text)
{
    while ((*Into = *Text++) != L'\0')
        ++Into;
    return Into;
}

// Writes into Into the WTF-8 Name as the wide calls take it. A name that
// is short, and whose full path is short, stays as typed, so that Windows
// reads it as it reads every other program's (CON, CONOUT$ and the like
// included). Any other becomes its full path, which GetFullPathNameW
// resolves as the open would (the current folder, `.', `..', / for \),
// with the \\?\ prefix that lifts the limits: C:\ becomes \\?\C:\,
// \\server\share \\?\UNC\server\share, and a device's \\.\ \\?\. A name
// that has a prefix already, or has no full path, is left as typed to the
// open, which fails on what it cannot take. False when Name is not WTF-8.
bool WideName(const char *Name, wchar_t *Into)
{
    if (!FromWtf8(Name, Into, MaxCommandLine))
        return false;
    if (StartsWith(Into, VerbatimPrefix) || StartsWith(Into, NtPrefix))
        return true;
    const DWORD Length = GetFullPathNameW(Into, MaxCommandLine, FullPath, nullptr);
    if (Length == 0 || Length >= MaxCommandLine)
        return true;
    if (std::wcslen(Into) + 1 < LegacyMaxPath && Length + 1 < LegacyMaxPath)
        return true;
    const wchar_t *Prefix = L"";
    const wchar_t *Rest = FullPath;
    if (FullPath[1] == L':' && FullPath[2] == L'\\') {
        Prefix = VerbatimPrefix;
    } else if (StartsWith(FullPath, DevicePrefix)) {
        Prefix = VerbatimPrefix;
        Rest += std::wcslen(DevicePrefix);
    } else if (StartsWith(FullPath, L"\\\\") && !StartsWith(FullPath, VerbatimPrefix)) {
        Prefix = UncPrefix;
        Rest += 2;
    }
    if (std::wcslen(Prefix) + std::wcslen(Rest) >= MaxCommandLine)
        return true;
    CopyWide(CopyWide(Into, Prefix), Rest);
    return true;
}

// Whether Name, as the open takes it, is in the named pipes' namespace:
// \\.\pipe\, \\?\pipe\ or \??\pipe\ in any case, where a name without a prefix
// of its own is read as its full path, which takes / for \\ too. Such a name
// leads to a pipe's server, never to a file on disk, and every open of it is
// a connection that the server serves.
bool IsPipeName(const wchar_t *Name)
{
    const wchar_t *Path = Name;
    if (!StartsWith(Name, VerbatimPrefix) && !StartsWith(Name, NtPrefix)) {
        const DWORD Length = GetFullPathNameW(Name, MaxCommandLine, FullPath, nullptr);
        if (Length == 0 || Length >= MaxCommandLine)
            return false;
        Path = FullPath;
    }
    const std::size_t PrefixLength = std::wcslen(DevicePrefix);
    return (StartsWith(Path, DevicePrefix) || StartsWith(Path, VerbatimPrefix) ||
            StartsWith(Path, NtPrefix)) &&
           _wcsnicmp(Path + PrefixLength, PipeFolder, std::wcslen(PipeFolder)) == 0;
}

// --- Which file a name leads to ---------------------------------------------

HANDLE HandleOf(std::FILE *File)
{
    // The C runtime hands the handle out as an integer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(File)));
}

// A binary stream over the open File, its descriptor opened with Flags and
// the stream with Mode: nullptr, with File closed, when either fails.
std::FILE *StreamOf(HANDLE File, int Flags, const char *Mode)
{
    const int Descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(File), Flags | _O_BINARY);
    if (Descriptor < 0) {
        CloseHandle(File);
        return nullptr;
    }
    std::FILE *Stream = _fdopen(Descriptor, Mode);
    if (Stream == nullptr)
        _close(Descriptor);
    return Stream;
}

// Windows has no inode numbers: a disk file is known by its volume's serial
// number and its index on that volume, which all its names, links and
// streams share. A device or a pipe is never another file's twin, and a
// disk file whose identity cannot be read may be any.
void TakeIdentity(HANDLE File, FileIdentity *Into)
{
    Into->HasLength = GetFileType(File) == FILE_TYPE_DISK;
    BY_HANDLE_FILE_INFORMATION Info;
    if (!Into->HasLength) {
        Into->Kind = IdentityKind::NotAFile;
    } else if (GetFileInformationByHandle(File, &Info) == 0) {
        Into->Kind = IdentityKind::Unknown;
    } else {
        const DWORD Fields[] = {Info.dwVolumeSerialNumber, Info.nFileIndexHigh, Info.nFileIndexLow};
        Into->Kind = IdentityKind::File;
        Into->Length = sizeof Fields;
        std::memcpy(Into->Bytes, Fields, sizeof Fields);
    }
}

// Which file Name leads to now. It is opened with no access rights, which
// reads and changes nothing, a folder too; false when it leads to nothing.
bool IdentityOfName(const wchar_t *Name, FileIdentity *Into)
{
    const HANDLE Named =
        CreateFileW(Name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (Named == INVALID_HANDLE_VALUE)
        return false;
    TakeIdentity(Named, Into);
    CloseHandle(Named);
    return true;
}

// Where Name's stream part (X.COM:s, X.COM:s:$DATA) begins: at the first
// colon of its last component that is not a drive's. nullptr when it has
// none.
wchar_t *StreamPart(wchar_t *Name)
{
    wchar_t *Component = Name;
    for (wchar_t *At = Name; *At != L'\0'; ++At)
        if (IsSeparator(*At))
            Component = At + 1;
    if (Component == Name && Name[0] != L'\0' && Name[1] == L':')
        Component += 2;
    for (wchar_t *At = Component; *At != L'\0'; ++At)
        if (*At == L':')
            return At;
    return nullptr;
}

// Takes the wide command line into ArgumentVector, each argument in WTF-8:
// false when msvcrt has no parse of it or it does not fit.
bool TakeWideArguments(int *Count)
{
    int WideCount = 0;
    wchar_t **WideVector = nullptr;
    wchar_t **Environment = nullptr;
    StartupInfo Info{};
    if (__wgetmainargs(&WideCount, &WideVector, &Environment, 0, &Info) != 0 ||
        WideCount > MaxArguments)
        return false;
    int Used = 0;
    for (int Converted = 0; Converted < WideCount; ++Converted) {
        const int Length = ToWtf8(WideVector[Converted], ArgumentText + Used,
                                  static_cast<int>(sizeof ArgumentText) - Used);
        if (Length < 0)
            return false;
        ArgumentVector[Converted] = ArgumentText + Used;
        Used += Length;
    }
    *Count = WideCount;
    return true;
}

}  // namespace

bool PrepareProcess()
{
    // msvcrt keeps descriptors 0 to 2 for the standard streams even when
    // the process was started without them, so no file can take their place.
    return true;
}

char **ProgramArguments(int *Count, char ** /*Vector*/)
{
    // The ANSI command line is never used: its code page has turned every
    // character it lacks into another, '?' or a look-alike, which may name
    // another file. Without the wide one there are no arguments, and the
    // run ends with the usage before anything is opened.
    if (!TakeWideArguments(Count))
        *Count = 0;
    ArgumentVector[*Count] = nullptr;
    return ArgumentVector;
}

std::FILE *OpenInputFile(const char *Name, FileIdentity *Identity)
{
    if (!WideName(Name, WideFileName))
        return nullptr;
    std::FILE *Input = _wfopen(WideFileName, L"rb");
    if (Input != nullptr)
        TakeIdentity(HandleOf(Input), Identity);
    return Input;
}

NameLookup LookUpName(const char *Name, FileIdentity *Into)
{
    if (!WideName(Name, WideFileName))
        return NameLookup::Refused;
    // A pipe's name is not looked up: the lookup would be a connection of
    // its own, which a server that takes one client would serve instead of
    // the output's.
    if (IsPipeName(WideFileName))
        return NameLookup::Nothing;
    if (IdentityOfName(WideFileName, Into))
        return NameLookup::Found;
    // A stream (X.COM:s) that does not exist yet leads to the file it
    // belongs to, which opening it for writing would create it on.
    wchar_t *Stream = StreamPart(WideFileName);
    if (Stream == nullptr)
        return NameLookup::Nothing;
    *Stream = L'\0';
    return IdentityOfName(WideFileName, Into) ? NameLookup::Found : NameLookup::Nothing;
}

std::FILE *OpenForWriting(const char *Name, FileIdentity *Identity)
{
    if (!WideName(Name, WideFileName))
        return nullptr;
    // OPEN_ALWAYS creates the file but does not empty it.
    const HANDLE File = CreateFileW(WideFileName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
        return nullptr;
    std::FILE *Output = StreamOf(File, _O_WRONLY, "wb");
    if (Output != nullptr)
        TakeIdentity(File, Identity);
    return Output;
}

bool EmptyFile(std::FILE *Output)
{
    return SetEndOfFile(HandleOf(Output)) != 0;
}

const char *BaseName(const char *Name)
{
    // A drive's colon ends its part too: C:Omega.png is Omega.png in the
    // current folder of drive C.
    const char *Base = Name[0] != '\0' && Name[1] == ':' ? Name + 2 : Name;
    for (const char *At = Base; *At != '\0'; ++At)
        if (*At == '\\' || *At == '/')
            Base = At + 1;
    return Base;
}

bool PrintText(const char *Text, std::size_t Length)
{
    const HANDLE Out = HandleOf(stdout);
    DWORD Mode = 0;
    if (GetConsoleMode(Out, &Mode) == 0)
        return std::fwrite(Text, 1, Length, stdout) == Length && std::fflush(stdout) == 0;
    // A line at a time, one too long for the buffer cut before a UTF-8
    // sequence.
    constexpr auto PartMost = static_cast<std::size_t>(MaxMessage);
    std::size_t Done = 0;
    while (Done < Length) {
        std::size_t Part = 0;
        while (Done + Part < Length && Part < PartMost && Text[Done + Part] != '\n')
            ++Part;
        if (Done + Part < Length && Part < PartMost)
            ++Part;  // the line's end
        while (Part == PartMost && Done + Part < Length &&
               (static_cast<unsigned char>(Text[Done + Part]) & 0xC0) == 0x80)
            --Part;
        const int Units = MultiByteToWideChar(CP_UTF8, 0, Text + Done, static_cast<int>(Part),
                                              MessageWide, MaxMessage);
        DWORD Written = 0;
        if (Units <= 0 ||
            WriteConsoleW(Out, MessageWide, static_cast<DWORD>(Units), &Written, nullptr) == 0)
            return false;
        Done += Part;
    }
    return true;
}

namespace {

// The messages kept back, each ended by a 0, or nullptr when each goes out
// at once.
MessageHold *Held = nullptr;

// Writes a message of Length bytes to standard error.
void WriteMessageText(const char *Text, int Length)
{
    const HANDLE Err = HandleOf(stderr);
    DWORD Mode = 0;
    if (GetConsoleMode(Err, &Mode) != 0) {
        // A console shows bytes in its code page, which holds few of the
        // names a user may type; its wide output shows every one.
        const int Units = MultiByteToWideChar(CP_UTF8, 0, Text, Length, MessageWide, MaxMessage);
        DWORD Written = 0;
        WriteConsoleW(Err, MessageWide, static_cast<DWORD>(Units), &Written, nullptr);
    } else {
        std::fwrite(Text, 1, static_cast<std::size_t>(Length), stderr);
    }
}

// Keeps the message of Length bytes, and its end, in Hold: false when it
// does not fit.
bool KeepMessage(MessageHold &Hold, const char *Text, int Length)
{
    const auto Bytes = static_cast<std::size_t>(Length);
    if (Bytes >= Hold.Room - Hold.Length)
        return false;
    std::memcpy(Hold.Text + Hold.Length, Text, Bytes);
    Hold.Text[Hold.Length + Bytes] = '\0';
    Hold.Length += Bytes + 1;
    return true;
}

}  // namespace

void Message(const char *Format, ...)
{
    va_list Arguments;
    va_start(Arguments, Format);
    int Length = std::vsnprintf(MessageText, sizeof MessageText, Format, Arguments);
    va_end(Arguments);
    if (Length <= 0)
        return;
    if (Length >= MaxMessage)
        Length = MaxMessage - 1;
    ReplaceLoneSurrogates(MessageText, Length);
    if (Held == nullptr || !KeepMessage(*Held, MessageText, Length)) {
        if (Held != nullptr)
            Held->Full(Held->Context);
        WriteMessageText(MessageText, Length);
    }
}

void HoldMessages(MessageHold *Hold)
{
    Held = Hold;
}

void SendHeldMessages(MessageHold &Hold)
{
    for (std::size_t At = 0; At < Hold.Length;) {
        const std::size_t Length = std::strlen(Hold.Text + At);
        WriteMessageText(Hold.Text + At, static_cast<int>(Length));
        At += Length + 1;
    }
    Hold.Length = 0;
}

std::FILE *OpenScratchStream(unsigned char * /*Memory*/, std::size_t /*Room*/)
{
    // msvcrt has no stream over memory: a temporary file of the user's, which
    // Windows keeps in its cache and deletes once it is closed, holds the
    // bytes instead.
    wchar_t Folder[MAX_PATH + 1];
    wchar_t Name[MAX_PATH];
    const DWORD Length = GetTempPathW(MAX_PATH + 1, Folder);
    if (Length == 0 || Length > MAX_PATH || GetTempFileNameW(Folder, L"kst", 0, Name) == 0)
        return nullptr;
    const HANDLE File = CreateFileW(Name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (File == INVALID_HANDLE_VALUE) {
        DeleteFileW(Name);
        return nullptr;
    }
    return StreamOf(File, _O_RDWR, "w+b");
}

bool IsFolderName(const char *Name)
{
    if (!WideName(Name, WideFileName))
        return false;
    const DWORD Attributes = GetFileAttributesW(WideFileName);
    return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

// A found entry as a folder the walk goes into: a link or junction to one is
// left alone, as on Unix.
bool IsWalkedFolder(const WIN32_FIND_DATAW &Found)
{
    return (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (Found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

bool IsDotEntry(const wchar_t *Name)
{
    return std::wcscmp(Name, L".") == 0 || std::wcscmp(Name, L"..") == 0;
}

bool IsSameLetter(wchar_t A, wchar_t B)
{
    return CompareStringOrdinal(&A, 1, &B, 1, TRUE) == CSTR_EQUAL;
}

// True when Name matches Pattern, where * stands for any run of units and
// ? for any one, letters in either case. The search finds a name by its
// 8.3 short name too (notes.comment as NOTES~1.COM for *.COM), which is no
// name the user sees or means.
bool MatchesPattern(const wchar_t *Name, const wchar_t *Pattern)
{
    const wchar_t *Star = nullptr;      // the last * met in Pattern
    const wchar_t *StarName = nullptr;  // where in Name that * ends for now
    while (*Name != L'\0') {
        if (*Pattern == L'*') {
            Star = Pattern++;
            StarName = Name;
        } else if (*Pattern != L'\0' && (*Pattern == L'?' || IsSameLetter(*Pattern, *Name))) {
            ++Pattern;
            ++Name;
        } else if (Star != nullptr) {
            Pattern = Star + 1;
            Name = ++StarName;
        } else {
            return false;
        }
    }
    while (*Pattern == L'*')
        ++Pattern;
    return *Pattern == L'\0';
}

// Calls Visit for each entry that the search Pattern finds but . and ..,
// and but those whose own name does not match Matched when there is one,
// its name in WTF-8 after the Folder part: false when the search finds
// none, or finds none that matches.
bool VisitFound(const wchar_t *Pattern, const wchar_t *Matched, const char *Folder,
                std::size_t FolderLength, EntryVisitor Visit, void *Context)
{
    WIN32_FIND_DATAW Found;
    const HANDLE Search = FindFirstFileW(Pattern, &Found);
    if (Search == INVALID_HANDLE_VALUE)
        return false;
    // An entry's name is at most MAX_PATH units, after a folder part of a
    // name the command line held.
    // The folder part is copied for each entry: a visit may walk a folder
    // of its own through this same buffer.
    static char Named[3 * MaxCommandLine + 3 * MAX_PATH];
    bool Visited = false;
    do {
        std::memcpy(Named, Folder, FolderLength);
        if (!IsDotEntry(Found.cFileName) &&
            (Matched == nullptr || MatchesPattern(Found.cFileName, Matched)) &&
            ToWtf8(Found.cFileName, Named + FolderLength,
                   static_cast<int>(sizeof Named - FolderLength)) > 0) {
            Visit(Named, IsWalkedFolder(Found), Context);
            Visited = true;
        }
    } while (FindNextFileW(Search, &Found) != 0);
    FindClose(Search);
    return Visited || Matched == nullptr;
}

}  // namespace

const char *FolderSeparator()
{
    return "\\";
}

bool ListFolder(const char *Name, EntryVisitor Visit, void *Context)
{
    if (!WideName(Name, WideFileName))
        return false;
    const std::size_t Length = std::wcslen(WideFileName);
    const bool EndsInSeparator = Length > 0 && IsSeparator(WideFileName[Length - 1]);
    if (Length + 3 >= MaxCommandLine)
        return false;
    CopyWide(WideFileName + Length, EndsInSeparator ? L"*" : L"\\*");
    // An empty folder finds nothing, not even . in a drive's root.
    if (VisitFound(WideFileName, nullptr, "", 0, Visit, Context))
        return true;
    return GetLastError() == ERROR_FILE_NOT_FOUND;
}

namespace {

// The last part of Name, as BaseName finds it.
const wchar_t *WideBaseName(const wchar_t *Name)
{
    const wchar_t *Base = Name[0] != L'\0' && Name[1] == L':' ? Name + 2 : Name;
    for (const wchar_t *At = Base; *At != L'\0'; ++At)
        if (IsSeparator(*At))
            Base = At + 1;
    return Base;
}

}  // namespace

void ExpandPattern(const char *Name, EntryVisitor Visit, void *Context)
{
    const char *Base = BaseName(Name);
    const bool IsPattern = std::strpbrk(Base, "*?") != nullptr;
    if (!IsPattern || !WideName(Name, WideFileName) ||
        !VisitFound(WideFileName, WideBaseName(WideFileName), Name,
                    static_cast<std::size_t>(Base - Name), Visit, Context))
        Visit(Name, IsFolderName(Name), Context);
}

bool MakeFolder(const char *Name)
{
    if (!WideName(Name, WideFileName))
        return false;
    return CreateDirectoryW(WideFileName, nullptr) != 0 || IsFolderName(Name);
}

bool ErrorIsTerminal()
{
    DWORD Mode = 0;
    return GetConsoleMode(HandleOf(stderr), &Mode) != 0;
}
