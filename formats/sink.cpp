// The sink the writers put their bytes into, and what they share of a
// font besides.
#include <cstring>

#include "sink.h"

void PutBytes(Sink &To, const unsigned char *Bytes, std::size_t Count)
{
    // With room for the whole run, one copy does. Otherwise PutByte takes the bytes singly, so
    // those that fit are kept and the rest still counted: with Room 10 and Length 8, five bytes
    // leave two stored and Length 13.
    if (To.Length + Count <= To.Room) {
        std::memcpy(To.Out + To.Length, Bytes, Count);
        To.Length += Count;
        return;
    }
    for (std::size_t I = 0; I < Count; ++I)
        PutByte(To, Bytes[I]);
}

void PutText(Sink &To, const char *Text)
{
    for (; *Text != '\0'; ++Text)
        PutByte(To, static_cast<unsigned char>(*Text));
}

void PutDecimal(Sink &To, long Number)
{
    constexpr unsigned Base = 10;
    constexpr int DigitsMost = 24;  // more than a 64-bit long has
    // Counted in unsigned arithmetic, so the least long is written too.
    unsigned long Magnitude =
        Number < 0 ? 0UL - static_cast<unsigned long>(Number) : static_cast<unsigned long>(Number);
    if (Number < 0)
        PutByte(To, '-');
    char Digits[DigitsMost];
    int Count = 0;
    // The body runs before the test, so that 0 still gives one digit.
    do {
        Digits[Count++] = static_cast<char>('0' + Magnitude % Base);
        Magnitude /= Base;
    } while (Magnitude != 0);
    // Digits holds the lowest digit first, hence the walk backwards.
    while (Count > 0)
        PutByte(To, static_cast<unsigned char>(Digits[--Count]));
}

void PutLittle32(Sink &To, std::uint32_t Number)
{
    for (unsigned Byte = 0; Byte < 4; ++Byte)
        PutByte(To, (Number >> (Byte * ByteBits)) & ByteMask);
}

void PutUtf8(Sink &To, char32_t Point)
{
    const auto P = static_cast<std::uint32_t>(Point);
    unsigned Follow = 0;
    // U+2584 is past 0x80 and 0x800 but under 0x10000, so Follow is 2 and the bytes are E2 96 84.
    while (Follow < Utf8FollowMost && P >= Utf8PointsBelow[Follow])
        ++Follow;
    PutByte(To, Utf8Leads[Follow] | P >> (Follow * Utf8ContinuationBits));
    for (unsigned Byte = Follow; Byte > 0; --Byte)
        PutByte(To, Utf8ContinuationMark |
                        ((P >> ((Byte - 1) * Utf8ContinuationBits)) & Utf8ContinuationPayload));
}

void PutQuotedString(Sink &To, const char *Text, std::size_t Length)
{
    PutByte(To, '"');
    for (std::size_t I = 0; I < Length; ++I) {
        const auto C = static_cast<unsigned char>(Text[I]);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole.
        const bool Control = C < 0x20 || C == 0x7F;
        PutByte(To, C == '"' ? '\'' : Control ? NameStandIn : C);
    }
    PutByte(To, '"');
}

std::size_t NameLength(const char *Name)
{
    std::size_t Length = 0;
    while (Length < NameLengthMost && Name[Length] != '\0')
        ++Length;
    // A continuation byte left at the cut belongs to a sequence cut short.
    if (Name[Length] != '\0')
        while (Length > 0 && IsUtf8Continuation(static_cast<unsigned char>(Name[Length])))
            --Length;
    // Had the cut fallen on the second byte of a two-byte sequence, Length now stands at its lead
    // byte, which is thus left out too.
    return Length;
}

RawFontFault CheckRawFont(std::size_t Length)
{
    // Tested apart, since 0 would pass the remainder test below.
    if (Length == 0)
        return RawFontFault::Empty;
    if (Length > RawLengthMost)
        return RawFontFault::TooTall;
    if (Length % RawGlyphCount != 0)
        return RawFontFault::PartialGlyphs;
    return RawFontFault::None;
}

bool GlyphOwnsPoint(const char32_t *Points, std::size_t Code)
{
    if (Points[Code] == NoPoint)
        return false;
    // The last code with a point owns it: if codes 5 and 9 share one, only 9 gets true.
    for (std::size_t Later = Code + 1; Later < RawGlyphCount; ++Later)
        if (Points[Later] == Points[Code])
            return false;
    return true;
}
