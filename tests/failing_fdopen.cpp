// Preloaded into the program by a test: fdopen fails, as it does when no
// memory is left for the stream.
#include <cerrno>
#include <cstdio>

extern "C" std::FILE *fdopen(int /*Descriptor*/, const char * /*Mode*/) noexcept
{
    errno = ENOMEM;
    return nullptr;
}
