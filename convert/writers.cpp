// The outputs written beside the main thread, for the folder form: the main
// thread takes each input in, checks and creates its outputs and tells what
// it does, in the order of the inputs, as it would alone; a few writers
// compute the fonts and write and close the files it created. What the
// main thread tells is held back with the input's outputs, and goes out
// once they are written, after what the writers found of them, so that
// every message stands where it would without them.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "conversion.h"
#include "formats.h"
#include "port.h"

namespace {

constexpr int WriterCount = 4;
// The inputs whose outputs may be on their way at once, each with its
// files open: few enough that a host's least limit on open files (512
// streams in msvcrt) holds them all.
constexpr std::size_t SlotCount = std::size_t{4} * WriterCount;
// The names of one input's outputs and the messages held with them; an
// input whose names take more is written by the main thread, and a message
// that does not fit sends out what is held before it.
constexpr std::size_t SlotNamesRoom = 8192;
constexpr std::size_t SlotMessagesRoom = 16384;

enum class SlotState {
    Open,     // the messages told now are held in it
    Queued,   // its outputs wait for a writer
    Writing,  // a writer has them
    Done,     // its outputs are written; its messages wait for their turn
};

// One input's outputs, and the messages told before them since the slot
// before's.
struct Slot {
    SlotState State;
    bool HasJob;
    OutputJob Job;
    unsigned char Glyphs[RawLengthMost];
    OutputFile Outputs[OutputsMost];
    std::FILE *Files[OutputsMost];
    char Names[SlotNamesRoom];
    char MessageText[SlotMessagesRoom];
    MessageHold Held;
};

// Slots[Number % SlotCount] for each number from Oldest, the first whose
// messages have not gone out, up to Current, the one open.
Slot Slots[SlotCount];
std::size_t Oldest = 0;
std::size_t Current = 0;
bool Running = false;
bool Stopping = false;

// What each waits for under the lock, and who waits: a writer is woken only
// when one waits, and the main thread only when it waits.
constexpr int OutputsQueued = 0;
constexpr int OutputsWritten = 1;
int WritersWaiting = 0;
bool MainWaiting = false;
// The slots queued and not yet taken. A writer that waits is woken once a
// few are, so that it takes them one after the other, not one a wake.
std::size_t QueuedCount = 0;
constexpr std::size_t WakeBatch = 4;
bool AnyFailed = false;

// Each writer's own buffer, and its number as its context.
unsigned char WriterBuffers[WriterCount][OutputRoomMost];
int WriterNumbers[WriterCount];

Slot &SlotNumbered(std::size_t Number)
{
    return Slots[Number % SlotCount];
}

// Under the lock: the oldest slot whose outputs wait for a writer, or
// nullptr.
Slot *NextQueued()
{
    for (std::size_t Number = Oldest; Number < Current; ++Number)
        if (SlotNumbered(Number).State == SlotState::Queued)
            return &SlotNumbered(Number);
    return nullptr;
}

void Write(void *Context)
{
    unsigned char *Buffer = WriterBuffers[*static_cast<int *>(Context)];
    LockShared();
    for (;;) {
        Slot *Taken = NextQueued();
        if (Taken == nullptr && Stopping)
            break;
        if (Taken == nullptr) {
            ++WritersWaiting;
            AwaitShared(OutputsQueued);
            --WritersWaiting;
            continue;
        }
        Taken->State = SlotState::Writing;
        --QueuedCount;
        UnlockShared();
        WriteJob(Taken->Job, Buffer, OutputRoomMost);
        LockShared();
        Taken->State = SlotState::Done;
        if (MainWaiting)
            WakeShared(OutputsWritten);
    }
    UnlockShared();
}

void SendHeldBefore(void *Context);

void OpenSlot(Slot &Opened)
{
    Opened.State = SlotState::Open;
    Opened.HasJob = false;
    Opened.Held = {Opened.MessageText, sizeof Opened.MessageText, 0, SendHeldBefore, nullptr};
    HoldMessages(&Opened.Held);
}

// Sends out the oldest slot's messages and what its writer found, once its
// outputs are written, waiting for them when Wait, and frees it: false when
// they are not written yet.
bool SendOldest(bool Wait)
{
    Slot &Sent = SlotNumbered(Oldest);
    LockShared();
    MainWaiting = Wait;
    if (Wait && Sent.State == SlotState::Queued && WritersWaiting > 0)
        WakeShared(OutputsQueued);
    while (Wait && Sent.State != SlotState::Done)
        AwaitShared(OutputsWritten);
    MainWaiting = false;
    const bool Written = Sent.State == SlotState::Done;
    // The writers look for work from Oldest on; the slot is the main
    // thread's alone from here until it opens it again.
    if (Written)
        ++Oldest;
    UnlockShared();
    if (!Written)
        return false;
    HoldMessages(nullptr);
    SendHeldMessages(Sent.Held);
    if (Sent.HasJob && !TellJob(Sent.Job))
        AnyFailed = true;
    std::fflush(stderr);
    HoldMessages(&SlotNumbered(Current).Held);
    return true;
}

// A message that does not fit the open slot: everything told before it,
// the messages of the slots before and the open one's, goes out first.
void SendHeldBefore(void * /*Context*/)
{
    while (Oldest < Current)
        SendOldest(true);
    SendHeldMessages(SlotNumbered(Current).Held);
    std::fflush(stderr);
}

// Keeps Name in Text from Used on: where, or nullptr when it does not fit.
const char *KeepSlotName(char *Text, std::size_t &Used, const char *Name)
{
    const std::size_t Length = std::strlen(Name) + 1;
    if (Length > SlotNamesRoom - Used)
        return nullptr;
    char *Kept = Text + Used;
    std::memcpy(Kept, Name, Length);
    Used += Length;
    return Kept;
}

// Copies Job's names into the open slot, with the outputs that name them:
// false when they do not fit.
bool KeepOutputs(Slot &Into, const OutputJob &Job)
{
    std::size_t Used = 0;
    for (std::size_t Index = 0; Index < Job.Count; ++Index) {
        const OutputFile &Output = Job.Outputs[Index];
        const char *Name = KeepSlotName(Into.Names, Used, Output.Name);
        const char *Stem = KeepSlotName(Into.Names, Used, Output.Stem);
        if (Name == nullptr || Stem == nullptr)
            return false;
        Into.Outputs[Index] = {Name, Output.Format, Stem};
        Into.Files[Index] = Job.Files[Index];
    }
    return true;
}

}  // namespace

// Starts the writers, and holds every message from here on: if none
// starts, the main thread writes every output itself.
void StartWriters()
{
    Oldest = Current = QueuedCount = 0;
    Stopping = AnyFailed = false;
    void *Contexts[WriterCount];
    for (int Number = 0; Number < WriterCount; ++Number) {
        WriterNumbers[Number] = Number;
        Contexts[Number] = &WriterNumbers[Number];
    }
    Running = StartThreads(WriterCount, Write, Contexts) > 0;
    if (Running)
        OpenSlot(SlotNumbered(Current));
}

// Hands Job's outputs, and the messages told before them, to the writers,
// its names and glyphs copied, and opens the next slot for the messages
// after: false when the main thread is to write them, the writers not
// running or its names too long for a slot.
bool HandOffJob(const OutputJob &Job)
{
    Slot &Handed = SlotNumbered(Current);
    if (!Running || !KeepOutputs(Handed, Job))
        return false;
    const auto GlyphBytes = static_cast<std::size_t>(Job.Height) * RawGlyphCount;
    std::memcpy(Handed.Glyphs, Job.Glyphs, GlyphBytes);
    Handed.Job = Job;
    Handed.Job.Glyphs = Handed.Glyphs;
    Handed.Job.Outputs = Handed.Outputs;
    Handed.Job.Files = Handed.Files;
    Handed.HasJob = true;
    LockShared();
    Handed.State = SlotState::Queued;
    ++Current;
    if (++QueuedCount >= WakeBatch && WritersWaiting > 0)
        WakeShared(OutputsQueued);
    UnlockShared();
    while (Oldest < Current && SendOldest(false)) {
    }
    if (Current - Oldest == SlotCount)
        SendOldest(true);
    OpenSlot(SlotNumbered(Current));
    return true;
}

// Waits for every output handed off, sends out every message held and stops
// the writers: true when every output they had was written whole.
bool FinishWriters()
{
    if (!Running)
        return true;
    while (Oldest < Current)
        SendOldest(true);
    HoldMessages(nullptr);
    SendHeldMessages(SlotNumbered(Current).Held);
    LockShared();
    Stopping = true;
    for (int Writer = 0; Writer < WriterCount; ++Writer)
        WakeShared(OutputsQueued);
    UnlockShared();
    JoinThreads();
    Running = false;
    return !AnyFailed;
}
