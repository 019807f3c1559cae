// Writes SAMPLE.COM, the sample COM file under examples/: a font of our own
// drawing, 16 high, laid out where the COM file keeps it. Byte 0 is a lone
// RET, so even run under DOS the file does nothing but return. Writes too
// SAMPLE.svg, the README's picture of the same glyphs: all 256 in character
// order, 32 to a row.
//
// Usage: make_sample COMFILE SVGFILE
#include <cstdio>
#include <cstring>

#include "kestrune.h"

namespace {

constexpr int Height = 16;
constexpr int Codes = GlyphCount;

// Digits and capitals, 5 pixels wide and 7 tall.
constexpr const char *Drawn[][7] = {
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},  // 0
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},  // 1
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},  // 2
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},  // 3
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},  // 4
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},  // 5
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},  // 6
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},  // 7
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},  // 8
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},  // 9
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."},  // B
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."},  // C
    {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."},  // D
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},  // E
    {"#####", "#....", "#....", "####.", "#....", "#....", "#...."},  // F
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"},  // G
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // H
    {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."},  // I
    {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."},  // J
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},  // K
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},  // L
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"},  // M
    {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"},  // N
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // O
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},  // P
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"},  // Q
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},  // R
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."},  // S
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // T
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // U
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // V
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."},  // W
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},  // X
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."},  // Y
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"},  // Z
};

// The drawing of a character code, or nullptr for one not drawn.
const char *const *DrawingOf(int Code)
{
    if (Code >= '0' && Code <= '9')
        return Drawn[Code - '0'];
    if (Code >= 'A' && Code <= 'Z')
        return Drawn[10 + Code - 'A'];
    if (Code >= 'a' && Code <= 'z')
        return Drawn[10 + Code - 'a'];
    return nullptr;
}

// Each drawn row becomes two pixel rows, in columns 1 to 5; codes not drawn
// are an empty box, but for the blank.
void DrawGlyph(int Code, unsigned char *Rows)
{
    std::memset(Rows, 0, Height);
    if (Code == ' ')
        return;
    const char *const *Drawing = DrawingOf(Code);
    if (Drawing == nullptr) {
        Rows[2] = Rows[13] = 0x7C;
        for (int Row = 3; Row < 13; ++Row)
            Rows[Row] = 0x44;
        return;
    }
    for (int Row = 0; Row < 7; ++Row) {
        unsigned char Bits = 0;
        for (int Column = 0; Column < 5; ++Column)
            if (Drawing[Row][Column] == '#')
                Bits = static_cast<unsigned char>(Bits | (0x40 >> Column));
        Rows[1 + 2 * Row] = Rows[2 + 2 * Row] = Bits;
    }
}

// The sheet: each glyph in a cell with a one-pixel margin, drawn once as a
// path of its pixel runs and placed by reference wherever its rows recur.
constexpr int SheetColumns = 32;
constexpr int CellWidth = 10;
constexpr int CellHeight = Height + 2;
constexpr int SheetWidth = SheetColumns * CellWidth;
constexpr int SheetHeight = Codes / SheetColumns * CellHeight;
constexpr int Scale = 2;

// The first code whose glyph has the same rows as Code's.
int FirstWithRows(const unsigned char *Table, int Code)
{
    int Earlier = 0;
    while (std::memcmp(Table + Earlier * Height, Table + Code * Height, Height) != 0)
        ++Earlier;
    return Earlier;
}

// One subpath a run of lit pixels, the highest bit the leftmost pixel.
void WriteGlyphPath(std::FILE *Out, const unsigned char *Rows)
{
    for (int Row = 0; Row < Height; ++Row) {
        for (int Column = 0; Column < 8;) {
            int Run = 0;
            while (Column + Run < 8 && (Rows[Row] & (0x80 >> (Column + Run))) != 0)
                ++Run;
            if (Run > 0)
                std::fprintf(Out, "M%d %dh%dv1h-%dz", Column, Row, Run, Run);
            Column += Run > 0 ? Run : 1;
        }
    }
}

void WriteSheet(std::FILE *Out, const unsigned char *Table)
{
    std::fprintf(Out,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %d %d\" width=\"%d\" "
                 "height=\"%d\">\n<rect width=\"%d\" height=\"%d\" fill=\"#c8c8c8\"/>\n"
                 "<path fill=\"#fff\" d=\"",
                 SheetWidth, SheetHeight, SheetWidth * Scale, SheetHeight * Scale, SheetWidth,
                 SheetHeight);
    for (int Code = 0; Code < Codes; ++Code)
        std::fprintf(Out, "M%d %dh8v%dh-8z", Code % SheetColumns * CellWidth + 1,
                     Code / SheetColumns * CellHeight + 1, Height);
    std::fputs("\"/>\n<defs>\n", Out);
    for (int Code = 0; Code < Codes; ++Code) {
        if (FirstWithRows(Table, Code) != Code)
            continue;
        std::fprintf(Out, "<path id=\"g%d\" d=\"", Code);
        WriteGlyphPath(Out, Table + Code * Height);
        std::fputs("\"/>\n", Out);
    }
    std::fputs("</defs>\n<g fill=\"#202020\">\n", Out);
    for (int Code = 0; Code < Codes; ++Code)
        std::fprintf(Out, "<use href=\"#g%d\" x=\"%d\" y=\"%d\"/>\n", FirstWithRows(Table, Code),
                     Code % SheetColumns * CellWidth + 1, Code / SheetColumns * CellHeight + 1);
    std::fputs("</g>\n</svg>\n", Out);
}

// Creates the file Name for binary writing; nullptr, with the reason told,
// when it cannot.
std::FILE *Create(const char *Name)
{
    std::FILE *Out = std::fopen(Name, "wb");
    if (Out == nullptr)
        std::perror(Name);
    return Out;
}

// Closes Out, the file Name; false, with the reason told, when any write to
// it failed.
bool Close(std::FILE *Out, const char *Name)
{
    const bool Written = std::ferror(Out) == 0;
    if (std::fclose(Out) != 0 || !Written) {
        std::perror(Name);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fputs("usage: make_sample COMFILE SVGFILE\n", stderr);
        return 1;
    }
    static unsigned char Com[GlyphTableOffset + Codes * Height];
    Com[0] = 0xC3;  // RET
    const char Note[] = "Kestrune sample font, 8x16";
    std::memcpy(Com + 2, Note, sizeof Note);
    Com[HeightOffset] = Height;
    unsigned char *Table = Com + GlyphTableOffset;
    for (int Code = 0; Code < Codes; ++Code)
        DrawGlyph(Code, Table + Code * Height);

    std::FILE *ComOut = Create(argv[1]);
    if (ComOut == nullptr)
        return 1;
    std::fwrite(Com, 1, sizeof Com, ComOut);
    if (!Close(ComOut, argv[1]))
        return 1;
    std::FILE *SheetOut = Create(argv[2]);
    if (SheetOut == nullptr)
        return 1;
    WriteSheet(SheetOut, Table);
    return Close(SheetOut, argv[2]) ? 0 : 1;
}
