// The font formats' writers on their own: what each puts where, byte for
// byte, and how each keeps to the caller's buffer. The readers of each
// format check the rest (tests/readers/).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats.h"
#include "sfnt.h"
#include "sink.h"

namespace {

using Bytes = std::vector<unsigned char>;

// A raw font of Height rows whose every glyph row is Row(Code, Row).
template <typename Pattern> Bytes RawFont(int Height, Pattern Row)
{
    Bytes Font(RawGlyphCount * static_cast<std::size_t>(Height));
    for (std::size_t Code = 0; Code < RawGlyphCount; ++Code)
        for (int R = 0; R < Height; ++R)
            Font[Code * static_cast<std::size_t>(Height) + static_cast<std::size_t>(R)] =
                static_cast<unsigned char>(Row(Code, R));
    return Font;
}

// Every glyph different, and every row of a glyph too.
Bytes Mixed(int Height)
{
    return RawFont(Height, [](std::size_t Code, int R) {
        return Code * 7 + static_cast<std::size_t>(R) * 13;
    });
}

FontFace FaceOf(const Bytes &Font, int CodePage = 437, const char *Name = "Sample",
                int Cell = GlyphWidth)
{
    return {Font.data(), static_cast<int>(Font.size() / RawGlyphCount), CodePagePoints(CodePage),
            Name, Cell};
}

using Writer = std::function<std::size_t(const FontFace &, unsigned char *, std::size_t)>;

std::size_t BmFontOfSample(const FontFace &Face, unsigned char *Out, std::size_t Room)
{
    return WriteBmFont(Face, "Sample.png", Out, Room);
}

// Every file the formats of the table write: each format's own, and the
// one beside it, which names the own file after the face.
std::vector<Writer> EveryWriter()
{
    std::vector<Writer> Writers;
    for (const FontFormat &Format : FontFormats) {
        Writers.emplace_back(Format.Write);
        if (Format.WriteCompanion != nullptr)
            Writers.emplace_back(
                [&Format](const FontFace &Face, unsigned char *Out, std::size_t Room) {
                    const std::string OwnName = std::string(Face.Name) + Format.Own.Extension;
                    return Format.WriteCompanion(Face, OwnName.c_str(), Out, Room);
                });
    }
    return Writers;
}

Bytes Written(Writer Write, const FontFace &Face)
{
    Bytes Out(Write(Face, nullptr, 0));
    EXPECT_EQ(Write(Face, Out.data(), Out.size()), Out.size());
    return Out;
}

std::string TextOf(const Bytes &Out)
{
    return {Out.begin(), Out.end()};
}

std::uint32_t Big(const Bytes &Out, std::size_t At, int Count)
{
    std::uint32_t Value = 0;
    for (int I = 0; I < Count; ++I)
        Value = Value << 8 | Out[At + static_cast<std::size_t>(I)];
    return Value;
}

// --- What every writer shares --------------------------------------------

TEST(Formats, RawFontLengthsAreCheckedAsTheHeightNeeds)
{
    const struct {
        std::size_t Length;
        RawFontFault Fault;
    } Cases[] = {{0, RawFontFault::Empty},
                 {1, RawFontFault::PartialGlyphs},
                 {255, RawFontFault::PartialGlyphs},
                 {256, RawFontFault::None},
                 {4097, RawFontFault::PartialGlyphs},
                 {65280, RawFontFault::None},
                 {65281, RawFontFault::TooTall},
                 {65536, RawFontFault::TooTall}};
    for (const auto &Case : Cases)
        EXPECT_EQ(CheckRawFont(Case.Length), Case.Fault) << Case.Length;
}

// Every long, its least and greatest included, as its decimal digits.
TEST(Formats, DecimalsAreWrittenForEveryLong)
{
    for (const long Number : {0L, 7L, -1L, -10L, LONG_MAX, LONG_MIN}) {
        unsigned char Out[32];
        Sink To = SinkInto(Out, sizeof Out);
        PutDecimal(To, Number);
        ASSERT_TRUE(Whole(To));
        EXPECT_EQ(std::string(Out, Out + To.Length), std::to_string(Number));
    }
}

// Asked for its size, a writer tells the length it writes; given less room
// than that, it tells the same and writes nothing past the room.
TEST(Formats, EveryWriterTellsItsSizeAndKeepsToTheRoom)
{
    for (const int Height : {1, 8, 16, 255}) {
        const Bytes Font = Mixed(Height);
        for (const int Cell : KnownCells) {
            const FontFace Face = FaceOf(Font, 437, "Sample", Cell);
            for (const Writer &Write : EveryWriter()) {
                const Bytes Whole = Written(Write, Face);
                ASSERT_GT(Whole.size(), 0U);
                Bytes Short(Whole.size() + 8, 0xA5);
                EXPECT_EQ(Write(Face, Short.data(), Whole.size() / 2), Whole.size());
                for (std::size_t I = Whole.size() / 2; I < Short.size(); ++I)
                    ASSERT_EQ(Short[I], 0xA5) << Height << " at " << I;
            }
        }
    }
}

// The glyphs that make the most outline (each row four runs, none alike
// from one row to the next) at the greatest height, with the longest name,
// fit the room the layer promises.
TEST(Formats, TheLargestOutputsFitTheRoomPromised)
{
    const Bytes Font =
        RawFont(RawHeightMost, [](std::size_t, int R) { return R % 2 == 0 ? 0xAA : 0x55; });
    const std::string Name(NameLengthMost + 100, 'N');
    for (const int Cell : KnownCells)
        for (const Writer &Write : EveryWriter())
            EXPECT_LE(Write(FaceOf(Font, 437, Name.c_str(), Cell), nullptr, 0), OutputRoomMost);
}

TEST(Formats, CodePagesGiveEachGlyphItsCodePoint)
{
    EXPECT_EQ(CodePagePoints(0), nullptr);
    EXPECT_EQ(CodePagePoints(1252), nullptr);
    const struct {
        int Page;
        std::size_t Code;
        char32_t Point;
    } Cases[] = {{437, 0x00, 0},    {437, 0x01, U'☺'}, {437, 0x1F, U'▼'}, {437, 0x41, U'A'},
                 {437, 0x7F, U'⌂'}, {437, 0x80, U'Ç'}, {437, 0xE1, U'ß'}, {437, 0xFF, 0xA0},
                 {850, 0x01, U'☺'}, {850, 0x9B, U'ø'}, {850, 0xD5, U'ı'}, {852, 0x85, U'ů'},
                 {852, 0xFC, U'Ř'}, {865, 0xAF, U'¤'}, {866, 0x80, U'А'}, {866, 0xFC, U'№'}};
    for (const auto &Case : Cases)
        EXPECT_EQ(CodePagePoints(Case.Page)[Case.Code], Case.Point)
            << Case.Page << " " << Case.Code;
}

// ¶ and § stand at 14 and 15 on every page and again in 850's upper half:
// there the letters' own places carry them.
TEST(Formats, ACodePointOnTwoGlyphsGoesToTheLater)
{
    const char32_t *Points = CodePagePoints(850);
    EXPECT_FALSE(GlyphOwnsPoint(Points, 0x14));
    EXPECT_FALSE(GlyphOwnsPoint(Points, 0x15));
    EXPECT_TRUE(GlyphOwnsPoint(Points, 0xF4));
    EXPECT_TRUE(GlyphOwnsPoint(Points, 0xF5));
    EXPECT_TRUE(GlyphOwnsPoint(CodePagePoints(437), 0x14));
}

// A glyph stands for the other codes of its character or sign too; a
// glyph whose point a later one owns gets none, and a code that is another
// glyph's own point stays on that glyph.
TEST(Formats, AGlyphCarriesEveryPointItStandsFor)
{
    const struct {
        int Page;
        std::size_t Code;
        std::u32string Points;
    } Cases[] = {
        {437, 0xE1, U"ßβ"},      {437, 0xE6, U"µμ"},      {437, 0xEE, U"ε∈"},
        {437, 0xEA, U"Ω\u2126"}, {437, 0x8F, U"Å\u212B"}, {437, 0x4B, U"K\u212A"},
        {437, 0x04, U"♦◆"},      {437, 0x10, U"►▶"},      {437, 0x11, U"◄◀"},
        {437, 0xF9, U"∙⋅"},      {437, 0xFE, U"■\uFFFD"}, {437, 0x41, U"A"},
        {850, 0xE1, U"ßβ"},      {850, 0x14, U"¶"},       {850, 0xF4, U"¶"},
        {852, 0x8F, U"Ć"},       {866, 0xFE, U"■\uFFFD"}, {866, 0xE1, U"с"},
    };
    for (const auto &Case : Cases) {
        std::u32string Points;
        for (std::size_t Index = 0;; ++Index) {
            const char32_t Point = GlyphPoint(CodePagePoints(Case.Page), Case.Code, Index);
            if (Point == NoPoint)
                break;
            Points += Point;
        }
        EXPECT_EQ(Points, Case.Points) << Case.Page << " " << Case.Code;
        const bool Owned = Case.Page != 850 || Case.Code != 0x14;
        EXPECT_EQ(MappedPoint(CodePagePoints(Case.Page), Case.Code, 0),
                  Owned ? Case.Points[0] : NoPoint);
    }
}

// TrueType and OTB find their mappings for the whole face at once: each
// point MappedPoint gives a glyph, to that glyph, in rising order, and no
// other, on every code page.
TEST(Formats, FaceMappingsAreTheGlyphsMappedPoints)
{
    const Bytes Font = Mixed(8);
    for (std::size_t Known = 0; KnownCodePage(Known) != 0; ++Known) {
        const FontFace Face = FaceOf(Font, KnownCodePage(Known));
        SCOPED_TRACE(KnownCodePage(Known));
        std::vector<std::pair<std::uint32_t, unsigned>> Expected;
        for (std::size_t Code = 0; Code < RawGlyphCount; ++Code)
            for (std::size_t Index = 0; MappedPoint(Face.Points, Code, Index) != NoPoint; ++Index)
                Expected.emplace_back(MappedPoint(Face.Points, Code, Index), Code + 1);
        std::sort(Expected.begin(), Expected.end());
        Mapping Mappings[PointsMost];
        const std::size_t Count = MappingsOf(Face, Mappings);
        std::vector<std::pair<std::uint32_t, unsigned>> Got;
        for (std::size_t I = 0; I < Count; ++I)
            Got.emplace_back(Mappings[I].Point, Mappings[I].Glyph);
        EXPECT_EQ(Got, Expected);
    }
}

// 857 has no character at D5, E7 and F2: their glyphs stay, unmapped. (Its
// ¶ and § at F4 and F5 take those of 14 and 15.)
TEST(Formats, GlyphsOfNoCharacterAreKeptWithoutACodePoint)
{
    const char32_t *Points = CodePagePoints(857);
    const Bytes Font = Mixed(8);
    const FontFace Face = FaceOf(Font, 857);
    const std::string Psf = TextOf(Written(WritePsf, Face));
    const std::string Bdf = TextOf(Written(WriteBdf, Face));
    const std::string BmFont = TextOf(Written(BmFontOfSample, Face));
    // An entry of FF alone, which no UTF-8 sequence holds, each of the three.
    std::size_t Unmapped = 0;
    for (std::size_t At = 0; (At = Psf.find("\xFF\xFF", At)) != std::string::npos; At += 1)
        ++Unmapped;
    EXPECT_EQ(Unmapped, 3U);
    for (const std::size_t Code : {0xD5U, 0xE7U, 0xF2U}) {
        EXPECT_EQ(Points[Code], NoPoint);
        EXPECT_FALSE(GlyphOwnsPoint(Points, Code));
        EXPECT_NE(Bdf.find("ENCODING -1 " + std::to_string(Code) + "\n"), std::string::npos);
    }
    // 251 glyphs with a point, 8 of them with a second.
    EXPECT_NE(BmFont.find("chars count=259\n"), std::string::npos);
    EXPECT_EQ(BmFont.find("id=65535"), std::string::npos);
}

// A font whose capitals end on row Baseline and whose descenders reach
// Below, every other glyph blank.
Bytes Lettered(int Height, int Baseline, int Below)
{
    return RawFont(Height, [=](std::size_t Code, int R) {
        const bool Capital = (Code >= 'A' && Code <= 'Z') || (Code >= '0' && Code <= '9');
        const bool Descender = Code == 'g' || Code == 'p' || Code == 'q' || Code == 'y';
        return (Capital && R >= 2 && R <= Baseline) || (Descender && R >= 5 && R <= Below) ? 0x7C
                                                                                           : 0;
    });
}

// Lettered's font with a pixel under K, one row below the capitals.
Bytes StrayUnderK(int Height, int Baseline, int Below)
{
    Bytes Font = Lettered(Height, Baseline, Below);
    Font['K' * static_cast<std::size_t>(Height) + static_cast<std::size_t>(Baseline) + 1] = 0x10;
    return Font;
}

TEST(Formats, DescentIsSeenWhereLettersShowTheBaseline)
{
    const struct {
        Bytes Font;
        int Descent;
    } Cases[] = {
        {Lettered(16, 12, 15), 3},  // capitals on row 12, descenders below it
        {Lettered(8, 6, 7), 1},     {Lettered(16, 12, 12), 4},  // nothing reaches below: a quarter
        {StrayUnderK(8, 6, 7), 1},   // 33 of the 34 end on the baseline still
        {Bytes(16 * 256, 0), 4},     // blank
        {Bytes(14 * 256, 0xFF), 3},  // every row inked
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(FontDescent(Case.Font.data(), static_cast<int>(Case.Font.size() / 256)),
                  Case.Descent);
}

// The ninth column repeats the eighth for the line-drawing glyphs C0 to DF
// alone; a cell of 8 is the glyph's row.
TEST(Formats, TheNinthColumnRepeatsTheEighthForLineDrawingAlone)
{
    const struct {
        std::size_t Code;
        unsigned Row;
        int Cell;
        unsigned Drawn;
    } Cases[] = {{0xC0, 0x81, 9, 0x103}, {0xDF, 0xFF, 9, 0x1FF}, {0xC4, 0xFE, 9, 0x1FC},
                 {0xBF, 0x81, 9, 0x102}, {0xE0, 0x01, 9, 0x002}, {0x41, 0xFF, 9, 0x1FE},
                 {0xC4, 0xFF, 8, 0xFF},  {0x00, 0x81, 8, 0x81}};
    for (const auto &Case : Cases) {
        const Bytes Font = RawFont(2, [&](std::size_t, int) { return Case.Row; });
        EXPECT_EQ(CellRow(FaceOf(Font, 437, "Sample", Case.Cell), Case.Code, 1), Case.Drawn)
            << Case.Code << " " << Case.Row << " " << Case.Cell;
    }
}

// A font whose every row is Row: the ninth column inked for C0 to DF.
Bytes Ruled(int Height, unsigned Row = 0xFF)
{
    return RawFont(Height, [=](std::size_t, int) { return Row; });
}

// --- PSF ----------------------------------------------------------------

TEST(Formats, PsfHasItsHeaderTheGlyphsAndTheTable)
{
    const Bytes Font = Mixed(14);
    const Bytes Out = Written(WritePsf, FaceOf(Font, 866));
    const Bytes Header = {0x72, 0xB5, 0x4A, 0x86, 0,  0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0,
                          0,    1,    0,    0,    14, 0, 0, 0, 14, 0, 0, 0, 8, 0, 0, 0};
    ASSERT_GT(Out.size(), 32 + Font.size());
    EXPECT_EQ(Bytes(Out.begin(), Out.begin() + 32), Header);
    EXPECT_EQ(Bytes(Out.begin() + 32, Out.begin() + 32 + static_cast<long>(Font.size())), Font);
    // Each glyph's point, and after it the others 866's glyphs stand for.
    const struct {
        std::size_t Code;
        char32_t Point;
    } Others[] = {{0x04, U'◆'},      {0x10, U'▶'}, {0x11, U'◀'},
                  {0x4B, U'\u212A'}, {0xF9, U'⋅'}, {0xFE, U'\uFFFD'}};
    std::string Table;
    for (std::size_t Code = 0; Code < 256; ++Code) {
        std::u32string Points(1, CodePagePoints(866)[Code]);
        for (const auto &Other : Others)
            if (Other.Code == Code)
                Points += Other.Point;
        for (const char32_t Point : Points)
            if (Point < 0x80)
                Table += static_cast<char>(Point);
            else if (Point < 0x800)
                Table += {static_cast<char>(0xC0 | Point >> 6),
                          static_cast<char>(0x80 | (Point & 0x3F))};
            else
                Table += {static_cast<char>(0xE0 | Point >> 12),
                          static_cast<char>(0x80 | (Point >> 6 & 0x3F)),
                          static_cast<char>(0x80 | (Point & 0x3F))};
        Table += '\xFF';
    }
    EXPECT_EQ(TextOf(Bytes(Out.begin() + 32 + static_cast<long>(Font.size()), Out.end())), Table);
}

// Nine pixels wide, each row in two bytes, the leftmost pixel the first
// byte's top bit.
TEST(Formats, PsfOfNineColumnsHoldsEachRowInTwoBytes)
{
    const Bytes Out = Written(WritePsf, FaceOf(Ruled(4, 0x81), 437, "Sample", NinthColumnCell));
    const Bytes Sizes = {8, 0, 0, 0, 4, 0, 0, 0, 9, 0, 0, 0};  // bytes a glyph, height, width
    EXPECT_EQ(Bytes(Out.begin() + 20, Out.begin() + 32), Sizes);
    const auto GlyphAt = [&](std::size_t Code) {
        return Bytes(Out.begin() + 32 + static_cast<long>(Code) * 8,
                     Out.begin() + 40 + static_cast<long>(Code) * 8);
    };
    EXPECT_EQ(GlyphAt(0xBF), (Bytes{0x81, 0x00, 0x81, 0x00, 0x81, 0x00, 0x81, 0x00}));
    EXPECT_EQ(GlyphAt(0xC0), (Bytes{0x81, 0x80, 0x81, 0x80, 0x81, 0x80, 0x81, 0x80}));
    EXPECT_EQ(Out[32 + 256 * 8], 0x00);  // the table follows: 00's point, then FF
    EXPECT_EQ(Out[33 + 256 * 8], 0xFF);
}

// --- BDF ----------------------------------------------------------------

TEST(Formats, BdfHasItsHeaderAndAGlyphForEachCode)
{
    const Bytes Font = Lettered(16, 12, 15);
    const std::string Text = TextOf(Written(WriteBdf, FaceOf(Font, 437, "My-Font \"x\"")));
    const std::string Header =
        "STARTFONT 2.1\nFONT -Kestrune-My_Font__x_-Medium-R-Normal--16-160-75-75-C-80-ISO10646-1\n"
        "SIZE 16 75 75\nFONTBOUNDINGBOX 8 16 0 -3\nSTARTPROPERTIES 16\nFOUNDRY \"Kestrune\"\n"
        "FAMILY_NAME \"My-Font 'x'\"\nWEIGHT_NAME \"Medium\"\nSLANT \"R\"\n"
        "SETWIDTH_NAME \"Normal\"\nPIXEL_SIZE 16\nPOINT_SIZE 160\nRESOLUTION_X 75\n"
        "RESOLUTION_Y 75\nSPACING \"C\"\nAVERAGE_WIDTH 80\nCHARSET_REGISTRY \"ISO10646\"\n"
        "CHARSET_ENCODING \"1\"\nFONT_ASCENT 13\nFONT_DESCENT 3\nDEFAULT_CHAR 63\n"
        "ENDPROPERTIES\nCHARS 267\n";
    EXPECT_EQ(Text.substr(0, Header.size()), Header);
    const std::string A = "STARTCHAR U+0041\nENCODING 65\nSWIDTH 480 0\nDWIDTH 8 0\nBBX 8 16 0 -3\n"
                          "BITMAP\n00\n00\n7C\n7C\n7C\n7C\n7C\n7C\n7C\n7C\n7C\n7C\n7C\n00\n00\n00\n"
                          "ENDCHAR\n";
    EXPECT_NE(Text.find(A), std::string::npos);
    EXPECT_NE(Text.find("STARTCHAR U+263A\nENCODING 9786\n"), std::string::npos);
    // ß's glyph a second time, as β.
    const std::string SharpS = Text.substr(Text.find("STARTCHAR U+00DF\nENCODING 223\n"));
    const std::string Beta = Text.substr(Text.find("STARTCHAR U+03B2\nENCODING 946\n"));
    EXPECT_EQ(SharpS.substr(29, SharpS.find("ENDCHAR") - 29),
              Beta.substr(29, Beta.find("ENDCHAR") - 29));
    EXPECT_EQ(Text.substr(Text.size() - 16), "ENDCHAR\nENDFONT\n");
    std::size_t Glyphs = 0;
    for (std::size_t At = 0; (At = Text.find("\nSTARTCHAR ", At + 1)) != std::string::npos;)
        ++Glyphs;
    EXPECT_EQ(Glyphs, 267U);  // 256 and the 11 others 437's glyphs stand for
}

TEST(Formats, BdfLeavesAGlyphWhosePointALaterOneHasUnencoded)
{
    const Bytes Font = Mixed(8);
    const std::string Text = TextOf(Written(WriteBdf, FaceOf(Font, 850)));
    EXPECT_NE(Text.find("STARTCHAR glyph14\nENCODING -1 20\n"), std::string::npos);
    EXPECT_NE(Text.find("STARTCHAR U+00B6\nENCODING 182\n"), std::string::npos);
}

TEST(Formats, BdfOfNineColumnsDrawsTheNinthInItsRows)
{
    const std::string Text =
        TextOf(Written(WriteBdf, FaceOf(Ruled(16), 437, "Nine", NinthColumnCell)));
    for (const std::string Line :
         {"FONT -Kestrune-Nine-Medium-R-Normal--16-160-75-75-C-90-ISO10646-1\n",
          "\nFONTBOUNDINGBOX 9 16 0 -4\n", "\nAVERAGE_WIDTH 90\n",
          "\nSTARTCHAR U+2500\nENCODING 9472\nSWIDTH 540 0\nDWIDTH 9 0\nBBX 9 16 0 -4\n"
          "BITMAP\nFF80\n",
          "\nSTARTCHAR U+2510\nENCODING 9488\nSWIDTH 540 0\nDWIDTH 9 0\nBBX 9 16 0 -4\n"
          "BITMAP\nFF00\n"})
        EXPECT_NE(Text.find(Line), std::string::npos) << Line;
}

// --- TrueType -----------------------------------------------------------

struct TableEntry {
    std::uint32_t Checksum, Offset, Length;
};

// The directory's entry for Tag, checking the order and alignment of all.
TableEntry EntryOf(const Bytes &Font, const std::string &Tag)
{
    const std::size_t Count = Big(Font, 4, 2);
    TableEntry Found{0, 0, 0};
    std::string Last;
    for (std::size_t T = 0; T < Count; ++T) {
        const std::size_t At = 12 + 16 * T;
        const std::string Name(Font.begin() + static_cast<long>(At),
                               Font.begin() + static_cast<long>(At) + 4);
        EXPECT_LT(Last, Name);
        Last = Name;
        const TableEntry Entry{Big(Font, At + 4, 4), Big(Font, At + 8, 4), Big(Font, At + 12, 4)};
        EXPECT_EQ(Entry.Offset % 4, 0U) << Name;
        EXPECT_LE(Entry.Offset + Entry.Length, Font.size()) << Name;
        if (Name == Tag)
            Found = Entry;
    }
    return Found;
}

std::uint32_t Checksum(const Bytes &Font, std::size_t At, std::size_t Length)
{
    std::uint32_t Sum = 0;
    for (std::size_t I = 0; I < (Length + 3) / 4 * 4; ++I)
        Sum += static_cast<std::uint32_t>(At + I < Font.size() ? Font[At + I] : 0)
               << (24 - 8 * (I % 4));
    return Sum;
}

TEST(Formats, TrueTypeTablesAreListedWithTheirChecksums)
{
    const Bytes Font = Written(WriteTrueType, FaceOf(Mixed(16)));
    EXPECT_EQ(Big(Font, 0, 4), 0x00010000U);
    EXPECT_EQ(Big(Font, 4, 2), 11U);
    for (const char *Tag :
         {"OS/2", "cmap", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post", "prep"}) {
        const TableEntry Entry = EntryOf(Font, Tag);
        ASSERT_GT(Entry.Length, 0U) << Tag;
        Bytes Table(Font.begin() + Entry.Offset, Font.begin() + Entry.Offset + Entry.Length);
        if (std::string(Tag) == "head")
            std::fill(Table.begin() + 8, Table.begin() + 12, 0);
        EXPECT_EQ(Checksum(Table, 0, Table.size()), Entry.Checksum) << Tag;
    }
    EXPECT_EQ(Checksum(Font, 0, Font.size()), 0xB1B0AFBAU);
    const TableEntry Head = EntryOf(Font, "head");
    EXPECT_EQ(Big(Font, Head.Offset + 18, 2), 16U * 128);  // units per em: 128 a pixel
}

// The glyph Code's contour count: 0 for a glyph with no outline.
int ContoursOf(const Bytes &Font, std::size_t Code)
{
    const TableEntry Loca = EntryOf(Font, "loca");
    const TableEntry Glyf = EntryOf(Font, "glyf");
    const std::uint32_t Start = Big(Font, Loca.Offset + 4 * (Code + 1), 4);
    const std::uint32_t End = Big(Font, Loca.Offset + 4 * (Code + 2), 4);
    return Start == End ? 0 : static_cast<int>(Big(Font, Glyf.Offset + Start, 2));
}

// Each run of ink is one rectangle, carried down the rows that repeat it.
TEST(Formats, TrueTypeOutlinesAreTheInkAsRectangles)
{
    const struct {
        unsigned Even, Odd;  // the rows
        int Contours;
    } Cases[] = {{0x00, 0x00, 0},      {0xFF, 0xFF, 1},  {0x18, 0x18, 1},  {0x81, 0x81, 2},
                 {0xAA, 0x55, 4 * 16}, {0xF0, 0x0F, 16}, {0xF0, 0xF8, 16}, {0xE7, 0xE7, 2}};
    for (const auto &Case : Cases) {
        const Bytes Raw =
            RawFont(16, [&](std::size_t, int R) { return R % 2 == 0 ? Case.Even : Case.Odd; });
        const Bytes Font = Written(WriteTrueType, FaceOf(Raw));
        EXPECT_EQ(ContoursOf(Font, 'A'), Case.Contours) << Case.Even << " " << Case.Odd;
    }
}

// Nine columns: every advance 9 pixels, the line-drawing glyphs' ink
// reaching the ninth.
TEST(Formats, TrueTypeOfNineColumnsAdvancesNinePixels)
{
    const Bytes Font = Written(WriteTrueType, FaceOf(Ruled(16), 437, "Sample", NinthColumnCell));
    constexpr std::uint32_t Pixel = 128;
    EXPECT_EQ(Big(Font, EntryOf(Font, "hhea").Offset + 10, 2), 9 * Pixel);
    const TableEntry Hmtx = EntryOf(Font, "hmtx");
    for (std::size_t Glyph = 0; Glyph < 257; ++Glyph)
        ASSERT_EQ(Big(Font, Hmtx.Offset + 4 * Glyph, 2), 9 * Pixel) << Glyph;
    const TableEntry Loca = EntryOf(Font, "loca");
    const TableEntry Glyf = EntryOf(Font, "glyf");
    const auto XMaxOf = [&](std::size_t Code) {
        return Big(Font, Glyf.Offset + Big(Font, Loca.Offset + 4 * (Code + 1), 4) + 6, 2);
    };
    EXPECT_EQ(XMaxOf(0xC4), 9 * Pixel);
    EXPECT_EQ(XMaxOf(0xBF), 8 * Pixel);
    EXPECT_EQ(XMaxOf(0xE0), 8 * Pixel);
    EXPECT_EQ(ContoursOf(Font, 0xC4), 1);
}

// --- OTB ------------------------------------------------------------------

// The bitmap-only font: the tables in order with their checksums, glyf
// empty and loca's every offset 0, maxp's version 0.5; one strike at the
// height in pixels, each glyph its whole cell with its small metrics; its
// baseline where the other formats have it, but lowered where more rows
// would stand above it than the strike's signed bytes hold; the advance the
// cell's width in font units of 1/Height em a pixel.
TEST(Formats, OtbHoldsOneStrikeOfWholeCells)
{
    const struct {
        Bytes Raw;
        int Cell;
        int Ascent;
        std::size_t Code;  // a glyph's row Row
        int Row;
        Bytes RowBytes;  // as EBDT holds it
    } Cases[] = {
        {Lettered(16, 12, 15), 8, 13, 'A', 2, {0x7C}},
        {Lettered(16, 12, 15), 9, 13, 'A', 2, {0x7C, 0x00}},
        {Ruled(8), 9, 6, 0xC4, 0, {0xFF, 0x80}},
        {Ruled(200), 8, 127, 0xC4, 199, {0xFF}},  // 150 rows above, lowered
        {Ruled(255), 9, 127, 0xDA, 254, {0xFF, 0x80}},
    };
    for (const auto &Case : Cases) {
        const int Height = static_cast<int>(Case.Raw.size() / 256);
        SCOPED_TRACE(std::to_string(Height) + " " + std::to_string(Case.Cell));
        const Bytes Font = Written(WriteOtb, FaceOf(Case.Raw, 437, "Sample", Case.Cell));
        EXPECT_EQ(Big(Font, 0, 4), 0x00010000U);
        EXPECT_EQ(Big(Font, 4, 2), 12U);
        for (const char *Tag : {"EBDT", "EBLC", "OS/2", "cmap", "glyf", "head", "hhea", "hmtx",
                                "loca", "maxp", "name", "post"}) {
            const TableEntry Entry = EntryOf(Font, Tag);
            Bytes Table(Font.begin() + Entry.Offset, Font.begin() + Entry.Offset + Entry.Length);
            if (std::string(Tag) == "head")
                std::fill(Table.begin() + 8, Table.begin() + 12, 0);
            EXPECT_EQ(Checksum(Table, 0, Table.size()), Entry.Checksum) << Tag;
        }
        EXPECT_EQ(Checksum(Font, 0, Font.size()), 0xB1B0AFBAU);
        EXPECT_EQ(EntryOf(Font, "glyf").Length, 0U);
        const TableEntry Loca = EntryOf(Font, "loca");
        EXPECT_EQ(Loca.Length, 258U * 4);
        for (std::size_t At = 0; At < Loca.Length; At += 4)
            ASSERT_EQ(Big(Font, Loca.Offset + At, 4), 0U) << At;
        const TableEntry Maxp = EntryOf(Font, "maxp");
        EXPECT_EQ(Maxp.Length, 6U);
        EXPECT_EQ(Big(Font, Maxp.Offset, 4), 0x00005000U);
        EXPECT_EQ(Big(Font, Maxp.Offset + 4, 2), 257U);
        const std::uint32_t Pixel = 2048U / static_cast<std::uint32_t>(Height);
        EXPECT_EQ(Big(Font, EntryOf(Font, "head").Offset + 18, 2),
                  Pixel * static_cast<std::uint32_t>(Height));
        EXPECT_EQ(Big(Font, EntryOf(Font, "hmtx").Offset + 4 * (Case.Code + 1), 2),
                  Pixel * static_cast<std::uint32_t>(Case.Cell));

        const std::uint32_t Eblc = EntryOf(Font, "EBLC").Offset;
        EXPECT_EQ(Big(Font, Eblc, 4), 0x00020000U);
        EXPECT_EQ(Big(Font, Eblc + 4, 4), 1U);  // one strike
        EXPECT_EQ(Big(Font, Eblc + 8, 4), 56U);
        EXPECT_EQ(Big(Font, Eblc + 16, 4), 1U);  // one index subtable
        const int Descent = Height - Case.Ascent;
        const Bytes Lines = {static_cast<unsigned char>(Case.Ascent),
                             static_cast<unsigned char>(-Descent),
                             static_cast<unsigned char>(Case.Cell)};
        EXPECT_EQ(Bytes(Font.begin() + Eblc + 24, Font.begin() + Eblc + 27), Lines);
        // Glyphs 0 to 256, Height pixels an em each way, one bit a pixel,
        // horizontal.
        EXPECT_EQ(Big(Font, Eblc + 48, 4), 256U);
        EXPECT_EQ(Big(Font, Eblc + 52, 4),
                  static_cast<std::uint32_t>(Height) * 0x01010000U + 0x0101U);
        EXPECT_EQ(Big(Font, Eblc + 56, 4), 256U);
        EXPECT_EQ(Big(Font, Eblc + 60, 4), 8U);
        EXPECT_EQ(Big(Font, Eblc + 64, 4), 0x00010001U);  // index format 1, image format 1
        EXPECT_EQ(Big(Font, Eblc + 68, 4), 4U);
        const std::size_t GlyphSize = 5 + static_cast<std::size_t>(Height) * Case.RowBytes.size();
        for (std::size_t Glyph = 0; Glyph <= 257; ++Glyph)
            ASSERT_EQ(Big(Font, Eblc + 72 + 4 * Glyph, 4), Glyph * GlyphSize) << Glyph;

        const std::uint32_t Ebdt = EntryOf(Font, "EBDT").Offset;
        EXPECT_EQ(Big(Font, Ebdt, 4), 0x00020000U);
        const std::size_t At = Ebdt + 4 + (Case.Code + 1) * GlyphSize;
        const Bytes Metrics = {
            static_cast<unsigned char>(Height), static_cast<unsigned char>(Case.Cell), 0,
            static_cast<unsigned char>(Case.Ascent), static_cast<unsigned char>(Case.Cell)};
        EXPECT_EQ(
            Bytes(Font.begin() + static_cast<long>(At), Font.begin() + static_cast<long>(At) + 5),
            Metrics);
        const std::size_t RowAt =
            At + 5 + static_cast<std::size_t>(Case.Row) * Case.RowBytes.size();
        EXPECT_EQ(Bytes(Font.begin() + static_cast<long>(RowAt),
                        Font.begin() + static_cast<long>(RowAt + Case.RowBytes.size())),
                  Case.RowBytes);
    }
}

TEST(Formats, TrueTypeNamesTheFamilyInUtf16)
{
    const Bytes Raw = Mixed(8);
    const Bytes Font = Written(WriteTrueType, FaceOf(Raw, 437, "Ünï😀"));
    const TableEntry Name = EntryOf(Font, "name");
    const std::size_t Strings = Name.Offset + Big(Font, Name.Offset + 4, 2);
    const std::size_t Family = Name.Offset + 6;  // the first record: name 1
    EXPECT_EQ(Big(Font, Family + 6, 2), 1U);
    EXPECT_EQ(Big(Font, Family + 8, 2), 10U);
    const std::size_t At = Strings + Big(Font, Family + 10, 2);
    EXPECT_EQ(
        Bytes(Font.begin() + static_cast<long>(At), Font.begin() + static_cast<long>(At) + 10),
        (Bytes{0x00, 0xDC, 0x00, 'n', 0x00, 0xEF, 0xD8, 0x3D, 0xDE, 0x00}));
}

// The family name in UTF-16 as the name table holds it, from its first
// record: name 1.
std::u16string TrueTypeFamily(const Bytes &Font)
{
    const TableEntry Name = EntryOf(Font, "name");
    const std::size_t Strings = Name.Offset + Big(Font, Name.Offset + 4, 2);
    const std::size_t Family = Name.Offset + 6;
    EXPECT_EQ(Big(Font, Family + 6, 2), 1U);
    const std::size_t At = Strings + Big(Font, Family + 10, 2);
    std::u16string Units;
    for (std::size_t I = 0; I < Big(Font, Family + 8, 2); I += 2)
        Units += static_cast<char16_t>(Big(Font, At + I, 2));
    return Units;
}

// A name as bytes: each format gets it as one value its grammar holds.
// BDF's and BMFont's strings make a quote an apostrophe and a control
// character, which would end or break their line, '_'; the XLFD name keeps printable ASCII but its
// field separator, wildcards and quotes; TrueType takes each character, and U+FFFD for each piece
// of what is not UTF-8, as Unicode's decoders do.
TEST(Formats, EachFormatHoldsTheNameAsOneValue)
{
    const struct {
        std::string Name;
        std::string Bdf, Xlfd, BmFont;
        std::u16string TrueType;
    } Cases[] = {
        {"Two\nLines", "Two_Lines", "Two_Lines", "Two_Lines", u"Two\nLines"},
        {"Say \"Hi\"", "Say 'Hi'", "Say__Hi_", "Say 'Hi'", u"Say \"Hi\""},
        {"\tBell\a\r\x7F", "_Bell___", "_Bell___", "_Bell___", u"\tBell\a\r\x7F"},
        {"\xED\xA0\x80", "\xED\xA0\x80", "___", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"\xF7\xBF\xBF\xBF", "\xF7\xBF\xBF\xBF", "____", "\xF7\xBF\xBF\xBF",
         u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xC0\xAF\xF4\x90\x80\x80", "\xC0\xAF\xF4\x90\x80\x80", "______",
         "\xC0\xAF\xF4\x90\x80\x80", std::u16string(6, u'\uFFFD')},
        {"A\xE2\x82Z\xE2\x82", "A\xE2\x82Z\xE2\x82", "A__Z__", "A\xE2\x82Z\xE2\x82",
         u"A\uFFFDZ\uFFFD"},
        {"\xF0\x9F\x98\x80\xEF\xBF\xBF", "\xF0\x9F\x98\x80\xEF\xBF\xBF", "_______",
         "\xF0\x9F\x98\x80\xEF\xBF\xBF", u"\U0001F600\uFFFF"},
    };
    const Bytes Raw = Mixed(8);
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const FontFace Face = FaceOf(Raw, 437, Case.Name.c_str());
        const std::string Bdf = TextOf(Written(WriteBdf, Face));
        EXPECT_NE(Bdf.find("\nFONT -Kestrune-" + Case.Xlfd + "-Medium-R-"), std::string::npos);
        EXPECT_NE(Bdf.find("\nFAMILY_NAME \"" + Case.Bdf + "\"\n"), std::string::npos);
        const std::string Png = Case.Name + ".png";
        Bytes BmFont(WriteBmFont(Face, Png.c_str(), nullptr, 0));
        WriteBmFont(Face, Png.c_str(), BmFont.data(), BmFont.size());
        const std::string Text = TextOf(BmFont);
        EXPECT_EQ(Text.substr(0, Text.find(" size=")), "info face=\"" + Case.BmFont + "\"");
        EXPECT_NE(Text.find("\npage id=0 file=\"" + Case.BmFont + ".png\"\nchars count="),
                  std::string::npos);
        EXPECT_EQ(TrueTypeFamily(Written(WriteTrueType, Face)), Case.TrueType);
    }
}

// --- The atlas ------------------------------------------------------------

TEST(Formats, PngHoldsTheGridOneBitAPixel)
{
    const Bytes Raw = Mixed(16);
    const Bytes Png = Written(WritePng, FaceOf(Raw));
    const Bytes Start = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D',
                         'R',  0,   0,   0,   128,  0,    0,    1,    0, 1, 3, 0,  0,   0};
    EXPECT_EQ(Bytes(Png.begin(), Png.begin() + static_cast<long>(Start.size())), Start);
    // The image data: one stored deflate block of 256 rows, each its filter
    // byte and 16 glyphs' row.
    const std::string Text = TextOf(Png);
    const std::size_t Idat = Text.find("IDAT");
    ASSERT_NE(Idat, std::string::npos);
    const std::size_t Block = Idat + 4 + 2;
    EXPECT_EQ(Png[Block], 1);
    EXPECT_EQ(Png[Block + 1] | Png[Block + 2] << 8, 256 * 17);
    for (std::size_t Row = 0; Row < 256; ++Row) {
        const std::size_t At = Block + 5 + Row * 17;
        ASSERT_EQ(Png[At], 0) << Row;
        for (std::size_t Column = 0; Column < 16; ++Column)
            ASSERT_EQ(Png[At + 1 + Column], Raw[(Row / 16 * 16 + Column) * 16 + Row % 16]) << Row;
    }
    EXPECT_EQ(Text.substr(Text.size() - 8, 4), "IEND");
}

TEST(Formats, BmFontPointsEachCodePointAtItsCell)
{
    const Bytes Raw = Lettered(16, 12, 15);
    const std::string Text = TextOf(Written(BmFontOfSample, FaceOf(Raw, 850)));
    EXPECT_EQ(Text.substr(0, Text.find("\nchar ")),
              "info face=\"Sample\" size=16 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 "
              "smooth=0 aa=1 padding=0,0,0,0 spacing=0,0 outline=0\n"
              "common lineHeight=16 base=13 scaleW=128 scaleH=256 pages=1 packed=0 alphaChnl=0 "
              "redChnl=0 greenChnl=0 blueChnl=0\npage id=0 file=\"Sample.png\"\nchars count=262");
    EXPECT_NE(Text.find("\nchar id=65 x=8 y=64 width=8 height=16 xoffset=0 yoffset=0 xadvance=8 "
                        "page=0 chnl=15\n"),
              std::string::npos);
    EXPECT_NE(Text.find("\nchar id=182 x=32 y=240 "), std::string::npos);  // ¶ at F4
    EXPECT_EQ(Text.find("\nchar id=182 x=32 y=16 "), std::string::npos);
    EXPECT_NE(Text.find("\nchar id=223 x=8 y=224 "), std::string::npos);  // ß at E1
    EXPECT_NE(Text.find("\nchar id=946 x=8 y=224 "), std::string::npos);  // β, the same cell
    EXPECT_EQ(Text.substr(Text.size() - 18), "\nkernings count=0\n");
}

// Cells of nine: the image 144 pixels wide, each row its filter byte and
// 18 bytes of 16 cells' bits; the BMFont lines 9 apart, each advancing 9.
TEST(Formats, AtlasOfNineColumnsPacksTheCellsBitAfterBit)
{
    const Bytes Raw = Ruled(16, 0xFF);
    const FontFace Face = FaceOf(Raw, 437, "Sample", NinthColumnCell);
    const Bytes Png = Written(WritePng, Face);
    EXPECT_EQ(Big(Png, 16, 4), 144U);
    const std::size_t Block = TextOf(Png).find("IDAT") + 4 + 2;
    EXPECT_EQ(Png[Block + 1] | Png[Block + 2] << 8, 256 * 19);
    // Grid row 11 (B0 to BF): each cell eight pixels and a blank; row 12
    // (C0 to CF): all ink.
    const std::size_t Row11 = Block + 5 + 11 * 16 * 19;
    EXPECT_EQ(
        Bytes(Png.begin() + static_cast<long>(Row11), Png.begin() + static_cast<long>(Row11) + 4),
        (Bytes{0, 0xFF, 0x7F, 0xBF}));
    EXPECT_EQ(Png[Row11 + 18], 0xFE);
    const std::size_t Row12 = Row11 + 16 * 19;
    Bytes Inked(19, 0xFF);
    Inked[0] = 0;
    EXPECT_EQ(
        Bytes(Png.begin() + static_cast<long>(Row12), Png.begin() + static_cast<long>(Row12) + 19),
        Inked);
    const std::string Text = TextOf(Written(BmFontOfSample, Face));
    EXPECT_NE(Text.find(" scaleW=144 scaleH=256 "), std::string::npos);
    EXPECT_NE(Text.find("\nchar id=9472 x=36 y=192 width=9 height=16 xoffset=0 yoffset=0 "
                        "xadvance=9 "),
              std::string::npos);
}

// A name longer than the formats keep is cut before a character, not
// inside it.
TEST(Formats, ALongNameIsCutBetweenCharacters)
{
    const Bytes Raw = Mixed(8);
    const std::string Name = std::string(NameLengthMost - 1, 'n') + "é and more";
    const std::string Text = TextOf(Written(BmFontOfSample, FaceOf(Raw, 437, Name.c_str())));
    EXPECT_EQ(Text.substr(0, NameLengthMost + 11),
              "info face=\"" + std::string(NameLengthMost - 1, 'n') + "\"");
}

}  // namespace
