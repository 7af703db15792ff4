#pragma once
// IPlaySelection: a view whose selection spans a time range the transport can
// play around ("Play Selection Range", "Preroll to Selection Start", ...).
// The event views answer it with the time range of their current selection.

#include "base/object/ftypes.h"

class GAction;

class IPlaySelection
{
public:
    // The span in global seconds; false when there is nothing to play.
    virtual bool getPlayRange(double& start, double& end) = 0;

protected:
    ~IPlaySelection() = default;
};

// The "Transport" play commands around a view's play range, on the global
// transport. 1 done (or available), 0 not one of them or nothing to play.
int32 playAroundSelection(IPlaySelection* view, GAction* action, bool checkOnly);
