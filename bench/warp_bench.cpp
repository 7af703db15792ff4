// Time-stretch: the grain stream at the stretch ratios and presets a warped
// clip plays with, beside soundstretch, rubberband (R2 and R3 "--fine"),
// sox tempo and ffmpeg atempo on the same 20 s stereo file, in one job.
// Real-time factor = audio seconds rendered per CPU second, per channel;
// the outside tools' CPU time includes reading and writing their files.
// Then the time map: sourcePositionAt per call and buildTimeMap over many
// tabs (Google Benchmark, with its complexity fit).
//
// The pitch-mark overlap-add stream ("Solo") is not measured: it plays
// through the grain renderer until it renders on its own.

#include "audio/streams/audiowarpstream.h"
#include "audio/warp/paudiowarpscale.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int32 kWarpBenchRate = 44100;
constexpr int32 kWarpBenchChannels = 2;
// 20 * 44,100 gives 882,000 frames, or 1,764,000 interleaved floats. The product is formed in
// int32 and then widened, which is fine at this size.
constexpr int64 kWarpBenchFrames = 20 * kWarpBenchRate;

// A stream over interleaved floats held in memory.
class WarpBenchStream : public AudioStream
{
public:
    // Taken by value and moved, so a caller that gives up its vector pays for no copy. clone
    // passes its own vector as an lvalue and therefore duplicates all the samples.
    explicit WarpBenchStream(std::vector<float> samples) : samples(std::move(samples)) {}
    CmObject* clone() const override { return new WarpBenchStream(samples); }

    // Each opening keeps its own position, so several can read the same samples independently. The
    // samples stay with the owner, which is reached through a plain pointer and must outlive the
    // reads.
    class Access : public AudioAccessStream
    {
    public:
        explicit Access(WarpBenchStream* owner) : AudioAccessStream(owner), owner(owner) {}
        int32 read(int32 frames, void* buffer) override
        {
            // Shortens the last read to what is left: at position 881,900 of 882,000 a request for
            // 512 frames copies 100, and the next one returns 0.
            const int64 count = std::min<int64>(frames, owner->getFrameCount() - position);
            if (count <= 0) return 0;
            std::memcpy(buffer, owner->samples.data() + position * kWarpBenchChannels,
                        static_cast<std::size_t>(count) * kWarpBenchChannels * sizeof(float));
            position += count;
            return static_cast<int32>(count);
        }
        int32 write(int32, const void*) override { return -1; }
        int64 setPosition(int64 at) override
        {
            // The end itself is a valid position; a read from there returns 0 frames.
            return position = std::clamp<int64>(at, 0, owner->getFrameCount());
        }
        int64 getPosition() override { return position; }

    private:
        WarpBenchStream* owner;
        int64 position = 0;
    };

    AudioAccessStream* createAccessStream(int32) override { return new Access(this); }
    AudioAccessStream* openAccessStream(int32) override { return new Access(this); }
    int32 getFrameFormat() override { return 0; }
    int32 getFrameSize() override { return 4 * kWarpBenchChannels; }
    int32 getByteOrder() override { return 0; }
    int32 getChannels() override { return kWarpBenchChannels; }
    float getSampleRate() override { return static_cast<float>(kWarpBenchRate); }
    // Derived from the vector, so the frame count follows whatever length the stream was built
    // with. Two floats make one frame.
    int64 getFrameCount() override { return static_cast<int64>(samples.size()) / kWarpBenchChannels; }
    int32 getSampleFormat() override { return AudioCoding::kFloat; }
    int32 getSampleSize() override { return 32; }

    std::vector<float> samples;
};

// Chords, a click every half second and a little noise, in stereo.
std::vector<float> warpBenchMusic()
{
    std::vector<float> samples(static_cast<std::size_t>(kWarpBenchFrames) * kWarpBenchChannels);
    // The fixed seed repeats the same noise on every run with the same standard library, so
    // figures from different runs describe the same input.
    std::mt19937 random(20104);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    for (int64 k = 0; k < kWarpBenchFrames; ++k)
    {
        const double t = static_cast<double>(k) / kWarpBenchRate;
        const double tone = 0.2 * std::sin(2 * 3.141592653589793 * 220.0 * t) +
                            0.15 * std::sin(2 * 3.141592653589793 * 277.18 * t) +
                            0.1 * std::sin(2 * 3.141592653589793 * 329.63 * t);
        // The period is 22,050 frames and the click lasts 30 of them, about 0.7 ms, with the first
        // at frame 0. Tone and click together are bounded by 0.45 + 0.6 = 1.05 before noise, so a
        // sample may pass 1.0.
        const double click = (k % (kWarpBenchRate / 2)) < 30 ? 0.6 : 0.0;
        samples[static_cast<std::size_t>(k) * 2] = static_cast<float>(tone + click) + noise(random);
        // A quieter tone and a separate noise draw keep the right channel from being a plain copy
        // of the left.
        samples[static_cast<std::size_t>(k) * 2 + 1] = static_cast<float>(0.8 * tone + click) + noise(random);
    }
    return samples;
}

bool warpBenchWriteWave(const std::string& path, const std::vector<float>& samples)
{
    std::ofstream out(path, std::ios::binary);
    // Both helpers write the bytes in host order, which is the order WAV expects only on a
    // little-endian machine.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // Two bytes per sample: 1,764,000 samples make 3,528,000 bytes. The RIFF size adds 36 for what
    // follows its own field: 4 for "WAVE", 24 for the format chunk and 8 for the data chunk's
    // header.
    const auto bytes = static_cast<uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    // Format 1 is integer PCM. The fields after it must agree with each other: 44,100 * 2 * 2 =
    // 176,400 bytes per second, 4 bytes per frame, 16 bits per sample.
    u16(1);
    u16(kWarpBenchChannels);
    u32(kWarpBenchRate);
    u32(kWarpBenchRate * 2 * kWarpBenchChannels);
    u16(2 * kWarpBenchChannels);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    // Clamping comes before scaling so that the rounded value fits int16: 1.05 becomes 32767 and
    // -1.0 becomes -32767.
    for (float sample : samples)
        u16(static_cast<uint16_t>(
            static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f))));
    // The stream's failure state is sticky, so a failed open or an earlier failed write still
    // shows here.
    return static_cast<bool>(out);
}

// Counts the calling thread alone: time spent waiting is left out, and so is work done on other
// threads.
double warpBenchThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// User plus system time of children that have ended and been waited for. The total only grows, so
// a caller takes the difference of two readings around a command.
double warpBenchChildSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The three numbers go unchanged to setGrainSize, setOverlap and setVariance. Precision is not
// part of a preset; warpBenchOurs sets it to 3 for all of them.
struct WarpBenchPreset
{
    const char* name;
    double grain, overlap, variance;
};
constexpr WarpBenchPreset kWarpBenchPresets[5] = {
    {"Drums", 300, 0.2, 0.8},   {"Plucked", 2740, 0.2, 1.0}, {"Pads", 7400, 0.05, 1.0},
    {"Vocals", 4250, 0.4, 0.3}, {"Mix", 1740, 0.14, 1.0},
};

// Ours: the whole output read in blocks of 512 frames through one opening.
void warpBenchOurs(WarpBenchStream* source, double ratio, const WarpBenchPreset& preset)
{
    auto* stream = new AudioWarpStream(source);
    stream->setGrainSize(preset.grain);
    stream->setPrecision(3);
    stream->setOverlap(preset.overlap);
    stream->setVariance(preset.variance);
    stream->setStretchFactor(ratio);
    // The clock starts ahead of the time map and the opening, so their cost is part of the
    // real-time factor. Setting the parameters is not.
    const double t0 = warpBenchThreadSeconds();
    stream->buildTimeMap(nullptr, nullptr);
    AudioAccessStream* access = stream->openAccessStream(AudioCoding::kRead);
    std::vector<float> block(512 * kWarpBenchChannels);
    double worst = 0.0;
    const int64 frames = stream->getFrameCount();
    // The last block may be short: 441,000 frames are 861 blocks of 512 and one of 168.
    for (int64 at = 0; access && at < frames; at += 512)
    {
        const auto r0 = std::chrono::steady_clock::now();
        access->read(static_cast<int32>(std::min<int64>(512, frames - at)), block.data());
        // Wall time, unlike the CPU figure, so a read during which the thread was preempted counts
        // at its full length.
        worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count());
    }
    const double cpu = warpBenchThreadSeconds() - t0;
    if (access)
    {
        access->close();
        access->destroy();
    }
    stream->releaseRef();
    // Length of the stretched output, not of the source. Ten seconds of stereo rendered in 0.1 CPU
    // seconds print as 10 * 2 / 0.1 = 200 x.
    const double audio = static_cast<double>(frames) / kWarpBenchRate;
    std::printf("  ours %-8s %10.1f x   worst read %8.3f ms\n", preset.name, audio * kWarpBenchChannels / cpu,
                worst * 1000.0);
}

// The command runs through a shell, whose own small CPU time is counted too. A nonzero status only
// marks the row as failed; the table goes on.
void warpBenchTool(const char* name, const std::string& command, double outputSeconds)
{
    const double c0 = warpBenchChildSeconds();
    const int status = std::system((command + " > /dev/null 2>&1").c_str());
    const double cpu = warpBenchChildSeconds() - c0;
    std::printf("  %-22s %7.1f x%s\n", name, outputSeconds * kWarpBenchChannels / cpu,
                status == 0 ? "" : " (failed)");
}

int warpBenchTable()
{
    // Checked before anything is created, so a missing tool ends the run without leaving a folder
    // behind.
    for (const char* tool :
         {"/usr/bin/soundstretch", "/usr/bin/rubberband", "/usr/bin/sox", "/usr/bin/ffmpeg"})
        if (access(tool, X_OK) != 0)
        {
            std::fprintf(stderr,
                         "%s is missing: install soundstretch, rubberband-cli, sox and ffmpeg (./dev deps)\n",
                         tool);
            return 1;
        }
    // mkdtemp replaces the X's in place, so this has to be a writable array. On failure the folder
    // stays empty and the function returns before any path, or the final rm -rf, is built from it.
    char pattern[] = "/tmp/warpbenchXXXXXX";
    const std::string folder = mkdtemp(pattern) ? pattern : "";
    if (folder.empty()) return 1;
    std::vector<float> music = warpBenchMusic();
    const std::string input = folder + "/input.wav";
    if (!warpBenchWriteWave(input, music)) return 1;
    // The samples are moved out of music here, so the WAV file has to be written first.
    auto* source = new WarpBenchStream(std::move(music));

    std::printf("Time-stretch of 20 s stereo, real-time factor per channel (one thread)\n");
    for (double ratio : {0.5, 0.8, 1.25, 2.0})
    {
        // The ratio is output length over input length: 0.5 gives 10 s and 2.0 gives 40 s.
        const double outputSeconds = 20.0 * ratio;
        std::printf("stretch %.2f\n", ratio);
        for (const WarpBenchPreset& preset : kWarpBenchPresets)
            warpBenchOurs(source, ratio, preset);
        char tempo[64];
        // soundstretch takes a signed change of tempo in percent: ratio 0.5 becomes +100.0000,
        // 1.25 becomes -20.0000 and 2.0 becomes -50.0000.
        std::snprintf(tempo, sizeof tempo, "%+.4f", (1.0 / ratio - 1.0) * 100.0);
        const std::string out = folder + "/out.wav";
        warpBenchTool("soundstretch", "/usr/bin/soundstretch " + input + " " + out + " -tempo=" + tempo,
                      outputSeconds);
        // rubberband takes the time ratio itself, whereas sox and ffmpeg below take a speed, its
        // reciprocal: stretch 0.8 is tempo 1.25.
        warpBenchTool("rubberband R2",
                      "/usr/bin/rubberband -t " + std::to_string(ratio) + " " + input + " " + out,
                      outputSeconds);
        warpBenchTool("rubberband R3 --fine",
                      "/usr/bin/rubberband --fine -t " + std::to_string(ratio) + " " + input + " " + out,
                      outputSeconds);
        warpBenchTool("sox tempo",
                      "/usr/bin/sox " + input + " " + out + " tempo " + std::to_string(1.0 / ratio),
                      outputSeconds);
        // All tools write the same output file, so ffmpeg needs -y to overwrite it without asking.
        // Stretch 2.0 becomes tempo 0.5, the lowest a single atempo accepts.
        warpBenchTool("ffmpeg atempo",
                      "/usr/bin/ffmpeg -nostdin -y -threads 1 -i " + input +
                          " -filter:a atempo=" + std::to_string(1.0 / ratio) + " " + out,
                      outputSeconds);
    }
    source->releaseRef();
    std::system(("rm -rf " + folder).c_str());
    std::printf("\n");
    return 0;
}

// A scale of `tabs` rising tabs over ten minutes of audio and a context.
struct WarpBenchMap
{
    // Needs at least two tabs, since the spacing divides by tabs - 1. With 10 tabs the 26,460,000
    // frames split into nine steps of 2,940,000, the first tab at 0 and the last at the end. The
    // source is silence, about 212 MB of floats.
    explicit WarpBenchMap(int64 tabs)
    {
        const int64 frames = 600LL * kWarpBenchRate;
        source =
            new WarpBenchStream(std::vector<float>(static_cast<std::size_t>(frames) * kWarpBenchChannels));
        scale = new PAudioWarpScale;
        std::mt19937 random(7);
        std::uniform_real_distribution<double> slope(0.5, 2.0);
        double warped = 0.0;
        for (int64 i = 0; i < tabs; ++i)
        {
            const double position =
                static_cast<double>(frames) * static_cast<double>(i) / static_cast<double>(tabs - 1);
            scale->insertTab(new PWarpTab(position, warped));
            // Each slope is at least 0.5, so warped positions rise strictly. A slope of 1.5 over a
            // step of 2,940,000 frames moves the next tab 4,410,000 further.
            warped += slope(random) * static_cast<double>(frames) / static_cast<double>(tabs - 1);
        }
        context = new TWarpContext;
        context->addScale(scale);
        stream = new AudioWarpStream(source);
    }
    ~WarpBenchMap()
    {
        // Users go before what they were given: the stream and the context first, then the scale
        // and the source. The list type is spelled out because the four pointers differ in type.
        for (CmObject* object : std::initializer_list<CmObject*>{stream, context, scale, source})
            object->releaseRef();
    }
    WarpBenchStream* source;
    PAudioWarpScale* scale;
    TWarpContext* context;
    AudioWarpStream* stream;
};

void WarpSourcePositionAt(benchmark::State& state)
{
    WarpBenchMap map(state.range(0));
    // Built once outside the timed loop, so only the lookup is measured.
    map.stream->buildTimeMap(nullptr, map.context);
    const int64 frames = map.stream->getFrameCount();
    int64 frame = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.stream->sourcePositionAt(frame));
        // Jumps 506,816 frames each time and wraps at the end. With 1,000 tabs, about 26,486
        // source frames apart, every jump passes several tabs, so successive lookups do not land
        // in the same segment.
        frame = (frame + 7919 * 64) % frames;
    }
}
BENCHMARK(WarpSourcePositionAt)->Arg(10)->Arg(1000)->Arg(10000);

void WarpBuildTimeMap(benchmark::State& state)
{
    WarpBenchMap map(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(map.stream->buildTimeMap(nullptr, map.context));
    // Gives the fit its N, the number of tabs; without it Complexity has nothing to plot the times
    // against.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(WarpBuildTimeMap)->Arg(1250)->Arg(2500)->Arg(5000)->Arg(10000)->Complexity(benchmark::oNLogN);

} // namespace

int main(int argc, char** argv)
{
    // The table always runs in full first, whatever benchmark filter is on the command line, and
    // its failure ends the program before Google Benchmark starts.
    if (warpBenchTable() != 0) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
