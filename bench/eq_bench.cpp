// The channel EQ's cost per stereo block at 48 kHz: with 0 to 4 active bands,
// in place and into a buffer of its own. The reference beside it runs the
// same biquads over the same buffers in a plain loop, without the operator,
// so the difference is the operator's own overhead (the coefficient hand-over
// and the clear flags at the top of every block). With no active band the
// operator only copies, or does nothing in place.

#include "audio/buffers/abufferpool.h"
#include "audio/dsp/tarnwick.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qebopeq.h"
#include "platform/threads/denormals.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestsink.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr double kEqRate = 48000.0;
constexpr int32 kEqChannels = 2;

// A stereo source of quiet noise, written once: the EQ reads it every block.
class EqBenchSource : public QebOperator
{
public:
    EqBenchSource() : QebOperator(u"eq bench source") {}
};

class EqBenchChain
{
public:
    EqBenchChain(int32 block, int32 activeBands, bool separate) : driver(kEqRate, block)
    {
        sink.offers = separate;
        root.setDriverHost(&driver);
        root.prepare();
        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        ASpeakerArrangement none;
        source.setInputArrangement(0, none);
        source.setOutputArrangement(0, stereo);
        eq.setArrangement(stereo, stereo);
        sink.shape(stereo, block);
        for (int32 speaker : {1, 2})
        {
            source.connectOutput(0, ASpeakerProperty(speaker), &eq, 0, ASpeakerProperty(speaker));
            eq.connectOutput(0, ASpeakerProperty(speaker), &sink, 0, ASpeakerProperty(speaker));
        }
        root.addChild(&source);
        root.addChild(&eq);
        root.addChild(&sink);
        pool.beginAssignment(block);
        pool.settle();
        source.connectBuffers(&pool);
        eq.connectBuffers(&pool);
        sink.connectBuffers(&pool);

        eq.resetBands();
        const float gains[] = {4.0f, -6.0f, 3.0f, 5.0f};
        for (int32 b = 0; b < QebOpEQ::kBandCount; ++b)
        {
            eq.setEqParameter(b < activeBands ? 1.0f : 0.0f, QebOpEQ::kTagEnabled + b);
            eq.setEqParameter(gains[b], QebOpEQ::kTagGain + b);
        }
        eq.updateBands(-1);

        uint32 seed = 1;
        for (int32 c = 0; c < kEqChannels; ++c)
            for (int32 i = 0; i < block; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                source.outputBufferAt(0, c)[i] = static_cast<float>(seed >> 8) / 16777216.0f * 0.5f - 0.25f;
            }
    }
    ~EqBenchChain() { root.removeAllChildren(); }

    QebTestDriver driver;
    QebProcessRoot root;
    ABufferPool pool;
    EqBenchSource source;
    QebOpEQ eq;
    QebTestSink sink;
};

void EqOperator(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    const auto bands = static_cast<int32>(state.range(1));
    const bool separate = state.range(2) != 0;
    Platform::flushDenormalsToZero();
    EqBenchChain chain(block, bands, separate);
    for (auto _ : state)
    {
        chain.eq.process();
        benchmark::DoNotOptimize(chain.eq.outputBufferAt(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * block * kEqChannels);
}
BENCHMARK(EqOperator)->ArgNames({"block", "bands", "separate"})->ArgsProduct({{64, 512}, {0, 1, 4}, {0, 1}});

// The same biquads, coefficients and buffers, run directly.
void EqReferenceLoop(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    const auto bands = static_cast<int32>(state.range(1));
    Platform::flushDenormalsToZero();
    EqBenchChain chain(block, bands, true);
    struct Coefficients
    {
        float b0, b1, b2, a1, a2;
    };
    std::vector<Coefficients> active;
    for (int32 b = 0; b < bands; ++b)
    {
        const MEqFilter& f = *chain.eq.getBand(b);
        active.push_back({static_cast<float>(f.b0()), static_cast<float>(f.b1()), static_cast<float>(f.b2()),
                          static_cast<float>(f.a1()), static_cast<float>(f.a2())});
    }
    float states[kEqChannels][QebOpEQ::kBandCount][4] = {};
    Tarnwick& dsp = Tarnwick::instance();
    for (auto _ : state)
    {
        for (int32 c = 0; c < kEqChannels; ++c)
        {
            const float* source = chain.eq.inputBufferAt(0, c);
            float* destination = chain.eq.outputBufferAt(0, c);
            for (size_t b = 0; b < active.size(); ++b)
            {
                float* s = states[c][b];
                const Coefficients& k = active[b];
                dsp.biquad(block, source, destination, k.b0, k.b1, k.b2, k.a1, k.a2, &s[0], &s[1], &s[2],
                           &s[3]);
                source = destination;
            }
        }
        benchmark::DoNotOptimize(chain.eq.outputBufferAt(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * block * kEqChannels);
}
BENCHMARK(EqReferenceLoop)->ArgNames({"block", "bands"})->ArgsProduct({{64, 512}, {1, 4}});

} // namespace
