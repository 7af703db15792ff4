#pragma once
// Range actions: one range edit run over many tracks. An action is handed to
// the track walker (the root's or a folder's), which visits the tracks; each
// track's edit methods prepare the edit of its own events into the action's
// preparer. In test-only mode the walk stops at the first track that would
// change; in a real run at the first track whose edit fails. Actions live on
// the caller's stack for one walk. GUI thread only.

#include "model/tracks/mtrackwalk.h"

class MCommandPreparer;
struct MBarsRecord;
class MEvent;

// Decides which tracks an action edits.
class MTrackFilter
{
public:
    virtual ~MTrackFilter() = default;
    virtual bool accept(MEvent* track) = 0;
};

class MTrackAction : public MTraversalTask
{
public:
    MTrackAction(MCommandPreparer* preparer, double start, double length, bool testOnly,
                 MTrackFilter* filter = nullptr, bool option = false, int32 extra = 0)
        : preparer(preparer), start(start), length(length), testOnly(testOnly), filter(filter),
          option(option), extra(extra)
    {
    }

    int32 visit(MEvent* event, MContext* parentContext) override;
    // The edit of one track, in a context of the track.
    virtual bool step(MContext* trackContext) = 0;

    MCommandPreparer* preparer;
    // The span, global seconds.
    double start;
    double length;
    // Ask only; the answer at which the walk stops.
    bool testOnly;
    // The answer of the last step.
    bool result = false;
    MTrackFilter* filter;
    // What the option means depends on the action.
    bool option;
    int32 extra;
    // Handed on to the time edits of a bars operation; not held.
    const MBarsRecord* bars = nullptr;
};

// Inserts the span as silence; the option keeps local distances.
class MInsertTimeAction : public MTrackAction
{
public:
    using MTrackAction::MTrackAction;
    bool step(MContext* trackContext) override;
};

// Removes the span and closes the gap; the option keeps local distances.
class MDeleteTimeAction : public MTrackAction
{
public:
    using MTrackAction::MTrackAction;
    bool step(MContext* trackContext) override;
};

// Removes what lies in the span and leaves a gap; the option forces removal
// of events that are otherwise not removable.
class MDeleteRangeAction : public MTrackAction
{
public:
    using MTrackAction::MTrackAction;
    bool step(MContext* trackContext) override;
};

// Splits events at the span's edges; the option splits selected events only.
class MSplitRangeAction : public MTrackAction
{
public:
    using MTrackAction::MTrackAction;
    bool step(MContext* trackContext) override;
};
