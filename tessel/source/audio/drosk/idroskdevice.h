#pragma once
// The driver device face the audio device's set-up page asks of a device:
// its control panel, latencies, clock sources and direct monitoring. The
// driver manager's devices (PDroskDevice) answer it from our driver layer;
// the page queries it anew for each use and releases it afterwards. The
// functions keep their slot order after the three of FUnknown; the slots the
// page does not use answer kResultFalse.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IDroskDevice : public FUnknown
{
public:
    virtual tresult reserved1() = 0;
    virtual tresult reserved2() = 0;
    virtual tresult reserved3() = 0;
    virtual tresult openControlPanel() = 0;
    // Samples; 0 on success.
    virtual tresult getLatencies(int64& inputLatency, int64& outputLatency) = 0;
    virtual tresult reserved4() = 0;
    virtual tresult reserved5() = 0;
    virtual int32 getClockSourceCount() = 0;
    // 0 on success; `name` holds at most 128 characters with the end.
    virtual tresult getClockSourceName(int32 index, char16 name[128]) = 0;
    virtual int32 getCurrentClockSource() = 0;
    virtual tresult setClockSource(int32 index) = 0;
    virtual bool canDirectMonitor() = 0;
    virtual tresult setDirectMonitor(bool on) = 0;
    virtual bool isDirectMonitorOn() = 0;

    static const FUID iid;

protected:
    ~IDroskDevice() = default;
};

} // namespace Veltraxon
