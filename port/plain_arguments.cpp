// The arguments of the hosts with a plain C library beneath them: Unix and
// MS-DOS take them through it unchanged.
#include "port.h"

char **ProgramArguments(int * /*Count*/, char **Vector)
{
    return Vector;
}
