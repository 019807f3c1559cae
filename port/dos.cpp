// The host layer for MS-DOS, over the project's own runtime (dos/). DOS has
// no links, but one file has many names: upper or lower case, .\, C:, C:\,
// SUB\..\, and names longer than 8.3 cut short. DOS 3 and later give each
// file its canonical name (INT 21h AH=60h); on DOS 2 the program builds the
// full name itself. Either is then put in one form before the two are
// compared, since DOSBox's DOS leaves in its canonical names the trailing
// dots of parts that a real DOS drops (C:\WORK.\X.COM), and reads a part of
// three or more dots as more than one folder up.
#include <cstdarg>
#include <cstring>

#include "dos.h"
#include "host.h"
#include "port.h"

namespace {

// A full name built from a canonical one is never longer than it, and it is
// a file's identity.
constexpr std::size_t MaxFullName = DosCanonicalNameSize;
static_assert(MaxFullName <= MaxIdentity);

// The longest part of a name DOS reads: 8 characters, a dot and 3 more.
constexpr std::size_t MaxBaseName = 8;
constexpr std::size_t MaxExtension = 3;
constexpr std::size_t MaxPart = MaxBaseName + 1 + MaxExtension;

// The longest path DOS names after its drive, as typed and at every step on
// the way to its full name after the drive and the root's backslash: that of
// the deepest current folder.
constexpr std::size_t MaxPath = DosCurrentFolderSize - 1;
constexpr std::size_t DriveAndRoot = 3;
// A part is added to a full name that fits, before the result is measured.
static_assert(DriveAndRoot + MaxPath + 1 + MaxPart + 1 <= MaxFullName);

char UpperCase(char Character)
{
    return Character >= 'a' && Character <= 'z' ? static_cast<char>(Character - 'a' + 'A')
                                                : Character;
}

bool IsSeparator(char Character)
{
    return Character == '\\' || Character == '/';
}

// Copies From up to End, a dot or Most characters, upper-cased.
std::size_t CopyUpperCased(const char *From, const char *End, std::size_t Most, char *Into)
{
    std::size_t Copied = 0;
    for (; From < End && *From != '.' && Copied < Most; ++From)
        Into[Copied++] = UpperCase(*From);
    return Copied;
}

// Adds one part of a name to the full name in Into, which holds Used bytes:
// upper-cased and cut to 8.3, with its trailing dot dropped, as DOS itself
// reads it. False for a part with a dot after its extension's, or one that
// makes the path too long, which DOS 3 and later cannot name either; DOS
// counts the trailing dot in the path's length.
bool AddPart(const char *Part, const char *End, char *Into, std::size_t &Used)
{
    const char *Dot = Part;
    while (Dot < End && *Dot != '.')
        ++Dot;
    for (const char *At = Dot + 1; At < End; ++At)
        if (*At == '.')
            return false;
    Into[Used++] = '\\';
    Used += CopyUpperCased(Part, Dot, MaxBaseName, Into + Used);
    if (Dot < End) {
        Into[Used++] = '.';
        Used += CopyUpperCased(Dot + 1, End, MaxExtension, Into + Used);
    }
    const bool Fits = Used <= DriveAndRoot + MaxPath;
    if (Into[Used - 1] == '.')
        --Used;
    return Fits;
}

// Adds the parts of Path to the full name in Into, which holds a drive and
// Used bytes. A part of dots alone goes up one folder fewer than it has
// dots, as in DOSBox: . stays where it is, .. goes up one, ... two.
bool AddParts(const char *Path, char *Into, std::size_t &Used)
{
    for (const char *Part = Path; *Part != '\0';) {
        const char *End = Part;
        while (*End != '\0' && !IsSeparator(*End))
            ++End;
        const char *Dots = Part;
        while (Dots < End && *Dots == '.')
            ++Dots;
        if (Dots == End) {
            for (; Dots > Part + 1; --Dots) {
                while (Used > 2 && Into[--Used] != '\\') {
                }
            }
        } else if (!AddPart(Part, End, Into, Used)) {
            return false;
        }
        Part = *End != '\0' ? End + 1 : End;
    }
    Into[Used] = '\0';
    return true;
}

// A file's full name: its drive, that drive's current folder (AH=47h)
// unless the name starts at the root, and the name's own parts, each in the
// one form AddPart gives it.
bool FullName(const char *Name, char *Into)
{
    if (Name[0] != '\0' && Name[1] == ':') {
        Into[0] = UpperCase(Name[0]);
        Name += 2;
    } else {
        Into[0] = static_cast<char>('A' + DosCurrentDrive());
    }
    Into[1] = ':';
    std::size_t Used = 2;
    if (!IsSeparator(Name[0])) {
        char Folder[DosCurrentFolderSize] = {};
        const auto Drive = static_cast<unsigned char>(Into[0] - 'A' + 1);
        if (!DosCurrentFolder(Drive, Folder) || !AddParts(Folder, Into, Used))
            return false;
    }
    return AddParts(Name, Into, Used);
}

// Whether DOS takes Character in no name: a control character, or one
// that DOS reads as punctuation.
bool IsInNoName(char Character)
{
    constexpr char NotInNames[] = "\"<>|:;,=[]";
    const char *Refused = NotInNames;
    while (*Refused != '\0' && *Refused != Character)
        ++Refused;
    return *Refused != '\0' || static_cast<unsigned char>(Character) < ' ';
}

// Whether DOS 3 and later would name Name: at most MaxPath characters after
// its drive, none of them one that DOS takes in no name, even where 8.3
// would cut it off. (Wildcards are refused before.)
bool IsDosName(const char *Name)
{
    if (Name[0] != '\0' && Name[1] == ':')
        Name += 2;
    std::size_t Length = 0;
    for (; Name[Length] != '\0'; ++Length)
        if (IsInNoName(Name[Length]))
            return false;
    return Length <= MaxPath;
}

// The name a file is compared by. DOS 2 names no file canonically, but has
// no SUBST, JOIN or network drive to put a second name on one either, so
// its full name serves, for a name that DOS 3 and later would name.
bool ComparableName(const char *Name, char *Into)
{
    constexpr unsigned char FirstCanonicalVersion = 3;
    if (DosMajorVersion() < FirstCanonicalVersion)
        return IsDosName(Name) && FullName(Name, Into);
    // DOS fills it, in a call clang-tidy cannot see into.
    char Canonical[DosCanonicalNameSize];
    Canonical[0] = '\0';
    return DosCanonicalName(Name, Canonical) && FullName(Canonical, Into);
}

// A DOS file name never holds ? or *, but DOSBox takes a name that does
// for the first file it matches on a FAT disk, and creates a file of that
// very name in a mounted folder.
bool HoldsWildcard(const char *Name)
{
    for (; *Name != '\0'; ++Name)
        if (*Name == '?' || *Name == '*')
            return true;
    return false;
}

// A file's identity is its comparable name: Unresolvable when DOS cannot
// spell it in full.
void TakeIdentity(const char *Name, FileIdentity *Into)
{
    char *Comparable = reinterpret_cast<char *>(Into->Bytes);
    if (!ComparableName(Name, Comparable)) {
        Into->Kind = IdentityKind::Unresolvable;
        return;
    }
    Into->Kind = IdentityKind::File;
    Into->Length = std::strlen(Comparable);
}

// An open disk file's traits: its first bytes, its length, and its date and
// time, which DOS tells of any open file. Two names of one file agree in
// them; so does a copy that kept its date, which refusing loses nothing. A
// device has none, and no length: it is never read here or emptied. The
// file is left at its end. An identity whose traits DOS would not tell is
// Unknown.
struct TraitsHeader {
    unsigned long Length;
    unsigned short Date;
    unsigned short Time;
};
constexpr std::size_t FirstBytes = MaxTraits - sizeof(TraitsHeader);

void TakeTraits(std::FILE *File, FileIdentity *Into)
{
    const auto Handle = static_cast<unsigned short>(fileno(File));
    unsigned short Information = 0;
    unsigned short Read = 0;
    TraitsHeader Header = {};
    const bool Told = DosDeviceInformation(Handle, Information);
    Into->HasLength = (Information & DosDeviceBit) == 0;
    if (Told && !Into->HasLength)
        return;
    if (!Told || !DosRead(Handle, Into->Traits + sizeof Header, FirstBytes, Read) ||
        !DosSeek(Handle, 0, DosOrigin::End, Header.Length) ||
        !DosFileTime(Handle, Header.Date, Header.Time)) {
        Into->Kind = IdentityKind::Unknown;
        return;
    }
    std::memcpy(Into->Traits, &Header, sizeof Header);
    Into->TraitsLength = sizeof Header + Read;
}

}  // namespace

bool PrepareProcess()
{
    // DOS gives the next open the lowest free handle, as Unix does with
    // descriptors.
    constexpr unsigned short StandardHandles = 3;
    for (unsigned short Handle = 0; Handle < StandardHandles; ++Handle) {
        unsigned short Information = 0;
        if (DosDeviceInformation(Handle, Information))
            continue;
        unsigned short Filler = 0;
        const DosAccess Access = Handle == 0 ? DosAccess::Read : DosAccess::Write;
        if (!DosOpen("NUL", Access, Filler) || Filler != Handle)
            return false;
    }
    return true;
}

std::FILE *OpenInputFile(const char *Name, FileIdentity *Identity)
{
    if (HoldsWildcard(Name))
        return nullptr;
    std::FILE *Input = std::fopen(Name, "rb");
    if (Input == nullptr)
        return nullptr;
    TakeIdentity(Name, Identity);
    if (Identity->Kind == IdentityKind::File)
        TakeTraits(Input, Identity);
    return Input;
}

NameLookup LookUpName(const char *Name, FileIdentity *Into)
{
    if (HoldsWildcard(Name))
        return NameLookup::Refused;
    TakeIdentity(Name, Into);
    return Into->Kind == IdentityKind::File ? NameLookup::Found : NameLookup::Refused;
}

// DOS runs one program at a time, so the name looked up is the file opened.
// A file that exists is opened as it stands, for its traits; only a name
// that leads to no file is created, which leaves a file new and empty.
std::FILE *OpenForWriting(const char *Name, FileIdentity *Identity)
{
    unsigned short Handle = 0;
    const bool Existed = DosOpen(Name, DosAccess::ReadWrite, Handle);
    if (!Existed && (Handle != DosFileNotFound || !DosCreate(Name, Handle)))
        return nullptr;
    std::FILE *Output = fdopen(Handle, "r+b");
    if (Output == nullptr) {
        DosClose(Handle);
        return nullptr;
    }
    TakeIdentity(Name, Identity);
    if (Existed)
        TakeTraits(Output, Identity);
    return Output;
}

bool EmptyFile(std::FILE *Output)
{
    // A write of no bytes cuts the file off where it stands.
    unsigned short Written = 0;
    return std::fseek(Output, 0, SEEK_SET) == 0 &&
           DosWrite(static_cast<unsigned short>(fileno(Output)), nullptr, 0, Written);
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
