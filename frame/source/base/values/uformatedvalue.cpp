/*
 * Writes an integer as text according to a format kind: toString hands the number to formatValue,
 * which picks a printf pattern or one of the specialised formatters. Those can also be called on
 * their own, without a value object. Numbers are printed as ASCII and widened, while unit words go
 * through the global translator and are appended. Text entry has its own path for date-times and
 * otherwise uses the base class.
 */
#include "base/values/uformatedvalue.h"

#include "base/strings/utranslator.h"
#include "base/time/cmdate.h"
#include "base/time/cmtime.h"

#include <cmath>
#include <cstdio>
#include <string>

CM_IMPLEMENT_CLASS(UFormatedValue, UIntValue, 1);

using Veltraxon::String;

namespace
{

const char16* translated(const char16* text)
{
    return UTranslator::global()->translate(text);
}

// Our formats write ASCII only: widened code unit by code unit.
std::u16string widened(const char* text)
{
    std::u16string wide;
    // The cast to unsigned char keeps a byte above 127 from being sign-extended into a wrong code
    // unit.
    for (; *text; ++text)
        wide.push_back(static_cast<unsigned char>(*text));
    return wide;
}

// "%d %s" with a count and a translated word.
std::u16string countWith(int64 count, const char16* word)
{
    char number[32];
    // The blank belongs to the number part, so the word follows directly. The longest 64-bit count
    // takes 20 characters and fits the buffer with the blank and the terminator.
    std::snprintf(number, sizeof(number), "%lld ", static_cast<long long>(count));
    return widened(number) + translated(word);
}

void assign(String& out, const std::u16string& text)
{
    out.assign(text.c_str());
}

} // namespace

UFormatedValue::UFormatedValue(int32 format, int32 minimum, int32 maximum)
    : UIntValue(minimum, maximum), format(format)
{
    // A date-time overrides the given limits, because the signed value carries the bits of an
    // unsigned count of seconds. 3000000000 is kept as -1294967296, which a minimum of 0 would cut
    // off.
    if (format == kDateTime) setRange(INT32_MIN, INT32_MAX);
}

void UFormatedValue::toString(String& out) const
{
    formatValue(out, getValue(), format);
}

void UFormatedValue::fromString(const char16* text)
{
    // The other kinds are read by the base class, whatever units their own text shows.
    if (format != kDateTime) return UIntValue::fromString(text);
    if (!text) return;
    // The moment is the value's own count of seconds, in 32 bits.
    CmTime time(static_cast<uint32>(getValue()));
    time.parse(String(text));
    editValue(static_cast<int32>(time.getSeconds()));
}

void UFormatedValue::formatValue(String& out, int64 value, int32 kind)
{
    char text[64];
    switch (kind)
    {
    case kPlainNumber:
        std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
        out.assign(text);
        return;
    case kSampleRate:
        // 44100 is shown as "44.100 kHz".
        std::snprintf(text, sizeof(text), "%.3f kHz",
                      static_cast<double>(static_cast<float>(value)) / 1000.0);
        out.assign(text);
        return;
    case kChannels:
        formatChannels(out, static_cast<int32>(value));
        return;
    case kBitDepth:
        // A depth of 32 is taken to mean float samples; 24 gives "24 bit".
        if (value == 32)
            out.assign("32 bit float");
        else
        {
            std::snprintf(text, sizeof(text), "%lld bit", static_cast<long long>(value));
            out.assign(text);
        }
        return;
    case kBitRate:
        // The division drops the remainder: 127999 shows as "127 kBit/s".
        std::snprintf(text, sizeof(text), "%lld kBit/s", static_cast<long long>(value / 1000));
        out.assign(text);
        return;
    case kBytes:
        formatBytes(out, static_cast<double>(value));
        return;
    case kDateTime:
        formatDateTime(out, value);
        return;
    case kDuration:
        formatDuration(out, static_cast<int32>(value), true);
        return;
    // An unknown kind leaves out as the caller passed it.
    default:
        return;
    }
}

void UFormatedValue::formatFloat(String& out, double number, int32 precision)
{
    // Large enough for the longest double: 309 digits before the point, 60 after it, the sign, the
    // point and the terminator.
    char text[512];
    if (precision >= 0)
    {
        // Wider precisions add nothing a float holds.
        const int digits = precision > 60 ? 60 : static_cast<int>(precision);
        // A negative number that rounds to zero digits shows no minus sign.
        if (number < 0.0 && -number * std::pow(10.0, digits) < 0.5) number = 0.0;
        std::snprintf(text, sizeof(text), "%.*f", digits, number);
        out.assign(text);
        return;
    }
    // The same rule for the two decimals used here: -0.004 would otherwise print as "-0.00".
    if (number < 0.0 && -number < 0.005) number = 0.0;
    std::snprintf(text, sizeof(text), "%.2f", number);
    std::string shown(text);
    const size_t size = shown.size();
    if (size >= 2 && shown[size - 1] == '0' && shown[size - 2] == '0')
        shown.resize(size - 2);
    else if (size >= 1 && shown[size - 1] == '0')
        shown.resize(size - 1);
    out.assign(shown.c_str());
}

void UFormatedValue::formatBytes(String& out, double bytes)
{
    // Exactly 1024 still counts as bytes, and so does anything negative.
    if (bytes <= 1024.0)
    {
        assign(out, countWith(static_cast<int64>(bytes), u"Bytes"));
        return;
    }
    static const char16* const kUnits[] = {u"KB", u"MB", u"GB"};
    double scaled = bytes / 1024.0;
    int unit = 0;
    // The unit limit keeps the index inside the three names, so larger sizes stay in GB: 5 *
    // 1024^4 bytes give "5120.00 GB". 1536 bytes skip the loop and give "1.50 KB".
    while (scaled > 1024.0 && unit < 2)
    {
        scaled /= 1024.0;
        ++unit;
    }
    char number[512];
    std::snprintf(number, sizeof(number), "%.2f ", scaled);
    assign(out, widened(number) + translated(kUnits[unit]));
}

void UFormatedValue::formatChannels(String& out, int32 count)
{
    // One and two have names of their own; other counts, 0 included, are written out, such as "6
    // Channels".
    if (count == 1)
        out.assign(translated(u"Mono"));
    else if (count == 2)
        out.assign(translated(u"Stereo"));
    else
        assign(out, countWith(count, u"Channels"));
}

void UFormatedValue::formatDuration(String& out, int32 seconds, bool dropSecondsWithHours)
{
    // A full minute is still shown as "60 seconds"; the split into parts starts at 61, which gives
    // "1 minute, 1 second".
    if (seconds <= 60)
    {
        assign(out, countWith(seconds, seconds == 1 ? u"second" : u"seconds"));
        return;
    }
    const int32 hours = seconds / 3600;
    const int32 minutes = (seconds % 3600) / 60;
    int32 rest = seconds % 60;
    // 3661 becomes "1 hour, 1 minute" with the flag and keeps ", 1 second" without it. Seconds are
    // dropped only beside hours, so the text cannot end up empty.
    if (hours && dropSecondsWithHours) rest = 0;
    std::u16string text;
    auto part = [&text](int32 count, const char16* one, const char16* many)
    {
        // Parts of zero are left out, so 3600 is just "1 hour"; the separator goes in only once
        // something precedes it.
        if (!count) return;
        if (!text.empty()) text += u", ";
        text += countWith(count, count == 1 ? one : many);
    };
    part(hours, u"hour", u"hours");
    part(minutes, u"minute", u"minutes");
    part(rest, u"second", u"seconds");
    assign(out, text);
}

void UFormatedValue::formatDateTime(String& out, int64 seconds)
{
    // The cast undoes the signed storage: -1294967296 becomes 3000000000 seconds again.
    const CmTime time(static_cast<uint32>(seconds));
    String date;
    CmDate(time).format(date, 0);
    String clock;
    time.format(clock, false);
    // Both strings are made wide before text16 is read; a null result counts as empty, since
    // building a u16string from null is undefined.
    date.toWideString();
    clock.toWideString();
    std::u16string text(date.text16() ? date.text16() : u"");
    text += u' ';
    text += clock.text16() ? clock.text16() : u"";
    assign(out, text);
}

// The largest unit that is not zero decides the layout: 7325 seconds give "2:02:05", 125 give
// "2:05" and 5 give "5". Leading zeros affect just the first field, as in "02:05"; the later
// fields have two digits either way.
void UFormatedValue::formatTimeCode(String& out, int32 seconds, bool leadingZeros, int32 unitStyle)
{
    const int32 hours = seconds / 3600;
    const int32 minutes = (seconds % 3600) / 60;
    const int32 rest = seconds % 60;
    char text[64];
    int32 largest = rest;
    const char16* one = u"second";
    const char16* many = u"seconds";
    const char* shortUnit = "s";
    if (hours)
    {
        std::snprintf(text, sizeof(text), leadingZeros ? "%.2d:%.2d:%.2d" : "%d:%.2d:%.2d", hours, minutes,
                      rest);
        // Remembered for the unit text, which names the leading field.
        largest = hours, one = u"hour", many = u"hours", shortUnit = "h";
    }
    else if (minutes)
    {
        std::snprintf(text, sizeof(text), leadingZeros ? "%.2d:%.2d" : "%d:%.2d", minutes, rest);
        largest = minutes, one = u"minute", many = u"minutes", shortUnit = "m";
    }
    else
        std::snprintf(text, sizeof(text), leadingZeros ? "%.2d" : "%d", rest);
    std::u16string shown = widened(text);
    // Style 2 adds the translated word, singular when the leading field is 1: 7325 ends in
    // "hours". Style 0 adds nothing, and other styles add the untranslated letter, here "h".
    if (unitStyle == 2)
        shown += u' ', shown += translated(largest == 1 ? one : many);
    else if (unitStyle != 0)
        shown += u' ', shown += widened(shortUnit);
    assign(out, shown);
}
