#include "audio/dsp/brisolde.h"

#include "audio/dsp/modulefactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

BrisoldeGeneric gBrisolde;

void copySamples(int32 n, const float* source, float* destination) QUIVRA_NONBLOCKING
{
    if (n > 0 && source != destination)
        std::memmove(destination, source, static_cast<std::size_t>(n) * sizeof(float));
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
    float running = *peak;
    for (int32 i = 0; i < n; ++i)
    {
        const float y = gain * source[i];
        destination[i] = y;
        running = std::max(running, std::fabs(y));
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
    for (int32 i = 0; i < n; ++i)
        destination[i] = gain * source[i];
    return true;
}

bool BrisoldeGeneric::fanOut(int32 n, const float* source, float* const* destinations, int32 count,
                             float gain) QUIVRA_NONBLOCKING
{
    // The source is read once per sample, so a destination may be the source.
    for (int32 i = 0; i < n; ++i)
    {
        const float y = gain * source[i];
        for (int32 k = 0; k < count; ++k)
            destinations[k][i] = y;
    }
    return true;
}

bool BrisoldeGeneric::mixDown(int32 n, const float* const* sources, float* destination, int32 count,
                              float gain) QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int32 k = 0; k < count; ++k)
            sum += sources[k][i];
        destination[i] = gain * sum;
    }
    return true;
}

bool BrisoldeGeneric::addScaled(int32 n, const float* source, float* destination,
                                float gain) QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < n; ++i)
        destination[i] += gain * source[i];
    return true;
}

bool BrisoldeGeneric::addFanOut(int32 n, const float* source, float* const* destinations, int32 count,
                                float gain) QUIVRA_NONBLOCKING
{
    for (int32 i = 0; i < n; ++i)
    {
        const float y = gain * source[i];
        for (int32 k = 0; k < count; ++k)
            destinations[k][i] += y;
    }
    return true;
}

bool BrisoldeGeneric::addMixDown(int32 n, const float* const* sources, float* destination, int32 count,
                                 float gain) QUIVRA_NONBLOCKING
{
    if (count < 1) return true;
    for (int32 i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int32 k = 0; k < count; ++k)
            sum += sources[k][i];
        destination[i] += gain * sum;
    }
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
