/*
 * Pins down the searching, counting, comparing and ordering calls of ConstString and String with
 * fixed inputs and exact results. The tests build strings from literals, plain ones for 8-bit text
 * and u"" ones for 16-bit text, and ask for an index, a count, a sign or a yes or no. Searches
 * answer -1 when nothing is found, while the comparisons use a negative result for "sorts before".
 * No test depends on another. The expectations with bytes such as \x8E hold only while the system
 * encoding is Mac Roman, which these tests rely on and do not set.
 */
#include "base/strings/vstring.h"

#include "strings/stringtesting.h"

#include <gtest/gtest.h>

using namespace Veltraxon;
using StringTesting::narrow;
using StringTesting::wide;

TEST(StringSearch, FindCharacters)
{
    ConstString s("abcabc");
    // A negative start counts as 0 when searching forward. The start itself is examined, so the
    // 'a' at index 0 is found here, and starting from 1 moves on to the one at 3.
    EXPECT_EQ(s.findNext(-5, 'a'), 0);
    EXPECT_EQ(s.findNext(1, 'a'), 3);
    EXPECT_EQ(s.findNext(6, 'a'), -1);
    EXPECT_EQ(s.findNext(0, 'z'), -1);
    EXPECT_EQ(s.findNext(0, 'C', true), 2);
    EXPECT_EQ(s.findNext(0, 'C'), -1);
    // Going backward, a negative start means the end of the text, and so does one beyond it, such
    // as 99 below.
    EXPECT_EQ(s.findPrev(-1, 'b'), 4);
    EXPECT_EQ(s.findPrev(3, 'b'), 1);
    EXPECT_EQ(s.findPrev(99, 'A', true), 3);
    EXPECT_EQ(s.findPrev(0, 'b'), -1);

    // The terminator's place is found only by character 0.
    EXPECT_EQ(s.findPrev(-1, '\0'), 6);
    EXPECT_EQ(ConstString(u"xy").findPrev(-1, u'\0'), 2);
    // An empty string answers -1 even for character 0, although its length, 0, would be the place
    // by the rule above.
    EXPECT_EQ(ConstString("").findPrev(-1, '\0'), -1);
    EXPECT_EQ(String().findPrev(0, 'a'), -1);
    EXPECT_EQ(String().findNext(0, 'a'), -1);
}

TEST(StringSearch, FindCharactersAcrossWidths)
{
    ConstString w(u"caf\u00e9 \u00c9");
    EXPECT_EQ(w.findNext(0, '\x8E'), 3); // é in Mac Roman, widened
    EXPECT_EQ(w.findNext(0, u'\u00e9', true), 3);
    EXPECT_EQ(w.findNext(4, u'\u00e9', true), 5); // É lower-cased
    EXPECT_EQ(w.findPrev(-1, 'f'), 2);

    String n("caf\x8E");
    EXPECT_EQ(n.findNext(0, u'\u00e9'), 3);  // narrowed to one byte
    // A character with no single-byte form cannot occur in 8-bit text, so the answer is a plain
    // "not found", not a match on some replacement character.
    EXPECT_EQ(n.findNext(0, u'\u65e5'), -1); // does not narrow
    EXPECT_EQ(n.findPrev(-1, u'\u65e5'), -1);
    EXPECT_FALSE(n.isWide()); // searching never converts
}

TEST(StringSearch, CountCharacters)
{
    ConstString s("xabxab");
    EXPECT_EQ(s.count('x'), 2);
    // Counting starts at the given index: of the 'x' at 0 and 3, only the second is left from 1
    // on.
    EXPECT_EQ(s.count('x', 1), 1);
    EXPECT_EQ(s.count('A', 0, true), 2);
    EXPECT_EQ(s.count('q'), 0);
    // Callers must keep -1 apart from 0: 0 says the character is absent, -1 that it could not be
    // looked for at all, so a sum of counts would go wrong.
    EXPECT_EQ(s.count(u'\u65e5'), -1); // cannot be narrowed
    EXPECT_EQ(ConstString(u"\u65e5a\u65e5").count(u'\u65e5'), 2);
}

TEST(StringSearch, FindTexts)
{
    ConstString s("one two one");
    EXPECT_EQ(s.findNext(0, ConstString("one")), 0);
    EXPECT_EQ(s.findNext(1, ConstString("one")), 8);
    EXPECT_EQ(s.findNext(-3, ConstString("two")), 4);
    EXPECT_EQ(s.findNext(0, ConstString("TWO"), -1, true), 4);
    EXPECT_EQ(s.findNext(0, ConstString("TWO")), -1);
    EXPECT_EQ(s.findNext(9, ConstString("one")), -1); // longer than the rest
    // The third argument limits how much of the searched text counts: with 3, "onetwo" is looked
    // up as "one". A limit of 0 leaves nothing to look for and, like an empty text, is never
    // found.
    EXPECT_EQ(s.findNext(0, ConstString("onetwo"), 3), 0);
    EXPECT_EQ(s.findNext(0, ConstString("one"), 0), -1);
    EXPECT_EQ(s.findNext(0, ConstString("")), -1);
    EXPECT_EQ(s.findNext(11, ConstString("e")), -1);

    EXPECT_EQ(s.findPrev(-1, ConstString("one")), 8);
    // The start bounds where a match may begin, so from 7 the "one" at 8 is out of reach and the
    // one at 0 is found.
    EXPECT_EQ(s.findPrev(7, ConstString("one")), 0);
    EXPECT_EQ(s.findPrev(99, ConstString("ONE"), -1, true), 8);
    EXPECT_EQ(s.findPrev(-1, ConstString("three")), -1);
}

TEST(StringSearch, FindTextsAcrossWidths)
{
    String n("na\x95ve na\x95ve");
    // Each word has five characters and a space stands at 5. Starting at 1 misses the first word,
    // so the second is found at 6.
    EXPECT_EQ(n.findNext(1, ConstString(u"na\u00efve")), 6);
    EXPECT_EQ(n.findPrev(-1, ConstString(u"NA\u00cfVE"), -1, true), 6);
    EXPECT_FALSE(n.isWide());

    ConstString w(u"\u65e5 abc");
    EXPECT_EQ(w.findNext(0, ConstString("abc")), 2);
    EXPECT_EQ(w.findNext(0, ConstString("ABC"), -1, true), 2);
    EXPECT_EQ(w.findPrev(-1, ConstString("b")), 3);
}

TEST(StringSearch, CompareAt)
{
    ConstString abc("abc");
    // A length of 0 compares nothing, so even different texts come out equal.
    EXPECT_EQ(abc.compareAt(0, ConstString("xyz"), 0), 0);
    EXPECT_EQ(ConstString("").compareAt(0, abc), -1);
    EXPECT_EQ(abc.compareAt(0, ConstString("")), 1);
    // A string without text and one made from a null pointer both count as empty, hence equal.
    EXPECT_EQ(String().compareAt(0, ConstString(static_cast<const char8*>(nullptr))), 0);
    EXPECT_EQ(abc.compareAt(0, ConstString("abc")), 0);
    EXPECT_LT(abc.compareAt(0, ConstString("abd")), 0);
    EXPECT_GT(abc.compareAt(0, ConstString("ab")), 0);
    EXPECT_EQ(abc.compareAt(1, ConstString("bc")), 0);
    // Only two units are compared, so the differing third one does not matter.
    EXPECT_EQ(abc.compareAt(0, ConstString("abX"), 2), 0);
    EXPECT_EQ(abc.compareAt(0, ConstString("ABC"), -1, true), 0);
    EXPECT_EQ(abc.compareAt(0, ConstString("ABX"), 2, true), 0);
    // Index 3 is the end of "abc"; nothing is left there, and nothing sorts before any text.
    EXPECT_EQ(abc.compareAt(3, ConstString("c")), -1);

    ConstString w(u"ab\u00e9");
    EXPECT_EQ(w.compareAt(0, ConstString(u"AB\u00c9"), -1, true), 0);
    EXPECT_EQ(w.compareAt(0, ConstString(u"ab")), 1); // the other ends first
    EXPECT_EQ(ConstString(u"ab").compareAt(0, w), -1);
    EXPECT_EQ(w.compareAt(2, ConstString(u"\u00e9")), 0);
    EXPECT_EQ(w.compareAt(0, ConstString("ab\x8E")), 0); // the 8-bit side widened
    EXPECT_EQ(ConstString("ab\x8E").compareAt(0, w), 0);
}

TEST(StringSearch, CompareAtReadsHighUnitsAsNegative)
{
    // Units are compared as signed 16-bit numbers: 0x8000 becomes -32768 and sorts before 'A',
    // which is 65. The order of 16-bit texts is therefore not that of their code points.
    ConstString high(u"a\x8000");
    ConstString low(u"a\x0041");
    EXPECT_LT(high.compareAt(0, low), 0);
    EXPECT_GT(low.compareAt(0, high), 0);
}

TEST(StringSearch, NaturalOrder)
{
    struct Case
    {
        const char* first;
        const char* second;
        int sign;
    };
    // Runs of digits are compared by value, so 2 comes before 10 although '2' is above '1'. With
    // equal values the extra leading zeros decide before the rest is read: "Track 007" sorts after
    // "Track 7b", even though the latter goes on with a letter.
    const Case cases[] = {
        {"Take 2", "Take 10", -1},
        {"Take 10", "Take 2", 1},
        {"Take 01", "Take 1", 1}, // one more leading
                                  // zero
        {"Take 1", "Take 1", 0},
        {"a10b2", "a10b10", -1},
        {"apple", "apricot", -1},
        {"x", "x1", -1},
        {"Track 007", "Track 7b", 1},
        {"B", "a", -1},
    };
    for (const auto& c : cases)
    {
        int32 result = ConstString(c.first).naturalCompare(ConstString(c.second));
        // Reduces the result to -1, 0 or 1, because the table fixes only the sign and not the size
        // of the number.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.first << " / " << c.second;
        String wideFirst(c.first), wideSecond(c.second);
        wideFirst.toWideString();
        wideSecond.toWideString();
        result = wideFirst.naturalCompare(wideSecond);
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << "16-bit " << c.first << " / " << c.second;
    }
    EXPECT_EQ(ConstString("ABC").naturalCompare(ConstString("abc"), true), 0);
    EXPECT_NE(ConstString("ABC").naturalCompare(ConstString("abc")), 0);
    EXPECT_LT(ConstString("Take 2").naturalCompare(ConstString(u"Take 10")), 0);
    EXPECT_EQ(ConstString("").naturalCompare(ConstString("")), 0);
    EXPECT_EQ(ConstString("a").naturalCompare(ConstString("")), 1);
    EXPECT_EQ(ConstString("").naturalCompare(ConstString("a")), -1);

    // For the static form a null text sorts before any other, and two nulls are equal.
    EXPECT_LT(ConstString::naturalCompare(static_cast<const char8*>(nullptr), "a", true), 0);
    EXPECT_GT(ConstString::naturalCompare("a", static_cast<const char8*>(nullptr), true), 0);
    EXPECT_EQ(ConstString::naturalCompare(static_cast<const char16*>(nullptr), nullptr, true), 0);
    EXPECT_LT(ConstString::naturalCompare(u"v\uff12", u"v\uff11\uff10", true), 0); // fullwidth 2 < 10
}

TEST(StringSearch, FirstDifference)
{
    ConstString s("prefix");
    EXPECT_EQ(s.firstDifference(ConstString("prefix")), -1);
    // When one text is the beginning of the other, the answer is the length of the shorter, here
    // 6, whichever side is asked. -1 is left for texts that are equal throughout.
    EXPECT_EQ(s.firstDifference(ConstString("prefixes")), 6);
    EXPECT_EQ(ConstString("prefixes").firstDifference(s), 6);
    EXPECT_EQ(s.firstDifference(ConstString("pro")), 2);
    EXPECT_EQ(s.firstDifference(ConstString("PREFIX"), true), -1);
    EXPECT_EQ(ConstString("").firstDifference(ConstString("")), -1);
    EXPECT_EQ(ConstString("").firstDifference(ConstString("a")), 0);
    EXPECT_EQ(s.firstDifference(ConstString(u"pre\u00efx")), 3);
    EXPECT_EQ(ConstString(u"\u00c9t\u00e9").firstDifference(ConstString("\x83t\x8E"), true), -1);
}

TEST(StringSearch, EqualityWithPlainTexts)
{
    String s("abc");
    EXPECT_TRUE(s == u"abc");
    EXPECT_TRUE(s == "abc");
    EXPECT_FALSE(s == "ABC");
    EXPECT_TRUE(s != "ABC");
    EXPECT_FALSE(s == "abcd");
    EXPECT_FALSE(s.isWide());
    String empty;
    // A null pointer equals an empty string and nothing longer.
    EXPECT_TRUE(empty == static_cast<const char8*>(nullptr));
    EXPECT_TRUE(empty == "");
    EXPECT_TRUE(empty == u"");
    EXPECT_FALSE(s == static_cast<const char16*>(nullptr));
    EXPECT_TRUE(ConstString(u"caf\u00e9") == "caf\x8E");
}

TEST(StringSearch, IsAsciiString)
{
    EXPECT_TRUE(ConstString("plain text").isAsciiString());
    EXPECT_TRUE(String().isAsciiString());
    EXPECT_FALSE(ConstString("caf\x8E").isAsciiString());
    EXPECT_TRUE(ConstString(u"plain").isAsciiString());
    EXPECT_FALSE(ConstString(u"\u00e9").isAsciiString());
}
