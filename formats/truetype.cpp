// TrueType with outlines made of the pixels: each glyph's ink as
// rectangles on a grid where a pixel is a whole number of font units, so
// that it draws crisp at its own height and at every whole multiple of it.
#include <bit>

#include "sfnt.h"

namespace {

// The tables, in the order their directory lists them (by tag) and their
// data follow it.
enum Table { Os2, Cmap, Glyf, Head, Hhea, Hmtx, Loca, Maxp, Name, Post, Prep, TableCount };
constexpr TableTag TableTags[TableCount] = {"OS/2", "cmap", "glyf", "head", "hhea", "hmtx",
                                            "loca", "maxp", "name", "post", "prep"};

// Four runs of ink at most in each row of the tallest glyph: a ninth
// column only ever lengthens the eighth's run.
constexpr std::size_t RectanglesMost = std::size_t{4} * RawHeightMost;

// The program that prep holds, which a rasterizer runs at each size before
// it draws a glyph: dropout control at every size, so that a stroke of one
// pixel keeps its pixels at sizes between the exact ones too. It also marks
// the font as hinted the TrueType way, its outlines on the pixel grid as
// they are: FreeType, given a font without any instructions, draws it
// through its auto-hinter, which moves the edges off the grid.
constexpr unsigned char ControlProgram[] = {
    0xB8, 0x01, 0xFF,  // PUSHW[0] 511: dropout control at every size
    0x85,              // SCANCTRL
    0xB0, 0x04,        // PUSHB[0] 4: smart dropout control, stubs included
    0x8D,              // SCANTYPE
};
constexpr unsigned ControlProgramStackMost = 1;

// A rectangle of ink: rows Top to Bottom, columns Left up to (not
// including) Right.
struct Rectangle {
    unsigned char Top, Bottom, Left, Right;
};

// True when Row, of the cell's Columns, holds Run as a whole run of ink:
// its pixels and paper on either side.
bool HoldsRun(unsigned Row, unsigned Run, unsigned Columns)
{
    const unsigned Edges = (Run | Run << 1 | Run >> 1) & Columns;
    return (Row & Edges) == Run;
}

// The glyph's ink as rectangles: each run of ink in a row, carried down
// over the rows below that hold exactly the same run. Returns how many.
std::size_t RectanglesOf(const FontFace &Face, std::size_t Code, Rectangle *Into)
{
    unsigned Rows[RawHeightMost];
    for (int Row = 0; Row < Face.Height; ++Row)
        Rows[Row] = CellRow(Face, Code, Row);
    const int Width = Face.Cell;
    const unsigned Columns = (1U << Width) - 1;
    std::size_t Count = 0;
    for (int Row = 0; Row < Face.Height; ++Row) {
        // Run by run, each from the leftmost ink not yet taken to the paper
        // after it.
        for (unsigned Rest = Rows[Row]; Rest != 0;) {
            const int Left = Width - static_cast<int>(std::bit_width(Rest));
            const unsigned FromLeft = Columns >> Left;
            const unsigned Paper = ~Rest & FromLeft;
            const int Right = Width - static_cast<int>(std::bit_width(Paper));
            const unsigned Run = FromLeft & ~(Columns >> Right);
            Rest &= ~Run;
            if (Row == 0 || !HoldsRun(Rows[Row - 1], Run, Columns)) {
                int Bottom = Row;
                while (Bottom + 1 < Face.Height && HoldsRun(Rows[Bottom + 1], Run, Columns))
                    ++Bottom;
                Into[Count++] = {
                    static_cast<unsigned char>(Row), static_cast<unsigned char>(Bottom),
                    static_cast<unsigned char>(Left), static_cast<unsigned char>(Right)};
            }
        }
    }
    return Count;
}

// What the tables after glyf must know of all the outlines, gathered as
// glyf is written.
struct Census {
    Extent Ink;
    std::size_t PointsMost, ContoursMost;
    bool Inked;
};

struct Box {
    long XMin, YMin, XMax, YMax;
};

Box BoxOf(const Rectangle *Rectangles, std::size_t Count, const Metrics &Units)
{
    Box Bounds{Units.Advance, Units.Ascent, 0, -Units.Descent};
    for (std::size_t I = 0; I < Count; ++I) {
        const Rectangle &R = Rectangles[I];
        const long Top = Units.Ascent - R.Top * Units.Pixel;
        const long Bottom = Units.Ascent - (R.Bottom + 1) * Units.Pixel;
        Bounds.XMin = R.Left * Units.Pixel < Bounds.XMin ? R.Left * Units.Pixel : Bounds.XMin;
        Bounds.XMax = R.Right * Units.Pixel > Bounds.XMax ? R.Right * Units.Pixel : Bounds.XMax;
        Bounds.YMin = Bottom < Bounds.YMin ? Bottom : Bounds.YMin;
        Bounds.YMax = Top > Bounds.YMax ? Top : Bounds.YMax;
    }
    return Bounds;
}

// Counts a glyph's outline, of Count rectangles within Bounds, in the census.
void CountOutline(Census &All, std::size_t Code, std::size_t Count, const Box &Bounds)
{
    All.Ink.SideBearings[Code] = Count > 0 ? Bounds.XMin : 0;
    if (Count == 0)
        return;
    if (!All.Inked || Bounds.XMin < All.Ink.XMin)
        All.Ink.XMin = Bounds.XMin;
    if (!All.Inked || Bounds.YMin < All.Ink.YMin)
        All.Ink.YMin = Bounds.YMin;
    if (!All.Inked || Bounds.XMax > All.Ink.XMax)
        All.Ink.XMax = Bounds.XMax;
    if (!All.Inked || Bounds.YMax > All.Ink.YMax)
        All.Ink.YMax = Bounds.YMax;
    All.Inked = true;
    All.ContoursMost = Count > All.ContoursMost ? Count : All.ContoursMost;
    All.PointsMost = 4 * All.ContoursMost;
}

// The changes from one point to the next round a rectangle's contour, as
// a filled contour goes: clockwise, from its bottom left corner up the left
// side first, the first change from (LastX, LastY), the point before;
// which then becomes the bottom right corner, the last.
void ChangesRound(const Rectangle &R, const Metrics &Units, long &LastX, long &LastY, long DX[4],
                  long DY[4])
{
    const long Left = R.Left * Units.Pixel;
    const long Right = R.Right * Units.Pixel;
    const long Top = Units.Ascent - R.Top * Units.Pixel;
    const long Bottom = Units.Ascent - (R.Bottom + 1) * Units.Pixel;
    DX[0] = Left - LastX, DY[0] = Bottom - LastY;
    DX[1] = 0, DY[1] = Top - Bottom;
    DX[2] = Right - Left, DY[2] = 0;
    DX[3] = 0, DY[3] = Bottom - Top;
    LastX = Right, LastY = Bottom;
}

// The flag bits of a coordinate's change: short (one byte, with its sign in
// the same-or-positive bit) or the same as the last point's.
constexpr unsigned OnCurve = 0x01;
constexpr unsigned XShort = 0x02, YShort = 0x04, XSameOrPositive = 0x10, YSameOrPositive = 0x20;

// True when a change of Delta fits a short coordinate's byte and its sign.
bool IsShort(long Delta)
{
    constexpr long ShortMost = ByteMask;
    return Delta >= -ShortMost && Delta <= ShortMost;
}

unsigned DeltaFlags(long Delta, unsigned Short, unsigned SameOrPositive)
{
    if (Delta == 0)
        return SameOrPositive;
    if (IsShort(Delta))
        return Short | (Delta > 0 ? SameOrPositive : 0);
    return 0;
}

void PutDelta(Sink &To, long Delta)
{
    if (Delta == 0)
        return;
    if (IsShort(Delta))
        PutByte(To, static_cast<unsigned>(Delta < 0 ? -Delta : Delta));
    else
        PutSigned16(To, Delta);
}

// One glyph's outline: its contours, one a rectangle, as glyf holds it.
void PutOutline(Sink &To, const Rectangle *Rectangles, std::size_t Count, const Metrics &Units,
                const Box &Bounds)
{
    PutSigned16(To, static_cast<long>(Count));
    PutSigned16(To, Bounds.XMin);
    PutSigned16(To, Bounds.YMin);
    PutSigned16(To, Bounds.XMax);
    PutSigned16(To, Bounds.YMax);
    for (std::size_t I = 0; I < Count; ++I)
        PutBig16(To, static_cast<unsigned>(4 * I + 3));
    PutBig16(To, 0);  // no instructions
    // The flags, then every point's x change, then every y change, each in
    // a loop of its own, where the changes that are always 0 cost nothing.
    long LastX = 0;
    long LastY = 0;
    long DX[4];
    long DY[4];
    for (std::size_t I = 0; I < Count; ++I) {
        ChangesRound(Rectangles[I], Units, LastX, LastY, DX, DY);
        for (int Corner = 0; Corner < 4; ++Corner)
            PutByte(To, OnCurve | DeltaFlags(DX[Corner], XShort, XSameOrPositive) |
                            DeltaFlags(DY[Corner], YShort, YSameOrPositive));
    }
    LastX = LastY = 0;
    for (std::size_t I = 0; I < Count; ++I) {
        ChangesRound(Rectangles[I], Units, LastX, LastY, DX, DY);
        for (const long Change : DX)
            PutDelta(To, Change);
    }
    LastX = LastY = 0;
    for (std::size_t I = 0; I < Count; ++I) {
        ChangesRound(Rectangles[I], Units, LastX, LastY, DX, DY);
        for (const long Change : DY)
            PutDelta(To, Change);
    }
}

// glyf; in Offsets where each glyph starts in it and where it ends, and in
// All the census of its outlines.
void PutGlyphs(Sink &To, const FontFace &Face, const Metrics &Units,
               std::uint32_t Offsets[GlyphsWithNotdef + 1], Census &All)
{
    const std::size_t Start = To.Length;
    Rectangle Rectangles[RectanglesMost];
    Offsets[0] = 0;  // .notdef is blank
    for (std::size_t Code = 0; Code < RawGlyphCount; ++Code) {
        Offsets[Code + 1] = static_cast<std::uint32_t>(To.Length - Start);
        const std::size_t Count = RectanglesOf(Face, Code, Rectangles);
        const Box Bounds = BoxOf(Rectangles, Count, Units);
        CountOutline(All, Code, Count, Bounds);
        if (Count > 0) {
            // Put through a copy of the sink that is the outline's alone, so
            // that it can stay in registers while the bytes go in.
            Sink Outline = To;
            PutOutline(Outline, Rectangles, Count, Units, Bounds);
            To = Outline;
        }
        Pad(To);
    }
    Offsets[GlyphsWithNotdef] = static_cast<std::uint32_t>(To.Length - Start);
}

void PutMaxp(Sink &To, const Census &All)
{
    PutBig32(To, Fixed1);
    PutBig16(To, GlyphsWithNotdef);
    PutBig16(To, static_cast<unsigned>(All.PointsMost));
    PutBig16(To, static_cast<unsigned>(All.ContoursMost));
    PutBig16(To, 0);  // composite points
    PutBig16(To, 0);  // composite contours
    PutBig16(To, 2);  // zones
    PutBig16(To, 0);  // twilight points
    PutBig16(To, 0);  // storage
    PutBig16(To, 0);  // function definitions
    PutBig16(To, 0);  // instruction definitions
    PutBig16(To, ControlProgramStackMost);
    // The bound on a glyph's instructions, which are none, kept above 0:
    // FreeType's older releases take a bound of 0 alone for a font without
    // instructions, whatever prep holds.
    PutBig16(To, sizeof ControlProgram);
    PutBig16(To, 0);  // component elements
    PutBig16(To, 0);  // component depth
}

}  // namespace

std::size_t WriteTrueType(const FontFace &Face, unsigned char *Out, std::size_t Room)
{
    Sink To = SinkInto(Out, Room);
    const Metrics Units = MetricsOf(Face, FontDescent(Face.Glyphs, Face.Height));
    Census All{};
    Mapping Mappings[PointsMost];
    const std::size_t MappingCount = MappingsOf(Face, Mappings);
    std::uint32_t Offsets[GlyphsWithNotdef + 1];

    PutDirectoryStart(To, TableCount);

    std::size_t Starts[TableCount];
    std::size_t Lengths[TableCount];
    for (int T = 0; T < TableCount; ++T) {
        Starts[T] = To.Length;
        switch (T) {
        case Os2:
            PutOs2(To, Face, Units, Mappings, MappingCount);
            break;
        case Cmap:
            PutCmap(To, Mappings, MappingCount);
            break;
        case Glyf:
            PutGlyphs(To, Face, Units, Offsets, All);
            break;
        case Head:
            PutHead(To, Face, Units, All.Ink);
            break;
        case Hhea:
            PutHhea(To, Units, All.Ink);
            break;
        case Hmtx:
            PutHmtx(To, Units, All.Ink);
            break;
        case Loca:
            for (const std::uint32_t Offset : Offsets)
                PutBig32(To, Offset);
            break;
        case Maxp:
            PutMaxp(To, All);
            break;
        case Name:
            PutNames(To, Face.Name);
            break;
        case Post:
            PutPost(To, Units);
            break;
        default:
            PutBytes(To, ControlProgram, sizeof ControlProgram);
            break;
        }
        Lengths[T] = To.Length - Starts[T];
        Pad(To);
    }
    if (Whole(To))
        FillDirectory(Out, TableTags, TableCount, Starts, Lengths, Head);
    return To.Length;
}
