#pragma once
// The small filters of the pitch analysis: two first-order filters that the
// PSOLA analyser measures onsets with, and the second-order band that limits
// the pitch tracker's input. Bands whose design would not change the signal
// (a high-pass below 0.01 of the rate, a low-pass above 0.45) stay bypassed
// and copy their input.

#include <cstdint>

class CSimpleFIRFilter
{
public:
    virtual ~CSimpleFIRFilter() = default;
    // y = gain x + coefficient x[n - 1]; may run in place.
    virtual void process(const float* input, float* output, int32_t n);

    static int32_t CreateInstance(CSimpleFIRFilter*& filter, float a);
    static void DestroyInstance(CSimpleFIRFilter* filter) { delete filter; }

    explicit CSimpleFIRFilter(float a);

private:
    float previousInput = 0.0f;
    float coefficient;
    float gain;
};

class CSimpleIIRFilter
{
public:
    virtual ~CSimpleIIRFilter() = default;
    // y = gain x + pole y[n - 1] + 1e-24 (which keeps the state off denormals).
    virtual void process(const float* input, float* output, int32_t n);

    static int32_t CreateInstance(CSimpleIIRFilter*& filter, float a);
    static void DestroyInstance(CSimpleIIRFilter* filter) { delete filter; }

    explicit CSimpleIIRFilter(float a);

private:
    float previousOutput = 0.0f;
    float pole;
    float gain;
};

// The slot order is the interface's.
class CEqIf
{
public:
    virtual void processInterleaved(const float* input, float* output, int32_t frames) = 0;
    virtual void processChannels(const float* const* input, float* const* output, int32_t frames) = 0;
    virtual int32_t setParameters(float frequency, float gain, float q) = 0;
    virtual int32_t getParameters(float* frequency, float* gain, float* q) = 0;
    virtual int32_t getType() = 0;
    virtual void reset() = 0;

protected:
    ~CEqIf() = default;
};

class CEQ : public CEqIf
{
public:
    enum Type : int32_t
    {
        kLowShelf = 0,
        kHighShelf = 1,
        kPeak = 2,
        kLowPass = 3,
        kHighPass = 4,
        kPeakWithoutDirect = 5,
        kOnePoleLowPass = 6
    };

    void processInterleaved(const float* input, float* output, int32_t frames) override;
    void processChannels(const float* const* input, float* const* output, int32_t frames) override;
    int32_t setParameters(float frequency, float gain, float q) override;
    int32_t getParameters(float* frequency, float* gain, float* q) override;
    int32_t getType() override { return type; }
    void reset() override;
    virtual ~CEQ();

    // 1000001 when the band cannot be made (no channels, no rate, no memory).
    static int32_t CreateInstance(CEQ*& eq, int32_t sampleRate, int32_t channels, int32_t type);
    static void DestroyInstance(CEQ* eq) { delete eq; }

    bool isBypassed() const { return bypass != 0; }

private:
    CEQ(int32_t sampleRate, int32_t channels, int32_t type, float* state);
    void design();

    int32_t channels;
    int32_t type;
    float sampleRate;
    float* x1; // four arrays of one value per channel, in one block
    float* x2;
    float* y1;
    float* y2;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float frequency, gain = 0.0f, q = 1.0f;
    float targetFrequency, targetGain = 0.0f, targetQ = 1.0f;
    int32_t dirty;
    int32_t bypass = 1;
};
