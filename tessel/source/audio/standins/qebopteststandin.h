#pragma once
// A plug-in operator for tests: a settable latency and tail, records the
// process flags, resets, starts and stops it is sent, and plays its input
// through at a gain. Tests
// and the engine benchmark build their graphs from it.

#include "audio/engine/qebprocessroot.h"
#include "audio/plugins/qebopeffect.h"

#include <atomic>

class QebOpTestEffect : public QebOpEffect
{
public:
    explicit QebOpTestEffect(const char16* name = u"test effect") : QebOpEffect(name) {}

    void setLatencySamples(int64 samples) { setReportedLatency(samples); }
    void setTailSamples(int64 samples) { setReportedTail(samples); }

    void setProcessFlags(int32 flags) override
    {
        processFlags = flags;
        QebOpEffect::setProcessFlags(flags);
    }
    void reset() override
    {
        ++resets;
        QebOpEffect::reset();
    }
    void start() override
    {
        ++starts;
        QebOpEffect::start();
    }
    void stop() override
    {
        ++stops;
        QebOpEffect::stop();
    }
    void restartAfterStop() QUIVRA_NONBLOCKING override
    {
        restarts.fetch_add(1, std::memory_order_relaxed);
        QebOpEffect::restartAfterStop();
    }
    void finishBeforeStop() QUIVRA_NONBLOCKING override
    {
        finishes.fetch_add(1, std::memory_order_relaxed);
        QebOpEffect::finishBeforeStop();
    }

    // Output channel c = gain x input channel c (input 0 when the output has
    // more channels); writes nothing it was not given.
    bool process() QUIVRA_NONBLOCKING override
    {
        processed.fetch_add(1, std::memory_order_relaxed);
        const int32 inputs = getMainInputChannels();
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
        {
            float* target = outputBufferAt(0, c);
            const float* source = inputs > 0 ? inputBufferAt(0, c < inputs ? c : 0) : nullptr;
            // Nobody reads the discard buffer; skipping it also keeps threads
            // that share a block from writing one buffer at once.
            if (!target || (root && target == root->getDiscardBuffer())) continue;
            for (int32 i = 0; i < blockSize; ++i)
                target[i] = source ? source[i] * gain : 0.0f;
        }
        return true;
    }

    float gain = 1.0f;
    int32 processFlags = -1;
    int32 resets = 0;
    int32 starts = 0;
    int32 stops = 0;
    std::atomic<int32> restarts{0};
    std::atomic<int32> finishes{0};
    std::atomic<int64> processed{0};
};
