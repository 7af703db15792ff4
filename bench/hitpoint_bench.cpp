// Hit-point detection beside aubioonset on the same 60 s stereo file of
// drum-like bursts: seconds of stereo audio per CPU second for our detector
// (blocks of 16384 frames, as the analysis feeds it) and per second of wall
// time for aubioonset's hfc, complex and specflux methods (a child process,
// file reading included). The file is written once, as 32-bit float WAV
// through sox; the benchmark checks its outside tools before it measures.

#include "audio/hitpoints/mhitpointevent.h"
#include "audio/hitpoints/phitpointdetection.h"
#include "base/containers/cmlinkedlist.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// The sox command in hitBenchWriteWav spells this rate out as 44100, so the two must change
// together; otherwise the WAV header would name another rate than the one the detector is given.
constexpr int kHitBenchRate = 44100;
constexpr int kHitBenchSeconds = 60;
constexpr int kHitBenchFrames = kHitBenchRate * kHitBenchSeconds;

// Both stay empty until hitBenchWriteWav fills them. They are constructed before main and the exit
// handler is registered later, so the handler still finds the folder name alive.
std::string gHitBenchFolder;
std::string gHitBenchWav;

// Stereo bursts of decaying noise every 125 to 375 ms with varying strength.
const std::vector<float>& hitBenchSignal()
{
    // Built once. The fixed seed makes the bursts the same in every run. Frames are interleaved:
    // left at index 2n, right at 2n + 1.
    static const std::vector<float> frames = []
    {
        std::vector<float> x(static_cast<size_t>(kHitBenchFrames) * 2, 0.0f);
        unsigned state = 12345u;
        auto noise = [&state]
        {
            // The generator relies on unsigned wrap-around. The upper 24 bits fit a float exactly:
            // 0 gives -1, 8388608 gives 0, and the largest value stays just below 1.
            state = state * 1664525u + 1013904223u;
            return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
        };
        // Stopping 20000 frames before the end leaves room for the 16000 frames of the last burst,
        // so the writes below stay inside the vector.
        for (int at = 1000; at < kHitBenchFrames - 20000;)
        {
            const float amplitude = 0.2f + 0.6f * (0.5f + 0.5f * noise());
            const float decay = 500.0f + 3000.0f * (0.5f + 0.5f * noise());
            for (int k = 0; k < 16000; ++k)
            {
                const float v = amplitude * std::exp(-static_cast<float>(k) / decay);
                // Added, not assigned: the next burst may start after only 5512 frames, while this
                // one is still decaying. Each channel draws its own noise under the shared
                // envelope.
                x[static_cast<size_t>(at + k) * 2] += v * noise();
                x[static_cast<size_t>(at + k) * 2 + 1] += v * noise();
            }
            at += 5512 + static_cast<int>(11025.0f * (0.5f + 0.5f * noise()));
        }
        return x;
    }();
    return frames;
}

void hitBenchRemoveFolder()
{
    if (!gHitBenchFolder.empty()) std::system(("rm -rf " + gHitBenchFolder).c_str());
}

// Written on first use, so that the file exists however the benchmarks run.
bool hitBenchWriteWav()
{
    // The static keeps the result of the single attempt, so a failure is remembered too and not
    // retried.
    static const bool written = []
    {
        // mkdtemp writes the chosen name over the X's, which needs a writable array.
        char pattern[] = "/tmp/quivra-hitbench-XXXXXX";
        if (!mkdtemp(pattern)) return false;
        gHitBenchFolder = pattern;
        // Registered before anything is written, so a normal exit removes the folder even when sox
        // fails.
        std::atexit(hitBenchRemoveFolder);
        const std::string raw = gHitBenchFolder + "/bursts.f32";
        gHitBenchWav = gHitBenchFolder + "/bursts.wav";
        const std::vector<float>& x = hitBenchSignal();
        // The temporary stream ends with this statement, which flushes and closes the file before
        // sox opens it.
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(x.data()),
                   static_cast<std::streamsize>(x.size() * sizeof(float)));
        const std::string command = "/usr/bin/sox -t raw -r 44100 -c 2 -e floating-point -b 32 " + raw +
                                    " -e floating-point -b 32 " + gHitBenchWav;
        return std::system(command.c_str()) == 0;
    }();
    return written;
}

void BM_HitpointDetection(benchmark::State& state)
{
    static std::vector<float> x = hitBenchSignal();
    size_t found = 0;
    for (auto _ : state)
    {
        // List and detector are new in every iteration, so hits do not pile up, and their setup is
        // part of the measured time. The list is declared first and so outlives the detector.
        CmLinkedList detected;
        detected.ownership = 1;
        PHitpointDetectionAlgorithm detector(static_cast<float>(kHitBenchRate), 2, 0, detected);
        for (int at = 0; at < kHitBenchFrames; at += PHitpointDetectionAlgorithm::kBlockFrames)
        {
            // The last block is short: 2646000 frames make 161 blocks of 16384 and one of 8176.
            const int n = std::min(PHitpointDetectionAlgorithm::kBlockFrames, kHitBenchFrames - at);
            detector.process(x.data() + static_cast<size_t>(at) * 2, n);
        }
        found = static_cast<size_t>(detected.count());
        benchmark::DoNotOptimize(found);
    }
    state.counters["hitpoints"] = static_cast<double>(found);
    // kIsRate divides by the measured CPU time: 10 iterations in 2 CPU seconds give 600 / 2 = 300.
    state.counters["audio_s_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(kHitBenchSeconds) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HitpointDetection)->Unit(benchmark::kMillisecond);

// aubioonset as a child process on the same file; wall time.
void BM_AubioOnset(benchmark::State& state, const char* method)
{
    if (!hitBenchWriteWav())
    {
        state.SkipWithError("could not write the burst file (sox)");
        return;
    }
    const std::string command = "/usr/bin/aubioonset -i " + gHitBenchWav + " -O " + method + " > /dev/null";
    for (auto _ : state)
    {
        // The work happens in a child process, outside this thread's CPU time, so the wall time is
        // taken by hand. It includes starting the shell.
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("aubioonset failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["audio_s_per_wall_s"] =
        benchmark::Counter(static_cast<double>(kHitBenchSeconds) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_AubioOnset, hfc, "hfc")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_AubioOnset, complex, "complex")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_AubioOnset, specflux, "specflux")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    for (const char* tool : {"/usr/bin/aubioonset", "/usr/bin/sox"})
        if (access(tool, X_OK) != 0)
        {
            std::fprintf(stderr, "%s is missing: install aubio-tools and sox (./dev deps)\n", tool);
            return 1;
        }
    if (!hitBenchWriteWav())
    {
        std::fprintf(stderr, "could not write the burst file\n");
        return 1;
    }
    // Initialize takes the flags it knows out of argv; anything left over ends the run.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
