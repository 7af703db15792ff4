/*
 * Checks CmDate, which keeps a date as one day number and works out day, month, year and weekday
 * from it. The number 0 stands for a date that does not exist, and constructors, setters and
 * previous are all tested for when they give it. Other tests cover comparison, reference counting
 * through the interfaces, storing and reading back, and text. Results that depend on the zone or
 * the locale are checked while a ScopedTimeZone or ScopedDateLocale is in place, so that object
 * has to be declared first.
 */
#include "base/time/cmdate.h"

#include "base/archive/fnewarchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fmemorystream.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/vstring.h"
#include "base/time/cmtime.h"
#include "platform/clock/localtime.h"
#include "platform/tests/clock/clocktesting.h"

#include <gtest/gtest.h>

#include <string>

using namespace Veltraxon;
using ClockTesting::ScopedDateLocale;
using ClockTesting::ScopedTimeZone;

namespace
{

std::u16string textOf(const String& string)
{
    String copy(string);
    return copy.text16();
}

} // namespace

TEST(CmDate, DayNumbersOfCalendarDates)
{
    struct Case
    {
        int32 day, month, year;
        uint32 expected;
    };
    // The numbers count days: from 1 January 1901 to 1 January 2000 there are 99 * 365 + 24 leap
    // days = 36159, and 2415386 + 36159 = 2451545. 2000 is a leap year because 400 divides it;
    // 1900 and 2100 are not.
    const Case cases[] = {
        {1, 1, 1901, 2415386},  {1, 1, 1, 2415386}, // two-digit years are 1900 to 1999
        {1, 1, 2000, 2451545},  {31, 12, 1999, 2451544}, {1, 3, 2000, 2451605}, {29, 2, 2000, 2451604},
        {29, 2, 2008, 2454526}, {29, 2, 1900, 0}, // 1900 is no leap year
        {29, 2, 2009, 0},       {29, 2, 2100, 0},        {31, 4, 2009, 0},      {0, 1, 2009, 0},
        {-1, 1, 2009, 0},       {1, 0, 2009, 0},         {1, 13, 2009, 0},      {32, 1, 2009, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CmDate::julianDay(c.day, c.month, c.year), c.expected)
            << c.day << "." << c.month << "." << c.year;
        EXPECT_EQ(CmDate(c.day, c.month, c.year).getDayNumber(), c.expected);
    }
    // Two numbers mean day of the year and year. Day 0 of year 0 is the start of the count, the
    // same day as 1 January 1901.
    EXPECT_EQ(CmDate(0, 0).getDayNumber(), 2415386u);
    CmDate first(1, 1, 1901);
    CmDate counted(0, 0);
    EXPECT_TRUE(counted.isEqual(&first));
}

TEST(CmDate, CalendarFieldsInvertTheDayNumber)
{
    // Every day from 1901 to beyond 2037, through leap years and centuries.
    for (uint32 number = 2415386; number < 2415386 + 60000; ++number)
    {
        const CmDate date(number);
        // 60000 days reach into April 2065. The assertion ends the test at the first wrong day
        // instead of reporting thousands that follow from it.
        ASSERT_EQ(CmDate::julianDay(date.dayOfMonth(), date.month(), date.year()), number) << number;
    }
    const CmDate leap(29, 2, 2000);
    EXPECT_EQ(leap.dayOfMonth(), 29);
    EXPECT_EQ(leap.month(), 2);
    EXPECT_EQ(leap.year(), 2000);
    // Monday is 0 modulo 7: 1 January 1901 was a Tuesday.
    EXPECT_EQ(CmDate(0, 0).getDayNumber() % 7, 1u);
}

TEST(CmDate, DayOfYearConstruction)
{
    // January has 31 days, so day 32 is 1 February.
    EXPECT_EQ(CmDate(32, 2009).getDayNumber(), CmDate(1, 2, 2009).getDayNumber());
    EXPECT_EQ(CmDate(1, 2009).getDayNumber(), CmDate(1, 1, 2009).getDayNumber());
    // Day 366 exists because 2008 is a leap year.
    EXPECT_EQ(CmDate(366, 2008).getDayNumber(), CmDate(31, 12, 2008).getDayNumber());
    // With year 0 the days are added to 1 January 1901 itself: 2415386 + 365 is 1 January 1902.
    EXPECT_EQ(CmDate(365, 0).getDayNumber(), CmDate(1, 1, 1902).getDayNumber());
    // Year 1 is 1901 and year 100 is 2000: the year before follows the
    // two-digit rule.
    EXPECT_EQ(CmDate(1, 1).getDayNumber(), CmDate(1, 1, 1901).getDayNumber());
    EXPECT_EQ(CmDate(1, 100).getDayNumber(), CmDate(1, 1, 2000).getDayNumber());
}

TEST(CmDate, NamesOfMonthsAndWeekdays)
{
    // Names count from Monday as 1 to Sunday as 7, and 0 means not found. Case is ignored, but the
    // whole name has to match: a short form or a trailing blank gives 0.
    EXPECT_EQ(CmDate::dayOfWeek(u"sunday"), 7);
    EXPECT_EQ(CmDate::dayOfWeek(u"Sun"), 0);
    EXPECT_EQ(CmDate::dayOfWeek(u"MONDAY"), 1);
    EXPECT_EQ(CmDate::dayOfWeek(u"Wednesday"), 3);
    EXPECT_EQ(CmDate::dayOfWeek(u"monday "), 0);
    EXPECT_EQ(CmDate::dayOfWeek(u""), 0);
    EXPECT_EQ(CmDate::dayOfWeek(nullptr), 0);
    EXPECT_EQ(CmDate::numberOfMonth(u"march"), 3);
    EXPECT_EQ(CmDate::numberOfMonth(u"January"), 1);
    EXPECT_EQ(CmDate::numberOfMonth(u"DECEMBER"), 12);
    EXPECT_EQ(CmDate::numberOfMonth(u"Mar"), 0);
    EXPECT_EQ(CmDate::numberOfMonth(nullptr), 0);

    EXPECT_EQ(CmDate(1, u"march", 2009).getDayNumber(), CmDate(1, 3, 2009).getDayNumber());
    // An unknown month name counts as month 0, which makes the date 0.
    EXPECT_EQ(CmDate(1, u"Marz", 2009).getDayNumber(), 0u);
}

TEST(CmDate, PreviousWeekday)
{
    const CmDate sunday(5, 4, 2009);
    // The remainder runs from 0 for Monday to 6 for Sunday, one less than the weekday numbers that
    // previous takes. The day number here is 2454927, and 2454927 % 7 = 6.
    ASSERT_EQ(sunday.getDayNumber() % 7, 6u);
    // previous looks strictly before the date: from a Sunday, the previous Sunday is seven days
    // back, not the same day.
    EXPECT_EQ(sunday.previous(7).getDayNumber(), CmDate(29, 3, 2009).getDayNumber());
    EXPECT_EQ(sunday.previous(u"Sunday").getDayNumber(), CmDate(29, 3, 2009).getDayNumber());
    EXPECT_EQ(sunday.previous(6).getDayNumber(), CmDate(4, 4, 2009).getDayNumber());
    // Monday is six days before this Sunday, the longest step back apart from the full week.
    EXPECT_EQ(sunday.previous(1).getDayNumber(), CmDate(30, 3, 2009).getDayNumber());
    for (int32 bad : {0, 8, -1})
        EXPECT_EQ(sunday.previous(bad).getDayNumber(), 0u);
    // The short name is looked up as weekday 0, which is refused like the numbers above.
    EXPECT_EQ(sunday.previous(u"Sun").getDayNumber(), 0u);
}

TEST(CmDate, SettersThroughTheInterface)
{
    CmDate date(31, 1, 2009);
    IDateModifier* modifier = &date;
    // A month outside 1 to 12 is refused and the date stays as it was.
    EXPECT_EQ(modifier->setMonth(13), kResultFalse);
    EXPECT_EQ(date.getDayNumber(), CmDate(31, 1, 2009).getDayNumber());
    // 31 April does not exist: the date becomes 0 and the answer is still 0.
    EXPECT_EQ(modifier->setMonth(4), kResultOk);
    EXPECT_EQ(date.getDayNumber(), 0u);

    CmDate april(30, 4, 2009);
    modifier = &april;
    // Unlike setMonth, setDay checks the day against the month and leaves the date alone if it
    // does not fit.
    EXPECT_EQ(modifier->setDay(31), kResultFalse);
    EXPECT_EQ(modifier->setDay(0), kResultFalse);
    EXPECT_EQ(april.getDayNumber(), CmDate(30, 4, 2009).getDayNumber());
    EXPECT_EQ(modifier->setDay(1), kResultOk);
    EXPECT_EQ(april.getDayNumber(), CmDate(1, 4, 2009).getDayNumber());

    CmDate leap(29, 2, 2008);
    modifier = &leap;
    // setYear refuses as well: 29 February does not exist in 2009.
    EXPECT_EQ(modifier->setYear(2009), kResultFalse);
    EXPECT_EQ(leap.getDayNumber(), CmDate(29, 2, 2008).getDayNumber());
    EXPECT_EQ(modifier->setYear(2012), kResultOk);
    EXPECT_EQ(leap.getDayNumber(), CmDate(29, 2, 2012).getDayNumber());
    // Two-digit years follow the same rule as in the constructor: 96 is 1996, a leap year, so 29
    // February can stay.
    EXPECT_EQ(modifier->setYear(96), kResultOk);
    EXPECT_EQ(leap.year(), 1996);

    int32 day = 0, month = 0, year = 0;
    EXPECT_EQ(modifier->getDay(day), kResultOk);
    EXPECT_EQ(modifier->getMonth(month), kResultOk);
    EXPECT_EQ(modifier->getYear(year), kResultOk);
    EXPECT_EQ(day, 29);
    EXPECT_EQ(month, 2);
    EXPECT_EQ(year, 1996);
}

TEST(CmDate, TodayIsTheLocalDay)
{
    ScopedTimeZone zone("Pacific/Kiritimati"); // UTC+14: often another day than UTC
    Platform::LocalTime before, after;
    // The clock is read before and after the call. If midnight passes in between, today may be
    // either day and the test still holds.
    ASSERT_TRUE(Platform::localTimeOf(Platform::currentUnixSeconds(), before));
    CmDate today;
    EXPECT_EQ(static_cast<IDate&>(today).setToToday(), kResultOk);
    ASSERT_TRUE(Platform::localTimeOf(Platform::currentUnixSeconds(), after));
    const uint32 first = CmDate::julianDay(before.day, before.month, before.year);
    const uint32 last = CmDate::julianDay(after.day, after.month, after.year);
    EXPECT_GE(today.getDayNumber(), first);
    EXPECT_LE(today.getDayNumber(), last);
}

TEST(CmDate, LocalDayOfATime)
{
    ScopedTimeZone zone("Europe/Berlin");
    // 23:30 standard time in July is 00:30 of the next day on the wall clock.
    const CmTime late = CmTime::localTime(CmDate(15, 7, 2009), 23, 30, 0);
    EXPECT_EQ(CmDate(late).getDayNumber(), CmDate(16, 7, 2009).getDayNumber());
    // In January wall clock and standard time agree, so 23:30 stays on the 15th.
    const CmTime winter = CmTime::localTime(CmDate(15, 1, 2009), 23, 30, 0);
    EXPECT_EQ(CmDate(winter).getDayNumber(), CmDate(15, 1, 2009).getDayNumber());
}

TEST(CmDate, IdentityOrderAndHash)
{
    CmDate a(1, 1, 2009), b(1, 1, 2009), c(2, 1, 2009);
    // Holds the same number as the date but is another type, so it must not be equal.
    CmTime other(static_cast<uint32>(a.getDayNumber()));
    EXPECT_TRUE(a.isEqual(&b));
    EXPECT_FALSE(a.isEqual(&c));
    EXPECT_FALSE(a.isEqual(&other));
    EXPECT_EQ(a.compare(&b), 0);
    EXPECT_EQ(a.compare(&c), -1);
    EXPECT_EQ(c.compare(&a), 1);
    // For another type compare falls back to the base class. The qualified name calls that version
    // directly, past the override.
    EXPECT_EQ(a.compare(&other), a.CmObject::compare(&other));
    EXPECT_EQ(a.hash(7), a.getDayNumber() % 7);

    CmObject* copy = a.clone();
    EXPECT_TRUE(copy->isTypeOf("CmDate"));
    EXPECT_TRUE(a.isEqual(copy));
    // clone hands its caller a reference, which has to be released.
    copy->release();
}

TEST(CmDate, InterfacesShareOnePointer)
{
    auto* date = new CmDate(5, 4, 2009);
    void* modifier = nullptr;
    void* plain = nullptr;
    ASSERT_EQ(date->queryInterface(IDateModifier::iid, &modifier), kResultOk);
    ASSERT_EQ(date->queryInterface(IDate::iid, &plain), kResultOk);
    EXPECT_EQ(modifier, plain);
    EXPECT_EQ(modifier, static_cast<IDateModifier*>(date));
    // One reference from new and one from each successful query.
    EXPECT_EQ(date->getRefCount(), 3);
    // Through the interface, the object is found again as a CmDate.
    EXPECT_EQ(CmObject::castFromUnknown(static_cast<IDate*>(plain), "CmDate"), date);
    void* none = nullptr;
    // A failed query adds no reference, so there is nothing to release for it.
    EXPECT_EQ(date->queryInterface(ITime::iid, &none), kNoInterface);
    EXPECT_EQ(none, nullptr);
    static_cast<IDate*>(plain)->release();
    static_cast<IDateModifier*>(modifier)->release();
    // Two releases bring the count from 3 back to 1, which also shows that castFromUnknown adds no
    // reference.
    EXPECT_EQ(date->getRefCount(), 1);
    date->release();
}

TEST(CmDate, HostClassesHandOutNewDates)
{
    // Classes have to be registered before getInstance can find them.
    FHostClasses::runRegistrars();
    for (const FUID* id : {&IDateModifier::iid, &IDate::iid})
    {
        FUnknown* unknown = FHostClasses::getInstance(*id);
        ASSERT_NE(unknown, nullptr);
        CmObject* object = CmObject::castFromUnknown(unknown, "CmDate");
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(static_cast<CmDate*>(object)->getDayNumber(), 0u);
        // The one reference belongs to the caller. object and unknown are the same instance, so
        // the single release below is enough.
        EXPECT_EQ(object->getRefCount(), 1);
        unknown->release();
    }
}

TEST(CmDate, BinaryAndAttributeForms)
{
    FMemoryStream stream;
    {
        FNewArchive writer(&stream, true);
        CmDate date(5, 4, 2009);
        ASSERT_TRUE(writer.writeObject(&date, false));
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* read = reader.readObject("CmDate", false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<CmDate*>(read)->getDayNumber(), CmDate(5, 4, 2009).getDayNumber());
    read->release();

    FAttributes attributes;
    CmDate stored(5, 4, 2009);
    ASSERT_TRUE(stored.storeAttributes(attributes));
    int64 julian = 0;
    ASSERT_TRUE(attributes.getInt64("Julian", julian));
    EXPECT_EQ(julian, stored.getDayNumber());
    CmDate restored;
    EXPECT_TRUE(restored.restoreAttributes(attributes));
    EXPECT_TRUE(restored.isEqual(&stored));

    FAttributes empty;
    CmDate kept(1, 1, 2000);
    // Without the attribute the restore fails and the date keeps its value, here 1 January 2000.
    EXPECT_FALSE(kept.restoreAttributes(empty));
    EXPECT_EQ(kept.getDayNumber(), 2451545u);
}

TEST(CmDate, TextInTheUsersStyle)
{
    ScopedTimeZone zone("Europe/Berlin");
    const CmDate date(5, 4, 2009);
    String text;
    {
        ScopedDateLocale locale("de_DE.UTF-8");
        // Style 0 is the short form with a two-digit year, 1 has the full year and 2 spells out
        // the month.
        EXPECT_TRUE(date.format(text, 0));
        EXPECT_EQ(textOf(text), u"05.04.09");
        EXPECT_TRUE(date.format(text, 1));
        EXPECT_EQ(textOf(text), u"05.04.2009");
        EXPECT_TRUE(date.format(text, 2));
        EXPECT_EQ(textOf(text), u"5. April 2009");
        EXPECT_TRUE(date.format(text, 7)); // any other style is short
        EXPECT_EQ(textOf(text), u"05.04.09");
    }
    ScopedDateLocale locale("en_US.UTF-8");
    EXPECT_TRUE(date.format(text, 0));
    EXPECT_EQ(textOf(text), u"4/5/09");
    EXPECT_TRUE(date.format(text, 2));
    EXPECT_EQ(textOf(text), u"April 5, 2009");

    CmDate parsed;
    // The locale decides the order of the fields: in en_US the month comes first, so this is 24
    // December.
    EXPECT_TRUE(parsed.parse(String("12/24/08")));
    EXPECT_EQ(parsed.getDayNumber(), CmDate(24, 12, 2008).getDayNumber());
    // An 8-bit text given to parse stays 8-bit.
    String narrow("1/2/03");
    EXPECT_TRUE(parsed.parse(narrow));
    EXPECT_FALSE(narrow.isWide());
    EXPECT_EQ(parsed.getDayNumber(), CmDate(2, 1, 2003).getDayNumber());
    // A failed parse leaves the date from the last good one. 30 February is refused rather than
    // rolled over into March, and the long form that format writes is not read back.
    for (const char* bad : {"", "yesterday", "2/30/09", "April 5, 2009"})
    {
        EXPECT_FALSE(parsed.parse(String(bad))) << bad;
        EXPECT_EQ(parsed.getDayNumber(), CmDate(2, 1, 2003).getDayNumber());
    }
}

TEST(CmDate, GetTextStaysInsideTheBuffer)
{
    ScopedDateLocale locale("en_US.UTF-8");
    CmDate date(5, 4, 2009);
    char16 buffer[140];
    // The marks show how far getText writes: it may use the first 128 characters, and the 12
    // behind them must still be marks afterwards.
    for (char16& c : buffer)
        c = u'#';
    EXPECT_EQ(date.getText(2, buffer), kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"April 5, 2009");
    for (int i = 128; i < 140; ++i)
        EXPECT_EQ(buffer[i], u'#');
    EXPECT_EQ(date.getText(0, nullptr), kResultFalse);
}
