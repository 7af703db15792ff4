/*
 * Checks how a root key value steps up and down and how it reads key names from text. Every case
 * first sets a known key on the shared value object, so no result leans on the case before it.
 */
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
        // Starts from a real key, so the check shows that the text reset it.
        key.setValue(4);
        key.fromString(text);
        EXPECT_EQ(key.getValue(), PRootKeyValue::kNone)
            << std::string(text, text + std::char_traits<char16>::length(text));
    }
    // Null text, unlike empty text, leaves the key untouched.
    key.setValue(4);
    key.fromString(nullptr);
    EXPECT_EQ(key.getValue(), 4);
}

// The first and last letters of the key names, in either case and with
// either sign, as the event info line's root key field takes them.
TEST(PRootKeyValue, TheLettersAToGAreKeysAtBothEnds)
{
    PRootKeyValue key;
    struct Case
    {
        const char16* text;
        int32 key;
    };
    // A sharp adds one and a flat takes one: A is 9, so Ab is 8, the same key as g#. The character
    // @ comes just before A in the character set.
    for (const Case& c : {Case{u"A", 9}, Case{u"a", 9}, Case{u"Ab", 8}, Case{u"G", 7}, Case{u"g#", 8},
                          Case{u"Gb", 6}, Case{u"G #", 8}, Case{u"@", PRootKeyValue::kNone}})
    {
        key.setValue(PRootKeyValue::kNone);
        key.fromString(c.text);
        EXPECT_EQ(key.getValue(), c.key) << std::string(c.text, c.text + std::char_traits<char16>::length(c.text));
    }
}
