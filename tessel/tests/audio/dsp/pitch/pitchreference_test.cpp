// The pitch analysis against outside references: the FFT against numpy's
// double-precision DFT, the tracker on harmonic tones beside aubio's yinfft
// on the same files. Both tools come from Debian (./dev deps); a missing tool
// fails the test.
#include "audio/dsp/pitch/cfft.h"
#include "audio/dsp/pitch/cpitchtrack.h"
#include "tessel/tests/audio/files/formats/formattesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <vector>

namespace
{

// A linear congruential generator, so the same seed gives the same samples on each call. The FFT
// test relies on this: it writes the signal to a file and later generates it again instead of
// keeping it.
std::vector<float> referenceSignal(int n, unsigned seed)
{
    std::vector<float> x(n);
    unsigned state = seed;
    for (float& v : x)
    {
        // Unsigned arithmetic wraps modulo 2^32, which the generator needs.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. Divided by 2^23 they span 0 to just under 2, so
        // the samples lie in [-1, 1).
        v = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

// 16-bit mono WAV.
void referenceWriteWav(const std::string& path, const std::vector<float>& x, int rate)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(x.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own eight-byte header: 4 bytes for WAVE, 24 for the format
    // chunk and 8 for the data header make 36, plus the samples.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    // Format 1 is PCM; the 1 after it is the channel count.
    u16(1);
    u16(1);
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * 2));
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    // Clamping comes first, as a value beyond full scale would wrap around in the cast to 16 bits.
    // Both ends scale alike: 1 becomes 32767 and -1 becomes -32767.
    for (float v : x)
        u16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
}

// Takes a copy, since it sorts. An even count gives the upper of the two middle values: 1, 2, 3, 4
// answers 3. No values answer 1e9, so a tracker that reported nothing fails the limit on its
// median.
double referenceMedian(std::vector<double> v)
{
    if (v.empty()) return 1e9;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

TEST(PitchReference, FftAgainstNumpyInDoublePrecision)
{
    QuivraTesting::TempFolder folder("pitchfft");
    ASSERT_FALSE(folder.path.empty());
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/python3", "python3"));
    // The script below spells out the same sizes as text; a size added here must be added there,
    // or its reference file will not exist.
    const std::vector<int> sizes = {256, 512, 1024, 2048, 4096, 8192};
    for (int n : sizes)
    {
        const std::vector<float> x = referenceSignal(n, 100u + n);
        std::ofstream(folder.at("x" + std::to_string(n) + ".f32"), std::ios::binary)
            .write(reinterpret_cast<const char*>(x.data()), sizeof(float) * n);
    }
    // The script widens the float samples to double before transforming them, so the reference
    // carries no single-precision rounding. It stores each bin as a real and imaginary pair.
    std::ofstream(folder.at("dft.py"))
        << "import numpy, sys\n"
           "for n in ["
        << "256, 512, 1024, 2048, 4096, 8192"
        << "]:\n"
           "    x = numpy.fromfile('"
        << folder.at("x")
        << "%d.f32' % n, dtype=numpy.float32).astype(numpy.float64)\n"
           "    X = numpy.fft.rfft(x)\n"
           "    numpy.stack([X.real, X.imag], axis=1).astype(numpy.float64).tofile('"
        << folder.at("X") << "%d.f64' % n)\n";
    const FormatTesting::RunResult result =
        FormatTesting::run({"/usr/bin/python3", folder.at("dft.py")}, folder.path);
    ASSERT_EQ(0, result.status) << result.err << " (install python3-numpy: ./dev deps)";

    for (bool vector : {true, false})
        for (int n : sizes)
        {
            // A real signal of n samples has n / 2 + 1 distinct bins of two doubles each, hence n
            // + 2 values.
            std::vector<double> reference(static_cast<size_t>(n) + 2);
            std::ifstream in(folder.at("X" + std::to_string(n) + ".f64"), std::ios::binary);
            in.read(reinterpret_cast<char*>(reference.data()), sizeof(double) * reference.size());
            // A file that is too short sets the stream's fail bit, so this also catches a
            // truncated reference.
            ASSERT_TRUE(in.good()) << n;
            // The transform overwrites its input, so each run starts from a newly generated
            // signal.
            std::vector<float> data = referenceSignal(n, 100u + n);
            double energy = 0.0;
            for (float v : data)
                energy += static_cast<double>(v) * v;
            CFFT* fft = nullptr;
            ASSERT_EQ(0, vector ? CFFT::CreateInstance(fft, n, 0) : CFFT::CreatePlainInstance(fft, n, 0));
            fft->forward(data.data());
            CFFT::DestroyInstance(fft);
            double error = 0.0, power = 0.0, parseval = 0.0;
            for (int k = 0; k <= n / 2; ++k)
            {
                // The two variants pack the spectrum differently. The vector one keeps the real
                // bins 0 and n / 2 in the first two slots, then real and imaginary parts side by
                // side. The plain one has real parts rising from the front and imaginary parts
                // falling from the back. For n = 8, bin 3 is at 6 and 7 in the first, at 3 and 5
                // in the second.
                double re, im;
                if (k == 0 || k == n / 2)
                {
                    re = vector ? data[k == 0 ? 0 : 1] : data[k];
                    im = 0.0;
                }
                else
                {
                    re = vector ? data[2 * k] : data[k];
                    im = vector ? data[2 * k + 1] : data[n - k];
                }
                const double dr = re - reference[2 * k], di = im - reference[2 * k + 1];
                // Bins between the ends count twice, for their mirrored conjugates in the upper
                // half, which neither packing stores.
                const double weight = (k == 0 || k == n / 2) ? 1.0 : 2.0;
                error += weight * (dr * dr + di * di);
                power += weight *
                         (reference[2 * k] * reference[2 * k] + reference[2 * k + 1] * reference[2 * k + 1]);
                parseval += weight * (re * re + im * im);
            }
            const double relative = std::sqrt(error / power);
            // The unit here is 2^-24, the largest relative rounding error of one float operation.
            const double ulps = relative / std::ldexp(1.0, -24);
            const double log2n = std::log2(n);
            std::printf(
                "%s FFT N %5d: RMS error %.3g of the spectrum's RMS (%.2f ulps, %.2f ulps per log2 N), "
                "Parseval %.3g\n",
                vector ? "vector" : "plain ", n, relative, ulps, ulps / log2n, parseval / (n * energy) - 1.0);
            // The allowance grows with the number of butterfly stages: 1024 points may err by 40
            // units, about 2.4e-6 of the spectrum's RMS.
            EXPECT_LT(ulps, 4.0 * log2n) << n;
            // By Parseval, the unscaled spectrum's energy is n times the signal's, so the ratio is
            // 1. A scaled transform would fail here.
            EXPECT_NEAR(1.0, parseval / (n * energy), 1e-5) << n;
        }
}

// Median error within 10 cents and no octave errors on clean harmonic tones,
// with aubio's yinfft on the same files printed beside; aubio only has to
// avoid gross errors, which shows that the files and the pipeline are sound.
TEST(PitchReference, TrackerOnHarmonicTonesBesideAubio)
{
    QuivraTesting::TempFolder folder("pitchtrack");
    ASSERT_FALSE(folder.path.empty());
    ASSERT_TRUE(FormatTesting::haveTool("/usr/bin/aubiopitch", "aubio-tools"));
    const int rates[] = {44100, 48000, 96000};
    const double tones[] = {55.0, 82.41, 110.0, 196.0, 220.0, 329.63, 440.0, 698.46, 1000.0};
    std::printf("%6s %8s %12s %10s %12s %10s\n", "rate", "f0", "ours cents", "octaves", "aubio cents",
                "octaves");
    for (int rate : rates)
        for (double f0 : tones)
        {
            const int n = static_cast<int>(1.5 * rate);
            std::vector<float> x(n);
            for (int i = 0; i < n; ++i)
            {
                double v = 0.0;
                // Harmonics fall off as 1 / h and stop short of the Nyquist frequency, so none
                // folds back. The highest tone here reaches 8000 Hz, below the tightest limit of
                // 19845 Hz.
                for (int h = 1; h <= 8 && h * f0 < 0.45 * rate; ++h)
                    v += std::sin(2.0 * std::numbers::pi * h * f0 * i / rate) / h;
                // Eight harmonics sum to at most 2.72, so the peak stays under 0.82 and the WAV
                // copy is not clipped.
                x[i] = static_cast<float>(0.3 * v);
            }
            // Ours: the fine mode that the offline analyser runs.
            CPitchTrack* track = nullptr;
            ASSERT_EQ(0, CPitchTrack::CreateInstance(track, rate, 1, 1));
            std::vector<double> ours;
            int ourOctaves = 0;
            PitchTrackResult r{};
            const int block = 4096;
            for (int at = 0; at + block <= n; at += block)
            {
                track->process(x.data() + at, block, &r);
                // At 44100 Hz the blocks starting at 0, 4096 and 8192 are skipped; the first one
                // counted starts at 12288.
                if (at < rate / 4) continue; // the first frames are partly silence
                // The floor keeps the logarithm finite when no pitch is reported. A zero then
                // lands thousands of cents off and counts as an octave error.
                const double cents = 1200.0 * std::log2(std::max(1e-3f, r.f0) / f0);
                // Half an octave is the border, so a jump of 1200 cents either way is counted
                // while ordinary detuning is not.
                if (std::fabs(cents) > 600.0) ++ourOctaves;
                ours.push_back(std::fabs(cents));
            }
            CPitchTrack::DestroyInstance(track);

            // aubio's default 2048-frame window, kept as long in time at every rate.
            const int buffer = rate > 64000 ? 4096 : 2048;
            const std::string wav = folder.at("tone.wav");
            referenceWriteWav(wav, x, rate);
            const FormatTesting::RunResult run =
                FormatTesting::run({"/usr/bin/aubiopitch", "-i", wav, "-p", "yinfft", "-B",
                                    std::to_string(buffer), "-H", std::to_string(buffer / 4)},
                                   folder.path);
            ASSERT_EQ(0, run.status) << run.err;
            std::istringstream lines(run.out);
            std::vector<double> theirs;
            int theirOctaves = 0;
            double time, hz;
            // Each output line is a time in seconds and a frequency; reading ends at the first
            // pair that does not parse.
            while (lines >> time >> hz)
            {
                // Leaves out the onset, as for our tracker, and the last tenth of a second, where
                // windows can run past the tone.
                if (time < 0.25 || time > 1.4) continue;
                const double cents = 1200.0 * std::log2(std::max(1e-3, hz) / f0);
                if (std::fabs(cents) > 600.0) ++theirOctaves;
                theirs.push_back(std::fabs(cents));
            }
            const double ourMedian = referenceMedian(ours), theirMedian = referenceMedian(theirs);
            std::printf("%6d %8.2f %12.2f %10d %12.2f %10d\n", rate, f0, ourMedian, ourOctaves, theirMedian,
                        theirOctaves);
            // The octave count alone would pass with no frames at all; the median of an empty list
            // fails instead.
            EXPECT_LE(ourMedian, 10.0) << rate << " Hz, tone " << f0;
            EXPECT_EQ(0, ourOctaves) << rate << " Hz, tone " << f0;
            EXPECT_LE(theirMedian, 100.0) << "aubio at " << rate << " Hz, tone " << f0;
        }
}
