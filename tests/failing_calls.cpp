// Preloaded into a program by a test: the call that KESTRUNE_FAIL names
// fails for a file open for writing only, as each may on a real system.
//   fdopen     no memory is left for the stream
//   fstat      the open file's identity cannot be read
//   ftruncate  the file cannot be emptied
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Failing(const char *Call, int Descriptor)
{
    const char *Named = std::getenv("KESTRUNE_FAIL");
    return Named != nullptr && std::strcmp(Named, Call) == 0 &&
           (fcntl(Descriptor, F_GETFL) & O_ACCMODE) == O_WRONLY;
}

template <typename Function> Function Next(const char *Name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, Name));
}

}  // namespace

extern "C" std::FILE *fdopen(int Descriptor, const char *Mode) noexcept
{
    if (Failing("fdopen", Descriptor)) {
        errno = ENOMEM;
        return nullptr;
    }
    return Next<std::FILE *(*)(int, const char *)>("fdopen")(Descriptor, Mode);
}

extern "C" int fstat(int Descriptor, struct stat *Into) noexcept
{
    if (Failing("fstat", Descriptor)) {
        errno = EIO;
        return -1;
    }
    return Next<int (*)(int, struct stat *)>("fstat")(Descriptor, Into);
}

extern "C" int ftruncate(int Descriptor, off_t Length) noexcept
{
    if (Failing("ftruncate", Descriptor)) {
        errno = EIO;
        return -1;
    }
    return Next<int (*)(int, off_t)>("ftruncate")(Descriptor, Length);
}
