// The waveform image of 600 s of 48 kHz stereo (16-bit WAV), computed from
// the file, beside one pass of `sox <file> -n stat` over the same file. The
// image should cost no more than that single pass. The file is made with sox
// first; without sox the program says so and ends with 1.

#include "audio/events/paudioimage.h"
#include "audio/files/audiofile.h"
#include "audio/images/audioimage.h"
#include "base/files/fnpath.h"

#include "runquietly.h"
#include "soxtracks.h"

#include <benchmark/benchmark.h>

#include <string>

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
    std::string folder;
    return BenchSupport::runWithSoxNoise(argc, argv, "audioimage_bench", 16, folder, gFile);
}
