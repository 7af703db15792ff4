// The block preparation of a plug-in's parameters: a block in which 1, 16 or
// 128 parameters changed since the last one (each queued by the GUI side and
// drained into the block's changes), beside the cost of an empty block, the
// floor every processed plug-in pays.

#include "audio/plugins/device/qebparameterflow.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

constexpr int32 kParameters = 128;
constexpr double kBlock = 256.0 / 48000.0;

struct Plugin
{
    Plugin()
    {
        flow.allocate(kParameters, 0, true);
        flow.setSampleRate(48000.0);
        for (int32 i = 0; i < kParameters; ++i)
            values.push_back(std::make_unique<QebFlowValue>(static_cast<Veltraxon::Qeb::ParamID>(i)));
    }
    std::vector<std::unique_ptr<QebFlowValue>> values;
    QebParameterFlow flow;
};

void emptyBlock(benchmark::State& state)
{
    Plugin plugin;
    double from = 0.0;
    for (auto _ : state)
    {
        plugin.flow.collectInputEvents(from, from + kBlock, 0, 0.0);
        benchmark::DoNotOptimize(plugin.flow.collectInputChanges(from, from + kBlock, true, false));
        plugin.flow.blockProcessed(0.0, 0, 0.0);
        from += kBlock;
    }
}
BENCHMARK(emptyBlock);

void changedParameters(benchmark::State& state)
{
    Plugin plugin;
    const auto changed = static_cast<int32>(state.range(0));
    double from = 0.0;
    double value = 0.0;
    for (auto _ : state)
    {
        value = value > 0.99 ? 0.0 : value + 0.01;
        for (int32 i = 0; i < changed; ++i)
            plugin.flow.queue(*plugin.values[static_cast<size_t>(i)], value);
        plugin.flow.collectInputEvents(from, from + kBlock, 0, 0.0);
        benchmark::DoNotOptimize(plugin.flow.collectInputChanges(from, from + kBlock, true, false));
        plugin.flow.blockProcessed(0.0, 0, 0.0);
        from += kBlock;
    }
    state.SetItemsProcessed(state.iterations() * changed);
}
BENCHMARK(changedParameters)->Arg(1)->Arg(16)->Arg(128);

} // namespace
