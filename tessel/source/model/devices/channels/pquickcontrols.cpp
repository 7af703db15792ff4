/*
 * Holds eight integer controls and finds them by path or by index, answering null for whatever
 * lies outside the range.
 */
#include "model/devices/channels/pquickcontrols.h"

#include <cstring>

PQuickControls::PQuickControls() = default;

PQuickControls::PQuickControls(const PQuickControls& other) : FController(other), controls(other.controls) {}

UValue* PQuickControls::findValue(const char8* path)
{
    static constexpr const char8* kPrefix = "QuickControl";
    const std::size_t prefix = std::strlen(kPrefix);
    if (!path || std::strncmp(path, kPrefix, prefix) != 0) return nullptr;
    const char8* digit = path + prefix;
    // Exactly one digit 1-8.
    if (digit[0] < '1' || digit[0] > '0' + kCount || digit[1] != 0) return nullptr;
    // "QuickControl3" gives index 2; "QuickControl12" has already been refused for its second
    // digit.
    return getControl(digit[0] - '1');
}

UIntValue* PQuickControls::getControl(int32 index)
{
    return index >= 0 && index < kCount ? &controls[std::size_t(index)] : nullptr;
}
