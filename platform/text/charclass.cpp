/*
 * Classifies and maps single UTF-16 units. Those below 0x80 go to the inline ASCII helpers, so
 * they get the same answers as 8-bit text; the rest go to ICU.
 */
#include "platform/text/charclass.h"

#include <unicode/uchar.h>

namespace Platform
{

bool isSpace16(char16_t c)
{
    if (c < 0x80) return isSpaceC(static_cast<char>(c));
    return u_isspace(c);
}

bool isDigit16(char16_t c)
{
    if (c < 0x80) return isDigitC(static_cast<char>(c));
    return u_isdigit(c);
}

bool isAlpha16(char16_t c)
{
    if (c < 0x80) return isAlphaC(static_cast<char>(c));
    return u_isalpha(c);
}

bool isAlnum16(char16_t c)
{
    if (c < 0x80) return isAlnumC(static_cast<char>(c));
    return u_isalnum(c);
}

char16_t toUpper16(char16_t c)
{
    if (c < 0x80) return static_cast<char16_t>(toUpperC(static_cast<char>(c)));
    UChar32 mapped = u_toupper(c);
    // ICU answers with a full code point, so a result above 0xFFFF would be cut by the cast; c is
    // returned instead.
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : c;
}

char16_t toLower16(char16_t c)
{
    if (c < 0x80) return static_cast<char16_t>(toLowerC(static_cast<char>(c)));
    UChar32 mapped = u_tolower(c);
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : c;
}

} // namespace Platform
