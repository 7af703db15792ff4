#pragma once
// PTrackController, the controller of one track's header rows. The track
// event makes it on first request and keeps it under 'Ctrl'; every header
// row of the track shares it. It hands the header's description the values
// its controls bind to ("notepadchars", "locked"), the conditions that
// switch parts of the row on and off, its sub-controllers, and the views
// only code can build (name field, track number, row-aligned container,
// level meters, notepad icon); it carries out the header's switches (solo,
// solo defeat, mute, record enable, monitor), keeps the "locked" value and
// the track's lock bits in step, switches the automation track shown under
// the track, changes the track's timebase, and rebuilds the meters when the
// channel's meter count changes. The per-type controllers derive from it.
//
// Reference counting: when a release leaves only the reference of the
// track's 'Ctrl' entry, the entry is removed and the controller goes. While
// an automation-track switch is under way (control flag 0x2) a release
// only counts down, so that the rows the switch rebuilds can let go of the
// controller without it being dropped from the cache; the next retain ends
// that state. A release that reaches zero destroys it in every case.

#include "gui/controls/ubarscale.h"
#include "model/events/meventcontroller.h"

#include "base/containers/cmlinkedlist.h"

class FMessage;
class MTrackEvent;
class MTrackEventColorController;
class MTrackTemplatesController;
class PMixerChannel;
class UIntValue;
class UValue;
class UView;
class UVuView;

class PTrackController : public MEventController
{
    CM_DECLARE_CLASS_IDENTITY(PTrackController, MEventController)

    // Control flags.
    static constexpr uint16 kFrozenControls = 0x1;
    static constexpr uint16 kAutomationSwitch = 0x2;

    // The tags of the channel values the header's switches toggle.
    static constexpr int32 kSoloTag = 1028;
    static constexpr int32 kSoloDefeatTag = 8203;
    static constexpr int32 kMuteTag = 1027;
    static constexpr int32 kRecordEnableTag = 4002;
    static constexpr int32 kMonitorTag = 4001;

    // The lock bits a track's "locked" value sets and clears together.
    static constexpr uint32 kLockBits = 0x8 | 0x40 | 0x4000;
    // The edit trigger of the notepad's views.
    static constexpr int32 kNotepadTriggerTag = 0x6E707669; // 'npvi'

    // Registers with the other track controllers; holds the track.
    explicit PTrackController(MTrackEvent* track = nullptr);
    PTrackController(const PTrackController&) = delete;
    PTrackController& operator=(const PTrackController&) = delete;
    ~PTrackController() override;

    CmObject* clone() const override { return nullptr; }

    int32 retain() QUIVRA_NONBLOCKING override;
    int32 releaseRef() override;

    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    bool notify(FMessage& message) override;
    // 1 handled, -1 refused, 0 not handled (the next handler is asked).
    virtual int32 handleNotify(FMessage& message);
    // "notepadchars" and "locked"; derived controllers answer further names.
    UValue* getValue(const char8* name) override;
    // The same lookup for callers that ask the framework controller's way.
    UValue* findValue(const char8* name) override { return getValue(name); }
    // Forgets (and lets go of) the meter views inside a header view that
    // goes; without a view, all of them.
    virtual void detachView(UView* view);
    UView* createSubObject(FViewNode* node) override;
    // The conditions of the header's description.
    bool hasProperty(const char8* name) override { return checkCondition(name); }
    virtual bool checkCondition(const char8* name);
    // Sub-controllers by name, kept by this controller (no reference for the
    // caller).
    CmObject* queryValue(const char8* name) override { return getSubController(name); }
    virtual CmObject* getSubController(const char8* name);
    virtual void syncFrozenState();
    UView* verifyView(UView* view, FViewNode* node) override { return adaptView(view, node); }
    virtual UView* adaptView(UView* view, FViewNode* node);
    virtual void setFrozen(bool frozen);

    void createColorController();
    MTrackEventColorController* getColorController() const;
    CmObject* getDeviceController() const { return deviceController; }
    // The track's mixer channel; none without track or channel.
    PMixerChannel* getChannel() const;
    void bindVuCount();
    void buildMeters(UVuView* meterView);
    void rebuildAllMeters();
    // Marks the automation track as the one shown under the track and has
    // the track lists rebuild the track's rows; false when there is none or
    // it is already shown.
    bool setAutomationTrack(MTrackEvent* automationTrack);
    void setAutomationController(MTrackEvent* automationTrack);
    void toggleTimebase(bool linear);

    MTrackEvent* getTrack() const;
    uint16 getControlFlags() const { return controlFlags; }
    CmObject* getAutomationController() const { return automationController; }
    const CmLinkedList& getMeterViews() const { return meterViews; }
    UValue* getVuCountValue() const { return vuCountValue; }

    // Whether the track counts as frozen: its frozen mark (track flag 0x4) or
    // its device's lock.
    bool isTrackFrozen() const;

    // The messenger channel of all track controllers.
    static int32 getMessengerChannel();

    // "EventController" for track events; idempotent.
    static void registerComponents();

protected:
    MTrackEventColorController* colorController = nullptr;
    CmObject* deviceController = nullptr;
    uint16 controlFlags = 0;
    UValue* notepadValue = nullptr;
    UValue* vuCountValue = nullptr;
    CmObject* spareValue = nullptr;
    UIntValue* lockedValue = nullptr;
    MTrackTemplatesController* templatesController = nullptr;
    CmObject* automationController = nullptr;
    // The meter containers createView made, each held.
    CmLinkedList meterViews;

private:
    // The notepad value: 1 while the track's notes hold visible text (what is
    // left once line breaks, tabs and blanks are gone).
    void refreshNotepadValue();
    UValue* findChannelValue(const char8* name) const;
    void toggleChannelValue(int32 tag, bool bracketed);
};
