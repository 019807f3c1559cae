// What differs between the hosts the program runs on: its standard streams,
// the encoding of its arguments, how files are opened and told apart, and
// how a message reaches the user. Each host has one source file beside this
// one (posix.cpp, windows.cpp, dos.cpp); output_policy.cpp holds the policy for
// opening an output file, once for every host, plain_arguments.cpp the
// arguments of the hosts that pass them through unchanged, and
// posix_convert.cpp and windows_convert.cpp what kestrune-convert alone
// needs of its host: its threads, and on Unix its messages held back.
#ifndef KESTRUNE_PORT_H
#define KESTRUNE_PORT_H

#include <cstddef>
#include <cstdio>

// Readies the process before it opens anything. Each standard stream that is
// closed is filled with something that is no file (on Unix one end of a pipe
// of the program's own), so that neither of the program's files can take a
// stream's place and receive its messages, and a message to it is lost.
// Where the host would kill the process for a write to a broken pipe or past
// a file-size limit, that write fails instead. False when a closed stream
// could not be filled.
bool PrepareProcess();

// The arguments as the program uses them, each in the encoding its file
// names and messages take (UTF-8 wherever the host has a choice; on Windows
// WTF-8, which keeps a lone surrogate of a name too). Count is updated to
// their number: 0 when the host cannot hand them over whole, which ends the
// run with the usage.
char **ProgramArguments(int *Count, char **Vector);

enum class IdentityKind {
    File,          // Bytes tell the file apart from every other
    Unknown,       // a file whose identity could not be read: it may be any
    Unresolvable,  // a name the host cannot resolve to a file
    // The kinds from here on are never another file's twin.
    NotAFile,  // a device or a pipe
    Absent,    // a name that leads to no file yet
};

// A file as the host tells files apart: on Unix its device and inode, on
// Windows its volume's serial number and its index there, on DOS its full
// name in one form. A host whose files are told by name, DOS, where a link
// on the host of a mounted folder gives one file two names, adds what it
// can read of the open file (Traits): two open files that agree in it count
// as one file.
constexpr std::size_t MaxIdentity = 128;
constexpr std::size_t MaxTraits = 136;
struct FileIdentity {
    IdentityKind Kind;
    bool HasLength;  // a disk file with bytes, which opening for writing must empty
    std::size_t Length;
    unsigned char Bytes[MaxIdentity];
    std::size_t TraitsLength;  // 0: none read, as for a name only looked up
    unsigned char Traits[MaxTraits];
};

// Opens Name for binary reading and tells which file it is: nullptr when it
// cannot be opened or is not a file that can be read, such as a folder.
std::FILE *OpenInputFile(const char *Name, FileIdentity *Identity);

enum class OutputOpen {
    Created,  // *Output is the file, open for binary writing and empty
    ToEmpty,  // *Output is the file, open for binary writing, not yet emptied
    Free,     // the name was looked up only, and nothing stands against it
    IsKept,   // the name leads to one of the files kept; nothing was touched
    Failed,   // the file could not be created or emptied, or is no place
              // for output, such as a closed standard stream's filler
};

// The files an output may never be: the input, and in a program that
// creates more than one output, those opened before it. Met tells which
// one an output met.
struct KeptFiles {
    const FileIdentity *Files;
    std::size_t Count;
};

// Whether two identities may be one file: a file whose identity cannot be
// told may be any.
bool MayBeSameFile(const FileIdentity &Left, const FileIdentity &Right);

// The lookup that opening an output begins with, alone: Free, IsKept or
// Failed, with nothing opened, and in *Named which file the name leads to
// now (Absent when none). A program that creates more than one output
// checks every name first, so that the refusal of one leaves the others as
// they were.
OutputOpen CheckOutputName(const char *Name, KeptFiles Kept, std::size_t *Met, FileIdentity *Named);

// Opens Name for binary writing, creating it when it does not exist but
// emptying nothing: ToEmpty, with *Identity the file opened, once it is known
// to be none of the files kept. A disk file whose identity cannot be told
// counts as a kept one.
OutputOpen OpenOutputFile(const char *Name, KeptFiles Kept, std::size_t *Met,
                          FileIdentity *Identity, std::FILE **Output);
// OpenOutputFile without its lookup, for a name that CheckOutputName found
// Free just before, against the same files kept: the check on the file
// opened still refuses a name that has come to lead to one of them since.
OutputOpen OpenCheckedOutputFile(const char *Name, KeptFiles Kept, std::size_t *Met,
                                 FileIdentity *Identity, std::FILE **Output);

// Empties the output that OpenOutputFile opened as Identity: false when it
// could not be emptied.
bool EmptyOutputFile(std::FILE *Output, const FileIdentity &Identity);

// Opens and empties Name for a program with one output: Created, or why
// not. Input is the file it may never be.
OutputOpen CreateOutputFile(const char *Name, const FileIdentity &Input, std::FILE **Output);

// Closes an output file: true only when every byte written reached it, the
// last buffered ones by this close.
bool CloseOutputFile(std::FILE *Output);

// A stream that holds what is written to it until it is read back, for
// bytes on their way from one reader to another within the run: opened for
// writing and reading, and used again from its start (rewind) for the next
// bytes. Memory, Room bytes, is where a host may keep them, which must
// outlive the stream; Room is the most it takes. nullptr when none can be
// made.
std::FILE *OpenScratchStream(unsigned char *Memory, std::size_t Room);

// Whether Name leads to a folder, which it can list.
bool IsFolderName(const char *Name);

// Called with each entry a folder or a pattern gives: its name (an entry's
// own name, or a pattern's match as typed, its folder part kept), whether it
// is a folder, and the caller's Context.
using EntryVisitor = void (*)(const char *Name, bool IsFolder, void *Context);

// Calls Visit for each entry of the folder Name but . and .., in the order
// the host lists them. A link to a folder is not a folder here, so that no
// walk through them can run in a circle. False when the folder could not be
// read.
bool ListFolder(const char *Name, EntryVisitor Visit, void *Context);

// Where the shells do not expand patterns (Windows: * and ? in the last
// component), calls Visit with each name that Name matches; with Name itself
// once on the hosts whose shells expand them, for a name without a pattern,
// and for a pattern that matches nothing.
void ExpandPattern(const char *Name, EntryVisitor Visit, void *Context);

// Creates the folder Name, or finds it there: false when there is no folder
// by that name afterwards.
bool MakeFolder(const char *Name);

// Whether standard error is a terminal that a user watches, where a line may
// be written over again.
bool ErrorIsTerminal();

// Where Name's last component starts, as the host parts a path: after the
// last /, and on Windows the last \ or a drive's colon too.
const char *BaseName(const char *Name);

// What the host puts between a folder's name and the name of an entry in
// it when it joins the two, as its own programs show a path: a slash on
// Unix, a backslash on Windows.
const char *FolderSeparator();

// Writes Length bytes of UTF-8 text to standard output as the host shows
// it: on a Windows console through its wide output, which shows every
// character whatever the console's code page; elsewhere the bytes, each
// line end CR LF on Windows. True when every byte went out.
bool PrintText(const char *Text, std::size_t Length);

// Writes one message to standard error, formatted as printf does. A message
// that cannot reach standard error is lost; nothing else changes.
void Message(const char *Format, ...) __attribute__((format(printf, 1, 2)));

// --- For kestrune-convert, which writes its outputs beside its main thread --

// Messages kept back, in the order written, so that those of one input go
// out only once everything told before them has: Text, of Room bytes,
// holds Length of them. A message that does not fit calls Full, which sends
// out what is kept, and goes out itself at once.
struct MessageHold {
    char *Text;
    std::size_t Room;
    std::size_t Length;
    void (*Full)(void *Context);
    void *Context;
};

// Keeps every message from here on in Hold, until another hold is given;
// nullptr writes them out at once again. Only the main thread writes
// messages.
void HoldMessages(MessageHold *Hold);

// Writes out the messages Hold keeps, as Message would have, and empties it.
void SendHeldMessages(MessageHold &Hold);

// The threads beside the main one, each running Work with its own Context,
// and one lock and one condition that they and the main thread share.
constexpr int ThreadsMost = 8;
using ThreadWork = void (*)(void *Context);
// Starts up to Count (at most ThreadsMost) threads, the Nth with
// Contexts[N]: how many started.
int StartThreads(int Count, ThreadWork Work, void *const *Contexts);
// Waits until each thread started has returned.
void JoinThreads();
void LockShared();
void UnlockShared();
// What a thread waits for under the lock, each its own condition.
constexpr int SharedConditions = 2;
// Under the lock: gives it up until another thread wakes Condition, then
// takes it again. It may return sooner, so the caller looks again.
void AwaitShared(int Condition);
// Under the lock: wakes one thread waiting for Condition, if any.
void WakeShared(int Condition);

#endif
