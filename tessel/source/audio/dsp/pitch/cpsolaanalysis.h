#pragma once
// The PSOLA analyser turns a stream of audio blocks into pitch marks, one at
// the end of every pitch period. CPSOLAAnalysis places each mark by
// correlating the signal with itself one expected period later, steers the
// expected period with the pitch tracker, nudges marks toward energy peaks
// and measures an onset strength at each; CPSOLAAnalysisRT only spaces marks
// at the tracker's smoothed period. Channels are summed into one mono signal.
// Both write into a mark list they do not own. All memory is allocated at
// creation.
//
// The tracker sees the mono signal as one continuous stream: trackerCredit
// counts how far it has been fed beyond lastMarkPos (the buffer's first
// sample), and before samples are dropped the tracker is fed up to them.

#include "audio/dsp/pitch/cpitchtrack.h"

#include <cstdint>

class CPitchMarksIf;
class CKKF;
class CSimpleFIRFilter;
class CSimpleIIRFilter;

// The slot order is the interface's.
class CPSOLAAnalysisIf
{
public:
    virtual ~CPSOLAAnalysisIf() = default;
    virtual int32_t reset() = 0;
    // channels: one block pointer per channel, or null to run on what is
    // buffered. 5000003 for a block that does not fit (nothing is added).
    virtual int32_t process(const float* const* channels, int32_t frames) = 0;
    virtual int32_t addSpacerMark() = 0;
    virtual int32_t finish() = 0;

    // 5000003: no list, a rate not in (0, 256000), no channels, or (variant 1)
    // a block size below -1 or above 4096. Variant 1 is the offline analyser,
    // every other the real-time one.
    static int32_t CreateInstance(CPSOLAAnalysisIf*& analysis, CPitchMarksIf* marks, float sampleRate,
                                  int32_t blockSize, int32_t channels, int32_t usePitchTracker,
                                  int32_t variant);
    // A null analyser: 5000003.
    static int32_t DestroyInstance(CPSOLAAnalysisIf* analysis);
};

class CPSOLAAnalysisEnhIf : public CPSOLAAnalysisIf
{
};

class CPSOLAAnalysis : public CPSOLAAnalysisEnhIf
{
public:
    CPSOLAAnalysis(CPitchMarksIf* marks, float sampleRate, int32_t blockSize, int32_t channels,
                   int32_t useTracker);
    ~CPSOLAAnalysis() override;
    CPSOLAAnalysis(const CPSOLAAnalysis&) = delete;
    CPSOLAAnalysis& operator=(const CPSOLAAnalysis&) = delete;

    int32_t reset() override;
    int32_t process(const float* const* channels, int32_t frames) override;
    int32_t addSpacerMark() override;
    int32_t finish() override;

    virtual bool isValid() const;
    bool usesTracker() const { return useTracker != 0; }
    int32_t getFrameSize() const { return frameSize; }
    int32_t getMinPeriodUnit() const { return minPeriodUnit; }
    int32_t getSearchRadius() const { return searchRadius; }
    int32_t getDefaultSpacing() const { return defaultSpacing; }
    int32_t getBufferedCount() const { return bufferedCount; }
    int32_t getIterationCount() const { return iterationCount; }

    // The largest block size the factory accepts.
    static constexpr int32_t kLargestBlockSize = 4096;

protected:
    struct RealTimeTag
    {
    };
    CPSOLAAnalysis(RealTimeTag, CPitchMarksIf* marks, float sampleRate, int32_t channels);

    // Adds the block to the analysis buffer; false when it does not fit.
    bool mixInput(const float* const* channels, int32_t frames);
    void dropSamples(int32_t count);

    CPitchMarksIf* marks;
    float sampleRate;
    int32_t channels;
    int32_t frameSize = 0;
    int32_t minPeriodUnit = 0;
    int32_t defaultSpacing = 0;
    int32_t padLength = 0;
    int32_t lastMarkPos = 0;
    int32_t bufferCapacity = 0;
    int32_t bufferedCount = 0;
    int32_t useTracker = 0;
    float* buffer = nullptr;
    CPitchTrack* tracker = nullptr;
    PitchTrackResult trackerResult{};

private:
    bool runPass(int32_t blockLength);
    void setWindows(int32_t period, double radiusFactor);
    // Feeds the tracker up to `upTo` samples beyond the buffer start; false
    // when the input for that has not arrived yet.
    bool feedTracker(int32_t upTo, int32_t blockLength);
    float onsetStrength();

    int32_t windowSize = 0, halfWindow = 0, quarterWindow = 0;
    int32_t searchRadius = 0;
    int32_t expectedLag = 0;
    int32_t lag = 0;
    int32_t nextMarkPos = 0;
    int32_t lastPeriod = 0;
    int32_t prevPeriod = 0;
    int32_t iterationCount = 0;
    float trackedPeriod = 0.0f;
    int32_t trackerCredit = 0;
    int32_t trackerBlock = 0;
    float highPeak = 0, lowPeak = 0, highPeakPrev = 0, lowPeakPrev = 0;
    int32_t onsetHold = 0, onsetHoldPrev = 0;
    float* work = nullptr;
    float* trackerInput = nullptr;
    CKKF* correlators[5] = {};
    CSimpleFIRFilter* highPass = nullptr;
    CSimpleIIRFilter* lowPass = nullptr;
};

class CPSOLAAnalysisRT final : public CPSOLAAnalysis
{
public:
    CPSOLAAnalysisRT(CPitchMarksIf* marks, float sampleRate, int32_t channels);

    int32_t process(const float* const* channels, int32_t frames) override;
    // Spaced marks run up to a period ahead of the input: those beyond its
    // end are removed.
    int32_t finish() override;
    bool isValid() const override { return buffer != nullptr; }

private:
    double nextMark = 0.0;
    int32_t frameCount = 0;
    float smoothedPeriod = 0.0f;
};
