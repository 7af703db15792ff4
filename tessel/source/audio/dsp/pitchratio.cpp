#include "audio/dsp/pitchratio.h"

#include <cmath>

namespace
{

constexpr double kPitchSemitoneUp = 1.0594630943592953;
constexpr double kPitchSemitoneDown = 0.9438743126816935;
constexpr double kPitchSemitoneUpperLimit = 1.0297315471796478;
constexpr double kPitchSemitoneLowerLimit = 0.9719371563408468;
constexpr double kPitchCentUp = 1.0005777895065548;
constexpr double kPitchCentDown = 0.9994225441413808;
constexpr double kPitchCentUpperLimit = 1.0002888947532775;
constexpr double kPitchCentLowerLimit = 0.9997112720706904;

double pitchSteps(int32 count, double up, double down)
{
    double ratio = 1.0;
    if (count < 0)
        for (int32 i = 0; i > count; --i)
            ratio *= down;
    else
        for (int32 i = 0; i < count; ++i)
            ratio *= up;
    return ratio;
}

// Brings `ratio` within the limits one step at a time; the steps taken.
int32 pitchCount(double& ratio, double upper, double lower, double up, double down)
{
    int32 count = 0;
    while (ratio > upper)
    {
        ratio *= down;
        ++count;
    }
    while (ratio < lower)
    {
        ratio *= up;
        --count;
    }
    return count;
}

bool pitchUsable(double ratio)
{
    return std::isfinite(ratio) && ratio > 0.0;
}

} // namespace

double semitonesToRatio(int32 semitones)
{
    return pitchSteps(semitones, kPitchSemitoneUp, kPitchSemitoneDown);
}

double centsToRatio(int32 cents)
{
    return pitchSteps(cents, kPitchCentUp, kPitchCentDown);
}

int32 ratioToSemitones(double ratio)
{
    if (!pitchUsable(ratio)) return 0;
    return pitchCount(ratio, kPitchSemitoneUpperLimit, kPitchSemitoneLowerLimit, kPitchSemitoneUp,
                      kPitchSemitoneDown);
}

int32 ratioToCents(double ratio)
{
    if (!pitchUsable(ratio)) return 0;
    pitchCount(ratio, kPitchSemitoneUpperLimit, kPitchSemitoneLowerLimit, kPitchSemitoneUp, kPitchSemitoneDown);
    return pitchCount(ratio, kPitchCentUpperLimit, kPitchCentLowerLimit, kPitchCentUp, kPitchCentDown);
}

double ratioFromSemitonesAndCents(int32 semitones, int32 cents)
{
    return semitonesToRatio(semitones) * centsToRatio(cents);
}
