#include "base/strings/base64.h"

#include "base/strings/vstring.h"

#include <string>

namespace Veltraxon
{

namespace
{

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, -1 for any other.
int sextet(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

bool encodeBase64(String& string)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(string.text8());
    if (string.isWide()) return false; // no 8-bit form in the system encoding
    const int32 length = string.length();
    if (length == 0) return false;
    for (int32 i = 0; i < length; ++i)
        if (bytes[i] >= 0x80) return false;

    std::string encoded;
    encoded.reserve(static_cast<std::size_t>((length + 2) / 3) * 4);
    for (int32 i = 0; i < length; i += 3)
    {
        const int32 rest = length - i;
        const unsigned value = (unsigned(bytes[i]) << 16) | (rest > 1 ? unsigned(bytes[i + 1]) << 8 : 0u) |
                               (rest > 2 ? unsigned(bytes[i + 2]) : 0u);
        encoded += kAlphabet[(value >> 18) & 63];
        encoded += kAlphabet[(value >> 12) & 63];
        encoded += rest > 1 ? kAlphabet[(value >> 6) & 63] : '=';
        encoded += rest > 2 ? kAlphabet[value & 63] : '=';
    }
    string.assign(encoded.c_str(), static_cast<int32>(encoded.size()));
    return true;
}

bool decodeBase64(String& string)
{
    const auto* text = reinterpret_cast<const unsigned char*>(string.text8());
    if (string.isWide()) return false;
    const int32 length = string.length();
    if (length == 0 || length % 4 != 0) return false;

    // Padding may only end the text: the first "=" within the last three
    // characters and nothing but "=" after it.
    int32 end = length;
    for (int32 i = 0; i < length; ++i)
    {
        if (text[i] != '=') continue;
        if (i < length - 3) return false;
        for (int32 j = i; j < length; ++j)
            if (text[j] != '=') return false;
        end = i;
        break;
    }

    std::string decoded;
    decoded.reserve(static_cast<std::size_t>(end) * 3 / 4);
    unsigned bits = 0;
    int pending = 0;
    for (int32 i = 0; i < end; ++i)
    {
        const int value = sextet(text[i]);
        if (value < 0) return false;
        bits = (bits << 6) | unsigned(value);
        pending += 6;
        if (pending >= 8)
        {
            pending -= 8;
            const unsigned byte = (bits >> pending) & 0xFF;
            if (byte >= 0x80) return false;
            decoded += static_cast<char>(byte);
        }
    }
    string.assign(decoded.data(), static_cast<int32>(decoded.size()), false);
    return true;
}

} // namespace Veltraxon
