// The kinds of output kestrune-convert writes, told apart by the
// extensions of the names, and the sentences that list them and the code
// pages for the messages.
#include <cstdio>
#include <cstring>

#include "conversion.h"
#include "convert.h"
#include "formats.h"
#include "port.h"

namespace {

// Room for the sentences that list the code pages and the extensions.
constexpr std::size_t ListRoom = 256;

char CodePageList[ListRoom];
char ExtensionList[ListRoom];

bool SameIgnoringCase(const char *Left, const char *Right)
{
    for (; *Left != '\0' && *Right != '\0'; ++Left, ++Right) {
        const char L = *Left >= 'A' && *Left <= 'Z' ? static_cast<char>(*Left - 'A' + 'a') : *Left;
        if (L != *Right)
            return false;
    }
    return *Left == *Right;
}

// The raw font as an output: its bytes as they are.
std::size_t WriteRawFont(const FontFace &Face, unsigned char *Out, std::size_t Room)
{
    const std::size_t Length = RawGlyphCount * static_cast<std::size_t>(Face.Height);
    if (Length <= Room)
        std::memcpy(Out, Face.Glyphs, Length);
    return Length;
}

constexpr FontFormat RawFontOutput = {
    {".fnt", "Raw font", "application/octet-stream"}, RawFontUse, WriteRawFont, {}, nullptr};

// What comes before item Index of Count in a sentence that lists them,
// Last before the last.
const char *ListSeparator(std::size_t Index, std::size_t Count, const char *Last)
{
    if (Index == 0)
        return "";
    return Index + 1 == Count ? Last : ListComma;
}

// Appends to List, of ListRoom bytes with *Length of them taken, the
// Separator and the Item after it, as far as they fit.
void AppendItem(char *List, std::size_t *Length, const char *Separator, const char *Item)
{
    const int Added = std::snprintf(List + *Length, ListRoom - *Length, "%s%s", Separator, Item);
    if (Added > 0)
        *Length += static_cast<std::size_t>(Added);
    if (*Length >= ListRoom)
        *Length = ListRoom - 1;
}

}  // namespace

// Where Name's extension starts: its last dot in its last component, or
// its end when it has none.
const char *ExtensionOf(const char *Name)
{
    const char *Base = BaseName(Name);
    const char *Dot = std::strrchr(Base, '.');
    return Dot != nullptr && Dot != Base ? Dot : Base + std::strlen(Base);
}

const FontFormat &OutputKind(std::size_t Index)
{
    return Index < FontFormatCount ? FontFormats[Index] : RawFontOutput;
}

// The index of the kind of output whose extension, its dot on, is
// Extension: OutputKindCount for none.
std::size_t KindOfExtension(const char *Extension)
{
    std::size_t Index = 0;
    while (Index < OutputKindCount && !SameIgnoringCase(Extension, OutputKind(Index).Own.Extension))
        ++Index;
    return Index;
}

// The kind of output Name's extension names, or nullptr for none.
const FontFormat *FormatOf(const char *Name)
{
    const std::size_t Kind = KindOfExtension(ExtensionOf(Name));
    return Kind < OutputKindCount ? &OutputKind(Kind) : nullptr;
}

// Whether Name is a COM file's: its extension .COM in any case.
bool IsComName(const char *Name)
{
    return SameIgnoringCase(ExtensionOf(Name), ".com");
}

// The code pages known, the default marked, as the messages list them.
const char *KnownCodePages()
{
    std::size_t Count = 0;
    while (KnownCodePage(Count) != 0)
        ++Count;
    std::size_t Length = 0;
    for (std::size_t Index = 0; Index < Count; ++Index) {
        char Item[sizeof DefaultMark + ListRoom];
        const int Number = KnownCodePage(Index);
        std::snprintf(Item, sizeof Item, "%d%s", Number,
                      Number == DefaultCodePage ? DefaultMark : "");
        AppendItem(CodePageList, &Length, ListSeparator(Index, Count, ListAnd), Item);
    }
    return CodePageList;
}

// The extensions of the outputs, as the messages list them.
const char *KnownExtensions()
{
    std::size_t Length = 0;
    for (std::size_t Index = 0; Index < OutputKindCount; ++Index)
        AppendItem(ExtensionList, &Length, ListSeparator(Index, OutputKindCount, ListOr),
                   OutputKind(Index).Own.Extension);
    return ExtensionList;
}
