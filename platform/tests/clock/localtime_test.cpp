/*
 * Checks the split of Unix seconds into local calendar fields, daylight saving flag and offset
 * from UTC. Each conversion runs under a scoped zone, whose guard resets the cached zone on entry
 * and on exit.
 */
#include "platform/clock/localtime.h"

#include "platform/tests/clock/clocktesting.h"

#include <gtest/gtest.h>

using ClockTesting::ScopedTimeZone;
using Platform::LocalTime;

namespace
{

// 2009-07-15 12:00:00 and 2009-01-15 12:00:00 UTC.
constexpr std::int64_t kSummerNoon = 1247659200;
// The two instants are 181 whole days apart, so a differing local hour within one zone comes from
// daylight saving alone.
constexpr std::int64_t kWinterNoon = 1232020800;

} // namespace

TEST(LocalTime, FieldsFollowTheZone)
{
    ScopedTimeZone zone("Europe/Berlin");
    LocalTime summer;
    ASSERT_TRUE(Platform::localTimeOf(kSummerNoon, summer));
    EXPECT_EQ(summer.year, 2009);
    EXPECT_EQ(summer.month, 7);
    EXPECT_EQ(summer.day, 15);
    // 12:00 UTC plus the offset of 7200 seconds is 14:00.
    EXPECT_EQ(summer.hour, 14);
    EXPECT_EQ(summer.minute, 0);
    EXPECT_TRUE(summer.daylightSaving);
    EXPECT_EQ(summer.utcOffset, 7200);

    LocalTime winter;
    ASSERT_TRUE(Platform::localTimeOf(kWinterNoon, winter));
    EXPECT_EQ(winter.hour, 13);
    EXPECT_FALSE(winter.daylightSaving);
    EXPECT_EQ(winter.utcOffset, 3600);
}

TEST(LocalTime, ZoneChangesAreSeenAfterReset)
{
    LocalTime sydney;
    {
        ScopedTimeZone zone("Australia/Sydney");
        ASSERT_TRUE(Platform::localTimeOf(kWinterNoon, sydney));
    }
    // January is summer in the south.
    EXPECT_TRUE(sydney.daylightSaving);
    // 12:00 UTC plus 11 hours is 23:00, still on the 15th.
    EXPECT_EQ(sydney.utcOffset, 11 * 3600);
    EXPECT_EQ(sydney.day, 15);
    EXPECT_EQ(sydney.hour, 23);

    ScopedTimeZone utc("UTC");
    LocalTime plain;
    ASSERT_TRUE(Platform::localTimeOf(kWinterNoon, plain));
    EXPECT_EQ(plain.hour, 12);
    EXPECT_FALSE(plain.daylightSaving);
    EXPECT_EQ(plain.utcOffset, 0);
}

TEST(LocalTime, EarlyAndLateYearsOfTheDateRange)
{
    ScopedTimeZone zone("UTC");
    // The early instant is below -2147483648, so it does not fit in a signed 32-bit count.
    LocalTime early;
    // 1901-01-01 00:00:00 UTC lies before 1970.
    ASSERT_TRUE(Platform::localTimeOf(-2177452800LL, early));
    EXPECT_EQ(early.year, 1901);
    EXPECT_EQ(early.month, 1);
    EXPECT_EQ(early.day, 1);
    LocalTime late;
    // This is 4294967295 seconds after the start of 1901, the largest unsigned 32-bit value.
    ASSERT_TRUE(Platform::localTimeOf(2117514495LL, late)); // the last second of the range
    EXPECT_EQ(late.year, 2037);
    EXPECT_EQ(late.month, 2);
    EXPECT_EQ(late.day, 6);
    EXPECT_EQ(late.hour, 6);
    EXPECT_EQ(late.minute, 28);
    EXPECT_EQ(late.second, 15);
}

TEST(LocalTime, NowIsAfter2020)
{
    // 1600000000 falls in September 2020; a machine whose clock is set earlier fails here.
    EXPECT_GT(Platform::currentUnixSeconds(), 1600000000);
}
