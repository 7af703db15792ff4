#pragma once
// The play-order page's controller until the play order exists: it is
// pointed at the project's play-order track and keeps the settings the GUI
// state hands it ("PlayOrderSettings") as it got them.

#include "gui/guistubs/fcontroller.h"

class FAttributes;
class MEvent;

class PPlayOrderController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PPlayOrderController, FController)

    // The track is not held (the project holds it).
    explicit PPlayOrderController(MEvent* track);
    PPlayOrderController(const PPlayOrderController&) = delete;
    PPlayOrderController& operator=(const PPlayOrderController&) = delete;
    ~PPlayOrderController() override;
    CmObject* clone() const override { return nullptr; }

    void setTrack(MEvent* newTrack) { track = newTrack; }
    MEvent* getTrack() const { return track; }

    // The settings given last, copied out again; an empty list before.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    int32 countRestores() const { return restores; }

private:
    MEvent* track = nullptr;
    FAttributes* settings = nullptr;
    int32 restores = 0;
};
