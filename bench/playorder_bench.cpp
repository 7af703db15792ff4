// The play-order engine's mapping of running time to project slices, as the
// players ask for it: one minute of playback in blocks of 512 samples at
// 44.1 kHz through a chain of 64 items. Beside it the cycle transformer maps
// the same minute, the mapping that plays while play order is off.

#include "base/notify/fhostclasses.h"
#include "editors/playorder/tplayorderengine.h"
#include "model/interfaces/iplayorder.h"
#include "transport/time/ttime.h"
#include "transport/transformer/tcycletransformer.h"
#include "transport/transport/tgtransport.h"

#include <benchmark/benchmark.h>

namespace
{

// 512 / 44100 is about 11.61 ms, so a minute holds 60 / 0.01161 = 5167.97 blocks.
constexpr double kPlayOrderBenchBlock = 512.0 / 44100.0;
constexpr double kPlayOrderBenchMinute = 60.0;
constexpr int32 kPlayOrderBenchItems = 64;

// 64 items of one to four repeats over ranges of 0.5 to 2 s, one after another.
class BenchPlayOrder : public IPlayOrder
{
public:
    // A step is one pass over a range, so an item with n repeats is pushed n times. Each group of
    // four items gives 1 + 2 + 3 + 4 = 10 steps and 0.5 + 2 + 4.5 + 8 = 15 s of playing time. The
    // 64 items thus make 160 steps and 240 s, and the measured minute ends well before the chain
    // does.
    BenchPlayOrder()
    {
        double start = 0.0;
        for (int32 i = 0; i < kPlayOrderBenchItems; ++i)
        {
            const double length = 0.5 + 0.5 * (i % 4);
            for (int32 r = 0; r <= i % 4; ++r)
                steps.push_back({start, start + length, i % 4 + 1});
            // The extra second leaves a gap between ranges: item 0 covers 0 to 0.5 s and item 1
            // starts at 1.5 s. Going on to the next item is therefore a jump in project time, as
            // is every repeat.
            start += length + 1.0;
        }
    }
    // Any other kind counts as 0, which agrees with isValidEvent() refusing every event.
    int32 getCount(int32 kind) override { return kind == kCountSteps ? static_cast<int32>(steps.size()) : 0; }
    double getStepStart(int32 step) override { return at(step).start; }
    double getStepEnd(int32 step) override { return at(step).end; }
    double getEventStart(int32) override { return 0.0; }
    double getEventEnd(int32) override { return 2.0; }
    void getEventRange(int32, double& start, double& end) override
    {
        start = 0.0;
        end = 2.0;
    }
    void getStepRange(int32 step, double& start, double& end) override
    {
        start = at(step).start;
        end = at(step).end;
    }
    bool isValidEvent(int32) override { return false; }
    bool isEndlessStep(int32) override { return false; }
    bool isStopStep(int32) override { return false; }
    int32 getStepRepeats(int32 step) override { return at(step).repeats; }
    bool isActive() override { return true; }

private:
    struct Step
    {
        double start, end;
        int32 repeats;
    };
    // The modulo keeps the index inside the vector: with 160 steps, step 160 reads step 0 again.
    // It needs a vector that isn't empty, which the constructor provides.
    const Step& at(int32 step) const { return steps[static_cast<size_t>(step) % steps.size()]; }
    std::vector<Step> steps;
};

struct PlayOrderBenchRig
{
    // The registrars run before any object is made. The engine gets the address of the playOrder
    // member, which outlives it because the destructor's body releases the engine before members
    // are destroyed.
    PlayOrderBenchRig()
    {
        FHostClasses::runRegistrars();
        transport = new TGTransport;
        engine = new TPlayOrderTrackEngine(&playOrder);
        engine->jumpToStep(0, true);
    }
    ~PlayOrderBenchRig()
    {
        engine->releaseRef();
        transport->releaseRef();
    }
    BenchPlayOrder playOrder;
    TGTransport* transport;
    TPlayOrderTrackEngine* engine;
};

template <class Transformer>
int64 mapOneMinute(Transformer& transformer)
{
    TProjectSlices slices(0, 16);
    int64 count = 0;
    // The last of the 5168 passes starts at about 59.989 s and reaches just beyond the minute.
    for (double from = 0.0; from < kPlayOrderBenchMinute; from += kPlayOrderBenchBlock)
    {
        // One list serves all blocks, so it is emptied first; count() must not include slices of
        // an earlier block.
        slices.removeAll();
        transformer.getSlices(from, from + kPlayOrderBenchBlock, TTimeDomain::secondsDomain, slices);
        count += slices.count();
    }
    return count;
}

void BM_PlayOrderMinuteOfBlocks(benchmark::State& state)
{
    PlayOrderBenchRig rig;
    // SkipWithError doesn't leave the function, but the loop below then runs no iterations.
    if (rig.engine->getMode() != TPlayOrderEngine::kModeChain) state.SkipWithError("no chain mode");
    for (auto _ : state)
        benchmark::DoNotOptimize(mapOneMinute(*rig.engine));
    state.SetItemsProcessed(state.iterations() *
                            static_cast<int64>(kPlayOrderBenchMinute / kPlayOrderBenchBlock));
}
BENCHMARK(BM_PlayOrderMinuteOfBlocks)->Unit(benchmark::kMicrosecond);

// The reference: the cycle transformer over the same minute.
void BM_CycleTransformerMinuteOfBlocks(benchmark::State& state)
{
    // Nothing below names the rig. It matters for what its constructor does: the registrars have
    // run and a TGTransport exists during the measurement.
    PlayOrderBenchRig rig;
    auto* cycle = new TCycleTransformer;
    cycle->reset(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(mapOneMinute(*cycle));
    state.SetItemsProcessed(state.iterations() *
                            static_cast<int64>(kPlayOrderBenchMinute / kPlayOrderBenchBlock));
    cycle->releaseRef();
}
BENCHMARK(BM_CycleTransformerMinuteOfBlocks)->Unit(benchmark::kMicrosecond);

} // namespace
