#pragma once
// The plug-in operator as the engine's channels see it until plug-in hosting
// grows it: an operator in a channel chain that answers its latency and tail,
// carries the silence flags of its main bus, has at most one auxiliary input
// bus, prepares its block once per processing cycle however often it is
// asked, and restarts itself on `reset`. It plays its main input through;
// hosting replaces `processPlugin` with the plug-in's processing.

#include "audio/engine/qeboperator.h"

#include <atomic>

class QebOpEffect : public QebOperator
{
    CM_DECLARE_CLASS_IDENTITY(QebOpEffect, QebOperator)
    FClass* classInfo() const override { return &QebOpEffect::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    // The process flags while the engine renders offline.
    static constexpr int32 kOfflineFlag = 2;

    explicit QebOpEffect(const char16* name = u"plug-in");
    QebOpEffect(const QebOpEffect&) = delete;
    QebOpEffect& operator=(const QebOpEffect&) = delete;
    // Gives back the auxiliary bus.
    ~QebOpEffect() override;

    void setProcessFlags(int32 flags) override;
    int32 getProcessFlags() const { return processFlags; }
    // Switches the plug-in off and on, which clears its state.
    void reset() override;
    int32 getRestartCount() const { return restarts; }

    int64 getLatencySamples() const QUIVRA_NONBLOCKING override;
    int64 getTailSamples() const QUIVRA_NONBLOCKING override;

    // Silence flags of bus 0, one bit per channel: set on the input before
    // processing, read from the output after it.
    void setInputSilenceFlags(uint64 flags) QUIVRA_NONBLOCKING;
    uint64 getInputSilenceFlags() const QUIVRA_NONBLOCKING { return inputSilence.load(std::memory_order_relaxed); }
    uint64 getOutputSilenceFlags() const QUIVRA_NONBLOCKING { return outputSilence.load(std::memory_order_relaxed); }
    // Every main input channel silent, or none; silent when every main output channel is.
    void setInputSilent(bool silent) QUIVRA_NONBLOCKING override;
    bool isOutputSilent() const QUIVRA_NONBLOCKING override;

    // At most one auxiliary (side-chain) bus; one reference held. Null
    // removes it.
    void setAuxBus(QebOperator* bus);
    int32 auxBusCount() const override { return auxBus ? 1 : 0; }
    QebOperator* auxBusAt(int32 index) const override { return index == 0 ? auxBus : nullptr; }

    // Hands the parameter changes of the block at `position` to the plug-in;
    // a second call for the same position does nothing.
    void prepareBlock(int64 position) QUIVRA_NONBLOCKING;
    int64 getPreparedCount() const { return prepared.load(std::memory_order_relaxed); }

    // Prepares the block when the channel did not, then runs the plug-in.
    bool process() QUIVRA_NONBLOCKING override;

protected:
    // What the plug-in reports; subsystems above set them.
    void setReportedLatency(int64 samples) { latency.store(samples, std::memory_order_relaxed); }
    void setReportedTail(int64 samples) { tail.store(samples, std::memory_order_relaxed); }
    // Main output channel c = main input channel c (0 when the input has
    // fewer); the output silence flags follow the input's.
    virtual void processPlugin() QUIVRA_NONBLOCKING;

private:
    std::atomic<int64> latency{0};
    std::atomic<int64> tail{0};
    std::atomic<uint64> inputSilence{0};
    std::atomic<uint64> outputSilence{0};
    std::atomic<int64> prepared{0};
    std::atomic<int64> preparedPosition{INT64_MIN};
    QebOperator* auxBus = nullptr;
    int32 processFlags = 0;
    int32 restarts = 0;
};
