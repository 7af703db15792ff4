/*
 * Converts text between UTF-16 and each supported encoding and compares the exact bytes and units.
 * Decoding and encoding are checked from the same table, so both directions must agree. Input that
 * is malformed, cut short or not present in the target encoding must make the call fail. A further
 * test covers Shift-JIS X0213, where one code can stand for two UTF-16 units.
 */
#include "platform/text/textcodec.h"

#include <gtest/gtest.h>
#include <string>

using Platform::TextEncoding;

TEST(TextCodec, RoundTripsEachEncoding)
{
    struct Case
    {
        TextEncoding encoding;
        std::string bytes;
        std::u16string text;
    };
    // The UTF-8 row is a character outside the 16-bit range: two UTF-16 units on one side, four
    // bytes on the other.
    const Case cases[] = {
        {TextEncoding::MacRoman, "\x8E\xA5\xDB", u"\u00e9\u2022\u20ac"},
        {TextEncoding::ShiftJisX0213, "\x93\xfa\x96\x7b", u"\u65e5\u672c"},
        {TextEncoding::WindowsLatin1, "\x80\xE9", u"\u20ac\u00e9"},
        {TextEncoding::MacCentralEurope, "\x87\xCB", u"\u00e1\u0148"},
        {TextEncoding::Utf8, "\xF0\x9F\x8E\xB5", u"\U0001F3B5"},
        {TextEncoding::Ascii, "ascii", u"ascii"},
    };
    for (const auto& c : cases)
    {
        std::u16string decoded;
        ASSERT_TRUE(Platform::decodeText(c.encoding, c.bytes.data(), c.bytes.size(), decoded));
        EXPECT_EQ(decoded, c.text);
        std::string encoded;
        ASSERT_TRUE(Platform::encodeText(c.encoding, c.text.data(), c.text.size(), encoded));
        EXPECT_EQ(encoded, c.bytes);
        // The bound is computed from the number of units alone, so it must hold for whatever they
        // contain.
        EXPECT_LE(encoded.size(), Platform::maxEncodedBytes(c.encoding, c.text.size()));
    }
}

TEST(TextCodec, NeverSubstitutes)
{
    std::u16string decoded;
    EXPECT_FALSE(Platform::decodeText(TextEncoding::Utf8, "\xC3\x28", 2, decoded));
    EXPECT_FALSE(Platform::decodeText(TextEncoding::Ascii, "\xE9", 1, decoded));
    EXPECT_FALSE(Platform::decodeText(TextEncoding::ShiftJisX0213, "a\x81", 2, decoded)); // cut lead byte
    std::string encoded;
    // A kanji, which neither of the two Western encodings contains.
    const std::u16string japanese = u"\u65e5";
    EXPECT_FALSE(Platform::encodeText(TextEncoding::MacRoman, japanese.data(), japanese.size(), encoded));
    EXPECT_FALSE(
        Platform::encodeText(TextEncoding::WindowsLatin1, japanese.data(), japanese.size(), encoded));
    // A high surrogate without its low half stands for no character, so UTF-8 has no form for it.
    const std::u16string loneSurrogate = u"a\xd800";
    EXPECT_FALSE(
        Platform::encodeText(TextEncoding::Utf8, loneSurrogate.data(), loneSurrogate.size(), encoded));
    // Empty input is valid and gives empty text.
    EXPECT_TRUE(Platform::decodeText(TextEncoding::Utf8, "", 0, decoded));
    EXPECT_TRUE(decoded.empty());
}

// The Shift-JIS X0213 encoder holds back a kana that a following combining
// mark could join: at the end of the text it must still be written.
TEST(TextCodec, WritesTheLastCharacterAnEncoderHeldBack)
{
    struct Case
    {
        std::u16string text;
        std::string bytes;
    };
    // The third row shows why the encoder waits: kana and mark together become the single code 82
    // F5, while the kana alone is 82 A9.
    const Case cases[] = {
        {u"\u304b", "\x82\xa9"},               // a kana alone
        {u"a\u304b", "a\x82\xa9"},             // at the end of a text
        {u"\u304b\u309a", "\x82\xf5"},         // joined with the mark that follows
        {u"\u304b\u304b", "\x82\xa9\x82\xa9"}, // one held back, one written
        {u"\u304b\u309a\u304b", "\x82\xf5\x82\xa9"},
    };
    for (const auto& c : cases)
    {
        std::string encoded;
        ASSERT_TRUE(Platform::encodeText(TextEncoding::ShiftJisX0213, c.text.data(), c.text.size(), encoded));
        EXPECT_EQ(encoded, c.bytes);
        std::u16string decoded;
        ASSERT_TRUE(
            Platform::decodeText(TextEncoding::ShiftJisX0213, encoded.data(), encoded.size(), decoded));
        // Decoding must split the joined code again: 82 F5 gives back the two units U+304B and
        // U+309A.
        EXPECT_EQ(decoded, c.text);
    }
}
