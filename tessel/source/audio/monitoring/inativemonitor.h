#pragma once
// What the direct-monitoring manager asks of the operator that adds a track's
// live input in software: how long that path delays the signal, and switching
// it. Both answer seconds.

#include "base/object/funknown.h"

namespace Veltraxon
{

class INativeMonitor : public FUnknown
{
public:
    // The delay of the software monitoring path.
    virtual double getMonitorDelay() = 0;
    // Asks for monitoring on or off; answers how long until the change is heard.
    virtual double setMonitoring(bool on) = 0;

    static const FUID iid;

protected:
    ~INativeMonitor() = default;
};

} // namespace Veltraxon
