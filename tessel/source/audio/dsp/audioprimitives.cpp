/*
 * Zeroes and copies float sample blocks, doing nothing for null pointers or frame counts below
 * one.
 */
#include "audio/dsp/audioprimitives.h"

#include <cstddef>
#include <cstring>

void AudioPrimitives::clear(int32 frames, float* block, int32) QUIVRA_NONBLOCKING
{
    // All-zero bytes read as 0.0f.
    if (block && frames > 0) std::memset(block, 0, static_cast<std::size_t>(frames) * sizeof(float));
}

void AudioPrimitives::copy(int32 frames, const float* source, float* destination) QUIVRA_NONBLOCKING
{
    // Blocks may partly overlap, which memcpy would not allow.
    if (source && destination && frames > 0 && source != destination)
        std::memmove(destination, source, static_cast<std::size_t>(frames) * sizeof(float));
}
