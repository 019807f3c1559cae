// What differs between the hosts the program runs on: its standard streams,
// the encoding of its arguments, how its two files are opened, and how a
// message reaches the user. Each host has one source file beside this one;
// port/stdio.cpp holds what the hosts with a plain C library share.
#ifndef KESTRUNE_PORT_H
#define KESTRUNE_PORT_H

#include <cstdio>

// Readies the process before it opens anything. Each standard stream that is
// closed is filled with something that is no file (on Unix one end of a pipe
// of the program's own), so that neither of the program's files can take a
// stream's place and receive its messages, and a message to it is lost.
// Where the host would kill the process for a write to a broken pipe or past
// a file-size limit, that write fails instead. False when a closed stream
// could not be filled.
bool PrepareProcess();

// The arguments as the program uses them, each in the encoding its file
// names and messages take (UTF-8 wherever the host has a choice; on Windows
// WTF-8, which keeps a lone surrogate of a name too). Count is updated to
// their number: 0 when the host cannot hand them over whole, which ends the
// run with the usage.
char **ProgramArguments(int *Count, char **Vector);

// Opens VennaretComFile for binary reading: nullptr when it cannot be opened
// or is not a file that can be read, such as a folder.
std::FILE *OpenComFile(const char *VennaretComFile);

enum class FontFileOpen {
    Opened,     // *Font is the font file, open for binary writing and empty
    IsComFile,  // the name leads to the COM file; nothing was touched
    Failed,     // the font file could not be created or emptied, or is a
                // closed standard stream's filler
};

// Opens FontFile for binary writing, creating it when it does not exist and
// emptying it only once it is known not to be VennaretCom, the file open as
// VennaretComFile. A disk file whose identity cannot be told counts as the
// COM file.
FontFileOpen CreateFontFile(const char *FontFile, std::FILE *VennaretCom,
                            const char *VennaretComFile, std::FILE **Font);

// Writes one message to standard error, formatted as printf does. A message
// that cannot reach standard error is lost; nothing else changes.
void Message(const char *Format, ...) __attribute__((format(printf, 1, 2)));

#endif
