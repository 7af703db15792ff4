#pragma once
// The small operators the patchers and channels build their joints from. The
// gain operator scales every channel by one gain, in place where the chain
// lets it, and can keep a running peak per channel for its owner's meter.
// The owner sets the gain and reads the peaks on the GUI thread while blocks
// run, so those meet in atomics.

#include "audio/engine/qeboperator.h"

class Brisolde;

#include <atomic>
#include <memory>

class QebOpGainVu : public QebOperator
{
    CM_DECLARE_CLASS_IDENTITY(QebOpGainVu, QebOperator)
    FClass* classInfo() const override { return &QebOpGainVu::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    explicit QebOpGainVu(const char16* name = u"gain");

    // Both pins take the union of the two; the peaks start again from 0.
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    bool process() QUIVRA_NONBLOCKING override;
    bool isInputUsed(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;
    bool isOutputActive(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;

    // Taken by the next block.
    void setGain(float value) { gain.store(value, std::memory_order_relaxed); }
    float getGain() const { return gain.load(std::memory_order_relaxed); }
    void setMetering(bool state) { metering.store(state, std::memory_order_relaxed); }
    bool isMetering() const { return metering.load(std::memory_order_relaxed); }
    // The largest magnitude written since the last reset; 0 for an unknown channel.
    float getPeak(int32 channel) const;
    void resetPeaks();

private:
    // Taken at construction: the audio thread does not look it up.
    Brisolde* primitives;
    std::atomic<float> gain{1.0f};
    // Renewed only with a new arrangement, while the root is suspended.
    std::unique_ptr<std::atomic<float>[]> peaks;
    std::atomic<bool> metering{false};
};
