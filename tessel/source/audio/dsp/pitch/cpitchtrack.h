#pragma once
// The pitch tracker: resamples a mono stream to 11025 Hz and band-limits it
// (CPTPreProcess), keeps it in a ring and analyses a Hann-windowed frame at
// every hop (CPTAnalysis): a harmonic product spectrum and a weighted
// harmonic sum propose candidates, an octave check and the pitch history
// choose, a harmonicity measure decides voicing and a parabola refines the
// frequency. Mode 0 is fast (2048-point transforms every 64 samples), mode 1
// fine (8192 points every 512). All memory is allocated at creation.

#include <cstdint>

class CResampleBase;
class CEQ;
class CFFT;

struct PitchTrackResult
{
    float f0;          // Hz
    float harmonicity; // dB; 0 is unvoiced
    float level;       // RMS of the frame
    float levelChange;
    float pitchChange;
};

struct SampleRing
{
    int32_t readIndex = 0;
    int32_t writeIndex = 0;
    int32_t lastWritten = 0;
    int32_t size = 0;
    int32_t mask = 0;
    float* samples = nullptr;
};

class CPTPreProcess
{
public:
    virtual ~CPTPreProcess();

    static int32_t CreateInstance(CPTPreProcess*& pre, int32_t rate, int32_t channels);
    static int32_t DestroyInstance(CPTPreProcess*& pre);

    // Down-mixes and resamples the interleaved samples in place, filters them
    // and appends them to the ring; frames becomes the count at 11025 Hz.
    int32_t process(float* samples, SampleRing& ring, int32_t& frames);
    void reset();
    int32_t getInputCount(int32_t outputFrames) const;

private:
    CPTPreProcess(int32_t rate, int32_t channels) : channels(channels), inputRate(rate) {}

    CResampleBase* resampler = nullptr;
    CEQ* lowPass = nullptr;
    CEQ* highPass = nullptr;
    int32_t channels;
    int32_t inputRate;
    int32_t outputRate = 11025;
};

class CPTAnalysis
{
public:
    virtual ~CPTAnalysis();

    static int32_t CreateInstance(CPTAnalysis*& analysis, int32_t rate, int32_t fftSize, int32_t frameLength);
    static int32_t DestroyInstance(CPTAnalysis*& analysis);

    // frame: L samples; the record brings the previous f0.
    void analyse(const float* frame, PitchTrackResult& result);
    void reset();

    int32_t getOctaveLatch() const { return octaveLatch; }
    int32_t getHpsBin() const { return hpsBin; }
    int32_t getCombBin() const { return combBin; }

private:
    CPTAnalysis(int32_t fftSize, int32_t frameLength);
    bool isValid() const;
    double refine(int32_t k) const;

    int32_t sampleRate = 11025;
    int32_t n;
    int32_t frameLength;
    int32_t octaveMinBin;
    int32_t combMinBin;
    float* hann = nullptr;
    float* spectrum = nullptr;
    float* peaks = nullptr;
    float* product = nullptr;
    float history[10];
    float lastF0 = 440.0f;
    float smoothF0 = 440.0f;
    int32_t octaveLatch = 0;
    float rms = 0.0f;
    float previousRms = 0.0f;
    float rmsChange = 0.0f;
    int32_t hpsBin = 0;
    int32_t combBin = 0;
    CFFT* fft = nullptr;
};

class CPitchTrack
{
public:
    virtual ~CPitchTrack();

    // Rates below 11025 Hz: 5000004; modes other than 0 and 1: 5000003.
    static int32_t CreateInstance(CPitchTrack*& track, int32_t rate, int32_t channels, int32_t mode);
    static int32_t DestroyInstance(CPitchTrack*& track);

    // Up to 16384 frames (else 5000003, nothing processed). out receives the
    // result of the last frame this call completed and is left alone when
    // none completed. Non-finite samples count as 0.
    int32_t process(const float* input, int32_t frames, PitchTrackResult* out);
    // Input frames that deliver one hop at 11025 Hz.
    int32_t getInputBlockSize() const;
    void reset();

    static constexpr int32_t kLargestBlock = 16384;

    int32_t getFftSize() const { return fftSize; }
    int32_t getHop() const { return hop; }
    int32_t getFrameLength() const { return frameLength; }
    float getPeakLevel() const { return peakLevel; }
    const CPTAnalysis* getAnalysis() const { return analysis; }

private:
    CPitchTrack(int32_t mode, int32_t channels);

    CPTPreProcess* preprocess = nullptr;
    CPTAnalysis* analysis = nullptr;
    SampleRing ring;
    int32_t fftSize = 0;
    int32_t hop = 0;
    int32_t frameLength = 0;
    int32_t channels;
    float* frame = nullptr;
    float* scratch = nullptr; // the caller's block, copied so that it stays untouched
    float peakLevel = 0.0f;
    PitchTrackResult result{};
};
