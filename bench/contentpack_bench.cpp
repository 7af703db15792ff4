// A content library of 200 MB rebuilt from its folder with every file
// unchanged (each member's stored bytes copied, after comparing the file
// with the member) beside copying the same archive file with the file
// system; "vs_copy" is the rebuild's time over the copy's.

#include "media/content/archiveinfo.h"
#include "media/content/contentpack.h"

#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// 200 files of 1 << 20 = 1048576 bytes give 209715200 bytes of sound data.
constexpr int kContentPackBenchFiles = 200;
constexpr size_t kContentPackBenchFileBytes = 1 << 20;

// Makes the library folder and its archive once for both benchmarks and deletes them at the end.
// The benchmarks have to check ready before using the files.
struct ContentPackBenchData
{
    ContentPackBenchData()
    {
        // A file system is created only if none is installed. Otherwise native stays null, and the
        // destructor leaves the existing one alone.
        if (!FNFileSystem::instance()) native = new FNFileSystem;
        // mkdtemp writes the generated name over the six X characters, so this must be a writable
        // array, not a pointer to a literal.
        char pattern[] = "/tmp/quivra-contentpackbench-XXXXXX";
        if (char* made = mkdtemp(pattern)) folder = made;
        const std::string library = folder + "/library";
        // Creates the library folder and the subfolder for its description in one call.
        std::filesystem::create_directories(library + "/.veltraxon");
        // Bytes that do not compress, as recorded sounds mostly do not.
        uint32_t state = 12345;
        std::vector<char> bytes(kContentPackBenchFileBytes);
        for (int i = 0; i < kContentPackBenchFiles; ++i)
        {
            for (char& byte : bytes)
            {
                // Unsigned arithmetic wraps at 32 bits, which serves as the modulus. The fixed
                // start value gives the same bytes on every run, and as the state carries on
                // between files, their contents differ.
                state = state * 1664525u + 1013904223u;
                // Takes the top eight bits, since the low bits of such a generator repeat after
                // short periods and would make the data compressible.
                byte = static_cast<char>(state >> 24);
            }
            // The temporary stream is closed at the end of the statement, so each file is complete
            // on disk before packing starts.
            std::ofstream(library + "/take " + std::to_string(i) + ".wav", std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        WzMedia::ArchiveInfo* info = WzMedia::ArchiveInfo::createDefault();
        info->shortName.assign("Bench");
        info->longName.assign("Bench Library");
        // The description is saved inside the library folder before that folder is packed.
        info->saveToFile(FNPath::fromNative(library + "/.veltraxon/archive.xml", FPath::kFile));
        FNPath packPath = FNPath::fromNative(folder + "/old.qebsound", FPath::kFile);
        FNPath libraryPath = FNPath::fromNative(library, FPath::kFolder);
        auto* pack = new WzMedia::ContentPack(&packPath);
        pack->setArchiveInfo(info);
        info->releaseRef();
        // close is called only if packing succeeded, and ready becomes true only if both did.
        ready = pack->packFolder(&libraryPath, 1, nullptr, nullptr) && pack->close();
        pack->releaseRef();
    }
    ~ContentPackBenchData()
    {
        std::error_code ignored;
        // The overload with an error code doesn't throw, which matters in a destructor. The check
        // skips the removal when no folder was made.
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
        if (native) native->releaseRef();
    }
    std::string folder;
    FNFileSystem* native = nullptr;
    bool ready = false;
};

// Packed on the first call, before the timed loop of whichever benchmark runs first, and then
// shared.
ContentPackBenchData& contentPackBenchData()
{
    static ContentPackBenchData data;
    return data;
}

void ContentPackUpdateFromAnUnchangedFolder(benchmark::State& state)
{
    ContentPackBenchData& data = contentPackBenchData();
    if (!data.ready)
    {
        state.SkipWithError("the library was not packed");
        return;
    }
    FNPath oldPath = FNPath::fromNative(data.folder + "/old.qebsound", FPath::kFile);
    FNPath library = FNPath::fromNative(data.folder + "/library", FPath::kFolder);
    FNPath target = FNPath::fromNative(data.folder + "/new.qebsound", FPath::kFile);
    auto* pack = new WzMedia::ContentPack(&oldPath);
    if (!pack->open())
    {
        // The reference is given back on this early return too, since the release after the loop
        // is not reached.
        pack->releaseRef();
        state.SkipWithError("the library does not open");
        return;
    }
    double updateSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        // The result goes to a separate file, new.qebsound, because old.qebsound is the source of
        // the copy below.
        if (!pack->updateFromFolder(&library, &target, nullptr)) state.SkipWithError("the update failed");
        updateSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The copy is left out of the benchmark's own time but measured with a separate clock.
        // Doing it right after each rebuild lets both run under similar conditions.
        state.PauseTiming();
        const auto copyStart = std::chrono::steady_clock::now();
        // Without overwrite_existing the copy would fail from the second pass on, when
        // copy.qebsound already exists.
        std::filesystem::copy_file(data.folder + "/old.qebsound", data.folder + "/copy.qebsound",
                                   std::filesystem::copy_options::overwrite_existing);
        copySeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - copyStart).count();
        state.ResumeTiming();
    }
    pack->releaseRef();
    // Counts the sound data, not the size of the archive file. The copy benchmark uses the same
    // figure, so their rates can be compared.
    state.SetBytesProcessed(state.iterations() * int64_t(kContentPackBenchFiles) *
                            int64_t(kContentPackBenchFileBytes));
    // A rebuild total of 0.6 s against 0.2 s of copying gives 3. The check avoids a division by
    // zero when no copy was timed.
    if (copySeconds > 0) state.counters["vs_copy"] = updateSeconds / copySeconds;
}
// Three fixed passes limit the amount written to disk. Real time is used because waiting for the
// disk doesn't show up in CPU time.
BENCHMARK(ContentPackUpdateFromAnUnchangedFolder)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The outside reference alone: the archive file copied by the file system.
void ContentPackFileSystemCopy(benchmark::State& state)
{
    ContentPackBenchData& data = contentPackBenchData();
    if (!data.ready)
    {
        state.SkipWithError("the library was not packed");
        return;
    }
    for (auto _ : state)
        std::filesystem::copy_file(data.folder + "/old.qebsound", data.folder + "/copy.qebsound",
                                   std::filesystem::copy_options::overwrite_existing);
    state.SetBytesProcessed(state.iterations() * int64_t(kContentPackBenchFiles) *
                            int64_t(kContentPackBenchFileBytes));
}
BENCHMARK(ContentPackFileSystemCopy)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
