#pragma once
// The channel merger adds a bus of its own, the "merger bus", into the
// channel signal. Other chains reach the merger bus like any bus, through
// output patchers; input pin 1 reads its buffers. The bus's signal ramps
// from the gain of the last block to the current one over the slice, so a
// gain change never steps, and the metronome click can be mixed in as at a
// driver output bus. The owning channel writes the gains and the click
// settings on the GUI thread; the audio thread reads them once per block.

#include "audio/engine/qebgainpair.h"
#include "audio/engine/qeboperator.h"

#include <atomic>

class Brisolde;
class OptChannelSplitter;
class QebOpBus;

class QebOpChannelMerger : public QebOperator
{
    CM_DECLARE_CLASS_IDENTITY(QebOpChannelMerger, QebOperator)
    FClass* classInfo() const override { return &QebOpChannelMerger::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    static constexpr const char16* kBusName = u"merger bus";

    explicit QebOpChannelMerger(const char16* name = nullptr);
    // Lets go of the merger bus.
    ~QebOpChannelMerger() override;

    // Both input pins, the output and the merger bus take the union; the
    // bus feeds input pin 1 speaker by speaker, and the channels routed to
    // it hear of the change.
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    // The merger bus's buffers first.
    bool connectBuffers(ABufferPool* pool) override;
    bool process() QUIVRA_NONBLOCKING override;
    bool isInputUsed(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;
    // The merger bus counts as one more input of the channel's unit.
    int32 auxBusCount() const override;
    QebOperator* auxBusAt(int32 index) const override;

    QebOpBus* getMergerBus() const { return mergerBus; }
    void setGain(float value) { gain.store(value, std::memory_order_relaxed); }
    float getGain() const { return gain.load(std::memory_order_relaxed); }
    float getAppliedGain() const { return appliedGain; }
    void setClickLevels(float left, float right) QUIVRA_NONBLOCKING { clickLevels.store(left, right); }
    float getClickLeft() const { return clickLevels.load().first; }
    float getClickRight() const { return clickLevels.load().second; }
    void setClickEnabled(bool on) { clickEnabled.store(on, std::memory_order_relaxed); }
    bool isClickEnabled() const { return clickEnabled.load(std::memory_order_relaxed); }

private:
    // Joins input pin 1 to the merger bus, speaker by speaker, where it is not.
    void joinMergerBus();
    void mixClick() QUIVRA_NONBLOCKING;

    Brisolde* primitives;
    OptChannelSplitter* splitter;
    // A child node, one reference held.
    QebOpBus* mergerBus = nullptr;
    std::atomic<float> gain{1.0f};
    // Audio thread only: the gain the last block ended with.
    float appliedGain = 1.0f;
    QebGainPair clickLevels{1.0f, 1.0f};
    std::atomic<bool> clickEnabled{false};
};
