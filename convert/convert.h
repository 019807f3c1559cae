// kestrune-convert: takes the font of a raw font file or a COM file and
// writes it in font formats, each with the file that it brings beside it:
// to the outputs named, or for each of many inputs to the formats asked.
//
// This header holds every message the program writes, all to standard
// error, in the manner of kestrune's own.
#ifndef KESTRUNE_CONVERT_H
#define KESTRUNE_CONVERT_H

// Passed to every message that starts with the bell; the usage takes it
// as a string, empty when the user asked for the help.
constexpr char ConvertBell = '\a';
constexpr char ConvertBellText[] = "\a";

constexpr char ConvertBannerLine[] =
    "\nKestrune-convert - raw font converter, by the Kestrune developers\n";
constexpr char ConvertUsageFormat[] =
    "%s\nSyntax: kestrune-convert [--codepage <N>] [--name <Family>] [--cell <N>] [--]\n"
    "                        <Input> <Output>...\n"
    "        kestrune-convert --to <Formats> [--into <Folder>] [-r] [options] [--] <Input>...\n"
    "        kestrune-convert --show [--codepage <N>] [--cell <N>] [--] <Input>\n";
// The help: its first line, a line for each format (with the file it brings
// beside it, if any), and its end with the code pages.
constexpr char ConvertHelpLine[] =
    "\nTakes the font of a raw font, or of a COM file (a name ending in .COM),\n"
    "and writes it in the format each output's extension names:\n";
constexpr char HelpFormatFormat[] = "  %s  %s\n";
constexpr char HelpCompanionFormat[] = "  %s  %s, with its %s file beside it as %s\n";
constexpr char ConvertHelpEndFormat[] =
    "Code pages: %s.\n"
    "\nWith --to, each input's outputs are named by the program: STEM.EXT beside\n"
    "it, or in the folder --into names, for each format (extension) listed;\n"
    "a folder stands for its COM files.\n"
    "\nOptions, anywhere before --, each value after a blank or an =:\n"
    "  --codepage <N>    the code page the glyphs are drawn for\n"
    "  --cell <N>        the cell's width: %d (the default), or %d with the VGA card's\n"
    "                    ninth column, blank but for the line-drawing glyphs\n"
    "  --name <Family>   the font's name, by default the output's stem\n"
    "  --to <Formats>    the formats of each input, as psf,ttf,fnt\n"
    "  --into <Folder>   where those go, instead of beside each input\n"
    "  -r                the folders' subfolders too, kept under --into's\n"
    "  --show            prints the input's glyphs to standard output, two pixel\n"
    "                    rows a line, and writes nothing\n"
    "  -h, --help        this help;  -V, --version  the version\n"
    "\nFor example:  kestrune-convert MyFont.Com MyFont.psf MyFont.ttf\n"
    "              kestrune-convert --to psf,ttf --into Fonts ComFiles\n";
// What kestrune-convert writes beside the table's formats: the raw font
// itself, as kestrune writes it.
constexpr char RawFontUse[] = "the raw font, 256 glyphs of one byte a row";
// How the messages list the code pages and the extensions known:
// "437 (the default), 850 and 852", ".psf, .bdf or .png".
constexpr char ListComma[] = ", ";
constexpr char ListAnd[] = " and ";
constexpr char ListOr[] = " or ";
constexpr char DefaultMark[] = " (the default)";
constexpr char ConvertVersionFormat[] = "\nkestrune-convert %s\n";
constexpr char UnknownOptionFormat[] =
    "%c\nError: Option `%s' is not known; -h tells those known.\n";
constexpr char CodePageErrorFormat[] = "%c\nError: Code page `%s' is not known; known are %s.\n";
constexpr char CellErrorFormat[] =
    "%c\nError: Cell `%s' is not known; known are %d (the default) and %d.\n";
constexpr char ExtensionErrorFormat[] = "%c\nError: Output `%s' has no known extension: %s\n";
constexpr char RawOpenErrorFormat[] = "%c\nError: Can't open file `%s' for reading.\n";
constexpr char RawReadErrorFormat[] = "%c\nError: Can't read raw font `%s'\n";
constexpr char RawEmptyFormat[] = "%c\nError: Raw font `%s' is empty.\n";
constexpr char RawPartialFormat[] =
    "%c\nError: Raw font `%s' holds %lu bytes, not a whole number of 256 glyphs.\n";
constexpr char RawTooTallFormat[] =
    "%c\nError: Raw font `%s' holds more than %lu bytes: 256 glyphs of 255 rows at most.\n";
constexpr char ComNoFontFormat[] = "%c\nError: No font found in `%s'\n";
constexpr char ComShortFormat[] =
    "%c\nError: `%s' holds only %d of %d glyph bytes; nothing is written for it.\n";
constexpr char ScratchErrorFormat[] = "%c\nError: Can't take the font out of `%s'\n";
constexpr char FormatErrorFormat[] = "%c\nError: Format `%s' is not known: %s\n";
constexpr char TooManyOutputsFormat[] = "%c\nError: At most %lu outputs in one run.\n";
constexpr char FolderReadErrorFormat[] = "%c\nError: Can't read folder `%s'\n";
constexpr char FolderCreateErrorFormat[] = "%c\nError: Can't create folder `%s'\n";
constexpr char RunFilesFullFormat[] =
    "%c\nError: More files than one run can tell apart; `%s' is not converted.\n";
constexpr char OutputMeetsRunFormat[] =
    "%c\nError: Output `%s' would overwrite a file that this run reads or writes\n";
// The line of progress on a terminal, written over in place, and what
// clears it: a carriage return, blanks as wide as it, and another.
constexpr char ProgressFormat[] = "\r%lu/%lu";
constexpr char ProgressClearFormat[] = "\r%*s\r";
constexpr char OutputOverwriteFormat[] = "%c\nError: Output `%s' would overwrite `%s'\n";
constexpr char OutputCreateFormat[] = "%c\nError: Can't create file `%s'\n";
constexpr char OutputWriteFormat[] = "%c\nError: Can't write file `%s'\n";
constexpr char ShowWriteErrorFormat[] = "%c\nError: Can't write the glyphs to standard output\n";
// After a PSF taller than setfont loads everywhere is written: its name,
// its height, and what setfont loads, on older systems and on newer ones.
constexpr char SetfontNoteFormat[] =
    "\nNote: `%s' has %d rows; setfont loads at most %d on Linux before 6.2 or with kbd\n"
    "before 2.6 (\"Bad character height\"), and at most %d with both newer.\n";
constexpr char ConvertLineFormat[] = "\n%s --> %s\n";
constexpr char FontLineFormat[] = "\n%dx8 Font, Code Page %d\n";

#endif
