// The channel splitter on 4-wide single-precision vectors, as a module the
// program loads from its own folder. It shares only the interface headers
// with the program and links against nothing of it: the program's generic
// splitter comes in through the create entry and takes every call this code
// does not handle (more than eight outputs, and calls outside the limits the
// vector loops need).
//
// The arithmetic order is fixed so that results are reproducible across
// compilers: the set-up values are computed in long double and rounded to
// float once, the ramp adds 4 x step to a four-lane gain vector before each
// block, and nothing is fused (-ffp-contract=off).

#include "audio/dsp/optchannelsplitter.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>
#include <new>

#define VELMORA_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

// Set by the check entry, before any object is made; create answers null
// until then.
unsigned char moduleUsable = 0;

constexpr int32 kMostOutputs = 8;

enum class Thru
{
    none,   // splitChannels
    scaled, // splitChannelsThru: the thru ramps from its own gain
    plain,  // splitChannelsThruPeak: the thru is the source, and the peak is kept
};

struct SplitCall
{
    int32 frames;
    int32 rampFrames;
    const float* source;
    float* thru;
    float* const* outputs;
    const float* gains;
    const float* steps;
    int32 count;
    float thruGain;
    float thruStep;
    float* peak;
};

// Lanes g - 3s, g - 2s, g - s, g: after the first increment frame k holds
// g + (k + 1) s. With a step of 0 (either sign) every product and sum is
// exact, so single precision gives the same bits without the long double
// round trip, which a short block without a ramp would mostly spend on.
__m128 rampStart(float gain, float step) QUIVRA_NONBLOCKING
{
    if (step == 0.0f) return _mm_setr_ps(gain - 3.0f * step, gain - 2.0f * step, gain - step, gain);
    const long double g = gain, s = step;
    return _mm_setr_ps(static_cast<float>(g - 3.0L * s), static_cast<float>(g - 2.0L * s),
                       static_cast<float>(g - s), gain);
}

__m128 rampIncrement(float step) QUIVRA_NONBLOCKING
{
    if (step == 0.0f) return _mm_set1_ps(4.0f * step);
    return _mm_set1_ps(static_cast<float>(4.0L * static_cast<long double>(step)));
}

// The gain the ramp reaches, rounded once rather than summed.
float rampEnd(float gain, float step, int32 rampFrames) QUIVRA_NONBLOCKING
{
    if (step == 0.0f) return gain + step * static_cast<float>(rampFrames);
    return static_cast<float>(static_cast<long double>(gain) +
                              static_cast<long double>(step) * static_cast<long double>(rampFrames));
}

__m128 magnitude(__m128 x) QUIVRA_NONBLOCKING
{
    return _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
}

// Whether no output and no thru shares a byte with the source block.
// Inlined, as the limits below, so that the call's fields stay where the
// entry put them rather than going through memory.
[[gnu::always_inline]] inline bool apartFromSource(const SplitCall& call, int32 count) QUIVRA_NONBLOCKING
{
    const auto from = reinterpret_cast<std::uintptr_t>(call.source);
    const std::uintptr_t to = from + static_cast<std::uintptr_t>(call.frames) * sizeof(float);
    auto apart = [&](const float* buffer)
    {
        const auto start = reinterpret_cast<std::uintptr_t>(buffer);
        return start >= to || start + static_cast<std::uintptr_t>(call.frames) * sizeof(float) <= from;
    };
    if (call.thru && !apart(call.thru)) return false;
    for (int32 k = 0; k < count; ++k)
        if (!apart(call.outputs[k])) return false;
    return true;
}

// out = x g over the whole blocks of [from, to), kBlocks blocks a pass as
// long as there are that many, then one at a time. The end of the passes is
// worked out before the loop, so that a pass costs one add and one fused
// compare and branch beside its blocks: a bound tested as j + width <= to
// adds an instruction a pass, and a pass of two blocks then no longer issues
// in one cycle. Each block is read, then written, in turn (the compiler
// cannot move a load above a store to a buffer that may be the source):
// stores go up the cache lines in order, and a buffer on the source gets
// what the block by block order gives.
template <int32 kBlocks>
inline void scaleBlocks(float* out, const float* source, __m128 gain, int32 from, int32 to) QUIVRA_NONBLOCKING
{
    constexpr std::ptrdiff_t kWidth = 4 * kBlocks;
    const std::ptrdiff_t passes = from + (to - from) / kWidth * kWidth;
    std::ptrdiff_t j = from;
    for (; j < passes; j += kWidth)
#pragma GCC unroll 8
        for (std::ptrdiff_t b = 0; b < kWidth; b += 4)
            _mm_store_ps(out + j + b, _mm_mul_ps(_mm_load_ps(source + j + b), gain));
    for (; j < to; j += 4)
        _mm_store_ps(out + j, _mm_mul_ps(_mm_load_ps(source + j), gain));
}

// One stream alone: two blocks a pass over stretches that stay in the first
// level cache, where such a pass issues at the pace of the store ports;
// eight a pass over longer ones, which come from the second level and gain
// from fewer passes in flight (measured on a 15-core x86-64 server part:
// four a pass was slower than either there).
inline void scaleStream(float* out, const float* source, __m128 gain, int32 from, int32 to) QUIVRA_NONBLOCKING
{
    constexpr int32 kLongStretch = 2048;
    if (to - from >= kLongStretch)
        scaleBlocks<8>(out, source, gain, from, to);
    else
        scaleBlocks<2>(out, source, gain, from, to);
}

inline void copyBlocks(float* out, const float* source, int32 from, int32 to) QUIVRA_NONBLOCKING
{
    const std::ptrdiff_t passes = from + (to - from) / 8 * 8;
    std::ptrdiff_t j = from;
    for (; j < passes; j += 8)
    {
        _mm_store_ps(out + j, _mm_load_ps(source + j));
        _mm_store_ps(out + j + 4, _mm_load_ps(source + j + 4));
    }
    if (j < to) _mm_store_ps(out + j, _mm_load_ps(source + j));
}

// One body per output count, so that each block is loaded once and stored to
// every output without a loop over outputs at run time (the loops over
// outputs are unrolled: -O2 alone keeps them as loops, with every gain and
// pointer reloaded from the stack). Outputs are written
// from the highest index down, the thru last, each block after its source
// samples were read: any of them may be the source buffer.
//
// Each body is a function of its own that takes the call's arguments in
// registers: the entry tests the limits and jumps on, and a body saves only
// the registers it uses, so that a short call without a ramp costs no more
// than the generic splitter's.
template <int32 N, Thru T, bool Ramp>
[[gnu::noinline]] bool splitBody(int32 n, int32 rampLength, const float* in, float* thruOut, float* const* outs,
                                 const float* startGains, const float* gainSteps, float thruStart, float thruDelta,
                                 float* peakAt) QUIVRA_NONBLOCKING
{
    const SplitCall call{n, rampLength, in, thruOut, outs, startGains, gainSteps, N, thruStart, thruDelta, peakAt};
    constexpr int32 kSlots = N > 0 ? N : 1;
    float* out[kSlots];
    // The gains after the ramp, whether or not a ramp runs: g + s x 0 is not
    // always g (a negative zero start with a positive step turns positive).
    float steady[kSlots];
#pragma GCC unroll 8
    for (int32 k = 0; k < N; ++k)
    {
        out[k] = call.outputs[k];
        if constexpr (Ramp)
            steady[k] = rampEnd(call.gains[k], call.steps[k], call.rampFrames);
        else
            steady[k] = call.gains[k];
    }
    float thruSteady = 0.0f;
    if constexpr (T == Thru::scaled) thruSteady = rampEnd(call.thruGain, call.thruStep, call.rampFrames);
    float running = 0.0f;
    __m128 lanePeak = _mm_setzero_ps();
    if constexpr (T == Thru::plain)
    {
        running = *call.peak;
        lanePeak = _mm_set1_ps(running);
    }

    // The thru of splitChannelsThru ramps even when no output does.
    const int32 rampFrames = Ramp || T == Thru::scaled ? call.rampFrames : 0;
    const int32 blocks = call.frames & ~3;
    const float* source = call.source;
    float* thru = call.thru;

    int32 i = 0;
    // The ramp's vectors are set up only for a ramp that runs: most calls
    // come without one.
    if (rampFrames > 0)
    {
        __m128 gain[kSlots];
        __m128 increment[kSlots];
#pragma GCC unroll 8
        for (int32 k = 0; k < N; ++k)
        {
            const float g = call.gains[k];
            if constexpr (Ramp)
            {
                const float s = call.steps[k];
                gain[k] = rampStart(g, s);
                increment[k] = rampIncrement(s);
            }
            else
            {
                gain[k] = _mm_set1_ps(g);
                increment[k] = _mm_setzero_ps();
            }
        }
        __m128 thruGain = _mm_setzero_ps();
        __m128 thruIncrement = _mm_setzero_ps();
        if constexpr (T == Thru::scaled)
        {
            thruGain = rampStart(call.thruGain, call.thruStep);
            thruIncrement = rampIncrement(call.thruStep);
        }
        for (; i < rampFrames; i += 4)
        {
            const __m128 x = _mm_load_ps(source + i);
            // MAXPS answers its second operand for a NaN: a NaN never wins.
            if constexpr (T == Thru::plain) lanePeak = _mm_max_ps(magnitude(x), lanePeak);
#pragma GCC unroll 8
            for (int32 k = N - 1; k >= 0; --k)
            {
                if constexpr (Ramp) gain[k] = _mm_add_ps(gain[k], increment[k]);
                _mm_store_ps(out[k] + i, _mm_mul_ps(x, gain[k]));
            }
            if constexpr (T == Thru::scaled)
            {
                thruGain = _mm_add_ps(thruGain, thruIncrement);
                _mm_store_ps(thru + i, _mm_mul_ps(x, thruGain));
            }
            else if constexpr (T == Thru::plain)
                _mm_store_ps(thru + i, x);
        }
    }

    __m128 steadyGain[kSlots];
#pragma GCC unroll 8
    for (int32 k = 0; k < N; ++k)
        steadyGain[k] = _mm_set1_ps(steady[k]);
    const __m128 thruSteadyGain = _mm_set1_ps(thruSteady);
    constexpr int32 kStreams = N + (T == Thru::none ? 0 : 1);
    // Several streams apart from the source: the steady phase goes a stretch
    // of frames at a time, output by output, so that the stores run one
    // stream at a time while the stretch of source stays in the first level
    // cache. The bits are the same, and so is the order of writes within each
    // frame (highest output first, the thru last). Several streams with one
    // on the source keep the block by block order; one stream alone goes
    // through in one piece (the scale loop reads each block before writing
    // it, so it may be the source).
    if constexpr (kStreams == 1)
    {
        if constexpr (T == Thru::plain)
            for (int32 j = i; j < blocks; j += 4)
                lanePeak = _mm_max_ps(magnitude(_mm_load_ps(source + j)), lanePeak);
        if constexpr (N == 1)
            scaleStream(out[0], source, steadyGain[0], i, blocks);
        else if constexpr (T == Thru::scaled)
            scaleStream(thru, source, thruSteadyGain, i, blocks);
        else if constexpr (T == Thru::plain)
            copyBlocks(thru, source, i, blocks);
        i = blocks;
    }
    else if (apartFromSource(call, N))
    {
        // 256 bytes of source a stretch, every output's stores written out
        // in full: the loop over blocks of each output would end once a
        // stretch, and its mispredicted exit costs more than a long stretch
        // gains. The part after the last whole stretch goes output by
        // output in loops.
        constexpr int32 kStretch = 64;
        for (; i + kStretch <= blocks; i += kStretch)
        {
            if constexpr (T == Thru::plain)
#pragma GCC unroll 16
                for (int32 j = 0; j < kStretch; j += 4)
                    lanePeak = _mm_max_ps(magnitude(_mm_load_ps(source + i + j)), lanePeak);
#pragma GCC unroll 8
            for (int32 k = N - 1; k >= 0; --k)
#pragma GCC unroll 16
                for (int32 j = 0; j < kStretch; j += 4)
                    _mm_store_ps(out[k] + i + j, _mm_mul_ps(_mm_load_ps(source + i + j), steadyGain[k]));
            if constexpr (T == Thru::scaled)
#pragma GCC unroll 16
                for (int32 j = 0; j < kStretch; j += 4)
                    _mm_store_ps(thru + i + j, _mm_mul_ps(_mm_load_ps(source + i + j), thruSteadyGain));
            else if constexpr (T == Thru::plain)
#pragma GCC unroll 16
                for (int32 j = 0; j < kStretch; j += 4)
                    _mm_store_ps(thru + i + j, _mm_load_ps(source + i + j));
        }
        if constexpr (T == Thru::plain)
            for (int32 j = i; j < blocks; j += 4)
                lanePeak = _mm_max_ps(magnitude(_mm_load_ps(source + j)), lanePeak);
#pragma GCC unroll 8
        for (int32 k = N - 1; k >= 0; --k)
            scaleBlocks<2>(out[k], source, steadyGain[k], i, blocks);
        if constexpr (T == Thru::scaled)
            scaleBlocks<2>(thru, source, thruSteadyGain, i, blocks);
        else if constexpr (T == Thru::plain)
            copyBlocks(thru, source, i, blocks);
        i = blocks;
    }
    for (; i < blocks; i += 4)
    {
        const __m128 x = _mm_load_ps(source + i);
        if constexpr (T == Thru::plain) lanePeak = _mm_max_ps(magnitude(x), lanePeak);
#pragma GCC unroll 8
        for (int32 k = N - 1; k >= 0; --k)
            _mm_store_ps(out[k] + i, _mm_mul_ps(x, steadyGain[k]));
        if constexpr (T == Thru::scaled)
            _mm_store_ps(thru + i, _mm_mul_ps(x, thruSteadyGain));
        else if constexpr (T == Thru::plain)
            _mm_store_ps(thru + i, x);
    }

    if constexpr (T == Thru::plain)
    {
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, lanePeak);
        for (const float lane : lanes)
            if (lane > running) running = lane;
    }

    for (; i < call.frames; ++i)
    {
        const float x = source[i];
        if constexpr (T == Thru::plain)
        {
            const float a = _mm_cvtss_f32(magnitude(_mm_set_ss(x)));
            if (a > running) running = a;
        }
#pragma GCC unroll 8
        for (int32 k = N - 1; k >= 0; --k)
            out[k][i] = x * steady[k];
        if constexpr (T == Thru::scaled)
            thru[i] = x * thruSteady;
        else if constexpr (T == Thru::plain)
            thru[i] = x;
    }
    if constexpr (T == Thru::plain) *call.peak = running;
    return true;
}

// The body for N outputs with the call's fields as its arguments.
template <int32 N, Thru T, bool Ramp>
[[gnu::always_inline]] inline bool bodyFor(const SplitCall& c) QUIVRA_NONBLOCKING
{
    return splitBody<N, T, Ramp>(c.frames, c.rampFrames, c.source, c.thru, c.outputs, c.gains, c.steps, c.thruGain,
                                 c.thruStep, c.peak);
}

template <Thru T, bool Ramp>
[[gnu::always_inline]] inline bool splitCount(const SplitCall& call) QUIVRA_NONBLOCKING
{
    switch (call.count)
    {
    case 0:
        return bodyFor<0, T, Ramp>(call);
    case 1:
        return bodyFor<1, T, Ramp>(call);
    case 2:
        return bodyFor<2, T, Ramp>(call);
    case 3:
        return bodyFor<3, T, Ramp>(call);
    case 4:
        return bodyFor<4, T, Ramp>(call);
    case 5:
        return bodyFor<5, T, Ramp>(call);
    case 6:
        return bodyFor<6, T, Ramp>(call);
    case 7:
        return bodyFor<7, T, Ramp>(call);
    default:
        return bodyFor<8, T, Ramp>(call);
    }
}

// Any step not 0 (a NaN step included) makes every output ramp.
bool anyStep(const float* steps, int32 count) QUIVRA_NONBLOCKING
{
    for (int32 k = 0; k < count; ++k)
        if (steps[k] != 0.0f) return true;
    return false;
}

bool aligned(const void* pointer) QUIVRA_NONBLOCKING
{
    return (reinterpret_cast<std::uintptr_t>(pointer) & 15) == 0;
}

// What the vector loops need: a ramp of whole blocks within the block,
// buffers on 16-byte boundaries and a thru to write. Anything else goes to
// the generic splitter, which handles it, rather than reading or writing past
// the buffers.
[[gnu::always_inline]] inline bool withinLimits(const SplitCall& call, bool withThru) QUIVRA_NONBLOCKING
{
    if (call.frames < 1 || call.rampFrames < 0 || call.rampFrames > call.frames || (call.rampFrames & 3) != 0)
        return false;
    if (!call.source || !aligned(call.source)) return false;
    if (withThru && (!call.thru || !aligned(call.thru))) return false;
    for (int32 k = 0; k < call.count; ++k)
        if (!aligned(call.outputs[k])) return false;
    return true;
}

class OptChannelSplitterPIII final : public OptChannelSplitter
{
public:
    explicit OptChannelSplitterPIII(OptChannelSplitter* genericSplitter) : generic(genericSplitter) {}

    void release() override
    {
        if (generic) generic->release();
        delete this;
    }
    int32 getOptimisation() override { return 1; }
    int32 getReserved() override { return 0; }

    // More than eight outputs go straight on to the generic: the entries do
    // nothing else, so that the forward is the one jump and every other call
    // continues in a body of its own.
    bool splitChannels(int32 n, int32 rampLength, const float* source, float* const* destinations, float* gains,
                       const float* steps, int32 count) QUIVRA_NONBLOCKING override
    {
        if (count > kMostOutputs) [[unlikely]]
            return generic->splitChannels(n, rampLength, source, destinations, gains, steps, count);
        return splitWithin(n, rampLength, source, destinations, gains, steps, count);
    }

    bool splitChannelsThru(int32 n, int32 rampLength, const float* source, float* thru,
                           float* const* destinations, float* gains, const float* steps, int32 count,
                           float thruGain, float thruStep) QUIVRA_NONBLOCKING override
    {
        if (count > kMostOutputs) [[unlikely]]
            return generic->splitChannelsThru(n, rampLength, source, thru, destinations, gains, steps, count,
                                              thruGain, thruStep);
        return splitThruWithin(n, rampLength, source, thru, destinations, gains, steps, count, thruGain,
                               thruStep);
    }

    bool splitChannelsThruPeak(int32 n, int32 rampLength, const float* source, float* thru,
                               float* const* destinations, float* gains, const float* steps, int32 count,
                               float* peak) QUIVRA_NONBLOCKING override
    {
        if (count > kMostOutputs) [[unlikely]]
            return generic->splitChannelsThruPeak(n, rampLength, source, thru, destinations, gains, steps, count,
                                                  peak);
        return splitThruPeakWithin(n, rampLength, source, thru, destinations, gains, steps, count, peak);
    }

private:
    [[gnu::noinline]] bool splitWithin(int32 n, int32 rampLength, const float* source, float* const* destinations,
                                       float* gains, const float* steps, int32 count) QUIVRA_NONBLOCKING
    {
        if (count <= 0) return true;
        const SplitCall call{n, rampLength, source, nullptr, destinations, gains, steps, count, 0.0f, 0.0f, nullptr};
        if (!withinLimits(call, false))
            return generic->splitChannels(n, rampLength, source, destinations, gains, steps, count);
        return anyStep(steps, call.count) ? splitCount<Thru::none, true>(call) : splitCount<Thru::none, false>(call);
    }

    [[gnu::noinline]] bool splitThruWithin(int32 n, int32 rampLength, const float* source, float* thru,
                                           float* const* destinations, float* gains, const float* steps,
                                           int32 count, float thruGain, float thruStep) QUIVRA_NONBLOCKING
    {
        const SplitCall call{n,     rampLength, source, thru, destinations, gains, steps, count < 0 ? 0 : count,
                             thruGain, thruStep, nullptr};
        if (!withinLimits(call, true))
            return generic->splitChannelsThru(n, rampLength, source, thru, destinations, gains, steps, count,
                                              thruGain, thruStep);
        return anyStep(steps, call.count) ? splitCount<Thru::scaled, true>(call) : splitCount<Thru::scaled, false>(call);
    }

    [[gnu::noinline]] bool splitThruPeakWithin(int32 n, int32 rampLength, const float* source, float* thru,
                                               float* const* destinations, float* gains, const float* steps,
                                               int32 count, float* peak) QUIVRA_NONBLOCKING
    {
        const SplitCall call{n, rampLength, source, thru, destinations, gains, steps, count < 0 ? 0 : count,
                             0.0f, 0.0f, peak};
        if (!peak || !withinLimits(call, true))
            return generic->splitChannelsThruPeak(n, rampLength, source, thru, destinations, gains, steps, count,
                                                  peak);
        return anyStep(steps, call.count) ? splitCount<Thru::plain, true>(call) : splitCount<Thru::plain, false>(call);
    }

    // The program's splitter, owned from creation on.
    OptChannelSplitter* const generic;
};

} // namespace

// SSE and SSE2 are part of every x86-64 processor: the check always succeeds
// and answers the interface version.
VELMORA_EXPORT int32 CheckOptChannelSplitter()
{
    moduleUsable = 1;
    return 2;
}

// The second argument is reserved (the program passes 0).
VELMORA_EXPORT BaseModule* CreateOptChannelSplitter(BaseModule* generic, int32 /*argument*/)
{
    if (!moduleUsable || !generic) return nullptr;
    // The generic object is an OptChannelSplitter: BaseModule is its only base.
    return new (std::nothrow) OptChannelSplitterPIII(static_cast<OptChannelSplitter*>(generic));
}
