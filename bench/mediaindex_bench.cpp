// Finding media by path in a media list's indexed container of 100,000
// items, beside a std::unordered_map of the same keys. Both look up every
// key in a shuffled order, with the letters of each key in another case, so
// the container's case-folding hash is measured as the lists use it; the map
// is given keys folded beforehand (its own hash does not fold). The first
// run checks that both find every key at its position.

#include "media/lists/pindexcont.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

constexpr int kMediaIndexItems = 100000;

const std::vector<std::string>& mediaIndexKeys()
{
    static const std::vector<std::string> keys = []
    {
        std::vector<std::string> made;
        for (int i = 0; i < kMediaIndexItems; ++i)
            made.push_back("/Volumes/Samples/Library " + std::to_string(i % 97) + "/Loops/Take " +
                           std::to_string(i) + ".wav");
        return made;
    }();
    return keys;
}

// Each key in upper case, in a fixed shuffled order, with its position.
const std::vector<std::pair<std::string, int>>& mediaIndexProbes()
{
    static const std::vector<std::pair<std::string, int>> probes = []
    {
        std::vector<std::pair<std::string, int>> made;
        for (int i = 0; i < kMediaIndexItems; ++i)
        {
            std::string upper = mediaIndexKeys()[static_cast<size_t>(i)];
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            made.emplace_back(upper, i);
        }
        uint32 seed = 4711;
        for (size_t i = made.size() - 1; i > 0; --i)
        {
            seed = seed * 1103515245u + 12345u;
            std::swap(made[i], made[(seed >> 8) % (i + 1)]);
        }
        return made;
    }();
    return probes;
}

std::string mediaIndexFolded(const std::string& text)
{
    std::string folded = text;
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

void MediaIndexContainerLookups(benchmark::State& state)
{
    PIndexCont container;
    std::vector<PIndexItem*> batch;
    for (const std::string& key : mediaIndexKeys())
        batch.push_back(new PIndexItem(key));
    container.addAll(batch);
    for (const auto& [key, position] : mediaIndexProbes())
    {
        PIndexItem* found = container.find(key);
        if (!found || found->getIndex() != position)
        {
            state.SkipWithError("the container misses a key");
            return;
        }
    }
    for (auto _ : state)
    {
        int64 sum = 0;
        for (const auto& probe : mediaIndexProbes())
            sum += container.find(probe.first)->getIndex();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMediaIndexItems);
}
BENCHMARK(MediaIndexContainerLookups)->Unit(benchmark::kMillisecond);

void MediaIndexUnorderedMapLookups(benchmark::State& state)
{
    std::unordered_map<std::string, int> map;
    for (int i = 0; i < kMediaIndexItems; ++i)
        map.emplace(mediaIndexFolded(mediaIndexKeys()[static_cast<size_t>(i)]), i);
    std::vector<std::pair<std::string, int>> folded;
    for (const auto& [key, position] : mediaIndexProbes())
        folded.emplace_back(mediaIndexFolded(key), position);
    for (const auto& [key, position] : folded)
        if (map.at(key) != position)
        {
            state.SkipWithError("the map misses a key");
            return;
        }
    for (auto _ : state)
    {
        int64 sum = 0;
        for (const auto& probe : folded)
            sum += map.find(probe.first)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMediaIndexItems);
}
BENCHMARK(MediaIndexUnorderedMapLookups)->Unit(benchmark::kMillisecond);

} // namespace
