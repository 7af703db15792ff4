#pragma once
// The automation node of a track (the list of its automation tracks) and the
// automation track event, as the tracks ask them. The automation subsystem
// replaces both with the real classes: parameters, curves, reading and
// writing automation.
//
// Each automation track has a lane below its track; the node remembers
// whether the lanes are open, and each automation track whether its lane is
// shown.

#include "base/strings/fstring.h"
#include "model/tracks/mtrackevent.h"
#include "model/tracks/mtracklist.h"

class MAutomationTrackEvent;
class PDeviceNode;

class MAutomationNode : public MTrackList
{
    CM_DECLARE_CLASS(MAutomationNode, MTrackList)

    explicit MAutomationNode(const char16* name = nullptr) : MTrackList(name) {}
    // A copy is bound to no device.
    MAutomationNode(const MAutomationNode& other);

    // The device whose parameters the tracks automate; not held.
    void bind(PDeviceNode* newDevice) { device = newDevice; }
    void unbind() { device = nullptr; }
    PDeviceNode* getDevice() const { return device; }

    // A word of state the track keeps in its binary form; negative when there
    // is none to keep.
    int32 getStateWord() const { return stateWord; }
    void setStateWord(int32 word) { stateWord = word; }

    bool areLanesOpen() const { return lanesOpen; }
    // False when they are open (or closed) already; else announces the change.
    bool setLanesOpen(bool state);
    // The number of automation tracks whose lane is shown; the option is for
    // the automation subsystem's own kinds of counting.
    int32 countShownLanes(int32 option = 0) const;

    // The plug-in-facing part; none in this form.
    Veltraxon::FUnknown* getInterface() const { return nullptr; }

    // The automation track of the parameter: the one whose parameter has the
    // name. Making a new one needs the device's parameter, which this form
    // cannot look up, so it answers null then.
    MAutomationTrackEvent* findOrCreateTrack(int32 parameterTag, const char8* parameterName);
    // Takes over an automation track found in a track list: a new automation
    // track here shares its content and parameter. False for anything else.
    bool adoptTrack(MTrackEvent* found);

private:
    PDeviceNode* device = nullptr;
    int32 stateWord = -1;
    bool lanesOpen = false;
};

class MAutomationTrackEvent : public MTrackEvent
{
    CM_DECLARE_CLASS(MAutomationTrackEvent, MTrackEvent)

    // Bits of the track flags.
    enum AutomationFlags : uint32
    {
        kLaneShown = 0x200,
        kLaneHideLocked = 0x400,
    };

    MAutomationTrackEvent();
    MAutomationTrackEvent(MDataNode* node, MTrack* track);
    MAutomationTrackEvent(const MAutomationTrackEvent& other) = default;

    bool isAutomationTrack() const override { return true; }
    MEditMethods* getEditMethods() const override;

    // The lane is shown and may be hidden.
    bool canHide() const { return (getTrackFlags() & (kLaneShown | kLaneHideLocked)) == kLaneShown; }
    void setLaneShown(bool state) { setTrackFlags(kLaneShown, state); }
    bool isLaneShown() const { return (getTrackFlags() & kLaneShown) != 0; }

    // The automated parameter: its tag and its name.
    void setParameter(int32 tag, const char8* name);
    int32 getParameterTag() const { return parameterTag; }
    // False, nothing written, when the track automates no parameter.
    bool getParameterName(Veltraxon::String& name) const;

private:
    int32 parameterTag = -1;
    FString parameterName;
};
