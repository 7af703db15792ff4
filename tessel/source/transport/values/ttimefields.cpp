/*
 * Splits a time into display fields, joins the fields back into a time, and writes or reads them
 * as text, all driven by one table indexed by format. fromTime takes whole days off clock values,
 * unitsFromValue turns the rest into whole sub-units, and division by the row's moduli yields the
 * fields; toTime runs backwards through valueFromUnits. The flags steer the split, so a caller
 * sets them before fromTime, while parseText takes them as an argument. The second half keeps the
 * process-wide format names and the display flag word, which getShownRange reads to decide whether
 * subframes are written.
 */
#include "transport/values/ttimefields.h"

#include "transport/time/isignaturetrack.h"
#include "transport/time/ttime.h"

#include "gui/preferences/gpreferencevalue.h"
#include "base/strings/utranslator.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

#include <atomic>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

struct FieldRow
{
    // The number of values the field runs through before the field on its left goes up by one.
    // fromTime and toTime stop short of field 0 in clock rows, so the 99 given there for days
    // limits nothing.
    int64 modulus;
    const char* separator;
    int32 width;
};

struct FormatRow
{
    int32 count;
    FieldRow fields[TTimeFields::kMaxFields];
};

constexpr int64 kOpen = TTimeFields::kUnbounded;

constexpr FormatRow clockRow(int64 frames, const char* clock, const char* beforeFrames)
{
    return {
        6,
        {{99, " ", 2}, {24, clock, 2}, {60, clock, 2}, {60, beforeFrames, 2}, {frames, ".", 2}, {80, "", 2}}};
}

// Indexed by the domain type number, so the order is fixed: rowOf, the range tests and the
// switches on literal numbers below rely on it, and formatNames keeps the same order.
const FormatRow kRows[16] = {
    {4, {{kOpen, ".", 5}, {16, ".", 2}, {4, ".", 2}, {4, "", 3}}},
    {5, {{99, " ", 2}, {24, ":", 2}, {60, ":", 2}, {60, ".", 2}, {1000, "", 3}}},
    clockRow(24, ":", ":"),
    clockRow(25, ":", ":"),
    clockRow(30, ":", ":"),
    clockRow(30, ":", ":"),
    clockRow(30, ":", ";"),
    clockRow(30, ":", ";"),
    {2, {{kOpen, "'", 6}, {40, "", 2}}},
    {3, {{kOpen, "+", 6}, {16, ":", 2}, {4, "", 1}}},
    {1, {{kOpen, "", 10}}},
    clockRow(60, ".", "."),
    clockRow(24, ".", "."),
    clockRow(25, ".", "."),
    clockRow(60, ".", "."),
    clockRow(60, ".", "."),
};

// A count of 0 makes every index test in the getters fail, so an unknown format yields width 0,
// modulus 1 and an empty separator.
const FormatRow kNoRow = {0, {}};

const FormatRow& rowOf(int32 format)
{
    return format >= 0 && format < 16 ? kRows[format] : kNoRow;
}

bool isClockFormat(int32 format)
{
    return (format >= 1 && format <= 7) || (format >= 11 && format <= 15);
}

// Formats whose last field is a subframe (or a quarter frame of 35 mm).
bool hasSubframes(int32 format)
{
    return (format >= 2 && format <= 7) || format == 9 || (format >= 11 && format <= 15);
}

// Casting a double outside the int64 range is undefined, so such values are pinned first. The
// tests are negated because comparisons with NaN are false: NaN ends up as INT64_MIN instead of
// reaching the cast.
int64 truncated(double value)
{
    if (!(value > -9.2e18)) return INT64_MIN;
    if (!(value < 9.2e18)) return INT64_MAX;
    return static_cast<int64>(value);
}

// Drop-frame labels: two labels skipped at every minute except each tenth.
int64 labelOfFrame(int64 frame)
{
    // Frame 1799 keeps its number as label, frame 1800 becomes 1800 + 2 = 1802. Ten minutes hold
    // 17982 frames and add 18 labels, so frame 17982 is label 18000.
    int64 label = frame;
    int64 rest = frame;
    // An hour holds 107892 frames, yet this step starts at 108001: frames 107892 to 108000 go
    // through six ten-minute steps instead, which add the same 108.
    if (rest >= 108001)
    {
        const int64 hours = (rest - 108001) / 107892 + 1;
        rest -= hours * 107892;
        label += hours * 108;
    }
    if (rest >= 17982)
    {
        const int64 tens = (rest - 17982) / 17982 + 1;
        rest -= tens * 17982;
        label += tens * 18;
    }
    // The first minute of a ten-minute block has all 1800 frames, each of the other nine only
    // 1798; hence the different start and divisor.
    if (rest >= 1800)
    {
        const int64 minutes = (rest - 1800) / 1798 + 1;
        label += minutes * 2;
    }
    return label;
}

// Takes the skipped labels out again with the same three steps, now measured in labels: 108000 to
// the hour, 18000 to ten minutes, 1800 to the minute. Label 1802 needs one minute step and gives
// frame 1800; label 18000 stays below the ten-minute step, needs nine minute steps and gives
// 17982.
int64 frameOfLabel(int64 label)
{
    int64 frame = label;
    if (label >= 108001)
    {
        const int64 hours = (label - 108001) / 108000 + 1;
        label -= hours * 108000;
        frame -= hours * 108;
    }
    if (label >= 18001)
    {
        const int64 tens = (label - 18001) / 18000 + 1;
        label -= tens * 18000;
        frame -= tens * 18;
    }
    if (label >= 1801)
    {
        const int64 minutes = (label - 1801) / 1800 + 1;
        frame -= minutes * 2;
    }
    return frame;
}

} // namespace

void TTimeFields::reset()
{
    format = 1;
    flags = 0;
    std::memset(fields, 0, sizeof(fields));
}

void TTimeFields::setFormat(int32 newFormat)
{
    // With an unchanged format the old fields stay, so a fromTime that returns early, as for a
    // musical time without a signature track, leaves them in place.
    if (newFormat == format) return;
    format = newFormat;
    std::memset(fields, 0, sizeof(fields));
}

int32 TTimeFields::getFieldCount() const
{
    return rowOf(format).count;
}

int32 TTimeFields::getFieldWidth(int32 index) const
{
    return index >= 0 && index < getFieldCount() ? rowOf(format).fields[index].width : 0;
}

int64 TTimeFields::getModulus(int32 index) const
{
    return index >= 0 && index < getFieldCount() ? rowOf(format).fields[index].modulus : 1;
}

const char* TTimeFields::getSeparator(int32 index) const
{
    return index >= 0 && index < getFieldCount() ? rowOf(format).fields[index].separator : "";
}

int64 TTimeFields::getField(int32 index) const
{
    if (!valid(index)) return 0;
    // Raw 0 reads as 1 for bars, beats and sixteenths of a position. In the other direction a
    // shown 0 is stored as -1, a case toTime looks for.
    return countsFromOne(index) ? fields[index] + 1 : fields[index];
}

void TTimeFields::setField(int32 index, int64 shown)
{
    if (!valid(index)) return;
    fields[index] = countsFromOne(index) ? shown - 1 : shown;
}

bool TTimeFields::isNegativeShown() const
{
    if (!isNegative()) return false;
    // A bar shown as -1 is stored as raw 0 with the negative flag, so the shown number has to
    // decide; a test of the raw fields would lose the sign.
    if (format == 0 && !hasFlag(kZeroBased)) return getField(0) > 0;
    for (int32 i = 0; i < getFieldCount(); ++i)
        if (fields[i] != 0) return true;
    return false;
}

void TTimeFields::getShownRange(bool allFields, int32& first, int32& last) const
{
    first = 0;
    last = getFieldCount() - 1;
    if (format == 0 && fields[0] >= 99999) last = getFieldCount() - 2;
    if (hasSubframes(format) &&
        (hasFlag(kHideSubframes) || !(TTimeFormats::getTimeDisplayFlags() & TTimeFormats::kShowSubframes)))
        --last;
    if (allFields) return;
    if (isClockFormat(format) && fields[0] == 0) first = 1;
    // Stops while two fields remain, so half a second still reads 0.500 and not just 500.
    if (hasFlag(kHideLeading))
        while (last - first >= 2 && getField(first) == 0)
            ++first;
}

bool TTimeFields::isLeadingField(int32 index) const
{
    if (format == 0) return false;
    if (isClockFormat(format)) return index >= 2;
    return index >= 1;
}

void TTimeFields::addToField(int32 index, int64 delta)
{
    if (!valid(index)) return;
    if (format == TTimeDomain::kSamples)
    {
        // The field holds a magnitude, so a step up shrinks a negative number: -5 plus 8 is
        // computed as 5 - 8 = -3, which flips the flag and is stored as 3.
        if (isNegative()) delta = -delta;
        fields[0] += delta;
        if (fields[0] == 0) setNegative(false);
        if (fields[0] < 0)
        {
            setNegative(!isNegative());
            fields[0] = -fields[0];
        }
        return;
    }
    // In a negative position the sign belongs to the leading field and the fields after it still
    // count upwards, so their step is reversed only for a zero-based length. A lower field may end
    // up below 0 or past its modulus; for clock formats toTime then borrows or carries a day.
    if (isNegative() && (index == 0 || hasFlag(kZeroBased))) delta = -delta;
    int64 shown = getField(index) + delta;
    if (index == 0 && shown < 0)
    {
        setNegative(!isNegative());
        shown = -shown;
    }
    setField(index, shown);
}

int64 TTimeFields::unitsFromValue(double value) const
{
    switch (format)
    {
    case 1:
        // The small addition lifts products that land just under a whole number: 1.005 * 1000 is
        // 1004.9999999999999 in a double and would otherwise lose a millisecond.
        return truncated(value * 1000.0 + 0.0001);
    case 6:
    case 7:
    {
        double whole = std::floor(value);
        int64 subframe = truncated((value - whole) * 80.0 + 0.0001);
        int64 frame = truncated(whole);
        // A fraction such as 0.9999999 comes to 80 subframes. It must move on to the next frame
        // before the labelling, or frame 1799 would run into the skipped label 1800 instead of
        // reaching 1802.
        if (subframe >= 80)
        {
            subframe = 0;
            ++frame;
        }
        return labelOfFrame(frame) * 80 + subframe;
    }
    case 0:
    case 8:
    case 9:
    case 10:
        return truncated(value + 0.0001);
    default:
        if (hasSubframes(format)) return truncated(value * 80.0 + 0.0001);
        return truncated(value + 0.0001);
    }
}

double TTimeFields::valueFromUnits(int64 units) const
{
    switch (format)
    {
    case 1:
        return static_cast<double>(units) / 1000.0;
    case 6:
    case 7:
        return static_cast<double>(frameOfLabel(units / 80)) + static_cast<double>(units % 80) / 80.0;
    case 0:
    case 8:
    case 9:
    case 10:
        return static_cast<double>(units);
    default:
        if (hasSubframes(format)) return static_cast<double>(units) / 80.0;
        return static_cast<double>(units);
    }
}

void TTimeFields::fromTime(const TTime& time)
{
    // Only the negative flag is reset here; kZeroBased is read further down and has to be right
    // before the call.
    setFormat(time.domain.getType());
    setNegative(false);
    double value = time.value;
    const int32 count = getFieldCount();

    if (format == TTimeDomain::kMusical)
    {
        Veltraxon::ISignatureTrack* signature = time.domain.getSignatureTrack();
        if (!signature) return;
        // Rounded to the nearest tick: the track counts bars, beats and ticks
        // upwards from the start of the bar (before 0 too), and the tick is
        // truncated, so half a tick is added on either side of 0.
        Veltraxon::BarBeatPosition position;
        if (!signature->getBarInfo(value + 0.499999, position)) return;
        // A sixteenth has 120 ticks: tick 250.7 gives 2 sixteenths and 10 ticks.
        fields[3] = truncated(std::fmod(position.tick, 120.0));
        fields[2] = truncated(std::floor(position.tick) / 120.0);
        fields[1] = position.beat;
        fields[0] = position.bar;
        if (position.bar < 0)
        {
            fields[0] = -position.bar;
            setNegative(true);
        }
        return;
    }
    if (format == TTimeDomain::kSamples)
    {
        // Rounds to the nearest sample on both sides of 0: -2.6 becomes 3.1 and is stored as 3
        // with the flag. -0.3 leaves 0 with the flag, which isNegativeShown passes over.
        if (value < 0.0)
        {
            fields[0] = truncated(0.5 - value);
            setNegative(true);
        }
        else
            fields[0] = truncated(value + 0.5);
        return;
    }
    if (count == 0) return;

    bool anySet = false;
    if (format == TTimeDomain::kFilm16mm || format == TTimeDomain::kFilm35mm)
    {
        if (value < 0.0)
        {
            value = -value;
            setNegative(true);
        }
        int64 units = unitsFromValue(value);
        // The fields come off from the right: 85 frames of 16 mm film give 85 % 40 = 5 frames and
        // 2 feet.
        for (int32 i = count - 1; i >= 0; --i)
        {
            const int64 modulus = getModulus(i);
            fields[i] = units % modulus;
            units /= modulus;
            anySet = anySet || fields[i] != 0;
        }
        if (!anySet) setNegative(false);
        return;
    }

    // Clock and time code.
    const double day = TTimeDomain::unitsPerDay(format, time.domain);
    int64 days = 0;
    if (hasFlag(kZeroBased))
    {
        if (value < 0.0)
        {
            value = -value;
            setNegative(true);
        }
        if (value >= day) days = truncated(value / day);
    }
    else
    {
        // A negative position counts back in whole days while the time of day keeps running
        // forwards. With a day of 86400 seconds, -1 truncates to day 0, steps down to day -1 and
        // leaves 86399, which is 23:59:59.
        if (value < 0.0 || value >= day) days = truncated(value / day);
        if (value < 0.0)
        {
            setNegative(true);
            if (std::fabs(value - static_cast<double>(days) * day) > 0.001) --days;
        }
    }
    value -= static_cast<double>(days) * day;
    if (value < 0.0) value = 0.0; // a whole negative day within the tolerance
    int64 units = unitsFromValue(value);
    for (int32 i = count - 1; i >= 1; --i)
    {
        const int64 modulus = getModulus(i);
        fields[i] = units % modulus;
        units /= modulus;
    }
    // Rounding up to a whole day carries into the days.
    days += units;
    fields[0] = days < 0 ? -days : days;
    for (int32 i = 0; i < count; ++i)
        anySet = anySet || fields[i] != 0;
    // A value like -0.00000001 sets the flag but leaves nothing in the fields, and zero must not
    // carry a sign.
    if (!anySet) setNegative(false);
}

void TTimeFields::toTime(TTime& time) const
{
    if (time.domain.getType() != format) return;
    const int32 count = getFieldCount();

    if (format == TTimeDomain::kMusical)
    {
        Veltraxon::ISignatureTrack* signature = time.domain.getSignatureTrack();
        if (!signature) return;
        int64 beat = fields[1];
        int64 sixteenths = fields[2] * 120;
        // A typed 0 arrives here as -1. In the sixteenths alone it goes back one sixteenth from
        // the beat; in both beats and sixteenths it means the start of the bar.
        if (fields[2] == -1)
        {
            sixteenths = -120;
            if (fields[1] == -1)
            {
                sixteenths = 0;
                beat = 0;
            }
        }
        const int64 bar = isNegative() ? -fields[0] : fields[0];
        time.value =
            signature->barToPpq(bar, static_cast<int32>(beat), static_cast<double>(sixteenths + fields[3]));
        return;
    }
    if (format == TTimeDomain::kSamples)
    {
        time.value = static_cast<double>(isNegative() ? -fields[0] : fields[0]);
        return;
    }
    if (count == 0) return;

    if (format == TTimeDomain::kFilm16mm || format == TTimeDomain::kFilm35mm)
    {
        int64 units = 0;
        for (int32 i = 0; i < count; ++i)
            units = units * getModulus(i) + fields[i];
        time.value = valueFromUnits(isNegative() ? -units : units);
        return;
    }

    int64 days = isNegative() ? -fields[0] : fields[0];
    int64 units = 0;
    for (int32 i = 1; i < count; ++i)
        units = units * getModulus(i) + fields[i];
    // The length of a day in sub-units, 86400000 for milliseconds. For drop-frame formats it is
    // counted in labels, so the carry and the borrow below have to come before valueFromUnits.
    int64 dayUnits = 24;
    for (int32 i = 2; i < count; ++i)
        dayUnits *= getModulus(i);
    const bool zeroBased = hasFlag(kZeroBased);
    double value = 0.0;
    if (!zeroBased && units >= dayUnits)
    {
        ++days;
        units -= dayUnits;
    }
    // addToField can leave a field below 0. Hour -1 on day 0 gives -3600000 milliseconds: a
    // position borrows a day and becomes 23:00 of day -1, a length becomes minus one hour.
    if (units < 0)
    {
        if (zeroBased)
            value = -valueFromUnits(-units);
        else
        {
            --days;
            value = valueFromUnits(units + dayUnits);
        }
    }
    else
        value = valueFromUnits(units);
    if (zeroBased && isNegative()) value = -value;
    time.value = value + static_cast<double>(days) * TTimeDomain::unitsPerDay(format, time.domain);
}

void TTimeFields::writeText(Veltraxon::String& out, bool compact) const
{
    char text[160];
    if (format == TTimeDomain::kSamples)
    {
        std::snprintf(text, sizeof(text), isNegativeShown() ? "-%04lld" : "%04lld",
                      static_cast<long long>(fields[0]));
        out.assign(text);
        return;
    }
    // Written from the right end leftwards.
    char* const end = text + sizeof(text) - 1;
    *end = 0;
    char* cursor = end;
    int32 first = 0;
    int32 last = -1;
    getShownRange(format == TTimeDomain::kMusical, first, last);
    // Digits are copied from the low end, so a number wider than its field loses its high digits;
    // only the first written field widens to fit. 3661.5 seconds come out as 1:01:01.500.
    for (int32 i = last; i >= first && i >= 0; --i)
    {
        const int64 shown = getField(i);
        char number[32];
        const int digits = std::snprintf(number, sizeof(number), "%lld", static_cast<long long>(shown));
        int32 width = getFieldWidth(i);
        if (i == first && digits > width) width = digits;
        for (int32 k = 0; k < width; ++k)
        {
            if (k < digits)
                *--cursor = number[digits - 1 - k];
            else if (i == first || (format == TTimeDomain::kMusical && compact))
                break;
            else
                *--cursor = shown < 0 ? ' ' : '0';
        }
        if (i > first)
        {
            const char* separator = getSeparator(i - 1);
            for (size_t k = std::strlen(separator); k > 0; --k)
                *--cursor = separator[k - 1];
        }
    }
    // An unknown format has no first field to sign, and a first field that is itself below 0 has
    // already written its minus.
    if (isNegativeShown() && first <= last && getField(first) >= 0) *--cursor = '-';
    out.assign(cursor);
}

bool TTimeFields::parseText(const char16* input, uint16 newFlags)
{
    if (!input || !*input) return false;
    // The fields and flags are replaced before getShownRange is asked below, because it looks at
    // both; a bar number left from earlier could cut off the ticks.
    std::memset(fields, 0, sizeof(fields));
    flags = newFlags;
    const char16* text = input;
    bool negative = false;
    if (*text == u'-')
    {
        negative = true;
        ++text;
    }
    const int32 length = static_cast<int32>(std::char_traits<char16>::length(text));
    auto isDigit = [&](int32 at) { return at >= 0 && at < length && text[at] >= u'0' && text[at] <= u'9'; };

    if (format == TTimeDomain::kSamples)
    {
        int64 total = 0;
        // Characters that are not digits are passed over, so 44,100 reads as 44100. Once the total
        // nears the int64 limit further digits are dropped.
        for (int32 i = 0; i < length; ++i)
            if (isDigit(i) && total < INT64_MAX / 10 - 10) total = total * 10 + (text[i] - u'0');
        fields[0] = total;
    }
    else if (format == TTimeDomain::kMusical)
    {
        int32 first = 0;
        int32 last = 0;
        getShownRange(true, first, last);
        int32 at = 0;
        // Bars are read from the left: 5.2 is bar 5, beat 2, and the fields not typed stay at raw
        // 0, the start of that beat.
        for (int32 i = first; i <= last && at < length; ++i)
        {
            int64 shown = 0;
            for (int32 k = 0; k < getFieldWidth(i) && isDigit(at); ++k, ++at)
                shown = shown * 10 + (text[at] - u'0');
            setField(i, shown);
            if (at < length && !isDigit(at)) ++at;
        }
    }
    else
    {
        int32 first = 0;
        int32 last = -1;
        getShownRange(true, first, last);
        int32 at = length - 1;
        // Clock and film text is read from the right, so short input fills the smallest fields:
        // 1:30 in the seconds format is 1 second and 30 milliseconds. Separators may be missing,
        // since the field widths cut the digits: 123456 is 1 minute and 23.456 seconds.
        for (int32 i = last; i >= first && at >= 0; --i)
        {
            int64 shown = 0;
            int64 scale = 1;
            for (int32 k = 0; k < getFieldWidth(i) && isDigit(at); ++k, --at)
            {
                shown += (text[at] - u'0') * scale;
                scale *= 10;
            }
            setField(i, shown);
            if (at >= 0 && !isDigit(at)) --at;
        }
    }
    if (negative) setNegative(true);
    return true;
}

namespace TTimeFormats
{
namespace
{
UTranslatedString formatNames[16] = {
    UTranslatedString(u"Bars+Beats"),       UTranslatedString(u"Seconds"),
    UTranslatedString(u"24 fps"),           UTranslatedString(u"25 fps"),
    UTranslatedString(u"29.97 fps"),        UTranslatedString(u"30 fps"),
    UTranslatedString(u"29.97 dfps"),       UTranslatedString(u"30 dfps"),
    UTranslatedString(u"Feet+Frames 16mm"), UTranslatedString(u"Feet+Frames 35mm"),
    UTranslatedString(u"Samples"),          UTranslatedString(u"%d fps (User)"),
    UTranslatedString(u"23.9 fps"),         UTranslatedString(u"24.9 fps"),
    UTranslatedString(u"59.9 fps"),         UTranslatedString(u"60 fps"),
};
UTranslatedString timecodeText(u"Timecode");
UTranslatedString userRateText(u"User Definable Framerate");
UTranslatedString feetFromStartText(u"Feet'n'Frames Count from Project Start");
UTranslatedString subframesText(u"Show Timecode Subframes");

std::atomic<uint32> displayFlags{kFeetFromProjectStart};

// The user rate's name, formatted again only when the rate changes.
struct UserRateName
{
    int32 rate = -1;
    Veltraxon::String text;
};
UserRateName userRateName;

// One switch per display flag; the value's tag names the flag.
void preferenceChanged(UValue* value, int32 direction)
{
    // A null value gets -1 because 0 is the tag of the subframes switch; it matches neither tag
    // and returns before the value is used.
    const int32 tag = value ? value->getTag() : -1;
    const uint32 bit =
        tag == kSubframesSwitch ? kShowSubframes : (tag == kFeetSwitch ? kFeetFromProjectStart : 0);
    if (!bit) return;
    const uint32 flags = getTimeDisplayFlags();
    if (direction == GPreferenceValue::kReadState)
        value->setValue((flags & bit) != 0 ? 1 : 0);
    else
        setTimeDisplayFlags(value->getValue() != 0 ? (flags | bit) : (flags & ~bit));
}
} // namespace

const char16* getFormatName(int32 type)
{
    if (type < 0 || type > 15) return u"";
    if (type == TTimeDomain::kUserFrames)
    {
        const int32 rate = TTimeDomain::getUserFrameRate();
        if (rate != userRateName.rate)
        {
            userRateName.text.printf(formatNames[type].getText(), static_cast<int>(rate));
            userRateName.rate = rate;
        }
        return userRateName.text.text16();
    }
    return formatNames[type].getText();
}

const char16* getFormatShortName(int32 type)
{
    // The user rate, type 11, is left out and keeps its own name with the number in it.
    if ((type >= 2 && type <= 7) || (type >= 12 && type <= 15)) return timecodeText.getText();
    return getFormatName(type);
}

uint32 getTimeDisplayFlags()
{
    return displayFlags.load(std::memory_order_relaxed);
}

void setTimeDisplayFlags(uint32 flags)
{
    // The exchange hands back the old word, so setting the same flags again redraws nothing.
    if (displayFlags.exchange(flags, std::memory_order_relaxed) == flags) return;
    // Every time on screen may change its form.
    for (int32 i = 0; i < UDesktop::countWindows(); ++i)
        if (UWindow* window = UDesktop::getWindow(i)) window->invalidate();
}

void registerPreference()
{
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager) return;
    (void)userRateText.getText();
    static const char16* const path[] = {u"Transport", timecodeText.getText(), nullptr};
    manager->addPreference(
        new GPreferenceValue(GPreferenceValue::kOnOff, subframesText.getText(), preferenceChanged, kSubframesSwitch),
        path);
    manager->addPreference(
        new GPreferenceValue(GPreferenceValue::kOnOff, feetFromStartText.getText(), preferenceChanged, kFeetSwitch),
        path);
}
} // namespace TTimeFormats
