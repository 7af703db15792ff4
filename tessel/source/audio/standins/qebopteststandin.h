#pragma once
// Stands in for the plug-in operator until plug-in hosting provides it: an
// operator with a settable latency and tail that records the process flags
// and resets the root sends it, and plays its input through at a gain. Tests
// and the engine benchmark build their graphs from it.

#include "audio/engine/qeboperator.h"
#include "audio/engine/qebprocessroot.h"

#include <atomic>

class QebOpTestEffect : public QebOperator
{
public:
    explicit QebOpTestEffect(const char16* name = u"test effect") : QebOperator(name) {}

    void setLatencySamples(int64 samples) { latencySamples = samples; }
    void setTailSamples(int64 samples) { tailSamples = samples; }
    int64 getLatencySamples() const QUIVRA_NONBLOCKING override { return latencySamples; }
    int64 getTailSamples() const QUIVRA_NONBLOCKING override { return tailSamples; }

    void setProcessFlags(int32 flags) override
    {
        processFlags = flags;
        QebOperator::setProcessFlags(flags);
    }
    void reset() override
    {
        ++resets;
        QebOperator::reset();
    }
    void start() override
    {
        ++starts;
        QebOperator::start();
    }
    void stop() override
    {
        ++stops;
        QebOperator::stop();
    }
    void restartAfterStop() QUIVRA_NONBLOCKING override
    {
        restarts.fetch_add(1, std::memory_order_relaxed);
        QebOperator::restartAfterStop();
    }
    void finishBeforeStop() QUIVRA_NONBLOCKING override
    {
        finishes.fetch_add(1, std::memory_order_relaxed);
        QebOperator::finishBeforeStop();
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

private:
    int64 latencySamples = 0;
    int64 tailSamples = 0;
};
