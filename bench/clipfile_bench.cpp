// A clip of 600 s of 48 kHz stereo 24-bit audio written to a new file
// through writeToNewFile, beside `sox in.wav out.wav` copying the same file:
// the outside floor of reading and writing it once. The file is made with
// sox first; without sox the program says so and ends with 1.

#include "audio/events/paudioclip.h"
#include "audio/files/audiofile.h"
#include "base/files/fnpath.h"

#include "runquietly.h"
#include "soxtracks.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace
{

std::string gFolder;
std::string gFile;

using BenchSupport::runQuietly;

void BM_ClipWriteToNewFile600sStereo24(benchmark::State& state)
{
    auto* source = new FNPath(FNPath::fromNative(gFile, FPath::kFile));
    auto* target = new FNPath(FNPath::fromNative(gFolder + "/copy.wav", FPath::kFile));
    auto* file = new AudioFile(source, false);
    auto* clip = new PAudioClip(file);
    for (auto _ : state)
    {
        AudioFile* written = clip->writeToNewFile(target, false, nullptr);
        if (!written || written->getFrameCount() != clip->getFrameCount())
            state.SkipWithError("the clip was not written whole");
        if (written)
        {
            written->releaseRef();
            std::filesystem::remove(gFolder + "/copy.wav");
        }
    }
    clip->releaseRef();
    file->releaseRef();
    target->releaseRef();
    source->releaseRef();
}
BENCHMARK(BM_ClipWriteToNewFile600sStereo24)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoxCopy600sStereo24(benchmark::State& state)
{
    const std::string copy = gFolder + "/sox.wav";
    for (auto _ : state)
    {
        if (runQuietly({"/usr/bin/sox", gFile, copy}) != 0) state.SkipWithError("sox failed");
        std::filesystem::remove(copy);
    }
}
BENCHMARK(BM_SoxCopy600sStereo24)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWithSoxNoise(argc, argv, "clipfile_bench", 24, gFolder, gFile);
}
