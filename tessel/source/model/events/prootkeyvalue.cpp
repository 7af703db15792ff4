/*
 * Converts between key numbers and names by table lookup; typed text and steps both go out through
 * setValueAndUpdate.
 */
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
    static constexpr int32 kNaturals[] = {9, 11, 0, 2, 4, 5, 7}; // A to G
    const char16 letter =
        entry.empty() ? u'-' : static_cast<char16>(std::toupper(static_cast<int>(entry[0])));
    // None stands until a letter A to G is found, and a longer or unknown tail puts it back.
    // Sharps add 1 and flats add 11, both modulo 12, so nothing goes negative: Bb gives (11 + 11)
    // % 12 = 10, Cb gives 11.
    int32 key = kNone;
    if (letter >= u'A' && letter <= u'G')
    {
        key = kNaturals[letter - u'A'];
        if (entry.size() == 2 && entry[1] == u'#')
            key = (key + 1) % 12;
        else if (entry.size() == 2 && (entry[1] == u'b' || entry[1] == u'B'))
            key = (key + 11) % 12;
        else if (entry.size() != 1)
            key = kNone;
    }
    setValueAndUpdate(key);
}

void PRootKeyValue::increment()
{
    // None is -1, so one step up gives 0 without a case of its own.
    setValueAndUpdate(getValue() >= getMax() ? 0 : getValue() + 1);
}

void PRootKeyValue::decrement()
{
    // From none the range holds the value at none.
    setValueAndUpdate(getValue() == 0 ? getMax() : getValue() - 1);
}
