// What kestrune-convert's sources hand each other, each file's part under
// its name; what each function does is said where it is defined. The
// messages are convert.h's.
#ifndef KESTRUNE_CONVERSION_H
#define KESTRUNE_CONVERSION_H

#include <cstddef>
#include <cstdio>

#include "formats.h"
#include "port.h"

// The longest name the program takes apart: the longest a Windows command
// line carries, in WTF-8.
constexpr std::size_t NameRoom = std::size_t{3} * 32768;

// --- kinds.cpp: the kinds of output, by the extensions of the names ---------

// What the program writes: each format of the table, and the raw font.
constexpr std::size_t OutputKindCount = FontFormatCount + 1;

const FontFormat &OutputKind(std::size_t Index);
std::size_t KindOfExtension(const char *Extension);
const FontFormat *FormatOf(const char *Name);
const char *ExtensionOf(const char *Name);
bool IsComName(const char *Name);
const char *KnownCodePages();
const char *KnownExtensions();

// --- intake.cpp: taking the font in -----------------------------------------

int TakeFont(std::FILE *Input, const char *InputName);
const unsigned char *TakenGlyphs();

// --- outputs.cpp: the outputs of one input ----------------------------------

// What every input of a run is converted with.
struct Conversion {
    int CodePage;
    const char *FamilyName;  // nullptr for each output's stem
    int Cell;                // the glyph's cell's width
};

// The files one input is written to: each format's own file, and the file
// it brings beside it, if any.
struct OutputFile {
    const char *Name;
    const FontFormat *Format;  // of the own file; nullptr for a companion
    const char *Stem;          // the own file's stem, the font's name by default
};
constexpr std::size_t OutputsMost = 2 * OutputKindCount;

// One input's outputs, created and open, and what they are written from.
struct OutputJob {
    const unsigned char *Glyphs;
    int Height;
    Conversion With;
    const OutputFile *Outputs;
    std::FILE **Files;
    std::size_t Count;
    bool Written[OutputsMost];  // each output's bytes all taken, once written
};

void ForgetPlannedOutputs();
const char *KeepName(const char *Start, std::size_t Length, const char *Ending);
bool ExtendKeptName(const char *Start, std::size_t Length, const char *Ending);
const char *KeepStem(const char *Name);
bool PlanOutput(const char *Name, const FontFormat &Format, const char *Stem);
void WantOutputFolders();
bool KeepRunFile(const FileIdentity &Identity);
void WriteJob(OutputJob &Job, unsigned char *Buffer, std::size_t Room);
bool TellJob(const OutputJob &Job);
bool ConvertInput(const char *InputName, const Conversion &With);
bool ShowInput(const char *InputName, const Conversion &With);

// --- writers.cpp: the outputs written beside the main thread --------------

void StartWriters();
bool HandOffJob(const OutputJob &Job);
bool FinishWriters();

// --- main.cpp's command line, for folders.cpp's folder form -----------------

// What the command line asks for.
struct CommandLine {
    bool Help;
    bool Version;
    const char *UnknownOption;  // the first option not known, or nullptr
    bool ValueMissing;          // an option that takes a value came last
    const char *CodePageName;   // nullptr for the default
    const char *FamilyName;     // nullptr for the output's stem
    const char *Formats;        // --to's list, or nullptr for the outputs named
    const char *Into;           // --into's folder, or nullptr
    const char *CellName;       // nullptr for the default
    bool Recursive;
    bool Show;     // the glyphs printed, of the one name given
    char **Names;  // the inputs and outputs, in the order typed
    int NameCount;
};

int ConvertFolders(const CommandLine &Line, const Conversion &With);

#endif
