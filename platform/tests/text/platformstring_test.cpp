/*
 * Exercises PlatformString from creation through appending and normalising to reading its bytes
 * back. Strings come from factory functions that answer null when the bytes do not convert, and
 * the tests hold them in an owning pointer that calls release(). Only strings from createMutable
 * accept changes; the others refuse them and keep their text. Conversions in either direction fail
 * as a whole instead of putting in a replacement character.
 */
#include "platform/text/platformstring.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using Platform::PlatformString;

namespace
{

// Deleter for Owned: gives the string up through release() instead of delete, also when an ASSERT
// leaves the test early.
struct Release
{
    void operator()(PlatformString* string) const
    {
        if (string) string->release();
    }
};
using Owned = std::unique_ptr<PlatformString, Release>;

// Copies by length, so the comparison does not depend on a terminator and would show extra units.
std::u16string textOf(const PlatformString& string)
{
    return std::u16string(string.characters(), string.length());
}

} // namespace

TEST(PlatformString, CreatesFromEachEncoding)
{
    struct Case
    {
        Platform::StringEncoding encoding;
        const char* bytes;
        const char16_t* expected;
    };
    const Case cases[] = {
        {Platform::kStringEncodingMacRoman, "caf\x8E", u"caf\u00e9"},
        {Platform::kStringEncodingWindowsLatin1, "caf\xE9 \x80", u"caf\u00e9 \u20ac"},
        {Platform::kStringEncodingMacCentralEurope, "\x87", u"\u00e1"},
        {Platform::kStringEncodingAscii, "plain", u"plain"},
        {Platform::kStringEncodingUtf8, "\xE2\x82\xAC", u"\u20ac"},
        {Platform::kStringEncodingShiftJisX0213, "\x83\x41", u"\u30a2"},
    };
    for (const auto& c : cases)
    {
        Owned string(PlatformString::createWithCString(c.bytes, c.encoding));
        ASSERT_TRUE(string) << c.encoding;
        EXPECT_FALSE(string->isMutable());
        EXPECT_EQ(textOf(*string), c.expected) << c.encoding;
    }
    const char16_t units[] = u"x\u00e9";
    // The length is in bytes, not units: two units make 4 bytes, and the array's terminator is
    // left out.
    Owned utf16(PlatformString::create(units, 4, Platform::kStringEncodingUtf16));
    ASSERT_TRUE(utf16);
    EXPECT_EQ(textOf(*utf16), u"x\u00e9");
}

TEST(PlatformString, RefusesBytesThatDoNotConvert)
{
    // 0xC3 opens a two-byte sequence, but 0x28 cannot continue one.
    EXPECT_EQ(PlatformString::createWithCString("\xC3\x28", Platform::kStringEncodingUtf8), nullptr);
    EXPECT_EQ(PlatformString::createWithCString("caf\xE9", Platform::kStringEncodingAscii), nullptr);
    EXPECT_EQ(PlatformString::create("abc", 3, Platform::kStringEncodingUtf16), nullptr); // odd byte count
    EXPECT_EQ(PlatformString::createWithCString("abc", 0x1234), nullptr);                 // unknown encoding
    // A null C string is no error: it gives an empty string.
    Owned empty(PlatformString::createWithCString(nullptr, Platform::kStringEncodingAscii));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);
}

TEST(PlatformString, AppendsOnlyWhenMutable)
{
    Owned string(PlatformString::createMutable());
    ASSERT_TRUE(string);
    EXPECT_TRUE(string->appendCString("ab", Platform::kStringEncodingAscii));
    // Here the length counts UTF-16 units, unlike the byte length that create takes.
    EXPECT_TRUE(string->appendCharacters(u"\u00e9c", 2));
    // A failed append must leave the earlier text as it was, which the next check confirms.
    EXPECT_FALSE(string->appendCString("\xFF", Platform::kStringEncodingUtf8));
    EXPECT_EQ(textOf(*string), u"ab\u00e9c");

    // A string made from bytes is fixed: each change answers false and the text stays "x".
    Owned fixed(PlatformString::createWithCString("x", Platform::kStringEncodingAscii));
    EXPECT_FALSE(fixed->appendCString("y", Platform::kStringEncodingAscii));
    EXPECT_FALSE(fixed->appendCharacters(u"y", 1));
    EXPECT_FALSE(fixed->normalize(Platform::NormalizationForm::C));
    EXPECT_EQ(textOf(*fixed), u"x");
}

TEST(PlatformString, GetsBytesWithoutSubstituting)
{
    Owned string(PlatformString::createWithCString("caf\xC3\xA9", Platform::kStringEncodingUtf8));
    ASSERT_TRUE(string);
    std::string bytes;
    ASSERT_TRUE(string->getBytes(Platform::kStringEncodingMacRoman, bytes));
    EXPECT_EQ(bytes, "caf\x8E");
    // The last letter has no ASCII code, so the conversion fails and does not drop or replace it.
    EXPECT_FALSE(string->getBytes(Platform::kStringEncodingAscii, bytes));

    // In UTF-8 the text takes 3 + 2 = 5 bytes, so 6 is the smallest buffer that also holds the
    // terminator.
    char buffer[6];
    EXPECT_TRUE(string->getCString(buffer, sizeof buffer, Platform::kStringEncodingUtf8));
    EXPECT_STREQ(buffer, "caf\xC3\xA9");
    EXPECT_FALSE(string->getCString(buffer, 5, Platform::kStringEncodingUtf8)); // no room for the terminator
    EXPECT_FALSE(string->getCString(buffer, sizeof buffer, Platform::kStringEncodingAscii));

    EXPECT_GE(PlatformString::maximumSizeForEncoding(4, Platform::kStringEncodingUtf8), 5u);
    // Two bytes for each of the 4 units, with nothing added for a terminator.
    EXPECT_EQ(PlatformString::maximumSizeForEncoding(4, Platform::kStringEncodingUtf16), 8u);
}

TEST(PlatformString, NormalisesInEachForm)
{
    struct Case
    {
        Platform::NormalizationForm form;
        const char16_t* source;
        const char16_t* expected;
    };
    // C joins a letter and its accent into one unit and D splits them. The K forms also replace
    // compatibility characters, here the ligature U+FB01 by the letters f and i.
    const Case cases[] = {
        {Platform::NormalizationForm::C, u"e\u0301", u"\u00e9"},
        {Platform::NormalizationForm::D, u"\u00e9", u"e\u0301"},
        {Platform::NormalizationForm::KC, u"\ufb01e\u0301", u"fi\u00e9"},
        {Platform::NormalizationForm::KD, u"\ufb01\u00e9", u"fie\u0301"},
    };
    for (const auto& c : cases)
    {
        // normalize works in place and refuses fixed strings, so each case fills a new mutable
        // one.
        Owned string(PlatformString::createMutable());
        string->appendCharacters(c.source, std::char_traits<char16_t>::length(c.source));
        ASSERT_TRUE(string->normalize(c.form));
        EXPECT_EQ(textOf(*string), c.expected);
    }
    // Nothing to normalise still counts as success.
    Owned empty(PlatformString::createMutable());
    EXPECT_TRUE(empty->normalize(Platform::NormalizationForm::C));
    EXPECT_EQ(empty->length(), 0u);
}
