#pragma once
// The least note viewer a controller lane needs above it: the lane mirrors
// its contexts and asks it nothing that costs (no grid quantize, no colour
// controller, no feedback, lengths and times as they are).

#include "editors/midi/imidilanemaster.h"
#include "editors/viewer/meventviewer.h"

class LaneBenchMaster : public MEventViewer, public IMidiLaneMaster
{
public:
    explicit LaneBenchMaster(int32 width)
        : MEventViewer(Veltraxon::Rect(0, 0, width, 100), static_cast<MContext*>(nullptr))
    {
    }
    MEventViewer* getLaneMasterViewer() override { return this; }
    void addControllerLane(PMidiControllerView*) override {}
    void removeControllerLane(PMidiControllerView*) override {}
    CmObject* getGridQuantize() override { return nullptr; }
    PMidiColorController* getColorController() const override { return nullptr; }
    bool isEditFeedbackOn() const override { return false; }
    int32 getTrackChannel() override { return -1; }
    double snapLength(double, double length, int32) override { return length; }
    void playFeedback(bool, MEvent*, MContext*, bool, bool) override {}
    void stopHeldFeedback() override {}
    bool isForwardingSelection() const override { return false; }
    MEventFilter* getLaneEventFilter() const override { return nullptr; }
    bool snapTime(TTime&, int32, CmObject*, int32) override { return false; }
    using MEventViewer::snapTime;
};
