#include "audio/dsp/menvelopefollower.h"

#include <cmath>

namespace
{

float coefficientFor(int32 samples)
{
    // ln of the float nearest 0.01, in double: a count of n leaves exactly
    // that float's share of a step after n samples.
    if (samples == 0) return 0.0f;
    static const double kLogOnePercent = std::log(static_cast<double>(0.01f));
    return static_cast<float>(std::exp(kLogOnePercent / static_cast<double>(samples)));
}

} // namespace

void mEnvelopeFollower::setTimes(int32 attackSamples, int32 releaseSamples)
{
    attackCoefficient = coefficientFor(attackSamples);
    releaseCoefficient = coefficientFor(releaseSamples);
}
