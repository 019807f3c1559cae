// Where the baseline lies, told from the glyphs that stand on it.
#include "sink.h"

namespace {

// The capitals and digits that end on the baseline in any usual design (J
// and Q often reach below it), and the letters that reach below it.
constexpr char OnBaseline[] = "ABCDEFGHIKLMNOPRSTUVWXYZ0123456789";
constexpr char Descenders[] = "gjpqy";

// The lowest row of Code that holds ink, or -1 for a blank glyph.
int LowestInk(const unsigned char *Glyphs, int Height, char Code)
{
    const auto Place = static_cast<std::size_t>(static_cast<unsigned char>(Code));
    const unsigned char *Glyph = Glyphs + Place * static_cast<std::size_t>(Height);
    for (int Row = Height - 1; Row >= 0; --Row)
        if (Glyph[Row] != 0)
            return Row;
    return -1;
}

}  // namespace

int FontDescent(const unsigned char *Glyphs, int Height)
{
    // The row most of the baseline glyphs end on.
    int Ends[RawHeightMost] = {};
    int Inked = 0;
    for (const char *Code = OnBaseline; *Code != '\0'; ++Code) {
        const int Lowest = LowestInk(Glyphs, Height, *Code);
        if (Lowest >= 0) {
            ++Ends[Lowest];
            ++Inked;
        }
    }
    int Baseline = 0;
    for (int Row = 1; Row < Height; ++Row)
        if (Ends[Row] > Ends[Baseline])
            Baseline = Row;
    // Three in four of them, and a descender below it: a font that draws
    // letters where ASCII has them. Anything else (symbols, noise, a blank
    // font) gets the usual proportion.
    bool Descends = false;
    for (const char *Code = Descenders; *Code != '\0'; ++Code)
        Descends = Descends || LowestInk(Glyphs, Height, *Code) > Baseline;
    if (Inked > 0 && Ends[Baseline] * 4 >= Inked * 3 && Descends)
        return Height - 1 - Baseline;
    return Height / 4;
}
