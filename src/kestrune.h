// Kestrune: takes the font out of a Vennaret COM file into a raw font file.
//
// This header is what the entry (main.cpp) and the transfer (transfer.cpp)
// share: the COM file's layout, every message the tool writes, and the
// transfer routine itself.
#ifndef KESTRUNE_H
#define KESTRUNE_H

#include <cstddef>
#include <cstdio>

// Where the COM file keeps its font, as absolute offsets from its start.
constexpr long HeightOffset = 50;
constexpr long GlyphTableOffset = 99;

// A raw font has 256 glyphs of CharHeight bytes, one byte a pixel row.
constexpr std::size_t GlyphCount = 256;
// The glyph buffer holds the table of a height up to 16; a greater height,
// up to 255, is copied through it in pieces of this size.
constexpr std::size_t GlyphBufferSize = 16 * GlyphCount;

// Passed to every message that starts with the bell.
constexpr char Bell = '\a';

// Every message, all written to standard error.
constexpr char BannerLine[] = "\nKestrune - raw font extractor, by the Kestrune developers\n";
constexpr char UsageFormat[] = "%c\nSyntax: Kestrune <VennaretComFile> <FontFile>\n";
constexpr char ExampleLine[] = "\nFor example:  Kestrune MyFont.Com MyFont.Fnt\n";
constexpr char OpenErrorFormat[] = "%c\nError: Can't open file `%s' for reading.\n";
constexpr char OverwriteErrorFormat[] = "%c\nError: Font file `%s' would overwrite `%s'\n";
constexpr char CreateErrorFormat[] = "%c\nError: Can't create font file `%s'\n";
constexpr char TransferLineFormat[] = "\n%s --> %s\n";
constexpr char HeightLineFormat[] = "\n%dx8 Font Size Detected\n";
constexpr char NoFontFormat[] = "%c\nError: No font found in `%s'\n";
constexpr char ShortTableFormat[] =
    "%c\nError: `%s' holds only %d of %d glyph bytes; the font file is padded with zeros.\n";
constexpr char WriteErrorFormat[] = "%c\nError: Can't write font file `%s'\n";
// Written on MS-DOS by the start-up, before anything else runs, when the
// program cannot run at all: as they stand, with no format, so the bell is
// their first byte.
constexpr char NoMemoryLine[] = "\a\nError: Not enough memory\n";
constexpr char No386Line[] = "\a\nError: Kestrune needs a 386 or later\n";

// What one transfer found and did.
struct TransferResult {
    bool FontFound;        // the COM file has a byte at HeightOffset
    int CharHeight;        // that byte, 0 to 255
    int GlyphBytesFound;   // bytes of the glyph table the COM file holds
    int GlyphBytesWanted;  // CharHeight * GlyphCount, the font file's length
    bool WriteFailed;      // the font file did not take every byte
};

// Reads the height from VennaretCom (one that cannot seek, such as a pipe,
// from where it stands), writes the height line to standard error, and
// writes the glyph table to Font: GlyphBytesWanted bytes, those found first
// and zeros after them. Without a height byte it writes nothing at all. Both
// files stay open; Font may still hold buffered bytes.
TransferResult TransferFont(std::FILE *VennaretCom, std::FILE *Font);

#endif
