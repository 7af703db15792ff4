/*
 * Stores a fraction and signals changes and edits of it. Plain stores go through `setFraction`,
 * which normalises, compares and notifies; edits go through `editFraction`, which wraps that store
 * and then signals the edit. Text, the packed integer and the step operations all end in one of
 * these two, so `normalize` sees what they bring in.
 */
#include "base/values/urationalvalue.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

CM_IMPLEMENT_CLASS(URationalValue, UValue, 1);

namespace
{

// The last comma of a number text stands for the point.
void commaToPoint(std::string& text)
{
    if (const size_t comma = text.rfind(','); comma != std::string::npos) text[comma] = '.';
}

// The "%lf" scan from the first position that gives a number, else `fallback`;
// truncated towards zero and clamped to 32 bits.
int32 readPart(const std::string& text, double fallback)
{
    double read = fallback;
    for (size_t start = 0; start < text.size(); ++start)
        if (std::sscanf(text.c_str() + start, "%lf", &read) == 1) break;
    // The scan also accepts "nan", which has no integer; the 0 given here is turned into 1 by
    // `normalize`.
    if (std::isnan(read)) return 0;
    if (read <= -2147483648.0) return INT32_MIN;
    if (read >= 2147483647.0) return INT32_MAX;
    return static_cast<int32>(read);
}

} // namespace

void URationalValue::normalize(int32& newNumerator, int32& newDenominator) const
{
    if (newDenominator == 0) newDenominator = 1;
    if (newNumerator == 0)
    {
        newNumerator = 1;
        return;
    }
    if (newDenominator < 0 && isPositiveOnly())
    {
        newDenominator = 1;
        return;
    }
    if (newNumerator < 0 && isPositiveOnly()) newNumerator = 1;
}

void URationalValue::setFraction(int32 newNumerator, int32 newDenominator)
{
    normalize(newNumerator, newDenominator);
    if (newNumerator == numerator && newDenominator == denominator) return;
    numerator = newNumerator;
    denominator = newDenominator;
    notifyChanged();
}

void URationalValue::getFraction(int32& outNumerator, int32& outDenominator) const
{
    outNumerator = numerator;
    outDenominator = denominator;
}

void URationalValue::editFraction(int32 newNumerator, int32 newDenominator)
{
    // Read before the store, so `signalEditSince` can tell whether the store already sent a
    // notice.
    const uint32 before = noticesSent();
    setFraction(newNumerator, newDenominator);
    signalEditSince(before);
}

void URationalValue::setValue(int32 packed)
{
    // 0x00030004 gives 3/4: 3 from the upper half, 4 from the lower bits.
    setFraction(packed >> 16, packed & 0x7FFF);
}

int32 URationalValue::getValue() const
{
    // In unsigned arithmetic: a negative numerator shifts without overflow.
    return static_cast<int32>((static_cast<uint32>(numerator) << 16) | static_cast<uint32>(denominator));
}

void URationalValue::increment()
{
    if (numerator < INT32_MAX) editFraction(numerator + 1, denominator);
}

void URationalValue::decrement()
{
    // From 1 the step gives 0, which `normalize` here puts back to 1: nothing is stored, yet the
    // edit is signalled.
    if (numerator > INT32_MIN) editFraction(numerator - 1, denominator);
}

// Another fraction is copied in full, without the 15-bit limit of the packed form. Other values go
// through their integer, which is unpacked: a plain 5 has numerator 0 and becomes 1/5.
void URationalValue::copyValueFrom(const UValue& other)
{
    if (other.isA("URationalValue"))
    {
        const auto& ratio = static_cast<const URationalValue&>(other);
        editFraction(ratio.getNumerator(), ratio.getDenominator());
    }
    else
        editValue(other.getValue());
}

void URationalValue::toString(Veltraxon::String& out) const
{
    // The magnitudes in 64 bits: that of INT32_MIN does not fit in 32.
    const int64 top = numerator;
    const int64 bottom = denominator;
    const bool sameSign = (top >= 0) == (bottom >= 0);
    char text[64];
    std::snprintf(text, sizeof(text), sameSign ? "%lld/%lld" : "-%lld/%lld",
                  static_cast<long long>(std::llabs(top)), static_cast<long long>(std::llabs(bottom)));
    out.assign(text);
}

void URationalValue::fromString(const char16* text)
{
    if (!text) return;
    std::string copy;
    for (const char16* c = text; *c; ++c)
        copy.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
    // The last slash divides the text: "1/2/4" reads 1 from "1/2" and 4 from the rest, so 1/4.
    // "3,7/4" reads 3.7 and is cut to 3/4.
    const size_t slash = copy.rfind('/');
    std::string top = slash == std::string::npos ? copy : copy.substr(0, slash);
    commaToPoint(top);
    const int32 readNumerator = readPart(top, 0.0);
    int32 readDenominator = 1;
    if (slash != std::string::npos)
    {
        std::string bottom = copy.substr(slash + 1);
        commaToPoint(bottom);
        readDenominator = readPart(bottom, 1.0);
    }
    editFraction(readNumerator, readDenominator);
}
