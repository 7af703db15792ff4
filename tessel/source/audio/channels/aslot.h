#pragma once
// The slots of a mixer channel as the engine uses them until the channel
// model grows them: an insert slot (`APluginSlot`) owns a patcher and holds
// the plug-in operator it hosts; a send slot (`ASendSlot`) owns an output
// patcher and names its target bus. Slots tell their dependents (the
// channel's process unit) what changed with the messages below. A folder
// (`ASlotFolder`) holds a channel's slots of one kind.

#include "audio/channels/qebbusvalue.h"
#include "base/object/cmobject.h"
#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <string>
#include <vector>

class ASlotFolder;
class CmBitSet;
class FAttributes;
class FArchive;
class FMessage;
class IDeviceAutomation;
class QebOpChannelSplitter;
class QEBChannel;
class QebCtrlEffect;
class QebOperator;
class QebOpBus;
class QebOpOutputPatcher;
class QebOpPatcher;
class QebProcessUnit;

class ASlot : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(ASlot, CmObject)
    CmObject* clone() const override { return nullptr; }

public:
    // Messages to the dependents.
    enum Message : int32
    {
        kRoutingRebuilt = 1000,
        kOperatorChanged = 1001,
        kPrePostSwitched = 1002,
        kSwitchedOn = 1003,
        kSwitchedOff = 1004,
        kLevelChanged = 1005,
        kPluginSet = 1006,
        kPluginRemoved = 1007,
        kActiveSwitched = 1009,
        kLatencyChanged = 1010,
        kOperatorGoing = 1012,
        kOperatorAvailable = 1013,
        kConnectionsChanged = 1014,
    };

    ASlot(const ASlot&) = delete;
    ASlot& operator=(const ASlot&) = delete;
    // Gives back the device and the operator.
    ~ASlot() override;

    ASlotFolder* getFolder() const { return folder; }
    int32 getIndex() const { return index; }

    // The insert's patcher, or the send's output patcher; made with the slot.
    virtual QebOpPatcher* getPatcher() const = 0;

    // The device in the slot (one reference; null for none) and its
    // processing operator (one reference; may be null).
    CmObject* getDevice() const { return device; }
    QebOperator* getOperator() const { return op; }

    bool isActive() const { return active; }
    // Message 1009 when the state changes.
    void setActive(bool state);

    // The unit that processes the slot; set and cleared by the unit.
    QebProcessUnit* getUnit() const { return unit; }
    void setUnit(QebProcessUnit* value) { unit = value; }

protected:
    ASlot() = default;
    friend class ASlotFolder;
    // Takes references to both; gives back the previous ones.
    void holdDeviceAndOperator(CmObject* newDevice, QebOperator* newOperator);
    // The active state without message 1009.
    void storeActive(bool state) { active = state; }

private:
    ASlotFolder* folder = nullptr;
    int32 index = -1;
    CmObject* device = nullptr;
    QebOperator* op = nullptr;
    QebProcessUnit* unit = nullptr;
    bool active = true;
};

// An insert: its patcher hosts the plug-in operator while the slot holds one.
class APluginSlot : public ASlot
{
    CM_DECLARE_CLASS_IDENTITY(APluginSlot, ASlot)

public:
    static constexpr int32 kOnTag = 4096;

    APluginSlot();
    ~APluginSlot() override;

    QebOpPatcher* getPatcher() const override { return patcher; }

    // Puts a plug-in in (message 1006; a plug-in already there goes first
    // with 1007); the slot takes references to both. Null device is allowed
    // when only the operator matters.
    virtual void setPlugin(CmObject* pluginDevice, QebOperator* pluginOperator);
    // Takes the plug-in out (message 1007); nothing when empty.
    virtual void removePlugin();
    bool hasPlugin() const { return getOperator() != nullptr; }

    // Makes a plug-in of that class from the plug-in registry and puts it
    // in (with its operator); the slot's device, or null for an unknown
    // class. A plug-in already there goes first.
    QebCtrlEffect* createPlugin(const char8* classId);
    // The slot's device when it is a plug-in device, else null.
    QebCtrlEffect* getPluginDevice() const;

    // The plug-in reports a new latency (message 1010).
    void latencyChanged() { changed(kLatencyChanged); }

    // The slot's "on" value (tag 4096).
    UValue& getOnValue() { return onValue; }
    bool getAdoptArrangement() const { return adoptArrangement; }
    void setAdoptArrangement(bool state) { adoptArrangement = state; }

private:
    QebOpPatcher* patcher;
    UValue onValue;
    bool adoptArrangement = false;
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

public:
    static constexpr int32 kOnTag = 4096;
    static constexpr int32 kVolumeTag = 4097;
    static constexpr int32 kPrePostTag = 4098;
    static constexpr int32 kOutputBusTag = 4099;
    static constexpr int32 kEditTag = 4101;
    static constexpr int32 kBinaryVersion = 2;
    static constexpr float kDefaultLevel = 0.5f;

    // The channel binds the destination choice to itself (null: a send of
    // no channel). With `userOutputBus` the destination follows "outputBus";
    // without it (channel outputs) the unit routes it.
    explicit ASendSlot(QEBChannel* channel = nullptr, bool userOutputBus = true);
    ~ASendSlot() override;

    QebOpPatcher* getPatcher() const override;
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
    void setBypass(bool on);
    bool isBypassed() const { return !onValue.isEnabled(); }
    // On, or switched off by the bypass.
    bool isSendActive() const { return oldOn || onValue.getValue() != 0; }
    bool getOldOn() const { return oldOn; }

    // The automation track whose curves of "on" and "volume" the engine
    // plays; null for none. Not held: its owner clears it before it goes.
    void setPlaybackLink(IDeviceAutomation* link) { playback.store(link, std::memory_order_release); }
    IDeviceAutomation* getPlaybackLink() const { return playback.load(std::memory_order_acquire); }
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

private:
    void updateStates();
    void onChanged();
    void outputBusChanged();
    bool acceptable(QebOpBus* bus, QEBChannel* channel) const;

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
class ASlotFolder : public CmObject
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
    // "resetWarn", "infoList"), then "slot%d:<path>" into the slot.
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
    std::vector<ASlot*> slots;
    UValue values[6];
    CmBitSet* bypassMemory = nullptr;
    UValue* presetValue = nullptr;
    // The preset value's storage: the folder's own preset data.
    class PresetStorage;
    PresetStorage* presetStorage = nullptr;
    Veltraxon::String channelName;
    int32 preFaderCount = 0;
    bool copyLoading = false;
};
