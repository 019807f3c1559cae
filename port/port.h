// What differs between the hosts the program runs on: its standard streams,
// the encoding of its arguments, how files are opened and told apart, and
// how a message reaches the user. Each host has one source file beside this
// one (posix.cpp, windows.cpp, dos.cpp); output.cpp holds the policy for
// opening an output file, once for every host, and args_and_messages.cpp
// the arguments and messages of the hosts that pass them through unchanged.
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
    NotAFile,      // a device or a pipe, which is never another file's twin
    Unknown,       // a file whose identity could not be read: it may be any
    Unresolvable,  // a name the host cannot resolve to a file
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
    bool HasLength;  // a disk file, which opening for writing must empty
    std::size_t Length;
    unsigned char Bytes[MaxIdentity];
    std::size_t TraitsLength;  // 0: none read, as for a name only looked up
    unsigned char Traits[MaxTraits];
};

// Opens Name for binary reading and tells which file it is: nullptr when it
// cannot be opened or is not a file that can be read, such as a folder.
std::FILE *OpenInputFile(const char *Name, FileIdentity *Identity);

enum class OutputOpen {
    Opened,   // *Output is the file, open for binary writing and empty
    Free,     // the name was looked up only, and nothing stands against it
    IsInput,  // the name leads to the input file; nothing was touched
    Failed,   // the file could not be created or emptied, or is no place
              // for output, such as a closed standard stream's filler
};

// Opens Name for binary writing, creating it when it does not exist and
// emptying it only once it is known not to be the input file, whose
// identity is Input. A disk file whose identity cannot be told counts as the
// input file.
OutputOpen CreateOutputFile(const char *Name, const FileIdentity &Input, std::FILE **Output);

// Closes an output file: true only when every byte written reached it, the
// last buffered ones by this close.
bool CloseOutputFile(std::FILE *Output);

// The lookup that CreateOutputFile begins with, alone: Free, IsInput or
// Failed, with nothing opened. A program that creates more than one output
// checks every name first, so that the refusal of one leaves the others as
// they were.
OutputOpen CheckOutputName(const char *Name, const FileIdentity &Input);

// Writes one message to standard error, formatted as printf does. A message
// that cannot reach standard error is lost; nothing else changes.
void Message(const char *Format, ...) __attribute__((format(printf, 1, 2)));

#endif
