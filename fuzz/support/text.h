#pragma once
// The input as 8-bit text and as 16-bit text (pairs of bytes), each ending
// with a zero, for the parsers of texts.

#include <cstdint>
#include <cstring>
#include <string>

namespace Fuzzing {

inline std::string text8(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

inline std::u16string text16(const uint8_t* data, size_t size)
{
    std::u16string text(size / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
    return text;
}

} // namespace Fuzzing
