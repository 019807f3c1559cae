// INT 21h, the MS-DOS system call: every DOS function the project calls,
// and one typed wrapper for each over a single Invoke. Code, data and stack
// share one segment, so a near pointer's offset is all DOS needs for DS:DX,
// DS:SI or ES:DI. Each wrapper returns true on success, false when DOS set
// the carry flag.
#ifndef KESTRUNE_DOS_H
#define KESTRUNE_DOS_H

#include <cstddef>

#include "functions.h"

// Each function by its number in AH.
enum class DosFunction : unsigned char {
    CurrentDrive = DOS_CURRENT_DRIVE,
    Version = DOS_VERSION,
    Create = DOS_CREATE,
    Open = DOS_OPEN,
    Close = DOS_CLOSE,
    Read = DOS_READ,
    Write = DOS_WRITE,
    Seek = DOS_SEEK,
    DeviceControl = DOS_DEVICE_CONTROL,
    ForceDuplicate = DOS_FORCE_DUPLICATE,
    CurrentFolder = DOS_CURRENT_FOLDER,
    Allocate = DOS_ALLOCATE,
    Resize = DOS_RESIZE,
    Exec = DOS_EXEC,
    Exit = DOS_EXIT,
    ChildStatus = DOS_CHILD_STATUS,
    FileTime = DOS_FILE_TIME,
    CanonicalName = DOS_CANONICAL_NAME,
};

// How Open opens a file (AL).
enum class DosAccess : unsigned char {
    Read = 0,
    Write = 1,
    ReadWrite = 2,
};

// Where Seek counts from (AL).
enum class DosOrigin : unsigned char {
    Start = 0,
    End = 2,
};

// The error code of a name that leads to no file in a folder that exists.
constexpr unsigned short DosFileNotFound = 2;

// Set in the device information of a device, clear for a disk file.
constexpr unsigned short DosDeviceBit = 0x80;

// What the calls that fill a caller's buffer may write into it, the
// terminator included: a canonical name is at most 128 bytes; a current
// folder at most 64 in DOS, but DOSBox keeps one of up to 79 characters.
constexpr std::size_t DosCanonicalNameSize = 128;
constexpr std::size_t DosCurrentFolderSize = 80;

struct DosRegisters {
    unsigned short Ax;
    unsigned short Bx;
    unsigned short Cx;
    unsigned short Dx;
    unsigned short Si;
    unsigned short Di;
};

// Calls Function with Subfunction in AL and the other registers given, and
// leaves them as DOS left them: on failure, DOS's error code in Ax.
inline bool DosInvoke(DosFunction Function, unsigned char Subfunction, DosRegisters &Registers)
{
    constexpr unsigned AhShift = 8;
    Registers.Ax =
        static_cast<unsigned short>(static_cast<unsigned>(Function) << AhShift | Subfunction);
    bool Carry = false;
    asm volatile("int %[Vector]"
                 : "=@ccc"(Carry), "+a"(Registers.Ax), "+b"(Registers.Bx), "+c"(Registers.Cx),
                   "+d"(Registers.Dx), "+S"(Registers.Si), "+D"(Registers.Di)
                 : [Vector] "i"(DOS_INTERRUPT)
                 : "memory");
    return !Carry;
}

// The offset of an object in the program's one segment.
inline unsigned short Near(const void *Address)
{
    return static_cast<unsigned short>(reinterpret_cast<__UINTPTR_TYPE__>(Address));
}

// AL of a register: the byte results of several calls.
inline unsigned char Low(unsigned short Register)
{
    constexpr unsigned short LowByte = 0xFF;
    return static_cast<unsigned char>(Register & LowByte);
}

// The major version, 2 for DOS 2.x.
inline unsigned char DosMajorVersion()
{
    DosRegisters Registers = {};
    DosInvoke(DosFunction::Version, 0, Registers);
    return Low(Registers.Ax);
}

// The current drive, 0 for A:.
inline unsigned char DosCurrentDrive()
{
    DosRegisters Registers = {};
    DosInvoke(DosFunction::CurrentDrive, 0, Registers);
    return Low(Registers.Ax);
}

// Creates Name as a plain file, or empties it.
inline bool DosCreate(const char *Name, unsigned short &Handle)
{
    DosRegisters Registers = {};
    Registers.Cx = 0;  // no attribute: neither read-only, hidden nor system
    Registers.Dx = Near(Name);
    const bool Done = DosInvoke(DosFunction::Create, 0, Registers);
    Handle = Registers.Ax;
    return Done;
}

inline bool DosOpen(const char *Name, DosAccess Access, unsigned short &Handle)
{
    DosRegisters Registers = {};
    Registers.Dx = Near(Name);
    const bool Done = DosInvoke(DosFunction::Open, static_cast<unsigned char>(Access), Registers);
    Handle = Registers.Ax;
    return Done;
}

inline bool DosClose(unsigned short Handle)
{
    DosRegisters Registers = {};
    Registers.Bx = Handle;
    return DosInvoke(DosFunction::Close, 0, Registers);
}

// Reads or writes up to Count bytes at Buffer, an offset; Done tells how
// many moved.
inline bool DosMove(DosFunction Function, unsigned short Handle, unsigned short Buffer,
                    unsigned short Count, unsigned short &Done)
{
    DosRegisters Registers = {};
    Registers.Bx = Handle;
    Registers.Cx = Count;
    Registers.Dx = Buffer;
    const bool Moved = DosInvoke(Function, 0, Registers);
    Done = Moved ? Registers.Ax : 0;
    return Moved;
}

// Reads up to Count bytes, fewer at the end of the file.
inline bool DosRead(unsigned short Handle, void *Into, unsigned short Count, unsigned short &Done)
{
    return DosMove(DosFunction::Read, Handle, Near(Into), Count, Done);
}

// Writes Count bytes, fewer on a full disk. A Count of 0 cuts the file off
// where it stands.
inline bool DosWrite(unsigned short Handle, const void *From, unsigned short Count,
                     unsigned short &Done)
{
    return DosMove(DosFunction::Write, Handle, Near(From), Count, Done);
}

// Moves Handle's position Position bytes past Origin; Reached is where it
// then stands, counted from the start.
inline bool DosSeek(unsigned short Handle, unsigned long Position, DosOrigin Origin,
                    unsigned long &Reached)
{
    constexpr unsigned HighShift = 16;
    constexpr unsigned long LowWord = 0xFFFF;
    DosRegisters Registers = {};
    Registers.Bx = Handle;
    Registers.Cx = static_cast<unsigned short>(Position >> HighShift);
    Registers.Dx = static_cast<unsigned short>(Position & LowWord);
    const bool Done = DosInvoke(DosFunction::Seek, static_cast<unsigned char>(Origin), Registers);
    Reached = static_cast<unsigned long>(Registers.Dx) << HighShift | Registers.Ax;
    return Done;
}

// Handle's device information, IOCTL AL=0 (DosDeviceBit tells a device
// from a disk file): false when Handle is not open.
inline bool DosDeviceInformation(unsigned short Handle, unsigned short &Information)
{
    DosRegisters Registers = {};
    Registers.Bx = Handle;
    const bool Done = DosInvoke(DosFunction::DeviceControl, 0, Registers);
    Information = Registers.Dx;
    return Done;
}

// The date and time the file open as Handle was last written (AL=0), as
// DOS keeps them: to the even second.
inline bool DosFileTime(unsigned short Handle, unsigned short &Date, unsigned short &Time)
{
    DosRegisters Registers = {};
    Registers.Bx = Handle;
    const bool Done = DosInvoke(DosFunction::FileTime, 0, Registers);
    Date = Registers.Dx;
    Time = Registers.Cx;
    return Done;
}

// Makes Into another handle for the file open as Open, closing whatever
// Into was.
inline bool DosForceDuplicate(unsigned short Open, unsigned short Into)
{
    DosRegisters Registers = {};
    Registers.Bx = Open;
    Registers.Cx = Into;
    return DosInvoke(DosFunction::ForceDuplicate, 0, Registers);
}

// Drive's current folder, without the drive and the leading backslash;
// Drive is 1 for A:.
inline bool DosCurrentFolder(unsigned char Drive, char (&Into)[DosCurrentFolderSize])
{
    DosRegisters Registers = {};
    Registers.Dx = Drive;
    Registers.Si = Near(Into);
    return DosInvoke(DosFunction::CurrentFolder, 0, Registers);
}

// Name's canonical name (DOS 3 and later); false when DOS cannot name the
// file, such as on a drive that does not exist.
inline bool DosCanonicalName(const char *Name, char (&Into)[DosCanonicalNameSize])
{
    DosRegisters Registers = {};
    Registers.Si = Near(Name);
    Registers.Di = Near(Into);
    return DosInvoke(DosFunction::CanonicalName, 0, Registers);
}

// Sets the program's memory block (ES, the program segment) to Paragraphs
// of 16 bytes.
inline bool DosResize(unsigned short Paragraphs)
{
    DosRegisters Registers = {};
    Registers.Bx = Paragraphs;
    return DosInvoke(DosFunction::Resize, 0, Registers);
}

// Allocates Paragraphs of memory; on failure Largest is the largest block
// there is.
inline bool DosAllocate(unsigned short Paragraphs, unsigned short &Largest)
{
    DosRegisters Registers = {};
    Registers.Bx = Paragraphs;
    const bool Done = DosInvoke(DosFunction::Allocate, 0, Registers);
    Largest = Registers.Bx;
    return Done;
}

// The exit status of the program that Exec last ran.
inline unsigned char DosChildStatus()
{
    DosRegisters Registers = {};
    DosInvoke(DosFunction::ChildStatus, 0, Registers);
    return Low(Registers.Ax);
}

#endif
