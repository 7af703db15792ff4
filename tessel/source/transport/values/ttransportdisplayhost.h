#pragma once
// What the time values and the scrub clock ask of the transport device, which
// sits above them (it is a device of the model). The device installs itself
// here when it is made and removes itself before it goes; without a host the
// offsets are 0 and there is no display-format object or running display.
//
// The scrub clock asks for the running display from the transport's wake-up
// thread, so a host answers getRunningDisplayTime from any thread.

#include "base/object/ftypes.h"

#include <atomic>

class CmObject;
class TTime;

class TTransportDisplayHost
{
public:
    // Added to linear times before they are shown: the display start time
    // minus its reference time.
    virtual TTime getDisplayTimeOffset() = 0;
    // Added to the bar number of musical displays.
    virtual int32 getDisplayBarOffset() = 0;
    // The object that tells its dependents 1 when the transport's display
    // format changes and 2 when it goes; null when there is none.
    virtual CmObject* getDisplayFormatObject() = 0;
    // The running position the transport shows while playing or winding;
    // false when there is no such display.
    virtual bool getRunningDisplayTime(TTime& time) = 0;

    // The host must stay valid while installed; null removes it.
    static void install(TTransportDisplayHost* host);
    static TTransportDisplayHost* get() { return installed.load(); }

protected:
    ~TTransportDisplayHost() = default;

private:
    static inline std::atomic<TTransportDisplayHost*> installed{nullptr};
};
