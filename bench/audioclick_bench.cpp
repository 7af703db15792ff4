// The metronome click's cost on the audio thread: one mix per slice while a
// beep sounds, and while nothing is due (the common case).

#include "audio/click/qebaudioclick.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

// Slices of `frames` with a click every 22050 frames (120 beats a minute at
// 44100 Hz), so that every slice pays for the queue and a fifth of them for
// a beep.
void MixBeepingSlices(benchmark::State& state)
{
    const auto frames = static_cast<int32>(state.range(0));
    QebAudioClick click;
    click.setCustomClick(false);
    std::vector<float> left(static_cast<size_t>(frames)), right(left);
    int64 position = 0;
    int64 nextClick = 0;
    for (auto _ : state)
    {
        while (nextClick < position + frames)
        {
            click.queueCountInClick(nextClick % 88200 == 0, nextClick);
            nextClick += 22050;
        }
        click.mix(true, frames, position, 1.0f, 0.8f, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        position += frames;
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(MixBeepingSlices)->Arg(64)->Arg(512);

void MixWithNothingDue(benchmark::State& state)
{
    QebAudioClick click;
    std::vector<float> left(512), right(512);
    for (auto _ : state)
    {
        click.mix(true, 512, 0, 1.0f, 1.0f, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(MixWithNothingDue);

} // namespace
