// A preview's read of 60 s of a 44.1 kHz stereo 16-bit WAV file in blocks of
// 64 frames into two float buffers: through the stream renderer, which reads
// the file in refills of 44,100 frames and spreads them by speaker; beside a
// plain accessor that reads each block as floats and splits it into the same
// buffers; beside libsndfile reading and splitting the same blocks, the
// outside floor. `StreamRendererBesideAccessor` times the renderer and the
// accessor back to back in each iteration and reports their ratio
// ("renderer_to_accessor"), which a busy host disturbs less than two
// separate runs; it also checks that both passes saw the same frames.
// libsndfile also writes the file, once, in a folder of its
// own that the program removes at the end.

#include "audio/files/audiofile.h"
#include "audio/preview/qebrenderer.h"
#include "audio/streams/audioaccessor.h"
#include "base/files/fnfilesystem.h"
#include "base/files/fnpath.h"
#include "base/notify/fhostclasses.h"
#include "base/object/finitializer.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace
{

// Writes a stereo test file once, then times passes that read it in 64-frame blocks and split it
// into a left and a right buffer. `main` owns the file and publishes it through a global pointer
// for as long as the benchmarks run. Each of the three pass functions opens its own reader, goes
// through the same blocks and adds the left channel's last sample of each block to a sum. That sum
// keeps the work observable and lets the paired benchmark compare two passes. A pass returns false
// when its reader can't be opened or a block falls short.
constexpr int32 kRate = 44100;
constexpr int32 kSeconds = 60;
constexpr int32 kFrames = kRate * kSeconds;
constexpr int32 kBlock = 64;
// Whole blocks only: 60 s are not a whole number of them.
constexpr int32 kReadFrames = kFrames / kBlock * kBlock;

// Owns the temporary folder and the WAV file in it. An empty `path` means the file could not be
// created, and the benchmarks test for that before they read.
struct BenchFile
{
    std::string folder;
    std::string path;

    BenchFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "streamrenderer-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return;
        // Set as soon as the folder exists, so the destructor removes it even if opening the file
        // fails afterwards.
        folder = pattern;
        path = folder + "/sixty.wav";
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (!file)
        {
            path.clear();
            return;
        }
        // One second of interleaved stereo, 88,200 floats, reused for each of the 60 writes.
        std::vector<float> block(static_cast<size_t>(kRate) * 2);
        for (int32 second = 0; second < kSeconds; ++second)
        {
            for (int32 k = 0; k < kRate; ++k)
            {
                // Time comes from the frame's position in the whole file, not in the current
                // second, so the sines run on smoothly across block borders. The largest position,
                // 2,645,999, fits easily in an int32.
                const double t = static_cast<double>(second * kRate + k) / kRate;
                block[static_cast<size_t>(k) * 2] =
                    static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * t));
                block[static_cast<size_t>(k) * 2 + 1] =
                    static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 660.0 * t));
            }
            sf_writef_float(file, block.data(), kRate);
        }
        sf_close(file);
    }
    ~BenchFile()
    {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
};

// Benchmark functions receive only their state, so the file reaches them through this pointer.
// `main` sets it before the benchmarks run and clears it before the file is destroyed.
const BenchFile* gFile = nullptr;

const BenchFile& benchFile()
{
    return *gFile;
}

// `buffers` points into the two vectors, so they must keep their size, and a copy would still
// point at the original's samples. The vectors are declared first because members are initialised
// in order of declaration.
struct Outputs
{
    std::vector<float> left = std::vector<float>(kBlock);
    std::vector<float> right = std::vector<float>(kBlock);
    float* buffers[2] = {left.data(), right.data()};
    double sum = 0.0;
};

// The caller owns the returned file and releases it. The local reference to the path is given up
// once the file has been constructed.
AudioFile* openFile()
{
    auto* path = new FNPath(FNPath::fromNative(benchFile().path, FPath::kFile));
    auto* file = new AudioFile(path, false);
    path->releaseRef();
    return file;
}

// Makes a new renderer for each pass, so every pass starts at frame 0 and its time includes the
// setup. The stereo arrangement is attached before the first `fill`.
bool renderPass(AudioFile* file, Outputs& out)
{
    AStreamRenderer renderer(file, 0, 0, nullptr, false);
    if (!renderer.hasAccessor()) return false;
    renderer.attach(ASpeakerArrangement(ASpeakerArrangement::kStereo));
    for (int32 done = 0; done < kReadFrames; done += kBlock)
    {
        // The second argument is the end of the range, not a length: the calls ask for 0 to 64,
        // then 64 to 128, up to 2,645,952.
        if (!renderer.fill(done, done + kBlock, 2, out.buffers)) return false;
        out.sum += out.left[kBlock - 1];
    }
    return true;
}

// Like `renderPass`, this includes creating its reader. There is no early return, so the accessor
// is released on failure too.
bool accessorPass(AudioFile* file, Outputs& out)
{
    auto* accessor = new AudioAccessor(file, AudioCoding::kRead | AudioCoding::kPassOn, 1);
    // The 16-bit file is to be delivered as 32-bit floats, the type of the interleaved buffer, so
    // size and format are set before the first read.
    accessor->setSampleSize(32);
    accessor->setSampleFormat(AudioCoding::kFloat);
    std::vector<float> interleaved(static_cast<size_t>(kBlock) * 2);
    bool ok = accessor->isValid();
    for (int32 done = 0; ok && done < kReadFrames; done += kBlock)
    {
        const int32 got = accessor->readFrames(kBlock, interleaved.data());
        // A short read ends the loop after this block and makes the whole pass fail.
        ok = got == kBlock;
        for (int32 f = 0; f < kBlock; ++f)
        {
            out.left[f] = interleaved[static_cast<size_t>(f) * 2];
            out.right[f] = interleaved[static_cast<size_t>(f) * 2 + 1];
        }
        out.sum += out.left[kBlock - 1];
    }
    accessor->releaseRef();
    return ok;
}

// Opens and closes the file within the pass, so its time covers the same span of work as the other
// two passes.
bool sndfilePass(Outputs& out)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(benchFile().path.c_str(), SFM_READ, &info);
    if (!file) return false;
    std::vector<float> interleaved(static_cast<size_t>(kBlock) * 2);
    bool ok = true;
    for (int32 done = 0; ok && done < kReadFrames; done += kBlock)
    {
        ok = sf_readf_float(file, interleaved.data(), kBlock) == kBlock;
        for (int32 f = 0; f < kBlock; ++f)
        {
            out.left[f] = interleaved[static_cast<size_t>(f) * 2];
            out.right[f] = interleaved[static_cast<size_t>(f) * 2 + 1];
        }
        out.sum += out.left[kBlock - 1];
    }
    sf_close(file);
    return ok;
}

// Seconds of audio read per second of elapsed time. For example, 10 iterations in 0.5 s give 60 *
// 10 / 0.5 = 1200 times real time.
void reportRealtime(benchmark::State& state)
{
    state.counters["realtime"] =
        benchmark::Counter(static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}

// The `AudioFile` is opened once outside the timed loop; what repeats is the renderer's setup and
// its reads.
void BM_StreamRendererFill64(benchmark::State& state)
{
    if (benchFile().path.empty()) return state.SkipWithError("the WAV file could not be written");
    AudioFile* file = openFile();
    Outputs out;
    for (auto _ : state)
        if (!renderPass(file, out)) state.SkipWithError("the renderer did not deliver");
    benchmark::DoNotOptimize(out.sum);
    file->releaseRef();
    reportRealtime(state);
}
BENCHMARK(BM_StreamRendererFill64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AccessorRead64(benchmark::State& state)
{
    if (benchFile().path.empty()) return state.SkipWithError("the WAV file could not be written");
    AudioFile* file = openFile();
    Outputs out;
    for (auto _ : state)
        if (!accessorPass(file, out)) state.SkipWithError("the accessor did not read");
    benchmark::DoNotOptimize(out.sum);
    file->releaseRef();
    reportRealtime(state);
}
BENCHMARK(BM_AccessorRead64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SndfileRead64(benchmark::State& state)
{
    if (benchFile().path.empty()) return state.SkipWithError("the WAV file could not be written");
    Outputs out;
    for (auto _ : state)
        if (!sndfilePass(out)) state.SkipWithError("libsndfile did not read");
    benchmark::DoNotOptimize(out.sum);
    reportRealtime(state);
}
BENCHMARK(BM_SndfileRead64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamRendererBesideAccessor(benchmark::State& state)
{
    if (benchFile().path.empty()) return state.SkipWithError("the WAV file could not be written");
    AudioFile* file = openFile();
    double renderer = 0.0;
    double accessor = 0.0;
    for (auto _ : state)
    {
        // New outputs in each iteration start both sums at 0, so they can be compared directly.
        // They are built before the first clock reading, which keeps their allocation out of both
        // measured spans.
        Outputs rendering;
        Outputs reading;
        const auto t0 = std::chrono::steady_clock::now();
        const bool rendered = renderPass(file, rendering);
        const auto t1 = std::chrono::steady_clock::now();
        const bool read = accessorPass(file, reading);
        const auto t2 = std::chrono::steady_clock::now();
        if (!rendered || !read) state.SkipWithError("a pass did not deliver");
        // Both saw the same frames: the sum of every block's last sample.
        if (rendering.sum != reading.sum || rendering.sum == 0.0)
            state.SkipWithError("the renderer's frames differ from the accessor's");
        renderer += std::chrono::duration<double>(t1 - t0).count();
        accessor += std::chrono::duration<double>(t2 - t1).count();
    }
    file->releaseRef();
    // A ratio of the summed times, not a mean of ratios: 1.2 means the renderer took 20% longer
    // over the whole run. It is 0 if no time was measured.
    state.counters["renderer_to_accessor"] = accessor > 0.0 ? renderer / accessor : 0.0;
}
BENCHMARK(BM_StreamRendererBesideAccessor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The file system object and the two registration calls come before any benchmark opens a file. A
// file system is created, and released at the end, only if none existed yet. The inner block
// destroys the `BenchFile`, and with it the folder, before that release. The result stays 1 if the
// test file could not be written or an argument was not recognised.
int main(int argc, char** argv)
{
    auto* fileSystem = FNFileSystem::instance() ? nullptr : new FNFileSystem;
    FInitializer::runAll();
    FHostClasses::runRegistrars();
    int result = 1;
    {
        const BenchFile file;
        gFile = &file;
        if (file.path.empty())
            std::fprintf(stderr, "streamrenderer_bench: libsndfile could not write the test file\n");
        else
        {
            benchmark::Initialize(&argc, argv);
            result = benchmark::ReportUnrecognizedArguments(argc, argv) ? 1 : 0;
            if (result == 0) benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
        gFile = nullptr;
    }
    if (fileSystem) fileSystem->releaseRef();
    return result;
}
