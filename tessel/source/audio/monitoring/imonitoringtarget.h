#pragma once
// The object of a mixer channel that runs the channel's software monitoring,
// as direct monitoring sees it: told when the hardware takes the channel's
// monitoring over and when it hands it back.

#include "base/object/funknown.h"

namespace Veltraxon
{

class IMonitoringTarget : public FUnknown
{
public:
    // Seconds by which the target must hear earlier than the hardware change
    // that monitoring is its own again.
    virtual double getMonitorLatency() = 0;
    // True: the hardware monitors the channel and the engine keeps its own
    // monitoring off; false: monitoring is the engine's again. Answers the
    // seconds the change needs to be complete.
    virtual double setDirectMonitored(bool direct) = 0;

    static const FUID iid;

protected:
    ~IMonitoringTarget() = default;
};

} // namespace Veltraxon
