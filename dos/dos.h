// INT 21h, the MS-DOS system call, for the runtime and the DOS host layer.
// Code, data and stack share one segment, so a near pointer's offset is all
// DOS needs for DS:DX, DS:SI or ES:DI.
#ifndef KESTRUNE_DOS_H
#define KESTRUNE_DOS_H

struct DosRegisters {
    unsigned short Ax;
    unsigned short Bx;
    unsigned short Cx;
    unsigned short Dx;
    unsigned short Si;
    unsigned short Di;
};

// Calls DOS with the registers given and returns them as DOS left them:
// true on success, false when DOS set the carry flag, its error code then
// in Ax.
inline bool DosCall(DosRegisters &Registers)
{
    bool Carry = false;
    asm volatile("int $0x21"
                 : "=@ccc"(Carry), "+a"(Registers.Ax), "+b"(Registers.Bx), "+c"(Registers.Cx),
                   "+d"(Registers.Dx), "+S"(Registers.Si), "+D"(Registers.Di)
                 :
                 : "memory");
    return !Carry;
}

// The offset of an object in the program's one segment.
inline unsigned short Near(const void *Address)
{
    return static_cast<unsigned short>(reinterpret_cast<__UINTPTR_TYPE__>(Address));
}

#endif
