#pragma once
// Float block primitives the engine's operators use.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

struct AudioPrimitives
{
    static void clear(int32 frames, float* block, int32 /*stride*/ = 0) QUIVRA_NONBLOCKING;
    static void copy(int32 frames, const float* source, float* destination) QUIVRA_NONBLOCKING;
};
