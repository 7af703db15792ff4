// Fades and volume curves are evaluated on the audio side: the hinted
// evaluation of every kind runs under the realtime sanitizer's checks, with
// hints that walk forward and with hints of the caller's own.

#include "model/curves/mspline.h"
#include "model/curves/mwaveinterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Everything in here runs under the realtime checks, so the curves are built and filled by the
// caller beforehand.
double evaluateAll(const std::vector<MInterpolator*>& curves, int32 count) QUIVRA_NONBLOCKING
{
    double sum = 0.0;
    for (MInterpolator* curve : curves)
    {
        int32 hint = 0;
        // The positions run from -0.5 to just under 1.5, so they also cover the stretches before
        // the first point at 0 and after the last at 1.
        for (int32 i = 0; i < count; ++i)
            sum += curve->calculate(-0.5 + 2.0 * i / count, hint);
        int32 jumping = 0;
        // Starts at 1.5 with a hint of 0 and walks backwards seven steps at a time, so the hint
        // begins far from the right place.
        for (int32 i = count; i > 0; i -= 7)
            sum += curve->calculate(-0.5 + 2.0 * i / count, jumping);
    }
    return sum;
}

} // namespace

TEST(CurvesRealtime, HintedEvaluationNeitherAllocatesNorLocks)
{
    std::vector<MInterpolator*> curves = {new MConstantInterpolator(0.5),
                                          new MLinearInterpolator,
                                          new MStepInterpolator,
                                          new MPowerInterpolator,
                                          new MEqualPowerInterpolator,
                                          new MSpline,
                                          new MFramedSpline,
                                          new MConstrainedSpline,
                                          new MSineInterpolator,
                                          new MTriangleInterpolator,
                                          new MSquareInterpolator,
                                          new MParabolaInterpolator};
    for (MInterpolator* curve : curves)
    {
        // These kinds get just two points, the ends of the fade.
        if (curve->isA("MWaveInterpolator") || curve->isA("MParabolaInterpolator"))
        {
            curve->addPoint(MPoint(0.0, 0.0));
            curve->addPoint(MPoint(1.0, 0.8));
        }
        else
        {
            // Nine points at every eighth; the middle one is 0.3 instead of 0.5, so the curve dips
            // between 0.375 and 0.625.
            for (int32 i = 0; i <= 8; ++i)
                curve->addPoint(MPoint(i / 8.0, i == 4 ? 0.3 : i / 8.0));
            if (curve->isA("MPowerInterpolator"))
            {
                // Replaces the nine points with three on y = x * x.
                curve->removeAllPoints();
                curve->addPoint(MPoint(0.0, 0.0));
                curve->addPoint(MPoint(0.5, 0.25));
                curve->addPoint(MPoint(1.0, 1.0));
            }
        }
        curve->recalculate();
    }
    // One infinite or undefined result anywhere makes the whole sum non-finite, so a single check
    // covers every evaluation.
    EXPECT_TRUE(std::isfinite(evaluateAll(curves, 4000)));
    for (MInterpolator* curve : curves)
        curve->releaseRef();
}
