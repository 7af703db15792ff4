#pragma once
// A bus that belongs to no channel chain (the recorder bus an input channel
// records into, a bus recorder, the driver's output bus) runs as a process
// unit of its own, so that the root orders it after the channels that feed
// it and hands it to whichever thread is free. The unit owns its one bus
// operator as a child node, so the operator follows the unit's root, rate
// and block size, and forwards processing, buffers and delay compensation
// to it.
//
// A bus recorder is switched on by its first user and off by its last one;
// each switch happens once, inside a root suspension, so the audio thread
// never sees the unit half enabled.
//
// With worker threads the driver output unit may have every thread meet
// before it writes the device buffers (see QebProcessDroskOutputs).

#include "audio/engine/qebprocessunit.h"

#include <atomic>
#include <mutex>

class QebDroskBusPin;
class QebOpBus;
class QebOpDroskOutputBus;
class QebOpRecorder;

class QebProcessBus : public QebProcessUnit
{
    CM_DECLARE_CLASS_IDENTITY(QebProcessBus, QebProcessUnit)
    FClass* classInfo() const override { return &QebProcessBus::classRecord; }
    static FClass classRecord;

public:
    // The unit alone; the variants make their operator.
    explicit QebProcessBus(const char16* name = nullptr);
    // Takes the operator out of the children and gives up its reference.
    ~QebProcessBus() override;

    // Whether the bus produced output; false without one.
    bool process() QUIVRA_NONBLOCKING override;
    // True without a bus.
    bool assignBuffers(ABufferPool* pool) override;
    int64 getLatency() override;
    // The bus is the unit's only operator: nothing lies behind it.
    int64 getLatencyTo(QebOperator* target) override;
    // The bus's own latency negotiation: its sources are brought to what it
    // requires (at least what the context asks).
    void applyDelayCompensation(QebCompensationContext& context) override;
    int64 getTotalDelay() override;
    void resetDelayCompensation() override;
    // The sources of the bus and of its child buses.
    int32 inputUnitCount() const override;
    QebProcessUnit* inputUnitAt(int32 index) const override;

    QebOpBus* getBus() const { return bus; }

protected:
    // Keeps `op` (taking over the caller's reference) as the unit's bus and child.
    void adoptBus(QebOpBus* op);

    QebOpBus* bus = nullptr;
};

// The recorder bus of an input channel as a unit: the channels that record
// from it are its output units.
class QebProcessRecorder : public QebProcessBus
{
    CM_DECLARE_CLASS_IDENTITY(QebProcessRecorder, QebProcessBus)
    FClass* classInfo() const override { return &QebProcessRecorder::classRecord; }
    static FClass classRecord;

public:
    static constexpr const char16* kRecorderBusName = u"recorder bus";
    // The name an input channel gives its recorder unit.
    static constexpr const char16* kProcessorName = u"recorder processor";

    explicit QebProcessRecorder(const char16* name = nullptr, int32 busKind = 12);

    // The mixer device's audio channels whose input bus is this unit's bus or
    // one of its child buses, in the device's order; none without a device.
    int32 outputUnitCount() const override;
    QebProcessUnit* outputUnitAt(int32 index) const override;

    QebOpRecorder* getRecorder() const;

protected:
    // A recorder made without its ring (it takes one when enabled).
    QebProcessRecorder(const char16* name, int32 busKind, bool withoutRing);
};

// A recorder that runs only while something records from it.
class QebProcessBusRecorder : public QebProcessRecorder
{
    CM_DECLARE_CLASS_IDENTITY(QebProcessBusRecorder, QebProcessRecorder)
    FClass* classInfo() const override { return &QebProcessBusRecorder::classRecord; }
    static FClass classRecord;

public:
    // Disabled, with its recorder disabled (no ring) until used.
    explicit QebProcessBusRecorder(const char16* name = nullptr);

    // Recording on: the first use enables the unit, the recorder (which
    // takes its ring) and the reserved tap of the channel feeding it. Answers
    // the use count.
    int32 useRecorder();
    // Recording off: the last release undoes that. A release at a use count
    // of 0 changes nothing. Answers the use count.
    int32 releaseRecorder();

    int32 getUseCount() const { return useCount.load(); }

private:
    // Brings the unit in line with the use count, inside a root suspension.
    void follow();

    std::atomic<int32> useCount{0};
    // A use and a release from two callers must not switch in reverse order.
    std::mutex switching;
    bool active = false;
};

// The driver's output bus as a unit.
class QebProcessDroskOutputs : public QebProcessBus
{
    CM_DECLARE_CLASS_IDENTITY(QebProcessDroskOutputs, QebProcessBus)
    FClass* classInfo() const override { return &QebProcessDroskOutputs::classRecord; }
    static FClass classRecord;

public:
    // The output bus takes the unit's name and the flag.
    explicit QebProcessDroskOutputs(const char16* name = nullptr, bool forwardChildBuses = true);

    // With several threads and a pin wider than one channel, every thread
    // meets at a barrier of its own before the outputs are written; the
    // inputs are placed first. Otherwise the ordinary placement.
    void insertInOrder(QebUnitList& order) override;

    QebOpDroskOutputBus* getOutputBus() const;

protected:
    // The channels a pin carries. A pin is one speaker today; the barrier
    // is there for a pin that carries more.
    virtual int32 pinChannelCount(const QebDroskBusPin& pin) const;

private:
    bool hasWidePin() const;

    // Set while the unit places its inputs, so a cycle cannot recurse for ever.
    bool placing = false;
};
