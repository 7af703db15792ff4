/*
 * Converts a variant to text, a real or an integer, choosing the way by the variant's kind. The
 * conversions share no state; the numeric ones narrow 16-bit text to bytes first so that the C
 * scanning functions can read it. Text without a number gives 0, the same as a real 0.
 */
#include "audio/media/mediavariants.h"

#include "base/strings/variant.h"
#include "base/strings/vstring.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace WzMedia
{

namespace
{
// A unit outside ASCII becomes one 0x7f byte, which no number contains, so the digits around it
// are never joined. The text must not be null; both callers check first.
std::string mediaVariantNarrow(const char16* text)
{
    std::string out;
    for (; *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '\x7f');
    return out;
}
} // namespace

bool variantToString(Veltraxon::String& out, const Variant& value)
{
    switch (value.getKind())
    {
    case Variant::kInteger:
        out.printf("%lld", static_cast<long long>(value.intValue));
        return true;
    case Variant::kFloat:
    {
        // Sixteen significant decimals: fewer after the point as the integer
        // part grows, none once it has sixteen digits; 0, negatives and
        // non-finite values have no logarithm of their own to go by.
        const double number = value.floatValue;
        const double magnitude = std::fabs(number);
        int decimals = 16;
        if (std::isfinite(magnitude) && magnitude > 0.0)
        {
            // 250.0 has a logarithm of about 2.4, so digits is 2 and 14 decimals remain: 18
            // characters with the point. 0.5 truncates to 0 and gets 16 decimals.
            const double digits = std::trunc(std::log10(magnitude));
            decimals = digits >= 16.0 ? 0 : digits <= 0.0 ? 16 : 16 - static_cast<int>(digits);
        }
        char text[400];
        std::snprintf(text, sizeof text, "%.*f", decimals, number);
        // Eighteen characters, cutting decimals only (a sign takes one).
        std::string made(text);
        const size_t point = made.find('.');
        // -0.5 prints as 19 characters and loses its last decimal here. Without a point the text
        // stays whole, since a cut would change the number's size.
        if (point != std::string::npos && point < 18 && made.size() > 18) made.resize(18);
        out.assign(made.c_str());
        return true;
    }
    default:
        return out.fromVariant(value);
    }
}

double variantToDouble(const Variant& value)
{
    switch (value.getKind())
    {
    case Variant::kInteger:
        return static_cast<double>(value.intValue);
    case Variant::kFloat:
        return value.floatValue;
    case Variant::kString8:
        return value.string8 ? std::strtod(value.string8, nullptr) : 0.0;
    case Variant::kString16:
    {
        if (!value.string16) return 0.0;
        const std::string text = mediaVariantNarrow(value.string16);
        // Parses from each position until one succeeds: "Take 5" gives 5 here but 0 as 8-bit text,
        // where only the start counts. A sign is met before its digits, so "T-3" gives -3.
        for (size_t at = 0; at < text.size(); ++at)
        {
            double number = 0.0;
            int used = 0;
            if (std::sscanf(text.c_str() + at, "%lf%n", &number, &used) == 1 && used > 0) return number;
        }
        return 0.0;
    }
    default:
        return 0.0;
    }
}

int64 variantToInt64(const Variant& value)
{
    switch (value.getKind())
    {
    case Variant::kInteger:
        return value.intValue;
    case Variant::kFloat:
    {
        const double number = value.floatValue;
        // Out of range (and NaN) has no integer: 0 rather than undefined.
        if (!(number > -9.2e18 && number < 9.2e18)) return 0;
        return static_cast<int64>(number);
    }
    case Variant::kString8:
        // The result is narrowed to 32 bits, so a larger number does not come through whole; the
        // 16-bit branch below reads 64 bits.
        return value.string8 ? static_cast<int64>(static_cast<int32>(std::strtol(value.string8, nullptr, 10))) : 0;
    case Variant::kString16:
    {
        if (!value.string16) return 0;
        const std::string text = mediaVariantNarrow(value.string16);
        for (size_t at = 0; at < text.size(); ++at)
        {
            long long number = 0;
            int used = 0;
            if (std::sscanf(text.c_str() + at, "%lld%n", &number, &used) == 1 && used > 0) return number;
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace WzMedia
