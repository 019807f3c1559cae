// The host layer for Windows, built with mingw-w64 against msvcrt. The
// program keeps every name in UTF-8; this file takes the command line in
// UTF-16, opens files through the wide calls and shows messages on a console
// in its wide output, so that any name a user can type reaches the right
// file and is shown as typed.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdarg>
#include <cstdint>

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

// A command line holds at most 32767 UTF-16 units. One unit takes at most
// three bytes of UTF-8 (a surrogate pair, two units, takes four), and every
// argument but the last is followed by a blank at least.
constexpr int MaxCommandLine = 32768;
constexpr int MaxArguments = MaxCommandLine / 2 + 1;
char ArgumentText[3 * MaxCommandLine];
char *ArgumentVector[MaxArguments + 1];

// Each file's name in UTF-16, for the wide calls.
wchar_t ComWideName[MaxCommandLine];
wchar_t FontWideName[MaxCommandLine];

// A message holds at most two names and a few words.
constexpr int MaxMessage = 2 * 3 * MaxCommandLine + 256;
char MessageText[MaxMessage];
wchar_t MessageWide[MaxMessage];

bool ToWide(const char *Name, wchar_t *Into)
{
    return MultiByteToWideChar(CP_UTF8, 0, Name, -1, Into, MaxCommandLine) > 0;
}

HANDLE HandleOf(std::FILE *File)
{
    // The C runtime hands the handle out as an integer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(File)));
}

// Windows has no inode numbers: a disk file is known by its volume's serial
// number and its index on that volume. A device or a pipe is never the COM
// file's twin, and a disk file whose identity cannot be read may be.
bool MayBeSameFile(HANDLE VennaretCom, HANDLE Font)
{
    if (GetFileType(VennaretCom) != FILE_TYPE_DISK || GetFileType(Font) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION ComInfo;
    BY_HANDLE_FILE_INFORMATION FontInfo;
    if (GetFileInformationByHandle(VennaretCom, &ComInfo) == 0 ||
        GetFileInformationByHandle(Font, &FontInfo) == 0)
        return true;
    return ComInfo.dwVolumeSerialNumber == FontInfo.dwVolumeSerialNumber &&
           ComInfo.nFileIndexHigh == FontInfo.nFileIndexHigh &&
           ComInfo.nFileIndexLow == FontInfo.nFileIndexLow;
}

}  // namespace

bool PrepareProcess()
{
    // msvcrt keeps descriptors 0 to 2 for the standard streams even when
    // the process was started without them, so no file can take their place.
    return true;
}

char **ProgramArguments(int *Count, char **Vector)
{
    int WideCount = 0;
    wchar_t **WideVector = nullptr;
    wchar_t **Environment = nullptr;
    StartupInfo Info{};
    if (__wgetmainargs(&WideCount, &WideVector, &Environment, 0, &Info) != 0)
        return Vector;
    int Used = 0;
    int Converted = 0;
    for (; Converted < WideCount && Converted < MaxArguments; ++Converted) {
        const int Length =
            WideCharToMultiByte(CP_UTF8, 0, WideVector[Converted], -1, ArgumentText + Used,
                                static_cast<int>(sizeof ArgumentText) - Used, nullptr, nullptr);
        if (Length <= 0)
            return Vector;
        ArgumentVector[Converted] = ArgumentText + Used;
        Used += Length;
    }
    ArgumentVector[Converted] = nullptr;
    *Count = Converted;
    return ArgumentVector;
}

std::FILE *OpenComFile(const char *VennaretComFile)
{
    if (!ToWide(VennaretComFile, ComWideName))
        return nullptr;
    return _wfopen(ComWideName, L"rb");
}

FontFileOpen CreateFontFile(const char *FontFile, std::FILE *VennaretCom,
                            const char * /*VennaretComFile*/, std::FILE **Font)
{
    if (!ToWide(FontFile, FontWideName))
        return FontFileOpen::Failed;
    // One open, and the checks on what it opened: the name is looked up
    // only once, so it cannot come to mean another file between the check
    // and the write. OPEN_ALWAYS creates the file but does not empty it.
    const HANDLE FontHandle =
        CreateFileW(FontWideName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (FontHandle == INVALID_HANDLE_VALUE)
        return FontFileOpen::Failed;
    if (MayBeSameFile(HandleOf(VennaretCom), FontHandle)) {
        CloseHandle(FontHandle);
        return FontFileOpen::IsComFile;
    }
    // A device (NUL, CON and the like) is written as it is.
    if (GetFileType(FontHandle) == FILE_TYPE_DISK && SetEndOfFile(FontHandle) == 0) {
        CloseHandle(FontHandle);
        return FontFileOpen::Failed;
    }
    const int FontFd =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(FontHandle), _O_WRONLY | _O_BINARY);
    if (FontFd < 0) {
        CloseHandle(FontHandle);
        return FontFileOpen::Failed;
    }
    *Font = _fdopen(FontFd, "wb");
    if (*Font == nullptr) {
        _close(FontFd);
        return FontFileOpen::Failed;
    }
    return FontFileOpen::Opened;
}

void Message(const char *Format, ...)
{
    va_list Arguments;
    va_start(Arguments, Format);
    const HANDLE Err = HandleOf(stderr);
    DWORD Mode = 0;
    if (GetConsoleMode(Err, &Mode) != 0) {
        // A console shows bytes in its code page, which holds few of the
        // names a user may type; its wide output shows every one.
        int Length = std::vsnprintf(MessageText, sizeof MessageText, Format, Arguments);
        if (Length >= MaxMessage)
            Length = MaxMessage - 1;
        const int Units = Length > 0 ? MultiByteToWideChar(CP_UTF8, 0, MessageText, Length,
                                                           MessageWide, MaxMessage)
                                     : 0;
        DWORD Written = 0;
        WriteConsoleW(Err, MessageWide, static_cast<DWORD>(Units), &Written, nullptr);
    } else {
        std::vfprintf(stderr, Format, Arguments);
    }
    va_end(Arguments);
}
