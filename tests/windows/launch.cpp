// Runs a program with a command line that may hold lone surrogates, which
// no UTF-8 command line can carry, so that the tests can hand such names to
// kestrune.exe under wine:
//
//     launch PROGRAM [ARGUMENT...]
//
// In each argument, \uXXXX (four hex digits) stands for the UTF-16 unit
// XXXX. The program inherits the standard streams, and its exit status is
// the launcher's; a launcher that cannot start it exits with 125.
#include <windows.h>

namespace {

constexpr int MaxCommandLine = 32767;
constexpr DWORD CannotStart = 125;
wchar_t CommandLine[MaxCommandLine + 1];
int Used = 0;

bool Put(wchar_t Unit)
{
    if (Used >= MaxCommandLine)
        return false;
    CommandLine[Used++] = Unit;
    return true;
}

int HexValue(wchar_t Digit)
{
    if (Digit >= L'0' && Digit <= L'9')
        return Digit - L'0';
    if (Digit >= L'a' && Digit <= L'f')
        return Digit - L'a' + 10;
    if (Digit >= L'A' && Digit <= L'F')
        return Digit - L'A' + 10;
    return -1;
}

// The unit that an escape at Text stands for, or -1 when Text holds none.
int Escaped(const wchar_t *Text)
{
    if (Text[0] != L'\\' || Text[1] != L'u')
        return -1;
    int Unit = 0;
    for (int I = 2; I < 6; ++I) {
        const int Digit = HexValue(Text[I]);
        if (Digit < 0)
            return -1;
        Unit = Unit * 16 + Digit;
    }
    return Unit;
}

bool PutBackslashes(int Count)
{
    for (int I = 0; I < Count; ++I)
        if (!Put(L'\\'))
            return false;
    return true;
}

// Appends Argument in quotes, the way the C runtime's parse reads it back:
// backslashes are doubled only before a quote, and a quote is escaped.
bool AppendQuoted(const wchar_t *Argument)
{
    if (Used > 0 && !Put(L' '))
        return false;
    if (!Put(L'"'))
        return false;
    int Backslashes = 0;
    for (const wchar_t *At = Argument; *At != L'\0'; ++At) {
        wchar_t Unit = *At;
        if (const int Escape = Escaped(At); Escape >= 0) {
            Unit = static_cast<wchar_t>(Escape);
            At += 5;
        } else if (Unit == L'\\') {
            ++Backslashes;
            continue;
        }
        const int Doubled = Unit == L'"' ? 2 * Backslashes + 1 : Backslashes;
        Backslashes = 0;
        if (!PutBackslashes(Doubled) || !Put(Unit))
            return false;
    }
    return PutBackslashes(2 * Backslashes) && Put(L'"');
}

}  // namespace

int wmain(int Count, wchar_t **Vector)
{
    if (Count < 2)
        return CannotStart;
    for (int I = 1; I < Count; ++I)
        if (!AppendQuoted(Vector[I]))
            return CannotStart;
    CommandLine[Used] = L'\0';
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    Startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    Startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION Process{};
    if (CreateProcessW(nullptr, CommandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup,
                       &Process) == 0)
        return CannotStart;
    DWORD Status = CannotStart;
    WaitForSingleObject(Process.hProcess, INFINITE);
    GetExitCodeProcess(Process.hProcess, &Status);
    CloseHandle(Process.hThread);
    CloseHandle(Process.hProcess);
    return static_cast<int>(Status);
}
