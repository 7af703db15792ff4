#pragma once
// The ports of a MIDI effect. PEventReader, its input port 0, hands what
// upstream ports send to the effect. PDuplicator, its output port 0, gives
// every connected input port a copy of its own of each event, so that one
// receiver changing its copy does not touch another's (the caller keeps the
// event it sent). PExtendedDuplicator, the output of a send effect, also
// keeps the names of the device and port its send goes to.
//
// The ports are MIDI ports (type "midi"), so the channel wires them like any
// other; their connections are walked through the output's snapshot, which
// is safe while the GUI thread rewires the chain during playback.

#include "midi/pmidiport.h"
#include "model/devices/nodes/pdevicenode.h"
#include "platform/threads/nonblocking.h"

#include <atomic>

class PMidiEffectBase;

class PEventReader : public PMidiInput
{
    CM_DECLARE_CLASS(PEventReader, PMidiInput)

    // The effect is not held.
    explicit PEventReader(PMidiEffectBase* effect = nullptr, const char8* name = nullptr);
    PEventReader(const PEventReader& other);

    // Timed events go to the effect's processEvent, the rest (live input,
    // negative times) as a copy to its receiveEvent after they lit the input
    // meter.
    // While an offline render that leaves the inserts out runs, an insert
    // passes everything by. Always 1: later connections get the event too.
    int32 receive(void* event) QUIVRA_NONBLOCKING override;
    // The effect's own handling; false without an effect.
    bool notify(FMessage& message) override;

    void setEffect(PMidiEffectBase* newEffect) { effect.store(newEffect, std::memory_order_release); }
    PMidiEffectBase* getEffect() const { return effect.load(std::memory_order_acquire); }

private:
    std::atomic<PMidiEffectBase*> effect{nullptr};
};

class PDuplicator : public PMidiOutput
{
    CM_DECLARE_CLASS(PDuplicator, PMidiOutput)

    explicit PDuplicator(PMidiEffectBase* effect = nullptr, const char8* name = nullptr);
    PDuplicator(const PDuplicator& other);

    // A copy to each connection in order, released after it was taken.
    void send(void* event) QUIVRA_NONBLOCKING override;
    using PMidiOutput::send;
    // The effect's track handles it when there is one; false otherwise.
    bool notify(FMessage& message) override;

    // Hooks around playback; nothing here.
    virtual void startHook() {}
    virtual void stopHook() {}

    void setEffect(PMidiEffectBase* newEffect) { effect.store(newEffect, std::memory_order_release); }
    PMidiEffectBase* getEffect() const { return effect.load(std::memory_order_acquire); }

private:
    uint8 flag = 0;
    std::atomic<PMidiEffectBase*> effect{nullptr};
};

class PExtendedDuplicator : public PDuplicator
{
    CM_DECLARE_CLASS(PExtendedDuplicator, PDuplicator)

    static constexpr const char8* kSynthDeviceName = "QebSynthDevice";

    explicit PExtendedDuplicator(PMidiEffectBase* effect = nullptr, const char8* name = nullptr);
    PExtendedDuplicator(const PExtendedDuplicator& other);

    // The port form, then the device and port names.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // "Device" and "Port".
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    const PConnectionInfo& getDestination() const { return destination; }
    PConnectionInfo& getDestination() { return destination; }

private:
    // A synthesiser's device name stood for its port in older files.
    void takeNames(const FString& device, const FString& port);

    PConnectionInfo destination;
};
