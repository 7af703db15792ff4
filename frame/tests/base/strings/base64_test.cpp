#include "base/strings/base64.h"

#include "base/strings/vstring.h"

#include <gtest/gtest.h>

#include <string>

using Veltraxon::String;

namespace
{

std::string bytesOf(const String& string)
{
    return std::string(string.text8(), static_cast<std::size_t>(string.length()));
}

} // namespace

TEST(Base64, StandardVectors)
{
    // RFC 4648, section 10.
    const std::pair<const char*, const char*> vectors[] = {
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"user:secret", "dXNlcjpzZWNyZXQ="},
    };
    for (const auto& [plain, encoded] : vectors)
    {
        String text(plain);
        ASSERT_TRUE(Veltraxon::encodeBase64(text)) << plain;
        EXPECT_EQ(bytesOf(text), encoded);
        ASSERT_TRUE(Veltraxon::decodeBase64(text)) << encoded;
        EXPECT_EQ(bytesOf(text), plain);
    }
}

TEST(Base64, EverySevenBitTextComesBack)
{
    // Every length over a cycle of the groups, every 7-bit byte value,
    // including 0 and the characters the alphabet ends with.
    std::string all;
    for (int c = 0; c < 0x80; ++c)
        all += static_cast<char>(c);
    for (std::size_t length = 1; length <= all.size(); ++length)
    {
        const std::string plain = all.substr(all.size() - length);
        String text(plain.data(), static_cast<int32>(plain.size()), false);
        ASSERT_TRUE(Veltraxon::encodeBase64(text)) << length;
        EXPECT_EQ(text.length() % 4, 0);
        EXPECT_EQ(text.length(), static_cast<int32>(4 * ((length + 2) / 3)));
        ASSERT_TRUE(Veltraxon::decodeBase64(text)) << length;
        EXPECT_EQ(bytesOf(text), plain);
    }
}

TEST(Base64, EncoderRefusals)
{
    String empty;
    EXPECT_FALSE(Veltraxon::encodeBase64(empty));
    EXPECT_TRUE(empty.isEmpty());

    String high("caf\xE9");
    EXPECT_FALSE(Veltraxon::encodeBase64(high));
    EXPECT_EQ(bytesOf(high), "caf\xE9");
}

TEST(Base64, DecoderRefusals)
{
    const char* refused[] = {
        "",
        "Zm9",   // not a multiple of 4
        "Zm9vY", //
        "=Zm9",  // padding before the last three characters
        "Zm=v",  // something else after padding
        "Zm9=Zm9v",
        "Zm9v Zm9", // a character outside the alphabet
        "Zm-v",     "Zm9v\x80\x80\x80\x80",
        "gA==", // decodes to 0x80
        "/w==", // decodes to 0xFF
        "Zm/+", // decodes to 'f', 0x7F and 0xFE
    };
    for (const char* text : refused)
    {
        String string(text);
        EXPECT_FALSE(Veltraxon::decodeBase64(string)) << text;
        EXPECT_EQ(bytesOf(string), text);
    }
    // The first padding character may stand anywhere in the last three; a
    // single character carries no whole byte.
    String loose("Q===");
    EXPECT_TRUE(Veltraxon::decodeBase64(loose));
    EXPECT_TRUE(loose.isEmpty());
}

TEST(Base64, WideStringsGoThroughTheirEightBitForm)
{
    String wide(u"Basic login");
    ASSERT_TRUE(wide.isWide());
    ASSERT_TRUE(Veltraxon::encodeBase64(wide));
    EXPECT_FALSE(wide.isWide());
    EXPECT_EQ(bytesOf(wide), "QmFzaWMgbG9naW4=");

    String encoded(u"QmFzaWMgbG9naW4=");
    ASSERT_TRUE(Veltraxon::decodeBase64(encoded));
    EXPECT_FALSE(encoded.isWide());
    EXPECT_EQ(bytesOf(encoded), "Basic login");

    // A character without an 8-bit form in the system encoding is refused.
    String foreign(u"\u4E2D");
    EXPECT_FALSE(Veltraxon::encodeBase64(foreign));
    EXPECT_TRUE(foreign.isWide());
    EXPECT_EQ(std::u16string(foreign.text16()), u"\u4E2D");
}
