// The arguments and messages of the hosts with a plain C library beneath
// them: Unix and MS-DOS take their arguments and write their messages
// through it unchanged.
#include <cstdarg>

#include "port.h"

char **ProgramArguments(int * /*Count*/, char **Vector)
{
    return Vector;
}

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
