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

// Fills the closed descriptor Stream, every lower one being open: open and
// dup take the lowest free descriptor. Without a null device that may be
// opened, a copy of another standard stream does, since the program never
// reads standard input nor writes standard output: only the slot's being
// taken matters.
bool FillStream(int Stream)
{
    if (open("/dev/null", Stream == STDIN_FILENO ? O_RDONLY : O_WRONLY) == Stream)
        return true;
    for (int Open = STDIN_FILENO; Open <= STDERR_FILENO; ++Open)
        if (Open != Stream && !IsClosed(Open))
            return dup(Open) == Stream;
    return false;
}

bool SameFile(const struct stat &Left, const struct stat &Right)
{
    return Left.st_dev == Right.st_dev && Left.st_ino == Right.st_ino;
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
    struct stat NamedStat {};
    if (stat(FontFile, &NamedStat) == 0 && SameFile(ComStat, NamedStat))
        return FontFileOpen::IsComFile;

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
    // A device or a pipe is written as it is; only a file has a length.
    if (S_ISREG(FontStat.st_mode) && ftruncate(FontFd, 0) != 0) {
        close(FontFd);
        return FontFileOpen::Failed;
    }
    *Font = fdopen(FontFd, "wb");
    if (*Font == nullptr) {
        close(FontFd);
        return FontFileOpen::Failed;
    }
    return FontFileOpen::Opened;
}
