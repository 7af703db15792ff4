// Deferred change notification of values: 4096 integer values with three
// dependents each, every value changed ten times, then one idle pass, which
// delivers one notice per value to each dependent. Beside it the floor: a loop
// that calls the same dependents once per value directly. The ratio of the
// two is what the dependency registry and the coalescing queue cost.

#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

constexpr int kValues = 4096;
constexpr int kDependents = 3;
constexpr int kChanges = 10;

struct Dependent : CmObject
{
    void update(CmObject* sender, int32 code) override
    {
        sum += code;
        benchmark::DoNotOptimize(sender);
    }
    int64 sum = 0;
};

struct Fixture
{
    Fixture()
    {
        for (int i = 0; i < kValues; ++i)
        {
            values.emplace_back(std::make_unique<UIntValue>(0, kChanges * 2));
            for (int d = 0; d < kDependents; ++d)
                values.back()->addDependent(&dependents[d]);
        }
    }
    ~Fixture()
    {
        for (auto& value : values)
            for (int d = 0; d < kDependents; ++d)
                value->removeDependent(&dependents[d]);
    }
    Dependent dependents[kDependents];
    std::vector<std::unique_ptr<UIntValue>> values;
};

void ValueChangesThenIdlePass(benchmark::State& state)
{
    Fixture fixture;
    FDependencies* registry = FDependencies::instance();
    int32 offset = 0;
    for (auto _ : state)
    {
        // 11..20, then 1..10: every one of the ten settings is a change.
        offset = offset == 0 ? kChanges : 0;
        for (auto& value : fixture.values)
            for (int32 c = 1; c <= kChanges; ++c)
                value->setValue(offset + c);
        registry->flushDeferred();
    }
    benchmark::DoNotOptimize(fixture.dependents[0].sum);
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(ValueChangesThenIdlePass)->Unit(benchmark::kMicrosecond);

// The floor: each dependent told once per value, without registry or queue.
void DirectCallsFloor(benchmark::State& state)
{
    Fixture fixture;
    for (auto _ : state)
        for (auto& value : fixture.values)
            for (Dependent& dependent : fixture.dependents)
                dependent.update(value.get(), UValue::kChanged);
    benchmark::DoNotOptimize(fixture.dependents[0].sum);
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(DirectCallsFloor)->Unit(benchmark::kMicrosecond);

} // namespace
