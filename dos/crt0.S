# Start-up of the MS-DOS build. DOS loads a .COM file at offset 100h of the
# memory it gives the program, with CS, DS, ES and SS all that one segment,
# and copies in nothing but the file's bytes: .bss holds whatever was in
# memory before, and the stack is wherever DOS put it.
#
# The compiler's -m16 code is 32-bit code run in real mode: calls push and
# pop 32-bit return addresses, and addresses are formed from the full 32-bit
# registers, so the upper half of ESP must be zero.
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
    movw $(no_memory_end - no_memory), %cx
    movw $no_memory, %dx
    jmp fail

no_386:
    movw $(no_386_end - no_386_message), %cx
    movw $no_386_message, %dx
fail:
    # The message to standard error, and exit status 1.
    movw $0x4000, %ax
    movw $2, %bx
    int $0x21
    movw $0x4c01, %ax
    int $0x21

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
    movb $0x4c, %ah
    int $0x21

no_memory:
    .ascii "\007\r\nError: Not enough memory\r\n"
no_memory_end:
no_386_message:
    .ascii "\007\r\nError: Kestrune needs a 386 or later\r\n"
no_386_end:
