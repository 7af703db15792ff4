/*
 * Checks CmTime, which keeps a moment as unsigned 32-bit seconds of local standard time counted
 * from 1 January 1901. Daylight saving is not part of the stored value: hour, minute and toLocal
 * add it for the current zone, while the methods ending in Standard leave it out. Construction
 * from a date and a clock time takes the wall clock and converts it, whereas localTime takes
 * standard time as it is. Most tests therefore set a ScopedTimeZone before they build or read a
 * time, because the same seconds give other hours in another zone.
 */
#include "base/time/cmtime.h"

#include "base/archive/fnewarchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/vstring.h"
#include "base/time/cmdate.h"
#include "platform/clock/localtime.h"
#include "platform/tests/clock/clocktesting.h"

#include <gtest/gtest.h>

#include <string>

using namespace Veltraxon;
using ClockTesting::ScopedDateLocale;
using ClockTesting::ScopedTimeZone;

namespace
{

std::u16string timeTextOf(const String& string)
{
    String copy(string);
    return copy.text16();
}

// A moment given in UTC as the platform's 1904-based stamp.
UTCDateTime stamp(int64 unixSeconds)
{
    const int64 since1904 = unixSeconds + CmTime::kUnixFrom1904;
    // The seconds are split into the upper 16 and lower 32 bits; the cast to uint32 drops what
    // highSeconds already holds.
    UTCDateTime value;
    value.highSeconds = static_cast<uint16>(since1904 >> 32);
    value.lowSeconds = static_cast<uint32>(since1904);
    return value;
}

// 1 January 1901 to 1 January 1970.
constexpr int64 kUnixFrom1901 = 2177452800;

} // namespace

TEST(CmTime, ClockTimesLieOnTheReferenceDay)
{
    // A clock time without a date counts from midnight of the reference day, so its seconds stay
    // below 86400.
    EXPECT_EQ(CmTime(1, 0, 0).getSeconds(), 3600u);
    EXPECT_EQ(CmTime(23, 59, 59).getSeconds(), 86399u);
    EXPECT_EQ(CmTime::referenceDate().getDayNumber(), 2415386u);
    // The second day begins after 86400 seconds, plus one for the clock time.
    EXPECT_EQ(CmTime::localTime(CmDate(2, 1, 1901), 0, 0, 1).getSeconds(), 86401u);
    // The range ends on 6 February 2037 at 06:28:15.
    EXPECT_EQ(CmTime::localTime(CmDate(6, 2, 2037), 6, 28, 15).getSeconds(), 0xFFFFFFFFu);
}

TEST(CmTime, DaylightSavingComesFromTheZone)
{
    struct Case
    {
        const char* zone;
        int32 day, month, year;
        bool expected;
    };
    const Case cases[] = {
        {"Europe/Berlin", 15, 7, 2009, true},
        {"Europe/Berlin", 15, 1, 2009, false},
        // The week between the last Sunday of March and the first of April.
        {"Europe/Berlin", 30, 3, 2009, true},
        // Since 2007 the US starts in the second week of March.
        {"America/New_York", 20, 3, 2009, true},
        {"America/New_York", 3, 11, 2009, false},
        // Summer in the south is winter in the north.
        {"Australia/Sydney", 15, 1, 2009, true},
        {"Australia/Sydney", 15, 7, 2009, false},
        {"Asia/Tokyo", 15, 7, 2009, false},
        {"UTC", 15, 7, 2009, false},
    };
    for (const Case& c : cases)
    {
        ScopedTimeZone zone(c.zone);
        // Noon keeps the case away from the hours at which zones change their clocks.
        const CmTime noon = CmTime::localTime(CmDate(c.day, c.month, c.year), 12, 0, 0);
        EXPECT_EQ(noon.isDST(), c.expected) << c.zone << " " << c.day << "." << c.month;
    }
}

TEST(CmTime, DaylightSavingChangesAtTheZonesMoments)
{
    ScopedTimeZone zone("Europe/Berlin");
    // Spring: 02:00 standard time on 29 March 2009 is the first DST second.
    const CmTime spring = CmTime::localTime(CmDate(29, 3, 2009), 2, 0, 0);
    EXPECT_TRUE(spring.isDST());
    // One second earlier is 01:59:59 standard time, still without daylight saving.
    EXPECT_FALSE(CmTime(spring.getSeconds() - 1).isDST());
    // Autumn: 02:00 standard time on 25 October 2009 is the first without.
    const CmTime autumn = CmTime::localTime(CmDate(25, 10, 2009), 2, 0, 0);
    EXPECT_FALSE(autumn.isDST());
    EXPECT_TRUE(CmTime(autumn.getSeconds() - 1).isDST());
    // This second is 01:59:59 standard time and reads 02:59:59 with daylight saving. The next one
    // is 02:00:00 standard time and reads 02:00:00, so both show hour 2.
    EXPECT_EQ(CmTime(autumn.getSeconds() - 1).hour(), 2);
    EXPECT_EQ(autumn.hour(), 2);
}

TEST(CmTime, WallClockTimeIsStoredAsStandardTime)
{
    ScopedTimeZone zone("Europe/Berlin");
    const CmTime summer(CmDate(15, 7, 2009), 12, 0, 0);
    // 12:00 on a Berlin wall clock in July is 11:00 standard time. That is what gets stored, and
    // hour adds the hour back.
    EXPECT_EQ(summer.hourStandard(), 11);
    EXPECT_EQ(summer.hour(), 12);
    EXPECT_EQ(summer.minute(), 0);
    EXPECT_EQ(summer.getSeconds(), CmTime::localTime(CmDate(15, 7, 2009), 11, 0, 0).getSeconds());
    EXPECT_EQ(summer.toLocal().getSeconds(), summer.getSeconds() + 3600);

    const CmTime winter(CmDate(15, 1, 2009), 12, 30, 45);
    EXPECT_EQ(winter.hourStandard(), 12);
    EXPECT_EQ(winter.hour(), 12);
    EXPECT_EQ(winter.minuteStandard(), 30);
    EXPECT_EQ(winter.second(), 45);
    EXPECT_EQ(winter.toLocal().getSeconds(), winter.getSeconds());

    // The date with the clock time of another time.
    const CmTime moved(CmDate(16, 7, 2009), summer);
    // Both days are in summer, so the same wall clock time lies exactly one day later.
    EXPECT_EQ(moved.getSeconds(), summer.getSeconds() + 86400);
    // What is carried over is the wall clock reading of 12:00, not the stored 11:00. In January it
    // needs no adjustment, so the standard hour becomes 12.
    const CmTime intoWinter(CmDate(15, 1, 2009), summer);
    EXPECT_EQ(intoWinter.hour(), 12);
    EXPECT_EQ(intoWinter.hourStandard(), 12);
}

TEST(CmTime, StampsOfTheRepeatedAutumnHourStayApart)
{
    ScopedTimeZone zone("Europe/Berlin");
    // 00:30 and 01:30 UTC on 25 October 2009 both read 02:30 in Berlin.
    CmTime first, second;
    // Daylight saving ends at 01:00 UTC that day, between the two stamps: the first is 01:30
    // standard time plus an hour, the second is 02:30 standard time.
    ASSERT_TRUE(first.fromUTCDateTime(stamp(1256430600)));
    ASSERT_TRUE(second.fromUTCDateTime(stamp(1256434200)));
    EXPECT_EQ(first.hour(), 2);
    EXPECT_EQ(second.hour(), 2);
    EXPECT_EQ(first.minute(), 30);
    EXPECT_EQ(second.getSeconds() - first.getSeconds(), 3600u);
    // The wall clock hour is the same for both, so the standard hour is what tells them apart.
    EXPECT_EQ(first.hourStandard(), 1);
    EXPECT_EQ(second.hourStandard(), 2);
}

TEST(CmTime, StampsAreMomentsInUtc)
{
    CmTime time;
    {
        ScopedTimeZone zone("UTC");
        ASSERT_TRUE(time.fromUTCDateTime(stamp(1247659200))); // 15 July 2009 12:00 UTC
        // In UTC there is no offset and no daylight saving, so the stored clock time is the
        // stamp's own.
        EXPECT_EQ(time.getSeconds(), CmTime::localTime(CmDate(15, 7, 2009), 12, 0, 0).getSeconds());
    }
    ScopedTimeZone zone("Europe/Berlin");
    ASSERT_TRUE(time.fromUTCDateTime(stamp(1247659200)));
    // The same stamp gives 12 + 1 = 13 in Berlin standard time and 14 on the wall clock in July.
    EXPECT_EQ(time.hour(), 14);
    EXPECT_EQ(time.hourStandard(), 13);
    EXPECT_EQ(CmDate(time).getDayNumber(), CmDate(15, 7, 2009).getDayNumber());
}

TEST(CmTime, NowIsLocalStandardTime)
{
    // Berlin's standard offset is one hour in every season.
    ScopedTimeZone zone("Europe/Berlin");
    // Turns Unix time into CmTime's count: the 25202 days from 1901 to 1970, then Berlin's hour.
    // Reading the clock on both sides of setToNow allows for a second that passes in between.
    const int64 before = Platform::currentUnixSeconds() + kUnixFrom1901 + 3600;
    CmTime now;
    EXPECT_EQ(static_cast<ITime&>(now).setToNow(), kResultOk);
    const int64 after = Platform::currentUnixSeconds() + kUnixFrom1901 + 3600;
    EXPECT_GE(int64(now.getSeconds()), before);
    EXPECT_LE(int64(now.getSeconds()), after);
}

TEST(CmTime, TraditionalRuleDates)
{
    struct Case
    {
        int32 year;
        int32 day, month;
    };
    // These dates follow from the year, not from a zone, so no ScopedTimeZone is set. For 2009 the
    // last Sunday before 31 March is the 29th, and a week later is 5 April, although Berlin has
    // daylight saving on 30 March.
    const Case begins[] = {
        {1974, 6, 1},  {1975, 23, 2}, {1976, 25, 4},
        {1986, 27, 4}, {1987, 5, 4},  {2009, 5, 4}, // the Sunday after the last one before 31 March
        {2013, 31, 3}, // 31 March itself is a Sunday: the Sunday before it, plus a week
    };
    for (const Case& c : begins)
        EXPECT_EQ(CmTime::beginDST(c.year).getSeconds(),
                  CmTime::localTime(CmDate(c.day, c.month, c.year), 2, 0, 0).getSeconds())
            << c.year;
    EXPECT_EQ(CmTime::endDST(2009).getSeconds(),
              CmTime::localTime(CmDate(25, 10, 2009), 1, 0, 0).getSeconds());
    // The Sunday before 31 October: in 2010 the 31st is a Sunday itself, so the result is the
    // 24th.
    EXPECT_EQ(CmTime::endDST(2010).getSeconds(),
              CmTime::localTime(CmDate(24, 10, 2010), 1, 0, 0).getSeconds());
}

TEST(CmTime, ClockTextInTheUsersStyle)
{
    ScopedTimeZone zone("Europe/Berlin");
    const CmTime summer(CmDate(15, 7, 2009), 14, 7, 9);
    String text;
    {
        ScopedDateLocale locale("de_DE.UTF-8");
        EXPECT_TRUE(summer.format(text, false));
        // The text shows the wall clock; the stored standard time is 13:07:09.
        EXPECT_EQ(timeTextOf(text), u"14:07");
        EXPECT_TRUE(summer.format(text, true));
        EXPECT_EQ(timeTextOf(text), u"14:07:09");
    }
    ScopedDateLocale locale("en_US.UTF-8");
    EXPECT_TRUE(summer.format(text, true));
    CmTime read;
    // Reads back what format wrote, so the test does not depend on the kind of space before PM.
    // The date is not in the text: the result lies on the reference day, at 50829 seconds.
    ASSERT_TRUE(read.parse(text));
    EXPECT_EQ(read.getSeconds(), CmTime(14, 7, 9).getSeconds());
}

TEST(CmTime, ParsingAClockTimeAlone)
{
    ScopedTimeZone zone("Europe/Berlin");
    ScopedDateLocale locale("en_US.UTF-8");
    // Starts from a value that none of the texts below gives, so a parse that leaves it alone
    // would show.
    CmTime time(12345u);
    // The short style first, then the longer ones.
    ASSERT_TRUE(time.parse(String("3:45 PM")));
    EXPECT_EQ(time.getSeconds(), 15u * 3600 + 45 * 60);
    ASSERT_TRUE(time.parse(String("3:45:30 PM")));
    EXPECT_EQ(time.getSeconds(), 15u * 3600 + 45 * 60 + 30);
    EXPECT_LT(time.getSeconds(), 86400u);
    // No daylight saving adjustment for a time without a date.
    ASSERT_TRUE(time.parse(String("12:00:00 AM")));
    // 12 AM is midnight, the start of the reference day.
    EXPECT_EQ(time.getSeconds(), 0u);

    time.setSeconds(777);
    // The last text begins with a valid time, but parse takes it only if nothing is left over.
    // After each failure the old value is still there.
    for (const char* bad : {"", "teatime", "25:00", "3:45 PM tomorrow"})
    {
        EXPECT_FALSE(time.parse(String(bad))) << bad;
        EXPECT_EQ(time.getSeconds(), 777u);
    }
}

TEST(CmTime, ParsingAClockTimeInAnotherZoneGivesADate)
{
    // The full style names a zone: midnight in UTC is 01:00 in Berlin, still
    // on the epoch's day; 23:30 UTC is the next day there.
    ScopedTimeZone zone("Europe/Berlin");
    ScopedDateLocale locale("en_US.UTF-8");
    CmTime time;
    ASSERT_TRUE(time.parse(String("11:30:00 PM Coordinated Universal Time")));
    // Here the result keeps the date it was read with, 2 January 1970, instead of being moved to
    // the reference day.
    EXPECT_EQ(time.getSeconds(), CmTime(CmDate(2, 1, 1970), 0, 30, 0).getSeconds());
}

TEST(CmTime, DateOfATimeThroughTheInterface)
{
    ScopedTimeZone zone("Europe/Berlin");
    // 23:30 standard time in July reads 00:30 on the next day. That is why getDate gives the 16th
    // below and getHour gives 0.
    auto* time = new CmTime(CmTime::localTime(CmDate(15, 7, 2009), 23, 30, 0));
    auto* date = new CmDate;
    ITime* itime = time;
    EXPECT_EQ(itime->getDate(static_cast<IDate*>(date)), kResultOk);
    EXPECT_EQ(date->getDayNumber(), CmDate(16, 7, 2009).getDayNumber());

    // Not a date: 2, nothing changed.
    EXPECT_EQ(itime->getDate(static_cast<ITime*>(time)), 2);
    EXPECT_EQ(itime->getDate(nullptr), 2);

    // -1 is no valid answer, so a getter that does not write its argument shows up.
    int32 hour = -1, minute = -1, second = -1;
    EXPECT_EQ(itime->getHour(hour), kResultOk);
    EXPECT_EQ(itime->getMinute(minute), kResultOk);
    EXPECT_EQ(itime->getSecond(second), kResultOk);
    EXPECT_EQ(hour, 0);
    EXPECT_EQ(minute, 30);
    EXPECT_EQ(second, 0);

    void* answered = nullptr;
    ASSERT_EQ(time->queryInterface(ITime::iid, &answered), kResultOk);
    // The query answers with the very pointer that the cast to ITime gives, so the void pointer
    // may be cast back to ITime.
    EXPECT_EQ(answered, static_cast<void*>(itime));
    EXPECT_EQ(time->getRefCount(), 2);
    static_cast<ITime*>(answered)->release();
    EXPECT_EQ(time->queryInterface(IDate::iid, &answered), kNoInterface);
    date->release();
    time->release();
}

TEST(CmTime, HostClassHandsOutNewTimes)
{
    FHostClasses::runRegistrars();
    FUnknown* unknown = FHostClasses::getInstance(ITime::iid);
    ASSERT_NE(unknown, nullptr);
    CmObject* object = CmObject::castFromUnknown(unknown, "CmTime");
    ASSERT_NE(object, nullptr);
    // A new time is 0 seconds, midnight at the start of 1 January 1901.
    EXPECT_EQ(static_cast<CmTime*>(object)->getSeconds(), 0u);
    unknown->release();
}

TEST(CmTime, IdentityPersistenceAndHash)
{
    CmTime a(1000u), b(1000u), c(2000u);
    CmDate other(1000u);
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(&c));
    // Same number, but a date is not a time: the type is compared as well.
    EXPECT_FALSE(a.isEqual(&other));
    EXPECT_EQ(a.compare(&c), -1);
    EXPECT_EQ(c.compare(&a), 1);
    EXPECT_EQ(a.compare(&b), 0);
    // The hash is the seconds modulo the given size, here 2000 % 7 = 5.
    EXPECT_EQ(c.hash(7), 2000u % 7);

    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(&c, false));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* read = reader.readObject("CmTime", false);
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isEqual(&c));
    read->release();

    FAttributes attributes;
    ASSERT_TRUE(c.storeAttributes(attributes));
    int64 seconds = 0;
    ASSERT_TRUE(attributes.getInt64("Seconds", seconds));
    EXPECT_EQ(seconds, 2000);
    CmTime restored;
    EXPECT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_EQ(restored.getSeconds(), 2000u);
    FAttributes empty;
    // A failed restore keeps the seconds from the successful one before.
    EXPECT_FALSE(restored.restoreAttributes(empty));
    EXPECT_EQ(restored.getSeconds(), 2000u);
}
