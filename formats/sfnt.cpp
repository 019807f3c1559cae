// The tables both OpenType fonts hold: the directory, cmap, name, head,
// hhea, hmtx, OS/2 and post.
#include "sfnt.h"

namespace {

// The table directory: its header (sfntVersion, numTables and the search
// fields), then a record a table (its tag, checksum, offset and length).
constexpr std::size_t DirectoryHeaderSize = 12, TableRecordSize = 16;
// head's magicNumber, its flags (baseline at 0, side bearing at x 0, whole
// pixel sizes) and the whole font's checksum that checkSumAdjustment makes.
constexpr std::uint32_t HeadMagicNumber = 0x5F0F3CF5;
constexpr unsigned HeadFlags = 0x000B;
constexpr std::uint32_t FontChecksum = 0xB1B0AFBAU;
constexpr long UnitsPerEmAbout = 2048;
constexpr std::size_t HeadAdjustmentAt = 8;  // checkSumAdjustment within head
// 2026-01-01, in seconds since 1904 as head counts them.
constexpr std::uint32_t FixedDate = 3850070400U;

// The blocks of OS/2's Unicode ranges that the known code pages'
// characters fall in, each with its bit in the four fields taken as one
// (ulUnicodeRange1's 0 to 31, ulUnicodeRange2's 32 to 63, and so on).
struct UnicodeBlock {
    std::uint32_t First, Last;
    unsigned Bit;
};
constexpr UnicodeBlock UnicodeBlocks[] = {
    {0x0000, 0x007F, 0},   // Basic Latin
    {0x0080, 0x00FF, 1},   // Latin-1 Supplement
    {0x0100, 0x017F, 2},   // Latin Extended-A
    {0x0180, 0x024F, 3},   // Latin Extended-B
    {0x02B0, 0x02FF, 5},   // Spacing Modifier Letters
    {0x0370, 0x03FF, 7},   // Greek and Coptic
    {0x0400, 0x04FF, 9},   // Cyrillic
    {0x2000, 0x206F, 31},  // General Punctuation
    {0x2070, 0x209F, 32},  // Superscripts and Subscripts
    {0x20A0, 0x20CF, 33},  // Currency Symbols
    {0x2100, 0x214F, 35},  // Letterlike Symbols
    {0x2190, 0x21FF, 37},  // Arrows
    {0x2200, 0x22FF, 38},  // Mathematical Operators
    {0x2300, 0x23FF, 39},  // Miscellaneous Technical
    {0x2500, 0x257F, 43},  // Box Drawing
    {0x2580, 0x259F, 44},  // Block Elements
    {0x25A0, 0x25FF, 45},  // Geometric Shapes
    {0x2600, 0x26FF, 46},  // Miscellaneous Symbols
    {0xFFF0, 0xFFFF, 69},  // Specials
};
constexpr std::size_t UnicodeRangeFields = 4;
constexpr unsigned RangeFieldBits = 32;  // of ulUnicodeRange's and ulCodePageRange's

// The fields that start a binary search over Count entries of EntrySize
// bytes, as the table directory and cmap format 4 hold them: searchRange,
// EntrySize times the greatest power of 2 not above Count; entrySelector,
// that power's exponent; rangeShift, the entries' bytes beyond searchRange.
void PutSearchFields(Sink &To, std::size_t Count, std::size_t EntrySize)
{
    std::size_t Power = 1;
    unsigned Exponent = 0;
    while (Power * 2 <= Count) {
        Power *= 2;
        ++Exponent;
    }
    PutBig16(To, static_cast<unsigned>(Power * EntrySize));
    PutBig16(To, Exponent);
    PutBig16(To, static_cast<unsigned>((Count - Power) * EntrySize));
}

// cmap's header and its two encoding records, then format 4's header and
// its four arrays of a 16-bit field a segment.
constexpr std::size_t CmapHeaderSize = 4, EncodingRecordSize = 8;
constexpr unsigned CmapFormat = 4;
constexpr std::size_t Format4HeaderSize = 16, Format4SegmentSize = 8, SegmentFieldSize = 2;

constexpr std::uint32_t ReplacementPoint = 0xFFFD;

// Unicode's well-formed UTF-8 sequences: their lead bytes First to Last,
// the continuation bytes that follow, and the range the first of them keeps
// to, which shuts out the forms that are not UTF-8.
constexpr unsigned Utf8ContinuationLast = Utf8ContinuationMark | Utf8ContinuationPayload;
struct Utf8Form {
    unsigned First, Last, Follow, Low, High;
};
constexpr Utf8Form Utf8Forms[] = {
    {0xC2, 0xDF, 1, Utf8ContinuationMark, Utf8ContinuationLast},
    {0xE0, 0xE0, 2, 0xA0, Utf8ContinuationLast},  // no overlong form
    {0xE1, 0xEC, 2, Utf8ContinuationMark, Utf8ContinuationLast},
    {0xED, 0xED, 2, Utf8ContinuationMark, 0x9F},  // no surrogate
    {0xEE, 0xEF, 2, Utf8ContinuationMark, Utf8ContinuationLast},
    {0xF0, 0xF0, 3, 0x90, Utf8ContinuationLast},  // no overlong form
    {0xF1, 0xF3, 3, Utf8ContinuationMark, Utf8ContinuationLast},
    {0xF4, 0xF4, 3, Utf8ContinuationMark, 0x8F},  // nothing past U+10FFFF
};

// The form a sequence led by Lead takes, or nullptr for a byte that leads
// none.
const Utf8Form *Utf8FormOf(unsigned Lead)
{
    for (const Utf8Form &Form : Utf8Forms)
        // cppcheck-suppress useStlAlgorithm ; a plain loop, as everywhere else
        if (Lead >= Form.First && Lead <= Form.Last)
            return &Form;
    return nullptr;
}

// The next code point of UTF-8 Text, stepping past it. Where the bytes are
// not UTF-8 (an overlong form, a surrogate, a point past U+10FFFF, a
// sequence cut short, a byte that starts none), each longest start of a
// sequence stands for one U+FFFD, as Unicode's decoders have it, so that
// the name table holds only whole UTF-16.
std::uint32_t NextPoint(const unsigned char *&Text, const unsigned char *End)
{
    const unsigned Lead = *Text++;
    if (Lead < Utf8PointsBelow[0])
        return Lead;
    const Utf8Form *Form = Utf8FormOf(Lead);
    if (Form == nullptr)
        return ReplacementPoint;
    unsigned Low = Form->Low;
    unsigned High = Form->High;
    std::uint32_t Point = Lead & (Utf8ContinuationPayload >> Form->Follow);
    for (unsigned Follow = Form->Follow; Follow > 0; --Follow) {
        if (Text == End || *Text < Low || *Text > High)
            return ReplacementPoint;
        Point = Point << Utf8ContinuationBits | (*Text++ & Utf8ContinuationPayload);
        Low = Utf8ContinuationMark;
        High = Utf8ContinuationLast;
    }
    return Point;
}

// Text in UTF-16 big-endian; the bytes it takes.
std::size_t PutUtf16(Sink &To, const char *Text, std::size_t Length)
{
    const std::size_t Start = To.Length;
    const auto *At = reinterpret_cast<const unsigned char *>(Text);
    const unsigned char *End = At + Length;
    while (At < End) {
        const std::uint32_t Point = NextPoint(At, End);
        if (Point > BmpLast) {
            // A surrogate pair: ten bits of what lies beyond the plane each.
            constexpr std::uint32_t HighSurrogates = 0xD800;
            constexpr std::uint32_t LowSurrogates = 0xDC00;
            constexpr unsigned SurrogateBits = 10;
            constexpr std::uint32_t SurrogateMask = (1U << SurrogateBits) - 1;
            const std::uint32_t Beyond = Point - (BmpLast + 1);
            PutBig16(To, HighSurrogates + (Beyond >> SurrogateBits));
            PutBig16(To, LowSurrogates + (Beyond & SurrogateMask));
        } else {
            PutBig16(To, Point);
        }
    }
    return To.Length - Start;
}

// The name's strings for Windows in US English: the family (the name), the
// style, a unique name, the full name, the version, the PostScript name.
constexpr std::size_t NameCount = 6;
// The longest PostScript name there is.
constexpr std::size_t PostScriptNameMost = 63;
// name's header and each name record; a record's Windows language.
constexpr std::size_t NameHeaderSize = 6, NameRecordSize = 12;
constexpr unsigned UsEnglish = 0x0409;

void NameStrings(const char *Family, const char *Strings[NameCount], std::size_t Lengths[NameCount],
                 char *PostScript)
{
    static constexpr char Regular[] = "Regular";
    static constexpr char Version[] = "Version 1.000";
    std::size_t PostScriptLength = 0;
    const std::size_t FamilyLength = NameLength(Family);
    for (std::size_t I = 0; I < FamilyLength && PostScriptLength < PostScriptNameMost; ++I) {
        const char C = Family[I];
        const bool Allowed = C > ' ' && C < 0x7F && C != '[' && C != ']' && C != '(' && C != ')' &&
                             C != '{' && C != '}' && C != '<' && C != '>' && C != '/' && C != '%';
        if (Allowed)
            PostScript[PostScriptLength++] = C;
    }
    PostScript[PostScriptLength] = '\0';
    const char *Values[NameCount] = {Family, Regular, Family, Family, Version, PostScript};
    const std::size_t Sizes[NameCount] = {FamilyLength, sizeof Regular - 1, FamilyLength,
                                          FamilyLength, sizeof Version - 1, PostScriptLength};
    for (std::size_t I = 0; I < NameCount; ++I)
        Strings[I] = Values[I], Lengths[I] = Sizes[I];
}

// Where the first of the Count mappings, sorted by point, whose point is
// Point or above stands: Count when there is none.
std::size_t FirstFrom(const Mapping *Mappings, std::size_t Count, std::uint32_t Point)
{
    std::size_t Low = 0;
    std::size_t High = Count;
    while (Low < High) {
        const std::size_t Middle = Low + (High - Low) / 2;
        if (Mappings[Middle].Point < Point)
            Low = Middle + 1;
        else
            High = Middle;
    }
    return Low;
}

// The Unicode ranges' four fields: the bit of each block that a mapped
// code point falls in. The mappings are sorted by point.
void PutUnicodeRanges(Sink &To, const Mapping *Mappings, std::size_t Count)
{
    std::uint32_t Fields[UnicodeRangeFields] = {};
    for (const UnicodeBlock &Block : UnicodeBlocks) {
        const std::size_t At = FirstFrom(Mappings, Count, Block.First);
        if (At < Count && Mappings[At].Point <= Block.Last)
            Fields[Block.Bit / RangeFieldBits] |= std::uint32_t{1} << Block.Bit % RangeFieldBits;
    }
    for (const std::uint32_t Field : Fields)
        PutBig32(To, Field);
}

// The sum of Bytes as big-endian 32-bit words; Length is a multiple of 4.
std::uint32_t ChecksumOf(const unsigned char *Bytes, std::size_t Length)
{
    std::uint32_t Sum = 0;
    for (std::size_t I = 0; I < Length; I += 4)
        Sum += std::uint32_t{Bytes[I]} << (3 * ByteBits) |
               std::uint32_t{Bytes[I + 1]} << (2 * ByteBits) |
               std::uint32_t{Bytes[I + 2]} << ByteBits | Bytes[I + 3];
    return Sum;
}

}  // namespace

Metrics MetricsOf(const FontFace &Face, int Descent)
{
    const long Pixel = UnitsPerEmAbout / Face.Height;
    return {Pixel, (Face.Height - Descent) * Pixel, Descent * Pixel, Face.Height * Pixel,
            Face.Cell * Pixel};
}

// Zeros up to the next multiple of 4 bytes, where each table starts.
void Pad(Sink &To)
{
    while (To.Length % 4 != 0)
        PutByte(To, 0);
}

namespace {

// Sorts Count mappings by their points, equal points kept in the order they
// came in, through Spare, of as many: a merge of ever longer runs, each
// pass from one array into the other.
void SortByPoint(Mapping *Items, std::size_t Count, Mapping *Spare)
{
    Mapping *From = Items;
    Mapping *To = Spare;
    for (std::size_t Run = 1; Run < Count; Run *= 2) {
        for (std::size_t Start = 0; Start < Count; Start += 2 * Run) {
            const std::size_t Middle = Start + Run < Count ? Start + Run : Count;
            const std::size_t End = Middle + Run < Count ? Middle + Run : Count;
            std::size_t Left = Start;
            std::size_t Right = Middle;
            for (std::size_t At = Start; At < End; ++At)
                To[At] = Right == End || (Left < Middle && From[Left].Point <= From[Right].Point)
                             ? From[Left++]
                             : From[Right++];
        }
        Mapping *const Sorted = To;
        To = From;
        From = Sorted;
    }
    for (std::size_t At = 0; From != Items && At < Count; ++At)
        Items[At] = From[At];
}

// True when Point is among the Count mappings, sorted by point.
bool HoldsPoint(const Mapping *Mappings, std::size_t Count, std::uint32_t Point)
{
    const std::size_t At = FirstFrom(Mappings, Count, Point);
    return At < Count && Mappings[At].Point == Point;
}

}  // namespace

// The points MappedPoint gives each glyph, found for the whole face at once:
// each glyph's own, sorted, where the last of the glyphs that share one
// carries it; then each other name of a glyph that carries its own, which no
// glyph has as its own.
std::size_t MappingsOf(const FontFace &Face, Mapping Into[PointsMost])
{
    Mapping Spare[PointsMost];
    std::size_t Count = 0;
    for (std::size_t Code = 0; Code < RawGlyphCount; ++Code) {
        const auto Point = static_cast<std::uint32_t>(Face.Points[Code]);
        if (Point != NoPoint && Point <= BmpLast)
            Into[Count++] = {Point, static_cast<unsigned>(Code + 1)};
    }
    SortByPoint(Into, Count, Spare);
    std::size_t Owned = 0;
    for (std::size_t I = 0; I < Count; ++I)
        if (I + 1 == Count || Into[I + 1].Point != Into[I].Point)
            Into[Owned++] = Into[I];
    Count = Owned;
    for (std::size_t I = 0; I < Owned; ++I) {
        const auto Also = static_cast<std::uint32_t>(OtherNameOf(Into[I].Point));
        if (Also != NoPoint && Also <= BmpLast && !HoldsPoint(Into, Owned, Also))
            Into[Count++] = {Also, Into[I].Glyph};
    }
    // The few other names each put in their place among the sorted ones.
    for (std::size_t Next = Owned; Next < Count; ++Next) {
        const Mapping Other = Into[Next];
        std::size_t At = Next;
        for (; At > 0 && Into[At - 1].Point > Other.Point; --At)
            Into[At] = Into[At - 1];
        Into[At] = Other;
    }
    return Count;
}

// cmap: one format 4 subtable, for Unicode and for Windows' Unicode BMP.
// Each segment is a run of code points whose glyphs follow on one another.
void PutCmap(Sink &To, const Mapping *Mappings, std::size_t Count)
{
    std::size_t Segments = 1;  // the closing FFFF one
    for (std::size_t I = 0; I < Count; ++I)
        if (I == 0 || Mappings[I].Point != Mappings[I - 1].Point + 1 ||
            Mappings[I].Glyph != Mappings[I - 1].Glyph + 1)
            ++Segments;
    constexpr unsigned Platforms[] = {0, 3};
    constexpr std::size_t PlatformCount = sizeof Platforms / sizeof Platforms[0];
    PutBig16(To, 0);
    PutBig16(To, PlatformCount);
    for (const unsigned Platform : Platforms) {
        PutBig16(To, Platform);
        PutBig16(To, Platform == 0 ? 3 : 1);
        PutBig32(To, CmapHeaderSize + PlatformCount * EncodingRecordSize);
    }
    PutBig16(To, CmapFormat);
    PutBig16(To, static_cast<unsigned>(Format4HeaderSize + Segments * Format4SegmentSize));
    PutBig16(To, 0);  // language
    PutBig16(To, static_cast<unsigned>(Segments * SegmentFieldSize));
    PutSearchFields(To, Segments, SegmentFieldSize);
    // The segments' ends, a pad, their starts, their deltas, their range
    // offsets (none).
    for (int Pass = 0; Pass < 4; ++Pass) {
        for (std::size_t I = 0; I < Count; ++I) {
            std::size_t End = I;
            while (End + 1 < Count && Mappings[End + 1].Point == Mappings[End].Point + 1 &&
                   Mappings[End + 1].Glyph == Mappings[End].Glyph + 1)
                ++End;
            const unsigned Values[] = {Mappings[End].Point, Mappings[I].Point,
                                       (Mappings[I].Glyph - Mappings[I].Point) & 0xFFFF, 0};
            PutBig16(To, Values[Pass]);
            I = End;
        }
        const unsigned Closing[] = {0xFFFF, 0xFFFF, 1, 0};
        PutBig16(To, Closing[Pass]);
        if (Pass == 0)
            PutBig16(To, 0);
    }
}

void PutNames(Sink &To, const char *Family)
{
    const char *Strings[NameCount];
    std::size_t Lengths[NameCount];
    char PostScript[PostScriptNameMost + 1];
    NameStrings(Family, Strings, Lengths, PostScript);
    // Each string's length in UTF-16, from a count that keeps nothing.
    std::size_t Units[NameCount];
    for (std::size_t I = 0; I < NameCount; ++I) {
        Sink Counted{nullptr, 0, 0};
        Units[I] = PutUtf16(Counted, Strings[I], Lengths[I]);
    }
    PutBig16(To, 0);
    PutBig16(To, NameCount);
    PutBig16(To, NameHeaderSize + NameRecordSize * NameCount);
    std::size_t Offset = 0;
    for (std::size_t I = 0; I < NameCount; ++I) {
        PutBig16(To, 3);  // Windows
        PutBig16(To, 1);  // Unicode BMP
        PutBig16(To, UsEnglish);
        PutBig16(To, static_cast<unsigned>(I + 1));
        PutBig16(To, static_cast<unsigned>(Units[I]));
        PutBig16(To, static_cast<unsigned>(Offset));
        Offset += Units[I];
    }
    for (std::size_t I = 0; I < NameCount; ++I)
        PutUtf16(To, Strings[I], Lengths[I]);
}

void PutHead(Sink &To, const FontFace &Face, const Metrics &Units, const Extent &Ink)
{
    PutBig32(To, Fixed1);
    PutBig32(To, Fixed1);  // the font's revision
    PutBig32(To, 0);       // checkSumAdjustment, set once the whole font is written
    PutBig32(To, HeadMagicNumber);
    PutBig16(To, HeadFlags);
    PutBig16(To, static_cast<unsigned>(Units.Em));
    // Created and modified: one fixed time, so that a font is the same each
    // time it is written.
    for (int Date = 0; Date < 2; ++Date) {
        PutBig32(To, 0);
        PutBig32(To, FixedDate);
    }
    PutSigned16(To, Ink.XMin);
    PutSigned16(To, Ink.YMin);
    PutSigned16(To, Ink.XMax);
    PutSigned16(To, Ink.YMax);
    PutBig16(To, 0);  // style
    PutBig16(To, static_cast<unsigned>(Face.Height));
    PutSigned16(To, 2);  // direction: left to right and neutrals
    PutSigned16(To, 1);  // loca has 32-bit offsets
    PutSigned16(To, 0);
}

void PutHhea(Sink &To, const Metrics &Units, const Extent &Ink)
{
    constexpr int FieldsAfterCaretRise = 7;
    PutBig32(To, Fixed1);
    PutSigned16(To, Units.Ascent);
    PutSigned16(To, -Units.Descent);
    PutSigned16(To, 0);  // line gap
    PutBig16(To, static_cast<unsigned>(Units.Advance));
    PutSigned16(To, Ink.XMin);
    PutSigned16(To, Units.Advance - Ink.XMax);
    PutSigned16(To, Ink.XMax);
    PutSigned16(To, 1);  // an upright caret
    for (int Field = 0; Field < FieldsAfterCaretRise; ++Field)
        PutSigned16(To, 0);  // caret run and offset, reserved, metric format
    PutBig16(To, GlyphsWithNotdef);
}

void PutHmtx(Sink &To, const Metrics &Units, const Extent &Ink)
{
    PutBig16(To, static_cast<unsigned>(Units.Advance));
    PutSigned16(To, 0);
    for (const long SideBearing : Ink.SideBearings) {
        PutBig16(To, static_cast<unsigned>(Units.Advance));
        PutSigned16(To, SideBearing);
    }
}

void PutOs2(Sink &To, const FontFace &Face, const Metrics &Units, const Mapping *Mappings,
            std::size_t Count)
{
    PutBig16(To, 4);
    PutSigned16(To, Units.Advance);
    constexpr unsigned WeightRegular = 400;
    constexpr unsigned WidthNormal = 5;
    // fsSelection: regular, and the typographic metrics are the ones to use.
    constexpr unsigned Selection = 0x00C0;
    PutBig16(To, WeightRegular);
    PutBig16(To, WidthNormal);
    PutBig16(To, 0);  // installable
    const long Em = Units.Em;
    // Sub- and superscripts at two thirds of the height, then the strikeout.
    const long Scripts[] = {Units.Advance * 2 / 3, Em * 2 / 3,      0, Em / 8,
                            Units.Advance * 2 / 3, Em * 2 / 3,      0, Em / 3,
                            Units.Pixel,           Units.Ascent / 2};
    for (const long Value : Scripts)
        PutSigned16(To, Value);
    PutSigned16(To, 0);  // no family class
    // PANOSE: Latin text, monospaced.
    constexpr unsigned char Panose[] = {2, 0, 5, 9, 0, 0, 0, 0, 0, 0};
    PutBytes(To, Panose, sizeof Panose);
    PutUnicodeRanges(To, Mappings, Count);
    PutText(To, "KSTR");
    PutBig16(To, Selection);
    PutBig16(To, Count > 0 ? Mappings[0].Point : 0);
    PutBig16(To, Count > 0 ? Mappings[Count - 1].Point : 0);
    PutSigned16(To, Units.Ascent);
    PutSigned16(To, -Units.Descent);
    PutSigned16(To, 0);
    PutBig16(To, static_cast<unsigned>(Units.Ascent));
    PutBig16(To, static_cast<unsigned>(Units.Descent));
    const std::uint64_t CodePages = CodePageRanges(Face.Points);
    PutBig32(To, static_cast<std::uint32_t>(CodePages));
    PutBig32(To, static_cast<std::uint32_t>(CodePages >> RangeFieldBits));
    PutSigned16(To, Units.Ascent / 2);  // x height
    PutSigned16(To, Units.Ascent);      // capital height
    PutBig16(To, 0);                    // default glyph: .notdef
    PutBig16(To, ' ');
    PutBig16(To, 0);  // no context
}

void PutPost(Sink &To, const Metrics &Units)
{
    constexpr std::uint32_t PostVersion3 = 0x00030000;  // no glyph names
    PutBig32(To, PostVersion3);
    PutBig32(To, 0);  // upright
    PutSigned16(To, -Units.Descent / 2);
    PutSigned16(To, Units.Pixel);
    PutBig32(To, 1);  // fixed pitch
    for (int Field = 0; Field < 4; ++Field)
        PutBig32(To, 0);
}

void PutDirectoryStart(Sink &To, std::size_t Count)
{
    const std::size_t Start = To.Length;
    PutBig32(To, SfntVersion);
    PutBig16(To, static_cast<unsigned>(Count));
    PutSearchFields(To, Count, TableRecordSize);
    while (To.Length - Start < DirectoryHeaderSize + TableRecordSize * Count)
        PutByte(To, 0);
}

void FillDirectory(unsigned char *Font, const TableTag *Tags, std::size_t Count,
                   const std::size_t *Starts, const std::size_t *Lengths, std::size_t HeadAt)
{
    // The tables follow the directory and one another, each padded to whole
    // words with zeros: the whole font's sum is the directory's and theirs.
    std::uint32_t TablesSum = 0;
    for (std::size_t T = 0; T < Count; ++T) {
        Sink Record = SinkInto(Font + DirectoryHeaderSize + TableRecordSize * T, TableRecordSize);
        PutBytes(Record, reinterpret_cast<const unsigned char *>(Tags[T]), TagSize);
        const std::size_t Padded = (Lengths[T] + 3) / 4 * 4;
        const std::uint32_t Sum = ChecksumOf(Font + Starts[T], Padded);
        TablesSum += Sum;
        PutBig32(Record, Sum);
        PutBig32(Record, static_cast<std::uint32_t>(Starts[T]));
        PutBig32(Record, static_cast<std::uint32_t>(Lengths[T]));
    }
    const std::size_t DirectorySize = DirectoryHeaderSize + TableRecordSize * Count;
    Sink Adjustment = SinkInto(Font + Starts[HeadAt] + HeadAdjustmentAt, 4);
    PutBig32(Adjustment, FontChecksum - (ChecksumOf(Font, DirectorySize) + TablesSum));
}
