#pragma once
// Small text readers the MIDI values share: numbers inside typed text and
// names compared without regard to case (all names are ASCII).

#include "base/object/ftypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace MidiValueText
{

inline bool isDigit(char16 c)
{
    return c >= u'0' && c <= u'9';
}

inline char16 lowerAscii(char16 c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16>(c - u'A' + u'a') : c;
}

inline bool equalIgnoringCase(std::u16string_view first, std::u16string_view second)
{
    if (first.size() != second.size()) return false;
    for (size_t i = 0; i < first.size(); ++i)
        if (lowerAscii(first[i]) != lowerAscii(second[i])) return false;
    return true;
}

// The first run of digits in the text, with a "-" right before it when
// `signed` allows; false (and `out` untouched) when the text has no digit.
// Runs too long for 32 bits stop at its limit.
inline bool firstInteger(const char16* text, bool allowSign, int32& out)
{
    if (!text) return false;
    const char16* at = text;
    while (*at && !isDigit(*at))
        ++at;
    if (!*at) return false;
    const bool negative = allowSign && at > text && at[-1] == u'-';
    int64_t number = 0;
    for (; isDigit(*at); ++at)
        if (number <= INT32_MAX) number = number * 10 + (*at - u'0');
    if (number > INT32_MAX) number = INT32_MAX;
    out = static_cast<int32>(negative ? -number : number);
    return true;
}

// "%d" in a (translated) format replaced by the number.
inline std::u16string withNumber(const char16* format, int32 number)
{
    std::u16string text(format ? format : u"");
    const std::string digits = std::to_string(number);
    const size_t at = text.find(u"%d");
    if (at != std::u16string::npos) text.replace(at, 2, std::u16string(digits.begin(), digits.end()));
    return text;
}

} // namespace MidiValueText
