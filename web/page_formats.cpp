// The font formats as the page calls them, linked into its program module
// beside the program's main. The page puts a raw font and its names into
// the buffers here, calls one writer, and reads the output back out of the
// module's memory before it calls the next: one font at a time, so every
// buffer is static.
#include <cstddef>

#include "formats.h"

namespace {

// Room for a file's stem and for the atlas's name as UTF-8: more than any
// file system gives a name.
constexpr std::size_t NameRoom = 4096;

unsigned char Glyphs[RawLengthMost];
char Name[NameRoom];
char PngName[NameRoom];
unsigned char Written[OutputRoomMost];

using Writer = std::size_t (*)(const FontFace &, unsigned char *, std::size_t);

// Writes the raw font of Height rows a glyph under CodePage with Write:
// the length written, or 0 when the font or code page is not one the
// layer takes.
std::size_t WriteFace(int Height, int CodePage, Writer Write)
{
    const char32_t *Points = CodePagePoints(CodePage);
    if (Height < 1 || Height > RawHeightMost || Points == nullptr)
        return 0;
    const FontFace Face{Glyphs, Height, Points, Name};
    const std::size_t Length = Write(Face, Written, sizeof Written);
    return Length <= sizeof Written ? Length : 0;
}

std::size_t BmFontOfPng(const FontFace &Face, unsigned char *Out, std::size_t Room)
{
    return WriteBmFont(Face, PngName, Out, Room);
}

}  // namespace

extern "C" {

unsigned char *KestruneGlyphs()
{
    return Glyphs;
}

char *KestruneName()
{
    return Name;
}

char *KestrunePngName()
{
    return PngName;
}

std::size_t KestruneNameRoom()
{
    return NameRoom;
}

const unsigned char *KestruneWritten()
{
    return Written;
}

const char32_t *KestruneCodePage(int Number)
{
    return CodePagePoints(Number);
}

int KestruneDefaultCodePage()
{
    return DefaultCodePage;
}

char32_t KestruneNoPoint()
{
    return NoPoint;
}

const char *KestruneKnownCodePages()
{
    return KnownCodePages;
}

std::size_t KestruneWritePsf(int Height, int CodePage)
{
    return WriteFace(Height, CodePage, WritePsf);
}

std::size_t KestruneWriteBdf(int Height, int CodePage)
{
    return WriteFace(Height, CodePage, WriteBdf);
}

std::size_t KestruneWriteTrueType(int Height, int CodePage)
{
    return WriteFace(Height, CodePage, WriteTrueType);
}

std::size_t KestruneWritePng(int Height, int CodePage)
{
    return WriteFace(Height, CodePage, WritePng);
}

std::size_t KestruneWriteBmFont(int Height, int CodePage)
{
    return WriteFace(Height, CodePage, BmFontOfPng);
}
}
