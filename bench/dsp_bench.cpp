// The DSP library's inner loops beside their physical or outside references,
// one thread, in one run:
//   - primitives and converters in ns per sample and bytes per second, beside
//     memcpy of the same bytes (the memory limit);
//   - the biquad and the envelope followers beside a plain loop of the same
//     arithmetic compiled here;
//   - the three FFT classes beside FFTW's single-precision r2c plans of the
//     same sizes, and (printed before the timings) the accuracy of each
//     against a double-precision DFT;
//   - the optimised splitter module beside the generic splitter, memcpy of
//     the same bytes and a plain scale loop, with its bounds table (printed
//     after the timings; --bounds_only prints only the table).

#include "audio/dsp/brisolde.h"
#include "audio/dsp/intfloatconverter.h"
#include "audio/dsp/menvelopefollower.h"
#include "audio/dsp/mfftalgorithm.h"
#include "audio/dsp/modulefactory.h"
#include "audio/dsp/optchannelsplitter.h"
#include "audio/dsp/tarnwick.h"

#include "boundstable.h"
#include "platform/modules/modulefiles.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <numbers>
#include <type_traits>
#include <vector>

namespace
{

constexpr int32 kFanOut = 4;

std::vector<float> dspNoise(int32 n, uint32 seed = 1u)
{
    std::vector<float> x(static_cast<std::size_t>(n));
    uint32 state = seed;
    for (float& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v = (static_cast<float>(state >> 8) / 8388608.0f - 1.0f) * 0.5f;
    }
    return x;
}

// Time per sample (shown in seconds with an SI prefix, "1.2n" being 1.2 ns)
// and bytes per second of `samples` samples moving `bytes` per iteration.
void dspRates(benchmark::State& state, int64_t samples, int64_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.counters["per_sample"] =
        benchmark::Counter(static_cast<double>(samples),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A block of 4096 samples stays in the first-level cache; 2^22 samples (16 MB
// a buffer) go to memory, where memcpy shows the machine's limit.
void dspBlockSizes(benchmark::internal::Benchmark* b)
{
    b->Arg(4096)->Arg(1 << 22);
}

struct DspBuffers
{
    explicit DspBuffers(int32 n) : source(dspNoise(n))
    {
        for (int32 k = 0; k < kFanOut; ++k)
        {
            lanes.push_back(dspNoise(n, 7u + static_cast<uint32>(k)));
            pointers.push_back(lanes.back().data());
        }
        destination.resize(static_cast<std::size_t>(n));
        bytes.resize(static_cast<std::size_t>(n) * 4);
    }
    std::vector<float> source;
    std::vector<std::vector<float>> lanes;
    std::vector<float*> pointers;
    std::vector<float> destination;
    std::vector<uint8> bytes;
};

// --- the memory limit --------------------------------------------------------

void BM_Memcpy(benchmark::State& state)
{
    // One read and one write of a block, the least any primitive moves.
    const auto block = static_cast<int32>(state.range(0));
    DspBuffers b(block);
    for (auto _ : state)
    {
        std::memcpy(b.destination.data(), b.source.data(), int64_t{block} * int64_t{sizeof(float)});
        benchmark::DoNotOptimize(b.destination.data());
        benchmark::ClobberMemory();
    }
    dspRates(state, block, 2 * int64_t{block} * int64_t{sizeof(float)});
}
BENCHMARK(BM_Memcpy)->Apply(dspBlockSizes);

// --- primitives ----------------------------------------------------------------

void BM_MixDown(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    DspBuffers b(block);
    Brisolde& primitives = Brisolde::instance();
    for (auto _ : state)
    {
        primitives.mixDown(block, b.pointers.data(), b.destination.data(), kFanOut, 0.5f);
        benchmark::ClobberMemory();
    }
    dspRates(state, int64_t{block} * kFanOut, (kFanOut + 1) * int64_t{block} * int64_t{sizeof(float)});
}
BENCHMARK(BM_MixDown)->Apply(dspBlockSizes);

void BM_FanOut(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    DspBuffers b(block);
    Brisolde& primitives = Brisolde::instance();
    for (auto _ : state)
    {
        primitives.fanOut(block, b.source.data(), b.pointers.data(), kFanOut, 0.5f);
        benchmark::ClobberMemory();
    }
    dspRates(state, int64_t{block} * kFanOut, (kFanOut + 1) * int64_t{block} * int64_t{sizeof(float)});
}
BENCHMARK(BM_FanOut)->Apply(dspBlockSizes);

void BM_CopyScaledWithPeak(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    DspBuffers b(block);
    Brisolde& primitives = Brisolde::instance();
    float peak = 0.0f;
    for (auto _ : state)
    {
        primitives.copyScaledWithPeak(block, b.source.data(), b.destination.data(), &peak, 0.7f);
        benchmark::DoNotOptimize(peak);
        benchmark::ClobberMemory();
    }
    dspRates(state, block, 2 * int64_t{block} * int64_t{sizeof(float)});
}
BENCHMARK(BM_CopyScaledWithPeak)->Apply(dspBlockSizes);

void BM_SplitChannels(benchmark::State& state)
{
    // Four outputs, ramping over the first 64 samples as a fader move does.
    const auto block = static_cast<int32>(state.range(0));
    DspBuffers b(block);
    OptChannelSplitter& splitter = OptChannelSplitter::instance();
    float gains[kFanOut] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float steps[kFanOut] = {1e-4f, 0.0f, -1e-4f, 0.0f};
    for (auto _ : state)
    {
        splitter.splitChannels(block, 64, b.source.data(), b.pointers.data(), gains, steps, kFanOut);
        benchmark::ClobberMemory();
    }
    dspRates(state, int64_t{block} * kFanOut, (kFanOut + 1) * int64_t{block} * int64_t{sizeof(float)});
}
BENCHMARK(BM_SplitChannels)->Apply(dspBlockSizes);

void BM_FloatToInt16(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    DspBuffers b(block);
    IntFloatConverter& converter = IntFloatConverter::instance();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            converter.floatToInt16(b.source.data(), b.bytes.data(), block, 0.9f, 0.0f, 0.0f, false));
        benchmark::ClobberMemory();
    }
    dspRates(state, block, int64_t{block} * 6);
}
BENCHMARK(BM_FloatToInt16)->Apply(dspBlockSizes);

void BM_FloatToInt24(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    DspBuffers b(block);
    IntFloatConverter& converter = IntFloatConverter::instance();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(
            converter.floatToInt24(b.source.data(), b.bytes.data(), block, 0.9f, 0.0f, 0.0f, false));
        benchmark::ClobberMemory();
    }
    dspRates(state, block, int64_t{block} * 7);
}
BENCHMARK(BM_FloatToInt24)->Apply(dspBlockSizes);

// --- the biquad and the followers beside plain loops ---------------------------

constexpr float kB0 = 0.2f, kB1 = 0.4f, kB2 = 0.2f, kA1 = -0.5f, kA2 = 0.3f;

void BM_Biquad(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    DspBuffers b(block);
    Tarnwick& dsp = Tarnwick::instance();
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto _ : state)
    {
        dsp.biquad(block, b.source.data(), b.destination.data(), kB0, kB1, kB2, kA1, kA2, &x1, &x2, &y1, &y2);
        benchmark::ClobberMemory();
    }
    dspRates(state, block, 2 * int64_t{block} * int64_t{sizeof(float)});
}
BENCHMARK(BM_Biquad)->Arg(4096);

void BM_BiquadPlainLoop(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    DspBuffers b(block);
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto _ : state)
    {
        const float* in = b.source.data();
        float* out = b.destination.data();
        for (int32 i = 0; i < block; ++i)
        {
            const float y = kB0 * in[i] + kB1 * x1 + kB2 * x2 - kA1 * y1 - kA2 * y2;
            x2 = x1;
            x1 = in[i];
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
        benchmark::ClobberMemory();
    }
    dspRates(state, block, 2 * int64_t{block} * int64_t{sizeof(float)});
}
BENCHMARK(BM_BiquadPlainLoop)->Arg(4096);

template <class Follower>
void BM_Follower(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    DspBuffers b(block);
    Follower follower;
    follower.setTimes(48, 4800);
    for (auto _ : state)
    {
        for (float v : b.source)
            follower.process(v);
        benchmark::DoNotOptimize(follower.getLevel());
    }
    dspRates(state, block, int64_t{block} * int64_t{sizeof(float)});
}
BENCHMARK(BM_Follower<mAbsEnvelopeFollower>)->Name("BM_PeakFollower")->Arg(4096);
BENCHMARK(BM_Follower<mRMSEnvelopeFollower>)->Name("BM_MeanSquareFollower")->Arg(4096);

void BM_FollowerPlainLoop(benchmark::State& state)
{
    const auto block = static_cast<int32>(state.range(0));
    DspBuffers b(block);
    const float attack = 0.9086f;
    const float release = 0.99904f;
    float level = 0.0f;
    for (auto _ : state)
    {
        for (float v : b.source)
        {
            const float a = std::fabs(v);
            const float c = a > level ? attack : release;
            level = a + c * (level - a);
        }
        benchmark::DoNotOptimize(level);
    }
    dspRates(state, block, int64_t{block} * int64_t{sizeof(float)});
}
BENCHMARK(BM_FollowerPlainLoop)->Arg(4096);

// --- FFTs ------------------------------------------------------------------------

void dspFftSizes(benchmark::internal::Benchmark* b)
{
    for (int64_t n = 256; n <= 8192; n *= 2)
        b->Arg(n);
}

// The copy of the signal in before each transform, the same on both sides:
// 16 bytes a step, kept from becoming one memcpy, which copies a buffer that
// lies a few bytes past a multiple of 4 KiB from its source several times
// slower here (32 KiB in 11 us against 1.5), so that where the allocator put
// the buffers would decide the rows.
void dspCopyIn(const std::vector<float>& signal, float* to)
{
    for (std::size_t i = 0; i + 4 <= signal.size(); i += 4)
    {
        std::memcpy(to + i, signal.data() + i, 16);
        asm volatile("" ::: "memory");
    }
}

template <class Algorithm>
void BM_Fft(benchmark::State& state)
{
    const auto n = static_cast<uint32>(state.range(0));
    const std::vector<float> signal = dspNoise(static_cast<int32>(n));
    std::vector<float> data = signal;
    std::vector<float> out(n);
    Algorithm algorithm;
    const bool inPlace = !std::is_same_v<Algorithm, PFhtAlgorithm>;
    for (auto _ : state)
    {
        dspCopyIn(signal, data.data());
        algorithm.transform(true, data.data(), inPlace ? data.data() : out.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_Fft<PFfcAlgorithm>)->Name("BM_FftHalfComplex")->Apply(dspFftSizes);
BENCHMARK(BM_Fft<PFftRiscAlgorithm>)->Name("BM_FftTable")->Apply(dspFftSizes);
BENCHMARK(BM_Fft<PFhtAlgorithm>)->Name("BM_FftHartley")->Apply(dspFftSizes);

void BM_FftwR2c(benchmark::State& state)
{
    // Out of place, as FFTW's r2c plans run fastest. Every side copies the
    // signal in before each transform (the in-place classes need it), so the
    // copy is in every time alike.
    const auto n = static_cast<int>(state.range(0));
    const std::vector<float> signal = dspNoise(n);
    float* in = fftwf_alloc_real(static_cast<std::size_t>(n));
    fftwf_complex* out = fftwf_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_MEASURE);
    for (auto _ : state)
    {
        dspCopyIn(signal, in);
        fftwf_execute(plan);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_FftwR2c)->Apply(dspFftSizes);

// --- accuracy against a double DFT -------------------------------------------

struct DspReference
{
    std::vector<double> plusRe, plusIm; // e^(+2 pi i k t / n), k = 0 .. n/2
};

DspReference dspDft(const std::vector<float>& x)
{
    const std::size_t n = x.size();
    std::vector<double> c(n), s(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        c[i] = std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        s[i] = std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
    }
    DspReference r;
    r.plusRe.assign(n / 2 + 1, 0.0);
    r.plusIm.assign(n / 2 + 1, 0.0);
    for (std::size_t k = 0; k <= n / 2; ++k)
        for (std::size_t t = 0; t < n; ++t)
        {
            r.plusRe[k] += x[t] * c[(k * t) % n];
            r.plusIm[k] += x[t] * s[(k * t) % n];
        }
    return r;
}

// Relative RMS error over bins 0 .. n/2 of (re, im) in the e^(+) convention.
double dspError(const DspReference& r, const std::vector<double>& re, const std::vector<double>& im)
{
    double error = 0.0;
    double power = 0.0;
    for (std::size_t k = 0; k < re.size(); ++k)
    {
        error +=
            (re[k] - r.plusRe[k]) * (re[k] - r.plusRe[k]) + (im[k] - r.plusIm[k]) * (im[k] - r.plusIm[k]);
        power += r.plusRe[k] * r.plusRe[k] + r.plusIm[k] * r.plusIm[k];
    }
    return std::sqrt(error / power);
}

void dspUnpackLayout(const std::vector<float>& d, uint32 n, std::vector<double>& re, std::vector<double>& im)
{
    re.assign(n / 2 + 1, 0.0);
    im.assign(n / 2 + 1, 0.0);
    re[0] = d[0];
    re[n / 2] = d[1];
    for (uint32 k = 1; k < n / 2; ++k)
    {
        re[k] = d[2 * k];
        im[k] = d[2 * k + 1];
    }
}

void dspPrintAccuracy()
{
    std::printf("FFT accuracy: relative RMS error against a double DFT (float epsilon %.3g)\n", 1.1920929e-7);
    std::printf("%6s %14s %14s %14s %14s\n", "n", "half complex", "table", "Hartley", "FFTW r2c");
    for (uint32 n = 256; n <= 8192; n *= 2)
    {
        const std::vector<float> x = dspNoise(static_cast<int32>(n));
        const DspReference r = dspDft(x);
        std::vector<double> re, im;
        double errors[4];

        std::vector<float> d = x;
        PFfcAlgorithm fc;
        fc.transform(true, d.data(), d.data(), n);
        dspUnpackLayout(d, n, re, im);
        errors[0] = dspError(r, re, im);

        d = x;
        PFftRiscAlgorithm risc(n);
        risc.transform(true, d.data(), d.data(), n);
        dspUnpackLayout(d, n, re, im);
        errors[1] = dspError(r, re, im);

        // H[k] = R - I and H[n-k] = R + I of e^(-): R = Re, I = -Im of e^(+).
        d = x;
        std::vector<float> h(n);
        PFhtAlgorithm ht;
        ht.transform(true, d.data(), h.data(), n);
        re.assign(n / 2 + 1, 0.0);
        im.assign(n / 2 + 1, 0.0);
        for (uint32 k = 0; k <= n / 2; ++k)
        {
            const double hk = h[k];
            const double hm = h[(n - k) % n];
            re[k] = (hk + hm) / 2.0;
            im[k] = (hk - hm) / 2.0;
        }
        errors[2] = dspError(r, re, im);

        // FFTW: e^(-), so the imaginary parts change sign.
        float* in = fftwf_alloc_real(n);
        fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
        fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
        std::copy(x.begin(), x.end(), in);
        fftwf_execute(plan);
        for (uint32 k = 0; k <= n / 2; ++k)
        {
            re[k] = out[k][0];
            im[k] = -out[k][1];
        }
        errors[3] = dspError(r, re, im);
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(out);

        std::printf("%6u %14.3g %14.3g %14.3g %14.3g\n", n, errors[0], errors[1], errors[2], errors[3]);
    }
    std::fflush(stdout);
}

} // namespace

// The splitter module against the generic splitter, one row per output
// count, block and ramp, as the engine calls it (splitChannelsThru, the ramp
// over min(block, 240) frames; "0 in" is no output with the thru on the
// source). Beside them memcpy of the same bytes and a
// plain scale loop y = g x compiled here. Every ratio is taken within one
// repeat, the four run in turn; the module and the generic take turns in
// slices (`kSlices`), swapping places from one slice to the next, so that
// neither always starts on what the other left in the caches.
namespace SplitBench
{

constexpr int32 kRepeats = 11;
constexpr int32 kMostOutputs = 9;
// Within a repeat the module and the generic take turns in this many slices,
// which goes first changing each slice: on a loaded host a job that held the
// processor for a slice leaves the caches to be filled again by whichever
// call runs next, and where both run at the speed of the stores (no ramp,
// 1,024 frames and more) one timing of each put a row's ratios up to 47 %
// apart.
constexpr int32 kSlices = 8;

struct Buffers
{
    explicit Buffers(int32 frames)
    {
        // Each buffer at another offset within its page, so that no store
        // shares the low address bits of the loads that follow it.
        const std::size_t bytes = static_cast<std::size_t>((frames + 15) / 16 * 16) * sizeof(float) + 272;
        for (int32 b = 0; b < kMostOutputs + 2; ++b)
        {
            arenas.push_back(static_cast<float*>(std::aligned_alloc(4096, bytes + 4096)));
            memory.push_back(arenas.back() + 68 * b % 1024);
        }
        const std::vector<float> noise = dspNoise(frames, 3u);
        std::copy(noise.begin(), noise.end(), memory[0]);
        for (int32 b = 1; b < kMostOutputs + 2; ++b)
            std::fill(memory[static_cast<std::size_t>(b)], memory[static_cast<std::size_t>(b)] + frames,
                      0.0f);
        outputs.assign(memory.begin() + 2, memory.end());
    }
    ~Buffers()
    {
        for (float* m : arenas)
            std::free(m);
    }
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;

    std::vector<float*> arenas;
    std::vector<float*> memory; // the source, the thru, the outputs
    std::vector<float*> outputs;
};

// The module's object around a generic splitter, found where the program's
// factory would find it beside the program (this program's folder or the one
// above, where the build puts it beside `quivra`); null without one.
OptChannelSplitter* loadModule(std::unique_ptr<ModuleFactory>& factory)
{
    std::string folder;
    if (!Platform::programFolder(folder)) return nullptr;
    for (const std::string& at : {folder, folder + "/.."})
    {
        factory = std::make_unique<OptChannelSplitterFactory>(at.c_str());
        if (!factory->isLoaded()) continue;
        BaseModule* made = factory->create(new OptChannelSplitterGeneric, 0);
        if (made->getOptimisation() == 1) return static_cast<OptChannelSplitter*>(made);
        made->release();
    }
    return nullptr;
}

// The processor time of this thread: on a loaded host a timing of a few
// milliseconds loses its processor to another job for a slice now and then,
// and on the wall clock a row's ratios spread over up to ten times their
// median. The calls run on this thread alone.
double threadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

template <typename F>
double nsPerCall(int32 calls, F&& run)
{
    const double start = threadNanoseconds();
    for (int32 i = 0; i < calls; ++i)
    {
        run();
        benchmark::ClobberMemory();
    }
    return (threadNanoseconds() - start) / calls;
}

void runBounds()
{
    std::unique_ptr<ModuleFactory> factory;
    OptChannelSplitter* module = loadModule(factory);
    OptChannelSplitterGeneric genericObject;
    // Called through the base as the engine's operators call the slot's
    // object: a call the compiler sees the final class of goes direct and
    // would spare the generic the virtual call the module pays.
    OptChannelSplitter* generic = &genericObject;
    benchmark::DoNotOptimize(generic);
    BenchSupport::BoundRows rows;
    std::printf("\nSplitter module (splitChannelsThru), one thread: ns per frame and GB/s of 4 x frames x "
                "(1 + count + thru) bytes, medians of %d repeats\n",
                kRepeats);
    std::printf("%6s %6s %5s %10s %10s %10s %10s %8s %8s %8s %8s %12s\n", "count", "frames", "ramp", "module",
                "generic", "memcpy", "scale", "mod GB/s", "gen GB/s", "cpy GB/s", "scl GB/s", "module/scale");
    // The channel merger and the bus fades call with the thru on the source
    // and no outputs (count -1 here): those rows scale the source in place.
    for (const int32 variant : {0, -1, 1, 2, 4, 8, 9})
        for (int32 frames : {64, 256, 1024, 16384})
            for (bool ramp : {false, true})
            {
                const bool inPlace = variant < 0;
                const int32 count = inPlace ? 0 : variant;
                const int32 rampFrames = ramp ? std::min(frames, 240) / 4 * 4 : 0;
                Buffers b(frames);
                float gains[kMostOutputs], steps[kMostOutputs];
                for (int32 c = 0; c < kMostOutputs; ++c)
                {
                    gains[c] = 0.1f * static_cast<float>(c + 1);
                    steps[c] = ramp ? 0.0005f * static_cast<float>(c + 1) : 0.0f;
                }
                // In place the source is scaled call after call: a gain of 1
                // and a step too small to move it keep the samples as they
                // are, while the ramp's code still runs.
                const float thruStep = ramp ? (inPlace ? 1e-9f : -1.0f / 240.0f) : 0.0f;
                // Forwarded calls add the generic's own writes to the gains:
                // each call starts from the same ones.
                float held[kMostOutputs];
                const float* source = b.memory[0];
                float* thru = inPlace ? b.memory[0] : b.memory[1];
                auto splitWith = [&](OptChannelSplitter& splitter)
                {
                    std::copy(gains, gains + kMostOutputs, held);
                    splitter.splitChannelsThru(frames, rampFrames, source, thru, b.outputs.data(), held,
                                               steps, count, 1.0f, thruStep);
                };
                auto copyAll = [&]
                {
                    std::copy(gains, gains + kMostOutputs, held);
                    for (int32 c = 0; c < count; ++c)
                        std::memcpy(b.outputs[static_cast<std::size_t>(c)], source, sizeof(float) * frames);
                    // In place a copy onto itself would move nothing: the
                    // same bytes go to the spare buffer.
                    std::memcpy(inPlace ? b.memory[1] : thru, source, sizeof(float) * frames);
                };
                auto scaleAll = [&]
                {
                    std::copy(gains, gains + kMostOutputs, held);
                    for (int32 c = 0; c < count; ++c)
                    {
                        float* out = b.outputs[static_cast<std::size_t>(c)];
                        const float g = held[c];
                        for (int32 i = 0; i < frames; ++i)
                            out[i] = g * source[i];
                    }
                    const float t = inPlace ? 1.0f : 0.9f;
                    for (int32 i = 0; i < frames; ++i)
                        thru[i] = t * source[i];
                };
                const int32 calls = std::max(64, static_cast<int32>(16'000'000 / (frames * (count + 2))));
                char what[64];
                std::snprintf(what, sizeof what, "module c=%d%s f=%d ramp=%d", count,
                              inPlace ? " in place" : "", frames, rampFrames);
                // A forwarded call runs the generic's code plus one call.
                BenchSupport::BoundRow& row = rows.add(what, "generic splitter", true, count > 8 ? 1.05 : 1.0,
                                                       module ? "" : "no module");
                std::vector<double> nsModule, nsGeneric, nsCopy, nsScale;
                const int32 sliceCalls = std::max(8, calls / kSlices);
                for (int32 r = 0; r < kRepeats && module; ++r)
                {
                    double moduleNs = 0.0;
                    double genericNs = 0.0;
                    for (int32 slice = 0; slice < kSlices; ++slice)
                        for (const bool moduleFirst : {(r + slice) % 2 == 0, (r + slice) % 2 != 0})
                            if (moduleFirst)
                                moduleNs += nsPerCall(sliceCalls, [&] { splitWith(*module); });
                            else
                                genericNs += nsPerCall(sliceCalls, [&] { splitWith(*generic); });
                    nsModule.push_back(moduleNs / kSlices);
                    nsGeneric.push_back(genericNs / kSlices);
                    nsCopy.push_back(nsPerCall(calls, copyAll));
                    nsScale.push_back(nsPerCall(calls, scaleAll));
                    row.samples.push_back(nsModule.back() / nsGeneric.back());
                }
                if (!module) continue;
                const double bytes = 4.0 * frames * (1 + count + 1);
                const double m = BenchSupport::medianOf(nsModule), g = BenchSupport::medianOf(nsGeneric),
                             c = BenchSupport::medianOf(nsCopy), s = BenchSupport::medianOf(nsScale);
                char shown[16] = "0 in";
                if (!inPlace) std::snprintf(shown, sizeof shown, "%d", count);
                std::printf("%6s %6d %5d %10.3f %10.3f %10.3f %10.3f %8.2f %8.2f %8.2f %8.2f %12.2f\n", shown,
                            frames, rampFrames, m / frames, g / frames, c / frames, s / frames, bytes / m,
                            bytes / g, bytes / c, bytes / s, m / s);
            }
    std::printf("\nSplitter module bounds: module / generic, medians of %d repeats\n", kRepeats);
    BenchSupport::printBoundRows(rows, 38);
    std::fflush(stdout);
    if (module) module->release();
}

} // namespace SplitBench

int main(int argc, char** argv)
{
    const bool boundsOnly = BenchSupport::takeFlag(argc, argv, "--bounds_only");
    if (!boundsOnly)
    {
        dspPrintAccuracy();
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    SplitBench::runBounds();
    return 0;
}
