// The host layer for MS-DOS, over the project's own runtime (dos/). DOS has
// no links, but one file has many names: upper or lower case, .\, C:, C:\,
// SUB\..\, and names longer than 8.3 cut short. DOS 3 and later give each
// file its canonical name (INT 21h AH=60h); on DOS 2 the names are compared
// upper-cased as typed.
#include <cstdarg>
#include <cstring>

#include "dos.h"
#include "port.h"

namespace {

// A canonical name is at most 128 bytes, its terminator included.
char ComCanonical[128];
char FontCanonical[128];

int DosMajorVersion()
{
    DosRegisters Registers = {};
    Registers.Ax = 0x3000;
    DosCall(Registers);
    return Registers.Ax & 0xFF;
}

// False when DOS cannot name the file, such as on a drive that does not
// exist.
bool CanonicalName(const char *Name, char *Into)
{
    DosRegisters Registers = {};
    Registers.Ax = 0x6000;
    Registers.Si = Near(Name);
    Registers.Di = Near(Into);
    return !DosCall(Registers);
}

void UpperCased(const char *Name, char *Into)
{
    std::size_t I = 0;
    for (; Name[I] != '\0' && I + 1 < sizeof ComCanonical; ++I)
        Into[I] = Name[I] >= 'a' && Name[I] <= 'z' ? static_cast<char>(Name[I] - 'a' + 'A')
                                                   : Name[I];
    Into[I] = '\0';
}

}  // namespace

bool OpenStandardStreams()
{
    // DOS gives the next open the lowest free handle, as Unix does with
    // descriptors. A closed handle fails IOCTL "get device information".
    for (unsigned short Handle = 0; Handle <= 2; ++Handle) {
        DosRegisters Check = {};
        Check.Ax = 0x4400;
        Check.Bx = Handle;
        if (!DosCall(Check))
            continue;
        DosRegisters Open = {};
        Open.Ax = Handle == 0 ? 0x3D00 : 0x3D01;
        Open.Dx = Near("NUL");
        if (DosCall(Open) || Open.Ax != Handle)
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

FontFileOpen CreateFontFile(const char *FontName, std::FILE * /*VennaretCom*/, const char *ComName,
                            std::FILE **Font)
{
    // DOS runs one program at a time, so the names cannot change between
    // the check and the create.
    if (DosMajorVersion() >= 3) {
        if (!CanonicalName(ComName, ComCanonical) || !CanonicalName(FontName, FontCanonical))
            return FontFileOpen::Failed;
    } else {
        UpperCased(ComName, ComCanonical);
        UpperCased(FontName, FontCanonical);
    }
    if (std::strcmp(ComCanonical, FontCanonical) == 0)
        return FontFileOpen::IsComFile;
    *Font = std::fopen(FontName, "wb");
    return *Font != nullptr ? FontFileOpen::Opened : FontFileOpen::Failed;
}

// A printf-like function, so that every call is checked against its format.
void Message(const char *Format, ...)
{
    va_list Arguments;
    va_start(Arguments, Format);
    std::vfprintf(stderr, Format, Arguments);
    va_end(Arguments);
}
