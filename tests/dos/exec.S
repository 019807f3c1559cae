# int DosExec(const char *Program, const void *ParameterBlock): runs a
# program with INT 21h AX=4B00h and returns 0, or DOS's error code. DOS 2
# returns from it with every register but CS and IP destroyed, so the stack
# is restored from CS before anything else. Its arguments come in EAX and
# EDX (-mregparm=3).
#include "functions.h"

    .code16
    .text
    .globl DosExec
DosExec:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %edx, %ebx
    movl %eax, %edx
    pushw %ds
    pushw %es
    movl %esp, %cs:saved_esp
    movw $(DOS_EXEC << 8), %ax
    int $DOS_INTERRUPT
    cli
    movw %cs, %cx
    movw %cx, %ss
    movl %cs:saved_esp, %esp
    sti
    popw %es
    popw %ds
    jc 1f
    xorl %eax, %eax
    jmp 2f
1:  movzwl %ax, %eax
2:  popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl

saved_esp:
    .long 0
