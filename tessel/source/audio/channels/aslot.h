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
class FArchive;
class QebCtrlEffect;
class QebOperator;
class QebOpBus;
class QebOpOutputPatcher;
class QebOpPatcher;
class QebProcessUnit;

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

    // ----- Values -----
    // The device's on (tag 4098) through the slot.
    UValueProxy& getOnValue() { return onProxy; }
    UValueProxy& getBypassValue() { return bypassProxy; }
    UValueProxy& getEditValue() { return editProxy; }
    UValueProxy& getInputSignalValue() { return inputSignalProxy; }
    UValue& getTempDisabledValue() { return tempDisabled; }
    UValue& getResizePatcherValue() { return resizePatcher; }
    // The plug-in menu's selection (0 none, else registration number + 1).
    UValue& getEffectTypeValue() { return effectType; }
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
    // The binary load's plug-in section, within the block.
    bool readPluginSection(FArchive& archive, int32 version);
    void forgetBypassProxy();
    // The reaction to a choice in the plug-in menu.
    void menuChosen();

    UValue resizePatcher;
    UIntValue tempDisabled;
    UValueProxy onProxy;
    UValueProxy bypassProxy;
    UValueProxy editProxy;
    UValueProxy inputSignalProxy;
    UIntValue effectType;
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

// A send or channel output: its output patcher feeds the target bus.
class ASendSlot : public ASlot
{
    CM_DECLARE_CLASS_IDENTITY(ASendSlot, ASlot)
    CmObject* clone() const override { return nullptr; }

public:
    ASendSlot();
    ~ASendSlot() override;

    QebOpOutputPatcher* getOutputPatcher() const { return patcher; }

    // The target bus by identifier (value "outputBus"); null while
    // unassigned or when the bus is gone.
    QEBBusValue& getOutputBusValue() { return outputBus; }
    QebOpBus* getTargetBus() const { return outputBus.getBus(); }
    // Sets the identifier and tells the dependents (message 1000).
    void setTargetBus(int32 busId);
    // Read the destination bus again (the routes to it were refreshed).
    void refreshTarget();

    // The panner of the send, or none; one reference held. Message 1001
    // while the previous one is still alive: the unit swaps it out first.
    void setPanner(QebOperator* pannerOperator);

    float getLevel() const { return level.load(std::memory_order_relaxed); }
    // Message 1005 when the gain changes.
    void setLevel(float gain);
    // Non-zero is pre-fader.
    int32 getPrePost() const { return prePost; }
    bool isPreFader() const { return prePost != 0; }
    // Message 1002 when the setting changes.
    void setPrePost(int32 value);
    // Sets the active state (without message 1009), then message 1003 or
    // 1004: a send routed again later keeps the state it was switched to.
    void switchOn(bool on);

    // The level automation for the time range t0 to t1 (seconds); counted.
    void processLevelAutomation(double t0, double t1) QUIVRA_NONBLOCKING;
    int64 getAutomationPasses() const { return automationPasses.load(std::memory_order_relaxed); }

    // The send's values as a folder names them ("slot%d:volume", a
    // QEBVolumeValue; "slot%d:prePost"; "slot%d:panner:panX", normalized).
    // The slot follows the first two: its level and its pre/post setting.
    UValue& getVolumeValue() { return *volumeValue; }
    UValue& getPrePostValue() { return prePostValue; }
    UFloatValue& getPanValue() { return panValue; }
    void update(CmObject* sender, int32 code) override;

private:
    // The base's routing operator.
    QebOpOutputPatcher* patcher;
    QEBBusValue outputBus;
    // Made in the source file: its class lives with the channel.
    UValue* volumeValue;
    UValue prePostValue;
    UFloatValue panValue{0.0f, 1.0f};
    std::atomic<float> level{1.0f};
    std::atomic<int64> automationPasses{0};
    int32 prePost = 0;
};

// A channel's slots of one kind ("Inserts", the sends, the outputs).
class ASlotFolder : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(ASlotFolder, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    static constexpr int32 kBypassTag = 4096;

    explicit ASlotFolder(const char8* name = nullptr);
    ASlotFolder(const ASlotFolder&) = delete;
    ASlotFolder& operator=(const ASlotFolder&) = delete;
    // Releases the slots.
    ~ASlotFolder() override;

    const char8* getName() const { return name.c_str(); }

    // Takes the caller's reference; null keeps the place empty.
    void addSlot(ASlot* slot);
    int32 countSlots() const { return static_cast<int32>(slots.size()); }
    ASlot* slotAt(int32 slotIndex) const;
    // -1 when not in the folder.
    int32 indexOf(const ASlot* slot) const;

    // Inserts that lie before the pre-fader split.
    int32 getPreFaderCount() const { return preFaderCount; }
    void setPreFaderCount(int32 count) { preFaderCount = count; }

    // "bypass" (tag 4096).
    UValue& getBypassValue() { return bypass; }
    // "bypass", or "slot%d:outputBus", "slot%d:volume", "slot%d:prePost" and
    // "slot%d:panner:panX" (1-based) of a send; null otherwise.
    CmObject* findValue(const char8* path);

    // Empties every insert and instrument slot, switches each on again and
    // the bypass off.
    virtual void reset();
    // "Slots": per insert or instrument slot with a plug-in, "Index",
    // "ClassID", "On", "Name" and the plug-in's "State"; "Bypass" when on.
    bool storeAttributes(FAttributes& attributes) override;
    // Puts back what storeAttributes wrote into the slots of those indexes
    // (slots are not made); a plug-in whose class is gone becomes a
    // placeholder that keeps its state. False for a malformed list.
    bool restoreAttributes(FAttributes& attributes) override;
    // int32 count, then per entry the older form's plug-in record: an int32
    // slot index (any slot of this folder), a cstring class identifier, two
    // int16 written as 0, an int16 "on", an int32 state size and the state.
    // False (reading nothing more) on a short stream, a bad index or size.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

private:
    std::string name;
    std::vector<ASlot*> slots;
    UValue bypass;
    int32 preFaderCount = 0;
};
