#pragma once
// The audio device as plug-ins and other components see it: the busy state
// and the choice of driver. Both are offered as host classes while the audio
// device exists.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IAudioDevice : public FUnknown
{
public:
    // 2 (and the old value kept) when the device is busy and the new value
    // is non-zero too; otherwise the value is stored and 0 answered.
    virtual int32 setBusy(int32 value) = 0;

    static const FUID iid;

protected:
    ~IAudioDevice() = default;
};

class IAudioDeviceManager : public FUnknown
{
public:
    // 0 when the named driver is (or becomes) the current one, 1 when it
    // could not be opened; with `showErrors` the failure is shown.
    virtual int32 selectDriver(const char16* name, bool showErrors) = 0;
    // The current driver's own settings panel.
    virtual tresult openControlPanel() = 0;
    // Asked of the current driver as they stand; the driver gives them meaning.
    virtual int32 getClockSource() = 0;
    virtual tresult getLatencies(int64& outputLatency, int64& inputLatency) = 0;

    static const FUID iid;

protected:
    ~IAudioDeviceManager() = default;
};

} // namespace Veltraxon
