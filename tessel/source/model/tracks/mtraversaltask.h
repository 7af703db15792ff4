#pragma once
// MTraversalTask, what a walk over tracks hands each track to. The answer
// steers the walk: go on into the track, stop, skip the track, or skip its own
// content but still enter its automation.

#include "base/object/ftypes.h"

class MContext;
class MEvent;

class MTraversalTask
{
public:
    enum Answer : int32
    {
        kEnter = 0,
        kStop = 1,
        kSkip = 2,
        kAutomationOnly = 3,
    };

    virtual ~MTraversalTask() = default;
    // The context is the walk's context of the track's level, or null.
    virtual int32 visit(MEvent* track, MContext* context) = 0;
};
