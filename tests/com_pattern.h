// The bytes of the tests' COM files: byte I is (I * PatternStep +
// PatternStart) & 0xFF, except the height at offset 50. Every byte differs
// from its neighbours and every 256 of them hold each value once, so a byte
// from the wrong place, or a line end or end-of-file mark that was
// translated, shows in the font file. The page's tests (tests/web) read the
// two numbers from here.
#ifndef KESTRUNE_COM_PATTERN_H
#define KESTRUNE_COM_PATTERN_H

#include <cstddef>
#include <string>

constexpr unsigned PatternStep = 37;
constexpr unsigned PatternStart = 11;

// A COM file of Length bytes with Height at offset 50, the other bytes in
// the pattern.
inline std::string ComFile(int Height, std::size_t Length)
{
    std::string Bytes(Length, '\0');
    for (std::size_t I = 0; I < Length; ++I)
        Bytes[I] = static_cast<char>((I * PatternStep + PatternStart) & 0xFFU);
    if (Length > 50)
        Bytes[50] = static_cast<char>(Height);
    return Bytes;
}

// The length of a COM file that holds the whole table of Height rows.
inline std::size_t WholeTable(int Height)
{
    return 99 + static_cast<std::size_t>(Height) * 256;
}

#endif
