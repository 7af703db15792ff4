/*
 * Passes each block through one ring per channel, or copies it straight across when the delay is
 * 0. Changes to the arrangement, the pins, the delay or the block size all end in
 * `reallocateRings`, which zeros the rings and puts both positions back to their start. `process`
 * then moves the two positions by one block per call, shared by all channels, so their distance
 * holds until the next reallocation. Ring sizes come from the block size and the delay, so both
 * have to be set before the rings are made.
 */
#include "audio/operators/qebopdelay.h"

#include "audio/dsp/brisolde.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(QebOpDelay, QebOperator, 1);

namespace
{

// A negative delay would read ahead of the write position; one near 2^31
// would overflow the ring length.
int32 boundedDelay(int32 samples)
{
    return std::clamp(samples, 0, QebOpDelay::kMaxDelay);
}

} // namespace

QebOpDelay::QebOpDelay(const char16* nodeName) : QebOperator(nodeName), primitives(&Brisolde::instance()) {}

// The block size goes in before `setArrangement`, because that call already sizes the rings from
// it. `setArrangement` takes mutable references, hence the two copies of the const argument.
QebOpDelay::QebOpDelay(const char16* nodeName, const ASpeakerArrangement& arrangement, int32 samples,
                       int32 frames)
    : QebOperator(nodeName), primitives(&Brisolde::instance()), delay(boundedDelay(samples))
{
    blockSize = frames;
    ASpeakerArrangement input(arrangement);
    ASpeakerArrangement output(arrangement);
    setArrangement(input, output);
}

bool QebOpDelay::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output)
{
    ASpeakerArrangement both;
    both.unite(input, output);
    // Without the `hasRings` test, a first arrangement equal to the one the pin already has would
    // return here and leave the operator without rings.
    if (hasRings && both.isSameAs(*getInputArrangement(0))) return true;
    rings.clear();
    setInputArrangement(0, both);
    setOutputArrangement(0, both);
    makeRings();
    return true;
}

void QebOpDelay::makeRings()
{
    rings.clear();
    rings.resize(static_cast<size_t>(std::max(getMainInputChannels(), 0)));
    hasRings = true;
    reallocateRings();
}

void QebOpDelay::reallocateRings()
{
    if (!hasRings) return;
    ringLength = std::max(blockSize, 0) + delay;
    for (auto& ring : rings)
    {
        ring.reset();
        // At least one float is allocated, so a ring pointer is valid even with block size and
        // delay both 0.
        ring = std::make_unique<float[]>(static_cast<size_t>(std::max(ringLength, 1)));
        std::fill(ring.get(), ring.get() + std::max(ringLength, 1), 0.0f);
    }
    writePosition = 0;
    // With block 4 and delay 2 the ring holds 6 and reading starts at 4: the first block writes 0
    // to 3 and reads 4, 5, 0, 1, so two zeros come out before the first two input samples.
    readPosition = ringLength - delay;
}

bool QebOpDelay::setDelay(int32 samples)
{
    // Bounded before the comparison: asking for 5000000 while the delay is already 4194304 keeps
    // the rings and what they hold.
    samples = boundedDelay(samples);
    if (samples != delay)
    {
        delay = samples;
        reallocateRings();
    }
    return true;
}

ASpeakerProperty QebOpDelay::updatePins()
{
    rings.clear();
    updateInputPin(0);
    const ASpeakerProperty added = updateOutputPin(0);
    makeRings();
    return added;
}

void QebOpDelay::stop()
{
    // The positions may stay where they are, since a ring full of zeros reads the same from
    // everywhere.
    for (auto& ring : rings)
        if (ring) std::fill(ring.get(), ring.get() + std::max(ringLength, 1), 0.0f);
}

void QebOpDelay::setBlockSize(int32 frames, int32)
{
    const bool changed = frames != blockSize;
    QebOperator::setBlockSize(frames, 0);
    if (changed) reallocateRings();
}

int64 QebOpDelay::getLatencySamples() const QUIVRA_NONBLOCKING
{
    return delay;
}

void QebOpDelay::clearRingStretch(float* ring) QUIVRA_NONBLOCKING
{
    // The stretch can run over the ring's end: with ring 6, block 4 and write position 4, two
    // samples are cleared at 4 and 5 and the other two at 0 and 1.
    const int32 first = std::min(blockSize, ringLength - writePosition);
    primitives->fillAlternating(first, ring + writePosition, 0.0f);
    if (first < blockSize) primitives->fillAlternating(blockSize - first, ring, 0.0f);
}

bool QebOpDelay::process() QUIVRA_NONBLOCKING
{
    const int32 channels =
        std::min({getMainInputChannels(), getMainOutputChannels(), static_cast<int32>(rings.size())});
    if (delay > 0 && ringLength > 0)
    {
        for (int32 c = 0; c < channels; ++c)
        {
            if (!isOutputUsedAt(0, c)) continue;
            const float* source = inputBufferAt(0, c);
            float* target = outputBufferAt(0, c);
            if (!source || !target) continue;
            if (isInputActiveAt(0, c))
                primitives->ringTransfer(blockSize, source, target, rings[static_cast<size_t>(c)].get(),
                                         ringLength, writePosition, readPosition);
            else
            {
                // The silence goes into the ring too: otherwise the samples of an
                // earlier pass would come out again once the input is back.
                clearRingStretch(rings[static_cast<size_t>(c)].get());
                if (source != target) primitives->fillAlternating(blockSize, target, 0.0f);
            }
        }
        writePosition += blockSize;
        // One subtraction is enough: the position was below the ring length and a block is never
        // longer than the ring.
        if (writePosition >= ringLength) writePosition -= ringLength;
        readPosition += blockSize;
        if (readPosition >= ringLength) readPosition -= ringLength;
        return true;
    }
    // Without a delay no ring is touched, and a channel that works in place already holds its
    // output.
    for (int32 c = 0; c < std::min(getMainInputChannels(), getMainOutputChannels()); ++c)
    {
        const float* source = inputBufferAt(0, c);
        float* target = outputBufferAt(0, c);
        if (!source || !target || source == target || !isOutputUsedAt(0, c)) continue;
        if (isInputActiveAt(0, c))
            primitives->copy(blockSize, source, target);
        else
            primitives->fillAlternating(blockSize, target, 0.0f);
    }
    return true;
}

// The queries walk the connections. They are asked while buffers are connected,
// on the GUI thread under suspension; the base declares them non-blocking for
// the operators that answer from fixed state.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

bool QebOpDelay::isInputUsed(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING
{
    return isOutputConsumed(pin, speaker);
}

bool QebOpDelay::isOutputActive(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING
{
    return isInputLive(pin, speaker);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
