/*
 * Wraps the C library's clock and zone conversion, giving full years and months counted from 1.
 */
#include "platform/clock/localtime.h"

#include <ctime>
#include <limits>

namespace Platform
{

std::int64_t currentUnixSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool localTimeOf(std::int64_t unixSeconds, LocalTime& result)
{
    // A narrower time_t would change the value in the cast, so such moments are refused first.
    if (unixSeconds < std::numeric_limits<time_t>::min() || unixSeconds > std::numeric_limits<time_t>::max())
        return false;
    const time_t value = static_cast<time_t>(unixSeconds);
    tm fields{};
    if (!localtime_r(&value, &fields)) return false;
    result.year = fields.tm_year + 1900;
    result.month = fields.tm_mon + 1;
    result.day = fields.tm_mday;
    result.hour = fields.tm_hour;
    result.minute = fields.tm_min;
    result.second = fields.tm_sec;
    // A negative tm_isdst means unknown and counts as no daylight saving.
    result.daylightSaving = fields.tm_isdst > 0;
    result.utcOffset = fields.tm_gmtoff;
    return true;
}

void resetTimeZone()
{
    tzset();
}

} // namespace Platform
