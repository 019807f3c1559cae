// The code pages: the Unicode code point each of a DOS font's 256 glyphs
// draws. The lower half is the same on every page: the graphic glyphs that
// DOS fonts draw at 01-1F and 7F, and ASCII between them.
#include <cstddef>

#include "formats.h"

namespace {

constexpr char32_t Graphics[] = U"\0☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr std::size_t GraphicsEnd = 0x20;  // past 1F, where ASCII's printable start
constexpr char32_t House = U'⌂';
constexpr std::size_t HouseCode = 0x7F;
constexpr std::size_t HalfCount = RawGlyphCount / 2;

// Each page's upper half, 80 to FF. The last glyph is the no-break space.
constexpr char32_t Upper437[] = U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
                                U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
constexpr char32_t Upper850[] = U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø×ƒáíóúñÑªº¿®¬½¼¡«»"
                                U"░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ðÐÊËÈıÍÎÏ┘┌█▄¦Ì▀"
                                U"ÓßÔÒõÕµþÞÚÛÙýÝ¯´\u00AD±‗¾¶§÷¸°¨·¹³²■\u00A0";
constexpr char32_t Upper852[] = U"ÇüéâäůćçłëŐőîŹÄĆÉĹĺôöĽľŚśÖÜŤťŁ×čáíóúĄąŽžĘę¬źČş«»"
                                U"░▒▓│┤ÁÂĚŞ╣║╗╝Żż┐└┴┬├─┼Ăă╚╔╩╦╠═╬¤đĐĎËďŇÍÎě┘┌█▄ŢŮ▀"
                                U"ÓßÔŃńňŠšŔÚŕŰýÝţ´\u00AD˝˛ˇ˘§÷¸°¨˙űŘř■\u00A0";
// 857 leaves three places without a character, each Unassigned here and
// NoPoint in the page.
constexpr char32_t Unassigned = U'\0';
constexpr char32_t Upper857[] = U"ÇüéâäàåçêëèïîıÄÅÉæÆôöòûùİÖÜø£ØŞşáíóúñÑĞğ¿®¬½¼¡«»"
                                U"░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ºªÊËÈ\0ÍÎÏ┘┌█▄¦Ì▀"
                                U"ÓßÔÒõÕµ\0×ÚÛÙìÿ¯´\u00AD±\0¾¶§÷¸°¨·¹³²■\u00A0";
constexpr char32_t Upper865[] = U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø₧ƒáíóúñÑªº¿⌐¬½¼¡«¤"
                                U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
constexpr char32_t Upper866[] = U"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп"
                                U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                U"рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00A0";

// Bits of OS/2's code page ranges: the Windows code pages and the DOS
// ones.
constexpr int Latin1Bit = 0, Latin2Bit = 1, CyrillicBit = 2, TurkishBit = 4;
constexpr int Russian866Bit = 49, Nordic865Bit = 50, Turkish857Bit = 56, Latin2852Bit = 58,
              Latin1850Bit = 62, Us437Bit = 63;

struct Page {
    int Number;
    int OwnBit;      // the code page's own range bit
    int WindowsBit;  // the Windows code page's of the same languages
    char32_t Points[RawGlyphCount];
};

template <std::size_t Length>
constexpr Page MakePage(int Number, int OwnBit, int WindowsBit, const char32_t (&Upper)[Length])
{
    static_assert(Length == HalfCount + 1, "an upper half holds 128 glyphs");
    Page Made{Number, OwnBit, WindowsBit, {}};
    for (std::size_t Code = 0; Code < HalfCount; ++Code)
        Made.Points[Code] = Code < GraphicsEnd ? Graphics[Code] : static_cast<char32_t>(Code);
    Made.Points[HouseCode] = House;
    for (std::size_t Code = 0; Code < HalfCount; ++Code)
        Made.Points[HalfCount + Code] = Upper[Code] == Unassigned ? NoPoint : Upper[Code];
    return Made;
}

static_assert(sizeof Graphics / sizeof Graphics[0] == GraphicsEnd + 1, "01-1F and the null");

// Windows gives the languages of 437, 850 and 865 the ANSI code page 1252,
// those of 852 1250, of 857 1254 and of 866 1251.
constexpr Page Pages[] = {MakePage(437, Us437Bit, Latin1Bit, Upper437),
                          MakePage(850, Latin1850Bit, Latin1Bit, Upper850),
                          MakePage(852, Latin2852Bit, Latin2Bit, Upper852),
                          MakePage(857, Turkish857Bit, TurkishBit, Upper857),
                          MakePage(865, Nordic865Bit, Latin1Bit, Upper865),
                          MakePage(866, Russian866Bit, CyrillicBit, Upper866)};

// The characters that stand for the glyph of another one, by the
// console's tables: the sign or letter itself under a second code (the
// Kelvin and ångström signs, ohm, the Greek beta and mu where DOS drew
// the German sharp s and the micro sign), the same shape (the element-of
// sign, the dot operator, the black diamond and pointers), and U+FFFD,
// which the console draws with the glyph that carries it for a character
// the font lacks.
struct OtherName {
    char32_t Point;  // a glyph's own
    char32_t Also;   // what it stands for too
};
constexpr OtherName OtherNames[] = {
    {U'\u2666', U'\u25C6'},  // ♦ ◆
    {U'\u25BA', U'\u25B6'},  // ► ▶
    {U'\u25C4', U'\u25C0'},  // ◄ ◀
    {U'K', U'\u212A'},       // Kelvin
    {U'\u00C5', U'\u212B'},  // Å, ångström
    {U'\u00DF', U'\u03B2'},  // ß β
    {U'\u00B5', U'\u03BC'},  // µ μ
    {U'\u03A9', U'\u2126'},  // Ω, ohm
    {U'\u03B5', U'\u2208'},  // ε ∈
    {U'\u2219', U'\u22C5'},  // ∙ ⋅
    {U'\u25A0', U'\uFFFD'},  // ■, the replacement character
};
static_assert(RawGlyphCount + sizeof OtherNames / sizeof OtherNames[0] <= PointsMost,
              "every point of a page has room");

// True when no two of the other names are of one point, so that a glyph
// stands for one other point at most.
constexpr bool OtherNamesOfOwnPoints()
{
    for (const OtherName &Other : OtherNames)
        for (const OtherName &Next : OtherNames)
            // cppcheck-suppress useStlAlgorithm ; a plain loop, as everywhere else
            if (&Next != &Other && Next.Point == Other.Point)
                return false;
    return true;
}
static_assert(OtherNamesOfOwnPoints(), "a glyph has one other name at most");

bool OwnPointOfAny(const char32_t *Points, char32_t Point)
{
    for (std::size_t Code = 0; Code < RawGlyphCount; ++Code)
        if (Points[Code] == Point)
            return true;
    return false;
}

bool SamePoints(const char32_t *Left, const char32_t *Right)
{
    for (std::size_t Code = 0; Code < RawGlyphCount; ++Code)
        if (Left[Code] != Right[Code])
            return false;
    return true;
}

}  // namespace

int KnownCodePage(std::size_t Index)
{
    return Index < sizeof Pages / sizeof Pages[0] ? Pages[Index].Number : 0;
}

const char32_t *CodePagePoints(int Number)
{
    for (const Page &Known : Pages)
        // cppcheck-suppress useStlAlgorithm ; a plain loop, as everywhere else
        if (Known.Number == Number)
            return Known.Points;
    return nullptr;
}

std::uint64_t CodePageRanges(const char32_t *Points)
{
    for (const Page &Known : Pages)
        // cppcheck-suppress useStlAlgorithm ; a plain loop, as everywhere else
        if (SamePoints(Known.Points, Points))
            return std::uint64_t{1} << Known.OwnBit | std::uint64_t{1} << Known.WindowsBit;
    return 0;
}

char32_t OtherNameOf(char32_t Point)
{
    for (const OtherName &Other : OtherNames)
        // cppcheck-suppress useStlAlgorithm ; a plain loop, as everywhere else
        if (Other.Point == Point)
            return Other.Also;
    return NoPoint;
}

char32_t GlyphPoint(const char32_t *Points, std::size_t Code, std::size_t Index)
{
    if (Index == 0)
        return Points[Code];
    // The other name first: few glyphs have one, and the rest need no look
    // at the other glyphs.
    const char32_t Also = OtherNameOf(Points[Code]);
    if (Index > 1 || Also == NoPoint || !GlyphOwnsPoint(Points, Code) ||
        OwnPointOfAny(Points, Also))
        return NoPoint;
    return Also;
}

char32_t MappedPoint(const char32_t *Points, std::size_t Code, std::size_t Index)
{
    return GlyphOwnsPoint(Points, Code) ? GlyphPoint(Points, Code, Index) : NoPoint;
}
