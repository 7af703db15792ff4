#pragma once
// Delays every channel by a fixed number of samples through one ring per
// channel. A ring holds block size + delay samples and the read position
// trails the write position by exactly the delay, so one ring step per block
// writes the block and reads the samples of `delay` ago, even when the delay
// is shorter than the block. The rings follow the block size, the delay and
// the channel count, and `stop` clears them so that a restart never replays
// old samples. A delay is held to kMaxDelay samples, so that block size plus
// delay always fits the ring length and no latency, however large its claim,
// allocates more than a few megabytes a channel.

#include "audio/engine/qeboperator.h"

class Brisolde;

#include <memory>
#include <vector>

class QebOpDelay : public QebOperator
{
    CM_DECLARE_CLASS_IDENTITY(QebOpDelay, QebOperator)
    FClass* classInfo() const override { return &QebOpDelay::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    // About 95 s at 44.1 kHz, 16 MiB of ring a channel; engine blocks are far
    // shorter than what is left below 2^31.
    static constexpr int32 kMaxDelay = 1 << 22;

    explicit QebOpDelay(const char16* name = u"delay");
    // The form the patchers use: both pins take `arrangement`.
    QebOpDelay(const char16* name, const ASpeakerArrangement& arrangement, int32 delay, int32 blockSize);

    // Both pins take the union of the two, with fresh rings.
    bool setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output) override;
    bool process() QUIVRA_NONBLOCKING override;
    bool isInputUsed(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;
    bool isOutputActive(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override;
    int64 getLatencySamples() const QUIVRA_NONBLOCKING override;
    // Clears the rings and nothing else.
    void stop() override;
    // The delay ramps nothing, so it keeps a slice size of 0.
    void setBlockSize(int32 blockSize, int32 sliceSize) override;

    // Always true; a new length makes new rings. Below 0 counts as 0, above
    // kMaxDelay as kMaxDelay.
    bool setDelay(int32 samples);
    int32 getDelay() const { return delay; }
    // One more channel on both pins, keeping the connections; every ring starts
    // again from zeros. Answers the new speaker.
    ASpeakerProperty updatePins();

    int32 getRingLength() const { return ringLength; }
    int32 getWritePosition() const { return writePosition; }
    int32 getReadPosition() const { return readPosition; }

private:
    // Zeros the block's stretch of a ring from the write position on.
    void clearRingStretch(float* ring) QUIVRA_NONBLOCKING;
    // Taken at construction: the audio thread does not look it up.
    Brisolde* primitives;
    void makeRings();
    void reallocateRings();

    int32 writePosition = 0;
    int32 readPosition = 0;
    int32 delay = 0;
    int32 ringLength = 0;
    // One ring per channel of the pins; absent until the first arrangement.
    std::vector<std::unique_ptr<float[]>> rings;
    bool hasRings = false;
};
