/*
 * Scales each channel of the input pin into the same channel of the output pin and, while metering
 * is on, raises a stored peak per channel. `setArrangement` sizes the peak array to the input
 * channels, `process` updates it block by block, and `getPeak` and `resetPeaks` reach the same
 * atomics from outside. The two queries at the end pass use and activity on channel for channel,
 * since no channel is mixed into another.
 */
#include "audio/operators/qebopgainvu.h"

#include "audio/dsp/brisolde.h"

#include <algorithm>

CM_IMPLEMENT_CLASS(QebOpGainVu, QebOperator, 1);

QebOpGainVu::QebOpGainVu(const char16* nodeName) : QebOperator(nodeName), primitives(&Brisolde::instance()) {}

bool QebOpGainVu::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output)
{
    ASpeakerArrangement both;
    both.unite(input, output);
    // The same union again returns early and so keeps the running peaks.
    if (both.isSameAs(*getInputArrangement(0))) return true;
    setInputArrangement(0, both);
    setOutputArrangement(0, both);
    // Dropped first, so an arrangement without channels leaves no array; `getPeak` then answers 0
    // and `process` does not measure.
    peaks.reset();
    const int32 channels = both.getSpeakerCount();
    if (channels > 0)
    {
        peaks = std::make_unique<std::atomic<float>[]>(static_cast<size_t>(channels));
        // Needs the pins set above: the loop there runs over the main input's channels.
        resetPeaks();
    }
    return true;
}

float QebOpGainVu::getPeak(int32 channel) const
{
    return peaks && channel >= 0 && channel < getMainInputChannels()
               ? peaks[static_cast<size_t>(channel)].load(std::memory_order_relaxed)
               : 0.0f;
}

void QebOpGainVu::resetPeaks()
{
    if (!peaks) return;
    for (int32 c = 0; c < getMainInputChannels(); ++c)
        peaks[static_cast<size_t>(c)].store(0.0f, std::memory_order_relaxed);
}

bool QebOpGainVu::process() QUIVRA_NONBLOCKING
{
    const int32 channels = std::min(getMainInputChannels(), getMainOutputChannels());
    const float level = gain.load(std::memory_order_relaxed);
    const bool measuring = metering.load(std::memory_order_relaxed) && peaks;
    for (int32 c = 0; c < channels; ++c)
    {
        if (!isOutputUsedAt(0, c)) continue;
        const float* source = inputBufferAt(0, c);
        float* target = outputBufferAt(0, c);
        if (!source || !target) continue;
        const bool active = isInputActiveAt(0, c);
        // Measuring comes before the unity shortcut, because an in-place block at gain 1 still has
        // samples to scan for its peak.
        if (measuring)
        {
            if (active)
            {
                std::atomic<float>& shown = peaks[static_cast<size_t>(c)];
                // The stored peak goes in as the starting value, so it holds across blocks: with
                // 0.5 stored, a block reaching 0.3 leaves 0.5, one reaching 0.8 leaves 0.8.
                float peak = shown.load(std::memory_order_relaxed);
                primitives->copyScaledWithPeak(blockSize, source, target, &peak, level);
                shown.store(peak, std::memory_order_relaxed);
            }
            else if (source != target)
                primitives->fillAlternating(blockSize, target, 0.0f);
        }
        else if (level == 1.0f)
        {
            // In place at unity there is nothing to do.
            if (source == target) continue;
            if (active)
                primitives->copy(blockSize, source, target);
            else
                primitives->fillAlternating(blockSize, target, 0.0f);
        }
        else if (active)
            primitives->copyScaled(blockSize, source, target, level);
        else if (source != target)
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

bool QebOpGainVu::isInputUsed(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING
{
    return isOutputConsumed(pin, speaker);
}

bool QebOpGainVu::isOutputActive(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING
{
    return isInputLive(pin, speaker);
}
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
