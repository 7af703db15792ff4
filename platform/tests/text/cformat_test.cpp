/*
 * Pins down the results of the UTF-16 and 8-bit printf formatters and of the number scanners. The
 * variadic helpers turn their arguments into a va_list, since the formatters take one, and give
 * the text back as a string to compare. Formatting is checked for its directives, for refused
 * formats, for text longer than the buffer and for lengths beyond the int range. One test runs
 * under a decimal-comma locale that a guard object sets and takes back, because the results must
 * not follow the process locale. The scanner tests check both the answer and what happens to the
 * output variable.
 */
#include "platform/text/cformat.h"

#include <clocale>
#include <cstdarg>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace
{

// Formats through the UTF-16 printf into a buffer of `size` units.
std::u16string format16(std::size_t size, int* result, const char16_t* format, ...)
{
    // The filler makes a missing terminator visible: find would then return npos and the '#' units
    // would stay in the result.
    std::u16string buffer(size, u'#');
    va_list args;
    va_start(args, format);
    *result = Platform::formatUtf16(size ? buffer.data() : nullptr, size, format, args);
    va_end(args);
    // A failed call, or one that only counts, gives the raw buffer back; the caller looks at
    // *result instead.
    if (*result < 0 || size == 0) return buffer;
    return buffer.substr(0, buffer.find(u'\0'));
}

// For texts that fit in 511 units and the terminator. A negative result becomes the text <failed>,
// so a refused format shows up in the comparison.
std::u16string format16(const char16_t* format, ...)
{
    char16_t buffer[512];
    va_list args;
    va_start(args, format);
    int n = Platform::formatUtf16(buffer, 512, format, args);
    va_end(args);
    if (n < 0) return u"<failed>";
    return buffer;
}

// Reads the buffer up to its terminator, so it relies on formatC to end the text within the 256
// bytes.
std::string format8(const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    Platform::formatC(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Switches the process to a decimal-comma locale for one test, when the
// machine has one.
class DecimalCommaLocale
{
public:
    // Tries the names in turn and stops at the first one the machine accepts. If none is accepted,
    // the locale stays as it was and `active` stays false.
    DecimalCommaLocale()
    {
        // A null name only asks for the current locale. The answer is copied, because a later
        // setlocale call may overwrite the string it points to.
        const char* previous = std::setlocale(LC_ALL, nullptr);
        saved = previous ? previous : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8"})
            if (std::setlocale(LC_ALL, name))
            {
                active = true;
                break;
            }
    }
    // Runs also when a test is skipped or leaves early at an ASSERT, so later tests get their
    // locale back.
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, saved.c_str()); }
    bool active = false;

private:
    std::string saved;
};

} // namespace

TEST(FormatUtf16, Directives)
{
    struct Case
    {
        std::u16string result;
        const char16_t* expected;
    };
    const char16_t* text = u"h\u00e9llo";
    // The h and hh modifiers narrow the int again: 70000 - 65536 = 4464 and 300 - 256 = 44. Both
    // %s and %S take UTF-16 text here, and a precision counts units, so %.2s keeps two of them.
    const Case cases[] = {
        {format16(u"%d|%i|%u", -42, 7, 3000000000u), u"-42|7|3000000000"},
        {format16(u"%5d|%-5d|%05d|%+d|% d", 42, 42, 42, 42, 42), u"   42|42   |00042|+42| 42"},
        {format16(u"%*d|%-*d|%.3d", 4, 7, 4, 7, 7), u"   7|7   |007"},
        {format16(u"%x|%X|%#x|%o|%#o", 255u, 255u, 255u, 8u, 8u), u"ff|FF|0xff|10|010"},
        {format16(u"%hd|%hhd|%hu", 70000, 300, 70000), u"4464|44|4464"},
        {format16(u"%ld|%lld|%zu|%jd", -5L, -1234567890123LL, static_cast<std::size_t>(9),
                  static_cast<std::intmax_t>(-3)),
         u"-5|-1234567890123|9|-3"},
        {format16(u"%f|%.2f|%F", 3.5, 2.0, 1.25), u"3.500000|2.00|1.250000"},
        {format16(u"%e|%E|%.1e", 1234.5, 0.5, 1.0), u"1.234500e+03|5.000000E-01|1.0e+00"},
        {format16(u"%g|%G|%g", 0.0001, 1e20, 100.0), u"0.0001|1E+20|100"},
        {format16(u"%s|%S|%.2s|%6s|%-6s|", text, text, text, u"ab", u"ab"),
         u"h\u00e9llo|h\u00e9llo|h\u00e9|    ab|ab    |"},
        {format16(u"%c%c|%3c|%-3c|", 'o', 0x263A, 'x', 'y'), u"o\u263a|  x|y  |"},
        {format16(u"100%%"), u"100%"},
        {format16(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, std::u16string(c.expected));
}

TEST(FormatUtf16, PointerIsHexadecimal)
{
    int value = 0;
    std::u16string text = format16(u"%p", static_cast<void*>(&value));
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(0, 2), u"0x");
}

TEST(FormatUtf16, InvalidFormatsFail)
{
    // A store through %n, an unknown conversion, a format that ends after its percent sign, a
    // positional argument and the L modifier. Each one fails the whole call, even with plain text
    // before it.
    const char16_t* formats[] = {u"%n", u"%y", u"abc%", u"%1$d", u"%Ld"};
    for (int i = 0; i < 5; ++i)
    {
        // Starts at 0, so the -1 must come from the call.
        int result = 0;
        format16(64, &result, formats[i], 1, 2);
        EXPECT_EQ(result, -1) << "format " << i;
    }
    int result = 0;
    format16(8, &result, nullptr);
    EXPECT_EQ(result, -1);
}

TEST(FormatUtf16, CutsToTheBufferAndAnswersTheWholeLength)
{
    // The whole text "abcdef-12345" has 12 units; a buffer of 6 keeps five of them and the
    // terminator.
    int result = 0;
    EXPECT_EQ(format16(6, &result, u"%s-%d", u"abcdef", 12345), u"abcde");
    EXPECT_EQ(result, 12);
    // A number cut in the middle.
    EXPECT_EQ(format16(4, &result, u"x%d", 123456), u"x12");
    EXPECT_EQ(result, 7);
    // Counting alone writes nothing.
    format16(0, &result, u"abc%d", 42);
    // "abc42" has five units; with size 0 the helper passes a null buffer.
    EXPECT_EQ(result, 5);
}

TEST(FormatUtf16, HugeWidthIsCountedNotMaterialised)
{
    int result = 0;
    // The number takes 9999999 spaces and one digit. The buffer holds the first seven spaces, and
    // the result still counts the full width.
    std::u16string text = format16(8, &result, u"%*d", 10000000, 5);
    EXPECT_EQ(result, 10000000);
    EXPECT_EQ(text, u"       ");
    // The two widths add up to 4000000000, more than 2147483647, so the call must fail and not
    // wrap.
    format16(8, &result, u"%*s%*s", 2000000000, u"a", 2000000000, u"b");
    EXPECT_EQ(result, -1); // beyond INT32_MAX units
}

TEST(FormatC, NumbersIgnoreTheProcessLocale)
{
    DecimalCommaLocale locale;
    if (!locale.active) GTEST_SKIP() << "no decimal-comma locale on this machine";
    char probe[32];
    // The C library's own snprintf proves that the comma is in force; without this the checks
    // below could pass without testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5"); // the locale is in force
    EXPECT_EQ(format8("%.2f|%g", 2.5, 0.25), "2.50|0.25");
    EXPECT_EQ(format16(u"%.2f", 2.5), u"2.50");
    double value = 0;
    // A scan that followed the locale would stop at the point and give 1.
    ASSERT_TRUE(Platform::scanDouble("1.75", value));
    EXPECT_EQ(value, 1.75);
}

TEST(Scan, Numbers)
{
    std::int64_t i = 0;
    // Leading blanks are skipped, and the scan succeeds although other characters follow the
    // digits.
    EXPECT_TRUE(Platform::scanInt64("  -17xyz", i));
    EXPECT_EQ(i, -17);
    EXPECT_TRUE(Platform::scanInt64("99999999999999999999", i));
    EXPECT_EQ(i, INT64_MAX); // clamped
    // A known value, to show that the three failing scans leave the variable alone.
    i = 5;
    EXPECT_FALSE(Platform::scanInt64("abc", i));
    EXPECT_FALSE(Platform::scanInt64("", i));
    EXPECT_FALSE(Platform::scanInt64(nullptr, i));
    EXPECT_EQ(i, 5);

    std::uint64_t u = 0;
    EXPECT_TRUE(Platform::scanUInt64("18446744073709551615", u));
    EXPECT_EQ(u, UINT64_MAX);
    // The 0x prefix is optional and the digits may be of either case.
    EXPECT_TRUE(Platform::scanHex("1FF", u));
    EXPECT_EQ(u, 0x1FFu);
    EXPECT_TRUE(Platform::scanHex("0x1f", u));
    EXPECT_EQ(u, 0x1Fu);
    EXPECT_FALSE(Platform::scanHex("xyz", u));

    double d = 0;
    EXPECT_TRUE(Platform::scanDouble(" 2.5e2", d));
    EXPECT_EQ(d, 250.0);
    // A point without any digit is not a number.
    EXPECT_FALSE(Platform::scanDouble(".", d));
}
