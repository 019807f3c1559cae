// The host layer for Linux and other Unix systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

#include "port.h"

bool OpenStandardStreams()
{
    // open takes the lowest free descriptor, so filling 0, 1 and 2 in order
    // lands each null device on the stream that was closed.
    for (int Stream = STDIN_FILENO; Stream <= STDERR_FILENO; ++Stream) {
        if (fcntl(Stream, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (open("/dev/null", Stream == STDIN_FILENO ? O_RDONLY : O_WRONLY) != Stream)
            return false;
    }
    return true;
}

char **ProgramArguments(int * /*Count*/, char **Vector)
{
    return Vector;
}

std::FILE *OpenComFile(const char *ComName)
{
    return std::fopen(ComName, "rb");
}

FontFileOpen CreateFontFile(const char *FontName, std::FILE *VennaretCom, const char * /*ComName*/,
                            std::FILE **Font)
{
    // One open, and the checks on what it opened: the name is looked up
    // only once, so it cannot come to mean another file between the check
    // and the write.
    const int FontFd = open(FontName, O_WRONLY | O_CREAT | O_NOCTTY, 0666);
    if (FontFd < 0)
        return FontFileOpen::Failed;
    struct stat ComStat {};
    struct stat FontStat {};
    if (fstat(fileno(VennaretCom), &ComStat) != 0 || fstat(FontFd, &FontStat) != 0 ||
        (ComStat.st_dev == FontStat.st_dev && ComStat.st_ino == FontStat.st_ino)) {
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

// A printf-like function, so that every call is checked against its format.
// NOLINTNEXTLINE(cert-dcl50-cpp)
void Message(const char *Format, ...)
{
    va_list Arguments;
    va_start(Arguments, Format);
    // clang's analyzer takes the va_list that va_start has just set up for
    // an uninitialized one.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    std::vfprintf(stderr, Format, Arguments);
    va_end(Arguments);
}
