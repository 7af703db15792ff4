#pragma once
// The timed part of the benchmarks that play tracks through their channels'
// time buffers: every iteration plays `channels` from the start over
// `seconds` in blocks of `block` frames at `rate`, as the engine's callback
// asks them, and where a block is not in its time buffer yet, fills the
// buffer on the benchmark's thread first (a block still missing then is an
// error). Reports "realtime" (seconds of audio per second) and "tracks".

#include "audio/buffers/qebtimebuffer.h"
#include "audio/channels/qebaudiochannel.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace BenchSupport
{

inline void playFromTimeBuffers(benchmark::State& state, const std::vector<QEBAudioChannel*>& channels,
                                int32 block, double rate, int32 seconds)
{
    std::vector<float> left(static_cast<size_t>(block)), right(static_cast<size_t>(block));
    float* out[2] = {left.data(), right.data()};
    const int64 length = static_cast<int64>(seconds * rate);
    int64 misses = 0;
    double sum = 0.0;
    for (auto _ : state)
    {
        for (QEBAudioChannel* channel : channels)
            channel->getTimeBuffer()->invalidate();
        for (int64 position = 0; position + block <= length; position += block)
            for (QEBAudioChannel* channel : channels)
            {
                if (channel->process(position, position + block, 2, out) != 1)
                {
                    QEBTimeBuffer* buffer = channel->getTimeBuffer();
                    buffer->fillFresh(position, position + buffer->getCapacity() / 2);
                    if (channel->process(position, position + block, 2, out) != 1) ++misses;
                }
                sum += out[0][0];
            }
    }
    benchmark::DoNotOptimize(sum);
    if (misses > 0) state.SkipWithError("a block was not in its time buffer after the fill");
    const double played = static_cast<double>(state.iterations()) * seconds;
    state.counters["realtime"] = benchmark::Counter(played, benchmark::Counter::kIsRate);
    state.counters["tracks"] = static_cast<double>(channels.size());
}

} // namespace BenchSupport
