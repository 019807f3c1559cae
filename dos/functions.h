/* The MS-DOS system call's numbers: its interrupt, each function of it
 * that the project calls by its number in AH, and the handle DOS opens
 * every program's standard error as. The C++ code (dos.h) and the assembly
 * (crt0.S and the DOS test helper's exec.S) both read this file, so it
 * holds nothing but what the assembler's preprocessor reads too. */
#ifndef KESTRUNE_DOS_FUNCTIONS_H
#define KESTRUNE_DOS_FUNCTIONS_H

#define DOS_INTERRUPT 0x21

#define DOS_CURRENT_DRIVE 0x19
#define DOS_VERSION 0x30
#define DOS_CREATE 0x3C
#define DOS_OPEN 0x3D
#define DOS_CLOSE 0x3E
#define DOS_READ 0x3F
#define DOS_WRITE 0x40
#define DOS_SEEK 0x42
#define DOS_DEVICE_CONTROL 0x44
#define DOS_FORCE_DUPLICATE 0x46
#define DOS_CURRENT_FOLDER 0x47
#define DOS_ALLOCATE 0x48
#define DOS_RESIZE 0x4A
#define DOS_EXEC 0x4B
#define DOS_EXIT 0x4C
#define DOS_CHILD_STATUS 0x4D
#define DOS_FILE_TIME 0x57
#define DOS_CANONICAL_NAME 0x60

#define DOS_STANDARD_ERROR 2

#endif
