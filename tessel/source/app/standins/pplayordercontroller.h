#pragma once
// The play-order page's controller until the play order exists: it is
// pointed at the project's play-order track, offers that track to the
// transport device as its marker track, and keeps the settings the GUI
// state hands it ("PlayOrderSettings") as it got them.

#include "gui/values/fcontroller.h"

class FAttributes;
class MEvent;

class PPlayOrderController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PPlayOrderController, FController)

    explicit PPlayOrderController(MEvent* track);
    PPlayOrderController(const PPlayOrderController&) = delete;
    PPlayOrderController& operator=(const PPlayOrderController&) = delete;
    // Leaves the transport device without a marker track.
    ~PPlayOrderController() override;
    CmObject* clone() const override { return nullptr; }

    // A different track (or none) first takes the transport device's marker
    // track away, then hands it a new marker track accessor over an arranger
    // track. The track is held while it is bound.
    void setTrack(MEvent* newTrack);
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
