// A project folder of 10,000 media moved to another place: collecting the
// missing files (every file checked afresh) and connecting the working
// directory (a mapper from the old to the new place, every medium pointed to
// its file there), beside a plain stat of the same 10,000 paths, the floor
// of any walk that asks the disk about each file.

#include "audio/events/pmediadescriptor.h"
#include "audio/pool/ppool.h"
#include "base/containers/cmlinkedlist.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "gui/graphics/uplatformdisplay.h"
#include "platform/display/display.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr int32 kPoolWorkdirMedia = 10000;

struct PoolWorkdirFolders
{
    PoolWorkdirFolders()
    {
        if (!FNFileSystem::instance()) files = new FNFileSystem;
        UPlatformDisplay::set(&display);
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quivra-poolworkdir-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        top = pattern;
        // Saved in "old", moved to "new": only the new place holds the files.
        std::filesystem::create_directories(top + "/new/Song/Audio");
        std::ofstream(top + "/new/Song/Song.veltraxon-project") << "project";
        for (int32 i = 0; i < kPoolWorkdirMedia; ++i)
        {
            oldPaths.push_back(top + "/old/Song/Audio/take-" + std::to_string(i) + ".wav");
            std::ofstream(top + "/new/Song/Audio/take-" + std::to_string(i) + ".wav") << "frames";
        }
    }
    ~PoolWorkdirFolders()
    {
        std::error_code ignored;
        if (!top.empty()) std::filesystem::remove_all(top, ignored);
        UPlatformDisplay::set(nullptr);
    }
    // A pool as it was saved: its document path, working directory and media
    // in the old place.
    PPool* savedPool() const
    {
        auto* working = new FNPath(FNPath::fromNative(top + "/old/Song", FPath::kFolder));
        auto* pool = new PPool(working);
        working->releaseRef();
        auto* document = new FNPath(FNPath::fromNative(top + "/old/Song/Song.veltraxon-project", FPath::kFile));
        pool->setDocumentPath(document);
        document->releaseRef();
        for (const std::string& native : oldPaths)
        {
            auto* medium = new PMediaDescriptor(u"take");
            auto* path = new FNPath(FNPath::fromNative(native, FPath::kFile));
            medium->setPath(path);
            path->releaseRef();
            pool->insertMedium(medium);
            medium->releaseRef();
        }
        return pool;
    }

    FNFileSystem* files = nullptr;
    Platform::HeadlessDisplay display;
    std::string top;
    std::vector<std::string> oldPaths;
};

PoolWorkdirFolders& poolWorkdir()
{
    static PoolWorkdirFolders folders;
    return folders;
}

void BM_PoolCollectMissingFilesOfAMovedFolder(benchmark::State& state)
{
    PoolWorkdirFolders& f = poolWorkdir();
    PPool* pool = f.savedPool();
    for (auto _ : state)
    {
        CmLinkedList paths;
        paths.ownership = 2;
        pool->collectMissingFiles(&paths);
        if (paths.count() != kPoolWorkdirMedia) state.SkipWithError("not every file is missing");
    }
    pool->releaseRef();
}
BENCHMARK(BM_PoolCollectMissingFilesOfAMovedFolder)->Unit(benchmark::kMillisecond);

void BM_PoolConnectWorkingDirectoryOfAMovedFolder(benchmark::State& state)
{
    PoolWorkdirFolders& f = poolWorkdir();
    auto* project = new FNPath(FNPath::fromNative(f.top + "/new/Song/Song.veltraxon-project", FPath::kFile));
    for (auto _ : state)
    {
        state.PauseTiming();
        PPool* pool = f.savedPool();
        state.ResumeTiming();
        if (!pool->connectWorkingDirectory(project, false, true)) state.SkipWithError("not connected");
        state.PauseTiming();
        if (pool->collectMissingFiles(nullptr)) state.SkipWithError("a medium is still missing");
        pool->releaseRef();
        state.ResumeTiming();
    }
    project->releaseRef();
}
BENCHMARK(BM_PoolConnectWorkingDirectoryOfAMovedFolder)->Unit(benchmark::kMillisecond);

// The reference: one stat of each old path, all of them missing.
void BM_PlainStatOfTheSamePaths(benchmark::State& state)
{
    PoolWorkdirFolders& f = poolWorkdir();
    for (auto _ : state)
    {
        int32 missing = 0;
        struct stat facts = {};
        for (const std::string& path : f.oldPaths)
            missing += stat(path.c_str(), &facts) != 0 ? 1 : 0;
        if (missing != kPoolWorkdirMedia) state.SkipWithError("a path is there");
        benchmark::DoNotOptimize(missing);
    }
}
BENCHMARK(BM_PlainStatOfTheSamePaths)->Unit(benchmark::kMillisecond);

} // namespace
