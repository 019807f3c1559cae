// Writes SAMPLE.COM, the sample COM file under examples/: a font of our own
// drawing, 8 x 16, laid out where the COM file keeps it. Byte 0 is a lone
// RET, so even run under DOS the file does nothing but return.
//
// Usage: make_sample OUTPUT
#include <cstdio>
#include <cstring>

namespace {

constexpr int Height = 16;
constexpr int HeightOffset = 50;
constexpr int GlyphTableOffset = 99;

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

}  // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: make_sample OUTPUT\n", stderr);
        return 1;
    }
    static unsigned char Com[GlyphTableOffset + 256 * Height];
    Com[0] = 0xC3;  // RET
    const char Note[] = "Kestrune sample font, 8x16";
    std::memcpy(Com + 2, Note, sizeof Note);
    Com[HeightOffset] = Height;
    for (int Code = 0; Code < 256; ++Code)
        DrawGlyph(Code, Com + GlyphTableOffset + Code * Height);

    std::FILE *Out = std::fopen(argv[1], "wb");
    if (Out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool Written = std::fwrite(Com, 1, sizeof Com, Out) == sizeof Com;
    if (std::fclose(Out) != 0 || !Written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
