// What kestrune-convert alone needs of the Windows host, apart so that
// kestrune links nothing of it: the threads beside the main one (its held
// messages are windows.cpp's, beside the messages they hold).
#include <windows.h>

#include "port.h"

namespace {

HANDLE Threads[ThreadsMost];
int ThreadCount = 0;
SRWLOCK Shared = SRWLOCK_INIT;
CONDITION_VARIABLE Changed[SharedConditions] = {CONDITION_VARIABLE_INIT, CONDITION_VARIABLE_INIT};

struct Start {
    ThreadWork Work;
    void *Context;
};
Start Starts[ThreadsMost];

DWORD WINAPI RunThread(void *Context)
{
    const Start &Own = *static_cast<const Start *>(Context);
    Own.Work(Own.Context);
    return 0;
}

}  // namespace

int StartThreads(int Count, ThreadWork Work, void *const *Contexts)
{
    while (ThreadCount < Count && ThreadCount < ThreadsMost) {
        Starts[ThreadCount] = {Work, Contexts[ThreadCount]};
        Threads[ThreadCount] =
            CreateThread(nullptr, 0, RunThread, &Starts[ThreadCount], 0, nullptr);
        if (Threads[ThreadCount] == nullptr)
            break;
        ++ThreadCount;
    }
    return ThreadCount;
}

void JoinThreads()
{
    for (; ThreadCount > 0; --ThreadCount) {
        WaitForSingleObject(Threads[ThreadCount - 1], INFINITE);
        CloseHandle(Threads[ThreadCount - 1]);
    }
}

void LockShared()
{
    AcquireSRWLockExclusive(&Shared);
}

void UnlockShared()
{
    ReleaseSRWLockExclusive(&Shared);
}

void AwaitShared(int Condition)
{
    SleepConditionVariableSRW(&Changed[Condition], &Shared, INFINITE, 0);
}

void WakeShared(int Condition)
{
    WakeConditionVariable(&Changed[Condition]);
}
