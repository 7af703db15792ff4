/*
 * Formats text and reads numbers under a private "C" locale. The UTF-16 formatter walks its format
 * once, parses each directive into a small record and fetches the matching argument. Numbers are
 * handed to the C library through a rebuilt narrow pattern, while text and padding are written
 * directly. All output goes through a sink that stores what fits and counts the rest, so the full
 * length is known even when the buffer is short or absent. The number readers pass the same locale
 * handle to the strto functions.
 */
#include "platform/text/cformat.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>
#include <string>
#include <type_traits>

namespace Platform
{
namespace
{

// Created on first use, with the thread-safe initialization of a local static, and kept for the
// life of the process. It is null if newlocale failed, so callers test it.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Switches the calling thread to the "C" locale for the duration of a scope, so
// that the C library's formatting writes '.' whatever the process locale is.
class CLocaleScope
{
public:
    CLocaleScope()
    {
        // uselocale affects the calling thread only and returns the handle that was in force. If
        // there is no "C" locale, previous stays null and the destructor restores nothing.
        if (locale_t c = cLocale()) previous = uselocale(c);
    }
    ~CLocaleScope()
    {
        if (previous) uselocale(previous);
    }
    // A copy would restore the old locale a second time, possibly after another scope had begun.
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous = static_cast<locale_t>(0);
};

// Collects output into a bounded buffer while counting the whole result.
struct Sink
{
    char16_t* buffer;
    std::size_t capacity; // units that may be written, terminator excluded
    std::uint64_t total = 0;

    // total advances even when the unit is dropped, so it can pass capacity; it is both the write
    // position and the length of the whole result.
    void put(char16_t c)
    {
        if (total < capacity) buffer[total] = c;
        ++total;
    }
    // The loop stops at capacity, so a huge width costs no more than the room left. With capacity
    // 4 and total 3, repeating 5 units writes one and leaves total at 8.
    void repeat(char16_t c, std::uint64_t count)
    {
        for (std::uint64_t i = 0; i < count && total + i < capacity; ++i)
            buffer[total + i] = c;
        total += count;
    }
    std::size_t room() const { return total < capacity ? capacity - static_cast<std::size_t>(total) : 0; }
};

enum class Length
{
    None,
    Char,
    Short,
    Long,
    LongLong,
    IntMax,
    Size,
    PtrDiff,
    LongDouble,
};

struct Directive
{
    // Kept as a zero-terminated string to be pasted into the C library's pattern, so at most seven
    // flags are stored.
    char flags[8] = {};
    int flagCount = 0;
    bool leftAlign = false;
    // For width and precision, -1 means not given, which differs from an explicit 0.
    long width = -1;
    long precision = -1;
    Length length = Length::None;
    char16_t conversion = 0;
};

// Reads a decimal number for a width or precision; false when it does not fit
// an int or is followed by '$' (positional arguments are not supported).
bool readNumber(const char16_t*& p, long& value)
{
    // With no digits the result is 0, which is what a lone '.' means as a precision. The limit is
    // tested after each digit, so a long run of digits stops early, and value is set only on
    // success.
    long n = 0;
    while (*p >= u'0' && *p <= u'9')
    {
        n = n * 10 + (*p - u'0');
        if (n > INT_MAX) return false;
        ++p;
    }
    if (*p == u'$') return false;
    value = n;
    return true;
}

// Formats one number directive with the C library into the sink.
template <typename Value>
bool formatNumber(Sink& sink, const Directive& d, const char* lengthText, char conversion, Value value)
{
    // Rebuilds the directive in narrow form: flag '-', width 8, precision 2, "ll" and 'd' give
    // "%-8.2lld". Seven flags and two numbers of at most ten digits leave plenty of the 64 bytes
    // free.
    char pattern[64];
    int used = std::snprintf(pattern, sizeof pattern, "%%%s", d.flags);
    if (d.width >= 0) used += std::snprintf(pattern + used, sizeof pattern - used, "%ld", d.width);
    if (d.precision >= 0) used += std::snprintf(pattern + used, sizeof pattern - used, ".%ld", d.precision);
    std::snprintf(pattern + used, sizeof pattern - used, "%s%c", lengthText, conversion);

    CLocaleScope scope;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The first call only measures. The second writes no more than the sink can take, so a wide
    // field aimed at a small buffer needs no large allocation.
    int needed = std::snprintf(nullptr, 0, pattern, value);
    if (needed < 0) return false;
    char local[512];
    std::string large;
    char* text = local;
    std::size_t keep = std::min<std::size_t>(static_cast<std::size_t>(needed), sink.room());
    if (keep + 1 > sizeof local)
    {
        try
        {
            large.resize(keep + 1);
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        text = large.data();
    }
    std::snprintf(text, keep + 1, pattern, value);
#pragma GCC diagnostic pop
    // Going through unsigned char keeps a byte above 0x7F from being sign-extended into a wrong
    // unit.
    for (std::size_t i = 0; i < keep; ++i)
        sink.put(static_cast<char16_t>(static_cast<unsigned char>(text[i])));
    // Counts the part that was never produced, so total grows by exactly needed.
    sink.total += static_cast<std::uint64_t>(needed) - keep;
    return true;
}

// The type given to va_arg must match what the caller passed after promotion, or later arguments
// are misread; char and short arrive as int and are narrowed here, so 300 under hh becomes 44.
// Each value is then widened to long long, so one "ll" pattern serves them all. args is a
// reference so that the next directive continues where this one stopped.
bool formatSigned(Sink& sink, const Directive& d, std::va_list& args)
{
    long long value;
    switch (d.length)
    {
    case Length::Char:
        value = static_cast<signed char>(va_arg(args, int));
        break;
    case Length::Short:
        value = static_cast<short>(va_arg(args, int));
        break;
    case Length::None:
        value = va_arg(args, int);
        break;
    case Length::Long:
        value = va_arg(args, long);
        break;
    case Length::LongLong:
        value = va_arg(args, long long);
        break;
    case Length::IntMax:
        value = va_arg(args, std::intmax_t);
        break;
    case Length::Size:
        value = va_arg(args, std::make_signed_t<std::size_t>);
        break;
    case Length::PtrDiff:
        value = va_arg(args, std::ptrdiff_t);
        break;
    default:
        return false;
    }
    return formatNumber(sink, d, "ll", d.conversion == u'i' ? 'i' : 'd', value);
}

// Narrowing matters here too: -1 under hh prints as 255, not as a full-width unsigned number.
bool formatUnsigned(Sink& sink, const Directive& d, std::va_list& args)
{
    unsigned long long value;
    switch (d.length)
    {
    case Length::Char:
        value = static_cast<unsigned char>(va_arg(args, unsigned int));
        break;
    case Length::Short:
        value = static_cast<unsigned short>(va_arg(args, unsigned int));
        break;
    case Length::None:
        value = va_arg(args, unsigned int);
        break;
    case Length::Long:
        value = va_arg(args, unsigned long);
        break;
    case Length::LongLong:
        value = va_arg(args, unsigned long long);
        break;
    case Length::IntMax:
        value = va_arg(args, std::uintmax_t);
        break;
    case Length::Size:
        value = va_arg(args, std::size_t);
        break;
    case Length::PtrDiff:
        value = static_cast<unsigned long long>(va_arg(args, std::ptrdiff_t));
        break;
    default:
        return false;
    }
    return formatNumber(sink, d, "ll", static_cast<char>(d.conversion), value);
}

// A float argument arrives as double, and l changes nothing. Only L reads a long double; other
// modifiers fail the format.
bool formatFloat(Sink& sink, const Directive& d, std::va_list& args)
{
    if (d.length == Length::LongDouble)
        return formatNumber(sink, d, "L", static_cast<char>(d.conversion), va_arg(args, long double));
    if (d.length != Length::None && d.length != Length::Long) return false;
    return formatNumber(sink, d, "", static_cast<char>(d.conversion), va_arg(args, double));
}

// Called both before and after the content; alignment decides which call writes. Width 5 with 3
// units of content gives two spaces, in front unless leftAlign is set.
void pad(Sink& sink, const Directive& d, std::uint64_t contentLength, bool before)
{
    if (d.width < 0 || static_cast<std::uint64_t>(d.width) <= contentLength) return;
    if (before == d.leftAlign) return;
    sink.repeat(u' ', static_cast<std::uint64_t>(d.width) - contentLength);
}

void formatText(Sink& sink, const Directive& d, const char16_t* text)
{
    if (!text) text = u"(null)";
    std::uint64_t length = 0;
    // The precision is tested before the unit is read, so text without a terminator is fine if the
    // precision stays within it. Lengths count UTF-16 units, and "(null)" is cut as well:
    // precision 3 gives "(nu".
    while ((d.precision < 0 || length < static_cast<std::uint64_t>(d.precision)) && text[length])
        ++length;
    pad(sink, d, length, true);
    for (std::uint64_t i = 0; i < length; ++i)
        sink.put(text[i]);
    pad(sink, d, length, false);
}

} // namespace

int formatC(char* buffer, std::size_t size, const char* format, std::va_list args)
{
    if (!format) return -1;
    CLocaleScope scope;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    return std::vsnprintf(buffer, size, format, args);
#pragma GCC diagnostic pop
}

int formatUtf16(char16_t* buffer, std::size_t size, const char16_t* format, std::va_list arguments)
{
    if (!format) return -1;
    Sink sink{buffer, size > 0 ? size - 1 : 0};
    // Without a buffer nothing is stored and the call only measures.
    if (!buffer) sink.capacity = 0;
    std::va_list args;
    // Works on a copy, leaving the caller's list where it was. The local also has the real va_list
    // type, which the helpers take by reference; a parameter may have decayed to a pointer.
    va_copy(args, arguments);
    bool ok = true;
    // ok is tested before *p because, after a format ending in '%', the increment has moved p
    // beyond the terminator.
    for (const char16_t* p = format; ok && *p; ++p)
    {
        if (*p != u'%')
        {
            sink.put(*p);
            continue;
        }
        ++p;
        Directive d;
        for (;; ++p)
        {
            if (*p == u'-')
                d.leftAlign = true;
            else if (*p != u'+' && *p != u' ' && *p != u'#' && *p != u'0')
                break;
            if (d.flagCount < 7) d.flags[d.flagCount++] = static_cast<char>(*p);
        }
        if (*p == u'*')
        {
            int w = va_arg(args, int);
            // A negative width means left alignment with its absolute value. The flag goes into
            // both leftAlign, used for text, and flags, used for numbers; INT_MIN is clamped
            // because its absolute value exceeds an int.
            if (w < 0)
            {
                d.leftAlign = true;
                if (d.flagCount < 7) d.flags[d.flagCount++] = '-';
                d.width = w == INT_MIN ? INT_MAX : -static_cast<long>(w);
            }
            else
                d.width = w;
            ++p;
        }
        else if (*p >= u'1' && *p <= u'9' && !readNumber(p, d.width))
        {
            ok = false;
            break;
        }
        if (*p == u'.')
        {
            ++p;
            if (*p == u'*')
            {
                int prec = va_arg(args, int);
                // A negative precision from an argument counts as not given.
                d.precision = prec < 0 ? -1 : prec;
                ++p;
            }
            else if (!readNumber(p, d.precision))
            {
                ok = false;
                break;
            }
        }
        switch (*p)
        {
        case u'h':
            // For a doubled letter p moves once here and once below, ending on the conversion.
            d.length = (p[1] == u'h') ? (++p, Length::Char) : Length::Short;
            ++p;
            break;
        case u'l':
            d.length = (p[1] == u'l') ? (++p, Length::LongLong) : Length::Long;
            ++p;
            break;
        case u'j':
            d.length = Length::IntMax, ++p;
            break;
        case u'z':
            d.length = Length::Size, ++p;
            break;
        case u't':
            d.length = Length::PtrDiff, ++p;
            break;
        case u'L':
            d.length = Length::LongDouble, ++p;
            break;
        default:
            break;
        }
        d.conversion = *p;
        switch (d.conversion)
        {
        case u'd':
        case u'i':
            ok = formatSigned(sink, d, args);
            break;
        case u'u':
        case u'o':
        case u'x':
        case u'X':
            ok = formatUnsigned(sink, d, args);
            break;
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
        case u'a':
        case u'A':
            ok = formatFloat(sink, d, args);
            break;
        case u'p':
            ok = formatNumber(sink, d, "", 'p', va_arg(args, void*));
            break;
        case u'c':
        {
            auto unit = static_cast<char16_t>(va_arg(args, int));
            pad(sink, d, 1, true);
            sink.put(unit);
            pad(sink, d, 1, false);
            break;
        }
        case u's':
        case u'S':
            formatText(sink, d, va_arg(args, const char16_t*));
            break;
        case u'%':
            sink.put(u'%');
            break;
        default:
            ok = false;
            break; // %n, unknown conversions and a format ending in '%'
        }
    }
    va_end(args);
    // Failures leave the loop rather than return, so va_end is reached first. The 64-bit total can
    // pass INT32_MAX during the loop and is judged once here.
    if (!ok || sink.total > static_cast<std::uint64_t>(INT32_MAX)) return -1;
    // With size 4 and the result "hello", the buffer holds "hel", the terminator goes to index 3
    // and the answer is 5.
    if (buffer && size > 0) buffer[std::min<std::uint64_t>(sink.total, sink.capacity)] = 0;
    return static_cast<int>(sink.total);
}

// Text after the number is ignored, so "12abc" reads as 12; end equal to text means no digits were
// found.
bool scanInt64(const char* text, std::int64_t& value)
{
    if (!text || !cLocale()) return false;
    char* end = nullptr;
    long long result = strtoll_l(text, &end, 10, cLocale());
    if (end == text) return false;
    value = result;
    return true;
}

// strtoull accepts a minus sign and negates in unsigned arithmetic, so "-1" reads as the largest
// value.
bool scanUInt64(const char* text, std::uint64_t& value)
{
    if (!text || !cLocale()) return false;
    char* end = nullptr;
    unsigned long long result = strtoull_l(text, &end, 10, cLocale());
    if (end == text) return false;
    value = result;
    return true;
}

// Base 16 also accepts a 0x prefix: "0x1F" and "1F" both give 31.
bool scanHex(const char* text, std::uint64_t& value)
{
    if (!text || !cLocale()) return false;
    char* end = nullptr;
    unsigned long long result = strtoull_l(text, &end, 16, cLocale());
    if (end == text) return false;
    value = result;
    return true;
}

// Only '.' is a decimal point here, so "1,5" reads as 1.
bool scanDouble(const char* text, double& value)
{
    if (!text || !cLocale()) return false;
    char* end = nullptr;
    double result = strtod_l(text, &end, cLocale());
    if (end == text) return false;
    value = result;
    return true;
}

} // namespace Platform
