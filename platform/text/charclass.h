#pragma once
// Character classes and case mapping for the string classes.
//
// 8-bit text is classified as the C library does in the "C" locale (ASCII only),
// written out here so that the answers never follow the process locale. 16-bit
// text is classified one UTF-16 unit at a time by the Unicode character database,
// again independent of the process locale.

namespace Platform
{

inline bool isSpaceC(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
inline bool isDigitC(char c)
{
    return c >= '0' && c <= '9';
}
inline bool isAlphaC(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool isAlnumC(char c)
{
    return isAlphaC(c) || isDigitC(c);
}
inline char toUpperC(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
inline char toLowerC(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool isSpace16(char16_t c);
bool isDigit16(char16_t c);
bool isAlpha16(char16_t c);
bool isAlnum16(char16_t c);
// Simple (one-to-one) case mapping; a unit whose mapping would leave the basic
// plane, and any surrogate, maps to itself.
char16_t toUpper16(char16_t c);
char16_t toLower16(char16_t c);

} // namespace Platform
