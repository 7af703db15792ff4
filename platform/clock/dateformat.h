#pragma once
// Dates and clock times as text in the user's style: the styles short, medium,
// long and full of the user's locale, in the process's time zone. The locale is
// the process's LC_TIME locale, or, while that is the plain "C" locale, the
// one the environment names (LC_ALL, LC_TIME, LANG). The zone is the one TZ
// names, else the system's.
//
// Callers work in local calendar fields; the zone matters only where a style
// shows or reads a zone name.

#include <cstdint>
#include <string>

namespace Platform
{

enum class DateStyle
{
    None,
    Short,
    Medium,
    Long,
    Full,
};

// Local calendar fields (month 1 to 12).
struct CivilTime
{
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The fields as text with the date style and the time style (None leaves that
// part out; not both None). False when the formatter cannot be made.
bool formatCivilTime(const CivilTime& time, DateStyle dateStyle, DateStyle timeStyle, std::u16string& text);

// Reads the whole text (surrounding white space aside) with the two styles.
// Fields the styles do not show come from 1 January 1970, 00:00:00. False,
// `time` unchanged, when the text is not in that form.
bool parseCivilTime(const std::u16string& text, DateStyle dateStyle, DateStyle timeStyle, CivilTime& time);

// The ICU locale identifier the formatters use (for diagnostics and tests).
std::string currentDateLocale();

} // namespace Platform
