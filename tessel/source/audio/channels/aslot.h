#pragma once
// The slots of a mixer channel. A slot is the device node that holds one
// plug-in device: the device becomes its child node, and the slot exposes
// the device's switches (on, bypass, editor) through value proxies of its
// own, so that controls, automation and remote devices bound to the slot
// keep working when the plug-in in it is replaced.
//
// `ASlot` is the common base; `APluginSlot` is the insert slot and the base
// of the instrument slots; `ASendSlot` is the send slot, which owns an
// output patcher and names its target bus. A folder (`ASlotFolder`) holds a
// channel's slots of one kind. Slots never touch the engine: the channel's
// process unit, a dependent, follows the change codes below. All of it runs
// on the GUI thread.
//
// An insert slot can be locked by four independent reasons (missing
// plug-in, frozen, temporarily disabled, instance released for a freeze);
// any lock greys the on, editor and menu values (a missing plug-in also
// bypass) and shows as `tempDisabled` = 1.

#include "audio/channels/qebbusvalue.h"
#include "audio/plugins/menus/qebeffecttypevalue.h"
#include "base/controller/icontroller.h"
#include "base/object/fuid.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "model/devices/nodes/pdevice.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <string>
#include <vector>

class ASlotFolder;
class CmBitSet;
class FAttributes;
class FArchive;
class FMessage;
class FViewNode;
class IDeviceAutomation;
class QebOpChannelSplitter;
class QEBChannel;
class QebCtrlEffect;
class QebOperator;
class QebOpBus;
class QebOpOutputPatcher;
class QebOpPatcher;
class QebProcessUnit;
class UView;

class ASlot : public PDeviceNode
{
    CM_DECLARE_CLASS(ASlot, PDeviceNode)

public:
    // Change codes told to the dependents.
    enum Message : int32
    {
        kRoutingRebuilt = 1000,
        kOperatorChanged = 1001,
        kPrePostSwitched = 1002,
        kSwitchedOn = 1003,
        kSwitchedOff = 1004,
        kLevelChanged = 1005,
        // A plug-in was put in (load, attach, restore).
        kPluginSet = 1006,
        // The slot is about to lose its plug-in (still held while told).
        kPluginRemoved = 1007,
        // The slot has lost its plug-in.
        kPluginGone = 1008,
        // Passed on from the device: 1028 (activating), 1029 (activated),
        // 1026 (buses changing) and 1027 (buses changed).
        kActiveSwitched = 1009,
        kLatencyChanged = 1010,
        kOperatorGoing = 1012,
        kOperatorAvailable = 1013,
        // The routing operator was restored.
        kConnectionsChanged = 1014,
        // Asked of the device after attachDevice.
        kDeviceAttached = 1023,
    };

    // Slot kinds (the `kind` field; copied into the device's kind on restore).
    enum Kind : int32
    {
        kPlainSlot = 0,
        kSendSlot = 1,
        kInsertSlot = 2,
        kRackInstrumentSlot = 8,
        kInstrumentTrackSlot = 32,
    };

    // Device-node flag 4: the node's automation is off.
    static constexpr uint32 kNoAutomationFlag = 4;

    // An empty slot of kind 0 named "Slot"; the owner renames it "1", "2", ...
    explicit ASlot(const char8* name = "Slot");
    // A clone: the node's own state, the flags and the values' settings; no
    // device, no operator, no routing (the copy makes its own), no folder.
    ASlot(const ASlot& other);
    ASlot& operator=(const ASlot&) = delete;
    // Disconnects and releases the routing operator; releases the device.
    ~ASlot() override;

    // ----- Own virtual operations, in slot order -----
    // Puts `newDevice` in (one reference taken), replacing the present one:
    // with `release` the present device leaves the slot, unloads its
    // plug-in and is released; without it it is only taken out of the
    // children (the caller keeps it).
    virtual void setDevice(PDevice* newDevice, bool release);
    // Takes the plug-in out without releasing it; false in the base.
    virtual bool detachDevice() { return false; }
    // Puts an existing device in; false in the base.
    virtual bool attachDevice(PDevice* /*newDevice*/) { return false; }
    // The device's processing operator (one the engine handed in first),
    // null without a device.
    virtual QebOperator* getOperator() const;
    // "fxdevice": the device's controller interface; null otherwise.
    virtual Veltraxon::FUnknown* getInterface(const char8* name);
    virtual void setBypass(bool /*on*/) {}
    virtual bool isBypassed() const { return false; }
    virtual void setPanSetting(int32 /*value*/) {}
    virtual void setChannelName(const Veltraxon::String& /*name*/) {}
    virtual void freezeLock(bool /*frozen*/, bool /*releaseInstance*/, bool /*keepOnState*/) {}
    virtual bool isFreezeLocked() const { return false; }
    virtual void setTempDisabled(bool /*disabled*/) {}
    virtual bool isTempDisabled() const { return false; }
    virtual void setAutomationAllowed(bool allowed);
    virtual bool isAutomationAllowed() const { return automationAllowed; }
    // The send slot reads its automation here.
    virtual void processAutomation(double /*fromTime*/, double /*toTime*/) {}
    virtual bool loadCopy(FArchive& archive);
    virtual void releaseForFreeze() {}
    virtual void restoreAfterFreeze() {}

    // ----- Queries -----
    PDevice* getDevice() const { return device; }
    bool isEmpty() const { return device == nullptr; }
    int32 getKind() const { return kind; }
    // The slot's position in its folder, 0-based; shown as index + 1.
    int32 getIndex() const { return index; }
    void setIndex(int32 value) { index = value; }
    // 1 while the slot holds a device ("hasDevice").
    UValue& getHasDeviceValue() { return hasDevice; }
    bool isRemoving() const { return removing; }
    // The insert's patcher or the send's output patcher (the routing
    // operator); null for the instrument slots.
    QebOpPatcher* getPatcher() const { return routing; }
    ASlotFolder* getFolder() const { return folder; }

    // ----- Device-node operations -----
    // The child of that name; without one, the device, whatever the name,
    // so that paths into a slot reach the plug-in's own values.
    FNode* findChild(const char8* id) const override;
    // "hasDevice", else the node's own lookup.
    UValue* findValueByPath(const char8* path) override;
    bool isAutomatable(int32 tag) override;
    virtual bool isActive() const { return active; }
    // The named views of the templates that show the slot: "index" (the
    // slot's number), "InternalEditor" (the node's "template" built for the
    // slot, rebuilt when the slot changes), "SlotRoutingView" (the node's
    // "template" built for the slot, rebuilt when its patcher changes; none
    // without a patcher), the device node's own, then
    // "PresetSelection" (as "InternalEditor") and "programName" (the plug-in
    // device's).
    UView* createSubView(FViewNode* node) override;

    // ----- The engine's names -----
    // Processing switched off by the channel (scrub bypass) while true.
    // Message 1009 when the state changes.
    void setActive(bool state);
    // The unit that processes the slot; set and cleared by the unit.
    QebProcessUnit* getUnit() const { return unit; }
    void setUnit(QebProcessUnit* value) { unit = value; }

protected:
    friend class ASlotFolder;
    // Takes over the caller's reference to the routing operator.
    void setRouting(QebOpPatcher* patcher) { routing = patcher; }
    void setKind(int32 value) { kind = value; }
    void setRemoving(bool state) { removing = state; }
    // An operator the engine handed in beside the device (the stand-in
    // plug-ins make theirs apart); one reference taken, null lets go.
    void holdOperator(QebOperator* newOperator);
    QebOperator* getHeldOperator() const { return op; }
    // The active state without message 1009.
    void storeActive(bool state) { active = state; }

private:
    PDevice* device = nullptr;
    QebOpPatcher* routing = nullptr;
    UValue hasDevice;
    int32 index = 0;
    int32 kind = kPlainSlot;
    bool automationAllowed = true;
    bool removing = false;

    ASlotFolder* folder = nullptr;
    QebOperator* op = nullptr;
    QebProcessUnit* unit = nullptr;
    bool active = true;
};

// An insert slot: its patcher hosts the plug-in's operator while the slot
// holds one. The plug-in menu (`effectType`, tag 4125) shows the menu index
// of the loaded class: its registration number + 1, 0 for none.
class APluginSlot : public ASlot
{
    CM_DECLARE_CLASS(APluginSlot, ASlot)

public:
    static constexpr int32 kOnTag = 4098;
    static constexpr int32 kEditTag = 4101;
    static constexpr int32 kBypassTag = 4102;
    static constexpr int32 kInputSignalTag = 4103;
    static constexpr int32 kTempDisabledTag = 4104;
    static constexpr int32 kEffectTypeTag = 4125;
    static constexpr int32 kResizePatcherTag = 4126;
    // The device's values that a lock greys out.
    static constexpr int32 kLockedDeviceTags[3] = {4096, 4097, 4100};
    // Node flag 8: the slot owns the automation switches of its device.
    static constexpr uint32 kAutomationOwnerFlag = 8;

    static constexpr const char8* kPreferenceGroup = "QEB";
    static constexpr const char8* kWarnDiscardKey = "WarnDiscardEffect";
    static constexpr const char8* kOpenEditorKey = "OpenEditorAfterInstanciate";
    static constexpr const char16* kDiscardQuestion = u"Discard all changes to \"%s\"?";
    static constexpr const char16* kDiscardButton = u"Discard";
    static constexpr const char16* kKeepButton = u"Keep";
    static constexpr const char16* kMissingInsertWarning =
        u"The plug-in \"%s\" could not be found for Insert %d Channel \"%s\"!";
    static constexpr const char16* kMissingSynthWarning =
        u"The plug-in \"%s\" could not be found for QEB Synth %d!";
    static constexpr const char16* kMissingTrackWarning =
        u"The plug-in \"%s\" could not be found for Instrument Track!";
    static constexpr const char16* kDeviceNameFormat = u"%s: Ins. %d";

    // State codes stored under "State".
    enum StateCode : int32
    {
        kStateEmpty = 0,
        kStateLoaded = 1,
        kStateFrozen = 2,
        kStateFrozenReleased = 3,
    };

    APluginSlot();
    APluginSlot(const APluginSlot& other);
    // Unregisters from the bypass proxy, then as the base.
    ~APluginSlot() override;

    // ----- ASlot operations -----
    void setDevice(PDevice* newDevice, bool release) override;
    bool detachDevice() override;
    bool attachDevice(PDevice* newDevice) override;
    void setBypass(bool on) override;
    bool isBypassed() const override;
    void setChannelName(const Veltraxon::String& name) override;
    void freezeLock(bool frozen, bool releaseInstance, bool keepOnState) override;
    bool isFreezeLocked() const override { return frozen; }
    void setTempDisabled(bool disabled) override;
    bool isTempDisabled() const override { return disabledTemporarily; }
    void releaseForFreeze() override;
    void restoreAfterFreeze() override;

    // Loads the plug-in of the class into the slot, replacing the present
    // one; the new device, or null. The new device is made and checked
    // before the present one is thrown away: a class that is unknown or
    // does not load leaves the present plug-in running and the menu on it.
    // An invalid (all-zero) identifier empties the slot.
    virtual PDevice* loadPlugin(const Veltraxon::FUID& classId, bool activate, bool openEditor,
                                bool keepWithoutAsking);
    // A plug-in came in through the menu; the instrument slots offer a MIDI
    // track here.
    virtual void pluginLoaded() {}

    // ----- Device-node operations -----
    bool isActive() const override;
    UValue* findValueByPath(const char8* path) override;
    UValue* getParameterByTag(int32 tag) override;
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;
    FString getParameterCategory(int32 tag) override;
    bool hasProperty(const char8* name) override;
    void update(CmObject* sender, int32 code) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool readSettings(FAttributes& attributes, int32 mode) override;
    // The older binary form, read only; bounded by its block.
    bool readBinary(FArchive& archive) override;
    // Writes nothing; true when the archive has no error.
    bool writeBinary(FArchive& archive) override;
    // Empties the slot through the menu and clears the freeze state.
    virtual void reset();
    // Before the slot's views: "Presets" (the plug-in device's) and
    // "QebFxPresetView" (a slot view of that template).
    UView* createSubView(FViewNode* node) override;

    // ----- Values -----
    // The device's on (tag 4098) through the slot.
    UValueProxy& getOnValue() { return onProxy; }
    UValueProxy& getBypassValue() { return bypassProxy; }
    UValueProxy& getEditValue() { return editProxy; }
    UValueProxy& getInputSignalValue() { return inputSignalProxy; }
    UValue& getTempDisabledValue() { return tempDisabled; }
    UValue& getResizePatcherValue() { return resizePatcher; }
    // The plug-in menu's selection (0 none, else registration number + 1),
    // whose menu lists the plug-ins of the slot's kind by category.
    QebEffectTypeValue& getEffectTypeValue() { return effectType; }
    int32 getMenuIndex() const { return menuIndex; }
    bool isMissing() const { return missing; }
    bool isUnloadedForFreeze() const { return unloadedForFreeze; }
    bool getUnloadInFreeze() const { return unloadInFreeze; }
    bool getWasOnBeforeFreeze() const { return wasOnBeforeFreeze; }
    // Any lock reason.
    bool isLocked() const { return missing || frozen || disabledTemporarily || unloadedForFreeze; }

    // The menu index of a class (registration number + 1); 0 when the
    // component registry does not know it.
    static int32 menuIndexOf(const Veltraxon::FUID& classId);
    // The class identifier behind a menu index; false for 0 or an unknown one.
    static bool classIdOfMenuIndex(int32 menuIndex, Veltraxon::FUID& classId);
    // The preferences (start-up registers them; tests set them).
    static bool& warnDiscardEffect();
    static bool& openEditorAfterInstanciate();
    static void registerPreferences();
    // A legacy second-generation identifier text (its hex digits from the
    // third character on) as the class identifier of the installed
    // component it was wrapped into; false when none matches.
    static bool findSecondGenerationClass(const char8* text, Veltraxon::FUID& classId,
                                          Veltraxon::String& displayName);

    // ----- The engine's names -----
    // Puts a plug-in in (message 1006; a plug-in already there goes first
    // with 1007 and 1008); the slot takes references to both. A null device
    // is allowed when only the operator matters.
    virtual void setPlugin(PDevice* pluginDevice, QebOperator* pluginOperator);
    // Takes the plug-in out (1007, 1008); nothing when empty.
    virtual void removePlugin();
    bool hasPlugin() const { return getOperator() != nullptr; }
    // Makes a plug-in of that class from the engine's plug-in registry and
    // puts it in, switched on; the slot's device, or null for an unknown class.
    QebCtrlEffect* createPlugin(const char8* classId);
    // The slot's device when it is a plug-in device, else null.
    QebCtrlEffect* getPluginDevice() const;
    // The plug-in reports a new latency (message 1010).
    void latencyChanged() { changed(kLatencyChanged); }
    bool getAdoptArrangement() const { return adoptArrangement; }
    void setAdoptArrangement(bool state) { adoptArrangement = state; }

protected:
    // A slot with the given patcher (taken over), or none: an instrument
    // slot routes through its synth unit and never builds one.
    explicit APluginSlot(QebOpPatcher* patcher);
    // Points the proxies at the device's values (or at nothing).
    void refreshProxies();
    // After every change of a lock reason.
    void updateLocks();
    // Sets the menu without loading.
    void setMenuSilently(int32 value);
    void setLoading(bool state) { loading = state; }
    bool isLoading() const { return loading; }
    void setMissing(bool state) { missing = state; }
    // The device made for a class: the registry's, or a plug-in device told
    // to load it; null when it does not load.
    PDevice* makeDevice(const Veltraxon::FUID& classId);
    // A line of the mixer's load report for a missing plug-in.
    virtual void reportMissing(const Veltraxon::String& pluginName, const Veltraxon::String& channelName);

private:
    // Whether a modified plug-in may be thrown away (asks the user).
    bool mayDiscard();
    // Throws the present plug-in away; whether its editor was open.
    bool discardDevice();
    // Drops the operator and the device (released or handed over) between
    // the removal's start and its end, so the unit unlinks the operator
    // while it is still held; kPluginGone is the caller's.
    void dropDevice(bool release);
    // The binary load's plug-in section, within the block.
    bool readPluginSection(FArchive& archive, int32 version);
    void forgetBypassProxy();
    // The reaction to a choice in the plug-in menu.
    void menuChosen();
    // The same as the user's choice: one undo step when it changed the slot.
    void chooseFromMenu();
    // The folder's channel name; the one handed down last without a folder.
    Veltraxon::String folderChannelName() const;

    UValue resizePatcher;
    UIntValue tempDisabled;
    UValueProxy onProxy;
    UValueProxy bypassProxy;
    UValueProxy editProxy;
    UValueProxy inputSignalProxy;
    QebEffectTypeValue effectType;
    int32 menuIndex = 0;
    bool loading = false;
    bool missing = false;
    bool frozen = false;
    bool disabledTemporarily = false;
    bool unloadedForFreeze = false;
    bool unloadInFreeze = false;
    bool wasOnBeforeFreeze = false;
    bool adoptArrangement = false;
    bool settingMenu = false;
    // The menu value the slot last set or reacted to.
    int32 menuShown = 0;
    // The channel name the folder handed down last.
    Veltraxon::String channelName;
};

// A send or channel output: its output patcher feeds the destination bus at
// the send's level, before or after the fader.
//
// The values ("on" 4096, "volume" 4097, "prePost" 4098, "outputBus" 4099,
// "edit" 4101) are the send's state on the GUI thread; the slot mirrors them
// into what the channel's unit reads (the active state, the level atomic)
// and tells the unit with the messages of ASlot. Played automation never
// touches the values on the engine thread: `processLevelAutomation` writes
// the unit's send switch and level (atomics) and leaves the played level in
// the slot, which the next idle pass shows in "volume" without recording it.
class ASendSlot : public ASlot
{
    CM_DECLARE_CLASS_IDENTITY(ASendSlot, ASlot)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr int32 kOnTag = 4096;
    static constexpr int32 kVolumeTag = 4097;
    static constexpr int32 kPrePostTag = 4098;
    static constexpr int32 kOutputBusTag = 4099;
    static constexpr int32 kEditTag = 4101;
    static constexpr int32 kBinaryVersion = 2;
    static constexpr float kDefaultLevel = 0.5f;

    // The channel binds the destination choice to itself (null: a send of
    // no channel, which has no default destination); `index` is the send's
    // number in its folder, which picks the default bus. With
    // `userOutputBus` the destination follows "outputBus"; without it
    // (channel outputs) the unit routes it.
    explicit ASendSlot(QEBChannel* channel = nullptr, int32 index = 0, bool userOutputBus = true);
    ~ASendSlot() override;

    QebOpOutputPatcher* getOutputPatcher() const { return patcher; }

    // The destination bus (value "outputBus"); null while none or when the
    // bus is gone.
    QEBBusValue& getOutputBusValue() { return outputBus; }
    QebOpBus* getTargetBus() const { return outputBus.getBus(); }
    // Sets the identifier without the loop check and evaluates the
    // destination again (message 1000 when it changed).
    void setTargetBus(int32 busId);
    // Read the destination bus again (the routes to it were refreshed).
    void refreshTarget();
    // The destination again: a gone bus or one that is not acceptable (a
    // driver bus, a recorder, a bus the channel's unit depends on) falls
    // back to the default choice; with a channel a loop is reported with
    // "A feedback connection has been reset for channel "%s".". Then the
    // enabled states, message 1000.
    void updateDestination(QEBChannel* channel);
    bool isConnected() const { return connected.getValue() != 0; }
    UValue& getConnectedValue() { return connected; }
    bool hasUserOutputBus() const { return userOutputBus; }

    // The panner of the send, or none; one reference held. Message 1001
    // while the previous one is still alive: the unit swaps it out first.
    void setPanner(QebOperator* pannerOperator);

    // What the unit plays: the send's gain, and pre-fader (non-zero).
    float getLevel() const { return level.load(std::memory_order_relaxed); }
    int32 getPrePost() const { return prePostValue.getValue(); }
    bool isPreFader() const { return prePostValue.getValue() != 0; }
    // Through the values: "volume" as a gain, "prePost", "on" (which falls
    // back to 0 without a destination).
    void setLevel(float gain);
    void setPrePost(int32 value);
    void switchOn(bool on);
    bool isOn() const { return onValue.getValue() != 0; }

    // The gain "reset" gives "volume" (0.5; the channel's outputs take 1.0).
    float getDefaultLevel() const { return defaultLevel; }
    void setDefaultLevel(float gain) { defaultLevel = gain; }

    // Off, "volume" at the default level, after the fader, the default
    // destination, panner centred.
    void reset();

    // The folder's bypass: switches an active send off and greys "on",
    // remembering it was on; released, switches it on again.
    void setBypass(bool on) override;
    bool isBypassed() const override { return !onValue.isEnabled(); }
    // On, or switched off by the bypass.
    bool isSendActive() const { return oldOn || onValue.getValue() != 0; }
    bool getOldOn() const { return oldOn; }

    // The automation track whose curves of "on" and "volume" the engine
    // plays (the node's automation link, mirrored for the engine thread).
    void setAutomationLink(IDeviceAutomation* link) override;
    // The unit's splitter and send index the played values go to; set and
    // cleared by the unit while the engine is suspended.
    void setEngineSend(QebOpChannelSplitter* splitter, int32 sendIndex);
    // Engine thread: plays the automation at t1 into the unit's switch and
    // level only; the shown values follow in the next idle pass.
    void processLevelAutomation(double t0, double t1) QUIVRA_NONBLOCKING;
    int64 getAutomationPasses() const { return automationPasses.load(std::memory_order_relaxed); }
    // GUI thread: shows the level played last in "volume", without
    // recording it as automation; true when the value changed.
    bool showPlayedLevel();
    // "Idle" shows the played level.
    bool notify(FMessage& message) override;

    // The send's values as a folder names them ("slot%d:volume", a
    // QEBVolumeValue; "slot%d:prePost"; "slot%d:panner:panX", normalized).
    UValue& getOnValue() { return onValue; }
    UValue& getVolumeValue() { return *volumeValue; }
    UValue& getPrePostValue() { return prePostValue; }
    UValue& getEditValue();
    UFloatValue& getPanValue() { return panValue; }
    // "on", "volume", "prePost", "outputBus", "edit", "isConnected",
    // "panner:panX"; null otherwise.
    UValue* findValue(const char8* path);
    // The send's own values first, then the slot's.
    UValue* findValueByPath(const char8* path) override;
    // The parameter table: "on" and "volume" are automatable.
    std::intptr_t getInfo(int32 selector, int32 indexOrTag, const char8* name) override;
    UValue* getParameterByTag(int32 tag) override;
    FString getParameterCategory(int32 tag) override;
    void update(CmObject* sender, int32 code) override;

    // "On" and "Pre" only when set, "Volume", "Output", "Panner" and
    // "OldOn" only when set.
    bool storeAttributes(FAttributes& attributes) override;
    // Reset first; absent keys keep the reset's state.
    bool restoreAttributes(FAttributes& attributes) override;
    // int32 version (2), then a sized block: "on", "volume", "prePost",
    // "outputBus", the panner position, and from version 2 on the int32
    // oldOn. A version above 1000 or a block longer than the stream fails;
    // the reader always ends at the block's end.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    // A destination stored by its bus identifier may be restored after the
    // send: a plug-in's side-chain input of a channel further on takes its
    // identifier only when that channel comes back. A send whose stored bus
    // is not there yet keeps it and waits (switched off) until the bus's
    // identifier is restored, or the devices' restore is over, when it takes
    // its default destination as before. GUI thread.
    bool isAwaitingDestination() const { return awaitedOn >= 0; }
    // A bus took this identifier: the sends waiting for it evaluate their
    // destination again.
    static void destinationRestored(int32 busId);
    // Every send still waiting evaluates its destination.
    static void resolveAwaitedDestinations();

private:
    // After a restore: the destination evaluated now, or the wait for it.
    void restoredDestination(int32 on);
    void resolveAwaited();
    void updateStates();
    void onChanged();
    void outputBusChanged();
    bool acceptable(QebOpBus* bus, QEBChannel* channel) const;

    // The base's routing operator.
    QebOpOutputPatcher* patcher;
    QEBChannel* channel;
    QEBBusValue outputBus;
    UValue onValue;
    // Made in the source file: its class lives with the channel.
    UValue* volumeValue;
    UValue prePostValue;
    UValue connected;
    UValue* editProxy = nullptr;
    UFloatValue panValue{0.0f, 1.0f};
    float defaultLevel = kDefaultLevel;
    bool oldOn = false;
    bool userOutputBus;
    // Guards against the slot's own changes of its values coming back.
    bool evaluating = false;
    bool showingPlayback = false;
    // The pre/post choice the unit was last told of.
    bool preFader = false;
    // The stored "on" of a send waiting for its destination; -1 when none waits.
    int32 awaitedOn = -1;

    std::atomic<float> level{kDefaultLevel};
    std::atomic<IDeviceAutomation*> playback{nullptr};
    std::atomic<QebOpChannelSplitter*> engineSplitter{nullptr};
    std::atomic<int32> engineIndex{-1};
    std::atomic<float> playedLevel{0.0f};
    std::atomic<uint32> playedCount{0};
    uint32 shownCount = 0;
    std::atomic<int64> automationPasses{0};
};

// A channel's slots of one kind ("Inserts", "Sends", "Outputs", or the
// mixer's instrument rack): the row's switches (bypass all, reset, edit), its
// storage, and the moves of plug-ins between its slots. Slots are addressed by
// index; paths count from 1 ("slot1" is the first slot).
//
// The bypass memory keeps one bit per slot: the bypass each slot had of its
// own when the row's bypass was switched on, put back when it goes off.
//
// A folder is the controller of the templates that show its row: its values
// by name, "slot" followed by N as the sub-controller of that slot, and the
// slot drag views ("SlotDragView" followed by N) it makes for them.
class ASlotFolder : public CmObject, public IController
{
    CM_DECLARE_CLASS_IDENTITY(ASlotFolder, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    enum Tag : int32
    {
        kBypassTag = 4096,
        kActiveTag = 4097,
        kEditTag = 4098,
        kResetTag = 4099,
        kResetWarnTag = 4100,
        kInfoListTag = 4101,
    };
    static constexpr int32 kBinaryVersion = 1;
    static constexpr int32 kDefaultSeparation = 3;

    explicit ASlotFolder(const char8* name = nullptr);
    ASlotFolder(const ASlotFolder&) = delete;
    ASlotFolder& operator=(const ASlotFolder&) = delete;
    // Releases the slots.
    ~ASlotFolder() override;

    const char8* getName() const { return name.c_str(); }
    // The node the folder belongs to (its channel), told of slot drops; not
    // held.
    void setOwner(CmObject* object) { owner = object; }
    CmObject* getOwner() const { return owner; }

    // Answers IController with the interface part (adding a reference).
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // ----- IController, in slot order -----
    Veltraxon::tresult handleMessage(FMessage* message) override;
    // The folder's values by name (findValue), when they are values.
    UValue* getValue(const char8* path) override;
    bool hasProperty(const char8* /*name*/) override { return false; }
    // "slot" followed by N: that slot.
    CmObject* queryValue(const char8* name) override;
    // The slot drag views, through createView.
    UView* createSubView(FViewNode* node) override;
    UView* verifyView(UView* view, FViewNode* /*node*/) override { return view; }
    void reservedControllerSlot() override {}

    // For a name containing "SlotDragView" followed by N (from 1), while the
    // folder has slots: a drag view over the node's rectangle for slot N;
    // null for anything else.
    UView* createView(const char8* viewName, FViewNode* node);
    // The short title a strip shows for the folder ("Ins."); empty by default.
    void setTitle(const char16* text) { title = text ? text : u""; }
    const char16* getTitle() const { return title.c_str(); }
    // What the folder's presets are stored and extracted as: the menu's
    // title, the key of the stored list and the key a track template marks
    // its presence with.
    void setPresetDescriptor(const char16* presetTitle, const char8* storageKey, const char8* templateKey)
    {
        presetTitleText = presetTitle ? presetTitle : u"";
        presetStorageKey = storageKey ? storageKey : "";
        presetTemplateKey = templateKey ? templateKey : "";
    }
    const char16* getPresetTitle() const { return presetTitleText.c_str(); }
    const char8* getPresetStorageKey() const { return presetStorageKey.c_str(); }
    const char8* getPresetTemplateKey() const { return presetTemplateKey.c_str(); }

    // Takes the caller's reference; null keeps the place empty.
    void addSlot(ASlot* slot);
    int32 countSlots() const { return static_cast<int32>(slots.size()); }
    ASlot* slotAt(int32 slotIndex) const;
    // -1 when not in the folder.
    int32 indexOf(const ASlot* slot) const;

    // The separation position: inserts before it lie before the fader.
    int32 getPreFaderCount() const { return preFaderCount; }
    void setPreFaderCount(int32 count) { preFaderCount = count; }

    // The rack values by tag (4096 to 4101).
    UValue& getRackValue(int32 tag);
    UValue& getBypassValue() { return values[0]; }
    bool isInactive() const { return values[1].getValue() == 0; }
    // "slot" followed by a decimal number N (the rest after it is the path
    // into the slot): the slot at N - 1; null for anything else.
    ASlot* findSlotController(const char8* path) const;
    // The rack values by name ("bypass", "active", "edit", "reset",
    // "resetWarn", "infoList"), then "slot%d:<path>" into the slot: a send's
    // own values; an insert's "on", "bypass" and "param<id>" (its plug-in's
    // parameter of that identifier).
    CmObject* findValue(const char8* path);

    // "active" on while a slot is active.
    void updateActive();
    // "bypass" on while every active slot is bypassed (and one is active).
    void updateBypass();
    void setChannelName(const char16* text);
    const Veltraxon::String& getChannelName() const { return channelName; }
    // Every send looks at its destination again (with the channel: a loop is
    // reported).
    void updateSendDestinations(QEBChannel* channel);
    // The number of slots whose plug-in device carries that name.
    int32 countPluginsNamed(const char16* text) const;
    // No slot holds a device.
    bool isEmpty() const;
    // The class identifier of the plug-in in an insert slot; false for an
    // empty slot or one that is no insert.
    bool getPluginClassId(int32 slotIndex, std::string& classId) const;
    // Loads the plug-in of the class into the insert slot at the index; the
    // new device, or null (also for a slot that is no insert).
    CmObject* loadPlugin(const char8* classId, int32 slotIndex, bool activate, bool openEditor);
    // Every plug-in's editor closes.
    void closeEditors();
    // The mixer-wide panner setting to every slot.
    void setPanSetting(int32 value);
    // Locks (or unlocks) the slots first to last for a freeze; the preset,
    // reset and edit values are enabled exactly while not frozen.
    void freezeSlots(bool frozen, bool releaseInstance, int32 first, int32 last, bool keepOnState);

    // Every slot reset, the bypass memory dropped, the rack values but
    // "infoList" at 0.
    virtual void reset();
    bool hasBypassMemory() const { return bypassMemory != nullptr; }

    // Moves the plug-in of slot `from` into the empty slot `to` with its
    // state and on/off state; false when nothing moved.
    bool moveSlotContent(int32 from, int32 to);
    // A slot dropped on `targetSlot` of this folder (see the source file).
    bool moveSlot(ASlotFolder* sourceFolder, int32 sourceSlot, int32 targetSlot, bool copy, bool replace);

    // The folder's state as preset data (the caller's reference), and back;
    // false for data that is not an attribute list.
    FAttributes* createPresetData(CmObject* object);
    bool applyPresetData(CmObject* object, CmObject* data);
    // "preset": the choice among the presets of "InsertsFolderPresets",
    // made on first request; choosing one applies it to the folder.
    UValue* getPresetValue();

    void update(CmObject* sender, int32 code) override;
    // "Bypass", "SeparationPosition", then the list "Slot" with each slot's
    // own attributes in index order.
    bool storeAttributes(FAttributes& attributes) override;
    // The walk over "Slot" ends at the first missing slot or list object:
    // the slots behind stay as they are.
    bool restoreAttributes(FAttributes& attributes) override;
    // The folder's binary form: int32 version, then a sized block with the
    // "bypass" value, the separation position, a slot count and that many
    // slot states. The block and the count are bounded by the bytes there;
    // states beyond the folder's slots are not read. False on a version
    // above 1000, a short block or a failing slot.
    bool load(FArchive& archive);
    bool save(FArchive& archive);
    bool loadForCopy(FArchive& archive);
    bool isCopyLoading() const { return copyLoading; }

    // The instrument rack's record form of the older mixer: int32 count,
    // then per entry the older form's plug-in record: an int32 slot index
    // (any slot of this folder), a cstring class identifier, two int16
    // written as 0, an int16 "on", an int32 state size and the state. False
    // (reading nothing more) on a short stream, a bad index or size.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    // The plug-in record list the mixer stores its rack in: per insert or
    // instrument slot with a plug-in, "Index", "ClassID", "On", "Name" and
    // the plug-in's "State"; "Bypass" when on.
    bool storePluginRecords(FAttributes& attributes);
    bool restorePluginRecords(FAttributes& attributes);

private:
    void bypassSwitched(bool on);

    std::string name;
    std::u16string title;
    std::u16string presetTitleText;
    std::string presetStorageKey;
    std::string presetTemplateKey;
    std::vector<ASlot*> slots;
    UValue values[6];
    CmBitSet* bypassMemory = nullptr;
    UValue* presetValue = nullptr;
    // The preset value's storage: the folder's own preset data.
    class PresetStorage;
    PresetStorage* presetStorage = nullptr;
    CmObject* owner = nullptr;
    Veltraxon::String channelName;
    int32 preFaderCount = 0;
    bool copyLoading = false;
};
