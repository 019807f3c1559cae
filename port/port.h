// What differs between the hosts the program runs on: its standard streams,
// the encoding of its arguments, how its two files are opened, and how a
// message reaches the user. Each host has one source file beside this one.
#ifndef KESTRUNE_PORT_H
#define KESTRUNE_PORT_H

#include <cstdio>

// Opens the null device on each standard stream that is closed, so that
// neither of the program's files can take a stream's place and receive its
// messages. False when a closed stream could not be filled.
bool OpenStandardStreams();

// The arguments as the program uses them, each in the encoding its file
// names and messages take (UTF-8 wherever the host has a choice). Count is
// updated to their number.
char **ProgramArguments(int *Count, char **Vector);

// Opens ComName for binary reading: nullptr when it cannot be opened.
std::FILE *OpenComFile(const char *ComName);

enum class FontFileOpen {
    Opened,     // *Font is the font file, open for binary writing and empty
    IsComFile,  // the name leads to the COM file; nothing was touched
    Failed,     // the font file could not be created or emptied
};

// Opens FontName for binary writing, creating it when it does not exist and
// emptying it only once it is known not to be VennaretCom, the file open as
// ComName. A disk file whose identity cannot be told counts as the COM file.
FontFileOpen CreateFontFile(const char *FontName, std::FILE *VennaretCom, const char *ComName,
                            std::FILE **Font);

// Writes one message to standard error, formatted as printf does.
void Message(const char *Format, ...) __attribute__((format(printf, 1, 2)));

#endif
