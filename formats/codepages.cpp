// The code pages: the Unicode code point each of a DOS font's 256 glyphs
// draws. The lower half is the same on every page: the graphic glyphs that
// DOS fonts draw at 01-1F and 7F, and ASCII between them.
#include <cstddef>

#include "formats.h"

namespace {

constexpr char32_t Graphics[] = U"\0☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr char32_t House = U'⌂';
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
// 857 leaves three places without a character.
constexpr char32_t Upper857[] = U"ÇüéâäàåçêëèïîıÄÅÉæÆôöòûùİÖÜø£ØŞşáíóúñÑĞğ¿®¬½¼¡«»"
                                U"░▒▓│┤ÁÂÀ©╣║╗╝¢¥┐└┴┬├─┼ãÃ╚╔╩╦╠═╬¤ºªÊËÈ\uFFFFÍÎÏ┘┌█▄¦Ì▀"
                                U"ÓßÔÒõÕµ\uFFFF×ÚÛÙìÿ¯´\u00AD±\uFFFF¾¶§÷¸°¨·¹³²■\u00A0";
constexpr char32_t Upper865[] = U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜø£Ø₧ƒáíóúñÑªº¿⌐¬½¼¡«¤"
                                U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
constexpr char32_t Upper866[] = U"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп"
                                U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
                                U"рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00A0";

struct Page {
    int Number;
    char32_t Points[RawGlyphCount];
};

template <std::size_t Length> constexpr Page MakePage(int Number, const char32_t (&Upper)[Length])
{
    static_assert(Length == HalfCount + 1, "an upper half holds 128 glyphs");
    Page Made{Number, {}};
    for (std::size_t Code = 0; Code < HalfCount; ++Code)
        Made.Points[Code] = Code < 0x20 ? Graphics[Code] : static_cast<char32_t>(Code);
    Made.Points[0x7F] = House;
    for (std::size_t Code = 0; Code < HalfCount; ++Code)
        Made.Points[HalfCount + Code] = Upper[Code];
    return Made;
}

static_assert(sizeof Graphics / sizeof Graphics[0] == 0x20 + 1, "01-1F and the null");

constexpr Page Pages[] = {MakePage(437, Upper437), MakePage(850, Upper850),
                          MakePage(852, Upper852), MakePage(857, Upper857),
                          MakePage(865, Upper865), MakePage(866, Upper866)};

}  // namespace

const char32_t *CodePagePoints(int Number)
{
    for (const Page &Known : Pages)
        if (Known.Number == Number)
            return Known.Points;
    return nullptr;
}
