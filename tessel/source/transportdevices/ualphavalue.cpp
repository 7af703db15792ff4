/*
 * Steps a bounded integer by one or by a given amount, passing each result to setValueAndUpdate.
 */
#include "transportdevices/ualphavalue.h"

void UAlphaValue::decrement()
{
    const int32 value = getValue();
    setValueAndUpdate(value == getMin() ? getMax() : value - 1);
}

void UAlphaValue::increment()
{
    const int32 value = getValue();
    setValueAndUpdate(value == getMax() ? getMin() : value + 1);
}

void UAlphaValue::decrementBy(int32 step)
{
    // 64-bit arithmetic keeps the subtraction from overflowing near the int32 limits.
    const int64 minimum = getMin();
    const int64 maximum = getMax();
    int64 value = static_cast<int64>(getValue()) - step;
    if (value < minimum) value = maximum - (minimum - value);
    if (value < minimum) value = minimum;
    setValueAndUpdate(static_cast<int32>(value));
}

void UAlphaValue::incrementBy(int32 step)
{
    const int64 minimum = getMin();
    const int64 maximum = getMax();
    int64 value = static_cast<int64>(getValue()) + step;
    if (value > maximum) value = minimum + (value - maximum);
    // Catches steps longer than the range: with 0 to 9, value 2 and step 30, 32 becomes 23, then
    // 9.
    if (value > maximum) value = maximum;
    setValueAndUpdate(static_cast<int32>(value));
}
