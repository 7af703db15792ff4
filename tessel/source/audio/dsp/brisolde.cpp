#include "audio/dsp/brisolde.h"

#include "audio/dsp/modulefactory.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{

BrisoldeGeneric gBrisolde;

void copySamples(int32 n, const float* source, float* destination) QUIVRA_NONBLOCKING
{
    if (n > 0 && source != destination)
        std::memmove(destination, source, static_cast<std::size_t>(n) * sizeof(float));
}

// The loops work in blocks of a fixed width with the tail done one by one,
// so that -O2's vectoriser (which adds no epilogues) takes the blocks. Every
// sample is computed exactly as the one-by-one rule computes it; a block
// reads its sources before it writes, which is the rule's result as long as
// no destination overlaps a source other than by being it.
constexpr int32 kLanes = 8;

bool overlapsApart(const float* a, const float* b, int32 n) QUIVRA_NONBLOCKING
{
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    const auto bytes = static_cast<std::uintptr_t>(n) * sizeof(float);
    return x != y && x < y + bytes && y < x + bytes;
}

bool anyApart(const float* const* many, int32 count, const float* one, int32 n) QUIVRA_NONBLOCKING
{
    for (int32 k = 0; k < count; ++k)
        if (overlapsApart(many[k], one, n)) return true;
    return false;
}

// destination (=, or += with `add`) gain x (sources[0] + sources[1] + ...).
template <bool add>
void mix(int32 n, const float* const* sources, float* destination, int32 count, float gain) QUIVRA_NONBLOCKING
{
    int32 i = 0;
    if (!anyApart(sources, count, destination, n))
        for (; i + kLanes <= n; i += kLanes)
        {
            float sum[kLanes] = {};
            for (int32 k = 0; k < count; ++k)
            {
                const float* s = sources[k] + i;
                for (int32 j = 0; j < kLanes; ++j)
                    sum[j] += s[j];
            }
            float* d = destination + i;
            for (int32 j = 0; j < kLanes; ++j)
                d[j] = add ? d[j] + gain * sum[j] : gain * sum[j];
        }
    for (; i < n; ++i)
    {
        float sum = 0.0f;
        for (int32 k = 0; k < count; ++k)
            sum += sources[k][i];
        destination[i] = add ? destination[i] + gain * sum : gain * sum;
    }
}

// Every destination (=, or += with `add`) gain x source.
template <bool add>
void fan(int32 n, const float* source, float* const* destinations, int32 count, float gain) QUIVRA_NONBLOCKING
{
    int32 i = 0;
    if (!anyApart(destinations, count, source, n))
        for (; i + kLanes <= n; i += kLanes)
        {
            float y[kLanes];
            for (int32 j = 0; j < kLanes; ++j)
                y[j] = gain * source[i + j];
            for (int32 k = 0; k < count; ++k)
            {
                float* d = destinations[k] + i;
                for (int32 j = 0; j < kLanes; ++j)
                    d[j] = add ? d[j] + y[j] : y[j];
            }
        }
    for (; i < n; ++i)
    {
        const float y = gain * source[i];
        for (int32 k = 0; k < count; ++k)
            destinations[k][i] = add ? destinations[k][i] + y : y;
    }
}

} // namespace

Brisolde& Brisolde::instance() QUIVRA_NONBLOCKING
{
    if (BaseModule* module = ModuleSlots::get(ModuleSlots::kAudioPrimitives))
        return *static_cast<Brisolde*>(module);
    return gBrisolde;
}

void BrisoldeGeneric::release()
{
    // The process-wide instance is never destroyed by its users.
    if (this != &gBrisolde) delete this;
}

bool BrisoldeGeneric::copyScaledWithPeak(int32 n, const float* source, float* destination, float* peak,
                                         float gain) QUIVRA_NONBLOCKING
{
    // `running < a ? a : running` is std::max(running, a). Each lane starts
    // from the running peak and only takes values above it, so folding the
    // lanes gives what the one-by-one loop gives, NaN samples passed over.
    float running = *peak;
    int32 i = 0;
    if (!overlapsApart(source, destination, n))
    {
        float lanes[kLanes];
        for (int32 j = 0; j < kLanes; ++j)
            lanes[j] = running;
        for (; i + kLanes <= n; i += kLanes)
            for (int32 j = 0; j < kLanes; ++j)
            {
                const float y = gain * source[i + j];
                destination[i + j] = y;
                const float a = std::fabs(y);
                lanes[j] = lanes[j] < a ? a : lanes[j];
            }
        for (int32 j = 0; j < kLanes; ++j)
            running = running < lanes[j] ? lanes[j] : running;
    }
    for (; i < n; ++i)
    {
        const float y = gain * source[i];
        destination[i] = y;
        const float a = std::fabs(y);
        running = running < a ? a : running;
    }
    *peak = running;
    return true;
}

bool BrisoldeGeneric::ringTransfer(int32 n, const float* input, float* output, float* ring, int32 ringSize,
                                   int32 writePosition, int32 readPosition) QUIVRA_NONBLOCKING
{
    if (ringSize < 1) return false;
    int32 w = ((writePosition % ringSize) + ringSize) % ringSize;
    int32 r = ((readPosition % ringSize) + ringSize) % ringSize;
    // The block writes all its samples before it reads any. That matches the
    // per-sample rule unless a read meets a position the rule writes only
    // later in the block, which happens `ahead` samples on: blocks stay that
    // short. Equal positions read what was just written, as the rule does.
    int32 done = 0;
    while (done < n)
    {
        int32 length = std::min({n - done, ringSize - w, ringSize - r});
        const int32 ahead = (r - w + ringSize) % ringSize;
        if (ahead > 0) length = std::min(length, ahead);
        copySamples(length, input + done, ring + w);
        copySamples(length, ring + r, output + done);
        done += length;
        w = (w + length) % ringSize;
        r = (r + length) % ringSize;
    }
    return true;
}

bool BrisoldeGeneric::fillAlternating(int32 n, float* buffer, float value) QUIVRA_NONBLOCKING
{
    if (n <= 0) return true;
    if (value == 0.0f)
    {
        std::memset(buffer, 0, static_cast<std::size_t>(n) * sizeof(float));
        return true;
    }
    for (int32 i = 0; i < n; ++i)
        buffer[i] = (i & 1) ? -value : value;
    return true;
}

bool BrisoldeGeneric::copyScaled(int32 n, const float* source, float* destination,
                                 float gain) QUIVRA_NONBLOCKING
{
    if (gain == 1.0f)
    {
        copySamples(n, source, destination);
        return true;
    }
    float* const one[1] = {destination};
    fan<false>(n, source, one, 1, gain);
    return true;
}

bool BrisoldeGeneric::fanOut(int32 n, const float* source, float* const* destinations, int32 count,
                             float gain) QUIVRA_NONBLOCKING
{
    // The source is read before it is written, so a destination may be the
    // source.
    fan<false>(n, source, destinations, count, gain);
    return true;
}

bool BrisoldeGeneric::mixDown(int32 n, const float* const* sources, float* destination, int32 count,
                              float gain) QUIVRA_NONBLOCKING
{
    mix<false>(n, sources, destination, count, gain);
    return true;
}

bool BrisoldeGeneric::addScaled(int32 n, const float* source, float* destination,
                                float gain) QUIVRA_NONBLOCKING
{
    float* const one[1] = {destination};
    fan<true>(n, source, one, 1, gain);
    return true;
}

bool BrisoldeGeneric::addFanOut(int32 n, const float* source, float* const* destinations, int32 count,
                                float gain) QUIVRA_NONBLOCKING
{
    fan<true>(n, source, destinations, count, gain);
    return true;
}

bool BrisoldeGeneric::addMixDown(int32 n, const float* const* sources, float* destination, int32 count,
                                 float gain) QUIVRA_NONBLOCKING
{
    if (count < 1) return true;
    mix<true>(n, sources, destination, count, gain);
    return true;
}

bool BrisoldeGeneric::addAlternating(int32 n, float* buffer, float value) QUIVRA_NONBLOCKING
{
    if (value == 0.0f) return true;
    for (int32 i = 0; i < n; ++i)
        buffer[i] += (i & 1) ? -value : value;
    return true;
}

bool BrisoldeGeneric::exceeds(int32 n, const float* buffer, float threshold) QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < n; ++i)
        if (std::fabs(buffer[i]) > threshold) return true;
    return false;
}

bool BrisoldeGeneric::copy(int32 n, const float* source, float* destination) QUIVRA_NONBLOCKING
{
    copySamples(n, source, destination);
    return true;
}
