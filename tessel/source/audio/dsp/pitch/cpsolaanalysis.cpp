/*
 * Places pitch marks along a mono mix of the input and writes them to a list owned by the caller.
 * The buffered variant correlates two overlapping windows in runPass, turns the lag into the
 * distance to the next mark and then drops that many samples, so buffer[0] moves along with
 * lastMarkPos. An optional pitch tracker supplies the expected period and has to be fed the
 * samples before they are dropped. The real-time variant skips the correlation and spaces marks by
 * the tracker's smoothed period. After the last process call, finish brings the list into line
 * with the end of the input.
 */
#include "audio/dsp/pitch/cpsolaanalysis.h"

#include "audio/dsp/pitch/ceq.h"
#include "audio/dsp/pitch/ckkf.h"
#include "audio/dsp/pitch/cpitchmarks.h"
#include "audio/dsp/pitch/pitchresult.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace PitchResult;

namespace
{

// 1, 2, 4 or 8 by sample-rate band (below 64000, 128000, 256000, above).
int32_t bandFactor(float sampleRate)
{
    if (sampleRate < 64000.0f) return 1;
    if (sampleRate < 128000.0f) return 2;
    if (sampleRate < 256000.0f) return 4;
    return 8;
}

float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

int32_t CPSOLAAnalysisIf::CreateInstance(CPSOLAAnalysisIf*& analysis, CPitchMarksIf* marks, float sampleRate,
                                         int32_t blockSize, int32_t channels, int32_t usePitchTracker,
                                         int32_t variant)
{
    // The negated comparisons also reject a NaN rate. analysis is assigned only on success, so
    // after an error it keeps its old value.
    if (!marks || !(sampleRate > 0.0f) || !(sampleRate < 256000.0f) || channels < 1)
        return kInvalidArgumentError;
    CPSOLAAnalysis* made;
    if (variant == 1)
    {
        // blockSize applies to this variant alone; the real-time one sets its own sizes.
        if (blockSize < -1 || blockSize > CPSOLAAnalysis::kLargestBlockSize) return kInvalidArgumentError;
        made = new (std::nothrow) CPSOLAAnalysis(marks, sampleRate, blockSize, channels, usePitchTracker);
    }
    else
        made = new (std::nothrow) CPSOLAAnalysisRT(marks, sampleRate, channels);
    if (!made || !made->isValid())
    {
        delete made;
        return kMemError;
    }
    analysis = made;
    return kNoError;
}

int32_t CPSOLAAnalysisIf::DestroyInstance(CPSOLAAnalysisIf* analysis)
{
    if (!analysis) return kInvalidArgumentError;
    delete analysis;
    return kNoError;
}

CPSOLAAnalysis::CPSOLAAnalysis(CPitchMarksIf* markList, float rate, int32_t blockSize, int32_t channelCount,
                               int32_t wantTracker)
    : marks(markList), sampleRate(rate), channels(channelCount)
{
    const int32_t band = bandFactor(rate);
    defaultSpacing = 1024 * band;
    padLength = 8192 * band;
    bufferCapacity = 32768 * band;
    useTracker = wantTracker ? 1 : 0;
    // 0 and -1 select presets without a tracker. Both use 512-sample frames per band, but -1
    // halves the search radius's companion limits no further: it takes a smaller minimum period
    // unit and closer spacer marks.
    if (blockSize == 0 || blockSize == -1)
    {
        useTracker = 0;
        frameSize = 512 * band;
        if (blockSize == 0)
            minPeriodUnit = frameSize;
        else
        {
            minPeriodUnit = 128 * band;
            defaultSpacing = 256 * band;
        }
        searchRadius = frameSize / 2;
    }
    else
    {
        frameSize = blockSize * band;
        searchRadius = blockSize <= 511 ? frameSize / 8 : blockSize <= 1023 ? frameSize / 16 : frameSize / 4;
    }
    // If the tracker cannot be made, for instance at a rate below 11025, the analysis goes on
    // without it. minPeriodUnit is therefore set after this attempt, since its value depends on
    // the outcome.
    if (useTracker && CPitchTrack::CreateInstance(tracker, static_cast<int32_t>(rate), 1, 1) != kNoError)
        useTracker = 0;
    if (blockSize != 0 && blockSize != -1) minPeriodUnit = (useTracker ? 32 : 128) * band;
    windowSize = frameSize;
    halfWindow = frameSize / 2;
    quarterWindow = frameSize / 4;
    prevPeriod = frameSize / 2;
    trackedPeriod = static_cast<float>(padLength) / static_cast<float>(2 * frameSize);

    buffer = static_cast<float*>(std::calloc(bufferCapacity, sizeof(float)));
    // The onset filters run over one period, which never exceeds the buffer.
    work = static_cast<float*>(std::calloc(std::max(4 * frameSize, bufferCapacity), sizeof(float)));
    trackerInput = static_cast<float*>(std::calloc(padLength, sizeof(float)));
    if (useTracker)
    {
        // Each size is twice the largest window that runPass assigns to that correlator. Without a
        // tracker the window stays at frameSize, so a single correlator of 2 * frameSize is
        // enough.
        const int32_t sizes[5] = {frameSize / 4, frameSize / 2, frameSize, 2 * frameSize, 4 * frameSize};
        for (int i = 0; i < 5; ++i)
            CKKF_AltiVec::CreateInstance(correlators[i], sizes[i], Platform::processorFeatures());
    }
    else
        CKKF_AltiVec::CreateInstance(correlators[0], 2 * frameSize, Platform::processorFeatures());
    CSimpleFIRFilter::CreateInstance(highPass, -0.5f);
    CSimpleIIRFilter::CreateInstance(lowPass, -0.9f);
    // The list begins with a mark at 0, so the spacing test in runPass has a last position to
    // compare with.
    marks->addMark(0, 0.0f, 0.0f, 0.0f, 0.0f);
}

// Fills in just the shared members. The derived constructor sets its own sizes and adds the first
// mark, which the other constructor would otherwise do a second time.
CPSOLAAnalysis::CPSOLAAnalysis(RealTimeTag, CPitchMarksIf* markList, float rate, int32_t channelCount)
    : marks(markList), sampleRate(rate), channels(channelCount)
{
}

CPSOLAAnalysis::~CPSOLAAnalysis()
{
    if (tracker) CPitchTrack::DestroyInstance(tracker);
    for (CKKF* kkf : correlators)
        CKKF::DestroyInstance(kkf);
    CSimpleFIRFilter::DestroyInstance(highPass);
    CSimpleIIRFilter::DestroyInstance(lowPass);
    std::free(buffer);
    std::free(work);
    std::free(trackerInput);
}

bool CPSOLAAnalysis::isValid() const
{
    if (!buffer || !work || !trackerInput || !highPass || !lowPass || !correlators[0]) return false;
    if (useTracker)
        for (CKKF* kkf : correlators)
            if (!kkf) return false;
    return true;
}

// The new stream counts positions from 0 again, so the old marks go and the starting mark is added
// back as at construction.
int32_t CPSOLAAnalysis::reset()
{
    lastMarkPos = bufferedCount = lag = expectedLag = iterationCount = lastPeriod = 0;
    highPeak = lowPeak = highPeakPrev = lowPeakPrev = 0.0f;
    onsetHold = onsetHoldPrev = 0;
    // The tracker starts a new stream, so nothing of it has been fed yet.
    trackerCredit = 0;
    marks->keepLast(0);
    marks->addMark(0, 0.0f, 0.0f, 0.0f, 0.0f);
    if (tracker) tracker->reset();
    return kNoError;
}

int32_t CPSOLAAnalysis::addSpacerMark()
{
    lastMarkPos += defaultSpacing;
    marks->addMark(lastMarkPos, 0.0f, 0.0f, 0.0f, 0.0f);
    return kNoError;
}

bool CPSOLAAnalysis::mixInput(const float* const* input, int32_t frames)
{
    // No input is a valid call: finish uses it to run the passes on samples already buffered.
    if (!input || frames == 0) return true;
    // A block that does not fit is refused whole, before a sample is written.
    if (frames < 0 || frames > bufferCapacity - bufferedCount) return false;
    float* out = buffer + bufferedCount;
    for (int32_t i = 0; i < frames; ++i)
    {
        float sum = 0.0f;
        // Channels are summed, not averaged, so two channels at 1.0 give 2.0. Null channels are
        // skipped.
        for (int32_t c = 0; c < channels; ++c)
            if (input[c]) sum += finiteOrZero(input[c][i]);
        out[i] = sum;
    }
    bufferedCount += frames;
    return true;
}

void CPSOLAAnalysis::dropSamples(int32_t count)
{
    // The clamp keeps the count from going negative, and memmove is needed because the ranges
    // overlap.
    count = std::clamp(count, 0, bufferedCount);
    std::memmove(buffer, buffer + count, sizeof(float) * (bufferedCount - count));
    bufferedCount -= count;
}

int32_t CPSOLAAnalysis::process(const float* const* input, int32_t frames)
{
    if (frames < 0 || !mixInput(input, frames)) return kInvalidArgumentError;
    for (;;)
    {
        // Asked again in every round, because the threshold has to cover the block that
        // feedTracker will request next.
        const int32_t blockLength = useTracker ? tracker->getInputBlockSize() : 0;
        const int32_t threshold =
            useTracker ? std::max(2 * frameSize, blockLength + lastPeriod + trackerCredit) : 2 * frameSize;
        if (bufferedCount < threshold || !runPass(blockLength)) break;
    }
    return kNoError;
}

void CPSOLAAnalysis::setWindows(int32_t p, double radiusFactor)
{
    const int32_t m = minPeriodUnit;
    // The window spans two periods, held between 2 * m and 2 * frameSize. With m = 32, frameSize =
    // 1024 and a tracked period of 200, the window is 400 and a factor of 0.0625 gives a radius of
    // 12.
    windowSize = std::max(2 * m, std::min(2 * frameSize, 2 * p));
    halfWindow = windowSize / 2;
    quarterWindow = windowSize / 4;
    searchRadius = static_cast<int32_t>(trackedPeriod * radiusFactor);
    searchRadius = std::min(std::max(searchRadius, m / 4), quarterWindow);
}

bool CPSOLAAnalysis::feedTracker(int32_t upTo, int32_t blockLength)
{
    // trackerCredit counts the samples from buffer[0] on that the tracker has already received. It
    // feeds whole blocks, so the credit may pass upTo. On false the credit gained so far stays,
    // and the next call resumes there without feeding samples twice.
    while (trackerCredit < upTo)
    {
        if (trackerCredit < 0 || trackerCredit + blockLength > bufferedCount || blockLength < 1) return false;
        std::memcpy(trackerInput, buffer + trackerCredit, sizeof(float) * blockLength);
        trackerBlock = blockLength;
        tracker->process(trackerInput, trackerBlock, &trackerResult);
        trackerCredit += trackerBlock;
        const float f0 = finiteOrZero(trackerResult.f0);
        // Without a frequency the longest period, 2 * frameSize, is assumed.
        const float p = f0 > 0.0f ? std::min(sampleRate / f0, 2.0f * frameSize) : 2.0f * frameSize;
        trackedPeriod = p <= 0.0f ? -1.0f : p;
        if (std::floor(p + 0.5f) >= 1.0f)
        {
            const int32_t period = static_cast<int32_t>(trackedPeriod);
            // An unvoiced estimate gets twice the search radius, as its period is less reliable.
            setWindows(period, trackerResult.harmonicity != 0.0f ? 0.0625 : 0.125);
            expectedLag = halfWindow - std::min(period, halfWindow);
        }
    }
    return true;
}

float CPSOLAAnalysis::onsetStrength()
{
    const double e = 1e-31;
    auto strength = [&](float peak, float previous, float threshold)
    {
        // Needs a rise above the threshold and no onset at the last two marks. A peak going from
        // 0.1 to 0.4 gives tanh(4 * 0.3 / 0.5) = 0.98, from 0.2 to 0.3 only 0.29. The tiny e keeps
        // a previous peak of 0 from dividing by zero.
        if (peak > previous && peak > threshold && !onsetHold && !onsetHoldPrev)
            return std::tanh(((((peak + e) / (previous + e)) * (peak - previous)) + e) /
                             ((previous + peak) + e));
        return 0.0;
    };
    auto peakOf = [&](int32_t n)
    {
        float peak = 0.0f;
        for (int32_t i = 0; i < n; ++i)
            peak = std::max(peak, std::fabs(work[i]));
        return peak;
    };
    // Both filters write to work, so the high-pass peak has to be taken before the low-pass
    // overwrites it.
    highPass->process(buffer, work, lastPeriod);
    highPeak = peakOf(lastPeriod);
    const double t1 = strength(highPeak, highPeakPrev, 0.01f);
    highPeakPrev = highPeak;
    lowPass->process(buffer, work, lastPeriod);
    lowPeak = peakOf(lastPeriod);
    const double t2 = strength(lowPeak, lowPeakPrev, 0.1f);
    lowPeakPrev = lowPeak;
    return static_cast<float>(std::max(t1, t2));
}

// Returns true once a period has been consumed, with or without a new mark, and false when the
// samples do not suffice, which ends the loop in process.
bool CPSOLAAnalysis::runPass(int32_t blockLength)
{
    const int32_t m = minPeriodUnit;
    ++iterationCount;
    // 2. The expected period.
    if (!useTracker)
    {
        // Without a tracker the signal is taken as voiced; a weak low-pass peak further down
        // withdraws that.
        trackerResult.harmonicity = 12.0f;
        trackerResult.level = 0.0f;
    }
    else
    {
        // The first block must reach the tracker before the correlation, or the window would rest
        // on a period from before this stream.
        if (trackerCredit < 1 && !feedTracker(1, blockLength))
        {
            --iterationCount;
            return false;
        }
        const int32_t p = static_cast<int32_t>(trackedPeriod);
        if (p >= 1 && p < 2 * m)
        {
            // For short periods the window stops shrinking and the lag makes up the rest: with m =
            // 32 and p = 20, halfWindow is 32 and the expected lag 12.
            setWindows(p, 0.0625);
            expectedLag = halfWindow - p;
        }
    }
    // 3. Both correlated blocks must be there: the second ends half a
    // window after the first.
    if (bufferedCount < windowSize + windowSize / 2)
    {
        --iterationCount;
        return false;
    }
    nextMarkPos = lastMarkPos + halfWindow;
    // 5, 6. The correlation, on a transform of at least twice the window.
    CKKF* kkf = correlators[0];
    if (useTracker)
    {
        // Takes the smallest transform that fits: with frameSize 1024, a window of 400 falls under
        // the third limit, 512, and uses the 1024-point correlator. Windows above frameSize keep
        // the largest.
        kkf = correlators[4];
        const int32_t limits[4] = {frameSize / 8, frameSize / 4, frameSize / 2, frameSize};
        for (int i = 0; i < 4; ++i)
            if (windowSize <= limits[i])
            {
                kkf = correlators[i];
                break;
            }
    }
    // The second block starts half a window later, so lag 0 means a period of exactly halfWindow
    // and a positive lag a shorter one. The found lag is kept as the centre of the next search.
    kkf->correlate(buffer, windowSize, buffer + windowSize / 2, windowSize);
    lag = expectedLag = kkf->findPeak(halfWindow - 1, expectedLag, searchRadius);
    int32_t markLag = lag;
    // 7. Toward the energy peak near the candidate.
    if (useTracker && trackerResult.harmonicity != 0.0f && halfWindow - lag > 4 * m)
    {
        // c is the period the lag implies. A neighbouring sample must carry more than 1.25 times
        // the energy at c to draw the mark.
        const int32_t c = halfWindow - lag;
        float best = 1.25f * buffer[c] * buffer[c];
        int32_t bestOffset = lag;
        const int32_t h = (halfWindow - lag) / 2;
        for (int32_t k = -h; k < h; ++k)
        {
            const float v = buffer[std::max(1, c + k)];
            if (v * v > best)
            {
                best = v * v;
                bestOffset = k;
            }
        }
        int32_t refined;
        // A peak within 4 samples is taken directly; a farther one moves the mark by just 2
        // samples towards it. With halfWindow 200 and lag 10, an offset of 3 gives a period of 193
        // and an offset of -30 gives 188.
        if (bestOffset < -4)
            refined = lag + 2;
        else if (bestOffset <= 4)
            refined = halfWindow - std::max(1, bestOffset + c);
        else
            refined = lag - 2;
        if (refined < halfWindow) markLag = refined;
    }
    // 8.
    nextMarkPos -= markLag;
    // Equals halfWindow - markLag: 200 with lag 5 puts the mark 195 samples on.
    lastPeriod = nextMarkPos - lastMarkPos;
    // 9. Too close to the last mark.
    if (nextMarkPos - marks->getLastPosition() < m / 4)
    {
        // With a tracker the samples are consumed and the position moves on, but no mark is added.
        if (useTracker)
        {
            if (!feedTracker(lastPeriod, blockLength)) return false;
            trackerCredit -= lastPeriod;
            prevPeriod = lastPeriod;
            lastMarkPos = nextMarkPos;
            dropSamples(lastPeriod);
            return true;
        }
        // Without a tracker the previous period is repeated. For large frames the windows return
        // to their defaults, with the expected lag set so that the next search starts at that
        // period: 512 - 300 = 212 for a period of 300.
        nextMarkPos = lastMarkPos + prevPeriod;
        lastPeriod = prevPeriod;
        if (frameSize >= 1024)
        {
            windowSize = frameSize;
            halfWindow = frameSize / 2;
            quarterWindow = frameSize / 4;
            searchRadius = frameSize / 2;
            expectedLag = frameSize / 2 - prevPeriod;
        }
    }
    // 10.
    if (bufferedCount < lastPeriod) return false;
    // 11. Onset strength over the period.
    const float onset = onsetStrength();
    float harmonicity = trackerResult.harmonicity;
    float level = trackerResult.level;
    if (!useTracker && lowPeak < 0.02f) harmonicity = level = 0.0f;
    // 12. The tracker must have seen the samples about to be dropped; without
    // their input the whole pass runs again on the next call.
    if (useTracker)
    {
        // The credit is relative to buffer[0], so it shrinks by the same amount as the buffer.
        // This call may also replace trackedPeriod and halfWindow, which the recorded period below
        // then uses.
        if (!feedTracker(lastPeriod, blockLength)) return false;
        trackerCredit -= lastPeriod;
    }
    // 13.
    dropSamples(lastPeriod);
    // Must move by the same lastPeriod as the buffer; finish derives the end of the input from the
    // two.
    lastMarkPos = nextMarkPos;
    // 14, 15.
    float period = trackedPeriod;
    // The correlated period is recorded unless it falls below three quarters of the tracked one.
    // With 200 tracked, 195 is used as it is, while 100 gives way to 200.
    if (0.75f * trackedPeriod <= static_cast<float>(halfWindow - expectedLag))
        period = static_cast<float>(halfWindow - expectedLag);
    marks->addMarkWithPeriod(nextMarkPos, harmonicity, level, onset, finiteOrZero(trackerResult.pitchChange),
                             period);
    // 16.
    prevPeriod = lastPeriod;
    // The old hold is passed on before it is replaced, so an onset above 0.7 blocks the next two
    // marks and the third may report one again.
    onsetHoldPrev = onsetHold;
    onsetHold = onset > 0.7f ? 1 : 0;
    return true;
}

int32_t CPSOLAAnalysis::finish()
{
    // Taken before any padding, so it marks the end of the real input.
    const int32_t end = lastMarkPos + bufferedCount;
    auto trim = [&]
    {
        // A mark exactly at the end is kept.
        while (marks->getNumMarks() > 0 && marks->getLastPosition() > end)
            marks->removeLast();
    };
    // Each round either ends or moves the marks on; the bound only guards
    // against a round that does neither.
    for (int32_t round = 0; round < 1 << 20; ++round)
    {
        if (marks->getLastPosition() >= end || padLength - bufferedCount < 1)
        {
            trim();
            return kNoError;
        }
        // dropSamples leaves old samples behind the valid range; they must be zeroed before
        // bufferedCount grows over them. The silence lets the passes reach the last real samples.
        std::memset(buffer + bufferedCount, 0, sizeof(float) * (bufferCapacity - bufferedCount));
        bufferedCount = padLength;
        process(nullptr, 0);
    }
    trim();
    return kNoError;
}

CPSOLAAnalysisRT::CPSOLAAnalysisRT(CPitchMarksIf* markList, float rate, int32_t channelCount)
    : CPSOLAAnalysis(RealTimeTag{}, markList, rate, channelCount)
{
    const int32_t band = std::min(bandFactor(rate), 4);
    frameSize = 1024 * band;
    bufferCapacity = 8192 * band;
    minPeriodUnit = 32 * band;
    defaultSpacing = 1024 * band;
    padLength = 0;
    buffer = static_cast<float*>(std::calloc(bufferCapacity, sizeof(float)));
    // Mode 0 delivers results at the short hop. If creation fails, marks are still set, at the
    // spacing of minPeriodUnit.
    useTracker = CPitchTrack::CreateInstance(tracker, static_cast<int32_t>(rate), 1, 0) == kNoError ? 1 : 0;
    marks->addMark(0, 0.0f, 0.0f, 0.0f, 0.0f);
}

int32_t CPSOLAAnalysisRT::process(const float* const* input, int32_t frames)
{
    if (frames < 0 || !mixInput(input, frames)) return kInvalidArgumentError;
    const int32_t added = input ? frames : 0;
    frameCount += added;
    // At the higher bands the buffer holds up to 32768 samples, more than the tracker takes at
    // once. The block starts at buffer[0], because each successful call empties the buffer.
    if (tracker)
        for (int32_t at = 0; at < added; at += CPitchTrack::kLargestBlock)
            tracker->process(buffer + at, std::min(CPitchTrack::kLargestBlock, added - at), &trackerResult);
    const float f0 = tracker ? finiteOrZero(trackerResult.f0) : 0.0f;
    float used;
    if (f0 > 0.0f)
    {
        const float p = sampleRate / f0;
        used = p < static_cast<float>(frameSize) ? p : static_cast<float>(frameSize);
    }
    else
    {
        // Without a frequency the smoothed period jumps to the minimum instead of gliding there.
        used = static_cast<float>(minPeriodUnit);
        smoothedPeriod = static_cast<float>(minPeriodUnit);
    }
    const float harmonicity = tracker ? trackerResult.harmonicity : 0.0f;
    const float level = tracker ? trackerResult.level : 0.0f;
    const float pitchChange = tracker ? finiteOrZero(trackerResult.pitchChange) : 0.0f;
    // Each mark halves the distance to the target period: from 32 towards 200 the steps are 116,
    // 158 and 179. nextMark is rounded down only for the list, so the error does not add up. The
    // last mark may lie past the received input.
    while (static_cast<double>(frameCount) > nextMark)
    {
        smoothedPeriod = 0.5f * smoothedPeriod + 0.5f * used;
        nextMark += smoothedPeriod;
        marks->addMarkWithPeriod(static_cast<int32_t>(nextMark), harmonicity, level, 0.0f, pitchChange,
                                 smoothedPeriod);
    }
    lastMarkPos = static_cast<int32_t>(nextMark);
    dropSamples(bufferedCount);
    return kNoError;
}

int32_t CPSOLAAnalysisRT::finish()
{
    // Removes the marks that process set ahead of the input; a mark at frameCount itself stays.
    while (marks->getNumMarks() > 0 && marks->getLastPosition() > frameCount)
        marks->removeLast();
    return kNoError;
}
