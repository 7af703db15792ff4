/*
 * Turns blocks of interleaved samples into a running pitch estimate. CPitchTrack::process copies
 * the input to scratch, CPTPreProcess reduces it to a filtered mono stream in the ring, and
 * CPTAnalysis runs on every frame the ring can fill, advancing by hop so that frames overlap. One
 * result record is carried from frame to frame: analyse reads the previous f0 from it before
 * writing the new one, so frames have to be analysed in stream order. The history and the latch in
 * CPTAnalysis depend on that order too.
 */
#include "audio/dsp/pitch/cpitchtrack.h"

#include "audio/dsp/pitch/ceq.h"
#include "audio/dsp/pitch/cfft.h"
#include "audio/dsp/pitch/cresample.h"
#include "audio/dsp/pitch/pitchresult.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace PitchResult;

// The pre-processor.

int32_t CPTPreProcess::CreateInstance(CPTPreProcess*& pre, int32_t rate, int32_t channels)
{
    // The helpers start out null and the made flag stops creation at the first failure, so later
    // ones are still null when DestroyInstance takes the object down. That call also nulls pre
    // again.
    pre = new (std::nothrow) CPTPreProcess(rate, channels);
    if (!pre) return kMemError;
    bool made =
        CResampleBase::CreateInstance(pre->resampler, 0, 3, CPitchTrack::kLargestBlock, 1, 0) == kNoError;
    made = made && CEQ::CreateInstance(pre->lowPass, pre->outputRate, 1, CEQ::kLowPass) == kNoError;
    made = made && CEQ::CreateInstance(pre->highPass, pre->outputRate, 1, CEQ::kHighPass) == kNoError;
    if (!made)
    {
        DestroyInstance(pre);
        return kMemError;
    }
    // analyse uses the same 4000 and 45 as bin limits, so a change here belongs there as well.
    pre->lowPass->setParameters(4000.0f, 0.0f, 1.0f);
    pre->highPass->setParameters(45.0f, 0.0f, 1.0f);
    return kNoError;
}

int32_t CPTPreProcess::DestroyInstance(CPTPreProcess*& pre)
{
    if (!pre) return kInvalidArgumentError;
    delete pre;
    pre = nullptr;
    return kNoError;
}

CPTPreProcess::~CPTPreProcess()
{
    if (resampler) CResampleBase::DestroyInstance(resampler);
    CEQ::DestroyInstance(lowPass);
    CEQ::DestroyInstance(highPass);
}

int32_t CPTPreProcess::process(float* x, SampleRing& ring, int32_t& frames)
{
    const int32_t c = channels;
    // Mixing in place works because the write index does not overtake the reads: with two
    // channels, frame 3 reads samples 6 and 7 and writes sample 3.
    if (c > 1)
        for (int32_t i = 0; i < frames; ++i)
        {
            float sum = x[i * c];
            for (int32_t j = 1; j < c; ++j)
                sum += x[i * c + j] + 1e-15f;
            x[i] = sum / static_cast<float>(c);
        }
    // From here on frames is the resampled count, which the filters and the ring loop rely on.
    // CPitchTrack refuses input rates below outputRate, so the stream is not expanded.
    frames =
        resampler->process(x, x, static_cast<float>(inputRate), static_cast<float>(outputRate), 1, frames);
    float* channel[] = {x};
    lowPass->processChannels(channel, channel, frames);
    highPass->processChannels(channel, channel, frames);
    // The ring is written without a check against readIndex. It holds 32768 samples, while a
    // largest block of 16384 meets less than one frame (at most 1024) left over from the call
    // before, so unread samples are not overwritten.
    for (int32_t i = 0; i < frames; ++i)
    {
        ring.lastWritten = ring.writeIndex;
        ring.samples[ring.writeIndex] = x[i];
        ring.writeIndex = (ring.writeIndex + 1) & ring.mask;
    }
    return kNoError;
}

void CPTPreProcess::reset()
{
    // The same state as a new resampler, without allocating.
    resampler->reset();
    lowPass->reset();
    highPass->reset();
}

int32_t CPTPreProcess::getInputCount(int32_t outputFrames) const
{
    return resampler->getInputCount(outputFrames, static_cast<float>(inputRate),
                                    static_cast<float>(outputRate));
}

// The frame analysis.

int32_t CPTAnalysis::CreateInstance(CPTAnalysis*& analysis, int32_t, int32_t fftSize, int32_t frameLength)
{
    analysis = nullptr;
    // A length of at least 2 keeps the Hann divisor length - 1 above zero, and a frame no longer
    // than the transform fits the spectrum buffer.
    if (fftSize < 64 || frameLength < 2 || frameLength > fftSize) return kInvalidArgumentError;
    auto* made = new (std::nothrow) CPTAnalysis(fftSize, frameLength);
    if (!made || !made->isValid())
    {
        delete made;
        return kMemError;
    }
    analysis = made;
    return kNoError;
}

int32_t CPTAnalysis::DestroyInstance(CPTAnalysis*& analysis)
{
    if (!analysis) return kInvalidArgumentError;
    delete analysis;
    analysis = nullptr;
    return kNoError;
}

// The two limits are fixed frequencies scaled to the transform: 44 and 28 bins at 8192 points, 11
// and 7 at 2048, which is about 59 Hz and 38 Hz either way.
CPTAnalysis::CPTAnalysis(int32_t fftSize, int32_t length)
    : n(fftSize), frameLength(length), octaveMinBin(fftSize * 44 / 8192), combMinBin(fftSize * 28 / 8192)
{
    hann = static_cast<float*>(std::malloc(sizeof(float) * length));
    spectrum = static_cast<float*>(std::calloc(fftSize, sizeof(float)));
    peaks = static_cast<float*>(std::calloc(fftSize, sizeof(float)));
    product = static_cast<float*>(std::calloc(fftSize / 2, sizeof(float)));
    CFFT::CreateInstance(fft, fftSize, 0);
    if (hann)
        for (int32_t i = 0; i < length; ++i)
            hann[i] = static_cast<float>(0.5 * (1.0 - std::cos(2.0 * 3.141592653589793 * i / (length - 1))));
    for (float& h : history)
        h = 440.0f;
}

CPTAnalysis::~CPTAnalysis()
{
    std::free(hann);
    std::free(spectrum);
    std::free(peaks);
    std::free(product);
    CFFT::DestroyInstance(fft);
}

bool CPTAnalysis::isValid() const
{
    // The constructor cannot return an error, so its allocation failures are collected here.
    return hann && spectrum && peaks && product && fft;
}

void CPTAnalysis::reset()
{
    std::memset(spectrum, 0, sizeof(float) * n);
    std::memset(peaks, 0, sizeof(float) * n);
    std::memset(product, 0, sizeof(float) * (n / 2));
    rms = previousRms = rmsChange = 0.0f;
    hpsBin = combBin = 0;
    octaveLatch = 0;
    for (float& h : history)
        h = 220.0f;
    lastF0 = smoothF0 = 220.0f;
}

// The parabola through (k - 1, k, k + 1), walked in 30ths of a bin to its top.
double CPTAnalysis::refine(int32_t k) const
{
    // t = 0, 30 and 60 fall on the three bins. For heights 0.5, 1 and 0.8 the value last rises at
    // t = 36, giving offset 1.2 and a frequency of k + 0.2 bins. Bin 0 has no left neighbour and
    // yields 0; the last bin has no right one and yields its plain centre.
    const double binHz = static_cast<double>(sampleRate) / n;
    if (k < 1) return 0.0;
    if (k + 1 >= n / 2) return k * binHz;
    const double base = spectrum[k - 1];
    const double s = (spectrum[k] - base) / 30.0;
    const double c = ((spectrum[k + 1] - base) - 60.0 * s) / 1800.0;
    double before = -1e-25;
    double offset = 0.0;
    for (int t = 0; t <= 60; ++t)
    {
        const double v = base + s * t + c * t * (t - 30);
        if (!(v > before))
        {
            offset = (t - 1) / 30.0;
            break;
        }
        before = v;
    }
    return (k - 1 + offset) * binHz;
}

void CPTAnalysis::analyse(const float* x, PitchTrackResult& result)
{
    const int32_t half = n / 2;
    float* m = spectrum;
    // Level.
    double energy = 0.0;
    for (int32_t i = 0; i < frameLength; ++i)
        energy += static_cast<double>(x[i]) * x[i];
    rms = static_cast<float>(std::sqrt(energy / frameLength));
    // Relative to the current level: 0.1 to 0.3 gives 0.67. The small term keeps silence from
    // dividing by zero. The first sounding frame after a reset gives 1, since previousRms is 0.
    rmsChange = (rms - previousRms) / (rms + 1e-32f);
    previousRms = rms;
    // Window, transform, magnitudes.
    std::memset(m, 0, sizeof(float) * n);
    // Only frameLength samples are filled and the rest stays zero, so 512 samples in a 2048-point
    // transform still give bins 5.4 Hz apart.
    for (int32_t i = 0; i < frameLength; ++i)
        m[i] = std::fabs(x[i]) < 1e-15f ? 0.0f : x[i] * hann[i];
    fft->forward(m);
    fft->magnitudes(m);
    // Normalise; nothing below 45 Hz.
    float largest = 1e-25f;
    // The seed of 1e-25 keeps an all-zero spectrum from dividing by zero. The largest bin may lie
    // below 45 Hz and be cleared afterwards, so the remaining maximum can be less than 1.
    for (int32_t k = 0; k < half; ++k)
        largest = std::max(largest, m[k]);
    for (int32_t k = 0; k < half; ++k)
        m[k] /= largest;
    std::memset(m + half, 0, sizeof(float) * half);
    const int32_t bin45 = n * 45 / 11025;
    std::memset(m, 0, sizeof(float) * bin45);
    // Below 200 Hz only the surroundings of local maxima survive.
    const int32_t lo = std::max(6, bin45);
    const int32_t hi = n * 200 / 11025;
    std::memset(peaks, 0, sizeof(float) * half);
    for (int32_t k = 0; k < lo; ++k)
        peaks[k] = 1e-25f;
    // lo is at least 6, so k - 1 and k - 4 stay inside the array.
    for (int32_t k = lo; k < hi; ++k)
        if (m[k] > m[k - 1] && m[k] >= m[k + 1])
            for (int32_t j = k - 4; j <= k + 4; ++j)
                peaks[j] = m[j];
    for (int32_t k = std::max(0, hi - 4); k < half; ++k)
        peaks[k] = m[k];
    // Harmonic product. A harmonic beyond the spectrum counts as absent:
    // skipping it instead would leave the upper bins unweighted, and a high
    // partial would outweigh the fundamental of a plain 1/h tone.
    std::memcpy(product, peaks, sizeof(float) * half);
    // The 0.05 floor keeps one missing harmonic from wiping out a candidate. For partials 1, 1/2,
    // 1/3 and so on the fundamental scores 0.55 * 0.383 * 0.3 * 0.25 = 0.0158 and its octave
    // 0.00085. The divisors multiply to 120 for every bin, so they do not affect the choice.
    for (int32_t h = 2; h <= 5; ++h)
        for (int32_t k = 0; k < half; ++k)
            product[k] *= ((h * k < half ? peaks[h * k] : 0.0f) + 0.05f) / static_cast<float>(h);
    hpsBin = 0;
    float best = 0.0f;
    for (int32_t k = 0; k < half; ++k)
        if (product[k] > best)
        {
            best = product[k];
            hpsBin = k;
        }
    // Weighted harmonic sum.
    std::memset(peaks, 0, sizeof(float) * n);
    int32_t harmonics = 9;
    const int32_t combMaxBin = n * 4000 / 11025;
    for (int32_t k = std::max(1, combMinBin); k < combMaxBin; ++k)
    {
        // Keeps j * k inside the n entries of the spectrum. As k rises the count can only fall: at
        // 8192 points it is 9 up to bin 910 and 8 from 911.
        harmonics = std::min(harmonics, (n - 1) / k);
        float sum = 0.0f;
        for (int32_t j = 1; j <= harmonics; ++j)
            sum += m[j * k] * 31.0f / (30.0f + j);
        // Energy at a half, two thirds or a third of k suggests a lower fundamental, so it counts
        // against k. The indices truncate: k = 300 looks at bins 150, 199 and 99.
        sum -= 0.25f * m[static_cast<int32_t>(0.5f * k)] + 0.1f * m[static_cast<int32_t>(0.6666f * k)] +
               0.1f * m[static_cast<int32_t>(0.3333f * k)];
        // Taking the mean keeps high bins, which have fewer harmonics in range, comparable with
        // low ones.
        peaks[k] = sum / static_cast<float>(harmonics);
    }
    combBin = 0;
    best = 0.0f;
    for (int32_t k = 0; k < half; ++k)
        if (peaks[k] > best)
        {
            best = peaks[k];
            combBin = k;
        }

    // Decision.
    const double binHz = 11025.0 / n;
    const float previousF0 = std::isfinite(result.f0) ? result.f0 : 0.0f;
    int32_t k = hpsBin;
    double f = k * binHz;
    // The limit is 1.5 times the mean of the two past values: with both at 220 Hz, 440 Hz is
    // checked and 300 Hz is not. A latched correction forces the check on the next frame as well,
    // and the latch survives only if the correction is made again.
    if (f > 0.75 * (history[0] + smoothF0) || octaveLatch)
    {
        octaveLatch = 0;
        if (combBin > octaveMinBin)
        {
            // The comb candidate wins if the product's bin is roughly its second or third
            // harmonic. With hpsBin at 300, a combBin from about 70 to 195 qualifies.
            if (std::abs(hpsBin - 2 * combBin) <= 0.3 * hpsBin ||
                std::abs(hpsBin - 3 * combBin) <= 0.3 * hpsBin)
            {
                k = combBin;
                octaveLatch = 1;
            }
        }
        f = k * binHz;
    }
    if (f > 1.8 * smoothF0 && smoothF0 > 80.0f)
    {
        // Looks for a peak near the earlier pitch before accepting a large jump upwards. At 220 Hz
        // and 8192 points p is 163 and w is 16, so bins 147 to 178 are scanned. The lowest local
        // maximum above a sixteenth of m[k] is taken, not the strongest.
        const int32_t p = static_cast<int32_t>(smoothF0 / binHz + 0.5);
        const int32_t w = std::clamp(p / 2, 2, 16);
        for (int32_t j = p - w; j < p + w; ++j)
        {
            const int32_t i = std::max(j, 2);
            if (i + 1 < half && m[i] > m[i - 1] && m[i] > m[i + 1] && m[i] > 0.0625f * m[k])
            {
                k = i;
                break;
            }
        }
        f = k * binHz;
    }
    // Harmonicity: the harmonics' mean against the mean above the peak. Without
    // a harmonic term (a peak at N/4 or above) the frame is unvoiced.
    float harmonicity = 0.0f;
    bool voiced = false;
    if (k < 1)
        harmonicity = static_cast<float>(4.342944622039795 * std::log(1e-24));
    else
    {
        double mean = 0.0;
        for (int32_t j = k; j < half; ++j)
            mean += m[j];
        mean /= (half - k);
        double harm = 0.0;
        int32_t terms = 0;
        for (int32_t j = 1; j * k < n / 4; ++j, ++terms)
            harm += m[j * k];
        if (terms > 0)
        {
            // Frames with an RMS of 0.01 or less get ratio 1, hence 0 dB, and so end up unvoiced
            // whatever their spectrum.
            const double ratio = static_cast<double>(rms) * rms > 0.0001 ? harm / (mean * terms) : 1.0;
            harmonicity = static_cast<float>(4.342944622039795 * std::log(ratio));
            // The limit is 5 dB from 160 Hz upwards and 4 dB below. The finite check ahead of it
            // catches a zero mean.
            if (std::isfinite(harmonicity))
                voiced = (harmonicity >= 4.0f || f >= 160.0) && (harmonicity >= 5.0f || f < 160.0);
        }
    }
    if (voiced)
    {
        const double refined = refine(k);
        // The history moves only on voiced frames and trails the output. After f0 values 100 and
        // 101, the third voiced frame stores 100 in history[0] and 101 in lastF0 and smoothF0; its
        // own result enters one voiced frame later.
        std::memmove(history + 1, history, sizeof(float) * 9);
        history[0] = lastF0;
        lastF0 = smoothF0 = previousF0;
        result.f0 = static_cast<float>(refined);
        result.harmonicity = harmonicity;
    }
    else
    {
        // Unvoiced frames still report a frequency, so readers have to test harmonicity. A
        // candidate more than 20% away from the previous f0 is replaced by the bin of an older
        // voiced value.
        if (std::fabs(previousF0 - f) > 0.2 * previousF0)
            k = static_cast<int32_t>(n * history[5] / 11025.0 + 0.5);
        smoothF0 = previousF0;
        result.f0 = static_cast<float>(refine(k));
        result.harmonicity = 0.0f;
    }
    // A rising pitch gives a negative change: 200 to 220 Hz is -20 / 421, about -0.048. The added
    // 1 keeps the divisor positive when both are 0.
    result.pitchChange = (previousF0 - result.f0) / (previousF0 + result.f0 + 1.0f);
    result.level = rms;
    result.levelChange = rmsChange;
}

// The tracker.

CPitchTrack::CPitchTrack(int32_t mode, int32_t channelCount) : channels(channelCount)
{
    fftSize = mode == 0 ? 2048 : 8192;
    hop = mode == 0 ? 64 : 512;
    frameLength = mode == 0 ? 512 : 1024;
    ring.size = 32768;
    ring.mask = ring.size - 1;
    ring.samples = static_cast<float*>(std::calloc(ring.size, sizeof(float)));
    // Reading starts frameLength - hop samples behind the write position, so the first frame is
    // due after one hop, padded in front with the ring's zeros. In mode 0 the index is -448 &
    // 32767 = 32320.
    ring.readIndex = (hop - frameLength) & ring.mask;
    frame = static_cast<float*>(std::calloc(fftSize, sizeof(float)));
    scratch = static_cast<float*>(std::malloc(sizeof(float) * kLargestBlock * channelCount));
}

CPitchTrack::~CPitchTrack()
{
    if (preprocess) CPTPreProcess::DestroyInstance(preprocess);
    if (analysis) CPTAnalysis::DestroyInstance(analysis);
    std::free(ring.samples);
    std::free(frame);
    std::free(scratch);
}

int32_t CPitchTrack::CreateInstance(CPitchTrack*& track, int32_t rate, int32_t channels, int32_t mode)
{
    track = nullptr;
    if (rate < 11025) return kSampleRateNotSupportedError;
    if ((mode != 0 && mode != 1) || channels < 1 || channels > 64) return kInvalidArgumentError;
    auto* made = new (std::nothrow) CPitchTrack(mode, channels);
    if (!made) return kMemError;
    if (!made->ring.samples || !made->frame || !made->scratch ||
        CPTPreProcess::CreateInstance(made->preprocess, rate, channels) != kNoError ||
        CPTAnalysis::CreateInstance(made->analysis, 11025, made->fftSize, made->frameLength) != kNoError)
    {
        delete made;
        return kMemError;
    }
    track = made;
    return kNoError;
}

int32_t CPitchTrack::DestroyInstance(CPitchTrack*& track)
{
    if (!track) return kInvalidArgumentError;
    delete track;
    track = nullptr;
    return kNoError;
}

int32_t CPitchTrack::process(const float* input, int32_t frames, PitchTrackResult* out)
{
    if (frames > kLargestBlock || frames < 0 || (frames > 0 && !input)) return kInvalidArgumentError;
    const int32_t samples = frames * channels;
    // Replaced before filtering, because one NaN in the ring would spoil each overlapping frame
    // that covers it.
    for (int32_t i = 0; i < samples; ++i)
        scratch[i] = std::isfinite(input[i]) ? input[i] : 0.0f;
    int32_t count = frames;
    preprocess->process(scratch, ring, count);
    // A full frame must be present but just one hop is consumed, so mode 0 reuses 448 of its 512
    // samples. Less than a frame is left behind, which the ring's capacity relies on.
    while (((ring.writeIndex - ring.readIndex) & ring.mask) >= frameLength)
    {
        for (int32_t i = 0; i < frameLength; ++i)
            frame[i] = ring.samples[(ring.readIndex + i) & ring.mask];
        ring.readIndex = (ring.readIndex + hop) & ring.mask;
        analysis->analyse(frame, result);
        peakLevel = std::max(peakLevel, result.level);
        if (out) *out = result;
    }
    return kNoError;
}

int32_t CPitchTrack::getInputBlockSize() const
{
    return preprocess ? preprocess->getInputCount(hop) : 0;
}

void CPitchTrack::reset()
{
    // The first frame after a reset reads zeros from in front of the write position, so the
    // samples have to be cleared along with the indices.
    std::memset(ring.samples, 0, sizeof(float) * ring.size);
    ring.writeIndex = ring.lastWritten = 0;
    ring.readIndex = (hop - frameLength) & ring.mask;
    peakLevel = 0.0f;
    result = PitchTrackResult{};
    std::memset(frame, 0, sizeof(float) * fftSize);
    preprocess->reset();
    analysis->reset();
}
