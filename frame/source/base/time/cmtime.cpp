/*
 * Turns calendar and clock fields into one count of standard-time seconds and back, for the host
 * and, through ITime, for plug-ins. Fields that come with a date are first counted as if they were
 * standard time, and an hour is then taken off when daylight saving time applies. The readers
 * `hour` and `minute` go through `toLocal`, which puts that hour back. Both directions rest on
 * `isDST`, except that `setNow` and `fromUTCDateTime` start from a real moment and use the zone
 * database's own flag.
 */
#include "base/time/cmtime.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/vstring.h"
#include "base/time/cmdate.h"
#include "platform/clock/dateformat.h"
#include "platform/clock/localtime.h"

#include <string>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::ITime, "AB108A084C06492AB99ED67943466024");

CM_IMPLEMENT_CLASS(CmTime, CmObject, 1);

namespace
{

// 1 January 1901 to 1 January 1970: 69 years with 17 leap days.
constexpr int64 kUnixFrom1901 = int64(25202) * 86400;

FUnknown* timeGetter()
{
    return static_cast<ITime*>(new CmTime);
}

const bool gTimeRegistered = []
{
    FHostClasses::addRegistrar([] { FHostClasses::registerClass(ITime::iid, timeGetter); });
    return true;
}();

// Seconds since 1901 in local standard time, from a day number and clock
// fields; 64-bit so that callers can see when the result leaves the range.
int64 standardSeconds(uint32 dayNumber, int32 hour, int32 minute, int32 second)
{
    // The signed day difference lets a day before the first give a negative result. The day after
    // the first at 1:00:05 gives 86400 + 3600 + 5 = 90005.
    return (int64(dayNumber) - int64(CmDate::kFirstDay1901)) * 86400 + int64(hour) * 3600 +
           int64(minute) * 60 + second;
}

} // namespace

CmTime::CmTime(int32 hour, int32 minute, int32 second)
    : seconds(static_cast<uint32>(int64(hour) * 3600 + int64(minute) * 60 + second))
{
}

CmTime::CmTime(const CmDate& date, int32 hour, int32 minute, int32 second)
    : seconds(localTime(date, hour, minute, second).seconds)
{
    // The fields were counted as standard time, so 14:00 in summer becomes 13:00 here. A clock
    // time in the repeated autumn hour tests as already past the change and is therefore kept as
    // standard time.
    if (isDST()) seconds -= 3600;
}

// The clock is read through its local fields and the new date decides its own daylight saving:
// 14:00 taken from a summer time is still 14:00 on a winter date.
CmTime::CmTime(const CmDate& date, const CmTime& clock)
    : CmTime(date, clock.hour(), clock.minute(), clock.second())
{
}

CmTime& CmTime::operator=(const CmTime& other)
{
    seconds = other.seconds;
    return *this;
}

tresult CmTime::queryInterface(const TUID queried, void** obj)
{
    if (!obj) return kResultFalse;
    if (iidEqual(queried, ITime::iid))
    {
        addRef();
        *obj = static_cast<ITime*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

bool CmTime::isEqual(const CmObject* other) const
{
    if (other && other->isA("CmTime")) return static_cast<const CmTime*>(other)->seconds == seconds;
    return CmObject::isEqual(other);
}

int32 CmTime::compare(const CmObject* other) const
{
    if (other && other->isA("CmTime"))
    {
        const uint32 theirs = static_cast<const CmTime*>(other)->seconds;
        // Compared rather than subtracted, because the difference of two unsigned values wraps
        // when this time is the earlier one.
        return seconds > theirs ? 1 : (seconds < theirs ? -1 : 0);
    }
    return CmObject::compare(other);
}

uint32 CmTime::hash(uint32 tableSize) const
{
    return tableSize ? seconds % tableSize : 0;
}

bool CmTime::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->readInt32u(seconds);
}

bool CmTime::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    return stream && stream->writeInt32u(seconds);
}

bool CmTime::storeAttributes(FAttributes& attributes)
{
    return attributes.setInt64("Seconds", seconds);
}

bool CmTime::restoreAttributes(FAttributes& attributes)
{
    int64 value = 0;
    if (!attributes.getInt64("Seconds", value)) return false;
    seconds = static_cast<uint32>(value);
    return true;
}

tresult CmTime::getHour(int32& value)
{
    value = hour();
    return kResultOk;
}

tresult CmTime::getMinute(int32& value)
{
    value = minute();
    return kResultOk;
}

tresult CmTime::getSecond(int32& value)
{
    value = second();
    return kResultOk;
}

tresult CmTime::setToNow()
{
    setNow();
    return kResultOk;
}

tresult CmTime::getDate(FUnknown* date)
{
    CmObject* object = CmObject::castFromUnknown(date, "CmDate");
    if (!object) return 2;
    *static_cast<CmDate*>(object) = CmDate(*this);
    return kResultOk;
}

const CmDate& CmTime::referenceDate()
{
    static const CmDate reference(0, 0);
    return reference;
}

CmTime CmTime::localTime(const CmDate& date, int32 hour, int32 minute, int32 second)
{
    // Wraps like the unsigned field it fills.
    return CmTime(static_cast<uint32>(standardSeconds(date.getDayNumber(), hour, minute, second)));
}

CmTime& CmTime::setNow()
{
    Platform::LocalTime now;
    // When the present moment cannot be converted, one second after the Unix epoch is tried
    // instead.
    if (!Platform::localTimeOf(Platform::currentUnixSeconds(), now)) Platform::localTimeOf(1, now);
    seconds = localTime(CmDate(now.day, now.month, now.year), now.hour, now.minute, now.second).seconds;
    // The zone database knows which of a repeated autumn hour this is.
    if (now.daylightSaving) seconds -= 3600;
    return *this;
}

CmTime CmTime::toLocal() const
{
    // Use the result for its raw seconds: `hour` or `minute` called on it would test for daylight
    // saving again and could add a second hour.
    return CmTime(isDST() ? seconds + 3600 : seconds);
}

int32 CmTime::hour() const
{
    return static_cast<int32>(toLocal().seconds % 86400 / 3600);
}

int32 CmTime::minute() const
{
    return static_cast<int32>(toLocal().seconds % 3600 / 60);
}

int32 CmTime::second() const
{
    // Daylight saving shifts by a whole hour here, so the seconds need no `toLocal`.
    return static_cast<int32>(seconds % 60);
}

int32 CmTime::hourStandard() const
{
    return static_cast<int32>(seconds % 86400 / 3600);
}

int32 CmTime::minuteStandard() const
{
    return static_cast<int32>(seconds % 3600 / 60);
}

// Standard time runs without gaps or repeats, so the moment is found by
// taking off the zone's standard offset; the offset is read at the moment
// itself, since zones have changed theirs over the years.
bool CmTime::isDST() const
{
    // The first guess treats the standard time as if it were UTC. That is wrong by the zone's
    // offset, but close enough to look the offset up.
    const int64 standard = int64(seconds) - kUnixFrom1901;
    Platform::LocalTime local;
    if (!Platform::localTimeOf(standard, local)) return false;
    // The flag counts as exactly one hour. A zone five hours behind UTC reports -14400 in summer;
    // taking off 3600 gives its standard offset, -18000.
    int64 offset = local.utcOffset - (local.daylightSaving ? 3600 : 0);
    // Each pass goes to the moment the current offset implies and reads the offset there. When
    // both agree, `local` describes the moment wanted. When they differ, as near a change of the
    // standard offset, a second pass uses the new value; the limit keeps two offsets from
    // alternating without end.
    for (int pass = 0; pass < 2; ++pass)
    {
        if (!Platform::localTimeOf(standard - offset, local)) return false;
        const int64 found = local.utcOffset - (local.daylightSaving ? 3600 : 0);
        if (found == offset) break;
        offset = found;
    }
    return local.daylightSaving;
}

CmTime CmTime::beginDST(int32 year)
{
    // These two years must be tested before the rule for years up to 1986, which would catch them.
    // `localTime` keeps 2:00 as standard time, where the date constructor could take an hour off.
    if (year == 1974) return localTime(CmDate(6, u"January", 1974), 2, 0, 0);
    if (year == 1975) return localTime(CmDate(23, u"February", 1975), 2, 0, 0);
    if (year <= 1986) return localTime(CmDate(30, u"April", year).previous(u"Sunday"), 2, 0, 0);
    const CmDate sunday = CmDate(31, u"March", year).previous(u"Sunday");
    // In 1987, 31 March is a Tuesday: the Sunday before it is 29 March, and seven days on is 5
    // April.
    return localTime(CmDate(sunday.getDayNumber() + 7), 2, 0, 0);
}

CmTime CmTime::endDST(int32 year)
{
    return localTime(CmDate(31, u"October", year).previous(u"Sunday"), 1, 0, 0);
}

bool CmTime::format(String& text, bool medium) const
{
    const CmDate day(*this);
    Platform::CivilTime civil;
    civil.year = day.year();
    civil.month = day.month();
    civil.day = day.dayOfMonth();
    civil.hour = hour();
    civil.minute = minute();
    civil.second = second();
    std::u16string result;
    const Platform::DateStyle style = medium ? Platform::DateStyle::Medium : Platform::DateStyle::Short;
    if (!Platform::formatCivilTime(civil, Platform::DateStyle::None, style, result))
    {
        text.assign(u"");
        return false;
    }
    text.assign(result.c_str(), static_cast<int32>(result.size() > 65535 ? 65535 : result.size()));
    return true;
}

bool CmTime::parse(const String& text)
{
    const String wide(text);
    const std::u16string input(wide.text16());
    Platform::CivilTime civil;
    bool read = false;
    for (Platform::DateStyle style : {Platform::DateStyle::Short, Platform::DateStyle::Medium,
                                      Platform::DateStyle::Long, Platform::DateStyle::Full})
        if ((read = Platform::parseCivilTime(input, Platform::DateStyle::None, style, civil))) break;
    if (!read) return false;

    if (civil.year == 1970 && civil.month == 1 && civil.day == 1)
    {
        // A clock time alone: it lies on the reference day.
        seconds = static_cast<uint32>(civil.hour * 3600 + civil.minute * 60 + civil.second);
        return true;
    }
    // Dates outside the range are held at its ends rather than wrapped.
    const uint32 dayNumber = CmDate::julianDay(civil.day, civil.month, civil.year);
    int64 value = standardSeconds(dayNumber, civil.hour, civil.minute, civil.second);
    // The limits come before the cast to 32 bits, which would turn one second before 1901 into the
    // far end of the range.
    if (value < 0) value = 0;
    if (value > int64(UINT32_MAX)) value = UINT32_MAX;
    CmTime result(static_cast<uint32>(value));
    // In the first hour of 1901 taking off 3600 would wrap to 2037, so such a time stays as it is.
    if (result.isDST() && value >= 3600) result.seconds -= 3600;
    seconds = result.seconds;
    return true;
}

bool CmTime::fromUTCDateTime(const UTCDateTime& value)
{
    // The high part is widened before the shift, as 16 bits have no room for it. High 0 with low
    // 2082844800 is the Unix epoch.
    const int64 since1904 = (int64(value.highSeconds) << 32) | value.lowSeconds;
    Platform::LocalTime local;
    if (!Platform::localTimeOf(since1904 - kUnixFrom1904, local)) return false;
    seconds =
        localTime(CmDate(local.day, local.month, local.year), local.hour, local.minute, local.second).seconds;
    // The stamp is a moment, so the zone database says whether it fell in
    // daylight saving time, even in the hour that repeats in autumn.
    if (local.daylightSaving) seconds -= 3600;
    return true;
}
