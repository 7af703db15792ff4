// Numbers in units: the formatters' table, the float formatter, durations,
// time codes, and the formatted value's text entry.

#include "base/values/uformatedvalue.h"

#include "base/time/cmdate.h"
#include "base/time/cmtime.h"
#include "platform/tests/clock/clocktesting.h"
#include "valuetestsupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace valuetest;

namespace
{

std::string narrow(const Veltraxon::String& text)
{
    // UTF-8: locale times may hold a narrow no-break space.
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

} // namespace

TEST(UFormatedValue, FormatsEachUnitKind)
{
    const int64 tebibytes2 = 2LL * 1024 * 1024 * 1024 * 1024;
    const struct
    {
        int32 kind;
        int64 value;
        const char* shown;
    } cases[] = {
        {-1, -1234567890123LL, "-1234567890123"},
        {0, 44100, "44.100 kHz"},
        {0, 22050, "22.050 kHz"},
        {1, 1, "Mono"},
        {1, 2, "Stereo"},
        {1, 6, "6 Channels"},
        {2, 24, "24 bit"},
        {2, 32, "32 bit float"},
        {3, 128000, "128 kBit/s"},
        {3, 128999, "128 kBit/s"},
        {4, 1024, "1024 Bytes"},
        {4, 1536, "1.50 KB"},
        {4, 3 * 1024 * 1024, "3.00 MB"},
        {4, tebibytes2, "2048.00 GB"},
        {6, 3725, "1 hour, 2 minutes"},
        {6, 7260, "2 hours, 1 minute"},
        {6, 45, "45 seconds"},
    };
    for (const auto& c : cases)
    {
        Veltraxon::String out("kept");
        UFormatedValue::formatValue(out, c.value, c.kind);
        EXPECT_EQ(narrow(out), c.shown) << c.kind << " " << c.value;
    }
    for (const int32 unknown : {7, -2, 100})
    {
        Veltraxon::String out("kept");
        UFormatedValue::formatValue(out, 5, unknown);
        EXPECT_EQ(narrow(out), "kept");
    }
}

TEST(UFormatedValue, DurationsAndTimeCodes)
{
    const struct
    {
        int32 seconds;
        bool drop;
        const char* shown;
    } durations[] = {
        {3725, false, "1 hour, 2 minutes, 5 seconds"},
        {3725, true, "1 hour, 2 minutes"},
        {60, false, "60 seconds"},
        {1, false, "1 second"},
        {120, false, "2 minutes"},
        {61, true, "1 minute, 1 second"},
        {3600, false, "1 hour"},
    };
    for (const auto& d : durations)
    {
        Veltraxon::String out;
        UFormatedValue::formatDuration(out, d.seconds, d.drop);
        EXPECT_EQ(narrow(out), d.shown) << d.seconds;
    }
    const struct
    {
        int32 seconds;
        bool zeros;
        int32 unitStyle;
        const char* shown;
    } codes[] = {
        {3725, false, 0, "1:02:05"}, {3725, true, 0, "01:02:05"}, {125, false, 1, "2:05 m"},
        {5, true, 0, "05"},          {5, false, 2, "5 seconds"},  {3600, false, 2, "1:00:00 hour"},
    };
    for (const auto& c : codes)
    {
        Veltraxon::String out;
        UFormatedValue::formatTimeCode(out, c.seconds, c.zeros, c.unitStyle);
        EXPECT_EQ(narrow(out), c.shown) << c.seconds;
    }
}

TEST(UFormatedValue, FloatFormatter)
{
    const struct
    {
        double number;
        int32 precision;
        const char* shown;
    } cases[] = {
        {-0.00001, 2, "0.00"}, {-0.004, 2, "0.00"}, {-0.006, 2, "-0.01"}, {1.0, -1, "1."},
        {1.5, -1, "1.5"},      {1.25, -1, "1.25"},  {2.0, 0, "2"},        {0.5, 4, "0.5000"},
    };
    for (const auto& c : cases)
    {
        Veltraxon::String out;
        UFormatedValue::formatFloat(out, c.number, c.precision);
        EXPECT_EQ(narrow(out), c.shown) << c.number << " " << c.precision;
    }
}

TEST(UFormatedValue, TheValueShowsItsUnitAndReadsText)
{
    UFormatedValue rate(UFormatedValue::kSampleRate, 0, 192000);
    rate.setValue(48000);
    EXPECT_EQ(textOf(rate), "48.000 kHz");
    rate.fromString(u"1000+");
    EXPECT_EQ(rate.getValue(), 49000);

    // Format 5 takes any 32-bit setting; unreadable text keeps it, signalled.
    UFormatedValue stamp(UFormatedValue::kDateTime, 0, 10);
    EXPECT_EQ(stamp.getMin(), INT32_MIN);
    EXPECT_EQ(stamp.getMax(), INT32_MAX);
    stamp.setValue(123456789);
    RecordingController controller;
    stamp.setController(&controller, 0, false);
    stamp.fromString(u"no time at all");
    EXPECT_EQ(stamp.getValue(), 123456789);
    EXPECT_EQ(controller.events.size(), 1u);
    stamp.setController(nullptr, 0, false);
}

TEST(UFormatedValue, DateTimeInThePinnedZoneAndLocale)
{
    ClockTesting::ScopedTimeZone zone("UTC");
    ClockTesting::ScopedDateLocale locale("en_US.UTF-8");
    const CmTime moment(CmDate(24, 12, 2008), 13, 45, 0);
    Veltraxon::String out;
    UFormatedValue::formatDateTime(out, moment.getSeconds());
    const std::string shown = narrow(out);
    EXPECT_EQ(shown.rfind("12/24/08 ", 0), 0u) << shown;
    EXPECT_NE(shown.find("1:45"), std::string::npos) << shown;

    // The value shows the same, from its 32 bits.
    UFormatedValue stamp(UFormatedValue::kDateTime, 0, 0);
    stamp.setValue(static_cast<int32>(moment.getSeconds()));
    EXPECT_EQ(narrow(
                  [&]
                  {
                      Veltraxon::String text;
                      stamp.toString(text);
                      return text;
                  }()),
              shown);
}
