#include "model/events/prootkeyvalue.h"

#include <gtest/gtest.h>

#include <string>

TEST(PRootKeyValue, StepsWrapAroundTheOctaveAndNoneOnlyStepsUp)
{
    PRootKeyValue key;
    struct Case
    {
        int32 from;
        bool up;
        int32 to;
    };
    for (const Case& c : {Case{11, true, 0}, Case{0, false, 11}, Case{-1, false, -1}, Case{-1, true, 0},
                          Case{5, true, 6}, Case{5, false, 4}})
    {
        key.setValue(c.from);
        c.up ? key.increment() : key.decrement();
        EXPECT_EQ(key.getValue(), c.to) << c.from << (c.up ? " up" : " down");
    }
}

TEST(PRootKeyValue, UnknownTextMeansNoKey)
{
    PRootKeyValue key;
    for (const char16* text : {u"H", u"Cis", u"", u"C##"})
    {
        key.setValue(4);
        key.fromString(text);
        EXPECT_EQ(key.getValue(), PRootKeyValue::kNone)
            << std::string(text, text + std::char_traits<char16>::length(text));
    }
    key.setValue(4);
    key.fromString(nullptr);
    EXPECT_EQ(key.getValue(), 4);
}
