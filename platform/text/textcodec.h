#pragma once
// Conversion between 8-bit code pages and UTF-16 in host byte order. Never
// transliterates or substitutes: a byte sequence or character that has no form
// on the other side makes the whole conversion fail.

#include <cstddef>
#include <string>

namespace Platform
{

enum class TextEncoding
{
    MacRoman,
    ShiftJisX0213,
    WindowsLatin1,
    MacCentralEurope,
    Utf8,
    Ascii,
};

// 8-bit text to UTF-16; false (out unspecified) when the bytes do not convert.
bool decodeText(TextEncoding encoding, const char* text, std::size_t length, std::u16string& out);

// UTF-16 to 8-bit text; false (out unspecified) when a character does not convert.
bool encodeText(TextEncoding encoding, const char16_t* text, std::size_t length, std::string& out);

// An upper bound of the bytes `encodeText` can produce for `units` UTF-16 units.
std::size_t maxEncodedBytes(TextEncoding encoding, std::size_t units);

} // namespace Platform
