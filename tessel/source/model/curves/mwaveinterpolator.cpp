/*
 * Turns two dragged points into a repeating wave or a power-law arc. The recalculate methods
 * derive amplitude, line coefficients or factor from the points, and wave or calculate then works
 * from those stored numbers, so a moved point changes the height only after recalculate.
 * Evaluation gives 0 while there are no points.
 */
#include "model/curves/mwaveinterpolator.h"

#include <cmath>

CM_IMPLEMENT_ABSTRACT_CLASS(MWaveInterpolator, MInterpolator, 0);
CM_IMPLEMENT_CLASS(MSineInterpolator, MWaveInterpolator, 0);
CM_IMPLEMENT_CLASS(MTriangleInterpolator, MWaveInterpolator, 0);
CM_IMPLEMENT_CLASS(MSquareInterpolator, MWaveInterpolator, 0);
CM_IMPLEMENT_CLASS(MParabolaInterpolator, MInterpolator, 0);

namespace
{

// Curves drawn before keep their shape with this value, not the full 2 pi.
constexpr double kTwoPi = 6.283185307;

} // namespace

// ---------------------------------------------------------------------------
// Wave base

bool MWaveInterpolator::takeAmplitude()
{
    if (countPoints() != 2) return false;
    if (period == 0.0) period = 80.0;
    // The distance ignores which point is higher: y values 3 and -1 give 4 in either order.
    amplitude = std::fabs(points.point(0).y - points.point(1).y);
    return true;
}

void MWaveInterpolator::recalculate()
{
    if (takeAmplitude()) MInterpolator::recalculate();
}

void MWaveInterpolator::scalePeriod(double factor)
{
    // Both are scaled so that phase / period stays the same: 80 and 20 with factor 2 become 160
    // and 40, still a quarter cycle.
    period *= factor;
    phase *= factor;
}

void MWaveInterpolator::shiftPhase(double delta)
{
    phase += delta;
}

void MWaveInterpolator::setPeriod(double newPeriod)
{
    // Written as a negation so that NaN is refused too.
    if (!(newPeriod > 0.0)) return;
    // Needs the old period, so it runs before the assignment: phase 20 of 80 becomes 10 of 40.
    if (period > 0.0) phase = phase / period * newPeriod;
    period = newPeriod;
}

void MWaveInterpolator::setWidth(double newWidth)
{
    width = newWidth;
    recalculate();
}

// ---------------------------------------------------------------------------
// Kinds

double MSineInterpolator::wave(double x) const QUIVRA_NONBLOCKING
{
    if (period == 0.0 || countPoints() == 0) return 0.0;
    return amplitude * std::sin(cyclePosition(x) / period * kTwoPi);
}

void MTriangleInterpolator::recalculate()
{
    if (!takeAmplitude()) return;
    // Line through (a, b) and (c, d). With width 0.5, period 80 and amplitude 2, the rise gets
    // slope 0.05 and intercept 0, the fall slope -0.05 and intercept 4.
    auto lineThrough = [](double a, double b, double c, double d, double& slope, double& intercept)
    {
        slope = (d - b) / (c - a);
        intercept = b - a * slope;
    };
    const double rise = width * period;
    // A rise of almost no length would divide by almost 0, so it becomes flat at 0.
    if (width > 0.0001)
        lineThrough(0.0, 0.0, rise, amplitude, riseSlope, riseIntercept);
    else
        riseSlope = riseIntercept = 0.0;
    lineThrough(rise, amplitude, period, 0.0, fallSlope, fallIntercept);
    MInterpolator::recalculate();
}

void MTriangleInterpolator::scalePeriod(double factor)
{
    MWaveInterpolator::scalePeriod(factor);
    recalculate();
}

void MTriangleInterpolator::shiftPhase(double delta)
{
    MWaveInterpolator::shiftPhase(delta);
    recalculate();
}

void MTriangleInterpolator::setPeriod(double newPeriod)
{
    MWaveInterpolator::setPeriod(newPeriod);
    recalculate();
}

double MTriangleInterpolator::wave(double x) const QUIVRA_NONBLOCKING
{
    if (period == 0.0 || countPoints() == 0) return 0.0;
    const double c = cyclePosition(x);
    double t = c - std::trunc(c / period) * period;
    // trunc rounds towards 0, so positions before the cycle start leave a negative rest: -10 with
    // period 80 becomes 70.
    if (t < 0.0) t += period;
    return t / period <= width ? t * riseSlope + riseIntercept : t * fallSlope + fallIntercept;
}

double MSquareInterpolator::wave(double x) const QUIVRA_NONBLOCKING
{
    if (period == 0.0 || countPoints() == 0) return 0.0;
    const double r = cyclePosition(x) / period;
    const double f = r - std::trunc(r);
    if (f >= 0.0) return f < width ? amplitude : -amplitude;
    return f >= -width ? -amplitude : amplitude;
}

// ---------------------------------------------------------------------------
// Parabola

void MParabolaInterpolator::recalculate()
{
    const int32 count = countPoints();
    if (count == 1)
    {
        factor = 1.0;
        MInterpolator::recalculate();
        return;
    }
    if (count != 2) return;
    const MPoint& p0 = points.point(0);
    const MPoint& p1 = points.point(1);
    const double d = std::fabs(p1.x - p0.x);
    if (d == 0.0) return;
    // The root shape wants an exponent of at most 1, the other shape one above 1; a mismatch is
    // turned into its reciprocal, such as 2 into 0.5. Zero has none.
    if ((exponent > 1.0) == rootShape && exponent != 0.0) exponent = 1.0 / exponent;
    // Points (0, 0) and (4, 8) with exponent 2 give 8 / 16 = 0.5.
    factor = std::fabs(p1.y - p0.y) / std::pow(d, exponent);
    if (p0.x > p1.x) factor = -factor;
    MInterpolator::recalculate();
}

double MParabolaInterpolator::calculate(double x) QUIVRA_NONBLOCKING
{
    if (countPoints() == 0) return 0.0;
    // Without fabs, a fractional exponent would give NaN left of the first point.
    return factor * std::pow(std::fabs(x - points.point(0).x), exponent);
}

void MParabolaInterpolator::setRootShape(bool on)
{
    if (on == rootShape) return;
    rootShape = on;
    recalculate();
}

void MParabolaInterpolator::setExponent(double value)
{
    exponent = value;
    // May replace the value just set: 3 in the root shape becomes 1/3.
    recalculate();
}
