#pragma once
// The playback material of an audio channel in memory: a loader over one
// sample array per channel, in place of the audio files the players read.
// Positions before 0 or past the end read as silence, as a track plays
// nothing there. By default sample p of channel c is `valueAt(c, p)`.

#include "audio/buffers/qebtimebuffer.h"

#include <atomic>
#include <cstddef>
#include <vector>

class QebTestMemoryLoader : public IAudioLoader
{
public:
    QebTestMemoryLoader(int32 channels, int64 frames)
        : samples(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)))
    {
        for (int32 c = 0; c < channels; ++c)
            for (int64 p = 0; p < frames; ++p)
                samples[static_cast<std::size_t>(c)][static_cast<std::size_t>(p)] = valueAt(c, p);
    }

    // Distinct on every channel and exact in a float up to 2^24 positions.
    static float valueAt(int32 channel, int64 position)
    {
        return static_cast<float>(position + 1) * (channel % 2 == 0 ? 1.0f : -1.0f) +
               static_cast<float>(channel / 2) * 0.5f;
    }

    int32 read(int64 position, int32 count, int32 channels, float** buffers) override
    {
        reads.fetch_add(1, std::memory_order_relaxed);
        if (failing.load(std::memory_order_relaxed)) return -1;
        const int64 frames = samples.empty() ? 0 : static_cast<int64>(samples[0].size());
        for (int32 c = 0; c < channels; ++c)
        {
            const std::vector<float>* own =
                c < static_cast<int32>(samples.size()) ? &samples[static_cast<std::size_t>(c)] : nullptr;
            for (int32 i = 0; i < count; ++i)
            {
                const int64 p = position + i;
                buffers[c][i] = own && p >= 0 && p < frames ? (*own)[static_cast<std::size_t>(p)] : 0.0f;
            }
        }
        return count;
    }
    bool prefetch(int64, int64) override { return false; }
    int64 getPositionOffset() override { return offset; }

    std::vector<std::vector<float>> samples;
    int64 offset = 0;
    std::atomic<bool> failing{false};
    std::atomic<int32> reads{0};
};
