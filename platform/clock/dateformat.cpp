#include "platform/clock/dateformat.h"

#include "platform/clock/localtime.h"

#include <unicode/ucal.h>
#include <unicode/udat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Platform
{

namespace
{

struct FormatCloser
{
    void operator()(UDateFormat* format) const { udat_close(format); }
};
struct CalendarCloser
{
    void operator()(UCalendar* calendar) const { ucal_close(calendar); }
};
using FormatPtr = std::unique_ptr<UDateFormat, FormatCloser>;
using CalendarPtr = std::unique_ptr<UCalendar, CalendarCloser>;

UDateFormatStyle icuStyle(DateStyle style)
{
    switch (style)
    {
    case DateStyle::Short:
        return UDAT_SHORT;
    case DateStyle::Medium:
        return UDAT_MEDIUM;
    case DateStyle::Long:
        return UDAT_LONG;
    case DateStyle::Full:
        return UDAT_FULL;
    case DateStyle::None:
        break;
    }
    return UDAT_NONE;
}

bool isPlainLocale(const char* name)
{
    return !name || !*name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
           std::strncmp(name, "C.", 2) == 0;
}

// ICU reads POSIX names too, but the code set and modifier say nothing about
// the date style.
std::string withoutCodeSet(const char* name)
{
    std::string id(name);
    const std::size_t cut = id.find_first_of(".@");
    if (cut != std::string::npos) id.erase(cut);
    return id;
}

// The zone as an identifier ICU knows. TZ may hold a zone name, a path into
// the zone database or a POSIX rule; a rule ICU cannot read becomes a fixed
// offset, which only shows where a style names the zone.
std::u16string currentZone()
{
    const char* tz = std::getenv("TZ");
    std::string id;
    if (!tz)
    {
        UChar host[128];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = ucal_getHostTimeZone(host, 128, &status);
        if (U_SUCCESS(status) && length > 0 && length < 128) return std::u16string(host, host + length);
    }
    else
    {
        id = tz;
        if (!id.empty() && id[0] == ':') id.erase(0, 1);
        const std::size_t folder = id.find("zoneinfo/");
        if (folder != std::string::npos) id.erase(0, folder + 9);
        if (id.empty()) id = "UTC";
    }
    if (!id.empty())
    {
        std::u16string wide(id.begin(), id.end());
        UChar canonical[128];
        UBool isSystem = false;
        UErrorCode status = U_ZERO_ERROR;
        ucal_getCanonicalTimeZoneID(wide.c_str(), static_cast<int32_t>(wide.size()), canonical, 128,
                                    &isSystem, &status);
        if (U_SUCCESS(status) && isSystem) return wide;
    }
    LocalTime now;
    std::int64_t offset = 0;
    if (localTimeOf(currentUnixSeconds(), now)) offset = now.utcOffset - (now.daylightSaving ? 3600 : 0);
    const char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char text[32];
    std::snprintf(text, sizeof text, "GMT%c%02d:%02d", sign, static_cast<int>(offset / 3600),
                  static_cast<int>(offset / 60 % 60));
    return std::u16string(text, text + std::strlen(text));
}

// Only the long and full time styles show the zone. The others work in UTC,
// where every wall-clock time exists once, so that their fields pass through
// unchanged even across a daylight-saving change.
std::u16string zoneFor(DateStyle timeStyle)
{
    if (timeStyle == DateStyle::Long || timeStyle == DateStyle::Full) return currentZone();
    return u"UTC";
}

FormatPtr openFormat(DateStyle dateStyle, DateStyle timeStyle, const std::u16string& zone)
{
    if (dateStyle == DateStyle::None && timeStyle == DateStyle::None) return nullptr;
    const std::string locale = currentDateLocale();
    UErrorCode status = U_ZERO_ERROR;
    FormatPtr format(udat_open(icuStyle(timeStyle), icuStyle(dateStyle), locale.c_str(), zone.c_str(),
                               static_cast<int32_t>(zone.size()), nullptr, 0, &status));
    if (U_FAILURE(status)) return nullptr;
    return format;
}

// The Gregorian calendar in the zone, whatever calendar the locale prefers, so
// that the fields are always Gregorian.
CalendarPtr openCalendar(const std::u16string& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    CalendarPtr calendar(
        ucal_open(zone.c_str(), static_cast<int32_t>(zone.size()), "en_US_POSIX", UCAL_GREGORIAN, &status));
    if (U_FAILURE(status)) return nullptr;
    return calendar;
}

bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x00A0 || c == 0x202F || c == 0x2009;
}

// Styles may put a no-break or narrow space where people type a plain one.
void plainSpaces(std::u16string& text)
{
    for (char16_t& c : text)
        if (c == 0x00A0 || c == 0x202F || c == 0x2009) c = u' ';
}

// Strict reading (no 31 February, no minute 61) that still takes plain spaces
// for the style's special ones.
bool makeStrict(UDateFormat* format)
{
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = udat_toPattern(format, false, nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
    std::u16string pattern(static_cast<std::size_t>(length) + 1, u'\0');
    status = U_ZERO_ERROR;
    udat_toPattern(format, false, pattern.data(), length + 1, &status);
    if (U_FAILURE(status)) return false;
    pattern.resize(static_cast<std::size_t>(length));
    plainSpaces(pattern);
    udat_applyPattern(format, false, pattern.c_str(), length);
    udat_setLenient(format, false);
    status = U_ZERO_ERROR;
    udat_setBooleanAttribute(format, UDAT_PARSE_ALLOW_WHITESPACE, true, &status);
    return U_SUCCESS(status);
}

} // namespace

std::string currentDateLocale()
{
    const char* name = std::setlocale(LC_TIME, nullptr);
    if (isPlainLocale(name))
    {
        // A process that never chose a locale still has the user's in its
        // environment, in POSIX order of precedence.
        name = nullptr;
        for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"})
        {
            const char* value = std::getenv(variable);
            if (value && *value)
            {
                name = value;
                break;
            }
        }
    }
    if (isPlainLocale(name)) return "en_US_POSIX";
    return withoutCodeSet(name);
}

bool formatCivilTime(const CivilTime& time, DateStyle dateStyle, DateStyle timeStyle, std::u16string& text)
{
    const std::u16string zone = zoneFor(timeStyle);
    FormatPtr format = openFormat(dateStyle, timeStyle, zone);
    CalendarPtr calendar = openCalendar(zone);
    if (!format || !calendar) return false;

    UErrorCode status = U_ZERO_ERROR;
    ucal_clear(calendar.get());
    ucal_setDateTime(calendar.get(), time.year, time.month - 1, time.day, time.hour, time.minute, time.second,
                     &status);
    const UDate moment = ucal_getMillis(calendar.get(), &status);
    if (U_FAILURE(status)) return false;

    const int32_t length = udat_format(format.get(), moment, nullptr, 0, nullptr, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
    std::u16string result(static_cast<std::size_t>(length) + 1, u'\0');
    status = U_ZERO_ERROR;
    udat_format(format.get(), moment, result.data(), length + 1, nullptr, &status);
    if (U_FAILURE(status)) return false;
    result.resize(static_cast<std::size_t>(length));
    text = std::move(result);
    return true;
}

bool parseCivilTime(const std::u16string& text, DateStyle dateStyle, DateStyle timeStyle, CivilTime& time)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    if (begin == end) return false;
    std::u16string input = text.substr(begin, end - begin);
    plainSpaces(input);

    const std::u16string zone = zoneFor(timeStyle);
    FormatPtr format = openFormat(dateStyle, timeStyle, zone);
    CalendarPtr calendar = openCalendar(zone);
    if (!format || !calendar || !makeStrict(format.get())) return false;

    UErrorCode status = U_ZERO_ERROR;
    int32_t position = 0;
    const UDate moment =
        udat_parse(format.get(), input.c_str(), static_cast<int32_t>(input.size()), &position, &status);
    // The whole text must be the date: a style that reads only its start
    // would drop the rest (the seconds of a longer clock time).
    if (U_FAILURE(status) || position != static_cast<int32_t>(input.size())) return false;

    ucal_setMillis(calendar.get(), moment, &status);
    CivilTime result;
    result.year = ucal_get(calendar.get(), UCAL_EXTENDED_YEAR, &status);
    result.month = ucal_get(calendar.get(), UCAL_MONTH, &status) + 1;
    result.day = ucal_get(calendar.get(), UCAL_DATE, &status);
    result.hour = ucal_get(calendar.get(), UCAL_HOUR_OF_DAY, &status);
    result.minute = ucal_get(calendar.get(), UCAL_MINUTE, &status);
    result.second = ucal_get(calendar.get(), UCAL_SECOND, &status);
    if (U_FAILURE(status)) return false;
    time = result;
    return true;
}

} // namespace Platform
