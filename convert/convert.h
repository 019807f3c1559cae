// kestrune-convert: writes a raw font file in a font format, with the file
// that the format brings beside it.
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
    "%s\nSyntax: kestrune-convert [--codepage <N>] [--name <Family>] [--] <RawFont> <Output>\n"
    "        kestrune-convert --show [--] <RawFont>\n";
// The help: its first line, a line for each format (with the file it brings
// beside it, if any), and its end with the code pages.
constexpr char ConvertHelpLine[] =
    "\nWrites the raw font in the format its output's extension names:\n";
constexpr char HelpFormatFormat[] = "  %s  %s\n";
constexpr char HelpCompanionFormat[] = "  %s  %s, with its %s file beside it as %s\n";
constexpr char ConvertHelpEndFormat[] =
    "Code pages: %s.\n"
    "\nOptions, anywhere before --, each value after a blank or an =:\n"
    "  --codepage <N>    the code page the glyphs are drawn for\n"
    "  --cell <N>        the cell's width: %d (the default), or %d with the VGA card's\n"
    "                    ninth column, blank but for the line-drawing glyphs\n"
    "  --name <Family>   the font's name, by default the output's\n"
    "  --show            prints the raw font's glyphs to standard output, two pixel\n"
    "                    rows a line, and writes nothing\n"
    "  -h, --help        this help;  -V, --version  the version\n"
    "\nFor example:  kestrune-convert MyFont.Fnt MyFont.psf\n";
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
