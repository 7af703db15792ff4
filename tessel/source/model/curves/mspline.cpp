/*
 * Fits piecewise cubics through a sorted point list and evaluates them. Recalculation sizes one
 * shared coefficient block and fills four numbers per segment; evaluation finds the segment of x
 * and sums its polynomial. A single segment has no block and is evaluated as a straight line from
 * the points themselves. The natural kind stores its polynomials in the offset from the segment's
 * left point, the constrained kind in x itself, so neither can evaluate the other's store.
 */
#include "model/curves/mspline.h"

#include <algorithm>
#include <cstring>
#include <vector>

CM_IMPLEMENT_CLASS(MSpline, MInterpolator, 0);
CM_IMPLEMENT_CLASS(MFramedSpline, MSpline, 0);
CM_IMPLEMENT_CLASS(MConstrainedSpline, MSpline, 0);

// The copy owns a block of its own, and its cursor restarts at 0.
MSpline::MSpline(const MSpline& other) : MInterpolator(other)
{
    if (other.segmentCount == 0) return;
    segmentCount = other.segmentCount;
    if (!other.cubic) return;
    const auto n = static_cast<size_t>(segmentCount);
    cubic = new double[4 * n];
    std::memcpy(cubic, other.cubic, 4 * n * sizeof(double));
    quadratic = cubic + n;
    linear = quadratic + n;
    constant = linear + n;
}

MSpline::~MSpline()
{
    // The other three pointers lead into this one block, so only cubic is freed.
    delete[] cubic;
}

void MSpline::resizeStore()
{
    const int32 n = std::max(countPoints() - 1, 0);
    // An equal count keeps the block with its old values, which recalculate then overwrites in
    // place.
    if (n == segmentCount) return;
    delete[] cubic;
    cubic = quadratic = linear = constant = nullptr;
    segmentCount = n;
    if (n < 2) return;
    const auto size = static_cast<size_t>(n);
    cubic = new double[4 * size]();
    quadratic = cubic + size;
    linear = quadratic + size;
    constant = linear + size;
}

bool MSpline::getCoefficients(int32 segment, double (&out)[4]) const
{
    if (!cubic || segment < 0 || segment >= segmentCount) return false;
    out[0] = cubic[segment];
    out[1] = quadratic[segment];
    out[2] = linear[segment];
    out[3] = constant[segment];
    return true;
}

void MSpline::recalculate()
{
    resizeStore();
    const int32 n = segmentCount;
    if (n > 1 && countPoints() == n + 1)
    {
        segmentHint = 0;
        auto x = [&](int32 i) { return points.point(i).x; };
        auto y = [&](int32 i) { return points.point(i).y; };
        if (n == 2)
        {
            // Only the middle second derivative m1 is unknown, the outer ones being 0. Points
            // (0,0), (1,1), (2,0) give m1 = -3, then quadratic 0 and -1.5, linear 1.5 and 0, cubic
            // -0.5 and 0.5.
            const double h0 = x(1) - x(0);
            const double h1 = x(2) - x(1);
            const double m1 = 3.0 * ((y(2) - y(1)) / h1 - (y(1) - y(0)) / h0) / (x(2) - x(0));
            quadratic[0] = 0.0;
            quadratic[1] = m1 / 2.0;
            linear[0] = (y(1) - y(0)) / h0 - h0 * quadratic[1] / 3.0;
            linear[1] = (y(2) - y(1)) / h1 - 2.0 * h1 * quadratic[1] / 3.0;
            cubic[0] = quadratic[1] / (3.0 * h0);
            cubic[1] = -quadratic[1] / (3.0 * h1);
            constant[0] = y(0);
            constant[1] = y(1);
        }
        else
        {
            // Tridiagonal system for the inner second derivatives, by forward
            // elimination and back substitution; M0 = Mn = 0.
            const auto size = static_cast<size_t>(n);
            // u holds the pivots, l the multipliers, r the right-hand side and m the second
            // derivatives, whose zero fill supplies both ends. Neighbouring points with equal x
            // would make an h of 0 and divide by it.
            std::vector<double> h(size), u(size), l(size), r(size), m(size + 1, 0.0);
            for (int32 i = 0; i < n; ++i)
                h[i] = x(i + 1) - x(i);
            u[1] = 2.0 * (h[0] + h[1]);
            r[1] = 6.0 * (y(2) - y(1)) / h[1] - 6.0 * (y(1) - y(0)) / h[0];
            for (int32 i = 2; i < n; ++i)
            {
                l[i - 1] = h[i - 1] / u[i - 1];
                u[i] = 2.0 * (h[i - 1] + h[i]) - l[i - 1] * h[i - 1];
                r[i] =
                    6.0 * (y(i + 1) - y(i)) / h[i] - 6.0 * (y(i) - y(i - 1)) / h[i - 1] - l[i - 1] * r[i - 1];
            }
            m[n - 1] = r[n - 1] / u[n - 1];
            for (int32 i = n - 2; i >= 1; --i)
                m[i] = (r[i] - h[i] * m[i + 1]) / u[i];
            for (int32 i = 0; i < n; ++i)
            {
                cubic[i] = (m[i + 1] - m[i]) / (6.0 * h[i]);
                quadratic[i] = m[i] / 2.0;
                linear[i] = (y(i + 1) - y(i)) / h[i] - h[i] / 6.0 * (2.0 * m[i] + m[i + 1]);
                constant[i] = y(i);
            }
        }
    }
    // Comes last so that whoever hears the announced change finds the new coefficients in place.
    MInterpolator::recalculate();
}

int32 MSpline::segmentOf(double x, int32& hint) const QUIVRA_NONBLOCKING
{
    const int32 n = segmentCount;
    // Points changed without recalculate: stay inside the store.
    if (countPoints() != n + 1) return std::clamp(hint, 0, std::min(n, countPoints()) - 1);
    // A hint of n would name the last point, which starts no segment, so it goes back to n - 1.
    if (x > points.point(n).x)
        hint = n - 1;
    else if (findSegment(x, hint) && hint >= n)
        hint = n - 1;
    return hint;
}

// Reads the points directly, so a moved point shows here even before recalculate.
double MSpline::line(double x) const QUIVRA_NONBLOCKING
{
    if (countPoints() < 2) return x;
    const MPoint& a = points.point(0);
    const MPoint& b = points.point(1);
    const double slope = (b.y - a.y) / (b.x - a.x);
    return x * slope + (a.y - a.x * slope);
}

double MSpline::calculate(double x, int32& hint) QUIVRA_NONBLOCKING
{
    if (segmentCount <= 0 || countPoints() == 0) return x;
    if (segmentCount == 1) return line(x);
    const int32 i = segmentOf(x, hint);
    // For (0,0), (1,1), (2,0), x = 1.5 gives i = 1, t = 0.5 and the value 0.6875.
    const double t = x - points.point(i).x;
    return ((t * cubic[i] + quadratic[i]) * t + linear[i]) * t + constant[i];
}

// The limits also apply to the plain x that MSpline returns for a curve without segments.
double MFramedSpline::calculate(double x, int32& hint) QUIVRA_NONBLOCKING
{
    const double value = MSpline::calculate(x, hint);
    if (value < yMin) return yMin;
    if (value > yMax) return yMax;
    return value;
}

void MConstrainedSpline::recalculate()
{
    resizeStore();
    const int32 n = segmentCount;
    if (n > 1 && countPoints() == n + 1)
    {
        segmentHint = 0;
        const auto size = static_cast<size_t>(n);
        std::vector<double> h(size), d(size), slope(size + 1);
        for (int32 i = 0; i < n; ++i)
        {
            h[i] = points.point(i + 1).x - points.point(i).x;
            d[i] = points.point(i + 1).y - points.point(i).y;
        }
        // A flat point at every turn and every flat step, else the harmonic
        // mean of the neighbouring slopes.
        for (int32 i = 1; i < n; ++i)
            slope[i] = d[i - 1] != 0.0 && d[i] != 0.0 && d[i - 1] * d[i] >= 0.0
                           ? 2.0 / (h[i] / d[i] + h[i - 1] / d[i - 1])
                           : 0.0;
        // These end slopes make the second derivative 0 at both outer points. Points (0,0), (1,1),
        // (2,4) give the inner slope 2 / (1/3 + 1) = 1.5 and end slopes 0.75 and 3.75.
        slope[0] = 1.5 * d[0] / h[0] - 0.5 * slope[1];
        slope[n] = 1.5 * d[n - 1] / h[n - 1] - 0.5 * slope[n - 1];
        for (int32 i = 0; i < n; ++i)
        {
            const double x0 = points.point(i).x;
            const double x1 = points.point(i + 1).x;
            // left and right are the second derivatives at the segment's two ends. linear then
            // makes the cubic rise by d[i] across the segment, and constant puts it through the
            // left point.
            const double left = -2.0 * (slope[i + 1] + 2.0 * slope[i]) / h[i] + 6.0 * d[i] / (h[i] * h[i]);
            const double right = 2.0 * (2.0 * slope[i + 1] + slope[i]) / h[i] - 6.0 * d[i] / (h[i] * h[i]);
            cubic[i] = (right - left) / (6.0 * h[i]);
            quadratic[i] = (x1 * left - x0 * right) / (2.0 * h[i]);
            linear[i] =
                (d[i] - quadratic[i] * (x1 * x1 - x0 * x0) - cubic[i] * (x1 * x1 * x1 - x0 * x0 * x0)) / h[i];
            constant[i] =
                points.point(i).y - linear[i] * x0 - quadratic[i] * x0 * x0 - cubic[i] * x0 * x0 * x0;
        }
    }
    // Bypasses MSpline::recalculate, which would overwrite the store with natural coefficients.
    MInterpolator::recalculate();
}

double MConstrainedSpline::calculate(double x, int32& hint) QUIVRA_NONBLOCKING
{
    if (segmentCount <= 0 || countPoints() == 0) return x;
    if (segmentCount == 1) return line(x);
    const int32 i = segmentOf(x, hint);
    // Tested after the segment search, so the hint moves even for an x outside the frame.
    if (x > xMax) return yMax;
    if (x < xMin) return yMin;
    return ((x * cubic[i] + quadratic[i]) * x + linear[i]) * x + constant[i];
}
