// The waveform image of 600 s of 48 kHz stereo (16-bit WAV), computed from
// the file, beside one pass of `sox <file> -n stat` over the same file. The
// image should cost no more than that single pass. The file is made with sox
// first; without sox the program says so and ends with 1.

#include "audio/events/paudioimage.h"
#include "audio/files/audiofile.h"
#include "audio/images/audioimage.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"

#include "runquietly.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

std::string gFile;

// Runs the tool with its output sent nowhere; its exit status.
using BenchSupport::runQuietly;

void BM_ImageOf600sStereo(benchmark::State& state)
{
    auto* path = new FNPath(FNPath::fromNative(gFile, FPath::kFile));
    for (auto _ : state)
    {
        auto* file = new AudioFile(path, false);
        auto* image = new PAudioImage(file, nullptr, false);
        if (!image->getData()->build(false, 0, 0, nullptr)) state.SkipWithError("the image was not computed");
        benchmark::DoNotOptimize(image->getData()->getEntryCount());
        image->releaseRef();
        file->releaseRef();
    }
    path->releaseRef();
}
BENCHMARK(BM_ImageOf600sStereo)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoxStatOf600sStereo(benchmark::State& state)
{
    for (auto _ : state)
        if (runQuietly({"/usr/bin/sox", gFile, "-n", "stat"}) != 0) state.SkipWithError("sox failed");
}
BENCHMARK(BM_SoxStatOf600sStereo)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (access("/usr/bin/sox", X_OK) != 0)
    {
        std::fprintf(stderr, "audioimage_bench: /usr/bin/sox is missing: install the Debian package sox\n");
        return 1;
    }
    char folder[] = "/tmp/quivra-imagebench-XXXXXX";
    if (!mkdtemp(folder)) return 1;
    gFile = std::string(folder) + "/long.wav";
    if (runQuietly({"/usr/bin/sox", "-D", "-R", "-r", "48000", "-c", "2", "-n", "-b", "16", gFile, "synth",
                    "600", "whitenoise", "sine", "440", "vol", "0.5"}) != 0)
    {
        std::fprintf(stderr, "audioimage_bench: sox could not make the test file\n");
        std::filesystem::remove_all(folder);
        return 1;
    }
    auto* files = FNFileSystem::instance() ? nullptr : new FNFileSystem;
    FInitializer::runAll();
    FHostClasses::runRegistrars();

    benchmark::Initialize(&argc, argv);
    const bool badArguments = benchmark::ReportUnrecognizedArguments(argc, argv);
    if (!badArguments) benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(folder);
    if (files) files->releaseRef();
    return badArguments ? 1 : 0;
}
