// What the writers share: a sink that counts every byte put and keeps
// those that fit in the caller's buffer, and the pieces of a name.
#ifndef KESTRUNE_FORMATS_SINK_H
#define KESTRUNE_FORMATS_SINK_H

#include <cstddef>
#include <cstdint>

#include "formats.h"

// The bytes the formats build their numbers of.
constexpr unsigned ByteBits = 8;
constexpr unsigned ByteMask = 0xFF;
constexpr unsigned Word16Mask = 0xFFFF;

// The last code point of the Basic Multilingual Plane: one UTF-16 unit, and
// the most a 16-bit field holds.
constexpr std::uint32_t BmpLast = 0xFFFF;

// UTF-8: a lead byte that tells how many continuation bytes follow, each
// continuation byte Utf8ContinuationMark and six bits of the point.
constexpr unsigned Utf8ContinuationBits = 6;
constexpr unsigned Utf8ContinuationMark = 0x80;
constexpr unsigned Utf8ContinuationPayload = 0x3F;
constexpr unsigned Utf8FollowMost = 3;
// By the number of continuation bytes: the lead byte's marking bits, and
// the first point that needs one more.
constexpr unsigned Utf8Leads[Utf8FollowMost + 1] = {0x00, 0xC0, 0xE0, 0xF0};
constexpr std::uint32_t Utf8PointsBelow[Utf8FollowMost] = {0x80, 0x800, BmpLast + 1};

inline bool IsUtf8Continuation(unsigned Byte)
{
    return (Byte & ~Utf8ContinuationPayload) == Utf8ContinuationMark;
}

struct Sink {
    unsigned char *Out;
    std::size_t Room;
    std::size_t Length;  // every byte put so far, kept or not
};

// A sink into Out, of Room bytes, that has nothing yet.
inline Sink SinkInto(unsigned char *Out, std::size_t Room)
{
    return {Out, Room, 0};
}

inline void PutByte(Sink &To, unsigned Byte)
{
    if (To.Length < To.Room)
        To.Out[To.Length] = static_cast<unsigned char>(Byte);
    ++To.Length;
}

// True when every byte put so far was kept, so the bytes may be read back.
inline bool Whole(const Sink &To)
{
    return To.Length <= To.Room;
}

void PutBytes(Sink &To, const unsigned char *Bytes, std::size_t Count);
void PutText(Sink &To, const char *Text);
void PutDecimal(Sink &To, long Number);

// The Count low bytes of Number, the highest first: where they all fit, in
// one step, as the writers put most of their bytes.
inline void PutBigEndian(Sink &To, std::uint32_t Number, unsigned Count)
{
    if (To.Length + Count <= To.Room) {
        for (unsigned Byte = 0; Byte < Count; ++Byte)
            To.Out[To.Length + Byte] =
                static_cast<unsigned char>(Number >> ((Count - 1 - Byte) * ByteBits));
        To.Length += Count;
        return;
    }
    for (unsigned Byte = Count; Byte > 0; --Byte)
        PutByte(To, (Number >> ((Byte - 1) * ByteBits)) & ByteMask);
}

// Big-endian words of 16 and 32 bits, and a little-endian one of 32.
inline void PutBig16(Sink &To, unsigned Number)
{
    PutBigEndian(To, Number, 2);
}
inline void PutBig32(Sink &To, std::uint32_t Number)
{
    PutBigEndian(To, Number, 4);
}
void PutLittle32(Sink &To, std::uint32_t Number);
// The code point in UTF-8.
void PutUtf8(Sink &To, char32_t Point);

// Name's length in bytes, at most NameLengthMost and never inside a UTF-8
// sequence.
std::size_t NameLength(const char *Name);

// What the text formats put for a byte of a name that they cannot hold.
constexpr unsigned char NameStandIn = '_';

// Length bytes of Text as a quoted string of a text format, BDF's or
// BMFont's, which every reader reads back as one value: a quote, which
// would end it, becomes an apostrophe, and a control character, which
// would end or break its line, NameStandIn.
void PutQuotedString(Sink &To, const char *Text, std::size_t Length);

// The glyph Code's rows.
inline const unsigned char *GlyphOf(const FontFace &Face, std::size_t Code)
{
    return Face.Glyphs + Code * static_cast<std::size_t>(Face.Height);
}

// Row Row of glyph Code as CellRow gives it, its leftmost pixel the top bit
// of the first of its CellRowBytes bytes, as the formats whose rows each
// start on a byte hold it; and those bytes put.
unsigned AlignedCellRow(const FontFace &Face, std::size_t Code, int Row);
void PutCellRow(Sink &To, const FontFace &Face, std::size_t Code, int Row);

#endif
