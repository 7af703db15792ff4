/*
 * Exercises the editing operations of the string class: appending, inserting, replacing, removing,
 * setting single characters, changing case, trimming and working on character sets. Most tests run
 * a chain of edits on one string, so an expectation depends on the edits before it and steps
 * cannot be reordered freely. Results are compared through narrow where the text should be 8-bit
 * and through wide where it should be 16-bit. Recurring themes are which side gets converted when
 * widths differ, how out-of-range positions are treated, and what happens when the argument points
 * into the string's own block.
 */
#include "base/strings/vstring.h"

#include "strings/stringtesting.h"

#include <gtest/gtest.h>

using namespace Veltraxon;
using StringTesting::narrow;
using StringTesting::wide;

TEST(StringEdit, AppendFollowsTheWidthRules)
{
    String fresh;
    fresh.append("text");
    EXPECT_EQ(narrow(fresh), "text"); // an empty string takes the text as it is

    String w(u"wide ");
    w.append("caf\x8E");
    EXPECT_EQ(wide(w), u"wide caf\u00e9");

    String n("narrow ");
    n.append(u"\u65e5");
    EXPECT_EQ(wide(n), u"narrow \u65e5"); // made 16-bit first

    String counted("ab");
    counted.append("cdef", 2);
    // A count larger than the text does not read past its end, and null adds nothing.
    counted.append("", 5);
    counted.append(static_cast<const char8*>(nullptr));
    EXPECT_EQ(narrow(counted), "abcd");
    // The 16-bit argument first widens "abcd", then the count of 1 takes only the x.
    counted.append(ConstString(u"xyz"), 1);
    EXPECT_EQ(wide(counted), u"abcdx");

    // Counts apply to the text as finally used, after widening.
    String units(u"u");
    units.append("\x8E\x8F\x90", 2);
    EXPECT_EQ(wide(units), u"u\u00e9\u00e8");
}

TEST(StringEdit, AppendingOwnTextIsSafe)
{
    String s("self");
    s.append(s);
    EXPECT_EQ(narrow(s), "self"); // its own block: nothing happens
    // Growing the block may move it, which would leave this pointer dangling if the text were not
    // copied beforehand.
    s.append(s.text8() + 2);
    EXPECT_EQ(narrow(s), "selflf"); // a part of it is copied first
    String w(u"ab");
    w.append(w.text16() + 1);
    EXPECT_EQ(wide(w), u"abb");
}

TEST(StringEdit, AppendCharacters)
{
    String one;
    one.append('x');
    EXPECT_EQ(narrow(one), "x");
    String two;
    // A single character made the fresh string 8-bit, but a repeated one leaves it 16-bit, so the
    // width does not simply follow the character's type.
    two.append('x', 2);
    EXPECT_EQ(wide(two), u"xx"); // appended in the fresh string's width
    String none("a");
    none.append('x', 0);
    // Neither a count of 0 nor a zero character adds anything.
    none.append('\0', 3);
    EXPECT_EQ(narrow(none), "a");
    none.append('\x8E', 2);
    EXPECT_EQ(narrow(none), "a\x8E\x8E");
    // The 16-bit character widens the two bytes already there as well: one letter, two converted
    // and two new units make five.
    none.append(u'\u00e9', 2);
    EXPECT_EQ(wide(none), u"a\u00e9\u00e9\u00e9\u00e9");
    String w(u"w");
    w.append('\x8E', 3);
    EXPECT_EQ(wide(w), u"w\u00e9\u00e9\u00e9");
    String wideOne("n");
    wideOne.append(u'\u65e5');
    EXPECT_EQ(wide(wideOne), u"n\u65e5");
}

TEST(StringEdit, Concatenation)
{
    String first(u"first ");
    // The sum is a new string; the left operand keeps both its text and its width, even when the
    // right one forces 16-bit.
    String result = first + "second";
    EXPECT_EQ(wide(result), u"first second");
    EXPECT_EQ(wide(first), u"first ");
    String eight("8-bit ");
    String mixed = eight + ConstString(u"\u65e5");
    EXPECT_EQ(wide(mixed), u"8-bit \u65e5");
    EXPECT_EQ(narrow(eight), "8-bit ");
    String empty;
    EXPECT_EQ(narrow(empty + "plain"), "plain");
}

TEST(StringEdit, InsertAt)
{
    String s("ace");
    s.insertAt(1, "b");
    // Only the d is taken from "dXX", at position 3 of "abce".
    s.insertAt(3, "dXX", 1);
    EXPECT_EQ(narrow(s), "abcde");
    // Position 5 equals the length and appends; position 9 below lies beyond the end and is
    // ignored.
    s.insertAt(5, "f");
    EXPECT_EQ(narrow(s), "abcdef");
    s.insertAt(9, "z");
    s.insertAt(0, "");
    EXPECT_EQ(narrow(s), "abcdef");
    // A negative position counts as 0.
    s.insertAt(-2, "<");
    EXPECT_EQ(narrow(s), "<abcdef");
    s.insertAt(1, u"\u00e9");
    EXPECT_EQ(wide(s), u"<\u00e9abcdef");
    s.insertAt(0, "\x8E");
    EXPECT_EQ(wide(s), u"\u00e9<\u00e9abcdef");
    // The string has nine units here, so the view from 7 covers "ef", which has to be read before
    // the insertion shifts it.
    s.insertAt(2, ConstString(s, 7)); // a view of its own block
    EXPECT_EQ(wide(s), u"\u00e9<ef\u00e9abcdef");

    String fresh;
    // Inserting into a fresh string keeps it 16-bit, whereas appending the same kind of text makes
    // it 8-bit.
    fresh.insertAt(0, "abc");
    EXPECT_EQ(wide(fresh), u"abc");
}

TEST(StringEdit, Replace)
{
    String s("hello world");
    s.replace(0, 0, "X");
    EXPECT_EQ(narrow(s), "hello world"); // count 0 inserts nothing
    s.replace(0, 5, "goodbye");
    EXPECT_EQ(narrow(s), "goodbye world");
    // A count of -1 reaches to the end of the string, while the last argument limits the new text
    // to "moon".
    s.replace(8, -1, "moon!!", 4);
    EXPECT_EQ(narrow(s), "goodbye moon");
    s.replace(4, 99, "");
    EXPECT_EQ(narrow(s), "good"); // an empty text removes the range
    // Position 5 is past the four characters, and a null text changes nothing, unlike the empty
    // text above, which removes the range.
    s.replace(5, 1, "x");
    s.replace(1, 1, static_cast<const char8*>(nullptr));
    EXPECT_EQ(narrow(s), "good");
    s.replace(1, 2, u"\u00f6\u00f6\u00f6");
    EXPECT_EQ(wide(s), u"g\u00f6\u00f6\u00f6d");
    s.replace(0, 1, "\x8E");
    EXPECT_EQ(wide(s), u"\u00e9\u00f6\u00f6\u00f6d");
    // The view is the final "d" of the same string, lying just behind the three units it replaces.
    s.replace(1, 3, ConstString(s, 4));
    EXPECT_EQ(wide(s), u"\u00e9dd");
}

TEST(StringEdit, WideningThatShortensTheTextKeepsRangesInside)
{
    // Six Shift-JIS bytes become three units: a range given in bytes is fitted
    // to the widened text.
    StringTesting::SystemEncodingScope japanese(SystemEncoding::kShiftJisX0213);
    String s("\x93\xfa\x96\x7b\x8c\xea");
    // After widening only three units are left, so position 2 with count 4 shrinks to the one unit
    // at the end.
    s.replace(2, 4, u"X");
    EXPECT_EQ(wide(s), u"\u65e5\u672cX");
    String t("\x93\xfa\x96\x7b");
    // Position 4 lay at the end of the bytes, but beyond the two units after widening, so X is
    // dropped while the string stays 16-bit.
    t.replace(4, 1, u"X");
    EXPECT_EQ(wide(t), u"\u65e5\u672c");
    String u("\x93\xfa\x96\x7b");
    u.insertAt(4, u"X");
    EXPECT_EQ(wide(u), u"\u65e5\u672c");
}

TEST(StringEdit, ReplaceAll)
{
    String s("aaa");
    // The search resumes after the inserted text; starting again inside it would find new matches
    // without end.
    EXPECT_EQ(s.replaceAll("a", "aa"), 3);
    EXPECT_EQ(narrow(s), "aaaaaa");

    String once("a-b-c");
    // With false as the last argument only the first match is replaced.
    EXPECT_EQ(once.replaceAll("-", "+", false), 1);
    EXPECT_EQ(narrow(once), "a+b-c");
    EXPECT_EQ(once.replaceAll("x", "y"), 0);
    // A null on either side or an empty search text counts as no match, while an empty replacement
    // deletes what was found.
    EXPECT_EQ(once.replaceAll(static_cast<const char8*>(nullptr), "y"), 0);
    EXPECT_EQ(once.replaceAll("-", static_cast<const char8*>(nullptr)), 0);
    EXPECT_EQ(once.replaceAll("", "y"), 0);
    EXPECT_EQ(once.replaceAll("+", ""), 1);
    EXPECT_EQ(narrow(once), "ab-c");

    String w(u"\u00e9t\u00e9");
    EXPECT_EQ(w.replaceAll(u"\u00e9", u"e"), 2);
    EXPECT_EQ(wide(w), u"ete");
    EXPECT_EQ(w.replaceAll("e", "\x8E"), 2);
    EXPECT_EQ(wide(w), u"\u00e9t\u00e9");

    String n("x.y");
    EXPECT_EQ(n.replaceAll(u".", u"\u2022"), 1);
    EXPECT_EQ(wide(n), u"x\u2022y");

    String own("abab");
    // The search text is the second "ab" of the string itself, so it must survive the first
    // replacement for both matches to be found.
    EXPECT_EQ(own.replaceAll(own.text8() + 2, "c"), 2);
    EXPECT_EQ(narrow(own), "cc");
}

TEST(StringEdit, Remove)
{
    String s("abcdef");
    s.remove(1, 2);
    EXPECT_EQ(narrow(s), "adef");
    s.remove(2, 0);
    // Position 4 equals the length, so there is nothing to remove; an overlong count, as below, is
    // cut at the end.
    s.remove(4, 1);
    EXPECT_EQ(narrow(s), "adef");
    s.remove(2, 99);
    EXPECT_EQ(narrow(s), "ad");
    // A negative start is taken as 0, so this removes the "a".
    s.remove(-1, 1);
    EXPECT_EQ(narrow(s), "d");
    // Without arguments everything goes, and the empty string holds no block at all: rawText gives
    // null, not a pointer to a terminator.
    s.remove();
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.rawText(), nullptr);
    EXPECT_FALSE(s.isWide());
    String w(u"\u00e9\u00e9x");
    w.remove(0, 2);
    EXPECT_EQ(wide(w), u"x");
}

TEST(StringEdit, SetChar)
{
    String s("ab");
    // Writing past the end fills the gap with spaces: positions 2 to 4 here, then x at 5.
    EXPECT_TRUE(s.setChar(5, 'x'));
    EXPECT_EQ(narrow(s), "ab   x");
    EXPECT_EQ(s.length(), 6);

    String cut("abcd");
    // A zero character cuts the text at its position. Beyond the end the gap is still filled
    // first, so position 3 of "a" leaves "a" and two spaces.
    EXPECT_TRUE(cut.setChar(1, '\0'));
    EXPECT_EQ(narrow(cut), "a");
    EXPECT_TRUE(cut.setChar(1, '\0'));
    EXPECT_EQ(narrow(cut), "a");
    EXPECT_TRUE(cut.setChar(3, '\0'));
    EXPECT_EQ(narrow(cut), "a  ");
    EXPECT_TRUE(cut.setChar(0, 'z'));
    EXPECT_EQ(narrow(cut), "z  ");
    EXPECT_FALSE(cut.setChar(-1, 'z'));

    // Unlike append, setChar does not widen an 8-bit string: the character must fit the present
    // width. The refusal comes before any padding, so position 9 does not lengthen the string
    // either.
    EXPECT_FALSE(cut.setChar(1, u'\u65e5')); // does not narrow: nothing changes
    EXPECT_FALSE(cut.setChar(9, u'\u65e5'));
    EXPECT_EQ(narrow(cut), "z  ");
    EXPECT_TRUE(cut.setChar(1, u'\u00e9'));
    EXPECT_EQ(narrow(cut), "z\x8E ");

    String fresh;
    EXPECT_TRUE(fresh.setChar(2, 'x'));
    EXPECT_EQ(wide(fresh), u"  x");
    EXPECT_TRUE(fresh.setChar(0, '\x8E'));
    EXPECT_EQ(wide(fresh), u"\u00e9 x");
}

TEST(StringEdit, SetCharOfAByteWithoutWideFormFails)
{
    // A lone Shift-JIS lead byte has no 16-bit form: the string stays as it was.
    StringTesting::SystemEncodingScope japanese(SystemEncoding::kShiftJisX0213);
    String s(u"ab");
    // Position 4 would need padding and position 0 would not; in both cases the conversion has to
    // be settled before the string is touched.
    EXPECT_FALSE(s.setChar(4, '\x81'));
    EXPECT_EQ(wide(s), u"ab");
    EXPECT_FALSE(s.setChar(0, '\x81'));
    EXPECT_EQ(wide(s), u"ab");
}

TEST(StringEdit, Case)
{
    String s("Caf\xE9 Zz");
    s.toUpper();
    EXPECT_EQ(narrow(s), "CAF\xE9 ZZ"); // bytes above 127 stay as they are
    s.toLower();
    EXPECT_EQ(narrow(s), "caf\xE9 zz");
    // With a position only that character changes, and one past the end is ignored.
    s.toUpper(0);
    s.toUpper(99);
    EXPECT_EQ(narrow(s), "Caf\xE9 zz");

    String w(u"stra\u00dfe \u00e9t\u00e9");
    w.toUpper();
    EXPECT_EQ(wide(w), u"STRA\u00dfE \u00c9T\u00c9"); // one unit for one unit
    w.toLower(5);
    EXPECT_EQ(wide(w), u"STRA\u00dfe \u00c9T\u00c9");
    w.toLower();
    EXPECT_EQ(wide(w), u"stra\u00dfe \u00e9t\u00e9");
    EXPECT_EQ(String::toUpper(u'\u03c9'), u'\u03a9');
    EXPECT_EQ(String::toLower(u'A'), u'a');
}

TEST(StringEdit, CaseIgnoresTheProcessLocale)
{
    // In Latin-1 the byte E9 is a letter whose capital is C9, so a case change that followed the
    // locale would alter it.
    StringTesting::LocaleScope latin1({"de_DE.ISO-8859-1", "de_DE", "fr_FR.ISO-8859-1", "fr_FR"});
    String s("\xE9t\xE9");
    s.toUpper();
    EXPECT_EQ(narrow(s), "\xE9T\xE9");
}

TEST(StringEdit, Trim)
{
    String spaces("    ");
    // Trimming everything away leaves the same state as remove(): no length and no block.
    EXPECT_TRUE(spaces.trim(String::kTrimWhiteSpace));
    EXPECT_EQ(spaces.length(), 0);
    EXPECT_EQ(spaces.rawText(), nullptr);

    String s("  word \t\n");
    // 3 is not a known mode, so it is refused and the text stays; true is returned only when
    // something was cut.
    EXPECT_FALSE(s.trim(3));
    EXPECT_TRUE(s.trim());
    EXPECT_EQ(narrow(s), "word");
    EXPECT_FALSE(s.trim());

    String punctuation("--a1b2!!");
    EXPECT_TRUE(punctuation.trim(String::kTrimNonAlphaNumeric));
    EXPECT_EQ(narrow(punctuation), "a1b2");
    // Only the ends are trimmed: the 2 goes, but the 1 between two letters stays.
    EXPECT_TRUE(punctuation.trim(String::kTrimNonAlpha));
    EXPECT_EQ(narrow(punctuation), "a1b");

    // The ideographic space U+3000 counts as white space too.
    String w(u"\u3000\u00e9t\u00e9 \u3000");
    EXPECT_TRUE(w.trim());
    EXPECT_EQ(wide(w), u"\u00e9t\u00e9");
    String symbols(u"\u2022\u65e5\u672c3\u2022");
    EXPECT_TRUE(symbols.trim(String::kTrimNonAlpha));
    EXPECT_EQ(wide(symbols), u"\u65e5\u672c");

    EXPECT_FALSE(String().trim());
}

TEST(StringEdit, ReplaceChars)
{
    String s("a/b\\c:d");
    EXPECT_TRUE(s.replaceChars("/\\:", '\0'));
    EXPECT_EQ(narrow(s), "a b c d"); // 0 means a space
    EXPECT_FALSE(s.replaceChars("", '_'));
    EXPECT_FALSE(s.replaceChars("xyz", '_'));
    // In an 8-bit string a 16-bit set and replacement are narrowed, so the string keeps its width.
    EXPECT_TRUE(s.replaceChars(u" ", u'\u00e9'));
    // The literal is split because a hex escape swallows every hex digit that follows: b, c and d
    // would become part of the number.
    EXPECT_EQ(narrow(s), "a\x8E"
                         "b\x8E"
                         "c\x8E"
                         "d");
    EXPECT_FALSE(s.replaceChars(u"a", u'\u65e5')); // the replacement does not narrow
    EXPECT_EQ(narrow(s), "a\x8E"
                         "b\x8E"
                         "c\x8E"
                         "d");

    String w(u"x\u00e9y");
    EXPECT_TRUE(w.replaceChars("\x8E", '-'));
    EXPECT_EQ(wide(w), u"x-y");
    EXPECT_FALSE(String().replaceChars("a", 'b'));
}

TEST(StringEdit, RemoveChars)
{
    String s("a-b-c");
    // True here does not mean that something was removed, unlike with trim and replaceChars: empty
    // sets, null and empty strings succeed too. False marks a set that cannot be converted, as
    // further down.
    EXPECT_TRUE(s.removeChars(""));
    EXPECT_EQ(narrow(s), "a-b-c");
    EXPECT_TRUE(s.removeChars("-"));
    EXPECT_EQ(narrow(s), "abc");
    EXPECT_TRUE(s.removeChars("abc"));
    EXPECT_EQ(s.length(), 0);
    EXPECT_TRUE(s.removeChars("x"));
    EXPECT_TRUE(s.removeChars(static_cast<const char8*>(nullptr)));

    String n("keep");
    EXPECT_FALSE(n.removeChars(u"\u65e5")); // the set does not narrow
    EXPECT_EQ(narrow(n), "keep");
    String w(u"\u00e9t\u00e9");
    EXPECT_TRUE(w.removeChars("\x8E"));
    EXPECT_EQ(wide(w), u"t");
}
