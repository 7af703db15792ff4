#pragma once
// A plug-in operator for tests: a settable latency and tail, records the
// process flags, resets, starts and stops it is sent, and plays its input
// through at a gain. Tests, the engine benchmark and the patcher table's fuzz
// harness build their graphs from it.

#include "audio/engine/qebprocessroot.h"
#include "audio/plugins/qebopeffect.h"

#include <algorithm>
#include <atomic>
#include <vector>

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
        delayLines.clear();
        linePosition = 0;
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

    // Offline: output c = gain x input c, delayed by the reported latency
    // when `delayOffline` is set (a plug-in whose latency is real); the
    // delay line starts silent on start().
    bool processOfflineBlock(float** inputs, float** outputs, int32 frames) override
    {
        const int32 ins = getMainInputChannels();
        const auto delay = delayOffline ? static_cast<size_t>(std::max<int64>(0, getLatencySamples())) : 0;
        if (delayLines.size() != static_cast<size_t>(getMainOutputChannels()))
            delayLines.assign(static_cast<size_t>(getMainOutputChannels()), std::vector<float>(delay, 0.0f));
        for (int32 c = 0; c < getMainOutputChannels(); ++c)
        {
            if (!outputs || !outputs[c]) continue;
            const float* source = inputs && ins > 0 ? inputs[c < ins ? c : 0] : nullptr;
            std::vector<float>& line = delayLines[static_cast<size_t>(c)];
            line.resize(delay);
            for (int32 i = 0; i < frames; ++i)
            {
                const float in = source ? source[i] * gain : 0.0f;
                if (delay == 0)
                {
                    outputs[c][i] = in;
                    continue;
                }
                outputs[c][i] = line[linePosition % delay];
                line[linePosition % delay] = in;
                ++linePosition;
            }
            if (delay > 0 && c + 1 < getMainOutputChannels()) linePosition -= static_cast<size_t>(frames);
        }
        ++offlineBlocks;
        return true;
    }

    float gain = 1.0f;
    bool delayOffline = false;
    int32 offlineBlocks = 0;
    std::vector<std::vector<float>> delayLines;
    size_t linePosition = 0;
    int32 processFlags = -1;
    int32 resets = 0;
    int32 starts = 0;
    int32 stops = 0;
    std::atomic<int32> restarts{0};
    std::atomic<int32> finishes{0};
    std::atomic<int64> processed{0};
};
