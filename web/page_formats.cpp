// The font formats as the page calls them, linked into its program module
// beside the program's main. The page reads the formats and the code pages
// from the layer's tables here, puts a raw font and its names into the
// buffers, calls one writer, and reads the output back out of the module's
// memory before it calls the next: one font at a time, so every buffer is
// static. A file of a format is told by the format's place in the table
// and Companion: 0 for the format's own file, 1 for the one beside it.
#include <cstddef>

#include "formats.h"

namespace {

// Room for a file's stem and for the atlas's name as UTF-8: more than any
// file system gives a name.
constexpr std::size_t NameRoom = 4096;

unsigned char Glyphs[RawLengthMost];
char Name[NameRoom];
char OwnName[NameRoom];
unsigned char Written[OutputRoomMost];

// The format's file, or nullptr when the table has no such file.
const FileKind *KindOf(std::size_t Format, int Companion)
{
    if (Format >= FontFormatCount)
        return nullptr;
    if (Companion == 0)
        return &FontFormats[Format].Own;
    return FontFormats[Format].WriteCompanion != nullptr ? &FontFormats[Format].Companion : nullptr;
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

char *KestruneOwnName()
{
    return OwnName;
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

int KestruneKnownCodePage(std::size_t Index)
{
    return KnownCodePage(Index);
}

std::size_t KestruneFormatCount()
{
    return FontFormatCount;
}

// The extension, label and MIME type of a format's file, each nullptr when
// there is no such file.
const char *KestruneFormatExtension(std::size_t Format, int Companion)
{
    const FileKind *Kind = KindOf(Format, Companion);
    return Kind != nullptr ? Kind->Extension : nullptr;
}

const char *KestruneFormatLabel(std::size_t Format, int Companion)
{
    const FileKind *Kind = KindOf(Format, Companion);
    return Kind != nullptr ? Kind->Label : nullptr;
}

const char *KestruneFormatType(std::size_t Format, int Companion)
{
    const FileKind *Kind = KindOf(Format, Companion);
    return Kind != nullptr ? Kind->MimeType : nullptr;
}

// Writes a format's file of the raw font of Height rows a glyph under
// CodePage, the file beside the own one naming it OwnName: the length
// written, or 0 when the file, the font or the code page is not one the
// layer takes.
std::size_t KestruneWriteFormat(std::size_t Format, int Companion, int Height, int CodePage)
{
    const char32_t *Points = CodePagePoints(CodePage);
    if (KindOf(Format, Companion) == nullptr || Height < 1 || Height > RawHeightMost ||
        Points == nullptr)
        return 0;
    const FontFace Face{Glyphs, Height, Points, Name};
    const FontFormat &Writing = FontFormats[Format];
    const std::size_t Length = Companion == 0
                                   ? Writing.Write(Face, Written, sizeof Written)
                                   : Writing.WriteCompanion(Face, OwnName, Written, sizeof Written);
    return Length <= sizeof Written ? Length : 0;
}
}
