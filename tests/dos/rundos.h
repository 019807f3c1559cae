// What RUNDOS.COM's start-up writes when it cannot run at all, which tells
// a failed test's reader that the helper, not the program, stopped.
#ifndef KESTRUNE_RUNDOS_H
#define KESTRUNE_RUNDOS_H

constexpr char NoMemoryLine[] = "\nRUNDOS: not enough memory\n";
constexpr char No386Line[] = "\nRUNDOS: needs a 386 or later\n";

#endif
