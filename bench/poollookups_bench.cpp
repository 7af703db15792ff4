// The pool's lookups over 10,000 media, each on a file of its own: the last
// medium by position, whether the last file is in the pool and whether it is
// used once, beside a plain loop comparing the same paths as strings in a
// vector, the floor of any walk over the media.

#include "audio/events/pmediadescriptor.h"
#include "audio/pool/ppool.h"
#include "base/files/fnpath.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

constexpr int32 kPoolLookupsMedia = 10000;

std::string poolLookupsPath(int32 i)
{
    return "/media/session/Audio/take-" + std::to_string(i) + ".wav";
}

struct PoolLookupsFixture
{
    PoolLookupsFixture()
    {
        pool = new PPool;
        for (int32 i = 0; i < kPoolLookupsMedia; ++i)
        {
            auto* medium = new PMediaDescriptor(u"take");
            auto* path = new FNPath(FNPath::fromNative(poolLookupsPath(i), FPath::kFile));
            medium->setPath(path);
            path->releaseRef();
            pool->insertMedium(medium);
            medium->releaseRef();
            paths.push_back(poolLookupsPath(i));
        }
        last = pool->getMediumAt(kPoolLookupsMedia - 1);
    }
    ~PoolLookupsFixture() { pool->releaseRef(); }
    PPool* pool = nullptr;
    PMediaDescriptor* last = nullptr;
    std::vector<std::string> paths;
};

PoolLookupsFixture& poolLookups()
{
    static PoolLookupsFixture fixture;
    return fixture;
}

void BM_PoolGetMediumAtLast(benchmark::State& state)
{
    PoolLookupsFixture& f = poolLookups();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.pool->getMediumAt(kPoolLookupsMedia - 1, "PMediaDescriptor"));
}
BENCHMARK(BM_PoolGetMediumAtLast)->Unit(benchmark::kMicrosecond);

void BM_PoolContainsLastFile(benchmark::State& state)
{
    PoolLookupsFixture& f = poolLookups();
    for (auto _ : state)
        if (!f.pool->containsFile(f.last->getPath())) state.SkipWithError("the file is not found");
}
BENCHMARK(BM_PoolContainsLastFile)->Unit(benchmark::kMicrosecond);

void BM_PoolIsLastFileUnique(benchmark::State& state)
{
    PoolLookupsFixture& f = poolLookups();
    for (auto _ : state)
        if (!f.pool->isFileUnique(f.last)) state.SkipWithError("the file is not unique");
}
BENCHMARK(BM_PoolIsLastFileUnique)->Unit(benchmark::kMicrosecond);

// The reference: the same walk over the paths as plain strings.
void BM_PlainLoopFindsLastPath(benchmark::State& state)
{
    PoolLookupsFixture& f = poolLookups();
    const std::string wanted = poolLookupsPath(kPoolLookupsMedia - 1);
    for (auto _ : state)
    {
        int32 found = 0;
        for (const std::string& path : f.paths)
            found += path == wanted ? 1 : 0;
        if (found != 1) state.SkipWithError("the path is not found once");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_PlainLoopFindsLastPath)->Unit(benchmark::kMicrosecond);

} // namespace
