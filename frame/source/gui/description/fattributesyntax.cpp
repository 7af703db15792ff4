#include "gui/description/fattributesyntax.h"

#include "base/containers/cmarray.h"
#include "base/streams/fstreamer.h"
#include "base/strings/utranslator.h"
#include "gui/description/ftagnode.h"
#include "gui/graphics/ucolor.h"
#include "gui/graphics/urect.h"
#include "gui/schemes/uscheme.h"
#include "storage/xml/fxmlattribute.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

FXmlAttribute* entryAt(const CmArray& list, int32 index)
{
    return static_cast<FXmlAttribute*>(list.at(index));
}

FXmlAttribute* findEntry(const CmArray& list, const char* name)
{
    if (!name) return nullptr;
    for (int32 i = 0, n = list.count(); i < n; ++i)
    {
        FXmlAttribute* entry = entryAt(list, i);
        if (entry && entry->getName() == name) return entry;
    }
    return nullptr;
}

const char* narrowed(FString& value)
{
    if (value.isWide() && !value.toMultiByte(0)) value.toMultiByte(65001);
    return value.text8();
}

bool isSyntaxLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool standsAlone(const char* text, const char* at, size_t length)
{
    if (at > text && (isSyntaxLetter(at[-1]) || at[-1] == '-')) return false;
    const char after = at[length];
    return !(isSyntaxLetter(after) || after == '-');
}

// Decimal digits at `text` (after blanks and a sign); 64-bit, low 32 bits kept.
bool scanDecimal(const char*& text, int32& value)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    bool negative = false;
    const char* p = text;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    uint64 number = 0;
    while (std::isdigit(static_cast<unsigned char>(*p)))
        number = number * 10 + uint64(*p++ - '0');
    if (negative) number = ~number + 1;
    value = int32(uint32(number));
    text = p;
    return true;
}

} // namespace

// Lists.

CmArray* newAttributeList()
{
    auto* list = new CmArray(0, 10);
    list->ownership = 1;
    return list;
}

CmArray* copyAttributeList(const CmArray& list)
{
    auto* copy = new CmArray(0, 10);
    copy->ownership = 2; // shares: the entries stay alive as long as either list
    for (int32 i = 0, n = list.count(); i < n; ++i)
        copy->add(list.at(i));
    return copy;
}

CmArray* cloneAttributeList(const CmArray& list)
{
    CmArray* copy = newAttributeList();
    for (int32 i = 0, n = list.count(); i < n; ++i)
        if (FXmlAttribute* entry = entryAt(list, i)) copy->add(new FXmlAttribute(*entry));
    return copy;
}

// Reading.

const char* getAttributeText(const CmArray& list, const char* name)
{
    FXmlAttribute* entry = findEntry(list, name);
    return entry ? narrowed(entry->getValue()) : nullptr;
}

std::string getAttributeString(const CmArray& list, const char* name)
{
    const char* text = getAttributeText(list, name);
    return text ? text : "";
}

bool getAttributeText16(const CmArray& list, const char* name, Veltraxon::String& out)
{
    FXmlAttribute* entry = findEntry(list, name);
    if (!entry) return false;
    out.assign(entry->getValue());
    out.toWideString();
    return true;
}

const char* getAttributeNameAt(const CmArray& list, int32 index)
{
    FXmlAttribute* entry = index >= 0 && index < list.count() ? entryAt(list, index) : nullptr;
    return entry ? entry->getName().text8() : nullptr;
}

const char* getAttributeTextAt(const CmArray& list, int32 index)
{
    FXmlAttribute* entry = index >= 0 && index < list.count() ? entryAt(list, index) : nullptr;
    return entry ? narrowed(entry->getValue()) : nullptr;
}

bool scanLeadingInt(const char* text, int32& value)
{
    if (!text) return false;
    return scanDecimal(text, value);
}

bool scanIntOrHex(const char* text, int32& value)
{
    if (!text) return false;
    if (*text != '#') return scanLeadingInt(text, value);
    const char* digits = text + 1;
    if (!std::isxdigit(static_cast<unsigned char>(*digits))) return false;
    uint64 number = 0;
    for (; std::isxdigit(static_cast<unsigned char>(*digits)); ++digits)
    {
        const char c = *digits;
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        number = (number << 4) | uint64(digit);
    }
    value = int32(uint32(number));
    return true;
}

bool scanIntPair(const char* text, int32& first, int32& second)
{
    if (!text) return false;
    int32 a = 0, b = 0;
    if (!scanDecimal(text, a) || *text != ',') return false;
    ++text;
    if (!scanDecimal(text, b)) return false;
    first = a;
    second = b;
    return true;
}

int32 getAttributeInt(const CmArray& list, const char* name, int32 defaultValue)
{
    int32 value = defaultValue;
    return scanIntOrHex(getAttributeText(list, name), value) ? value : defaultValue;
}

bool readAttributeInt(const CmArray& list, const char* name, int32& value)
{
    const char* text = getAttributeText(list, name);
    if (!text) return false;
    if (!scanLeadingInt(text, value)) value = 0;
    return true;
}

bool getAttributePoint(const CmArray& list, const char* name, UPoint& point)
{
    int32 x = 0, y = 0;
    if (!scanIntPair(getAttributeText(list, name), x, y)) return false;
    point.x = x;
    point.y = y;
    return true;
}

namespace
{

std::string withUnbounded(const char* text)
{
    std::string out;
    for (const char* p = text; *p; ++p)
        if (*p == '*')
            out += "2147483647";
        else
            out += *p;
    return out;
}

bool scanFour(const std::string& text, int32 (&values)[4])
{
    const char* p = text.c_str();
    for (int i = 0; i < 4; ++i)
    {
        if (i > 0)
        {
            if (*p != ',') return false;
            ++p;
        }
        if (!scanDecimal(p, values[i])) return false;
    }
    return true;
}

} // namespace

bool getAttributeRect(const CmArray& list, const char* name, URect& rect)
{
    const char* text = getAttributeText(list, name);
    if (!text) return false;
    int32 v[4];
    if (!scanFour(withUnbounded(text), v)) return false;
    rect.left = v[0];
    rect.top = v[1];
    rect.right = v[2];
    rect.bottom = v[3];
    return true;
}

bool getAttributeSize(const CmArray& list, const char* name, UPoint& position, int32& width, int32& height)
{
    const char* text = getAttributeText(list, name);
    if (!text) return false;
    const std::string replaced = withUnbounded(text);
    for (char c : replaced)
        if (isSyntaxLetter(c)) return false;
    int32 v[4];
    if (!scanFour(replaced, v)) return false;
    position.x = v[0];
    position.y = v[1];
    width = v[2];
    height = v[3];
    return true;
}

int32 saturate(int64 value)
{
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32(value);
}

URect rectFromSize(const UPoint& position, int32 width, int32 height)
{
    return URect(position.x, position.y, saturate(int64(position.x) + width),
                 saturate(int64(position.y) + height));
}

bool getAttributeColor(const CmArray& list, const char* name, UColor& color)
{
    const char* text = getAttributeText(list, name);
    if (!text) return false;
    if (UColor::parse(text, color)) return true;
    UScheme* scheme = UScheme::getDefault();
    if (!scheme) return false;
    const int32 slot = UScheme::colorIndexFromName(text);
    if (slot >= 0)
    {
        const UColor& found = scheme->getColor(slot);
        color.setIndex(found.getIndex());
        color.setChannels(found.getRed(), found.getGreen(), found.getBlue());
        return true;
    }
    return scheme->findColor(text, color);
}

// Writing.

bool setAttribute(CmArray& list, const char* name, const char* text)
{
    if (!name) return false;
    if (FXmlAttribute* entry = findEntry(list, name))
        entry->getValue().assign(text ? text : "");
    else
        list.add(new FXmlAttribute(name, text ? text : ""));
    return true;
}

bool setAttribute16(CmArray& list, const char* name, const Veltraxon::String& text)
{
    if (!name) return false;
    if (FXmlAttribute* entry = findEntry(list, name))
        entry->getValue().assign(text);
    else
        list.add(new FXmlAttribute(name, text));
    return true;
}

void setAttributeInt(CmArray& list, const char* name, int32 value, bool hex)
{
    char text[16];
    if (hex)
        std::snprintf(text, sizeof text, "#%X", uint32(value));
    else
        std::snprintf(text, sizeof text, "%d", value);
    setAttribute(list, name, text);
}

void setAttributePoint(CmArray& list, const char* name, const UPoint& point)
{
    char text[32];
    std::snprintf(text, sizeof text, "%d,%d", point.x, point.y);
    setAttribute(list, name, text);
}

void setAttributeRect(CmArray& list, const char* name, const URect& rect)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", rect.left, rect.top, rect.right, rect.bottom);
    setAttribute(list, name, text);
}

void setAttributeSize(CmArray& list, const char* name, const UPoint& position, int32 width, int32 height)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", position.x, position.y, width, height);
    setAttribute(list, name, text);
}

void setAttributeSizeOfRect(CmArray& list, const char* name, const URect& rect)
{
    setAttributeSize(list, name, UPoint(rect.left, rect.top), saturate(int64(rect.right) - rect.left),
                     saturate(int64(rect.bottom) - rect.top));
}

void setAttributeColor(CmArray& list, const char* name, const UColor& color)
{
    Veltraxon::String text;
    color.toString(text);
    setAttribute16(list, name, text);
}

void appendAttribute(CmArray& list, const char* name, const char* text, char separator)
{
    const char* present = getAttributeText(list, name);
    std::string value = present ? present : "";
    const bool bothFilled = !value.empty() && text && *text;
    if (bothFilled && separator) value += separator;
    if (text) value += text;
    setAttribute(list, name, value.c_str());
}

void copyAttributes(CmArray& target, const CmArray& source)
{
    for (int32 i = 0, n = source.count(); i < n; ++i)
        if (FXmlAttribute* entry = entryAt(source, i))
        {
            Veltraxon::String key(entry->getName());
            if (key.isWide()) key.toMultiByte();
            setAttribute16(target, key.text8(), entry->getValue());
        }
}

// Records.

namespace
{

// A value read as text is narrowed in place (getAttributeText): one that
// began with U+FEFF then begins with the mark bytes, which the reader drops
// from an unmarked record. Such 8-bit text goes in the marked form, as the
// nodes' own texts do.
bool writeAttributeText(Veltraxon::FStreamer& stream, const FString& text)
{
    if (text.isWide() || text.length() < 3 || std::memcmp(text.text8(), "\xEF\xBB\xBF", 3) != 0)
        return FString::writeString(stream, text);
    return FTagNode::writeText(stream, std::string(text.text8(), size_t(text.length())));
}

} // namespace

bool saveAttributes(const CmArray& list, Veltraxon::FStreamer& stream)
{
    if (!stream.writeInt32(list.count())) return false;
    for (int32 i = 0, n = list.count(); i < n; ++i)
    {
        FXmlAttribute* entry = entryAt(list, i);
        if (!writeAttributeText(stream, entry->getName()) || !writeAttributeText(stream, entry->getValue()))
            return false;
    }
    return true;
}

bool loadAttributes(CmArray& list, Veltraxon::FStreamer& stream)
{
    int32 count = 0;
    if (!stream.readInt32(count)) return false;
    for (int32 i = 0; i < count; ++i)
    {
        Veltraxon::String key, value;
        if (!FString::readFromStreamer(key, stream, true) || !FString::readFromStreamer(value, stream, true))
            return false;
        if (key.isWide() && !key.toMultiByte()) continue;
        setAttribute16(list, key.text8(), value);
    }
    return true;
}

// Option words.

const UWordEntry kControlStyleWords[] = {
    {"border", 0x1, 0},        {"no-title", 0x2, 0},       {"title-right", 0x4, 0},
    {"hide-inactive", 0x8, 0}, {"led", 0x20, 0},           {"ledmixmap", 0x40, 0},
    {"fit-string", 0x80, 0},   {"size-display", 0x10, 0},  {"transparent", 0x200, 0},
    {"showdefault", 0x400, 0}, {"double-click", 0x800, 0}, {"no-navigation", 0x100, 0},
    {"nodraw", 0x2000, 0},     {"autotooltip", 0x1000, 0}, {nullptr, 0, 0}};

const UWordEntry kValueBoxStyleWords[] = {{"no-updown", 0x8000, 0},
                                          {"popup-slider", 0x10000, 0},
                                          {"popup-verti-slider", 0x20000, 0},
                                          {"horiz-valuebar", 0x80000, 0},
                                          {"bilinear", 0x100000, 0},
                                          {"no-slider", 0x40000, 0},
                                          {"close-on-return-escape", 0x200000, 0},
                                          {"close-after-change", 0x400000, 0},
                                          {nullptr, 0, 0}};

const UWordEntry kNotificationWords[] = {
    {"immediate", 0x8000, 0}, {"always-notify", 0x10000, 0}, {nullptr, 0, 0}};

const UWordEntry kButtonModeWords[] = {{"push", 0, 0},        {"onoff", 1, 0},        {"on", 2, 0},
                                       {"off", 3, 0},         {"multiple", 8, 0},     {"menu", 5, 0},
                                       {"commandmenu", 6, 0}, {"repeat", 7, 0},       {"button", 4, 0},
                                       {"notify", 9, 0},      {"postmessage", 10, 0}, {nullptr, 0, 0}};

const UWordEntry kButtonFlagWords[] = {
    {"immediate", 0x100, 0},     {"rollover", 0x400, 0}, {"nodraw", 0x800, 0},  {"modifiedclick", 0x1000, 0},
    {"clickthrough", 0x2000, 0}, {"shaped", 0x4000, 0},  {"scheme", 0x8000, 0}, {"action", 0x10000, 0},
    {"toggle", 0x20000, 0},      {"edit", 0x2000, 0},    {nullptr, 0, 0}};

const UWordEntry kAlignmentWords[] = {{"left", 0x1, 0},    {"right", 0x2, 0},     {"top", 0x10, 0},
                                      {"bottom", 0x20, 0}, {"wordwrap", 0x40, 0}, {nullptr, 0, 0}};

const UWordEntry kAnimationModeWords[] = {{"once", 0, 0},
                                          {"repeat", 0x1, 0},
                                          {"forward", 0x10, 0},
                                          {"backward", 0x20, 0},
                                          {"interrupt", 0x40, 0},
                                          {"done-draw-nothing", 0x200, 0},
                                          {"done-draw-disable", 0x100, 0},
                                          {nullptr, 0, 0}};

namespace
{

bool wordCounts(const char* text, const char* word)
{
    const char* at = std::strstr(text, word);
    return at && standsAlone(text, at, std::strlen(word));
}

} // namespace

int32 parseWords(const char* text, const UWordEntry* table)
{
    if (!text || !table) return 0;
    int32 flags = 0;
    for (const UWordEntry* row = table; row->word; ++row)
        if (wordCounts(text, row->word)) flags |= row->value;
    return flags;
}

int32 parseFirstWord(const char* text, const UWordEntry* table)
{
    if (!text || !table) return 0;
    for (const UWordEntry* row = table; row->word; ++row)
        if (wordCounts(text, row->word)) return row->value;
    return 0;
}

void writeWords(std::string& out, int32 flags, const UWordEntry* table)
{
    out.clear();
    if (!table) return;
    for (const UWordEntry* row = table; row->word; ++row)
        if ((row->value & flags) != 0 || (flags < 0 && row->isDefault))
        {
            out += row->word;
            out += '|';
        }
    if (!out.empty()) out.pop_back();
}

const char* wordForValue(int32 value, const UWordEntry* table)
{
    for (const UWordEntry* row = table; row && row->word; ++row)
        if (row->value == value) return row->word;
    return nullptr;
}

int32 parseValueBoxStyle(const char* text)
{
    return parseWords(text, kControlStyleWords) | parseWords(text, kValueBoxStyleWords);
}

int16 parseAnimationMode(const char* text)
{
    return int16(parseWords(text, kAnimationModeWords));
}

void translateTitle(const CmArray& list, const char* name, Veltraxon::String& out)
{
    if (!getAttributeText16(list, name, out)) out.assign(u"");
    if (FTagNode::getOptions() & FTagNode::kOptionTranslateTitles)
    {
        const char16* translated = UTranslator::global()->translate(out.text16());
        Veltraxon::String copy(translated);
        out = copy;
    }
}
