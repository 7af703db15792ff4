// The built-in panner's process against a plain gain loop over the same
// buffers: mono to stereo (mode 4) and stereo balance (mode 2), with the gains
// holding still and with the pan moving every block so that the whole block
// ramps. The plain loop runs twice: as written, which the compiler leaves
// scalar because an output may be the input, and with the buffers declared
// apart, which it vectorises one output at a time. Time per 256-frame block.

#include "audio/plugins/builtin/qebplugpanner.h"
#include "audio/plugins/host/qebparameterchanges.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// Stays below the 1024 frames that runPanner announces to prepareProcessing, so a larger block
// needs that figure raised with it.
constexpr int32 kFrames = 256;

// One or two input channels and two output channels, each in a vector of its own, so no output
// overlaps an input. The pointer lists refer into those vectors: a copied Buffers would still
// point at the original's samples.
struct Buffers
{
    explicit Buffers(int32 inputs)
    {
        in.assign(static_cast<size_t>(inputs), std::vector<float>(kFrames));
        out.assign(2, std::vector<float>(kFrames));
        // A sawtooth of 97 steps from -0.75 to 0.75: i = 0 gives -48 / 64, i = 96 gives 48 / 64,
        // and i = 97 starts again.
        for (auto& channel : in)
            for (int32 i = 0; i < kFrames; ++i)
                channel[static_cast<size_t>(i)] = static_cast<float>((i % 97) - 48) / 64.0f;
        // Pointers are collected once the channels have their final size, since a later resize
        // could move the samples and leave them dangling.
        for (auto& channel : in)
            inPointers.push_back(channel.data());
        for (auto& channel : out)
            outPointers.push_back(channel.data());
    }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPointers, outPointers;
};

// Brings the panner up in order (initialize, layouts, processing setup, activation) outside the
// timed loop, so only the block's parameter changes and process are measured.
void runPanner(benchmark::State& state, SpeakerArrangement input, bool ramping)
{
    auto* panner = new QebPlugPanner;
    panner->initialize(nullptr);
    SpeakerArrangement output = 3;
    panner->setSpeakerLayouts(&input, 1, &output, 1);
    ProcessSetup setup{kRealtime, kSample32, 1024, 44100.0};
    panner->prepareProcessing(setup);
    panner->setActive(1);
    // Arrangement 3 is the two-channel input; the mono arrangement gets a single buffer.
    Buffers buffers(input == 3 ? 2 : 1);
    AudioBusBuffers inBus{static_cast<int32>(buffers.inPointers.size()), 0, buffers.inPointers.data()};
    AudioBusBuffers outBus{2, 0, buffers.outPointers.data()};
    QebParameterChanges changes;
    changes.allocate(1);
    ProcessData data;
    // Fields not set below stay zero or null, so the panner finds no stray pointers in them.
    std::memset(&data, 0, sizeof(data));
    data.numSamples = kFrames;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &changes;
    bool right = false;
    for (auto _ : state)
    {
        // Emptied in the steady case too, so both variants pay for it and no pan point from the
        // previous block is left.
        changes.clear();
        if (ramping)
        {
            int32 index = 0;
            // The target alternates 0.8, 0.2, 0.8, so each block has a new pan to move to; a
            // repeated target would leave nothing to ramp.
            right = !right;
            changes.addQueue(QebPlugPanner::kPan, index)->addPoint(0, right ? 0.8 : 0.2, index);
        }
        panner->process(data);
        benchmark::DoNotOptimize(buffers.out[0].data());
        benchmark::DoNotOptimize(buffers.out[1].data());
        benchmark::ClobberMemory();
    }
    panner->terminate();
    panner->release();
}

// With one input both outputs read channel 0; with two, each output reads its own channel.
void runPlainGain(benchmark::State& state, int32 inputs)
{
    Buffers buffers(inputs);
    float gains[2] = {0.7f, 0.6f};
    for (auto _ : state)
    {
        for (int32 c = 0; c < 2; ++c)
        {
            const float* in = buffers.inPointers[static_cast<size_t>(inputs == 2 ? c : 0)];
            float* out = buffers.outPointers[static_cast<size_t>(c)];
            for (int32 i = 0; i < kFrames; ++i)
                out[i] = in[i] * gains[c];
        }
        benchmark::DoNotOptimize(buffers.out[0].data());
        benchmark::DoNotOptimize(buffers.out[1].data());
        benchmark::ClobberMemory();
    }
}

// Callers must pass buffers that don't overlap, as __restrict promises. Kept out of line, the loop
// is compiled on that promise alone, whatever the caller looks like.
[[gnu::noinline]] void scaleApart(const float* __restrict in, float* __restrict out, float gain)
{
    for (int32 i = 0; i < kFrames; ++i)
        out[i] = in[i] * gain;
}

// Same gains and channel choice as runPlainGain, so the two differ only in the promise about
// overlap and one call per output.
void runApartGain(benchmark::State& state, int32 inputs)
{
    Buffers buffers(inputs);
    float gains[2] = {0.7f, 0.6f};
    for (auto _ : state)
    {
        for (int32 c = 0; c < 2; ++c)
            scaleApart(buffers.inPointers[static_cast<size_t>(inputs == 2 ? c : 0)],
                       buffers.outPointers[static_cast<size_t>(c)], gains[c]);
        benchmark::DoNotOptimize(buffers.out[0].data());
        benchmark::DoNotOptimize(buffers.out[1].data());
        benchmark::ClobberMemory();
    }
}

void BM_PlainGainMonoToStereo(benchmark::State& state)
{
    runPlainGain(state, 1);
}
void BM_ApartGainMonoToStereo(benchmark::State& state)
{
    runApartGain(state, 1);
}
void BM_PannerMonoToStereoSteady(benchmark::State& state)
{
    runPanner(state, kSpeakerMono, false);
}
void BM_PannerMonoToStereoRamping(benchmark::State& state)
{
    runPanner(state, kSpeakerMono, true);
}
void BM_PlainGainStereo(benchmark::State& state)
{
    runPlainGain(state, 2);
}
void BM_ApartGainStereo(benchmark::State& state)
{
    runApartGain(state, 2);
}
void BM_PannerBalanceSteady(benchmark::State& state)
{
    runPanner(state, 3, false);
}
void BM_PannerBalanceRamping(benchmark::State& state)
{
    runPanner(state, 3, true);
}

} // namespace

BENCHMARK(BM_PlainGainMonoToStereo);
BENCHMARK(BM_ApartGainMonoToStereo);
BENCHMARK(BM_PannerMonoToStereoSteady);
BENCHMARK(BM_PannerMonoToStereoRamping);
BENCHMARK(BM_PlainGainStereo);
BENCHMARK(BM_ApartGainStereo);
BENCHMARK(BM_PannerBalanceSteady);
BENCHMARK(BM_PannerBalanceRamping);
