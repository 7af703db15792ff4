/*
 * Checks the conversion between civil time fields and localized UTF-16 text in both directions,
 * and which locale is chosen for it. Tests that depend on a zone or locale hold scoped guards,
 * which change process-wide state and restore it when the scope ends, so the guards must outlive
 * the calls they serve. Formatting and parsing take one style for the date and one for the clock,
 * and None leaves that half out.
 */
#include "platform/clock/dateformat.h"

#include "platform/tests/clock/clocktesting.h"

#include <gtest/gtest.h>

#include <clocale>

using ClockTesting::ScopedDateLocale;
using ClockTesting::ScopedTimeZone;
using Platform::CivilTime;
using Platform::DateStyle;

namespace
{

// Months and days count from 1, so civil(2009, 4, 5) is 5 April 2009 at midnight.
CivilTime civil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    CivilTime time;
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    return time;
}

// A refused conversion is recorded with EXPECT because ASSERT cannot be used in a function that
// returns a value; the text still goes back, so the caller's comparison runs as well.
std::u16string format(const CivilTime& time, DateStyle date, DateStyle clock)
{
    std::u16string text;
    EXPECT_TRUE(Platform::formatCivilTime(time, date, clock, text));
    return text;
}

} // namespace

TEST(DateFormat, LocaleComesFromTheProcessOrItsEnvironment)
{
    {
        // The encoding suffix is dropped: "de_DE.UTF-8" gives "de_DE".
        ScopedDateLocale locale("de_DE.UTF-8");
        EXPECT_EQ(Platform::currentDateLocale(), "de_DE");
    }
    {
        ScopedDateLocale locale("C");
        EXPECT_EQ(Platform::currentDateLocale(), "en_US_POSIX");
    }
    // A locale the process has chosen wins over the environment; ./dev deps
    // makes the C library's de_DE.
    ScopedDateLocale environment("en_US.UTF-8");
    // Copied into a string because a later setlocale call may overwrite what the returned pointer
    // refers to.
    const std::string saved = std::setlocale(LC_TIME, nullptr);
    ASSERT_NE(std::setlocale(LC_TIME, "de_DE.utf8"), nullptr) << "de_DE.UTF-8 is not installed";
    EXPECT_EQ(Platform::currentDateLocale(), "de_DE");
    // The guard had set "C", so this puts LC_TIME back to "C" and the environment's en_US decides
    // again.
    std::setlocale(LC_TIME, saved.c_str());
    EXPECT_EQ(Platform::currentDateLocale(), "en_US");
}

TEST(DateFormat, DateStylesOfTheLocale)
{
    ScopedTimeZone zone("Europe/Berlin");
    ScopedDateLocale locale("de_DE.UTF-8");
    // Day 5 and month 4 differ, so a swapped order would show in the text.
    const CivilTime date = civil(2009, 4, 5);
    EXPECT_EQ(format(date, DateStyle::Short, DateStyle::None), u"05.04.09");
    EXPECT_EQ(format(date, DateStyle::Medium, DateStyle::None), u"05.04.2009");
    EXPECT_EQ(format(date, DateStyle::Long, DateStyle::None), u"5. April 2009");
    EXPECT_EQ(format(date, DateStyle::Full, DateStyle::None), u"Sonntag, 5. April 2009");
    EXPECT_EQ(format(civil(2009, 4, 5, 14, 7, 9), DateStyle::None, DateStyle::Medium), u"14:07:09");
}

TEST(DateFormat, WallClockFieldsSurviveADaylightSavingGap)
{
    // 02:30 does not exist in Berlin on 29 March 2009; the short and medium
    // styles name no zone, so the fields are shown as given.
    ScopedTimeZone zone("Europe/Berlin");
    ScopedDateLocale locale("de_DE.UTF-8");
    EXPECT_EQ(format(civil(2009, 3, 29, 2, 30), DateStyle::None, DateStyle::Short), u"02:30");
    CivilTime read;
    ASSERT_TRUE(Platform::parseCivilTime(u"02:30", DateStyle::None, DateStyle::Short, read));
    EXPECT_EQ(read.hour, 2);
    EXPECT_EQ(read.minute, 30);
}

TEST(DateFormat, ParsingReadsTheWholeTextStrictly)
{
    ScopedTimeZone zone("UTC");
    ScopedDateLocale locale("en_US.UTF-8");
    // Filled with nines so that leftovers show: after a date alone is parsed, the hour must be 0
    // and not 9.
    CivilTime read = civil(1999, 9, 9, 9, 9, 9);

    ASSERT_TRUE(Platform::parseCivilTime(u"4/5/09", DateStyle::Short, DateStyle::None, read));
    EXPECT_EQ(read.year, 2009);
    EXPECT_EQ(read.month, 4);
    EXPECT_EQ(read.day, 5);
    EXPECT_EQ(read.hour, 0);

    // A clock time alone lies on 1 January 1970; a plain space stands for the
    // style's narrow one, and surrounding white space is ignored.
    ASSERT_TRUE(Platform::parseCivilTime(u" 3:45 PM ", DateStyle::None, DateStyle::Short, read));
    EXPECT_EQ(read.year, 1970);
    EXPECT_EQ(read.month, 1);
    EXPECT_EQ(read.day, 1);
    EXPECT_EQ(read.hour, 15);
    EXPECT_EQ(read.minute, 45);
    EXPECT_EQ(read.second, 0);

    // Holds the last successful result, 1 January 1970 15:45:00, which a refused text must leave
    // in place.
    const CivilTime before = read;
    const char16_t* refused[] = {
        u"3:45:30 PM",  // more than the short style: the seconds would be lost
        u"3:61 PM",     // no such minute
        u"3:45 PM now", // text after the time
        u"",            //
        u"   ",         //
    };
    for (const char16_t* text : refused)
    {
        EXPECT_FALSE(Platform::parseCivilTime(text, DateStyle::None, DateStyle::Short, read))
            << std::string(text, text + std::char_traits<char16_t>::length(text));
        EXPECT_EQ(read.hour, before.hour);
        EXPECT_EQ(read.minute, before.minute);
    }
    // 30 February is refused rather than rolled over into March, and the year staying 1970 shows
    // that nothing of the text was stored.
    EXPECT_FALSE(Platform::parseCivilTime(u"2/30/09", DateStyle::Short, DateStyle::None, read));
    EXPECT_EQ(read.year, 1970);

    // The text refused above under the short style is accepted here, since the medium style has a
    // place for the seconds.
    ASSERT_TRUE(Platform::parseCivilTime(u"3:45:30 PM", DateStyle::None, DateStyle::Medium, read));
    EXPECT_EQ(read.second, 30);
}

TEST(DateFormat, FormattedTextParsesBack)
{
    ScopedTimeZone zone("America/New_York");
    for (const char* name : {"en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "ja_JP.UTF-8"})
    {
        ScopedDateLocale locale(name);
        const CivilTime time = civil(2011, 11, 6, 1, 30, 15); // the repeated hour in New York
        for (DateStyle style : {DateStyle::Short, DateStyle::Medium, DateStyle::Long, DateStyle::Full})
        {
            SCOPED_TRACE(std::string(name) + " style " + std::to_string(static_cast<int>(style)));
            CivilTime read;
            // Date and clock make separate round trips. The date fields are checked before the
            // second one, because parsing a clock time alone overwrites them with 1 January 1970.
            ASSERT_TRUE(
                Platform::parseCivilTime(format(time, style, DateStyle::None), style, DateStyle::None, read));
            EXPECT_EQ(read.year, 2011);
            EXPECT_EQ(read.month, 11);
            EXPECT_EQ(read.day, 6);
            ASSERT_TRUE(
                Platform::parseCivilTime(format(time, DateStyle::None, style), DateStyle::None, style, read));
            EXPECT_EQ(read.hour, 1);
            EXPECT_EQ(read.minute, 30);
            // The short style writes no seconds, so the 15 cannot come back from its text.
            if (style != DateStyle::Short)
            {
                EXPECT_EQ(read.second, 15);
            }
        }
    }
}

// With both halves left out there is nothing to write or read; both directions return false, and
// the caller's string keeps its earlier content.
TEST(DateFormat, NoStyleAtAllIsRefused)
{
    std::u16string text = u"kept";
    EXPECT_FALSE(Platform::formatCivilTime(civil(2009, 1, 1), DateStyle::None, DateStyle::None, text));
    EXPECT_EQ(text, u"kept");
    CivilTime read;
    EXPECT_FALSE(Platform::parseCivilTime(u"1/1/09", DateStyle::None, DateStyle::None, read));
}
