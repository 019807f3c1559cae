// What kestrune-convert alone needs of the Unix host, apart so that
// kestrune links nothing of it: messages held back, and the threads beside
// the main one.
#include <pthread.h>

#include <cstdarg>
#include <cstdio>

#include "host.h"
#include "port.h"

namespace {

// The messages kept back, or nullptr when each goes out at once.
MessageHold *Held = nullptr;

// Formats the message at the end of the held text: false when it does not
// fit, once everything held before it has gone out.
__attribute__((format(printf, 1, 0))) bool KeepMessage(const char *Format, va_list Arguments)
{
    const std::size_t Left = Held->Room - Held->Length;
    // clang's analyzer takes the va_list that Message has just set up for
    // an uninitialized one.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    const int Length = std::vsnprintf(Held->Text + Held->Length, Left, Format, Arguments);
    if (Length >= 0 && static_cast<std::size_t>(Length) < Left) {
        Held->Length += static_cast<std::size_t>(Length);
        return true;
    }
    Held->Full(Held->Context);
    return false;
}

pthread_t Threads[ThreadsMost];
int ThreadCount = 0;
pthread_mutex_t Shared = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t Changed[SharedConditions] = {PTHREAD_COND_INITIALIZER, PTHREAD_COND_INITIALIZER};

struct Start {
    ThreadWork Work;
    void *Context;
};
Start Starts[ThreadsMost];

void *RunThread(void *Context)
{
    const Start &Own = *static_cast<const Start *>(Context);
    Own.Work(Own.Context);
    return nullptr;
}

}  // namespace

void HoldMessages(MessageHold *Hold)
{
    Held = Hold;
    KeepMessagesWith(Hold != nullptr ? KeepMessage : nullptr);
}

void SendHeldMessages(MessageHold &Hold)
{
    std::fwrite(Hold.Text, 1, Hold.Length, stderr);
    Hold.Length = 0;
}

int StartThreads(int Count, ThreadWork Work, void *const *Contexts)
{
    while (ThreadCount < Count && ThreadCount < ThreadsMost) {
        Starts[ThreadCount] = {Work, Contexts[ThreadCount]};
        if (pthread_create(&Threads[ThreadCount], nullptr, RunThread, &Starts[ThreadCount]) != 0)
            break;
        ++ThreadCount;
    }
    return ThreadCount;
}

void JoinThreads()
{
    for (; ThreadCount > 0; --ThreadCount)
        pthread_join(Threads[ThreadCount - 1], nullptr);
}

void LockShared()
{
    pthread_mutex_lock(&Shared);
}

void UnlockShared()
{
    pthread_mutex_unlock(&Shared);
}

void AwaitShared(int Condition)
{
    pthread_cond_wait(&Changed[Condition], &Shared);
}

void WakeShared(int Condition)
{
    pthread_cond_signal(&Changed[Condition]);
}
