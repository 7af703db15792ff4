// The maximum-undo preference value as text: the infinity sign for no limit,
// and any text that does not start with a digit meaning no limit.

#include "base/actions/gactionprocessor.h"
#include "base/actions/gmaxundovalue.h"
#include "base/strings/vstring.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::u16string maxUndoText(const GMaxUndoValue& value)
{
    Veltraxon::String text;
    value.toString(text);
    text.toWideString();
    return text.text16() ? std::u16string(text.text16()) : std::u16string();
}

TEST(GMaxUndoValueText, TextSetsTheLimitAndTheMaximumShowsInfinity)
{
    const int32 before = GActionProcessor::getUndoLimit();
    struct Case
    {
        const char16* typed;
        int32 value;
        int32 limit;
        std::u16string shown;
    };
    const Case cases[] = {
        {u"250", 250, 250, u"250"},
        {u"unlimited", 100000, -1, u"\u221E"},
        {u"", 100000, -1, u"\u221E"},
        {u"-5", 100000, -1, u"\u221E"}, // a sign is no digit
        {u"100000", 100000, -1, u"\u221E"},
        {u"7 steps", 7, 7, u"7"},
    };
    GMaxUndoValue value;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed)));
        GActionProcessor::setUndoLimit(3);
        value.fromString(c.typed);
        EXPECT_EQ(value.getValue(), c.value);
        EXPECT_EQ(GActionProcessor::getUndoLimit(), c.limit);
        EXPECT_EQ(maxUndoText(value), c.shown);
    }
    GActionProcessor::setUndoLimit(before);
}

} // namespace
