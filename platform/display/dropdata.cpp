/*
 * Converts between the raw bytes of a drag and the values the program works with: local paths,
 * valid UTF-8 text and four-byte file types. A URI list is cut into lines, pathOfUri checks the
 * scheme, host and shape of each candidate, and percentDecode runs last. In lists and text, bad
 * input costs a line or a byte and reading goes on behind it. No state is kept between calls;
 * writeUriList and ownType are the opposite directions of readUriList and readOwnType.
 */
#include "platform/display/dropdata.h"

#include <cstring>

namespace Platform
{

namespace DropData
{

namespace
{

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes the escapes of a path; false for a broken escape or a zero byte.
bool percentDecode(const std::string& in, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (in[i] != '%')
        {
            out += in[i];
            continue;
        }
        // Both digits must lie inside the string: "%41" passes with i = 0 and size 3, "%4" does
        // not.
        if (i + 2 >= in.size()) return false;
        int high = hexValue(in[i + 1]), low = hexValue(in[i + 2]);
        if (high < 0 || low < 0) return false;
        char c = char(high * 16 + low);
        if (c == 0) return false;
        out += c;
        // With the loop's own step this passes the whole escape, so decoded text is not decoded
        // again: "%2541" becomes "%41".
        i += 2;
    }
    return true;
}

// Only text is folded to lower case, so prefix must already be lower case to match.
bool startsWithNoCase(const std::string& text, const char* prefix)
{
    size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
    {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// The path of one "file:" URI, or false.
bool pathOfUri(const std::string& uri, std::string& path)
{
    if (!startsWithNoCase(uri, "file:")) return false;
    std::string rest = uri.substr(5);
    if (rest.compare(0, 2, "//") == 0)
    {
        size_t slash = rest.find('/', 2);
        if (slash == std::string::npos) return false;
        std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && host != "localhost") return false;
        rest = rest.substr(slash);
    }
    if (rest.empty() || rest[0] != '/') return false;
    // A query or fragment has no place in a file path.
    if (rest.find_first_of("?#") != std::string::npos) return false;
    // Decoding comes after the test for '?' and '#', so a file name can still hold them as "%3F"
    // and "%23".
    return percentDecode(rest, path) && !path.empty();
}

} // namespace

std::vector<std::string> readUriList(const uint8_t* data, size_t size)
{
    std::vector<std::string> paths;
    if (!data) return paths;
    size_t start = 0;
    while (start < size)
    {
        size_t end = start;
        while (end < size && data[end] != '\n')
            ++end;
        std::string line(reinterpret_cast<const char*>(data + start), end - start);
        // For a last line without a newline, end equals size, so start moves past size and the
        // loop ends.
        start = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // A zero byte ends what a C string would read: the line is not a URI.
        if (line.find('\0') != std::string::npos) continue;
        std::string path;
        if (pathOfUri(line, path)) paths.push_back(path);
    }
    return paths;
}

std::string writeUriList(const std::vector<std::string>& paths)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const std::string& path : paths)
    {
        out += "file://";
        for (unsigned char c : path)
        {
            bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         std::strchr("/-_.~!$&'()*+,;=:@", c) != nullptr;
            // strchr also matches the terminator of its string, so a zero byte needs its own test
            // to be escaped.
            if (plain && c != 0)
                out += char(c);
            else
            {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        out += "\r\n";
    }
    return out;
}

std::string readText(const uint8_t* data, size_t size)
{
    std::string out;
    if (!data) return out;
    size_t end = 0;
    while (end < size && data[end] != 0)
        ++end;
    static const char replacement[] = "\xEF\xBF\xBD";
    size_t i = 0;
    while (i < end)
    {
        uint8_t c = data[i];
        // The top bits of the lead byte give the length; 0 marks a stray continuation byte or an
        // impossible lead. E2 82 AC has length 3 and starts with code 2, then 130, then 0x20AC.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool valid = length > 0 && i + length <= end;
        uint32_t code = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; valid && k < length; ++k)
        {
            if ((data[i + k] & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (data[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are refused.
        if (valid &&
            ((length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
             (length == 4 && (code < 0x10000 || code > 0x10FFFF)) || (code >= 0xD800 && code <= 0xDFFF)))
            valid = false;
        if (valid)
        {
            out.append(reinterpret_cast<const char*>(data + i), length);
            i += length;
        }
        else
        {
            // Just one byte is skipped, so a valid character right after a broken one survives. E2
            // 82 at the end of the text gives two replacements.
            out += replacement;
            ++i;
        }
    }
    return out;
}

bool readOwnType(const std::string& mimeType, uint32_t& fileType)
{
    const size_t prefix = std::strlen(kOwnTypePrefix);
    // The exact length keeps out kObjectType, whose ending has six characters.
    if (mimeType.size() != prefix + 4 || mimeType.compare(0, prefix, kOwnTypePrefix) != 0) return false;
    fileType = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        unsigned char c = static_cast<unsigned char>(mimeType[prefix + i]);
        if (c < 0x21 || c > 0x7E) return false;
        // The first character ends up in the highest byte: "QPRJ" gives 0x5150524A. ownType writes
        // the bytes back in that order.
        fileType = (fileType << 8) | c;
    }
    return true;
}

std::string ownType(uint32_t fileType)
{
    std::string out = kOwnTypePrefix;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char((fileType >> shift) & 0xFF);
    return out;
}

} // namespace DropData

} // namespace Platform
