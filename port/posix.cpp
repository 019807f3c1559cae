// The host layer for Linux and other Unix systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

bool SameFile(const struct stat &Left, const struct stat &Right)
{
    return Left.st_dev == Right.st_dev && Left.st_ino == Right.st_ino;
}

bool IsFilledStream(const struct stat &Named)
{
    for (int Filler = 0; Filler < FillerCount; ++Filler)
        if (SameFile(Fillers[Filler], Named))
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

std::FILE *OpenComFile(const char *VennaretComFile)
{
    std::FILE *VennaretCom = std::fopen(VennaretComFile, "rb");
    if (VennaretCom == nullptr)
        return nullptr;
    // Unix opens a folder for reading, but it holds no bytes to read.
    struct stat ComStat {};
    if (fstat(fileno(VennaretCom), &ComStat) != 0 || S_ISDIR(ComStat.st_mode)) {
        std::fclose(VennaretCom);
        return nullptr;
    }
    return VennaretCom;
}

FontFileOpen CreateFontFile(const char *FontFile, std::FILE *VennaretCom,
                            const char * /*VennaretComFile*/, std::FILE **Font)
{
    struct stat ComStat {};
    if (fstat(fileno(VennaretCom), &ComStat) != 0)
        return FontFileOpen::IsComFile;
    // A name that leads to the COM file is refused before anything is
    // opened for writing, whether or not the COM file could be. This lookup
    // can only lead to a refusal, so a name that changes after it does no
    // harm; the check on the open file below is the one that guards.
    // A name that leads to a filled stream (/dev/stdout with standard
    // output closed) is refused the same way: its opening might wait for a
    // reader that never comes, and what it took would be lost.
    struct stat NamedStat {};
    const bool Named = stat(FontFile, &NamedStat) == 0;
    if (Named && SameFile(ComStat, NamedStat))
        return FontFileOpen::IsComFile;
    if (Named && IsFilledStream(NamedStat))
        return FontFileOpen::Failed;

    // One open, and the checks on what it opened: the name is looked up
    // only once, so it cannot come to mean another file between the check
    // and the write.
    const int FontFd = open(FontFile, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
    if (FontFd < 0)
        return FontFileOpen::Failed;
    struct stat FontStat {};
    if (fstat(FontFd, &FontStat) != 0 || SameFile(ComStat, FontStat)) {
        close(FontFd);
        return FontFileOpen::IsComFile;
    }
    // The stream comes before the emptying, so that every failure leaves
    // an old font as it was.
    *Font = fdopen(FontFd, "wb");
    if (*Font == nullptr) {
        close(FontFd);
        return FontFileOpen::Failed;
    }
    // A device or a pipe is written as it is; only a file has a length.
    if (S_ISREG(FontStat.st_mode) && ftruncate(FontFd, 0) != 0) {
        std::fclose(*Font);
        *Font = nullptr;
        return FontFileOpen::Failed;
    }
    return FontFileOpen::Opened;
}
