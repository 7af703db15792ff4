#include "storage/xml/fxmlentities.h"

#include "base/memory/buffer.h"

#include <cstdio>
#include <cstring>

namespace
{

// Rows 0 to 33 share their code in both columns; rows 34 to 129 are Latin-1
// U+00A0 to U+00FF without the soft hyphen, with one half twice. Mac Roman has
// the currency sign at 0xDB; characters it lacks (and "nbsp") carry 255.
constexpr FXmlEntity kEntities[FXmlEntities::kCount] = {
    {'"', '"', "quot", true},    {'&', '&', "amp", true},     {'<', '<', "lt", true},
    {'>', '>', "gt", true},      {'\\', '\\', "bsol", false}, {'\'', '\'', "apos", false},
    {'!', '!', "excl", false},   {'#', '#', "num", false},    {'$', '$', "dollar", true},
    {'%', '%', "percnt", false}, {'(', '(', "lpar", false},   {')', ')', "rpar", false},
    {'*', '*', "ast", false},    {'+', '+', "plus", false},   {',', ',', "comma", false},
    {'-', '-', "hyphen", false}, {'.', '.', "period", false}, {'/', '/', "sol", false},
    {':', ':', "colon", false},  {';', ';', "semi", false},   {'=', '=', "equals", false},
    {'?', '?', "quest", false},  {'@', '@', "commat", false}, {'[', '[', "lsqb", false},
    {']', ']', "rsqb", false},   {'^', '^', "circ", true},    {'_', '_', "horbar", false},
    {'`', '`', "grave", true},   {'{', '{', "lcub", false},   {'|', '|', "verbar", false},
    {'}', '}', "rcub", false},   {'~', '~', "tilde", false},  {10, 10, "nl", true},
    {13, 13, "cr", true},        {255, 160, "nbsp", true},    {193, 161, "iexcl", false},
    {162, 162, "cent", false},   {163, 163, "pound", false},  {219, 164, "curren", false},
    {180, 165, "yen", false},    {255, 166, "brvbar", false}, {164, 167, "sect", false},
    {172, 168, "uml", false},    {169, 169, "copy", false},   {187, 170, "ordf", false},
    {199, 171, "laquo", false},  {194, 172, "not", false},    {168, 174, "reg", false},
    {248, 175, "macr", false},   {161, 176, "deg", false},    {177, 177, "plusmn", false},
    {255, 178, "sup2", false},   {255, 179, "sup3", false},   {171, 180, "acute", false},
    {181, 181, "micro", false},  {166, 182, "para", false},   {225, 183, "middot", false},
    {252, 184, "cedil", false},  {255, 185, "sup1", false},   {188, 186, "ordm", false},
    {200, 187, "raquo", false},  {255, 188, "frac14", false}, {255, 189, "frac12", false},
    {255, 189, "half", false},   {255, 190, "frac34", false}, {192, 191, "iquest", false},
    {203, 192, "Agrave", false}, {231, 193, "Aacute", false}, {229, 194, "Acirc", false},
    {204, 195, "Atilde", false}, {128, 196, "Auml", false},   {129, 197, "Aring", false},
    {174, 198, "AElig", false},  {130, 199, "Ccedil", false}, {233, 200, "Egrave", false},
    {131, 201, "Eacute", false}, {230, 202, "Ecirc", false},  {232, 203, "Euml", false},
    {237, 204, "Igrave", false}, {234, 205, "Iacute", false}, {235, 206, "Icirc", false},
    {236, 207, "Iuml", false},   {255, 208, "ETH", false},    {132, 209, "Ntilde", false},
    {241, 210, "Ograve", false}, {238, 211, "Oacute", false}, {239, 212, "Ocirc", false},
    {205, 213, "Otilde", false}, {133, 214, "Ouml", false},   {255, 215, "times", false},
    {175, 216, "Oslash", false}, {244, 217, "Ugrave", false}, {242, 218, "Uacute", false},
    {243, 219, "Ucirc", false},  {134, 220, "Uuml", false},   {255, 221, "Yacute", false},
    {255, 222, "THORN", false},  {167, 223, "szlig", false},  {136, 224, "agrave", false},
    {135, 225, "aacute", false}, {137, 226, "acirc", false},  {139, 227, "atilde", false},
    {138, 228, "auml", false},   {140, 229, "aring", false},  {190, 230, "aelig", false},
    {141, 231, "ccedil", false}, {143, 232, "egrave", false}, {142, 233, "eacute", false},
    {144, 234, "ecirc", false},  {145, 235, "euml", false},   {147, 236, "igrave", false},
    {146, 237, "iacute", false}, {148, 238, "icirc", false},  {149, 239, "iuml", false},
    {255, 240, "eth", false},    {150, 241, "ntilde", false}, {152, 242, "ograve", false},
    {151, 243, "oacute", false}, {153, 244, "ocirc", false},  {155, 245, "otilde", false},
    {154, 246, "ouml", false},   {214, 247, "divide", false}, {191, 248, "oslash", false},
    {157, 249, "ugrave", false}, {156, 250, "uacute", false}, {158, 251, "ucirc", false},
    {159, 252, "uuml", false},   {255, 253, "yacute", false}, {255, 254, "thorn", false},
    {216, 255, "yuml", false},
};

constexpr FXmlWideEntity kWideEntities[FXmlEntities::kWideCount] = {
    {u'&', "amp", true}, {u'<', "lt", true}, {u'>', "gt", true}, {u'\'', "apos", false}, {u'"', "quot", true},
};

// The first written row for each byte, built once from the table so that
// escaping costs one look per byte and still honours table order.
struct EscapeIndex
{
    int16 row[256];
    EscapeIndex()
    {
        for (int16& r : row)
            r = -1;
        for (int32 i = FXmlEntities::kCount - 1; i >= 0; --i)
            if (kEntities[i].write) row[kEntities[i].macRomanCode] = static_cast<int16>(i);
    }
};

const EscapeIndex& escapeIndex()
{
    static const EscapeIndex index;
    return index;
}

bool isSpace(char8 c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int32 digitValue(char8 c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// The number at the start of the text as "%d" or "%x" reads it, in any locale:
// leading white space, a sign, for hexadecimal an optional "0x", then digits.
// Only the low 8 bits matter, so the value may wrap. False without digits.
bool scanNumber(const char8* text, int32 length, int32 base, uint8& result)
{
    int32 i = 0;
    while (i < length && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (base == 16 && i + 2 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        digitValue(text[i + 2]) < 16)
        i += 2;
    uint32 value = 0;
    int32 digits = 0;
    for (; i < length && digitValue(text[i]) < base; ++i, ++digits)
        value = value * static_cast<uint32>(base) + static_cast<uint32>(digitValue(text[i]));
    if (digits == 0) return false;
    if (negative) value = 0u - value;
    result = static_cast<uint8>(value & 0xFF);
    return true;
}

} // namespace

const FXmlEntity& FXmlEntities::at(int32 row)
{
    return kEntities[row];
}

const FXmlWideEntity& FXmlEntities::wideAt(int32 row)
{
    return kWideEntities[row];
}

uint8 FXmlEntities::codeOf(const char8* name, int32 length, bool latin1)
{
    if (!name || length <= 0) return 0;
    for (const FXmlEntity& entity : kEntities)
        if (std::strncmp(entity.name, name, static_cast<size_t>(length)) == 0 && entity.name[length] == 0)
            return latin1 ? entity.latin1Code : entity.macRomanCode;
    return 0;
}

uint8 FXmlEntities::referenceCode(const char8* name, int32 length, bool latin1)
{
    if (!name || length <= 0) return 0;
    uint8 code = 0;
    if (name[0] == '#')
    {
        if (length > 1 && name[1] == 'x')
        {
            if (!scanNumber(name + 2, length - 2, 16, code)) return 0;
        }
        else if (!scanNumber(name + 1, length - 1, 10, code))
            return 0;
        return code;
    }
    return codeOf(name, length, latin1);
}

int32 FXmlEntities::decodeAttributeValue(char8* value, int32 length, bool latin1, bool* nonAscii)
{
    if (!value || length <= 0) return 0;
    int32 i = 0;
    while (i < length)
    {
        if (value[i] != '&')
        {
            const void* ampersand = std::memchr(value + i, '&', static_cast<size_t>(length - i));
            if (!ampersand) break;
            i = static_cast<int32>(static_cast<const char8*>(ampersand) - value);
        }
        const void* found = std::memchr(value + i + 1, ';', static_cast<size_t>(length - i - 1));
        if (!found)
        {
            ++i;
            continue;
        }
        const int32 end = static_cast<int32>(static_cast<const char8*>(found) - value);
        const uint8 code = referenceCode(value + i + 1, end - i - 1, latin1);
        if (code == 0)
        {
            ++i;
            continue;
        }
        value[i] = static_cast<char8>(code);
        if (code >= 0x80 && nonAscii) *nonAscii = true;
        std::memmove(value + i + 1, value + end + 1, static_cast<size_t>(length - end - 1));
        length -= end - i;
        ++i;
    }
    return length;
}

bool appendXmlEscaped(Veltraxon::Buffer& buffer, const char8* text)
{
    if (!text) return false;
    const EscapeIndex& index = escapeIndex();
    const char8* run = text;
    for (const char8* p = text;; ++p)
    {
        const uint8 byte = static_cast<uint8>(*p);
        const int32 row = byte ? index.row[byte] : -1;
        if (byte && row < 0 && byte < 0x80) continue;
        // Copy the plain bytes before this one in one piece.
        if (p > run && !buffer.put(run, static_cast<uint32>(p - run))) return false;
        if (!byte) break;
        char8 reference[16];
        if (row >= 0)
            std::snprintf(reference, sizeof(reference), "&%s;", kEntities[row].name);
        else
            std::snprintf(reference, sizeof(reference), "&#x%x;", static_cast<unsigned>(byte));
        if (!buffer.putCString(reference)) return false;
        run = p + 1;
    }
    return true;
}

void appendXmlEscapedUtf8(std::string& out, const char8* text)
{
    for (const char8* c = text ? text : ""; *c; ++c)
        switch (*c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += *c;
            break;
        }
}

bool appendXmlEscapedWide(Veltraxon::Buffer& buffer, const char16* text)
{
    if (!text) return false;
    const uint32 start = buffer.getFillSize();
    auto fail = [&]()
    {
        buffer.setFillSize(start);
        return false;
    };
    for (const char16* p = text; *p; ++p)
    {
        uint32 c = *p;
        const char8* name = nullptr;
        for (const FXmlWideEntity& entity : kWideEntities)
            if (entity.write && entity.character == c)
            {
                name = entity.name;
                break;
            }
        if (name)
        {
            if (!buffer.putByte('&') || !buffer.putCString(name) || !buffer.putByte(';')) return fail();
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            if (p[1] < 0xDC00 || p[1] > 0xDFFF) return fail();
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32>(p[1]) - 0xDC00);
            ++p;
        }
        else if (c >= 0xDC00 && c <= 0xDFFF)
            return fail();
        uint8 bytes[4];
        uint32 count;
        if (c < 0x80)
        {
            bytes[0] = static_cast<uint8>(c);
            count = 1;
        }
        else if (c < 0x800)
        {
            bytes[0] = static_cast<uint8>(0xC0 | (c >> 6));
            bytes[1] = static_cast<uint8>(0x80 | (c & 0x3F));
            count = 2;
        }
        else if (c < 0x10000)
        {
            bytes[0] = static_cast<uint8>(0xE0 | (c >> 12));
            bytes[1] = static_cast<uint8>(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = static_cast<uint8>(0x80 | (c & 0x3F));
            count = 3;
        }
        else
        {
            bytes[0] = static_cast<uint8>(0xF0 | (c >> 18));
            bytes[1] = static_cast<uint8>(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = static_cast<uint8>(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = static_cast<uint8>(0x80 | (c & 0x3F));
            count = 4;
        }
        if (!buffer.put(bytes, count)) return fail();
    }
    return true;
}
