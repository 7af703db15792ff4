#pragma once
// Driver buses join the bus graph to the audio hardware. Each speaker of a
// driver bus is a pin, a port of the device model that connects to one port
// of a driver device; at buffer connection (GUI thread, engine suspended) a
// pin's channel takes the driver buffer of the port it is connected to.
//
// A driver input bus copies the driver buffers of its connected pins into
// buffers of its own; it is the source of an input channel. A driver output
// bus adds the first source's block straight into the driver buffers, ramps
// the output in over the slice in the first block after a restart and out in
// the last block before a stop, and may mix the metronome click in.
//
// Every connection change asks for one deferred buffer update: the pin asks
// the bus, the bus posts "UpdateBuffers" to itself once, and its handling
// runs the mixer device's IO update, which reconnects every operator's
// buffers.

#include "audio/buses/qebopbus.h"
#include "audio/engine/qebgainpair.h"
#include "model/devices/ports/pport.h"

#include <atomic>
#include <vector>

class PDevice;
class QebDroskBusPin;
class QebProcessUnit;

namespace Veltraxon::Qeb
{
class IBusDescriptor2;
} // namespace Veltraxon::Qeb

// The list `applyConnections` reads: a speaker bit and a port per entry.
class IQebBusConnectionList
{
public:
    virtual int32 connectionCount() = 0;
    virtual uint32 speakerBitAt(int32 index) = 0;
    // No reference added; null for none.
    virtual CmObject* portAt(int32 index) = 0;

protected:
    ~IQebBusConnectionList() = default;
};

class QebOpDroskBus : public QebOpBus
{
    CM_DECLARE_CLASS_IDENTITY(QebOpDroskBus, QebOpBus)
    FClass* classInfo() const override { return &QebOpDroskBus::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    static constexpr uint32 kInputSide = 1u << 0;
    static constexpr uint32 kUpdatePending = 1u << 2;

    // The older connection records: entry versions up to this one fail the load.
    static constexpr int32 kOldestEntryVersion = 2;
    static constexpr int32 kDeviceIdBytes = 256;

    explicit QebOpDroskBus(const char16* name = nullptr, int32 kind = kPlain);
    // Disconnects and releases the pins; cancels the queued update.
    ~QebOpDroskBus() override;

    // Bus behaviour.
    // The bus's own change, then pins for output arrangement 0.
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    bool notify(FMessage& message) override;
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;
    bool readBinary(FArchive& archive) override;
    // The latency of the port the first pin is connected to.
    int64 getLatencySamples() const QUIVRA_NONBLOCKING override;
    // Child buses of driver buses live elsewhere: none here.
    int32 childBusCount() const override;
    QebOpBus* childBusAt(int32 index) const override;
    QebOpBus* createChildBus(const char16* name, const ASpeakerArrangement& arrangement) override;
    void removeChildBus(QebOpBus* child) override;

    // Operations driver buses add.
    virtual bool isInputSide() const;
    // The unit of the channel the bus serves; none here.
    virtual QebProcessUnit* owningChannelUnit() const;

    int32 pinCount() const { return static_cast<int32>(pins.size()); }
    QebDroskBusPin* pinAt(int32 index) const;
    QebDroskBusPin* pinForSpeaker(const ASpeakerProperty& speaker) const;
    // The pins' speakers in pin order.
    void getPinArrangement(ASpeakerArrangement& out) const;
    // True when the pins already have these speakers or were made for them;
    // false (nothing changed) when pins of other speakers exist.
    bool createPins(const ASpeakerArrangement& arrangement);
    bool applyConnections(IQebBusConnectionList& list);
    // Connects every pin to a port of the device (none: disconnects them all).
    void autoConnect(PDevice* device);
    void disconnectAllPins();
    bool describeBus(Veltraxon::Qeb::IBusDescriptor2* descriptor);
    // Asks the mixer device for an IO update, posting one "UpdateBuffers".
    void requestBufferUpdate();

    // What a bus asks of the mixer device, a floor above the engine's buses,
    // when its ports change: `markPending` notes that the device's I/O is out
    // of date, `update` brings it up to date (false without a device). The
    // mixer device installs them when the library loads.
    struct MixerUpdates
    {
        void (*markPending)() = nullptr;
        bool (*update)() = nullptr;
    };
    static MixerUpdates setMixerUpdates(const MixerUpdates& updates);
    // Whether an enabled pin of a driver bus is connected to the port.
    static bool isPortTaken(PPort* port);

    uint32 getFlags() const { return flags; }
    bool isUpdatePending() const { return (flags & kUpdatePending) != 0; }

protected:
    // Shared part of the buffer connection: the pins' driver buffers; true
    // when one had a buffer.
    bool connectPins(ABufferPool* pool);
    // The driver buffer behind pin i's first connection, or null.
    float* driverBufferOf(int32 pin) const;
    // Connects a pin from an older description (device port index, speaker
    // index, device identifier text, arrangement).
    void connectFromDescription(int32 portIndex, int32 speakerIndex, bool hasDevice, const char8* deviceId,
                                const ASpeakerArrangement& arrangement);

    // The latency of the first pin's port, kept at every connection change
    // and buffer connection: the audio side must not ask the port.
    void refreshLatency();

    uint32 flags = 0;
    int64 firstPinLatency = 0;
    // Owned, one reference each; pin i serves channel i.
    std::vector<QebDroskBusPin*> pins;
};

class QebOpDroskInputBus : public QebOpDroskBus
{
    CM_DECLARE_CLASS_IDENTITY(QebOpDroskInputBus, QebOpDroskBus)
    FClass* classInfo() const override { return &QebOpDroskInputBus::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    explicit QebOpDroskInputBus(const char16* name = nullptr);

    bool connectBuffers(ABufferPool* pool) override;
    bool process() QUIVRA_NONBLOCKING override;
    // Whether the pin of the speaker has a connection.
    bool isOutputActive(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;
    // Forwarded to the bus the channel's main output patcher feeds.
    int32 childBusCount() const override;
    QebOpBus* childBusAt(int32 index) const override;
    QebOpBus* createChildBus(const char16* name, const ASpeakerArrangement& arrangement) override;
    void removeChildBus(QebOpBus* child) override;
    QebProcessUnit* owningChannelUnit() const override;

    bool isConnected() const { return connected; }

private:
    QebOpBus* forwardedBus() const;

    bool connected = false;
};

class QebOpDroskOutputBus : public QebOpDroskBus
{
    CM_DECLARE_CLASS_IDENTITY(QebOpDroskOutputBus, QebOpDroskBus)
    FClass* classInfo() const override { return &QebOpDroskOutputBus::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    explicit QebOpDroskOutputBus(const char16* name = nullptr, bool forwardChildBuses = true);

    bool connectBuffers(ABufferPool* pool) override;
    bool process() QUIVRA_NONBLOCKING override;
    void restartAfterStop() QUIVRA_NONBLOCKING override;
    void finishBeforeStop() QUIVRA_NONBLOCKING override;
    // With forwarding on, the child buses are those of the bus the output
    // channel reads; otherwise the bus's own.
    int32 childBusCount() const override;
    QebOpBus* childBusAt(int32 index) const override;
    QebOpBus* createChildBus(const char16* name, const ASpeakerArrangement& arrangement) override;
    void removeChildBus(QebOpBus* child) override;
    QebProcessUnit* owningChannelUnit() const override;

    void setClickEnabled(bool on) { clickEnabled.store(on, std::memory_order_relaxed); }
    bool isClickEnabled() const { return clickEnabled.load(std::memory_order_relaxed); }
    void setClickLevels(float left, float right) QUIVRA_NONBLOCKING { clickLevels.store(left, right); }
    QebGainPair::Gains getClickLevels() const QUIVRA_NONBLOCKING { return clickLevels.load(); }
    bool isForwardingChildBuses() const { return forwardChildBuses; }
    bool isFadeInPending() const { return fadeInPending.load(std::memory_order_relaxed); }
    bool isFadeOutPending() const { return fadeOutPending.load(std::memory_order_relaxed); }

private:
    QebOpBus* forwardedBus() const;
    void mixClick(float* left, float* right) QUIVRA_NONBLOCKING;

    std::vector<float*> fadeBuffers;
    QebGainPair clickLevels{1.0f, 1.0f};
    std::atomic<bool> clickEnabled{false};
    bool forwardChildBuses = true;
    // Set by the root's restart and finish hooks, cleared by the next block.
    std::atomic<bool> fadeInPending{false};
    std::atomic<bool> fadeOutPending{false};
};

// One speaker of a driver bus, a port of the device model.
class QebDroskBusPin : public PPort
{
    CM_DECLARE_CLASS(QebDroskBusPin, PPort)

    QebDroskBusPin();
    // Named after the speaker; an input pin on an input-side bus. The bus is
    // not held: it owns its pins.
    QebDroskBusPin(QebOpDroskBus* bus, const char16* name, int32 speakerCode);
    QebDroskBusPin(const QebDroskBusPin& other);

    const char8* getType() override { return "audio"; }
    // "<bus name> - <speaker name>".
    void getDisplayName(Veltraxon::String& out) override;
    // Enabling: only a real change acts, then asks for a buffer update.
    void setActive(bool active) override;
    bool addConnection(PPort* other) override;
    bool removeConnection(PPort* other) override;

    QebOpDroskBus* getBus() const { return bus; }
    void setBus(QebOpDroskBus* value) { bus = value; }
    const ASpeakerProperty& getSpeaker() const { return speaker; }
    int32 getSpeakerCode() const QUIVRA_NONBLOCKING { return speakerCode; }
    // Whether the pin has a connection; kept by the connection hooks so the
    // audio-side query reads one flag.
    bool isLinked() const QUIVRA_NONBLOCKING { return linked; }
    bool isEnabled() const { return (flags & kInactive) == 0; }

private:
    QebOpDroskBus* bus = nullptr;
    ASpeakerProperty speaker;
    int32 speakerCode = 0;
    bool linked = false;
};
