#pragma once
// The pitch analysis's streaming sample-rate converter: band-limited
// interpolation through one wing of a Kaiser-windowed sinc (256 values per
// zero crossing, interpolated in 128 steps between them), for any ratio, in
// blocks, its state kept across calls. On downsampling the filter is
// stretched so that its cutoff follows the lower rate.
//
// The buffer keeps historyFrames of past input in front of the next output's
// centre and one less behind the last frame processed, for the right wing;
// so the first call holds that much back and later calls process about as
// many frames as they add.
// Blocks longer than the one given at creation are split; more channels than
// given are refused (nothing written, 0 frames). All memory is allocated at
// creation.

#include <cstdint>

class CResampleBase
{
public:
    // 0: output frames written per channel. The sample type is the variant's
    // (32-bit float or 16-bit integer), interleaved; output may be input.
    virtual int32_t process(const void* input, void* output, float inputRate, float outputRate,
                            int32_t channels, int32_t frames) = 0;
    // 1
    virtual void reset() = 0;
    // 2, 3
    virtual ~CResampleBase() = default;
    // 4: one wing of length T (T >= 2 and at most the length made at creation).
    virtual int32_t buildFilterTable(int32_t length) = 0;

    // Input frames needed for n output frames at these rates.
    int32_t getInputCount(int32_t n, float inputRate, float outputRate) const;

    // variant 0: float, 1: 16-bit integer; quality 1 to 120 (else 5000003);
    // another variant or no memory: 1000001.
    static int32_t CreateInstance(CResampleBase*& resampler, int32_t variant, int32_t quality,
                                  int32_t largestBlock, int32_t channels, int32_t flag);
    static int32_t DestroyInstance(CResampleBase* resampler);

    int32_t getTableLength() const { return tableLength; }
    int32_t getHalfTaps() const { return halfTaps; }
    float getCutoff() const { return cutoff; }
    int32_t getHistoryFrames() const { return historyFrames; }

protected:
    CResampleBase(int32_t quality, int32_t largestBlock, int32_t channels);

    int32_t tableLength;
    int32_t valuesPerCrossing = 256;
    int32_t halfTaps;
    float cutoff;
    float beta = 9.0f;
    int32_t historyFrames;
    int32_t readPos;     // where the next input goes (end of the data)
    int32_t procPos;     // the next frame to process
    double time;         // the next output, in input frames from the buffer start
    int32_t pending = 0; // frames stored beyond what the next call must add for its first output
    int32_t firstCall = 1;
    int32_t builtChannels;
    int32_t largestBlock;
    int32_t reserveFrames;   // room in front for the growth of the history
    int64_t bufferSamples;   // all of the allocation
    int64_t bufferStart = 0; // samples from the allocation's start
    int32_t filterStep = 0;
};

template <typename Sample>
class CResampleCommon : public CResampleBase
{
public:
    int32_t process(const void* input, void* output, float inputRate, float outputRate, int32_t channels,
                    int32_t frames) override;
    void reset() override;
    ~CResampleCommon() override;
    int32_t buildFilterTable(int32_t length) override;

    bool isValid() const { return table && deltas && buffer; }
    Sample tableValue(int32_t i) const { return table[i]; }

protected:
    CResampleCommon(int32_t quality, int32_t largestBlock, int32_t channels);

private:
    int32_t processChunk(const Sample* input, Sample* output, float factor, int32_t channels, int32_t frames);
    int32_t filterChannel(const Sample* x, Sample* y, double t, int32_t nx, float factor, float scale,
                          int32_t channels);

    Sample* table = nullptr;
    Sample* deltas = nullptr;
    Sample* buffer = nullptr;
};

class CResampleFloat final : public CResampleCommon<float>
{
public:
    CResampleFloat(int32_t quality, int32_t largestBlock, int32_t channels)
        : CResampleCommon(quality, largestBlock, channels)
    {
    }
};

class CResampleInt final : public CResampleCommon<int16_t>
{
public:
    CResampleInt(int32_t quality, int32_t largestBlock, int32_t channels)
        : CResampleCommon(quality, largestBlock, channels)
    {
    }
};
