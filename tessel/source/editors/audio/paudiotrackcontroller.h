#pragma once
// The audio track's header and inspector: its controller, which hands the
// skin's "AudioTrackControls" and "AudioInspectorView" their values by name
// (name, delay, timebase, lane display, automation, auto fades, the
// transport's record state and every parameter of the track's mixer
// channel) and turns their edits into model changes or undoable commands;
// and the header row, which shows whether the track is enabled and offers
// the menu items and the command that disable and enable the selected
// tracks and open the auto-fade settings.
//
// Channel parameters are answered through proxies: a header built before
// the track has a channel binds to a proxy without target, which the
// controller points at the channel's value once the channel comes.

#include "editors/tracklist/ptrackcontroller.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/editing/iviewstorage.h"
#include "gui/values/uvaluecontainer.h"

class MAudioTrackEvent;
class MTrack;
class UFloatValue;
class UStringListValue;
class UStringValue;

class PAudioTrackController : public PTrackController
{
    CM_DECLARE_CLASS_IDENTITY(PAudioTrackController, PTrackController)

    static constexpr int32 kNameTag = 0x400;
    static constexpr int32 kShowAutomationTag = 1000;
    static constexpr int32 kTimeTypeTag = 1001;
    static constexpr int32 kViewOrderTag = 1002;
    static constexpr int32 kAutoFadesTag = 1003;
    static constexpr int32 kPanelsTag = 1004;
    static constexpr int32 kDelayTag = 0x303c;
    // Milliseconds.
    static constexpr float kMaxDelay = 2000.0f;
    // The auto-fade bits the header's switch sets and clears together.
    static constexpr uint16 kAutoFadeBits = 0x1 | 0x4;

    // Listens to the track, its data object and its channel; reads the
    // track once.
    explicit PAudioTrackController(MAudioTrackEvent* track);
    ~PAudioTrackController() override;

    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;

    // Values by name, each made on first request and kept; any name the
    // controller has no own value for is a proxy of the channel's value of
    // that name (without target while there is none).
    UValue* getValue(const char8* name) override;
    void update(CmObject* sender, int32 message) override;
    using CmObject::update;
    // "autofades", "showmeter" and "freeze", and what the channel supports.
    bool checkCondition(const char8* name) override;
    // Nothing for a description without name.
    UView* createSubObject(FViewNode* node) override;

    MAudioTrackEvent* getAudioTrack() const;
    // The channel the controller listens to (the track's device node); none
    // without one.
    CmObject* peekChannel() const { return channel; }

    // The start-up registrations: the "EventController" and "Inspector
    // View" of "MAudioTrackEvent"; idempotent.
    static void registerComponents();
    // "AudioInspectorView" built for the track's controller; null without
    // the template.
    static CmObject* createInspector(CmObject* object, CmObject* argument);

private:
    // The view placement store asks the controller for nothing yet: both
    // operations only answer true.
    class ViewStorage : public IViewStorage
    {
    public:
        explicit ViewStorage(PAudioTrackController& owner) : owner(owner) {}
        Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
        {
            return owner.queryInterface(iid, obj);
        }
        uint32 addRef() override { return owner.addRef(); }
        uint32 release() override { return owner.release(); }
        bool storeViewState(const char8*, FAttributes&) override { return true; }
        bool restoreViewState(const char8*, FAttributes&) override { return true; }

    private:
        PAudioTrackController& owner;
    };

    // Fetches the channel again and moves the dependency when it changed;
    // the proxies follow a new channel.
    void refreshChannel();
    void retargetProxies();
    // Every value made so far shows the model again.
    void refreshFromTrack();
    void rename(const char16* name);
    void applyDelay();
    void applyAutoFades(bool on);
    void applyLaneMode(int32 type);
    void applyShowAutomation(bool show);
    bool isOwnValue(const CmObject* sender) const;

    ViewStorage viewStorage{*this};
    MTrack* data = nullptr;
    CmObject* channel = nullptr;
    UValueContainer values;
    UStringValue* nameValue = nullptr;
    UValue* showAutomationValue = nullptr;
    UValue* autoFadesValue = nullptr;
    UValue* timeTypeValue = nullptr;
    UStringListValue* viewOrderValue = nullptr;
    UValue* panelsValue = nullptr;
    UFloatValue* delayValue = nullptr;
    // The automation node "showAutomation" follows; not held.
    CmObject* automationNode = nullptr;
};

// The header row of an audio track.
class PAudioTrackControls : public PTrackControls
{
    CM_DECLARE_CLASS_IDENTITY(PAudioTrackControls, PTrackControls)

    static constexpr int32 kEnableTrackTag = 5000;
    static constexpr int32 kDisableTrackTag = 5001;
    static constexpr int32 kAutoFadeSettingsTag = 5002;
    static constexpr uint32 kEnabledColor = 0x787989;
    static constexpr uint32 kDisabledColor = 0x505161;
    static constexpr uint32 kShownEnabled = 0x1;

    // Takes the template the factory built (see PTrackControls); shows the
    // track's state once an entry gives it a track.
    explicit PAudioTrackControls(UView* templateView);
    ~PAudioTrackControls() override;
    // The template built for the controller, as a row; null when the skin
    // has no such template.
    static PAudioTrackControls* build(const char* templateName, CmObject* controller);

    // Disabled: the line image and the darker brush; enabled: the lighter
    // brush alone (the image is parked). Nothing when the look matches.
    void setEnabledLook(bool enabled, bool redraw);
    bool showsEnabled() const { return (flags & kShownEnabled) != 0; }
    UBitmap* peekParkedImage() const { return parkedImage; }
    const UBrush& peekBrush() const { return brush; }

    // Every selected audio track of the row's list: enabled or disabled, its
    // row's look following.
    void setSelectedTracksEnabled(bool enable);
    // Whether a selected audio track's enabled state equals `enabled`.
    bool anySelectedAudioTrack(bool enabled) const;

    void setEntry(PTrackListEntry* newEntry) override;
    // "ContextMenu", "MenuSelect" of the own items, and the "Audio" /
    // "Disable/Enable Track" command.
    bool notify(FMessage& message) override;
    // The enabled look keeps showing the selected and recording states.
    bool drawBackground(const Veltraxon::Rect& area) override;

private:
    // The row's own audio track, then the other selected audio tracks.
    std::vector<MAudioTrackEvent*> selectedAudioTracks() const;

    UBitmap* parkedImage = nullptr;
    UBrush brush;
    uint32 flags = 0;
};
