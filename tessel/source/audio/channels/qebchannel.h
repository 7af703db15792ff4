#pragma once
// The audio mixer channel as the engine needs it until the channel model
// grows it: kind and display name, its name, the buses on its input and
// output side, its values by tag, its slot folders, its EQ and panner, the
// automation part the unit runs each block, and its process unit, which it
// makes from the description of its kind and adds to the root. The calls the
// mixer device makes on a channel (reset, update, delay limits, meters) are
// recorded so that the device's behaviour can be checked.
//
// The unit's class lives above this layer: whoever provides it installs a
// factory (`setUnitFactory`). Without one a channel has no unit.

#include "audio/channels/aslot.h"
#include "audio/channels/ichannel.h"
#include "audio/channels/qebbusvalue.h"
#include "audio/channels/qebchannelvalues.h"
#include "audio/channels/qebctrleq.h"
#include "base/values/uvalue.h"
#include "model/devices/channels/pmixerchannel.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <string>

class QebOpBus;
class QebOpEffect;
namespace Veltraxon
{
class FStreamer;
} // namespace Veltraxon
class QebOpEQ;
class QebOperator;
class QebProcessDroskOutputs;
class QebProcessRecorder;
class QebProcessUnit;
class QEBChannel;

// What a channel of one kind is made of.
struct QebChannelDescription
{
    int32 insertCount = 0;
    int32 sendCount = 0;
    int32 preFaderInsertCount = 0;
    int32 outputCount = 0;
    int32 foldbackCount = 0;
    int32 eqPosition = 2;
    bool hasEQ = false;
    bool hasListen = false;
    bool hasReservedTap = false;
    bool controlVariant = false;

    static QebChannelDescription audio();
    static QebChannelDescription group();
    static QebChannelDescription effectReturn();
    static QebChannelDescription synth();
    static QebChannelDescription input();
    static QebChannelDescription output();
    static QebChannelDescription exportChannel();
};

// The channel's automation as its unit sees it: whether there is any to
// play, and playing it for a block's time range. Records what it was asked.
class QebChannelAutomation
{
public:
    bool isActive() const QUIVRA_NONBLOCKING { return active.load(std::memory_order_relaxed); }
    void setActive(bool state) { active.store(state, std::memory_order_relaxed); }
    // Seconds.
    void process(double t0, double t1) QUIVRA_NONBLOCKING;

    int64 getPassCount() const { return passes.load(std::memory_order_relaxed); }
    double getLastStart() const { return lastStart.load(std::memory_order_relaxed); }
    double getLastEnd() const { return lastEnd.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> active{false};
    std::atomic<int64> passes{0};
    std::atomic<double> lastStart{0.0};
    std::atomic<double> lastEnd{0.0};
};

class QEBChannel : public PMixerChannel, public Veltraxon::Qeb::IChannel
{
    CM_DECLARE_CLASS_IDENTITY(QEBChannel, PMixerChannel)
    CmObject* clone() const override { return nullptr; }

public:
    // Bus sides.
    static constexpr int32 kInputSide = 7;
    static constexpr int32 kOutputSide = 8;

    enum Tag : int32
    {
        kSelectedTag = 4000,
        kVolumeTag = 1025,
        kInputGainTag = 4099,
        kInputBusTag = 4101,
        kOutputBusTag = 4102,
        kVuSelectTag = 4103,
        kListenPositionTag = 4104,
        kIOChangedTag = 4106,
        kListenTag = 4111,
        kListenPosTag = 4112,
        kClickTag = 4116,
    };

    // Makes the unit of a channel (adding it to the root and placing its EQ
    // is the factory's part); the channel holds the reference returned.
    using UnitFactory = QebProcessUnit* (*)(QEBChannel& channel, const QebChannelDescription& description);
    static void setUnitFactory(UnitFactory factory);
    static UnitFactory getUnitFactory();

    QEBChannel(const QEBChannel&) = delete;
    QEBChannel& operator=(const QEBChannel&) = delete;
    // Releases the unit first (while its slots still exist), then the slots,
    // the EQ, the panner and the buses.
    ~QEBChannel() override;

    // Answers IChannel; the rest as a mixer channel.
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // The tag text plug-in-side and driver-side code gives a bus channel.
    void setTagText(const char16* text) { tagText = text ? text : u""; }
    const char16* getTagText() const { return tagText.c_str(); }

    int32 getKind() const { return kind; }
    int32 getChannelKind() const override { return kind; }
    bool hasProcessUnit() const override { return unit != nullptr; }
    // "Audio", "Group", "Synth", "Instrument", "Rewire", "FX", "Input",
    // "Output"; "Export" for the export channel; "" for others.
    static const char16* displayNameOfKind(int32 kind);
    virtual const char16* getDisplayName() const { return displayNameOfKind(kind); }

    CmObject* getMixerDevice() const { return mixerDevice; }

    // The input and output side buses (one reference each; null for none).
    QebOpBus* getInputBus() const { return inputBus; }
    QebOpBus* getOutputBus() const { return outputBus; }
    void attachInputBus(QebOpBus* bus);
    void attachOutputBus(QebOpBus* bus);
    // By side: kInputSide or kOutputSide; null otherwise.
    QebOpBus* getBus(int32 side) const;

    // The value of a tag: a UValue, or a QEBBusValue for 4101 and 4102; null
    // for other tags.
    CmObject* getValueByTag(int32 tag);
    UValue* findValueByPath(const char8* path) override;
    QEBVolumeValue& getVolume() { return volume; }
    QEBBusValue& getInputBusValue() { return inputBusValue; }
    QEBBusValue& getOutputBusValue() { return outputBusValue; }

    // Folders; null when the kind has none of that kind.
    ASlotFolder* getInserts() const { return inserts; }
    ASlotFolder* getSends() const { return sends; }
    ASlotFolder* getOutputs() const { return outputs; }
    ASlotFolder* getFoldbacks() const { return foldbacks; }
    // Null for kinds without an EQ.
    QebCtrlEQ* getEQ() const { return eq; }
    QebOpEQ* getEQOperator() const;
    QebOpEffect* getPannerOperator() const { return panner; }
    QebChannelAutomation& getAutomation() { return automation; }
    const QebChannelDescription& getDescription() const { return description; }

    // The process unit; null without a unit factory.
    QebProcessUnit* getUnit() const { return unit; }
    // The unit of the recorder bus the channel records into; input channels only.
    virtual QebProcessRecorder* getRecorderUnit() const { return nullptr; }

    // ----- Calls of the mixer device, recorded -----
    // Back to the defaults (`resetToDefaults`). `all`: resetting all or the
    // selected channels rather than one.
    virtual void reset(bool all);
    virtual void updateAfterRestore();
    virtual void constrainDelay(bool on, int64 samples);
    virtual void setMutePreSend(bool state);
    virtual void resetMeters();
    virtual void updateMeters(bool hold);
    virtual void setMeterFallback(float rate);
    // After a project's devices are restored: the channel connects its
    // routing again.
    virtual void rebuildConnections();
    // Before the mixer lets go of it: the channel drops its connections.
    virtual void dropConnections();

    // The older binary mixer's entry of a bus channel: its name as a sized
    // string, a 32-bit word and a size-prefixed block of settings, which the
    // channel model reads when it grows them and skips until then. False on
    // a short entry or a negative size.
    virtual bool readFromStream(Veltraxon::FStreamer& stream);
    // Reads one such entry; `name` may be null, which passes the entry over.
    static bool readStoredEntry(Veltraxon::FStreamer& stream, Veltraxon::String* name);

    // ----- Stored state -----
    // What a user would lose: the name, the tag text, the values by tag (not
    // the selection) and the buses on both sides with their arrangements;
    // for a driver bus also its connections. Restoring suspends the root
    // while the buses change; false when a stored bus does not restore.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    // Another channel's stored state taken over as settings (paste, a mixer
    // settings file): as restoreAttributes, but the channel's own buses keep
    // their identifiers, arrangements and connections, which belong to the
    // bus configuration; taken over, two buses would share one identifier.
    // Without `withIdentity` (paste) only the values come over: the channel
    // keeps its name, tag text and routing, or every channel pasted into
    // would be named and routed as the one copied.
    virtual bool restoreSettings(FAttributes& attributes, bool withIdentity = true);
    // The values back at their defaults; name, buses and routing stay.
    void resetToDefaults() override;
    // The "solo" value (on while the channel is marked soloed).
    UValue& getSoloValue() { return solo; }

    struct Calls
    {
        int32 resets = 0;
        bool lastResetAll = false;
        int32 updates = 0;
        int32 delayConstraints = 0;
        bool delayConstraintOn = false;
        int64 delayConstraintSamples = 0;
        int32 mutePreSendCalls = 0;
        bool mutePreSend = false;
        int32 meterResets = 0;
        int32 meterUpdates = 0;
        bool lastMeterHold = false;
        float meterFallback = 0.0f;
        int32 defaultResets = 0;
        int32 connectionRebuilds = 0;
        int32 connectionDrops = 0;
    };
    const Calls& getCalls() const { return calls; }

protected:
    // Builds the folders, the EQ and the panner from the description, then
    // the unit through the factory.
    QEBChannel(int32 kind, const char16* name, CmObject* mixerDevice,
               const QebChannelDescription& description);

private:
    static ASlotFolder* makeFolder(const char8* name, int32 count, bool sendSlots);
    // How much of a stored state a restore takes over, each taking less.
    enum class RestoreScope
    {
        kWhole,    // the channel's own stored state: its buses too
        kSettings, // another channel's: name, tag, values and routing
        kValues    // a paste: the values only
    };
    bool restoreState(FAttributes& attributes, RestoreScope scope);

    QEBVolumeValue volume;
    UIntValue inputGain{0, 32767};
    QEBBusValue inputBusValue;
    QEBBusValue outputBusValue;
    UIntValue vuSelect{0, 3};
    UValue listenPosition;
    UValue ioChanged;
    UValue listen;
    UValue listenPos;
    UValue click;
    UValue solo;
    QebChannelAutomation automation;
    QebChannelDescription description;
    Calls calls;
    CmObject* mixerDevice = nullptr;
    QebOpBus* inputBus = nullptr;
    QebOpBus* outputBus = nullptr;
    ASlotFolder* inserts = nullptr;
    ASlotFolder* sends = nullptr;
    ASlotFolder* outputs = nullptr;
    ASlotFolder* foldbacks = nullptr;
    QebCtrlEQ* eq = nullptr;
    QebOpEffect* panner = nullptr;
    QebProcessUnit* unit = nullptr;
    std::u16string tagText;
    int32 kind;
};

class QEBGroupChannel : public QEBChannel
{
    CM_DECLARE_CLASS_IDENTITY(QEBGroupChannel, QEBChannel)

public:
    QEBGroupChannel(const char16* name, CmObject* mixerDevice);
};

class QEBSynthChannel : public QEBChannel
{
    CM_DECLARE_CLASS_IDENTITY(QEBSynthChannel, QEBChannel)

public:
    QEBSynthChannel(const char16* name, CmObject* mixerDevice);

    // The instrument slot's device, not held.
    CmObject* getInstrumentDevice() const override { return instrument; }
    void setInstrumentDevice(CmObject* device) { instrument = device; }

private:
    CmObject* instrument = nullptr;
};

class QEBFxChannel : public QEBChannel
{
    CM_DECLARE_CLASS_IDENTITY(QEBFxChannel, QEBChannel)

public:
    QEBFxChannel(const char16* name, CmObject* mixerDevice);

    bool isLatencyExcluded() const { return latencyExcluded; }
    // Forwarded to the unit by whoever handles the setting; kept here.
    void setLatencyExcluded(bool state) { latencyExcluded = state; }

private:
    bool latencyExcluded = false;
};

class QEBInputChannel : public QEBChannel
{
    CM_DECLARE_CLASS_IDENTITY(QEBInputChannel, QEBChannel)

public:
    // The recorder bus on the output side runs in a unit of its own, which
    // joins the program's root.
    QEBInputChannel(CmObject* mixerDevice, int32 identifier, int32 flags);
    ~QEBInputChannel() override;
    int32 getIdentifier() const { return identifier; }
    int32 getFlags() const { return flags; }
    QebProcessRecorder* getRecorderUnit() const override { return recorderUnit; }

private:
    int32 identifier;
    int32 flags;
    QebProcessRecorder* recorderUnit = nullptr;
};

class QEBOutputChannel : public QEBChannel
{
    CM_DECLARE_CLASS_IDENTITY(QEBOutputChannel, QEBChannel)

public:
    // Registers as an output of the solo manager. The driver output bus runs
    // in a unit of its own, which joins the program's root.
    QEBOutputChannel(CmObject* mixerDevice, int32 identifier, int32 flags);
    // Unregisters from the solo manager.
    ~QEBOutputChannel() override;
    int32 getIdentifier() const { return identifier; }
    int32 getFlags() const { return flags; }
    QebProcessDroskOutputs* getOutputsUnit() const { return outputsUnit; }

private:
    int32 identifier;
    int32 flags;
    QebProcessDroskOutputs* outputsUnit = nullptr;
};

// Renders a mixdown; not one of the mixer's channels.
class QEBExportChannel : public QEBChannel
{
    CM_DECLARE_CLASS_IDENTITY(QEBExportChannel, QEBChannel)

public:
    QEBExportChannel(const char16* name, CmObject* mixerDevice, int32 identifier);
    int32 getIdentifier() const { return identifier; }
    const char16* getDisplayName() const override;

private:
    int32 identifier;
};

// The audio track channel lives in its own header; most callers come here.
#include "audio/channels/qebaudiochannel.h"
