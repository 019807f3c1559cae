// The host layer for Linux and other Unix systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "host.h"
#include "port.h"

namespace {

bool IsClosed(int Stream)
{
    return fcntl(Stream, F_GETFD) == -1 && errno == EBADF;
}

// What fills each closed standard stream, known by its identity: a font
// file that leads to one of them would vanish into it.
struct stat Fillers[STDERR_FILENO + 1];
int FillerCount = 0;

// Fills the closed descriptor Stream with one end of a new pipe whose other
// end is closed at once: standard input then reads as empty, and a write to
// standard output or error fails (SIGPIPE being ignored). A pipe has no
// name, so no file, and nothing a strange /dev/null may be, can take a
// stream's place. dup2 onto Stream closes whichever end stands there.
bool FillStream(int Stream)
{
    int Ends[2];
    if (pipe(Ends) != 0)
        return false;
    const int Kept = Stream == STDIN_FILENO ? Ends[0] : Ends[1];
    const int Dropped = Stream == STDIN_FILENO ? Ends[1] : Ends[0];
    if (Kept != Stream && (dup2(Kept, Stream) != Stream || close(Kept) != 0))
        return false;
    if (Dropped != Stream)
        close(Dropped);
    return fstat(Stream, &Fillers[FillerCount++]) == 0;
}

// The identity of the file that Stat describes, as the output policy
// compares it: its device and inode. A disk file with nothing in it has
// nothing to empty: emptying it all the same would cost the whole run, on
// ext4, a write to the disk at each close, as for a file rewritten in place.
void TakeIdentity(const struct stat &Stat, FileIdentity *Into)
{
    Into->Kind = IdentityKind::File;
    Into->HasLength = S_ISREG(Stat.st_mode) && Stat.st_size != 0;
    Into->Length = sizeof Stat.st_dev + sizeof Stat.st_ino;
    std::memcpy(Into->Bytes, &Stat.st_dev, sizeof Stat.st_dev);
    std::memcpy(Into->Bytes + sizeof Stat.st_dev, &Stat.st_ino, sizeof Stat.st_ino);
}

bool IsFilledStream(const struct stat &Named)
{
    for (int Filler = 0; Filler < FillerCount; ++Filler)
        if (Fillers[Filler].st_dev == Named.st_dev && Fillers[Filler].st_ino == Named.st_ino)
            return true;
    return false;
}

}  // namespace

bool PrepareProcess()
{
    // A font file or standard error that is a pipe whose reader has gone, or
    // a font past the file-size limit, must fail the write, not kill the run.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    for (int Stream = STDIN_FILENO; Stream <= STDERR_FILENO; ++Stream)
        if (IsClosed(Stream) && !FillStream(Stream))
            return false;
    return true;
}

std::FILE *OpenInputFile(const char *Name, FileIdentity *Identity)
{
    // A name that leads to a filled stream (/dev/stdout with standard output
    // closed) is no file to read: its reading would wait for ever on the
    // program's own pipe, or take back the program's own messages. It is
    // refused before it is opened, since opening one end of a pipe may wait
    // for the other, and again once open, should the name have changed. With
    // no stream filled, as in almost every run, there is nothing to look up.
    struct stat NamedStat {};
    if (FillerCount > 0 && stat(Name, &NamedStat) == 0 && IsFilledStream(NamedStat))
        return nullptr;
    std::FILE *Input = std::fopen(Name, "rb");
    if (Input == nullptr)
        return nullptr;
    // Unix opens a folder for reading, but it holds no bytes to read.
    struct stat InputStat {};
    if (fstat(fileno(Input), &InputStat) != 0 || S_ISDIR(InputStat.st_mode) ||
        IsFilledStream(InputStat)) {
        std::fclose(Input);
        return nullptr;
    }
    TakeIdentity(InputStat, Identity);
    return Input;
}

NameLookup LookUpName(const char *Name, FileIdentity *Into)
{
    struct stat NamedStat {};
    if (stat(Name, &NamedStat) != 0)
        return NameLookup::Nothing;
    // A name that leads to a filled stream (/dev/stdout with standard output
    // closed) can take no output: its opening might wait for a reader that
    // never comes, and what it took would be lost.
    if (IsFilledStream(NamedStat))
        return NameLookup::Refused;
    TakeIdentity(NamedStat, Into);
    return NameLookup::Found;
}

std::FILE *OpenForWriting(const char *Name, FileIdentity *Identity)
{
    const int Descriptor = open(Name, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
    if (Descriptor < 0)
        return nullptr;
    std::FILE *Output = fdopen(Descriptor, "wb");
    if (Output == nullptr) {
        close(Descriptor);
        return nullptr;
    }
    struct stat OutputStat {};
    if (fstat(Descriptor, &OutputStat) == 0)
        TakeIdentity(OutputStat, Identity);
    else
        Identity->Kind = IdentityKind::Unknown;
    return Output;
}

bool EmptyFile(std::FILE *Output)
{
    return ftruncate(fileno(Output), 0) == 0;
}

const char *BaseName(const char *Name)
{
    const char *Slash = std::strrchr(Name, '/');
    return Slash != nullptr ? Slash + 1 : Name;
}

bool PrintText(const char *Text, std::size_t Length)
{
    return std::fwrite(Text, 1, Length, stdout) == Length && std::fflush(stdout) == 0;
}

std::FILE *OpenScratchStream(unsigned char *Memory, std::size_t Room)
{
    return fmemopen(Memory, Room, "w+");
}

bool IsFolderName(const char *Name)
{
    struct stat NamedStat {};
    return stat(Name, &NamedStat) == 0 && S_ISDIR(NamedStat.st_mode);
}

const char *FolderSeparator()
{
    return "/";
}

bool ListFolder(const char *Name, EntryVisitor Visit, void *Context)
{
    DIR *Folder = opendir(Name);
    if (Folder == nullptr)
        return false;
    const int FolderDescriptor = dirfd(Folder);
    for (const dirent *Entry = readdir(Folder); Entry != nullptr; Entry = readdir(Folder)) {
        const char *Own = Entry->d_name;
        if (std::strcmp(Own, ".") == 0 || std::strcmp(Own, "..") == 0)
            continue;
        bool IsFolder = Entry->d_type == DT_DIR;
        // Some file systems leave the kind to a lookup of its own.
        struct stat EntryStat {};
        if (Entry->d_type == DT_UNKNOWN &&
            fstatat(FolderDescriptor, Own, &EntryStat, AT_SYMLINK_NOFOLLOW) == 0)
            IsFolder = S_ISDIR(EntryStat.st_mode);
        Visit(Own, IsFolder, Context);
    }
    closedir(Folder);
    return true;
}

void ExpandPattern(const char *Name, EntryVisitor Visit, void *Context)
{
    // The shell has expanded every pattern already.
    Visit(Name, IsFolderName(Name), Context);
}

bool MakeFolder(const char *Name)
{
    return mkdir(Name, 0777) == 0 || IsFolderName(Name);
}

bool ErrorIsTerminal()
{
    return isatty(STDERR_FILENO) != 0;
}

namespace {

MessageKeeper KeepHeldMessage = nullptr;

}  // namespace

void KeepMessagesWith(MessageKeeper Keeper)
{
    KeepHeldMessage = Keeper;
}

void Message(const char *Format, ...)
{
    va_list Arguments;
    va_start(Arguments, Format);
    va_list Again;
    va_copy(Again, Arguments);
    if (KeepHeldMessage == nullptr || !KeepHeldMessage(Format, Arguments)) {
        // clang's analyzer takes the va_list that va_copy has just set up
        // for an uninitialized one.
        // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
        std::vfprintf(stderr, Format, Again);
    }
    va_end(Again);
    va_end(Arguments);
}
