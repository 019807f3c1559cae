# Start-up of the MS-DOS build. DOS loads a .COM file at offset 100h of the
# memory it gives the program, with CS, DS, ES and SS all that one segment,
# and copies in nothing but the file's bytes: .bss holds whatever was in
# memory before, and the stack is wherever DOS put it.
#
# The compiler's -m16 code is 32-bit code run in real mode: calls push and
# pop 32-bit return addresses, and addresses are formed from the full 32-bit
# registers, so the upper half of ESP must be zero.
#
# What it writes when the program cannot run, and the name it gives it, are
# the program's own (dos/program.h).
#include "functions.h"

    .code16
    .section .startup, "ax"
    .globl _start
_start:
    cld
    # Everything before the stack is set is code an 8086 runs too, so that
    # an older processor is told it is one instead of hanging. An 8086 keeps
    # FLAGS bits 12 to 15 set, a 286 in real mode keeps them clear; only a
    # 386 or later lets a program change them.
    pushfw
    popw %ax
    movw %ax, %cx
    movw %ax, %si
    andw $0x0fff, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xf000, %ax
    cmpw $0xf000, %ax
    je no_386
    orw $0xf000, %cx
    pushw %cx
    popfw
    pushfw
    popw %ax
    pushw %si
    popfw
    testw $0xf000, %ax
    jz no_386

    # The word at offset 2 of the program segment prefix is the segment just
    # past the memory DOS gave: it must hold code, data, .bss and stack.
    movw 2, %ax
    movw %cs, %bx
    subw %bx, %ax
    cmpw $_needed_paragraphs, %ax
    jae 1f
    movw $DosNoMemoryMessage, %si
    jmp fail

no_386:
    movw $DosNo386Message, %si
fail:
    # The message at SI, its length word and then its text, goes to
    # standard error, and the exit status is 1.
    lodsw
    movw %ax, %cx
    movw %si, %dx
    movw $(DOS_WRITE << 8), %ax
    movw $DOS_STANDARD_ERROR, %bx
    int $DOS_INTERRUPT
    movw $(DOS_EXIT << 8 | 1), %ax
    int $DOS_INTERRUPT

1:  # The stack sits just above .bss.
    movl $_stack_top, %esp

    # DOS left .bss as it found the memory; C++ needs it zero.
    movw $_bss_start, %di
    movw $_bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    # main(argc, argv), then its status to DOS. C takes its first arguments
    # in EAX and EDX (-mregparm=3).
    subl $4, %esp
    movl %esp, %eax
    calll DosArguments
    movl %eax, %edx
    popl %eax
    calll main
    movb $DOS_EXIT, %ah
    int $DOS_INTERRUPT
