/*
 * Turns calendar dates into consecutive day numbers and back, so that comparing, hashing, saving
 * and stepping to a weekday are plain integer arithmetic. Dates given as day, month and year go in
 * through julianDay, which yields 0 for an impossible one; fields is its inverse and serves the
 * getters, the setters and the text output. Since only the number is stored, a setter splits it,
 * replaces one part and builds it again. A static initialiser also registers a factory for both
 * date interfaces, whose objects start at 0.
 */
#include "base/time/cmdate.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/vstring.h"
#include "base/time/cmtime.h"
#include "platform/clock/dateformat.h"
#include "platform/clock/localtime.h"

#include <string>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IDateModifier, "4EB6B47120754DB3B0734209EC3F24C1");
QUIVRA_DEFINE_IID(Veltraxon::IDate, "7B67132477274BACB4784F83ADA71F13");

CM_IMPLEMENT_CLASS(CmDate, CmObject, 1);

namespace
{

// Not translated: they name months and weekdays in code, not to the user.
constexpr const char16* kMonthNames[12] = {u"JANUARY",   u"FEBRUARY", u"MARCH",    u"APRIL",
                                           u"MAY",       u"JUNE",     u"JULY",     u"AUGUST",
                                           u"SEPTEMBER", u"OCTOBER",  u"NOVEMBER", u"DECEMBER"};
constexpr const char16* kWeekdayNames[7] = {u"MONDAY", u"TUESDAY",  u"WEDNESDAY", u"THURSDAY",
                                            u"FRIDAY", u"SATURDAY", u"SUNDAY"};
constexpr uint8 kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// 99 becomes 1999 while 100 stays 100. Applying it twice changes nothing, so setYear may expand a
// year that julianDay expands again.
int32 fullYear(int32 year)
{
    return (year >= 0 && year <= 99) ? year + 1900 : year;
}

// The table index + 1 of the upper-cased name, searching from the end; 0 for none.
int32 lookUp(const char16* name, const char16* const* table, int32 count)
{
    // The 0 returned for null or an unknown name is not a month, so a constructor given such a
    // name ends up with day number 0.
    if (!name) return 0;
    std::u16string upper(name);
    for (char16& c : upper)
        c = String::toUpper(c);
    for (int32 i = count - 1; i >= 0; --i)
        if (upper == table[i]) return i + 1;
    return 0;
}

// The cast picks the same base pointer that queryInterface hands out for both identifiers.
FUnknown* dateGetter()
{
    return static_cast<IDateModifier*>(new CmDate);
}

// Left behind by the static initialiser; start-up registers the host classes.
const bool gDateRegistered = []
{
    FHostClasses::addRegistrar(
        []
        {
            FHostClasses::registerClass(IDateModifier::iid, dateGetter);
            FHostClasses::registerClass(IDate::iid, dateGetter);
        });
    return true;
}();

} // namespace

CmDate::CmDate(int32 day, int32 month, int32 year) : dayNumber(julianDay(day, month, year)) {}

CmDate::CmDate(int32 day, const char16* monthName, int32 year)
    : dayNumber(julianDay(day, numberOfMonth(monthName), year))
{
}

CmDate::CmDate(int32 dayCount, int32 year)
{
    if (year == 0)
    {
        // Counts from 0 here: a `dayCount` of 0 is 1 January 1901 itself, whereas the branch below
        // counts from 1.
        dayNumber = static_cast<uint32>(int64(kFirstDay1901) + dayCount);
        return;
    }
    // The previous year follows the two-digit rule: year 1 is 1901, year 100 is 2000.
    const uint32 lastDay = julianDay(31, 12, fullYear(year - 1));
    // Without the test, an impossible year would turn `dayCount` alone into a day number that
    // looks valid. The count may leave the year: 366 in 2001 gives 1 January 2002, and 0 gives 31
    // December 2000.
    dayNumber = lastDay ? static_cast<uint32>(int64(lastDay) + dayCount) : 0;
}

CmDate::CmDate(const CmTime& time)
{
    // The daylight saving hour is added before dividing, so a time in the last hour before
    // midnight moves to the next day. Second 86400 without it gives 2415387, 2 January 1901.
    const uint32 local = time.getSeconds() + (time.isDST() ? 3600u : 0u);
    dayNumber = local / 86400 + kFirstDay1901;
}

CmDate& CmDate::operator=(const CmDate& other)
{
    // Only the day number is copied; the CmObject part of this object is left as it is.
    dayNumber = other.dayNumber;
    return *this;
}

tresult CmDate::queryInterface(const TUID queried, void** obj)
{
    if (!obj) return kResultFalse;
    if (iidEqual(queried, IDateModifier::iid) || iidEqual(queried, IDate::iid))
    {
        addRef();
        *obj = static_cast<IDateModifier*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

bool CmDate::isEqual(const CmObject* other) const
{
    if (other && other->isA("CmDate")) return static_cast<const CmDate*>(other)->dayNumber == dayNumber;
    return CmObject::isEqual(other);
}

int32 CmDate::compare(const CmObject* other) const
{
    if (other && other->isA("CmDate"))
    {
        const uint32 theirs = static_cast<const CmDate*>(other)->dayNumber;
        // Compared rather than subtracted, because the difference of two unsigned numbers would
        // wrap when the other date is later.
        return dayNumber > theirs ? 1 : (dayNumber < theirs ? -1 : 0);
    }
    return CmObject::compare(other);
}

uint32 CmDate::hash(uint32 tableSize) const
{
    // A table size of 0 would divide by zero.
    return tableSize ? dayNumber % tableSize : 0;
}

bool CmDate::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->readInt32u(dayNumber);
}

bool CmDate::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32u(dayNumber);
}

bool CmDate::storeAttributes(FAttributes& attributes)
{
    return attributes.setInt64("Julian", dayNumber);
}

bool CmDate::restoreAttributes(FAttributes& attributes)
{
    int64 value = 0;
    if (!attributes.getInt64("Julian", value)) return false;
    dayNumber = static_cast<uint32>(value);
    return true;
}

tresult CmDate::getDay(int32& day)
{
    day = dayOfMonth();
    return kResultOk;
}

tresult CmDate::getMonth(int32& value)
{
    value = month();
    return kResultOk;
}

tresult CmDate::getYear(int32& value)
{
    value = year();
    return kResultOk;
}

tresult CmDate::setToToday()
{
    setToday();
    return kResultOk;
}

tresult CmDate::getText(int32 style, char16* buffer)
{
    if (!buffer) return kResultFalse;
    String text;
    format(text, style);
    // The interface passes no buffer size, so the limit is fixed here and callers must provide a
    // buffer made for it.
    text.copyTo16(buffer, 128);
    return kResultOk;
}

tresult CmDate::setDay(int32 day)
{
    int32 d, m, y;
    fields(d, m, y);
    if (day <= 0 || day > daysInMonth(m, y)) return kResultFalse;
    dayNumber = julianDay(day, m, y);
    return kResultOk;
}

tresult CmDate::setMonth(int32 value)
{
    if (value < 1 || value > 12) return kResultFalse;
    int32 d, m, y;
    fields(d, m, y);
    // Only the month's range is checked above; 31 January moved to month 2 stores 0, as julianDay
    // finds no such day.
    dayNumber = julianDay(d, value, y);
    return kResultOk;
}

tresult CmDate::setYear(int32 value)
{
    int32 d, m, y;
    fields(d, m, y);
    const uint32 moved = julianDay(d, m, fullYear(value));
    // 29 February moved to a common year has no day number; the old date is then kept.
    if (!moved) return kResultFalse;
    dayNumber = moved;
    return kResultOk;
}

CmDate& CmDate::setToday()
{
    Platform::LocalTime now;
    // If the current time cannot be converted, Unix second 1 stands in: 1 January 1970, or 31
    // December 1969 west of Greenwich.
    if (!Platform::localTimeOf(Platform::currentUnixSeconds(), now)) Platform::localTimeOf(1, now);
    dayNumber = julianDay(now.day, now.month, now.year);
    return *this;
}

bool CmDate::isLeapYear(int32 year)
{
    // The year is taken literally, so julianDay expands two-digit years first: 0 counts as a leap
    // year here, 1900 does not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32 CmDate::daysInMonth(int32 month, int32 year)
{
    if (month < 1 || month > 12) return 0;
    return kDaysPerMonth[month - 1] + ((month == 2 && isLeapYear(year)) ? 1 : 0);
}

// ACM Algorithm 199 (Tantzen).
uint32 CmDate::julianDay(int32 day, int32 month, int32 year)
{
    year = fullYear(year);
    // Also rejects a month outside 1 to 12, for which daysInMonth answers 0.
    if (day < 1 || day > daysInMonth(month, year)) return 0;
    int64 m, y;
    // Years are counted from March, so a leap day falls at the end and shifts no later month.
    // January 1901 becomes month 10 of year 1900.
    if (month > 2)
    {
        m = month - 3;
        y = year;
    }
    else
    {
        m = month + 9;
        y = year - 1;
    }
    const int64 c = y / 100;
    const int64 ya = y - 100 * c;
    // 400 years have 146097 days, four have 1461, and five months from March have 153. For 1
    // January 1901, c is 19 and ya 0: 693960 + 0 + 306 + 1 + 1721119 = 2415386. The sum is 64-bit
    // because large years would overflow 32 bits.
    const int64 number = (146097 * c) / 4 + (1461 * ya) / 4 + (153 * m + 2) / 5 + day + 1721119;
    // Dates whose number does not fit (before the Julian epoch or far ahead)
    // are as impossible as 31 February.
    return (number > 0 && number <= int64(UINT32_MAX)) ? static_cast<uint32>(number) : 0;
}

void CmDate::fields(int32& day, int32& month, int32& year) const
{
    // Undoes julianDay step by step, in quarter days to keep the leap fractions in integers.
    // 2415386 gives j 2777067, c 19, d4 1224, ya 0, d 307 and m 10, hence day 1.
    const int64 j = 4 * (int64(dayNumber) - 1721119) - 1;
    const int64 c = j / 146097;
    const int64 d4 = (j - 146097 * c) / 4 * 4; // whole days, times 4
    const int64 ya = (d4 + 3) / 1461;
    const int64 d = (d4 + 3 - 1461 * ya + 4) / 4;
    const int64 m = (5 * d - 3) / 153;
    day = static_cast<int32>((5 * d - 3 - 153 * m + 5) / 5);
    int64 y = 100 * c + ya;
    // Months 10 and 11 of the March-based year are January and February of the next calendar year,
    // so 1900 becomes 1901 in that example.
    if (m < 10)
        month = static_cast<int32>(m + 3);
    else
    {
        month = static_cast<int32>(m - 9);
        ++y;
    }
    year = static_cast<int32>(y);
}

int32 CmDate::dayOfMonth() const
{
    int32 d, m, y;
    fields(d, m, y);
    return d;
}

int32 CmDate::month() const
{
    int32 d, m, y;
    fields(d, m, y);
    return m;
}

int32 CmDate::year() const
{
    int32 d, m, y;
    fields(d, m, y);
    return y;
}

int32 CmDate::dayOfWeek(const char16* name)
{
    return lookUp(name, kWeekdayNames, 7);
}

int32 CmDate::numberOfMonth(const char16* name)
{
    return lookUp(name, kMonthNames, 12);
}

CmDate CmDate::previous(int32 weekday) const
{
    if (weekday < 1 || weekday > 7) return CmDate();
    // The remainder is 0 on a Monday, one less than the weekday numbers, and the final + 1 makes
    // up for it. From Tuesday 1 January 1901 (remainder 1), Monday is 1 day back and Tuesday 7, so
    // the result is never the same day.
    const int64 back = (int64(dayNumber % 7) - weekday + 7) % 7 + 1;
    return CmDate(static_cast<uint32>(int64(dayNumber) - back));
}

CmDate CmDate::previous(const char16* weekdayName) const
{
    return previous(dayOfWeek(weekdayName));
}

bool CmDate::format(String& text, int32 style) const
{
    const Platform::DateStyle dateStyle = style == 1   ? Platform::DateStyle::Medium
                                          : style == 2 ? Platform::DateStyle::Long
                                                       : Platform::DateStyle::Short;
    Platform::CivilTime civil;
    fields(civil.day, civil.month, civil.year);
    std::u16string result;
    // The text is cut at 65535 units; a failed conversion leaves it empty, and the answer is true
    // either way.
    if (Platform::formatCivilTime(civil, dateStyle, Platform::DateStyle::None, result))
        text.assign(result.c_str(), static_cast<int32>(result.size() > 65535 ? 65535 : result.size()));
    else
        text.assign(u"");
    return true;
}

bool CmDate::parse(const String& text)
{
    // A copy: reading the 16-bit text of an 8-bit string would convert it.
    const String wide(text);
    Platform::CivilTime civil;
    if (!Platform::parseCivilTime(wide.text16(), Platform::DateStyle::Short, Platform::DateStyle::None,
                                  civil))
        return false;
    // Reached only once the text has parsed, so a failure keeps the old date. A two-digit year
    // from the parser is expanded by julianDay.
    dayNumber = julianDay(civil.day, civil.month, civil.year);
    return true;
}
