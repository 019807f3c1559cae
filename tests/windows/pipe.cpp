// Serves one named pipe, so that the tests can give kestrune.exe a pipe as
// its font file under wine:
//
//     pipe NAME OUTPUT
//
// Creates \\.\pipe\NAME, one instance that a client may only write to, and
// says "ready" on standard output once a client may open it. It takes one
// client, reads until that client closes its end and writes what it got
// into the file OUTPUT. Exits with 0 once OUTPUT is written, 1 when
// something fails, and 2 when no client has come and gone within 30 s.
#include <windows.h>

#include <cstdio>

namespace {

constexpr DWORD PipeBuffer = 4096;
constexpr DWORD Patience = 30000;
constexpr UINT TimedOut = 2;
char Received[1 << 20];

DWORD WINAPI GiveUp(LPVOID /*Unused*/)
{
    Sleep(Patience);
    ExitProcess(TimedOut);
}

// Reads from Pipe until its client closes: how many bytes came, or -1 on a
// failure other than the client's close.
long ReadAll(HANDLE Pipe)
{
    DWORD Used = 0;
    for (;;) {
        DWORD Got = 0;
        if (ReadFile(Pipe, Received + Used, sizeof Received - Used, &Got, nullptr) == 0)
            return GetLastError() == ERROR_BROKEN_PIPE ? static_cast<long>(Used) : -1;
        Used += Got;
        if (Used == sizeof Received)
            return -1;
    }
}

}  // namespace

int wmain(int Count, wchar_t **Vector)
{
    if (Count != 3)
        return 1;
    wchar_t Name[MAX_PATH];
    if (_snwprintf(Name, MAX_PATH, L"\\\\.\\pipe\\%ls", Vector[1]) < 0)
        return 1;
    const HANDLE Pipe = CreateNamedPipeW(Name, PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                         PipeBuffer, PipeBuffer, 0, nullptr);
    if (Pipe == INVALID_HANDLE_VALUE)
        return 1;
    if (CreateThread(nullptr, 0, GiveUp, nullptr, 0, nullptr) == nullptr)
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    if (ConnectNamedPipe(Pipe, nullptr) == 0 && GetLastError() != ERROR_PIPE_CONNECTED)
        return 1;
    const long Length = ReadAll(Pipe);
    CloseHandle(Pipe);
    if (Length < 0)
        return 1;
    std::FILE *Output = _wfopen(Vector[2], L"wb");
    if (Output == nullptr)
        return 1;
    const bool Written = std::fwrite(Received, 1, static_cast<size_t>(Length), Output) ==
                         static_cast<size_t>(Length);
    return std::fclose(Output) == 0 && Written ? 0 : 1;
}
