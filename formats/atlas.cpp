// The atlas: the glyphs as a PNG image on a 16 x 16 grid, and the BMFont
// text file that tells where each code point's glyph stands in it. The
// image is one bit a pixel over a two-colour palette, transparent paper and
// opaque white ink, so each image row is a row of 16 glyphs' cells, their
// bits one after another; it is stored in uncompressed deflate blocks,
// which every PNG reader takes.
#include "sink.h"

namespace {

constexpr std::size_t GridColumns = 16;
// An image row: the filter type, then the pixels of the widest cells.
constexpr std::size_t RowBytesMost = 1 + (GridColumns * NinthColumnCell + ByteBits - 1) / ByteBits;
constexpr std::size_t StoredBlockMost = 65535;
constexpr std::uint32_t AdlerBase = 65521;
constexpr unsigned AdlerRun = 5552;
constexpr unsigned AdlerHighShift = 16;  // the high sum's place in the Adler-32
constexpr unsigned char PngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t HeaderSize = 13;  // IHDR's data
// The zlib stream around the stored blocks: its two header bytes, CMF
// (deflate, a 32 KB window) and FLG (no dictionary, the fastest level; the
// two a multiple of 31), each block's header and the Adler-32 at its end.
constexpr unsigned ZlibMethod = 0x78, ZlibFlags = 0x01;
constexpr std::size_t ZlibHeaderSize = 2, StoredHeaderSize = 5, AdlerSize = 4;
// PNG's CRC-32: the reflected polynomial, and the value a CRC starts from and
// is inverted by at its end.
constexpr std::uint32_t CrcPolynomial = 0xEDB88320U;
constexpr std::uint32_t CrcInversion = 0xFFFFFFFFU;

struct CrcTable {
    std::uint32_t Entries[ByteMask + 1];
};

constexpr CrcTable MakeCrcTable()
{
    CrcTable Table{};
    for (std::uint32_t N = 0; N <= ByteMask; ++N) {
        std::uint32_t C = N;
        for (unsigned Bit = 0; Bit < ByteBits; ++Bit)
            C = (C & 1) != 0 ? CrcPolynomial ^ (C >> 1) : C >> 1;
        Table.Entries[N] = C;
    }
    return Table;
}

constexpr CrcTable Crc = MakeCrcTable();

// One PNG chunk being written: its CRC, and for the image data the zlib
// stream's Adler-32 of what it stores.
struct Chunk {
    Sink &To;
    std::uint32_t Crc;
    std::uint32_t AdlerLow;
    std::uint32_t AdlerHigh;
    unsigned AdlerBytes;  // since the sums were last reduced
};

void PutChunkByte(Chunk &Into, unsigned Byte)
{
    PutByte(Into.To, Byte);
    Into.Crc = Crc.Entries[(Into.Crc ^ Byte) & ByteMask] ^ (Into.Crc >> ByteBits);
}

void PutChunkBig32(Chunk &Into, std::uint32_t Number)
{
    for (unsigned Byte = 4; Byte > 0; --Byte)
        PutChunkByte(Into, (Number >> ((Byte - 1) * ByteBits)) & ByteMask);
}

void PutChunkLittle16(Chunk &Into, unsigned Number)
{
    PutChunkByte(Into, Number & ByteMask);
    PutChunkByte(Into, (Number >> ByteBits) & ByteMask);
}

// Starts a chunk of Length data bytes of the type Type.
Chunk StartChunk(Sink &To, std::size_t Length, const char *Type)
{
    PutBig32(To, static_cast<std::uint32_t>(Length));
    Chunk Into{To, CrcInversion, 1, 0, 0};
    for (int I = 0; I < 4; ++I)
        PutChunkByte(Into, static_cast<unsigned char>(Type[I]));
    return Into;
}

void EndChunk(Chunk &Into)
{
    PutBig32(Into.To, Into.Crc ^ CrcInversion);
}

// A byte of the image, stored: it counts in the Adler-32 too, whose sums
// are reduced once in 5552 bytes, the most that cannot overflow them.
void PutImageByte(Chunk &Into, unsigned Byte)
{
    PutChunkByte(Into, Byte);
    Into.AdlerLow += Byte;
    Into.AdlerHigh += Into.AdlerLow;
    if (++Into.AdlerBytes == AdlerRun) {
        Into.AdlerLow %= AdlerBase;
        Into.AdlerHigh %= AdlerBase;
        Into.AdlerBytes = 0;
    }
}

// The bytes of an image row of Face: the filter type, then the pixels.
std::size_t RowBytesOf(const FontFace &Face)
{
    return 1 + (GridColumns * static_cast<std::size_t>(Face.Cell) + ByteBits - 1) / ByteBits;
}

// Image row Row into Into, of RowBytesOf bytes: its filter type (none) and
// a pixel row of 16 glyphs' cells.
void FillImageRow(const FontFace &Face, std::size_t Row, unsigned char *Into)
{
    const auto Height = static_cast<std::size_t>(Face.Height);
    const auto Width = static_cast<unsigned>(Face.Cell);
    Sink To = SinkInto(Into, RowBytesMost);
    PutByte(To, 0);
    unsigned Pending = 0;  // the bits not yet put, Count of them
    unsigned Count = 0;
    for (std::size_t Column = 0; Column < GridColumns; ++Column) {
        const std::size_t Code = Row / Height * GridColumns + Column;
        Pending = Pending << Width | CellRow(Face, Code, static_cast<int>(Row % Height));
        for (Count += Width; Count >= ByteBits; Count -= ByteBits)
            PutByte(To, (Pending >> (Count - ByteBits)) & ByteMask);
    }
    if (Count > 0)
        PutByte(To, (Pending << (ByteBits - Count)) & ByteMask);
}

void PutImageData(Sink &To, const FontFace &Face)
{
    const std::size_t RowBytes = RowBytesOf(Face);
    const std::size_t Stored = RowBytes * GridColumns * static_cast<std::size_t>(Face.Height);
    const std::size_t Blocks = (Stored + StoredBlockMost - 1) / StoredBlockMost;
    Chunk Into =
        StartChunk(To, ZlibHeaderSize + Blocks * StoredHeaderSize + Stored + AdlerSize, "IDAT");
    PutChunkByte(Into, ZlibMethod);
    PutChunkByte(Into, ZlibFlags);
    unsigned char Row[RowBytesMost];
    for (std::size_t Start = 0; Start < Stored; Start += StoredBlockMost) {
        const std::size_t Left = Stored - Start;
        const auto Length = static_cast<unsigned>(Left < StoredBlockMost ? Left : StoredBlockMost);
        PutChunkByte(Into, Left <= StoredBlockMost ? 1 : 0);  // the last block, or not
        PutChunkLittle16(Into, Length);
        PutChunkLittle16(Into, ~Length & Word16Mask);
        for (std::size_t At = Start; At < Start + Length; ++At) {
            if (At % RowBytes == 0)
                FillImageRow(Face, At / RowBytes, Row);
            PutImageByte(Into, Row[At % RowBytes]);
        }
    }
    PutChunkBig32(Into, (Into.AdlerHigh % AdlerBase) << AdlerHighShift | Into.AdlerLow % AdlerBase);
    EndChunk(Into);
}

void PutField(Sink &To, const char *Name, long Value)
{
    PutByte(To, ' ');
    PutText(To, Name);
    PutByte(To, '=');
    PutDecimal(To, Value);
}

// The char of Point, at glyph Code's cell.
void PutChar(Sink &To, const FontFace &Face, std::size_t Code, char32_t Point)
{
    PutText(To, "\nchar");
    PutField(To, "id", static_cast<long>(Point));
    PutField(To, "x", static_cast<long>(Code % GridColumns) * Face.Cell);
    PutField(To, "y", static_cast<long>(Code / GridColumns) * Face.Height);
    PutField(To, "width", Face.Cell);
    PutField(To, "height", Face.Height);
    PutText(To, " xoffset=0 yoffset=0");
    PutField(To, "xadvance", Face.Cell);
    PutText(To, " page=0 chnl=15");
}

}  // namespace

std::size_t WritePng(const FontFace &Face, unsigned char *Out, std::size_t Room)
{
    Sink To = SinkInto(Out, Room);
    PutBytes(To, PngSignature, sizeof PngSignature);
    Chunk Header = StartChunk(To, HeaderSize, "IHDR");
    PutChunkBig32(Header, GridColumns * static_cast<std::uint32_t>(Face.Cell));
    PutChunkBig32(Header, GridColumns * static_cast<std::uint32_t>(Face.Height));
    PutChunkByte(Header, 1);  // one bit a pixel
    PutChunkByte(Header, 3);  // a palette's index
    PutChunkByte(Header, 0);  // deflate
    PutChunkByte(Header, 0);  // the standard filters
    PutChunkByte(Header, 0);  // not interlaced
    EndChunk(Header);
    constexpr unsigned char Colours[] = {0, 0, 0, 255, 255, 255};
    Chunk Palette = StartChunk(To, sizeof Colours, "PLTE");
    for (const unsigned char Level : Colours)
        PutChunkByte(Palette, Level);
    EndChunk(Palette);
    // Paper transparent; ink, which has no entry, opaque.
    Chunk Transparency = StartChunk(To, 1, "tRNS");
    PutChunkByte(Transparency, 0);
    EndChunk(Transparency);
    PutImageData(To, Face);
    Chunk End = StartChunk(To, 0, "IEND");
    EndChunk(End);
    return To.Length;
}

std::size_t WriteBmFont(const FontFace &Face, const char *PngName, unsigned char *Out,
                        std::size_t Room)
{
    Sink To = SinkInto(Out, Room);
    const int Descent = FontDescent(Face.Glyphs, Face.Height);
    PutText(To, "info face=");
    PutQuotedString(To, Face.Name, NameLength(Face.Name));
    PutField(To, "size", Face.Height);
    PutText(To, " bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 smooth=0 aa=1"
                " padding=0,0,0,0 spacing=0,0 outline=0\ncommon");
    PutField(To, "lineHeight", Face.Height);
    PutField(To, "base", Face.Height - Descent);
    PutField(To, "scaleW", static_cast<long>(GridColumns) * Face.Cell);
    PutField(To, "scaleH", static_cast<long>(GridColumns) * Face.Height);
    PutText(To, " pages=1 packed=0 alphaChnl=0 redChnl=0 greenChnl=0 blueChnl=0\npage id=0 file=");
    std::size_t PngLength = 0;
    while (PngName[PngLength] != '\0')
        ++PngLength;
    // BMFont strings cannot escape a quote. Unquoted, a value would end at
    // a blank, and readers that take a quote for the start or end of a
    // value wherever it stands would cut it still; so the atlas's name goes
    // quoted like the face's, one value to every reader, and a name that
    // holds a quote or a control character, which no BMFont line can
    // name, then names a file other than the atlas.
    PutQuotedString(To, PngName, PngLength);
    long Mapped = 0;
    for (std::size_t Code = 0; Code < RawGlyphCount; ++Code)
        for (std::size_t Index = 0; MappedPoint(Face.Points, Code, Index) != NoPoint; ++Index)
            ++Mapped;
    PutText(To, "\nchars");
    PutField(To, "count", Mapped);
    // A glyph of several code points: a char of each, at the one cell.
    for (std::size_t Code = 0; Code < RawGlyphCount; ++Code)
        for (std::size_t Index = 0; MappedPoint(Face.Points, Code, Index) != NoPoint; ++Index)
            PutChar(To, Face, Code, MappedPoint(Face.Points, Code, Index));
    PutText(To, "\nkernings count=0\n");
    return To.Length;
}
