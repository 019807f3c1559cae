/* A flat .COM file: loaded at offset 100h of one 64 KB segment that holds
 * code, data, .bss and the stack above them. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

ProgramSegmentPrefix = 0;
STACK_SIZE = 2048;

SECTIONS
{
    . = 0x100;
    .text : { *(.startup) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Nothing would run a static constructor. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .bss (NOLOAD) : {
        _bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        _bss_end = .;
    }
    _stack_top = ALIGN(_bss_end, 16) + STACK_SIZE;
    _needed_paragraphs = (_stack_top + 15) / 16;
    /DISCARD/ : { *(.eh_frame .eh_frame.* .comment .note .note.*) }
}

ASSERT(SIZEOF(.init_array) == 0, "a static constructor would never run")
/* A 386 faults on an offset past 64 KB, where DOSBox goes on silently. */
ASSERT(_stack_top <= 0xFFF0, "code, data, .bss and stack must share one 64 KB segment")
