/*
 * Checks that XML escaping and entity decoding agree on one entity table and on how bad input is
 * treated. Three escapers are covered: 8-bit text, UTF-16 text written as UTF-8, and UTF-8 text
 * appended to a string. The decoder turns references back into single bytes, with a flag choosing
 * between Mac Roman and Latin-1 codes for names. The small helpers wrap buffers and lengths so
 * that cases can compare plain strings, and one test sends 8-bit text through escaper and decoder
 * in turn.
 */
#include "storage/xml/fxmlentities.h"

#include "base/memory/buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

std::string escaped(const char8* text)
{
    Veltraxon::Buffer buffer;
    EXPECT_TRUE(appendXmlEscaped(buffer, text));
    // The explicit fill size bounds the copy, so the result does not depend on a terminator in the
    // buffer.
    return std::string(static_cast<const char*>(buffer.getData()), buffer.getFillSize());
}

std::string escapedWide(const char16* text)
{
    Veltraxon::Buffer buffer;
    EXPECT_TRUE(appendXmlEscapedWide(buffer, text));
    return std::string(static_cast<const char*>(buffer.getData()), buffer.getFillSize());
}

// Takes the string by value because decoding overwrites its bytes; the caller's text stays
// untouched.
std::string decodedValue(std::string value, bool latin1 = false, bool* nonAscii = nullptr)
{
    const int32 length =
        FXmlEntities::decodeAttributeValue(value.data(), static_cast<int32>(value.size()), latin1, nonAscii);
    // The decoder returns the new length but cannot shrink the string, so without this the old
    // tail would remain after the decoded text.
    value.resize(static_cast<size_t>(length));
    return value;
}

} // namespace

TEST(XmlEntitiesTest, TableHasTheFixedRowsAndCodes)
{
    EXPECT_STREQ(FXmlEntities::at(0).name, "quot");
    EXPECT_STREQ(FXmlEntities::at(33).name, "cr");
    EXPECT_EQ(FXmlEntities::at(33).macRomanCode, 13);
    EXPECT_STREQ(FXmlEntities::at(34).name, "nbsp");
    EXPECT_STREQ(FXmlEntities::at(129).name, "yuml");

    // Each row holds the expected code for both character sets. nbsp, frac12, half and thorn share
    // Mac Roman 255, so that code alone does not identify a name.
    struct Case
    {
        const char8* name;
        int macRoman;
        int latin1;
    } cases[] = {
        {"eacute", 142, 233}, {"Auml", 128, 196},  {"iquest", 192, 191}, {"Agrave", 203, 192},
        {"Aacute", 231, 193}, {"Acirc", 229, 194}, {"szlig", 167, 223},  {"yuml", 216, 255},
        {"curren", 219, 164}, {"nbsp", 255, 160},  {"frac12", 255, 189}, {"half", 255, 189},
        {"thorn", 255, 254},  {"amp", '&', '&'},   {"nl", 10, 10},       {"horbar", '_', '_'},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32 length = static_cast<int32>(std::strlen(c.name));
        EXPECT_EQ(FXmlEntities::codeOf(c.name, length, false), c.macRoman);
        EXPECT_EQ(FXmlEntities::codeOf(c.name, length, true), c.latin1);
    }
    // 0 means that no code was found, which is why a reference to character 0 cannot be told from
    // an unknown one.
    EXPECT_EQ(FXmlEntities::codeOf("shy", 3), 0);
    EXPECT_EQ(FXmlEntities::codeOf("Eacute", 6), 131);  // names are case-sensitive
    EXPECT_EQ(FXmlEntities::codeOf("eacutex", 6), 142); // only `length` bytes count
}

TEST(XmlEntitiesTest, EscapesEightBitTextByTheWrittenRows)
{
    EXPECT_EQ(escaped("a<b"), "a&lt;b");
    EXPECT_EQ(escaped("\n"), "&nl;");
    EXPECT_EQ(escaped("\r"), "&cr;");
    // Of the names sharing code 255, the escaper must write nbsp.
    EXPECT_EQ(escaped("\xFF"), "&nbsp;");
    EXPECT_EQ(escaped("\xE9"), "&#xe9;");
    // 0x80 is 128, the Mac Roman code of Auml, yet it is written as a number: a name the decoder
    // accepts is not necessarily one the escaper writes.
    EXPECT_EQ(escaped("\x80\xAB"), "&#x80;&#xab;");
    EXPECT_EQ(escaped("\"&<>$^`"), "&quot;&amp;&lt;&gt;&dollar;&circ;&grave;");
    // Rows without the write flag stay plain.
    EXPECT_EQ(escaped("'!#%()*+,-./:;=?@[]_{|}~\\"), "'!#%()*+,-./:;=?@[]_{|}~\\");
    EXPECT_EQ(escaped("Az09 x"), "Az09 x");
    EXPECT_EQ(escaped(""), "");

    Veltraxon::Buffer buffer;
    EXPECT_FALSE(appendXmlEscaped(buffer, nullptr));
    EXPECT_EQ(buffer.getFillSize(), 0u);
}

TEST(XmlEntitiesTest, EscapesWideTextAndWritesUtf8)
{
    EXPECT_EQ(escapedWide(u"it's \"x\""), "it's &quot;x&quot;");
    EXPECT_EQ(escapedWide(u"a&b<c>d"), "a&amp;b&lt;c&gt;d");
    EXPECT_EQ(escapedWide(u"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC");
    // This character takes two UTF-16 units, which must be joined into one four-byte UTF-8
    // sequence.
    EXPECT_EQ(escapedWide(u"\U0001F3B5"), "\xF0\x9F\x8E\xB5");
    // Unlike the 8-bit escaper, the wide one leaves a line feed as it is.
    EXPECT_EQ(escapedWide(u"line\nbreak"), "line\nbreak");
    EXPECT_EQ(escapedWide(u""), "");

    // Appends after what the buffer holds; text that is no UTF-16 appends nothing.
    Veltraxon::Buffer buffer;
    buffer.put("ab", 2);
    EXPECT_FALSE(appendXmlEscapedWide(buffer, nullptr));
    // 0xD800 needs a low surrogate after it but meets 'y'. The valid 'x' in front must not reach
    // the buffer either, so the size stays 2.
    const char16 broken[] = {u'x', 0xD800, u'y', 0};
    EXPECT_FALSE(appendXmlEscapedWide(buffer, broken));
    const char16 lowAlone[] = {0xDC00, 0};
    EXPECT_FALSE(appendXmlEscapedWide(buffer, lowAlone));
    EXPECT_EQ(buffer.getFillSize(), 2u);
}

TEST(XmlEntitiesTest, EscapesUtf8TextKeepingEveryOtherByte)
{
    std::string out = "x";
    appendXmlEscapedUtf8(out, "Acme & Sons <\"Pads\">");
    EXPECT_EQ(out, "xAcme &amp; Sons &lt;&quot;Pads&quot;&gt;");
    out.clear();
    appendXmlEscapedUtf8(out, "\xC3\xA9'\n");
    EXPECT_EQ(out, "\xC3\xA9'\n");
    // Null text adds nothing and keeps what the string already holds.
    appendXmlEscapedUtf8(out, nullptr);
    EXPECT_EQ(out, "\xC3\xA9'\n");
}

TEST(XmlEntitiesTest, DecodesAttributeValuesInPlace)
{
    EXPECT_EQ(decodedValue("a&lt;b&gt;c&amp;d&quot;"), "a<b>c&d\"");
    EXPECT_EQ(decodedValue("&#x41;&#65;&#x4a;"), "AAJ");
    EXPECT_EQ(decodedValue("&nl;&cr;"), "\n\r");
    // An inserted ampersand is not decoded again.
    EXPECT_EQ(decodedValue("&amp;lt;"), "&lt;");
    // Unknown names, number 0 and a missing semicolon leave the text.
    EXPECT_EQ(decodedValue("&bogus; &#0; &#x100; &lt"), "&bogus; &#0; &#x100; &lt");
    // The name runs to the next semicolon anywhere after the ampersand.
    EXPECT_EQ(decodedValue("a & b; &lt;"), "a & b; <");
    // 321 is 0x141, and its low byte 0x41 is 'A'. By the same rule &#x100; above becomes 0 and is
    // left as text.
    EXPECT_EQ(decodedValue("&#321;"), "A"); // low 8 bits
    EXPECT_EQ(decodedValue("&;"), "&;");
    EXPECT_EQ(decodedValue(""), "");

    bool nonAscii = false;
    EXPECT_EQ(decodedValue("&Agrave;", false, &nonAscii), "\xCB");
    EXPECT_TRUE(nonAscii);
    EXPECT_EQ(decodedValue("&Agrave;", true), "\xC0");
    EXPECT_EQ(decodedValue("&half;"), decodedValue("&frac12;"));
    EXPECT_EQ(decodedValue("&half;", true), decodedValue("&frac12;", true));
    // Cleared so that the true left by the Agrave case cannot decide the check below.
    nonAscii = false;
    EXPECT_EQ(decodedValue("&lt;", false, &nonAscii), "<");
    EXPECT_FALSE(nonAscii);
}

// Starts at 1 because the escaper reads up to a zero byte. Decoding must use the Mac Roman codes:
// 0xFF is written as &nbsp;, which Latin-1 would turn into 160.
TEST(XmlEntitiesTest, EveryEscapedByteDecodesBack)
{
    std::string all;
    for (int c = 1; c < 256; ++c)
        all.push_back(static_cast<char>(c));
    EXPECT_EQ(decodedValue(escaped(all.c_str())), all);
}

TEST(XmlEntitiesTest, ReferenceCodesReadNumbersInAnyForm)
{
    EXPECT_EQ(FXmlEntities::referenceCode("#x41", 4), 'A');
    EXPECT_EQ(FXmlEntities::referenceCode("#65", 3), 'A');
    EXPECT_EQ(FXmlEntities::referenceCode("#65abc", 6), 'A'); // as "%d" reads it
    EXPECT_EQ(FXmlEntities::referenceCode("#xzz", 4), 0);
    EXPECT_EQ(FXmlEntities::referenceCode("#", 1), 0);
    EXPECT_EQ(FXmlEntities::referenceCode("#X41", 4), 0); // only a lower-case x is hexadecimal
    // The sign is read too: the low byte of -191 is 256 - 191 = 65, which is 'A'.
    EXPECT_EQ(FXmlEntities::referenceCode("#-191", 5), 'A');
}
