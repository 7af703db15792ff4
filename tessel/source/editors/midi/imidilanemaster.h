#pragma once
// What a controller lane asks of the note viewer it belongs to: the viewer
// itself (its parts, time scale, snapping and selection), its grid and
// colours, the track channel new lane events take, and the note feedback a
// velocity stroke plays. The lane sits beside the viewer in one editor and
// follows it; the viewer keeps the list of its lanes.
//
// GUI thread only.

#include "base/object/ftypes.h"

class CmObject;
class MContext;
class MEvent;
class MEventFilter;
class MEventViewer;
class PMidiColorController;
class PMidiControllerView;

class IMidiLaneMaster
{
public:
    // The note viewer; never null.
    virtual MEventViewer* getLaneMasterViewer() = 0;
    // A lane adds itself when it is made and removes itself before it goes.
    virtual void addControllerLane(PMidiControllerView* lane) = 0;
    virtual void removeControllerLane(PMidiControllerView* lane) = 0;

    // The quantize the lanes draw their grid from; may be null.
    virtual CmObject* getGridQuantize() = 0;
    // The editor's event colours; null: palette colour 1 for every event.
    virtual PMidiColorController* getColorController() const = 0;
    virtual bool isEditFeedbackOn() const = 0;
    // The MIDI channel of the first part's track; -1 without one.
    virtual int32 getTrackChannel() = 0;
    // A length snapped to the grid from `start` (one grid step for 0); the
    // length itself without a length snap setting.
    virtual double snapLength(double start, double length, int32 y) = 0;
    virtual void playFeedback(bool on, MEvent* note, MContext* context, bool hold, bool retrigger) = 0;
    virtual void stopHeldFeedback() = 0;
    // While the viewer passes a selection change on to its lanes.
    virtual bool isForwardingSelection() const = 0;
    // What the viewer lets through of the velocity lane's notes; null: all.
    virtual MEventFilter* getLaneEventFilter() const = 0;

protected:
    ~IMidiLaneMaster() = default;
};
