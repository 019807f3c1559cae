// The bytes of the tests' COM files: byte I is (I * PatternStep +
// PatternStart) & 0xFF, except the height at offset 50. Every byte differs
// from its neighbours and every 256 of them hold each value once, so a byte
// from the wrong place, or a line end or end-of-file mark that was
// translated, shows in the font file. The page's tests (tests/web) read the
// two numbers from here.
#ifndef KESTRUNE_COM_PATTERN_H
#define KESTRUNE_COM_PATTERN_H

constexpr unsigned PatternStep = 37;
constexpr unsigned PatternStart = 11;

#endif
