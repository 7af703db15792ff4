#pragma once
// The scripted time of the controls' tracking loops: a fake clock the
// controller reads, and a timeline that advances it by 10 ms on each idle
// pass and runs the step due then (pointer moves, button releases ...).

#include "base/messages/fmessage.h"
#include "base/object/cmobject.h"

#include <functional>

namespace ControlTesting
{

inline int64 fakeNow = 0;
inline int64 fakeClock()
{
    return fakeNow;
}

class Timeline : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        fakeNow += 10;
        ++passes;
        if (step) step(passes);
        return true;
    }
    std::function<void(int)> step;
    int passes = 0;
};

} // namespace ControlTesting
