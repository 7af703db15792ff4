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
class FArchive;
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

// A send or channel output: its output patcher feeds the target bus.
class ASendSlot : public ASlot
{
    CM_DECLARE_CLASS_IDENTITY(ASendSlot, ASlot)

public:
    ASendSlot();
    ~ASendSlot() override;

    QebOpPatcher* getPatcher() const override;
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
