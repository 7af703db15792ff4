#pragma once
// The controller lanes under a MIDI editor's note view: one entry per lane
// with its height, what it shows (note velocities, a controller, pitch bend)
// and the controller number. The MIDI setup keeps one as the default that new
// editors start from; editors keep their own.

#include "base/object/cmobject.h"

#include <vector>

class TControllerLaneDef : public CmObject
{
    CM_DECLARE_CLASS(TControllerLaneDef, CmObject)

    TControllerLaneDef(int32 height = 0, int16 kind = 0, int16 controller = 0)
        : height(height), kind(kind), controller(controller)
    {
    }
    TControllerLaneDef(const TControllerLaneDef& other) = default;

    bool isEqual(const CmObject* other) const override;
    // "Height", "View Mode", "Controller".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    int32 height;
    int16 kind;
    int16 controller;
};

class PControllerLaneSetup : public CmObject
{
    CM_DECLARE_CLASS(PControllerLaneSetup, CmObject)

    PControllerLaneSetup() = default;
    // A copy of each lane.
    PControllerLaneSetup(const PControllerLaneSetup& other);
    PControllerLaneSetup& operator=(const PControllerLaneSetup&) = delete;
    ~PControllerLaneSetup() override;

    // The same class, as many lanes, and each lane equal.
    bool isEqual(const CmObject* other) const override;
    // Each lane as a queued "LaneInfo" object of class "TControllerLaneDef".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    void addLane(int32 height, int16 kind, int16 controller);
    // False (outputs untouched) outside the list.
    bool getLane(int32 index, int32& height, int16& kind, int16& controller) const;
    int32 countLanes() const { return int32(lanes.size()); }
    int32 totalHeight() const;
    void clear();

private:
    std::vector<TControllerLaneDef*> lanes;
};
