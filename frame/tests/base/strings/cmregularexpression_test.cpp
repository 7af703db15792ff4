#include "base/strings/cmregularexpression.h"

#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/object/fclass.h"
#include "base/strings/fstring.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

struct MatchCase
{
    const char16* pattern;
    const char16* text;
    bool caseSensitive;
    bool expected;
};

class CmRegularExpressionTable : public testing::TestWithParam<MatchCase>
{
};

TEST_P(CmRegularExpressionTable, Matches)
{
    const MatchCase& c = GetParam();
    CmRegularExpression expression(c.pattern, c.caseSensitive);
    EXPECT_EQ(expression.matches(c.text), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Wildcards, CmRegularExpressionTable,
    testing::Values(
        // "*" runs
        MatchCase{u"*.wav", u"a.wav", true, true}, MatchCase{u"*.wav", u".wav", true, true},
        MatchCase{u"*.wav", u"a.wa", true, false}, MatchCase{u"*.wav", u"a.wav.bak", true, false},
        MatchCase{u"*", u"", true, true}, MatchCase{u"*", u"anything", true, true},
        MatchCase{u"a*", u"a", true, true}, MatchCase{u"a*b", u"ab", true, true},
        MatchCase{u"a*b", u"axxxb", true, true}, MatchCase{u"a*b*c", u"abbbcbc", true, true},
        MatchCase{u"a*b*c", u"abbbcb", true, false},
        // A "*" reached only at the text's end matches there only when last.
        MatchCase{u"*?", u"", true, false}, MatchCase{u"a*?", u"a", true, false},
        MatchCase{u"a*?", u"ab", true, true}, MatchCase{u"?*", u"", true, true},
        // "?" is zero or one character
        MatchCase{u"a?c", u"abc", true, true}, MatchCase{u"a?c", u"ac", true, true},
        MatchCase{u"a?c", u"abbc", true, false}, MatchCase{u"??", u"", true, true},
        MatchCase{u"??", u"xyz", true, false}, MatchCase{u"a?", u"a", true, true},
        // empty pattern
        MatchCase{u"", u"", true, true}, MatchCase{u"", u"a", true, false},
        // escapes
        MatchCase{u"a\\*", u"a*", true, true}, MatchCase{u"a\\*", u"ab", true, false},
        MatchCase{u"a\\*", u"a", true, false}, MatchCase{u"a\\*", u"a*b", true, false},
        MatchCase{u"\\?", u"?", true, true}, MatchCase{u"\\?", u"", true, false},
        MatchCase{u"\\\\", u"\\", true, true}, MatchCase{u"\\**", u"*abc", true, true},
        MatchCase{u"\\**", u"abc", true, false},
        // a lone backslash at the end has nothing to escape and matches nothing
        MatchCase{u"a\\", u"a", true, false}, MatchCase{u"a\\", u"a\\", true, false},
        // letter case
        MatchCase{u"*.WAV", u"a.wav", false, true}, MatchCase{u"*.WAV", u"a.wav", true, false},
        MatchCase{u"A?C", u"abc", false, true}, MatchCase{u"\u00C9*", u"\u00E9t\u00E9", false, true},
        // "**" turns interpretation off: the pattern matches only itself
        MatchCase{u"a**b", u"a**b", true, true}, MatchCase{u"a**b", u"ab", true, false},
        MatchCase{u"a**b", u"axb", true, false}, MatchCase{u"**", u"**", true, true},
        MatchCase{u"**", u"", true, false}, MatchCase{u"A**B", u"a**b", false, true},
        MatchCase{u"A**B", u"a**b", true, false}, MatchCase{u"x*?**", u"x*?**", true, true},
        // an escaped pair does not switch it off
        MatchCase{u"\\**x", u"*abx", true, true}));

TEST(CmRegularExpression, NullTextCountsAsEmpty)
{
    EXPECT_TRUE(CmRegularExpression(u"*").matches(nullptr));
    EXPECT_FALSE(CmRegularExpression(u"a").matches(nullptr));
}

TEST(CmRegularExpression, EightBitPatternIsWidened)
{
    CmRegularExpression expression("*.aif", false);
    EXPECT_TRUE(expression.getPattern().isWide());
    EXPECT_TRUE(expression.matches(u"Loop.AIF"));
}

// The backtracking search of the original design, step for step, used as the
// reference for small inputs. A trailing backslash matches nothing here too.
class Backtracker
{
public:
    Backtracker(std::u16string pattern, bool caseSensitive)
        : p(std::move(pattern)), caseSensitive(caseSensitive)
    {
    }

    bool matches(const std::u16string& text)
    {
        for (std::size_t i = 0; i + 1 < p.size(); ++i)
            if (p[i] == u'*' && p[i + 1] == u'*' && (i == 0 || p[i - 1] != u'\\'))
            {
                if (p.size() != text.size()) return false;
                for (std::size_t k = 0; k < p.size(); ++k)
                    if (fold(p[k]) != fold(text[k])) return false;
                return true;
            }
        return matchAt(text.c_str(), 0);
    }

private:
    char16 fold(char16 c) const { return caseSensitive ? c : Veltraxon::String::toLower(c); }

    bool matchAt(const char16* t, std::size_t i)
    {
        if (i >= p.size()) return *t == 0;
        if (p[i] == u'?') return matchAt(t, i + 1) || (*t && matchAt(t + 1, i + 1));
        if (p[i] == u'*') return star(t, 0, i);
        std::size_t k = 0;
        for (;;)
        {
            if (p[i] == u'\\' && ++i >= p.size()) return false;
            if (!t[k] || fold(p[i]) != fold(t[k])) return false;
            ++k;
            ++i;
            if (i >= p.size()) return t[k] == 0;
            if (p[i] == u'?') return matchAt(t + k, i + 1) || (t[k] && matchAt(t + k + 1, i + 1));
            if (p[i] == u'*') return star(t, k, i);
        }
    }

    bool star(const char16* t, std::size_t k, std::size_t s)
    {
        std::size_t length = std::char_traits<char16>::length(t);
        if (k == length && s == p.size() - 1) return true;
        p[s] = u'?';
        bool found = false;
        for (std::size_t position = k; position < length && !found; ++position)
            found = matchAt(t + position, s);
        p[s] = u'*';
        return found;
    }

    std::u16string p;
    bool caseSensitive;
};

// Every word of up to `length` characters over `alphabet`.
std::vector<std::u16string> allWords(const std::u16string& alphabet, std::size_t length)
{
    std::vector<std::u16string> words{u""};
    for (std::size_t start = 0, n = 0; n < length; ++n)
    {
        std::size_t end = words.size();
        for (std::size_t w = start; w < end; ++w)
            for (char16 c : alphabet)
                words.push_back(words[w] + c);
        start = end;
    }
    return words;
}

// The set-of-positions matcher must give exactly the backtracking search's
// results on every short pattern and text.
TEST(CmRegularExpression, AgreesWithBacktrackingSearch)
{
    const auto patterns = allWords(u"a?*\\B", 5);
    const auto texts = allWords(u"ab*", 4);
    int mismatches = 0;
    for (const auto& pattern : patterns)
        for (bool caseSensitive : {true, false})
        {
            CmRegularExpression expression(pattern.c_str(), caseSensitive);
            Backtracker reference(pattern, caseSensitive);
            for (const auto& text : texts)
            {
                bool expected = reference.matches(text);
                if (expression.matches(text.c_str()) != expected && ++mismatches <= 10)
                    ADD_FAILURE() << "pattern size " << pattern.size() << " text size " << text.size()
                                  << " expected " << expected;
            }
        }
    EXPECT_EQ(mismatches, 0);
}

// Many stars over a long text that nearly matches: backtracking would try
// about 4000^12 splits; the set-of-positions matcher walks the text once.
TEST(CmRegularExpression, ManyStarsOnLongTextFinish)
{
    std::u16string text(4000, u'a');
    CmRegularExpression failing(u"*a*a*a*a*a*a*a*a*a*a*a*a*b");
    EXPECT_FALSE(failing.matches(text.c_str()));
    CmRegularExpression questions(u"*a?a?a?a?a?a?a?a?a?a?*b");
    EXPECT_FALSE(questions.matches(text.c_str()));
    text.back() = u'b';
    EXPECT_TRUE(failing.matches(text.c_str()));
    EXPECT_TRUE(questions.matches(text.c_str()));
}

TEST(CmRegularExpression, ClassifiesExpressionCharacters)
{
    struct
    {
        char8 c;
        int32 expected;
    } cases[] = {
        {'\t', 4}, {' ', 4}, {'\n', 4}, {'(', 2}, {'[', 2}, {'{', 2}, {')', 3}, {']', 3},
        {'}', 3},  {'+', 1}, {'-', 1},  {'*', 1}, {'/', 1}, {'&', 1}, {'|', 1}, {'a', 0},
        {'>', 0},  {'=', 0}, {'.', 0},  {'"', 0}, {'~', 0}, {'!', 0}, {0, 0},   {static_cast<char8>(0xE9), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CmRegularExpression::classifyExpressionChar(c.c), c.expected) << int(c.c);
}

TEST(CmRegularExpression, CreatedByNameIsEmptyAndCaseSensitive)
{
    CmObject* object = FClassRegistry::instance()->createInstance("CmRegularExpression");
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->isA("CmRegularExpression"));
    auto* expression = static_cast<CmRegularExpression*>(object);
    EXPECT_TRUE(expression->isCaseSensitive());
    EXPECT_TRUE(expression->matches(u""));
    EXPECT_FALSE(expression->matches(u"x"));
    object->release();
}

TEST(CmRegularExpression, CloneKeepsPatternAndFlag)
{
    CmRegularExpression original(u"*.WAV", false);
    CmObject* copy = original.clone();
    ASSERT_TRUE(copy->isA("CmRegularExpression"));
    auto* expression = static_cast<CmRegularExpression*>(copy);
    EXPECT_FALSE(expression->isCaseSensitive());
    EXPECT_TRUE(expression->matches(u"a.wav"));
    copy->release();
}

TEST(CmRegularExpression, BinaryRoundTrip)
{
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        CmRegularExpression original(u"Take \u00E9?*.wav", false);
        ASSERT_TRUE(original.writeBinary(archive));
    }
    // The pattern record, then a 16-bit boolean 0.
    ASSERT_GE(stream.getSize(), 6);
    const auto* bytes = static_cast<const uint8*>(stream.getData());
    EXPECT_EQ(bytes[stream.getSize() - 2] | bytes[stream.getSize() - 1], 0);

    stream.seek(0, 0);
    FNewArchive archive(&stream, false);
    CmRegularExpression restored(u"x", true);
    ASSERT_TRUE(restored.readBinary(archive));
    EXPECT_FALSE(restored.isCaseSensitive());
    EXPECT_TRUE(restored.getPattern() == u"Take \u00E9?*.wav");
    EXPECT_TRUE(restored.matches(u"TAKE \u00C9 1.WAV"));
}

TEST(CmRegularExpression, ReadBinaryFailsOnMissingData)
{
    CmRegularExpression restored(u"keep", true);
    {
        FMemoryStream empty;
        FNewArchive archive(&empty, false);
        EXPECT_FALSE(restored.readBinary(archive));
    }
    // A pattern without its flag is not a whole record either.
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        FString(u"abc").writeBinary(archive);
    }
    stream.seek(0, 0);
    FNewArchive archive(&stream, false);
    EXPECT_FALSE(restored.readBinary(archive));
    EXPECT_TRUE(restored.getPattern() == u"keep");
    EXPECT_TRUE(restored.isCaseSensitive());
}

} // namespace
