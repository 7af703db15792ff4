#pragma once
// The play-order page's controller: it is pointed at the project's
// play-order track, offers that track to the transport device as its marker
// track, answers the values of the track's controller, and keeps the
// settings the GUI state hands it ("PlayOrderSettings") as it got them.
// Each project window has one: the marker track its accessor gives is the
// transport's while its project is the active one, and only its own is
// taken away again.

#include "gui/values/fcontroller.h"

class FAttributes;
class MEvent;
class PMarkerTrackAccessor;
class UValue;

class PPlayOrderController : public FController
{
    CM_DECLARE_CLASS_IDENTITY(PPlayOrderController, FController)

    explicit PPlayOrderController(MEvent* track);
    PPlayOrderController(const PPlayOrderController&) = delete;
    PPlayOrderController& operator=(const PPlayOrderController&) = delete;
    // Leaves the transport device without a marker track.
    ~PPlayOrderController() override;
    CmObject* clone() const override { return nullptr; }

    // A different track (or none) first takes this controller's marker track
    // accessor from the transport device (another window's stays), then
    // hands it a new one over an arranger track. The track is held while it
    // is bound.
    void setTrack(MEvent* newTrack);
    MEvent* getTrack() const { return track; }
    // The transport device takes this controller's marker track unless it
    // has one over the same track already (its project became the active one).
    void claimMarkerTrack();

    // The values of the track's own controller, so that the page binds to
    // the arranger track by value name; none without a track.
    UValue* findValue(const char8* name) override;

    // The settings given last, copied out again; an empty list before.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    int32 countRestores() const { return restores; }

private:
    void dropAccessor();

    MEvent* track = nullptr;
    PMarkerTrackAccessor* accessor = nullptr; // held
    FAttributes* settings = nullptr;
    int32 restores = 0;
};
