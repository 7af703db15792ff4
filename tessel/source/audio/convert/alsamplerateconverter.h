#pragma once
// ALSampleRateConverter changes the sample rate of interleaved frames block by
// block, keeping its state between blocks so that a stream fed in pieces of
// any size comes out continuous.
//
// The fast mode interpolates linearly between neighbouring input samples,
// keeping the last sample of each channel for the next block. The quality
// mode evaluates a Kaiser-windowed sinc low-pass (64 zero crossings, 512 table
// steps per sample distance, linear interpolation between steps) whose cutoff
// drops with the rate when the rate goes down. It holds back 64 input frames
// of look-ahead until the next block or a final call (`last`), which flushes
// them and trims the total to dst / src times the input.
//
// Ratios outside 0.01 .. 100 make the converter inactive: it produces nothing.
// One converter serves one stream on one thread at a time.

#include "base/object/cmobject.h"

#include <vector>

class ALSampleRateConverter : public CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(ALSampleRateConverter, CmObject)

    // Any positive quality selects the quality mode of 64 zero crossings.
    ALSampleRateConverter(int32 channels, double sourceRate, double destinationRate, int32 quality);
    ALSampleRateConverter(const ALSampleRateConverter& other) = default;
    ~ALSampleRateConverter() override = default;

    void setRates(double source, double destination)
    {
        sourceRate = source;
        destinationRate = destination;
    }
    double getSourceRate() const { return sourceRate; }
    double getDestinationRate() const { return destinationRate; }
    // Recomputes the ratio; a changed ratio rebuilds the quality filter but
    // keeps the stream's state.
    void updateRatio();
    void setChannels(int32 count);
    void setQuality(int32 value);
    // Starts a new stream with the current settings.
    void reset();

    double getRatio() const { return ratio; }
    int32 getChannels() const { return channels; }
    int32 getQuality() const { return quality; }
    int32 getZeroCrossings() const { return zeroCrossings; }
    int32 getHistoryCapacity() const { return historyCapacity; }

    // Each answers the frames written to `out`, which must hold
    // maxOutputFrames of them. `last` flushes the held-back input.
    int32 processFloat(const float* in, float* out, int32 frames, int32 channels, bool last);
    int32 processInt16(const int16* in, int16* out, int32 frames, int32 channels, bool last);
    // Linear interpolation always; 1 or 2 channels.
    int32 processUInt8(const uint8* in, uint8* out, int32 frames, int32 channels);

    // An upper bound of the frames one call makes of `frames` input frames.
    static int64 maxOutputFrames(int64 frames, double sourceRate, double destinationRate, int32 quality);
    // a / b x frames, truncated.
    static int64 scaleFrames(int64 frames, double a, double b);
    // The quality mode's 16-bit output of a sum: clipped to the 16-bit range,
    // else rounded half away from zero.
    static int16 toInt16(float sum);

    static constexpr int32 kStepsPerSample = 512;
    static constexpr double kKaiserBeta = 8.96;
    static constexpr int32 kInitialHistory = 65536;

private:
    template <class T>
    int32 processLinear(const T* in, T* out, int32 frames);
    template <class T>
    int32 processSinc(const T* in, T* out, int32 frames, bool last);
    void buildFilter(double cutoff);
    void allocateHistories(bool keepCarried);

    double sourceRate;
    double destinationRate;
    double ratio = 0.0;
    double filterRatio = 0.0; // the ratio the filter was built for
    double linearPosition = 1.0;
    std::vector<float> lastSamples;
    int32 channels = 0;
    bool carry = false;
    bool linearFresh = true;
    double kaiserBeta = kKaiserBeta;
    int32 quality = 0;
    double sincPosition = 0.0;
    double sincIncrement = 0.0;
    bool firstCall = true;
    std::vector<float> filter;
    std::vector<float> filterDeltas;
    // The taps' weights at one position, the same for every channel: the
    // z taps behind the cursor, then the z ahead.
    std::vector<float> tapWeights;
    // One history per channel, kept in step: the same length and cursor.
    std::vector<std::vector<float>> histories;
    int32 historyLength = 0;
    int32 historyCursor = 0;
    int64 inputTotal = 0;
    int64 outputTotal = 0;
    int32 historyCapacity = kInitialHistory;
    int32 zeroCrossings = 16;
};
