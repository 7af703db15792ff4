#pragma once
// PDroskDeviceValue, the choice of an audio device as a menu value: "No
// Driver" (tag -1), a separator (tag -1000), then the driver manager's device
// names (tags 0 to n - 1). Its value is the chosen tag.

#include "gui/values/umenuvalue.h"

class PDroskDeviceValue : public UMenuValue
{
    CM_DECLARE_CLASS_NO_RECORD(PDroskDeviceValue, UMenuValue)

    static constexpr int32 kNoDevice = -1;
    static constexpr int32 kSeparator = -1000;

    // Preselects the name of the manager's child device at `deviceIndex`;
    // -1 when there is no such device or the driver does not list its name.
    explicit PDroskDeviceValue(int32 deviceIndex);
    PDroskDeviceValue(const PDroskDeviceValue& other) = default;

    void buildMenu() override;
    // Follows the drivers (the settings page calls it on every idle pass):
    // the menu is made again only when its item count no longer fits them,
    // so that an open menu keeps its items while nothing changed; then the
    // value shows the driver named like the device (unchanged when none is),
    // and "No Driver" when the device index names no device. A negative
    // index leaves the value to its owner.
    void refresh();
    int32 getDeviceIndex() const { return deviceIndex; }
    // The user opens the list: the driver lists its devices anew first, so
    // that one plugged in or started since shows (nothing probes meanwhile);
    // then the refresh rule.
    void prepareMenu() override;

private:
    int32 deviceIndex = kNoDevice;
};
