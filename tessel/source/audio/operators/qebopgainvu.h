#pragma once
// The small operators the patchers and channels build their joints from. The
// gain operator scales every channel by one gain, in place where the chain
// lets it, and can keep a running peak per channel for its owner's meter.

#include "audio/engine/qeboperator.h"

class Brisolde;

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

    // Set by the owner between blocks.
    void setGain(float value) { gain = value; }
    float getGain() const { return gain; }
    void setMetering(bool state) { metering = state; }
    bool isMetering() const { return metering; }
    // The largest magnitude written since the last reset; 0 for an unknown channel.
    float getPeak(int32 channel) const;
    void resetPeaks();

private:
    // Taken at construction: the audio thread does not look it up.
    Brisolde* primitives;
    float gain = 1.0f;
    std::unique_ptr<float[]> peaks;
    bool metering = false;
};
