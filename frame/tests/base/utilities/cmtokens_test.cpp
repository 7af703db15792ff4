/*
 * Checks how CmTokens cuts a 16-bit text into tokens at characters the caller names anew on each
 * call. A token object carries a read position, its current token and the delimiter that ended it,
 * so the checks in a test depend on the calls before them. Leading delimiters are skipped, which
 * makes an empty token the sign of the end. Copying or assigning takes the text but sets the
 * position back to the start, while equality, order and hash look at the text alone.
 */
#include "base/utilities/cmtokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Every token up to and including the empty one at the end.
std::vector<std::u16string> allTokens(CmTokens& tokens, const char16* delimiters)
{
    std::vector<std::u16string> result;
    // The bound turns a tokenizer that fails to reach its end into a failed comparison instead of
    // an endless loop. The longest case below needs three calls.
    for (int guard = 0; guard < 100; ++guard)
    {
        result.emplace_back(tokens.nextToken(delimiters));
        if (result.back().empty()) break;
    }
    return result;
}

using Tokens = std::vector<std::u16string>;

} // namespace

TEST(CmTokens, RunsOfDelimitersCountAsOne)
{
    CmTokens tokens(u"a, b,,c");
    // Before the first call a given text reports a newline as its delimiter; a default-constructed
    // object reports 0 instead, as IdentityFollowsTheText checks.
    EXPECT_EQ(tokens.getDelimiter(), u'\n');
    EXPECT_EQ(std::u16string(tokens.nextToken(u", ")), u"a");
    EXPECT_EQ(tokens.getDelimiter(), u',');
    // The comma ended "a"; the space after it is a leading delimiter of this call and is skipped,
    // so no empty token appears between them.
    EXPECT_EQ(std::u16string(tokens.nextToken(u", ")), u"b");
    EXPECT_EQ(tokens.getDelimiter(), u',');
    EXPECT_EQ(std::u16string(tokens.nextToken(u", ")), u"c");
    // The end of the text ended "c", not a character, and 0 stands for that.
    EXPECT_EQ(tokens.getDelimiter(), 0);
    EXPECT_EQ(std::u16string(tokens.nextToken(u", ")), u"");
    EXPECT_EQ(tokens.getDelimiter(), 0);
    // The end stays the end.
    EXPECT_EQ(std::u16string(tokens.nextToken(u", ")), u"");
}

TEST(CmTokens, OnlyTheEndIsEmpty)
{
    struct Case
    {
        const char16* text;
        const char16* delimiters;
        Tokens expected;
    };
    // An empty or null delimiter set matches no character, so the whole text comes back as one
    // token, followed by the empty one.
    const Case cases[] = {
        {u"/usr//local/", u"/", {u"usr", u"local", u""}},
        {u"  x  ", u" ", {u"x", u""}},
        {u",,,", u",", {u""}},
        {u"", u",", {u""}},
        {u"whole text, kept", u"", {u"whole text, kept", u""}},
        {u"whole", nullptr, {u"whole", u""}},
        {u"aAbBa", u"a", {u"AbB", u""}}, // exact characters, no case folding
    };
    for (const Case& c : cases)
    {
        CmTokens tokens(c.text);
        EXPECT_EQ(allTokens(tokens, c.delimiters), c.expected)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    }
}

TEST(CmTokens, TrailingDelimitersKeepTheLastDelimiter)
{
    CmTokens tokens(u"a;");
    EXPECT_EQ(std::u16string(tokens.nextToken(u";")), u"a");
    EXPECT_EQ(tokens.getDelimiter(), u';');
    // Skipping reaches the end: empty, the delimiter stays.
    EXPECT_EQ(std::u16string(tokens.nextToken(u";")), u"");
    EXPECT_EQ(tokens.getDelimiter(), u';');
    // At the end itself it becomes 0.
    EXPECT_EQ(std::u16string(tokens.nextToken(u";")), u"");
    EXPECT_EQ(tokens.getDelimiter(), 0);
}

TEST(CmTokens, DelimitersMayChangeFromCallToCall)
{
    CmTokens tokens(u"key=value; next=2");
    EXPECT_EQ(std::u16string(tokens.nextToken(u"=")), u"key");
    EXPECT_EQ(std::u16string(tokens.nextToken(u"=;")), u"value");
    EXPECT_EQ(std::u16string(tokens.nextToken(u"; =")), u"next");
    // The index rests on the delimiter that ended the token: "next" fills 11 to 14 and the second
    // '=' is at 15. That '=' is not consumed yet, so the following call without delimiters returns
    // it as part of "=2".
    EXPECT_EQ(tokens.getIndex(), 15);
    EXPECT_EQ(std::u16string(tokens.nextToken(u"")), u"=2");
}

TEST(CmTokens, CopiesStartAgain)
{
    CmTokens tokens(u"one two three");
    tokens.nextToken(u" ");
    tokens.nextToken(u" ");
    // The copy keeps the current token and delimiter for reading, yet its next call begins at
    // "one". The original is not disturbed and goes on to "three".
    CmTokens copy(tokens);
    EXPECT_EQ(std::u16string(copy.getToken().text16()), u"two");
    EXPECT_EQ(copy.getDelimiter(), u' ');
    EXPECT_EQ(std::u16string(copy.nextToken(u" ")), u"one");
    EXPECT_EQ(std::u16string(tokens.nextToken(u" ")), u"three");

    CmTokens assigned;
    assigned = tokens;
    EXPECT_EQ(std::u16string(assigned.nextToken(u" ")), u"one");
    auto& self = assigned; // through a reference: the assignment itself is what is tested
    // A self-assignment that rewound like an ordinary one would make the next token "one" again
    // instead of "two".
    assigned = self;       // nothing for itself
    EXPECT_EQ(std::u16string(assigned.nextToken(u" ")), u"two");

    CmObject* clone = tokens.clone();
    ASSERT_TRUE(clone->isTypeOf("CmTokens"));
    EXPECT_EQ(std::u16string(static_cast<CmTokens*>(clone)->nextToken(u" ")), u"one");
    clone->release();
}

TEST(CmTokens, IdentityFollowsTheText)
{
    CmTokens a(u"x y"), b(u"x y"), c(u"x z");
    // Moves b past its first token, so the equality below shows that the read position does not
    // count.
    b.nextToken(u" ");
    CmString text(u"x y");
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(&c));
    EXPECT_FALSE(a.isEqual(&text));
    EXPECT_EQ(a.compare(&b), 0);
    EXPECT_LT(a.compare(&c), 0);
    EXPECT_GT(c.compare(&a), 0);
    // The hash matches that of a CmString with the same characters, although isEqual tells the two
    // classes apart.
    EXPECT_EQ(a.hash(101), text.hash(101));

    CmTokens empty;
    EXPECT_EQ(empty.getDelimiter(), 0);
    EXPECT_EQ(std::u16string(empty.nextToken(u",")), u"");
    CmTokens none(nullptr);
    EXPECT_EQ(std::u16string(none.nextToken(u",")), u"");
}

TEST(CmTokens, CreatableByName)
{
    CmObject* object = FClassRegistry::instance()->createInstance("CmTokens");
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isA("CmObject"));
    EXPECT_EQ(std::u16string(static_cast<CmTokens*>(object)->nextToken(u",")), u"");
    object->release();
}
