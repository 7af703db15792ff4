/*
 * Checks the character classes and case mappings for 8-bit and 16-bit characters. The 8-bit
 * functions know ASCII letters only and leave other bytes unchanged, while the 16-bit ones follow
 * Unicode whatever the process locale is.
 */
#include "platform/text/charclass.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

TEST(CharClass, EightBitIsTheCLocale)
{
    EXPECT_TRUE(Platform::isSpaceC(' '));
    EXPECT_TRUE(Platform::isSpaceC('\t'));
    EXPECT_TRUE(Platform::isSpaceC('\r'));
    // The no-break space of Latin 1, a negative value where char is signed.
    EXPECT_FALSE(Platform::isSpaceC('\xA0'));
    EXPECT_TRUE(Platform::isAlphaC('q'));
    EXPECT_FALSE(Platform::isAlphaC('\xE9')); // é in Latin 1 is no letter in the "C" locale
    EXPECT_TRUE(Platform::isAlnumC('7'));
    EXPECT_FALSE(Platform::isDigitC('a'));
    EXPECT_EQ(Platform::toUpperC('a'), 'A');
    EXPECT_EQ(Platform::toUpperC('\xE9'), '\xE9');
    EXPECT_EQ(Platform::toLowerC('Z'), 'z');
    // '[' comes right after 'Z' in ASCII, so a range one too long would change it.
    EXPECT_EQ(Platform::toLowerC('['), '[');
}

TEST(CharClass, SixteenBitUsesUnicode)
{
    EXPECT_TRUE(Platform::isSpace16(u' '));
    EXPECT_TRUE(Platform::isSpace16(u'\u3000')); // ideographic space
    EXPECT_TRUE(Platform::isAlpha16(u'\u00e9'));
    EXPECT_TRUE(Platform::isAlpha16(u'\u65e5'));
    EXPECT_FALSE(Platform::isAlpha16(u'3'));
    EXPECT_TRUE(Platform::isDigit16(u'5'));
    EXPECT_TRUE(Platform::isDigit16(u'\uff15')); // fullwidth five
    EXPECT_FALSE(Platform::isDigit16(u'x'));
    EXPECT_TRUE(Platform::isAlnum16(u'\u00df'));
    EXPECT_FALSE(Platform::isAlnum16(u'-'));
    EXPECT_EQ(Platform::toUpper16(u'\u00e9'), u'\u00c9');
    EXPECT_EQ(Platform::toLower16(u'\u0394'), u'\u03b4');
    EXPECT_EQ(Platform::toUpper16(u'\xd83d'), u'\xd83d'); // surrogates stay
}

TEST(CharClass, SixteenBitIgnoresTheProcessLocale)
{
    const char* previous = std::setlocale(LC_ALL, nullptr);
    std::string saved = previous ? previous : "C";
    std::setlocale(LC_ALL, "C");
    // Kept in a variable and checked only after the old locale is back.
    bool inC = Platform::isAlpha16(u'\u00e9') && Platform::toUpper16(u'\u00e9') == u'\u00c9';
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_TRUE(inC);
}
