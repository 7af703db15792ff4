#pragma once
// printf-style formatting and number reading that never follow the process
// locale: numbers are always written and read as in the "C" locale (a '.'
// decimal point, no grouping).
//
// formatUtf16 is our own printf over UTF-16 text. It takes the usual
// directives (flags - + space # 0, width and precision as numbers or '*',
// length modifiers hh h l ll j z t L, conversions d i u o x X c s S f F e E g G
// a A p %); %s and %S take zero-terminated UTF-16 text and %c one UTF-16 unit.
// Positional arguments and %n are not supported: such a format fails.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace Platform
{

// vsnprintf in the "C" locale: writes at most size - 1 bytes and a terminator
// (when size > 0) and answers the length of the whole result, or a negative
// value on failure.
int formatC(char* buffer, std::size_t size, const char* format, std::va_list args);

// The same over UTF-16: writes at most size - 1 units and a terminator (when
// size > 0) and answers the number of units of the whole result, or -1 when the
// format is invalid or the result would exceed INT32_MAX units. On failure the
// buffer's content is unspecified.
int formatUtf16(char16_t* buffer, std::size_t size, const char16_t* format, std::va_list args);

// Number reading as sscanf does it in the "C" locale with "%lld", "%llu", "%x"
// and "%lf": leading white space is skipped; false, with `value` untouched, when
// no number starts there. Values out of range are clamped rather than undefined.
bool scanInt64(const char* text, std::int64_t& value);
bool scanUInt64(const char* text, std::uint64_t& value);
bool scanHex(const char* text, std::uint64_t& value);
bool scanDouble(const char* text, double& value);

} // namespace Platform
