#pragma once
// Wall-clock time and the local calendar, as the C library's zone database
// sees the process's zone (the TZ variable, else the system zone).

#include <cstdint>

namespace Platform
{

// The local calendar fields of a moment.
struct LocalTime
{
    int year = 1970; // full year
    int month = 1;   // 1 to 12
    int day = 1;     // 1 to 31
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
    int second = 0;  // 0 to 60
    bool daylightSaving = false;
    // Seconds east of UTC, daylight saving included.
    std::int64_t utcOffset = 0;
};

// Seconds since 1 January 1970 UTC.
std::int64_t currentUnixSeconds();

// The local fields of the moment; false when the C library has none for it.
bool localTimeOf(std::int64_t unixSeconds, LocalTime& result);

// Re-reads the zone (after TZ changed).
void resetTimeZone();

} // namespace Platform
