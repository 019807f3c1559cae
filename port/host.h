// What each host supplies to the output policy (output_policy.cpp), which is
// written once over these: the lookup of a name, an open for writing that
// empties nothing and tells what it opened, and the emptying.
#ifndef KESTRUNE_HOST_H
#define KESTRUNE_HOST_H

#include <cstdarg>
#include <cstdio>

#include "port.h"

enum class NameLookup {
    Found,    // *Into is the file the name leads to now
    Nothing,  // the name leads to no file, or is not looked up
    Refused,  // the name can take no output (the create error)
};

// Which file Name leads to, with nothing opened for writing.
NameLookup LookUpName(const char *Name, FileIdentity *Into);

// Opens Name for binary writing, creating the file but emptying nothing,
// makes its stream, and tells which file it opened (Unknown when that cannot
// be read): nullptr when the open or the stream fails, with nothing left
// open.
std::FILE *OpenForWriting(const char *Name, FileIdentity *Identity);

// Empties the disk file open as Output: false when it could not be.
bool EmptyFile(std::FILE *Output);

// On Unix, while messages are held back, what Message keeps each with:
// false when it went nowhere and is to be written out at once; nullptr
// writes each out. Given by posix_convert.cpp, which kestrune-convert alone
// links, so that kestrune's messages reach nothing of it, not even by a
// symbol of the C library.
using MessageKeeper = bool (*)(const char *Format, va_list Arguments);
void KeepMessagesWith(MessageKeeper Keeper);

#endif
