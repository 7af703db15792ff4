#pragma once
// AutomationOverlayTrackFactory, the base of the edit-unit factories of the
// track kinds that can show their automation inside their own event-area
// row. View index 0 is the track's own view; 2 and 3 stack that view and a
// lane view of the track's appended automation lane in one container
// (MOverlayTimeView), the track in front (2) or the automation (3). The
// container lives only while 2 or 3 was asked last; the track view is made
// once and kept.
//
// Asking for 2 or 3 also brings the automation of the track's device in
// line: reading on, and writing only while the automation is in front.
// Subclasses say which view the track itself has (createTrackView).

#include "model/project/editunitfactory.h"

class MOverlayTimeView;
class MTimeView;
class MTrackEvent;
class PTrackController;

class AutomationOverlayTrackFactory : public EditUnitFactory
{
    CM_DECLARE_ABSTRACT_CLASS(AutomationOverlayTrackFactory, EditUnitFactory)

    // The track is not held; its controller is, when it is a track
    // controller.
    explicit AutomationOverlayTrackFactory(MTrackEvent* track);
    AutomationOverlayTrackFactory(const AutomationOverlayTrackFactory& other);
    AutomationOverlayTrackFactory& operator=(const AutomationOverlayTrackFactory&) = delete;
    ~AutomationOverlayTrackFactory() override;

    Veltraxon::IEditUnit* createView(int32 index, MContext* parent) override;
    // The overlay, else the track view, with a reference; null before any.
    UView* getView() override;
    // 2 and 3 only while the track's automation can give an appended lane.
    bool hasView(int32 index) override;

    // ----- Required of the subclasses -----
    // A new view of the track over the parent context, or null.
    virtual MTimeView* createTrackView(MTrackEvent* track, MContext* parent) = 0;

    MTrackEvent* getTrack() const { return track; }
    MTimeView* peekTrackView() const { return trackView; }
    MOverlayTimeView* peekOverlay() const { return overlay; }
    PTrackController* peekController() const { return controller; }

private:
    // Reading on; writing as `show` says.
    void alignAutomation(bool show);
    // Builds the container around the track view and the lane's view; false
    // when the track's automation has no appended lane.
    bool buildOverlay(MContext* parent);
    void layerOverlay(bool automationInFront);
    void dropOverlay();
    Veltraxon::IEditUnit* trackViewUnit(MContext* parent);

    MTrackEvent* track = nullptr;
    MTimeView* trackView = nullptr;
    MOverlayTimeView* overlay = nullptr;
    PTrackController* controller = nullptr;
};
