#pragma once
// The interfaces of the studio offered to components and plug-ins: the device
// list (IDeviceList, and IDeviceList2 with the same operations under its own
// identifier, both answered by the studio), and the device detector that the
// components of the category "Device Detection" implement beside the plug-in
// base interface. The operations keep their published slot order.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IDevice2;

class IDeviceList : public FUnknown
{
public:
    virtual int32 countDevices() = 0;
    // No reference added; null out of range.
    virtual IDevice2* getDevice(int32 index) = 0;
    // Devices whose construction name is the text, exactly.
    virtual int32 countDevicesOfClass(const char8* className) = 0;
    virtual IDevice2* getDeviceOfClass(const char8* className, int32 n) = 0;
    // `number` above 0 numbers the identity and title; `plain` false also
    // hides the device (flag 0x2). Null when nothing was created and added.
    virtual IDevice2* createDeviceByClassID(const TUID classID, int32 number, bool plain) = 0;
    virtual IDevice2* createDevice(const char8* category, const char8* name, int32 number, bool plain) = 0;
    // 0 removed, 1 not removed, 2 no device or one that cannot be removed.
    virtual tresult removeDevice(FUnknown* device) = 0;

    static const FUID iid;

protected:
    ~IDeviceList() = default;
};

class IDeviceList2 : public IDeviceList
{
public:
    static const FUID iid;

protected:
    ~IDeviceList2() = default;
};

// What a device detector says about itself.
struct DeviceDetectorInfo
{
    static constexpr int32 kTextSize = 128;
    char8 category[kTextSize];
    int32 reserved;
    char8 name[kTextSize];
};

class IDeviceDetector : public FUnknown
{
public:
    // kResultOk when the record was filled.
    virtual tresult getInfo(DeviceDetectorInfo& info) = 0;
    // Looks for devices and adds what it finds.
    virtual tresult detect() = 0;

    static const FUID iid;

protected:
    ~IDeviceDetector() = default;
};

} // namespace Veltraxon
