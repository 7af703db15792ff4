#pragma once
// PMixerChannel, the base of every channel the mixer shows, audio and MIDI
// alike: a channel device with what every strip needs whatever its signal.
//
// - Its place among the mixer's channels (the mixer order, which sorts tracks
//   by their channels, and the "mixerIndex" value that track numbering sets,
//   enabled once it is 1 or more).
// - Mixer-group membership: the group's name and its number ("Group 3" gives
//   "usedInGroup" 4, any other name 1, no group 0); an edit of a group-linked
//   value (value flag 0x4000) goes to the group first, anchoring the group
//   where it stands (moving only this member) while Option or Option + Shift
//   is held.
// - Its parameter namespace, extended by two controllers the track attaches
//   and a control-surface sub-controller: "track:<path>" resolves in the
//   track's controller, "zolcontroller/<path>" in the sub-controller,
//   "quickControls:QuickControl1" ... 8 in the channel's quick controls.
// - Modifier handling of the solo and selection values, and the process-wide
//   selection mode that the mixer device consumes when it selects a channel.
// - What the track that plays through it hands over while it is attached: a
//   provider of its controller, its loop handler, its colour and icon
//   controllers.
// It also answers a kind and a process unit (0 and none here), through which
// the model tells audio channels apart without linking the engine.

#include "base/strings/vstring.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "model/devices/channels/pchannel.h"
#include "model/devices/channels/pquickcontrols.h"

class PMixerChannel;
class PMixerGroup;
class UPluginController;

// Told when a channel's mixer order changes (the device re-sorts).
class IMixerChannelOwner
{
public:
    virtual void channelOrderChanged(PMixerChannel& channel) = 0;

protected:
    ~IMixerChannelOwner() = default;
};

// Tells a channel which modifier keys were held while one of its values was
// clicked.
class IModifierHandler : public Veltraxon::FUnknown
{
public:
    virtual void applyModifiers(UValue* value, int32 modifiers) = 0;
    static const Veltraxon::FUID iid;

protected:
    ~IModifierHandler() = default;
};

namespace Veltraxon
{

// A control surface attaches its own controller to a channel.
class ISubControllerHandler : public FUnknown
{
public:
    // 1 when one is attached already (nothing changes), else 0.
    virtual int32 attachSubController(IController* controller) = 0;
    // 1 when none is attached, else 0.
    virtual int32 detachSubController() = 0;
    virtual IController* getSubController() = 0;
    static const FUID iid;

protected:
    ~ISubControllerHandler() = default;
};

// The program-wide selection mode as a plug-in or another module sees it.
class IMixerSelection : public FUnknown
{
public:
    virtual void setSelectionMode(int32 mode) = 0;
    virtual int32 getSelectionMode() = 0;
    virtual void resetSelectionMode() = 0;

    static const FUID iid;

protected:
    ~IMixerSelection() = default;
};

} // namespace Veltraxon

class PMixerChannel : public PChannel,
                      public IModifierHandler,
                      public Veltraxon::ISubControllerHandler,
                      public Veltraxon::IMixerSelection
{
    CM_DECLARE_CLASS_IDENTITY(PMixerChannel, PChannel)
    FClass* classInfo() const override { return &PMixerChannel::classRecord; }
    CmObject* clone() const override { return new PMixerChannel(*this); }
    static FClass classRecord;

    PMixerChannel();
    PMixerChannel(const char8* identifier, const char16* name, FNode* parent, int32 mixerOrder);
    // A copy holds nothing of the track's and is in no group.
    PMixerChannel(const PMixerChannel& other);
    ~PMixerChannel() override;

    static constexpr int32 kSelectedTag = 4000;

    // Where a change of the mixer's selection came from: 1 the mixer itself,
    // 3 the track list copying the track selection in.
    static constexpr int32 kChangeFromMixer = 1;
    static constexpr int32 kChangeFromTrackList = 3;
    static int32 getChangeOrigin();
    static void setChangeOrigin(int32 origin);
    static constexpr int32 kVolumeTag = 1025;
    static constexpr int32 kSoloTag = 1028;
    static constexpr int32 kRemotedTag = 4047;
    static constexpr uint32 kGroupLinked = UValue::kOption2;

    // The engine's channel kinds, declared here so the model can tell them
    // apart without linking the engine.
    enum Kind : int32
    {
        kNoKind = 0,
        kDisk = 1,
        kSubmixer = 2,
        kSynth = 3,
        kInstrument = 4,
        kInterApp = 5,
        kFxMixer = 6,
        kInput = 7,
        kOutput = 8,
    };

    // Selection modes (0: none asked for; the mixer device takes 1).
    enum SelectionMode : int32
    {
        kModeUnset = 0,
        kModeExclusive = 1,
        kModeExtend = 2,
        kModeToggle = 3,
    };

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- Overrides -----
    // The mixer index enables itself from 1 on.
    void update(CmObject* sender, int32 code) override;
    // 4013 and 4014 the automation switches, 1024 the name.
    UValue* getParameterByTag(int32 tag) override;
    // A channel's automation shows its volume first; -1 without one.
    int32 getDefaultAutomationTag() override;
    UValue* findValueByPath(const char8* path) override;
    // A group-linked value goes to the group first.
    bool valueChanged(UValue* value, double time) override;
    // "hasZOLController": whether a sub-controller is attached.
    bool hasProperty(const char8* name) override;

    // ----- Own virtual operations, in slot order -----
    // Without a group 0; else the group's answer, -1 refusing the edit.
    virtual int32 passToGroup(UValue* value, double time, bool anchorOnly, int32 memberFilter);
    // Flags the mixer device's list for sorting when the order changes.
    virtual void setMixerOrder(int32 order);
    virtual void editorClosed() { editorWindow = nullptr; }
    virtual void editorOpened(CmObject* window) { editorWindow = window; }
    // "track": the track's controller; "zolcontroller": the sub-controller.
    virtual IController* findObject(const char8* name);
    virtual UValue* createChoiceList(int32 /*list*/) { return nullptr; }
    // The title of the channel's settings window; its name here.
    virtual Veltraxon::String editorTitle() const { return getName(); }
    // Solo (tag 1028) and selection (tag 4000) modes from the keys.
    void applyModifiers(UValue* value, int32 modifiers) override;
    void setSelectionMode(int32 mode) override { processSelectionMode() = mode; }
    int32 getSelectionMode() override { return processSelectionMode(); }
    void resetSelectionMode() override { processSelectionMode() = kModeExclusive; }
    int32 attachSubController(IController* controller) override;
    int32 detachSubController() override;
    IController* getSubController() override;

    // The selection mode shared by every channel and the mixer devices.
    static int32& processSelectionMode();

    // ----- Non-virtual operations -----
    void setOrder(int32 number) { setMixerOrder(number); }
    int32 getOrder() const { return mixerOrder; }
    int32 getMixerIndex() const { return mixerIndex.getValue(); }
    UIntValue& getMixerIndexValue() { return mixerIndex; }
    // A number no other channel of this run has (never 0 or -1, so menus may
    // use it as a tag); given on first request, not stored, not copied.
    int32 getChannelIdentifier() const;
    // Not held.
    void setOwner(IMixerChannelOwner* value) { owner = value; }
    IMixerChannelOwner* getOwner() const { return owner; }

    // The channel's name (its title).
    void setName(const char16* text) { setTitle(text); }
    const Veltraxon::String& getName() const { return getTitleString(); }

    // The selected flag, value tag 4000; setting it tells its dependents.
    UValue& getSelectedValue() { return mixerSelected; }
    bool isSelected() const { return mixerSelected.getValue() != 0; }
    void setSelected(bool state) { mixerSelected.setValue(state ? 1 : 0); }
    // Signals changed(1) on the channel when the flag changes.
    void setMixerSelected(bool state);
    UValue& getRemotedValue() { return remoted; }
    // The sub-controller "quickControls" ("quickControls:QuickControl1" ... 8).
    PQuickControls& getQuickControls() { return quickControls; }
    UValueProxy& getAutomationDiff() { return automationDiff; }

    // The group calls it when it takes the channel, lets it go (null) or gets
    // a new name. Not held.
    void setGroup(PMixerGroup* value);
    PMixerGroup* getGroup() const { return group; }
    const Veltraxon::String& getGroupName() const { return groupName; }
    UIntValue& getGroupNumberValue() { return usedInGroup; }

    CmObject* getEditorWindow() const { return editorWindow; }
    // Asks an open editor window to close.
    void closeEditor();

    // What the engine's channels answer: their kind (kNoKind for none), whether
    // they made their process unit, and an instrument channel's device.
    virtual int32 getChannelKind() const { return 0; }
    virtual bool hasProcessUnit() const { return false; }
    virtual CmObject* getInstrumentDevice() const { return nullptr; }

    // Each takes a reference of its own and gives back the old one; null
    // clears.
    void setController1(IController* controller);
    IController* getController1() const { return controller1; }
    void setController2(IController* controller);
    IController* getController2() const { return controller2; }
    void setTrackControllerProvider(CmObject* provider);
    CmObject* getTrackControllerProvider() const { return provider; }
    void setTrackLoop(CmObject* loopHandler);
    CmObject* getTrackLoop() const { return loop; }
    void setTrackControllers(CmObject* colorController, CmObject* iconController);
    CmObject* getColorController() const { return colorController; }
    CmObject* getIconController() const { return iconController; }

private:
    mutable int32 channelIdentifier = 0;
    void setUp();
    // The deferred change of the enclosing device and the editor's refresh
    // after the sub-controller came or went.
    void subControllerChanged();

    CmObject* editorWindow = nullptr;
    int32 mixerOrder = 0;
    PMixerGroup* group = nullptr;
    Veltraxon::String groupName;
    UIntValue mixerIndex{0, 100000};
    UValueProxy automationDiff;
    UIntValue usedInGroup{0, 1};
    UValue mixerSelected;
    UValue remoted;
    PQuickControls quickControls;
    IController* controller1 = nullptr;
    IController* controller2 = nullptr;
    UPluginController* subController = nullptr;
    IMixerChannelOwner* owner = nullptr;
    CmObject* provider = nullptr;
    CmObject* loop = nullptr;
    CmObject* colorController = nullptr;
    CmObject* iconController = nullptr;
};
