// Deferred change notification of values: 4096 integer values with three
// dependents each, every value changed ten times, then one idle pass, which
// delivers one notice per value to each dependent. Beside it the floor: a loop
// that calls the same dependents once per value directly. The ratio of the
// two is what the dependency registry and the coalescing queue cost. And the
// fair reference: the same registry and queue written plainly with the
// standard library (a mutex taken for every change, as the registry serves
// every thread; a hash set that lets each object and code wait once; a map
// from objects to their dependents), delivering the same notices.

#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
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

// A value that tells a plain registry of its changes.
class PlainRegistry
{
public:
    void add(const void* object, Dependent* dependent) { dependents[object].push_back(dependent); }
    void deferChanged(CmObject* object, int32 code)
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (queued.insert({object, code}).second) queue.emplace_back(object, code);
    }
    void flush()
    {
        for (;;)
        {
            std::pair<CmObject*, int32> notice;
            Dependent* told[kDependents];
            size_t count = 0;
            {
                std::lock_guard<std::mutex> guard(mutex);
                if (next == queue.size())
                {
                    queue.clear();
                    next = 0;
                    return;
                }
                notice = queue[next++];
                queued.erase({notice.first, notice.second});
                auto found = dependents.find(notice.first);
                if (found != dependents.end())
                    for (Dependent* dependent : found->second)
                        if (count < size_t(kDependents)) told[count++] = dependent;
            }
            for (size_t i = 0; i < count; ++i)
                told[i]->update(notice.first, notice.second);
        }
    }

private:
    struct KeyHash
    {
        std::size_t operator()(const std::pair<const CmObject*, int32>& key) const
        {
            return std::hash<const void*>()(key.first) ^
                   (static_cast<std::size_t>(key.second) * 0x9E3779B97F4A7C15ull);
        }
    };
    std::mutex mutex;
    std::unordered_map<const void*, std::vector<Dependent*>> dependents;
    std::unordered_set<std::pair<const CmObject*, int32>, KeyHash> queued;
    std::vector<std::pair<CmObject*, int32>> queue;
    size_t next = 0;
};

struct PlainValue : CmObject
{
    void setValue(int32 newValue, PlainRegistry& registry)
    {
        if (newValue == value) return;
        value = newValue;
        registry.deferChanged(this, UValue::kChanged);
    }
    int32 value = 0;
};

void PlainRegistryAndQueue(benchmark::State& state)
{
    Dependent dependents[kDependents];
    std::vector<std::unique_ptr<PlainValue>> values;
    PlainRegistry registry;
    for (int i = 0; i < kValues; ++i)
    {
        values.emplace_back(std::make_unique<PlainValue>());
        for (Dependent& dependent : dependents)
            registry.add(values.back().get(), &dependent);
    }
    int32 offset = 0;
    for (auto _ : state)
    {
        offset = offset == 0 ? kChanges : 0;
        for (auto& value : values)
            for (int32 c = 1; c <= kChanges; ++c)
                value->setValue(offset + c, registry);
        registry.flush();
    }
    benchmark::DoNotOptimize(dependents[0].sum);
    state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(PlainRegistryAndQueue)->Unit(benchmark::kMicrosecond);

} // namespace
