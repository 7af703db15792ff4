#include "model/events/prootkeyvalue.h"

#include <cctype>
#include <string>

namespace
{
const char16* const kRootKeyNames[] = {u"C",  u"C#", u"D",  u"D#", u"E",  u"F",
                                       u"F#", u"G",  u"G#", u"A",  u"A#", u"B"};
} // namespace

const char16* PRootKeyValue::keyName(int32 key)
{
    return key >= 0 && key < 12 ? kRootKeyNames[key] : u"-";
}

void PRootKeyValue::toString(Veltraxon::String& out) const
{
    out.assign(keyName(getValue()));
}

void PRootKeyValue::fromString(const char16* text)
{
    if (!text) return;
    std::u16string entry;
    for (const char16* c = text; *c; ++c)
        if (*c != u' ') entry.push_back(*c);
    if (entry == u"-" || entry.empty())
    {
        setValueAndUpdate(kNone);
        return;
    }
    static constexpr int32 kNaturals[] = {9, 11, 0, 2, 4, 5, 7}; // A to G
    const char16 letter = static_cast<char16>(std::toupper(static_cast<int>(entry[0])));
    if (letter < u'A' || letter > u'G') return;
    int32 key = kNaturals[letter - u'A'];
    if (entry.size() == 2 && entry[1] == u'#')
        key += 1;
    else if (entry.size() == 2 && (entry[1] == u'b' || entry[1] == u'B'))
        key += 11;
    else if (entry.size() != 1)
        return;
    setValueAndUpdate(key % 12);
}
