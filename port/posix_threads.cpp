// The threads beside the main one on Unix, for kestrune-convert alone, so
// that kestrune links nothing of them.
#include <pthread.h>

#include "port.h"

namespace {

// Only the first ThreadCount entries hold threads still to be joined.
pthread_t Threads[ThreadsMost];
int ThreadCount = 0;
pthread_mutex_t Shared = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t Changed[SharedConditions] = {PTHREAD_COND_INITIALIZER, PTHREAD_COND_INITIALIZER};

struct Start {
    ThreadWork Work;
    void *Context;
};
// Each thread reads its own entry through a pointer, perhaps after StartThreads has returned, so
// the entries cannot be locals there.
Start Starts[ThreadsMost];

void *RunThread(void *Context)
{
    const Start &Own = *static_cast<const Start *>(Context);
    Own.Work(Own.Context);
    return nullptr;
}

}  // namespace

int StartThreads(int Count, ThreadWork Work, void *const *Contexts)
{
    // Count is a total, not an addition: with 2 threads running, a Count of 4 starts two more, on
    // Contexts[2] and Contexts[3].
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
    // The caller must hold Shared, which is released during the sleep and held again on return. A
    // wait can end without a wake, so the caller has to test its state again.
    pthread_cond_wait(&Changed[Condition], &Shared);
}

void WakeShared(int Condition)
{
    // Wakes at least one waiter, if there is one; a wake that finds none is not remembered.
    pthread_cond_signal(&Changed[Condition]);
}
