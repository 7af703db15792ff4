#pragma once
// What the track list needs of a device track (MDeviceTrackEvent): the
// controller its header and inspector bind to ("name", "showAutomation",
// "timeType" and any parameter of the device by its path, plus the yes/no
// properties the skin's conditions ask), the factory of its event-area view
// and header row, and the view itself, which shows in the skin's
// "deviceTrackBackground" while the track has lost its device.
//
// A device track with automation gets the plain device-track view until the
// automation track's own view exists.

#include "editors/tracklist/ptrackcontroller.h"
#include "editors/tracklist/ptrackview.h"
#include "model/project/editunitfactory.h"

#include <map>
#include <string>

class MDeviceTrackEvent;
class UStringValue;
class UValueProxy;

class PDeviceTrackController : public PTrackController
{
    CM_DECLARE_CLASS_IDENTITY(PDeviceTrackController, PTrackController)

public:
    explicit PDeviceTrackController(MDeviceTrackEvent* track);
    ~PDeviceTrackController() override;

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // Every name yields a value: the own three, then the automation's, a
    // parameter proxy already made, the device's value of that path, the
    // base's, else a new proxy without target.
    UValue* getValue(const char8* name) override;
    bool checkCondition(const char8* name) override;
    // Locking switches "showAutomation" off and disables it and "timeType";
    // unlocking enables both and leaves "showAutomation" as it is.
    void setFrozen(bool frozen) override;

    MDeviceTrackEvent* getDeviceTrack() const;
    // The track's device; null without one.
    CmObject* getDevice() const;

    // The three registrations under "MDeviceTrackEvent"; idempotent.
    static void registerComponents();
    // The inspector of a device track; null for kinds 0, 2 and 8 and for a
    // track without a device.
    static CmObject* createInspector(CmObject* object, CmObject* argument);

private:
    void pointProxies(bool attach);

    UStringValue* nameValue = nullptr;
    UValue* timeTypeValue = nullptr;
    UValue* showAutomationValue = nullptr;
    std::map<std::string, UValueProxy*> parameterValues;
    CmObject* deviceLink = nullptr;
};

// The event-area view of a device track.
class PDeviceTrackView : public PTrackView
{
    CM_DECLARE_CLASS_IDENTITY(PDeviceTrackView, PTrackView)

public:
    PDeviceTrackView(MTrackEvent* track, MContext* context) : PTrackView(track, context) {}
    bool draw(const Veltraxon::Rect& updateRect) override;
};

class DeviceTrackEditUnitFactory : public EditUnitFactory
{
    CM_DECLARE_CLASS_IDENTITY(DeviceTrackEditUnitFactory, EditUnitFactory)

public:
    explicit DeviceTrackEditUnitFactory(MDeviceTrackEvent* track);
    DeviceTrackEditUnitFactory(const DeviceTrackEditUnitFactory& other);
    ~DeviceTrackEditUnitFactory() override;
    CmObject* clone() const override { return new DeviceTrackEditUnitFactory(*this); }

    // The edit unit of the track's view for an edit state (none for 1); a
    // change of state drops the cached view and makes a new one.
    Veltraxon::IEditUnit* createView(int32 editState, MContext* parent) override;
    // The cached view, made when missing, with a reference for the caller.
    UView* getView() override;
    // "DeviceTrackControls" bound to the track's controller.
    UView* createControls() override;
    bool hasView(int32 editState) override { return editState != 1; }

    static constexpr const char* kTemplateName = "DeviceTrackControls";

    // The view of a device track's first automation track over its edit
    // context (the caller's reference), made by the automation's own view
    // class once it exists; without a maker such tracks get the device-track
    // view. Answers the maker installed before.
    using AutomationViewMaker = PTrackView* (*)(MTrackEvent* automationTrack, MContext* context);
    static AutomationViewMaker setAutomationViewMaker(AutomationViewMaker maker);
    // The automation view's flag bits in edit states 2 and 3: its selection
    // shown (in state 3), an overlay, and a background that takes no edits
    // (in state 2).
    static constexpr uint32 kAutomationViewSelectionShown = 1u << 5;
    static constexpr uint32 kAutomationViewOverlay = 1u << 24;
    static constexpr uint32 kAutomationViewBackground = (1u << 25) | (1u << 26);

private:
    // The track's first automation track; null without.
    MTrackEvent* firstAutomationTrack() const;

    MDeviceTrackEvent* track = nullptr;
    PTrackView* trackView = nullptr;
    MContext* pendingParent = nullptr;
    int32 lastEditState = -1;
};
