// The two copies the audio thread makes when a track plays from disk: reading
// a block out of a time buffer's ring, and spreading an interleaved block over
// channel buffers. Each runs beside a reference that does the same copy in a
// plain loop over plain memory, so the difference is the time buffer's
// lock-free read protocol (record acquire, bounds, generation check, reader
// count) and the adaptation's dispatch.

#include "audio/buffers/qebtimebuffer.h"
#include "audio/deck/qebblockadapt.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

constexpr int32 kPlaybackRingFrames = 88200;

// Fills whatever it is asked for with a ramp, so the ring holds known data.
class PlaybackBenchLoader : public IAudioLoader
{
public:
    int32 read(int64 position, int32 count, int32 channels, float** buffers) override
    {
        for (int32 c = 0; c < channels; ++c)
            for (int32 i = 0; i < count; ++i)
                buffers[c][i] = static_cast<float>((position + i) % 1000) * 0.001f;
        return 0;
    }
    bool prefetch(int64, int64) override { return false; }
    int64 getPositionOffset() override { return 0; }
};

void BM_TimeBufferRead(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    const auto channels = static_cast<int32>(state.range(1));
    PlaybackBenchLoader loader;
    QEBTimeBuffer buffer(&loader);
    buffer.setSize(channels, kPlaybackRingFrames);
    buffer.fillRange(0, kPlaybackRingFrames);
    std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(block));
    std::vector<float*> pointers;
    for (auto& channel : out) pointers.push_back(channel.data());
    int64 position = 0;
    for (auto _ : state)
    {
        if (!buffer.read(position, position + block, pointers.data())) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(pointers[0][0]);
        position += block;
        if (position + block > kPlaybackRingFrames) position = 0;
    }
    state.SetItemsProcessed(state.iterations() * block * channels);
}

// The same frames copied out of a plain ring of the same shape.
void BM_TimeBufferReadReference(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    const auto channels = static_cast<int32>(state.range(1));
    std::vector<std::vector<float>> ring(static_cast<size_t>(channels),
                                         std::vector<float>(kPlaybackRingFrames + 4));
    for (auto& channel : ring)
        for (int32 i = 0; i < kPlaybackRingFrames; ++i) channel[i] = static_cast<float>(i % 1000) * 0.001f;
    std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(block));
    int64 position = 0;
    for (auto _ : state)
    {
        for (int32 c = 0; c < channels; ++c)
            std::memcpy(out[c].data(), ring[c].data() + position, sizeof(float) * static_cast<size_t>(block));
        benchmark::DoNotOptimize(out[0][0]);
        position += block;
        if (position + block > kPlaybackRingFrames) position = 0;
    }
    state.SetItemsProcessed(state.iterations() * block * channels);
}

void BM_BlockAdapt(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    const auto channels = static_cast<int32>(state.range(1));
    std::vector<float> interleaved(static_cast<size_t>(block * channels));
    for (size_t i = 0; i < interleaved.size(); ++i) interleaved[i] = static_cast<float>(i % 97) * 0.01f;
    std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(block));
    std::vector<float*> pointers;
    for (auto& channel : out) pointers.push_back(channel.data());
    for (auto _ : state)
    {
        QebBlockAdapt::adapt(interleaved.data(), channels, pointers.data(), channels, 0, block, 0.70710677f);
        benchmark::DoNotOptimize(pointers[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * block * channels);
}

// A plain de-interleaving loop over the same block.
void BM_BlockAdaptReference(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    const auto channels = static_cast<int32>(state.range(1));
    std::vector<float> interleaved(static_cast<size_t>(block * channels));
    for (size_t i = 0; i < interleaved.size(); ++i) interleaved[i] = static_cast<float>(i % 97) * 0.01f;
    std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(block));
    for (auto _ : state)
    {
        for (int32 c = 0; c < channels; ++c)
        {
            float* destination = out[c].data();
            const float* source = interleaved.data() + c;
            for (int32 i = 0; i < block; ++i) destination[i] = source[static_cast<size_t>(i) * channels];
        }
        benchmark::DoNotOptimize(out[0][0]);
    }
    state.SetItemsProcessed(state.iterations() * block * channels);
}

void playbackArguments(benchmark::internal::Benchmark* bench)
{
    for (int64_t block : {64, 512})
        for (int64_t channels : {2, 6}) bench->Args({block, channels});
}

} // namespace

BENCHMARK(BM_TimeBufferRead)->Apply(playbackArguments);
BENCHMARK(BM_TimeBufferReadReference)->Apply(playbackArguments);
BENCHMARK(BM_BlockAdapt)->Apply(playbackArguments);
BENCHMARK(BM_BlockAdaptReference)->Apply(playbackArguments);
