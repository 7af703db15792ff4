// The pitch analysis beside outside references, one thread, in one run:
//   - the FFT layer: forward and inverse for N = 256 ... 8192 including our
//     repacking, beside raw FFTW3f plans of the same size (the difference is
//     the repacking's cost);
//   - the resampler: frames per second at 44100 -> 11025 (quality 3) and
//     44100 <-> 48000 (qualities 3, 30, 120), beside libsamplerate and soxr;
//     printed before the timings with scipy's resample_poly: the sine SNR
//     after alignment and the aliasing of a tone between the two Nyquist
//     frequencies;
//   - pitch: the tracker's modes per second of audio, and (printed) the
//     analysis of a 180 s stereo file beside aubiopitch on the same file.
// libsamplerate and soxr are linked into this benchmark only.

#include "audio/dsp/pitch/cfft.h"
#include "audio/dsp/pitch/cpitchmarks.h"
#include "audio/dsp/pitch/cpitchtrack.h"
#include "audio/dsp/pitch/cpsolaanalysis.h"
#include "audio/dsp/pitch/cresample.h"
#include "platform/vecmath/vecmath.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <samplerate.h>
#include <soxr.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// The fixed seed gives the same samples on every run. The top 24 bits of the state, 0 to 16777215,
// fit a float exactly and map to -1 up to just below 1; the first state, 1015568748, gives about
// -0.527. The multiplication relies on unsigned wrap-around.
std::vector<float> pitchNoise(int n)
{
    std::vector<float> x(n);
    unsigned state = 1u;
    for (float& v : x)
    {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

// The phase is computed afresh from i in double, so no rounding error builds up along the signal.
// The default amplitude 0.5 is the reference level that the printed table measures aliases
// against; change them together.
std::vector<float> pitchSine(double f, double rate, int n, double amplitude = 0.5)
{
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * f * i / rate));
    return x;
}

// Six sizes, doubling from 256 to 8192. They must stay powers of two, because the RealFft
// benchmarks turn them into an exponent.
void pitchFftSizes(benchmark::internal::Benchmark* b)
{
    for (int n = 256; n <= 8192; n *= 2)
        b->Arg(n);
}

// FFT layer.

void BM_VecmathForward(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // The transform is built from the exponent, not the length: 256 gives 8. Another length would
    // be cut down to the power of two below it.
    Platform::RealFft fft(static_cast<int>(std::log2(n)));
    const std::vector<float> input = pitchNoise(n);
    std::vector<float> data = input;
    for (auto _ : state)
    {
        fft.forward(data.data());
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VecmathForward)->Apply(pitchFftSizes);

void BM_VecmathInverse(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Platform::RealFft fft(static_cast<int>(std::log2(n)));
    std::vector<float> data = pitchNoise(n);
    for (auto _ : state)
    {
        fft.inverse(data.data());
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VecmathInverse)->Apply(pitchFftSizes);

// The output is a separate array of n / 2 + 1 complex bins, 129 for n = 256, so the real input
// survives and each pass transforms the same noise.
void BM_FftwR2c(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    float* in = fftwf_alloc_real(n);
    fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
    // Planned before the input is filled: FFTW_ESTIMATE leaves the arrays alone, but the measuring
    // planner flags overwrite them, so this order holds for either.
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    const std::vector<float> input = pitchNoise(n);
    std::copy(input.begin(), input.end(), in);
    for (auto _ : state)
    {
        fftwf_execute(plan);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    // The plan refers to both arrays and goes first. Memory from fftwf_alloc must go back through
    // fftwf_free, not free or delete.
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_FftwR2c)->Apply(pitchFftSizes);

void BM_FftwC2r(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    float* out = fftwf_alloc_real(n);
    fftwf_complex* in = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_c2r_1d(n, in, out, FFTW_ESTIMATE);
    // A zero spectrum transforms to zeros, so the values can't grow from pass to pass although the
    // transform may overwrite them. The loop includes k = n / 2, the last of the n / 2 + 1 bins.
    for (int k = 0; k <= n / 2; ++k)
        in[k][0] = in[k][1] = 0.0f;
    for (auto _ : state)
    {
        fftwf_execute(plan); // c2r overwrites its input, which costs it nothing extra here
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
}
BENCHMARK(BM_FftwC2r)->Apply(pitchFftSizes);

// Resamplers: 1 s of a sine in blocks of 4096 frames.

struct RateCase
{
    // Sample rates in Hz, kept as doubles so that the ratios below divide without integer
    // truncation.
    double in, out;
};
// The position in this array is the benchmarks' first argument. pitchRateName lists the same order
// and pitchRateArgs counts to 3, so a new case needs all three changed.
const RateCase kRates[] = {{44100, 11025}, {44100, 48000}, {48000, 44100}};

// Registers each rate with each quality: range(0) is the index into kRates and range(1) the
// quality, so three qualities give nine runs.
void pitchRateArgs(benchmark::internal::Benchmark* b, const std::vector<int>& qualities)
{
    for (int r = 0; r < 3; ++r)
        for (int q : qualities)
            b->Args({r, q});
}

// Creates and destroys a resampler on each call, so the timings include its setup. Only whole
// blocks are fed: 44100 samples make ten blocks, and the last 3140 are left out. pitchSrc and
// pitchSoxr cut the input the same way.
std::vector<float> pitchOurs(const std::vector<float>& x, double in, double out, int quality)
{
    CResampleBase* r = nullptr;
    CResampleBase::CreateInstance(r, 0, quality, 4096, 1, 0);
    // process isn't told how much room is left, so the buffer has to be large enough beforehand:
    // 44100 samples going to 48000 Hz get 48000 + 8192 floats.
    std::vector<float> result(static_cast<size_t>(x.size() * out / in) + 8192);
    size_t made = 0;
    // process returns the number of frames it made, which is where the next block's output begins;
    // the sum is the final length.
    for (size_t at = 0; at + 4096 <= x.size(); at += 4096)
        made += r->process(x.data() + at, result.data() + made, static_cast<float>(in),
                           static_cast<float>(out), 1, 4096);
    CResampleBase::DestroyInstance(r);
    result.resize(made);
    return result;
}

// The libsamplerate counterpart of pitchOurs, with the same mono blocks and a new converter state
// on each call.
std::vector<float> pitchSrc(const std::vector<float>& x, double in, double out, int converter)
{
    int error = 0;
    SRC_STATE* src = src_new(converter, 1, &error);
    std::vector<float> result(static_cast<size_t>(x.size() * out / in) + 8192);
    size_t made = 0;
    for (size_t at = 0; at + 4096 <= x.size(); at += 4096)
    {
        // The empty braces leave end_of_input at zero, so the library keeps expecting more input
        // and its filter tail isn't flushed out.
        SRC_DATA data{};
        data.data_in = x.data() + at;
        data.input_frames = 4096;
        data.data_out = result.data() + made;
        data.output_frames = static_cast<long>(result.size() - made);
        // libsamplerate takes output rate over input rate, 0.25 for 44100 to 11025, where the
        // other two converters take both rates.
        data.src_ratio = out / in;
        src_process(src, &data);
        made += data.output_frames_gen;
    }
    src_delete(src);
    result.resize(made);
    return result;
}

// The soxr counterpart; the recipe selects its quality. The interleaved float format is just a
// plain array here, as there is one channel.
std::vector<float> pitchSoxr(const std::vector<float>& x, double in, double out, unsigned long recipe)
{
    soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_error_t error = nullptr;
    soxr_t soxr = soxr_create(in, out, 1, &error, &io, &quality, nullptr);
    std::vector<float> result(static_cast<size_t>(x.size() * out / in) + 8192);
    size_t made = 0;
    for (size_t at = 0; at + 4096 <= x.size(); at += 4096)
    {
        size_t used = 0, done = 0;
        // soxr receives the room left in result and reports in done what it wrote. No closing call
        // with a null input is made, so the delayed tail stays inside, as with the other two.
        soxr_process(soxr, x.data() + at, 4096, &used, result.data() + made, result.size() - made, &done);
        made += done;
    }
    soxr_delete(soxr);
    result.resize(made);
    return result;
}

// The index must be a position in kRates, 0 to 2.
const char* pitchRateName(int64_t index)
{
    static const char* const names[] = {"44100->11025", "44100->48000", "48000->44100"};
    return names[index];
}

// The counter multiplies the frames of one iteration by the iteration count and divides by the
// time: 44100 frames in 10 ms show as 4.41 million per second.
void pitchFrames(benchmark::State& state, double frames, const std::string& what)
{
    state.SetLabel(std::string(pitchRateName(state.range(0))) + " " + what);
    state.counters["frames_per_s"] =
        benchmark::Counter(frames, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OurResampler(benchmark::State& state)
{
    const RateCase c = kRates[state.range(0)];
    // As many samples as the input rate has per second, hence one second whatever the case.
    const std::vector<float> x = pitchSine(1000.0, c.in, static_cast<int>(c.in));
    for (auto _ : state)
        benchmark::DoNotOptimize(pitchOurs(x, c.in, c.out, static_cast<int>(state.range(1))));
    pitchFrames(state, static_cast<double>(x.size()), "quality " + std::to_string(state.range(1)));
}
// Includes qualities 30 and 120 at 44100 to 11025, which the printed table leaves out.
BENCHMARK(BM_OurResampler)->Apply([](benchmark::internal::Benchmark* b) { pitchRateArgs(b, {3, 30, 120}); });

void BM_Libsamplerate(benchmark::State& state)
{
    const RateCase c = kRates[state.range(0)];
    const std::vector<float> x = pitchSine(1000.0, c.in, static_cast<int>(c.in));
    for (auto _ : state)
        benchmark::DoNotOptimize(pitchSrc(x, c.in, c.out, static_cast<int>(state.range(1))));
    pitchFrames(state, static_cast<double>(x.size()), src_get_name(static_cast<int>(state.range(1))));
}
BENCHMARK(BM_Libsamplerate)
    ->Apply(
        [](benchmark::internal::Benchmark* b) {
            pitchRateArgs(b, {SRC_SINC_FASTEST, SRC_SINC_MEDIUM_QUALITY, SRC_SINC_BEST_QUALITY});
        });

void BM_Soxr(benchmark::State& state)
{
    const RateCase c = kRates[state.range(0)];
    const std::vector<float> x = pitchSine(1000.0, c.in, static_cast<int>(c.in));
    for (auto _ : state)
        benchmark::DoNotOptimize(pitchSoxr(x, c.in, c.out, static_cast<unsigned long>(state.range(1))));
    // Indexed by the recipe constant itself. SOXR_HQ is 4 and SOXR_VHQ is 6, so the entries at 3
    // and 5 only hold their places; removing them would shift the labels.
    static const char* const recipes[] = {"SOXR_QQ", "SOXR_LQ", "SOXR_MQ", "", "SOXR_HQ", "", "SOXR_VHQ"};
    pitchFrames(state, static_cast<double>(x.size()), recipes[state.range(1)]);
}
BENCHMARK(BM_Soxr)->Apply(
    [](benchmark::internal::Benchmark* b) {
        pitchRateArgs(b, {SOXR_QQ, SOXR_LQ, SOXR_MQ, SOXR_HQ, SOXR_VHQ});
    });

// Pitch tracker: one second of a harmonic tone at 44100 Hz.

std::vector<float> pitchTone(double f0, double rate, int n)
{
    // Six harmonics, each at 1/h of the fundamental's level. Their peaks sum to at most 2.45, so
    // the factor 0.3 keeps the tone within 0.735 of zero.
    std::vector<float> x(n);
    for (int i = 0; i < n; ++i)
    {
        double v = 0.0;
        for (int h = 1; h <= 6; ++h)
            v += std::sin(2 * std::numbers::pi * h * f0 * i / rate) / h;
        x[i] = static_cast<float>(0.3 * v);
    }
    return x;
}

void BM_PitchTrackerSecond(benchmark::State& state)
{
    const std::vector<float> x = pitchTone(220.0, 44100.0, 44100);
    // One tracker serves all iterations, so its creation isn't timed and its state carries over
    // from one pass to the next.
    CPitchTrack* track = nullptr;
    CPitchTrack::CreateInstance(track, 44100, 1, static_cast<int32_t>(state.range(0)));
    PitchTrackResult r{};
    for (auto _ : state)
    {
        // Ten whole blocks per pass. Each call writes to the same r, so the last block's result is
        // what DoNotOptimize keeps alive.
        for (size_t at = 0; at + 4096 <= x.size(); at += 4096)
            track->process(x.data() + at, 4096, &r);
        benchmark::DoNotOptimize(r);
    }
    CPitchTrack::DestroyInstance(track);
}
BENCHMARK(BM_PitchTrackerSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// (time per second of audio, mode 0 fast and mode 1 fine)

// The printed tables.

// SNR of y against the best-fitting sine of frequency f (which takes out the
// delay and the gain), and the level of the fitted component.
void pitchFit(const std::vector<float>& y, double f, double rate, double& snr, double& amplitude)
{
    // The first and last tenth are left out, so that the converter's start-up and the signal's
    // edges don't count as noise. Of 20000 samples, 2000 to 17999 are used.
    const size_t skip = y.size() / 10, end = y.size() - y.size() / 10;
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
    for (size_t i = skip; i < end; ++i)
    {
        const double s = std::sin(2 * std::numbers::pi * f * i / rate),
                     c = std::cos(2 * std::numbers::pi * f * i / rate);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        ys += y[i] * s;
        yc += y[i] * c;
    }
    // Least squares for y = a * sin + b * cos: the sums form two linear equations, solved here by
    // Cramer's rule. The determinant must not be zero, so y can't be empty and f can't be 0, where
    // the sine vanishes.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double signal = 0, noise = 0;
    for (size_t i = skip; i < end; ++i)
    {
        const double fit = a * std::sin(2 * std::numbers::pi * f * i / rate) +
                           b * std::cos(2 * std::numbers::pi * f * i / rate);
        signal += fit * fit;
        noise += (y[i] - fit) * (y[i] - fit);
    }
    // The floor keeps the division finite when the fit leaves no residue at all.
    snr = 10 * std::log10(signal / std::max(noise, 1e-30));
    // The length of (a, b) doesn't depend on the phase: a = 0.3 and b = 0.4 give amplitude 0.5.
    amplitude = std::sqrt(a * a + b * b);
}

double pitchRmsDb(const std::vector<float>& y, double reference)
{
    const size_t skip = y.size() / 10, end = y.size() - y.size() / 10;
    double sum = 0;
    for (size_t i = skip; i < end; ++i)
        sum += static_cast<double>(y[i]) * y[i];
    return 10 * std::log10(std::max(sum / (end - skip), 1e-30) / (reference * reference / 2));
}

// mkdtemp writes the final name into the array, which therefore has to be a writable copy and not
// a pointer to the literal. On failure the result is empty, and the tables then drop the rows that
// need files.
std::string pitchScratch()
{
    char folder[] = "/tmp/pitchbenchXXXXXX";
    return mkdtemp(folder) ? folder : "";
}

// Opening at the end makes tellg give the size in bytes, from which the sample count follows. The
// file must exist; the caller reads it only after the command that writes it has exited with
// status 0.
std::vector<float> pitchReadF32(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<float> v(static_cast<size_t>(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(v.data()), static_cast<std::streamsize>(v.size() * sizeof(float)));
    return v;
}

// Raw floats without a header, as numpy.fromfile reads them. The temporary stream closes at the
// end of the statement, so the file is complete before Python starts.
void pitchWriteF32(const std::string& path, const std::vector<float>& v)
{
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(float));
}

// A tone between the two Nyquist frequencies: removed when downsampling, its
// image there when upsampling.
double pitchAliasTone(const RateCase& c)
{
    // Midway between the two Nyquist frequencies: 44100 to 11025 gives 0.5 * (5512.5 + 22050) =
    // 13781.25 Hz, which the output can't represent and the filter has to remove.
    if (c.out < c.in) return 0.5 * (c.out / 2 + c.in / 2);
    // Placed below the input's Nyquist frequency by a quarter of the rate difference: 22050 - 975
    // = 21075 Hz for 44100 to 48000. Its image at 44100 - 21075 = 23025 Hz then lies below the
    // output's limit of 24000 Hz, where it can be measured.
    return c.in / 2 - 0.25 * (c.out - c.in) / 2 * 2;
}

void pitchPrintResamplerTable(const std::string& folder)
{
    std::printf("Resamplers, 1 kHz sine SNR after alignment and the level of a tone between the Nyquist "
                "frequencies\n");
    std::printf("%-16s %-22s %10s %12s %10s\n", "rates", "resampler", "SNR dB", "alias dB", "ms per s");
    for (const RateCase& c : kRates)
    {
        // Two seconds of input, which is why the measured time is halved for the "ms per s"
        // column.
        const std::vector<float> sine = pitchSine(1000.0, c.in, static_cast<int>(c.in) * 2);
        const double aliasIn = pitchAliasTone(c);
        const std::vector<float> alias = pitchSine(aliasIn, c.in, static_cast<int>(c.in) * 2);
        const std::string rates =
            std::to_string(static_cast<int>(c.in)) + " -> " + std::to_string(static_cast<int>(c.out));
        // Runs one converter on both signals and prints its line. Only the sine conversion is
        // timed; the alias tone goes through a second, untimed call.
        auto row = [&](const std::string& name, auto&& convert)
        {
            const auto start = std::chrono::steady_clock::now();
            const std::vector<float> y = convert(sine);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                2;
            double snr = 0, amplitude = 0;
            // The fit uses the output rate, since y has already been converted.
            pitchFit(y, 1000.0, c.out, snr, amplitude);
            const std::vector<float> z = convert(alias);
            double level;
            // When downsampling nothing of the tone should remain, so all that comes out counts.
            // When upsampling the tone itself belongs in the output, so only its image is fitted.
            if (c.out < c.in)
                level = pitchRmsDb(z, 0.5);
            else
            {
                // The image of the tone mirrored at the input's Nyquist frequency.
                double imageSnr, image;
                pitchFit(z, c.in - aliasIn, c.out, imageSnr, image);
                // Relative to the input amplitude 0.5; the floor keeps the logarithm finite when
                // no image is found.
                level = 20 * std::log10(std::max(image, 1e-12) / 0.5);
            }
            std::printf("%-16s %-22s %10.1f %12.1f %10.2f\n", rates.c_str(), name.c_str(), snr, level, ms);
        };
        // The higher qualities are skipped for the 11025 Hz case, where quality 3 alone is shown.
        for (int q : {3, 30, 120})
            if (q == 3 || c.out != 11025)
                row("ours q" + std::to_string(q),
                    [&](const std::vector<float>& x) { return pitchOurs(x, c.in, c.out, q); });
        const std::pair<const char*, int> srcs[] = {{"src fastest", SRC_SINC_FASTEST},
                                                    {"src medium", SRC_SINC_MEDIUM_QUALITY},
                                                    {"src best", SRC_SINC_BEST_QUALITY}};
        for (const auto& s : srcs)
            row(s.first, [&](const std::vector<float>& x) { return pitchSrc(x, c.in, c.out, s.second); });
        const std::pair<const char*, unsigned long> soxrs[] = {{"soxr QQ", SOXR_QQ},
                                                               {"soxr LQ", SOXR_LQ},
                                                               {"soxr MQ", SOXR_MQ},
                                                               {"soxr HQ", SOXR_HQ},
                                                               {"soxr VHQ", SOXR_VHQ}};
        for (const auto& s : soxrs)
            row(s.first, [&](const std::vector<float>& x) { return pitchSoxr(x, c.in, c.out, s.second); });
        // The exchange with Python goes through files, so this row needs the scratch folder.
        if (!folder.empty())
            row("scipy resample_poly",
                [&](const std::vector<float>& x)
                {
                    // The file names are fixed and each conversion overwrites the last, so the
                    // calls must run one after another.
                    pitchWriteF32(folder + "/in.f32", x);
                    // resample_poly takes whole up and down factors, so the rates are divided by
                    // their greatest common divisor: 44100 to 48000 has 300, giving 160 up and 147
                    // down.
                    const std::string command = "/usr/bin/python3 -c \"import numpy, scipy.signal, math; "
                                                "x = numpy.fromfile('" +
                                                folder +
                                                "/in.f32', dtype=numpy.float32); "
                                                "g = math.gcd(" +
                                                std::to_string(static_cast<int>(c.in)) + ", " +
                                                std::to_string(static_cast<int>(c.out)) +
                                                "); "
                                                "scipy.signal.resample_poly(x, " +
                                                std::to_string(static_cast<int>(c.out)) + " // g, " +
                                                std::to_string(static_cast<int>(c.in)) +
                                                " // g).astype(numpy.float32).tofile('" + folder +
                                                "/out.f32')\"";
                    // A failed command yields a few zeros instead of an empty vector, because the
                    // measurements divide by sums over the samples. The row then shows an SNR of
                    // minus infinity.
                    if (std::system(command.c_str()) != 0) return std::vector<float>(16, 0.0f);
                    return pitchReadF32(folder + "/out.f32");
                });
    }
    std::printf("(the scipy row's time includes starting Python)\n\n");
}

void pitchPrintFileTable(const std::string& folder)
{
    const int rate = 44100, seconds = 180, n = rate * seconds;
    // A melody of harmonic notes, a different note every half second, slightly
    // different in the two channels.
    std::vector<float> left(n), right(n);
    for (int i = 0; i < n; ++i)
    {
        // A note lasts 22050 samples and the 24 semitones rise from 110 Hz to about 415 Hz, so the
        // melody repeats every 12 seconds.
        const int note = (i / (rate / 2)) % 24;
        const double f0 = 110.0 * std::pow(2.0, note / 12.0);
        double v = 0.0;
        for (int h = 1; h <= 5; ++h)
            v += std::sin(2 * std::numbers::pi * h * f0 * i / rate) / h;
        left[i] = static_cast<float>(0.3 * v);
        right[i] = static_cast<float>(0.25 * v);
    }
    // Started after the synthesis and before the objects are created, so the time covers setup,
    // all blocks and finish.
    const auto start = std::chrono::steady_clock::now();
    CPitchMarksIf* marks = nullptr;
    // The marks are created and initialised first because the analysis is given a pointer to them;
    // it is also destroyed before them.
    CPitchMarksIf::CreateInstance(marks);
    marks->init(8192);
    CPSOLAAnalysisIf* analysis = nullptr;
    CPSOLAAnalysisIf::CreateInstance(analysis, marks, static_cast<float>(rate), 1024, 2, 1, 1);
    // 1937 whole blocks; the remaining 4048 frames, less than one block, aren't analysed.
    for (int at = 0; at + 4096 <= n; at += 4096)
    {
        const float* channels[] = {left.data() + at, right.data() + at};
        analysis->process(channels, 4096);
    }
    // Called after the last block and before the clock is read, so what it does is part of the
    // measured time. The mark count is taken afterwards, while the marks still exist.
    analysis->finish();
    const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int count = marks->getNumMarks();
    CPSOLAAnalysisIf::DestroyInstance(analysis);
    CPitchMarksIf::DestroyInstance(marks);
    std::printf("Analysing a %d s stereo file at %d Hz\n", seconds, rate);
    std::printf("%-36s %10.2f s (%d marks)\n", "ours (PSOLA analysis, tracker mode 1)", ours, count);
    if (folder.empty()) return;
    // The same file for aubio, 16-bit stereo.
    const std::string wav = folder + "/melody.wav";
    {
        // The enclosing braces close the stream, so the header and samples are written out before
        // aubiopitch opens the file.
        std::ofstream out(wav, std::ios::binary);
        // Both helpers write the host's byte order; WAV fields are little-endian, so the host has
        // to be as well.
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        // Four bytes per frame, two channels of 16 bits: 7938000 frames make 31752000 bytes.
        const uint32_t bytes = static_cast<uint32_t>(n) * 4;
        out.write("RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes long, so 36 plus
        // the samples remain.
        u32(36 + bytes);
        out.write("WAVEfmt ", 8);
        // A 16-byte format chunk: PCM, two channels, the sample rate, 176400 bytes per second, 4
        // bytes per frame and 16 bits per sample.
        u32(16);
        u16(1);
        u16(2);
        u32(rate);
        u32(rate * 4);
        u16(4);
        u16(16);
        out.write("data", 4);
        u32(bytes);
        for (int i = 0; i < n; ++i)
        {
            // Five harmonics at 0.3 peak below 0.69, so the scaled value stays inside the 16-bit
            // range. The cast to unsigned keeps the bit pattern, which is what the file needs for
            // negative samples.
            u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(left[i] * 32767.0f))));
            u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(right[i] * 32767.0f))));
        }
    }
    for (const char* method : {"yinfft", "yin", "mcomb"})
    {
        const std::string command =
            std::string("/usr/bin/aubiopitch -i ") + wav + " -p " + method + " > /dev/null";
        // The time covers the whole command, including starting the process and reading the file,
        // while our own figure works from samples already in memory.
        const auto t0 = std::chrono::steady_clock::now();
        const int status = std::system(command.c_str());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // A command that fails still gets a line, marked as failed, and its time then says nothing
        // about the method.
        std::printf("aubiopitch -p %-22s %10.2f s%s\n", method, seconds, status == 0 ? "" : " (failed)");
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    // The tables come before the benchmark library sees the arguments, so they are printed
    // whatever filter or other flag is given.
    const std::string folder = pitchScratch();
    pitchPrintResamplerTable(folder);
    pitchPrintFileTable(folder);
    // Removes the scratch files before the timings start; without a folder there is nothing to
    // delete.
    if (!folder.empty()) std::system(("rm -rf " + folder).c_str());
    benchmark::Initialize(&argc, argv);
    // An unknown argument ends the program with status 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
