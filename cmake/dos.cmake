# Builds KESTRUNE.COM for MS-DOS with Debian's g++ in its 16-bit mode: 32-bit
# code for a 386 or later, run in real mode, over the project's own C runtime
# (dos/). The linker script makes a flat .COM file from offset 100h.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(KESTRUNE_HOST dos CACHE STRING "The host the program is built for")
# Nothing here links an ordinary program, so the compiler checks build a
# library instead.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(dos_flags "-m16 -march=i386 -ffreestanding -fno-pic")
string(APPEND dos_flags " -fno-threadsafe-statics -fno-asynchronous-unwind-tables")
# Four-byte stack alignment is all a 386 wants, and it saves stack. No
# frame pointer: in 16-bit mode g++ keeps one unless told, which costs each
# function its setup and every local a longer address.
string(APPEND dos_flags " -mpreferred-stack-boundary=2 -fomit-frame-pointer")
# The first three arguments of a call in EAX, EDX and ECX, not on the stack,
# as the runtime's assembly (dos/crt0.S, tests/dos/exec.S) passes and takes
# them: each call and each function is shorter.
string(APPEND dos_flags " -mregparm=3")
# Data aligned as the ABI asks, not to 32 bytes as g++ aligns large objects
# for faster vector access, which a 386 in real mode never has: the gaps
# between the messages would cost the program bytes.
string(APPEND dos_flags " -malign-data=abi")
# Only the runtime's own headers (dos/include).
string(APPEND dos_flags " -nostdinc -nostdinc++")
set(CMAKE_CXX_FLAGS_INIT "${dos_flags} -ffunction-sections -fdata-sections")
set(CMAKE_ASM_FLAGS_INIT "-m16")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m16 -nostdlib -no-pie -Wl,--gc-sections -Wl,--build-id=none")
