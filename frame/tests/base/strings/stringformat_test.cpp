/*
 * Exercises the ways text enters and leaves the string class in other forms: printf-style
 * formatting, printing and scanning numbers, counting up a number at the end of a name, platform
 * strings, Unicode normalization, variants and a plug-in's result object. Much depends on the
 * present width, so tests pick it on purpose: a default-made string is 16-bit, and one made from a
 * null 8-bit pointer is empty and 8-bit. Several tests keep reusing one string or output variable,
 * so the value left by one step matters to the next.
 */
#include "base/strings/vstring.h"

#include "base/strings/plugstring.h"
#include "base/strings/variant.h"
#include "platform/text/platformstring.h"
#include "strings/stringtesting.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace Veltraxon;
using StringTesting::narrow;
using StringTesting::wide;

namespace
{

// Platform strings are reference counted, so the smart pointer must give its reference back
// through release instead of deleting the object.
struct Release
{
    void operator()(Platform::PlatformString* string) const
    {
        if (string) string->release();
    }
};
using PlatformText = std::unique_ptr<Platform::PlatformString, Release>;

// Builds the text from pointer and length, so it does not depend on a terminator.
std::u16string textOf(const Platform::PlatformString& string)
{
    return std::u16string(string.characters(), string.length());
}

} // namespace

TEST(StringFormat, EightBitPrintf)
{
    String s;
    s.printf("%s=%d (%.2f)", "gain", -3, 0.5);
    EXPECT_EQ(narrow(s), "gain=-3 (0.50)");

    // Overlong output is cut to 4095 characters; the call reports no error.
    std::string big(5000, 'x');
    s.printf("%s", big.c_str());
    EXPECT_EQ(s.length(), 4095);

    // Its own text as an argument.
    s.printf("<%s>", "a");
    // Both arguments point into the block that is about to be replaced, so the result has to be
    // complete before the old text goes.
    s.printf("%s%s", s.text8(), s.text8());
    EXPECT_EQ(narrow(s), "<a><a>");
}

TEST(StringFormat, SixteenBitPrintf)
{
    String s("was 8-bit");
    // In a 16-bit format %s and %S both take 16-bit text, and the string changes to that width.
    s.printf(u"%s and %S: %d", u"\u65e5\u672c", u"text", 42);
    EXPECT_EQ(wide(s), u"\u65e5\u672c and text: 42");
    // 2.25 is exact in binary and lies halfway, so it rounds to the even digit, 2.2, padded to
    // five places.
    s.printf(u"%5.1f|%-4s|%x", 2.25, u"ab", 255u);
    EXPECT_EQ(wide(s), u"  2.2|ab  |ff");

    std::u16string big(5000, u'y');
    // The limit for 16-bit output is 4096 units, one more than for 8-bit.
    s.printf(u"%s", big.c_str());
    EXPECT_EQ(s.length(), 4096);

    String invalid("x");
    // %n is refused: the old text is lost, and an empty 16-bit string remains.
    invalid.printf(u"%n", nullptr);
    EXPECT_TRUE(invalid.isWide());
    EXPECT_EQ(invalid.length(), 0);
}

TEST(StringFormat, FormatWideStaysInsideTheBuffer)
{
    char16_t out[8];
    // The filler shows afterwards which units were written.
    std::fill(out, out + 8, u'#');
    EXPECT_TRUE(String::formatWide(out, 8, u"%d-%s", 12, u"ab"));
    EXPECT_EQ(std::u16string(out), u"12-ab");

    std::fill(out, out + 8, u'#');
    // The size includes the terminator, so 4 leaves room for "abc"; false reports that the text
    // was cut, though what fitted is usable.
    EXPECT_FALSE(String::formatWide(out, 4, u"%s", u"abcdef"));
    EXPECT_EQ(std::u16string(out), u"abc");
    EXPECT_EQ(out[4], u'#');

    std::fill(out, out + 8, u'#');
    // An unknown conversion fails before any output, so even the plain "ok " in front of it does
    // not appear.
    EXPECT_FALSE(String::formatWide(out, 8, u"ok %y", 1));
    EXPECT_EQ(out[0], u'#'); // nothing written
    // Without room for a terminator, or without a buffer, there is nothing to write to.
    EXPECT_FALSE(String::formatWide(out, 0, u"x"));
    EXPECT_FALSE(String::formatWide(nullptr, 8, u"x"));
}

TEST(StringFormat, PrintNumbersInThePresentWidth)
{
    String w;
    // This number is 2^53 + 1, which a double cannot hold, so a detour through floating point
    // would change the last digit.
    w.printInt64(-9007199254740993LL);
    EXPECT_EQ(wide(w), u"-9007199254740993");
    String n(static_cast<const char8*>(nullptr));
    n.printInt64(42);
    EXPECT_EQ(narrow(n), "42");

    struct Case
    {
        double value;
        const char* text;
    };
    // Trailing zeros are dropped, but one digit stays after the point, so a whole number still
    // reads as a float. The sign of -0.0 is kept, and 1e-7 is too small for the digits printed and
    // becomes "0.0", not an exponent.
    const Case cases[] = {
        {3.0, "3.0"}, {2.5, "2.5"}, {0.125, "0.125"}, {-0.0, "-0.0"}, {100.0, "100.0"}, {1e-7, "0.0"},
    };
    for (const auto& c : cases)
    {
        String eight(static_cast<const char8*>(nullptr));
        eight.printFloat(c.value);
        EXPECT_EQ(narrow(eight), c.text);
        String sixteen;
        sixteen.printFloat(c.value);
        EXPECT_EQ(narrow(String(sixteen.text8())), c.text);
    }
    String notANumber(static_cast<const char8*>(nullptr));
    notANumber.printFloat(std::nan(""));
    // Only the presence of "nan" is checked, since C libraries may add a sign or other text.
    EXPECT_NE(narrow(notANumber).find("nan"), std::string::npos);
    String huge(static_cast<const char8*>(nullptr));
    // No finite double has more digits before the point, so this is the longest case the printing
    // has to make room for.
    huge.printFloat(-1.7976931348623157e308);
    EXPECT_EQ(huge.length(), 312); // sign, 309 digits, point, one zero
}

TEST(StringFormat, NumberTextIgnoresTheProcessLocale)
{
    // Under such a locale the C library writes and expects a comma, so plain printf or strtod
    // calls would fail the checks below.
    auto locale = StringTesting::decimalCommaLocale();
    ASSERT_TRUE(locale.active) << "no decimal-comma locale; ./dev deps makes de_DE.UTF-8";
    String s;
    s.printFloat(2.5);
    EXPECT_EQ(wide(s), u"2.5");
    s.printf("%.2f", 0.25);
    EXPECT_EQ(narrow(s), "0.25");
    s.printf(u"%g", 1.5);
    EXPECT_EQ(wide(s), u"1.5");
    double value = 0;
    EXPECT_TRUE(ConstString("7.25").scanFloat(0, value, false));
    EXPECT_EQ(value, 7.25);
    // The comma is accepted as well as the point, whatever the locale.
    EXPECT_TRUE(ConstString("7,75").scanFloat(0, value, false));
    EXPECT_EQ(value, 7.75);
}

TEST(StringFormat, ScanIntegers)
{
    int64 value = -1;
    // The last argument says whether the scan may skip other text to find a number; without it
    // only leading white space is passed over.
    EXPECT_FALSE(ConstString("abc 42").scanInt64(0, value, false));
    EXPECT_EQ(value, -1); // untouched
    EXPECT_TRUE(ConstString("abc 42").scanInt64(0, value, true));
    EXPECT_EQ(value, 42);
    // The minus sign belongs to the number even directly behind a letter.
    EXPECT_TRUE(ConstString("x-17y").scanInt64(0, value, true));
    EXPECT_EQ(value, -17);
    EXPECT_TRUE(ConstString("  12").scanInt64(0, value, false)); // leading white space is skipped
    EXPECT_EQ(value, 12);
    EXPECT_TRUE(ConstString("10 20").scanInt64(2, value, false));
    EXPECT_EQ(value, 20);
    // An offset equal to the length leaves nothing to read and fails.
    EXPECT_FALSE(ConstString("12").scanInt64(2, value));
    EXPECT_FALSE(String().scanInt64(0, value));
    EXPECT_FALSE(ConstString("none").scanInt64(0, value, true));

    // 16-bit text, also with characters outside the system encoding.
    EXPECT_TRUE(ConstString(u"\u9577\u3055 12").scanInt64(0, value, true));
    EXPECT_EQ(value, 12);
    // The offset counts 16-bit units, so 1 steps over one character, whatever its length in bytes.
    EXPECT_TRUE(ConstString(u"\u9577 34").scanInt64(1, value, false));
    EXPECT_EQ(value, 34);

    uint64 unsignedValue = 0;
    // The largest 64-bit value does not fit int64, so this fails if the text is read as a signed
    // number.
    EXPECT_TRUE(ConstString("18446744073709551615").scanUInt64(0, unsignedValue));
    EXPECT_EQ(unsignedValue, UINT64_MAX);

    uint8 byte = 0;
    // Larger values keep their low eight bits: 1FF becomes FF. The longer number below ends in 0A
    // and gives 10, which rules out clamping to 255.
    EXPECT_TRUE(ConstString("1FF").scanHex(0, byte));
    EXPECT_EQ(byte, 255);
    EXPECT_TRUE(ConstString("0x2a").scanHex(0, byte, false));
    EXPECT_EQ(byte, 0x2A);
    EXPECT_TRUE(ConstString("7FFFFFFFFFFF0A").scanHex(0, byte, false));
    EXPECT_EQ(byte, 0x0A);

    // The static forms take a bare pointer instead of a string and offset; null counts as no
    // number.
    EXPECT_TRUE(ConstString::scanInt64("id 5", value, true));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(ConstString::scanInt64(u"id 6", value, true));
    EXPECT_EQ(value, 6);
    EXPECT_FALSE(ConstString::scanInt64(static_cast<const char8*>(nullptr), value, true));
    EXPECT_TRUE(ConstString::scanUInt64(u"7", unsignedValue, false));
    EXPECT_TRUE(ConstString::scanHex(u"ff", byte, false));
    EXPECT_EQ(byte, 0xFF);
}

TEST(StringFormat, ScanFloats)
{
    double value = 0;
    EXPECT_TRUE(ConstString("1,5").scanFloat(0, value));
    EXPECT_EQ(value, 1.5);
    EXPECT_TRUE(ConstString(u"x 2,25").scanFloat(0, value, true));
    EXPECT_EQ(value, 2.25);
    // Offset 4 is the second number. If the first comma of the whole text were turned into a point
    // instead, this would read 2 and not 2.5.
    EXPECT_TRUE(ConstString("1,5 2,5").scanFloat(4, value, false)); // the first comma at or after the offset
    EXPECT_EQ(value, 2.5);
    EXPECT_TRUE(ConstString::scanFloat("-3e2", value, false));
    EXPECT_EQ(value, -300.0);
    EXPECT_TRUE(ConstString::scanFloat(u"0.5", value, false));
    EXPECT_EQ(value, 0.5);
    // A failed scan leaves the caller's value alone, as with integers.
    value = 9;
    EXPECT_FALSE(ConstString("no number").scanFloat(0, value));
    EXPECT_EQ(value, 9);
}

TEST(StringFormat, TrailingNumberStart)
{
    EXPECT_EQ(ConstString("Take 123").trailingNumberStart(), 5);
    // The argument is the largest number of digits allowed. The three digits fit a limit of 3;
    // with 2 the answer is -1, not the start of the last two.
    EXPECT_EQ(ConstString("Take 123").trailingNumberStart(3), 5);
    EXPECT_EQ(ConstString("Take 123").trailingNumberStart(2), -1);
    EXPECT_EQ(ConstString("Take").trailingNumberStart(), -1);
    EXPECT_EQ(ConstString("").trailingNumberStart(), -1);
    EXPECT_EQ(ConstString("42").trailingNumberStart(), 0);
    // Full-width digits count as digits too.
    EXPECT_EQ(ConstString(u"Take \uff11\uff12").trailingNumberStart(), 5);
}

TEST(StringFormat, IncrementTrailingNumber)
{
    struct Case
    {
        const char* name;
        uint32 width;
        char separator;
        int32 minimum;
        const char* expected;
    };
    // An existing number goes up by one, and the minimum is used only when there is none. The
    // width pads with zeros but does not cut, so 99 becomes 100. The separator is added unless it
    // already stands before the number: "Take-3" with '#' gives "Take-#4", and "12", all digits,
    // gives " 13". A separator of 0 adds none.
    const Case cases[] = {
        {"Name", 2, ' ', 1, "Name 01"},     {"Name 01", 2, ' ', 1, "Name 02"},
        {"Name 09", 2, ' ', 1, "Name 10"},  {"Name 5", 2, ' ', 1, "Name 06"},
        {"Name 99", 2, ' ', 1, "Name 100"}, {"12", 2, ' ', 1, " 13"},
        {"Name", 2, ' ', 2, "Name 02"},     {"Take#3", 0, '#', 1, "Take#4"},
        {"Take-3", 0, '#', 1, "Take-#4"},   {"Audio 1", 0, ' ', 2, "Audio 2"},
        {"Audio", 0, ' ', 2, "Audio 2"},    {"Plain7", 0, '\0', 1, "Plain8"},
    };
    for (const auto& c : cases)
    {
        String eight(c.name);
        EXPECT_TRUE(eight.incrementTrailingNumber(c.width, c.separator, c.minimum));
        EXPECT_EQ(narrow(eight), c.expected) << c.name;
        String sixteen(c.name);
        // Runs the same table on 16-bit text, which must give the same names.
        sixteen.toWideString();
        EXPECT_TRUE(sixteen.incrementTrailingNumber(c.width, c.separator, c.minimum));
        EXPECT_EQ(narrow(String(sixteen.text8())), c.expected) << "16-bit " << c.name;
    }
    // The Japanese text must come through unchanged, so the 16-bit name cannot take a detour
    // through 8-bit.
    String wideOnly(u"\u65e5\u672c 05");
    EXPECT_TRUE(wideOnly.incrementTrailingNumber(2, ' ', 1));
    EXPECT_EQ(wide(wideOnly), u"\u65e5\u672c 06");
    String digits(u"12");
    EXPECT_TRUE(digits.incrementTrailingNumber(2, ' ', 1));
    EXPECT_EQ(wide(digits), u" 13"); // stays 16-bit

    String tooWide("Name");
    // 32 is the largest width accepted; 33 is refused and the name stays as it was.
    EXPECT_FALSE(tooWide.incrementTrailingNumber(33, ' ', 1));
    EXPECT_EQ(narrow(tooWide), "Name");
    EXPECT_TRUE(tooWide.incrementTrailingNumber(32, ' ', 1));
    EXPECT_EQ(tooWide.length(), 4 + 1 + 32);
}

TEST(StringFormat, ToPlatformString)
{
    // An 8-bit string does not record its encoding, so the caller has to name it: here the last
    // two bytes are one letter in UTF-8.
    String eight("caf\xC3\xA9");
    PlatformText utf8(eight.toCFString(Platform::kStringEncodingUtf8));
    ASSERT_TRUE(utf8);
    EXPECT_FALSE(utf8->isMutable());
    EXPECT_EQ(textOf(*utf8), u"caf\u00e9");
    // Bytes that are invalid in the named encoding give null, not a partly converted string.
    EXPECT_EQ(eight.toCFString(), nullptr); // the default for 8-bit text is ASCII

    PlatformText mutableText(ConstString("plain").toCFString(ConstString::kDefaultEncoding, true));
    ASSERT_TRUE(mutableText);
    EXPECT_TRUE(mutableText->isMutable());
    EXPECT_EQ(textOf(*mutableText), u"plain");
    EXPECT_EQ(eight.toCFString(Platform::kStringEncodingAscii, true), nullptr);

    String sixteen(u"\u65e5\u672c");
    // Goes through both the fixed and the changeable kind, which must carry the same text.
    for (bool isMutable : {false, true})
    {
        PlatformText units(sixteen.toCFString(ConstString::kDefaultEncoding, isMutable));
        ASSERT_TRUE(units);
        EXPECT_EQ(textOf(*units), u"\u65e5\u672c");
        // 16-bit text is UTF-16 whatever encoding is named.
        PlatformText named(sixteen.toCFString(Platform::kStringEncodingMacRoman, isMutable));
        ASSERT_TRUE(named);
        EXPECT_EQ(textOf(*named), u"\u65e5\u672c");
    }
    // An empty string gives an empty platform string, so null stays reserved for failure.
    PlatformText empty(String().toCFString());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->length(), 0u);
    EXPECT_TRUE(sixteen.isWide());
}

TEST(StringFormat, FromPlatformString)
{
    PlatformText source(
        Platform::PlatformString::createWithCString("caf\xC3\xA9", Platform::kStringEncodingUtf8));
    ASSERT_TRUE(source);

    // The target's width decides the result: a 16-bit string takes the units as they are, an 8-bit
    // one converts to the named encoding, ASCII by default.
    String w;
    EXPECT_TRUE(w.fromCFString(source.get()));
    EXPECT_EQ(wide(w), u"caf\u00e9");

    String n(static_cast<const char8*>(nullptr));
    EXPECT_TRUE(n.fromCFString(source.get(), Platform::kStringEncodingMacRoman));
    EXPECT_EQ(narrow(n), "caf\x8E");
    // A failed conversion clears the old text but keeps the string 8-bit.
    EXPECT_FALSE(n.fromCFString(source.get())); // é is not ASCII
    EXPECT_EQ(n.length(), 0);
    EXPECT_FALSE(n.isWide());

    String u8("x");
    EXPECT_TRUE(u8.fromCFString(source.get(), Platform::kStringEncodingUtf8));
    EXPECT_EQ(narrow(u8), "caf\xC3\xA9");
    PlatformText japanese(
        Platform::PlatformString::createWithCString("\xE6\x97\xA5", Platform::kStringEncodingUtf8));
    EXPECT_FALSE(
        u8.fromCFString(japanese.get(), Platform::kStringEncodingUtf8)); // three bytes do not fit in two
    EXPECT_EQ(u8.length(), 0);

    String none(u"old");
    EXPECT_FALSE(none.fromCFString(nullptr));
    EXPECT_EQ(none.length(), 0);
    PlatformText emptySource(Platform::PlatformString::createMutable());
    String fromEmpty(u"old");
    // An empty source returns false just like null, so false alone does not tell a failure from
    // empty text.
    EXPECT_FALSE(fromEmpty.fromCFString(emptySource.get()));
    EXPECT_EQ(fromEmpty.length(), 0);
}

TEST(StringFormat, Normalize)
{
    // A letter with a separate accent: form C joins the two into one unit and form D splits them
    // again, so the length changes.
    String s(u"e\u0301");
    EXPECT_TRUE(s.normalize(String::kNormalizationC));
    EXPECT_EQ(wide(s), u"\u00e9");
    EXPECT_TRUE(s.normalize(String::kNormalizationD));
    EXPECT_EQ(wide(s), u"e\u0301");
    // The ligature is a compatibility character, which the K forms replace by plain letters; C and
    // D would leave it.
    String compat(u"\ufb01");
    EXPECT_TRUE(compat.normalize(String::kNormalizationKC));
    EXPECT_EQ(wide(compat), u"fi");
    String compatD(u"\u00c5\u2460");
    EXPECT_TRUE(compatD.normalize(String::kNormalizationKD));
    EXPECT_EQ(wide(compatD), u"A\u030a1");
    EXPECT_FALSE(s.normalize(7));

    String eight("abc");
    // 8-bit text is refused, while an empty string succeeds with nothing to do.
    EXPECT_FALSE(eight.normalize(String::kNormalizationC));
    EXPECT_TRUE(String().normalize(String::kNormalizationC));
}

TEST(StringFormat, Variants)
{
    String s(u"text");
    Variant lent;
    // Without kOwner the variant only points at the string's own block, so it is valid no longer
    // than that text.
    s.toVariant(lent);
    EXPECT_EQ(lent.type, Variant::kString16);
    // The unary plus makes a copy of the pointer, because the test macros take their arguments by
    // reference and would otherwise bind to the member itself.
    EXPECT_EQ((+lent.string16), s.rawText());

    Variant owned;
    s.detachToVariant(owned);
    EXPECT_EQ(owned.type, Variant::kString16 | Variant::kOwner);
    EXPECT_EQ(std::u16string((+owned.string16)), u"text");
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.rawText(), nullptr);
    owned.clear(); // frees the block the string handed over

    String empty8(static_cast<const char8*>(nullptr));
    // The string has no block to hand over, yet the receiver still gets an owned, empty text
    // instead of null.
    empty8.detachToVariant(owned);
    EXPECT_EQ(owned.type, Variant::kString8 | Variant::kOwner);
    EXPECT_STREQ((+owned.string8), "");

    String back;
    EXPECT_TRUE(back.fromVariant(Variant(int64(-12))));
    EXPECT_EQ(wide(back), u"-12");
    EXPECT_TRUE(back.fromVariant(Variant(3.0)));
    EXPECT_EQ(wide(back), u"3.0");
    // Text variants set the string's width to their own, whatever it was before.
    EXPECT_TRUE(back.fromVariant(Variant("eight")));
    EXPECT_EQ(narrow(back), "eight");
    EXPECT_TRUE(back.fromVariant(Variant(u"sixteen")));
    EXPECT_EQ(wide(back), u"sixteen");
    // A variant without text or number returns false and empties the string, so the old value
    // cannot be mistaken for the new one.
    EXPECT_FALSE(back.fromVariant(Variant(static_cast<FUnknown*>(nullptr))));
    EXPECT_EQ(back.length(), 0);
    back.assign("x");
    EXPECT_FALSE(back.fromVariant(Variant()));
    EXPECT_EQ(back.length(), 0);

    String fromVariant(Variant(int64(7)));
    EXPECT_EQ(wide(fromVariant), u"7");
}

namespace
{

// A plug-in's result object: only IStringResult, or also IString.
class ResultProbe : public IStringResult, public IString
{
public:
    explicit ResultProbe(bool offersIString) : offersIString(offersIString) {}
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // Answers for IString alone, and only if told to, so a test can choose which path the
        // caller takes. The reference added here must be given back by the caller.
        if (offersIString && iidEqual(iid, IString::iid))
        {
            ++references;
            *obj = static_cast<IString*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++references); }
    // Only counts and does not delete, because the probes live on the stack.
    uint32 release() override { return static_cast<uint32>(--references); }
    // Null is recorded as a visible mark, so it can be told apart from an empty text.
    void setText(const char8* text) override { text8Received = text ? text : "<null>"; }
    void setText8(const char8* text) override { text8Received = text ? text : "<null>"; }
    void setText16(const char16* text) override { text16Received = text ? text : u"<null>"; }
    const char8* text8() override { return ""; }
    const char16* text16() override { return u""; }
    void takeBuffer(void*, bool) override {}
    bool isWide() override { return false; }

    bool offersIString;
    // Starts at 1 for the creator, so a caller that balances its references leaves it at 1.
    int references = 1;
    std::string text8Received;
    std::u16string text16Received;
};

} // namespace

TEST(StringFormat, ToStringResult)
{
    ResultProbe both(true);
    // IString is on offer, so the text arrives in 16-bit form and nothing is lost in conversion.
    String(u"\u65e5\u672c").toStringResult(&both);
    EXPECT_EQ(both.text16Received, u"\u65e5\u672c");
    EXPECT_EQ(both.references, 1); // the interface was released
    ConstString("eight").toStringResult(&both);
    EXPECT_EQ(both.text8Received, "eight");

    ResultProbe resultOnly(false);
    String wideText(u"caf\u00e9");
    // With only IStringResult available the text must be narrowed, but the sender has to stay
    // 16-bit.
    wideText.toStringResult(&resultOnly);
    EXPECT_EQ(resultOnly.text8Received, "caf\x8E");
    EXPECT_TRUE(wideText.isWide()); // a copy was narrowed
    String(u"\u65e5").toStringResult(&resultOnly);
    // Text that does not narrow is still delivered, as an empty one: the earlier text has been
    // overwritten.
    EXPECT_EQ(resultOnly.text8Received, "");

    // No check follows; the call just has to return without touching the null object.
    String("nobody").toStringResult(nullptr);
}
