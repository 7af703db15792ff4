/*
 * Checks the text formatByteCount makes of a byte count: whole bytes without decimals, larger
 * units with two.
 */
#include "base/utilities/fbytecount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

std::u16string byteCountText(double bytes)
{
    // The old content must be gone afterwards, so every expected text also shows that the output
    // is replaced and not appended to.
    Veltraxon::String text(u"left over");
    formatByteCount(bytes, text);
    text.toWideString();
    return text.text16() ? std::u16string(text.text16()) : std::u16string();
}

} // namespace

// Each unit ends at 1024 of itself: the next unit starts only above that,
// and nothing goes past GB.
TEST(ByteCount, UnitsChangeJustAbove1024AndStopAtGB)
{
    const double kilo = 1024.0;
    const struct
    {
        double bytes;
        const char16* text;
    } cases[] = {
        {0, u"0 Bytes"},
        {1, u"1 Bytes"},
        {1023, u"1023 Bytes"},
        {1024, u"1024 Bytes"},
        {1025, u"1.00 KB"},
        {1536, u"1.50 KB"},
        {kilo * kilo, u"1024.00 KB"},
        {kilo * kilo + 1, u"1.00 MB"},
        {kilo * kilo * kilo, u"1024.00 MB"},
        {kilo * kilo * kilo * 2.5, u"2.50 GB"},
        {std::ldexp(1.0, 40), u"1024.00 GB"},
        {std::ldexp(1.0, 50), u"1048576.00 GB"},
    };
    // At 1024 * 1024 bytes the count is exactly 1024 KB and stays in KB; one byte more moves it to
    // MB, where it rounds to 1.00.
    for (const auto& c : cases)
        EXPECT_EQ(byteCountText(c.bytes), std::u16string(c.text)) << c.bytes;
}

TEST(ByteCount, FractionsOfABytePrintAsWholeBytes)
{
    // The fraction is cut off, not rounded: rounding 10.9 would give 11.
    EXPECT_EQ(byteCountText(10.9), u"10 Bytes");
}
