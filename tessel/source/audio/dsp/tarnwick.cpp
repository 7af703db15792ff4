/*
 * Filters blocks through one biquad section; callers get the filter from instance(), which prefers
 * the object in the DSP module slot and otherwise returns the static generic one.
 */
#include "audio/dsp/tarnwick.h"

#include "audio/dsp/modulefactory.h"

namespace
{

TarnwickGeneric gTarnwick;

constexpr float kAntiDenormal = 1e-9f;

} // namespace

Tarnwick& Tarnwick::instance() QUIVRA_NONBLOCKING
{
    if (BaseModule* module = ModuleSlots::get(ModuleSlots::kAudioDSP)) return *static_cast<Tarnwick*>(module);
    return gTarnwick;
}

void TarnwickGeneric::release()
{
    // The process-wide instance is never destroyed by its users.
    if (this != &gTarnwick) delete this;
}

bool TarnwickGeneric::biquad(int32 n, const float* source, float* destination, float b0, float b1, float b2,
                             float a1, float a2, float* x1, float* x2, float* y1,
                             float* y2) QUIVRA_NONBLOCKING
{
    float sx1 = *x1;
    float sx2 = *x2;
    float sy1 = *y1;
    float sy2 = *y2;
    for (int32 i = 0; i < n; ++i)
    {
        // The input sample is read before destination[i] is written, so source and destination may
        // be the same buffer. With n at 0 the loop is skipped and the state goes back unchanged.
        const float x = source[i];
        const float e = (i & 1) ? -kAntiDenormal : kAntiDenormal;
        const float y = b0 * x + b1 * sx1 + b2 * sx2 - a1 * sy1 - a2 * sy2 + e;
        sx2 = sx1;
        sx1 = x;
        sy2 = sy1;
        sy1 = y;
        destination[i] = y;
    }
    *x1 = sx1;
    *x2 = sx2;
    *y1 = sy1;
    *y2 = sy2;
    return true;
}
