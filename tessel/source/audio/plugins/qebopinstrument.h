#pragma once
// The operator the plug-in registry makes for its instrument classes (the
// built-in test instrument, and placeholders of instruments that are not
// installed, which play silence): a plug-in operator with no audio input and
// up to 16 outputs, each a pin of its own arrangement. Every output plays a
// constant level of its own on all its channels, so that a test can tell
// which output reached which bus.

#include "audio/engine/qebprocessroot.h"
#include "audio/plugins/qebopeffect.h"

#include <algorithm>
#include <array>
#include <atomic>

class QebOpInstrument : public QebOpEffect
{
public:
    static constexpr int32 kMaxOutputs = 16;

    // `outputs` is kept within 1 to 16; every output gets `arrangement`.
    explicit QebOpInstrument(
        int32 outputs = 1,
        const ASpeakerArrangement& arrangement = ASpeakerArrangement(ASpeakerArrangement::kStereo),
        const char16* name = u"instrument")
        : QebOpEffect(name)
    {
        const int32 count = std::clamp(outputs, 1, kMaxOutputs);
        setInputArrangement(0, ASpeakerArrangement());
        setOutputCount(count);
        for (int32 pin = 0; pin < count; ++pin)
        {
            setOutputArrangement(pin, arrangement);
            widths[static_cast<size_t>(pin)] = arrangement.getSpeakerCount();
            levels[static_cast<size_t>(pin)].store(0.01f * static_cast<float>(pin + 1),
                                                   std::memory_order_relaxed);
        }
    }

    // Output `pin` plays `level` from the next block on.
    void setLevel(int32 pin, float level)
    {
        if (pin >= 0 && pin < kMaxOutputs)
            levels[static_cast<size_t>(pin)].store(level, std::memory_order_relaxed);
    }
    float getLevel(int32 pin) const
    {
        return pin >= 0 && pin < kMaxOutputs
                   ? levels[static_cast<size_t>(pin)].load(std::memory_order_relaxed)
                   : 0.0f;
    }
    void setLatencySamples(int64 samples) { setReportedLatency(samples); }
    int64 getPlayedCount() const { return played.load(std::memory_order_relaxed); }

protected:
    void processPlugin() QUIVRA_NONBLOCKING override
    {
        played.fetch_add(1, std::memory_order_relaxed);
        for (int32 pin = 0; pin < kMaxOutputs; ++pin)
        {
            const float level = levels[static_cast<size_t>(pin)].load(std::memory_order_relaxed);
            for (int32 c = 0; c < widths[static_cast<size_t>(pin)]; ++c)
            {
                float* target = outputBufferAt(pin, c);
                // Nobody reads the discard buffer; threads sharing a block
                // must not write it at once.
                if (!target || (root && target == root->getDiscardBuffer())) continue;
                std::fill(target, target + blockSize, level);
            }
        }
    }

private:
    std::array<std::atomic<float>, kMaxOutputs> levels{};
    // The channels of each output, kept so that a block need not look them up.
    std::array<int32, kMaxOutputs> widths{};
    std::atomic<int64> played{0};
};
