#pragma once
// Smooth curves through their points: the natural cubic spline, the same
// clamped to the y range, and the constrained cubic spline that never
// overshoots between points. `recalculate` computes one cubic per segment
// into a store that is reallocated only when the number of points changes;
// evaluation reads it (see minterpolator.h on hints and threads).

#include "model/curves/minterpolator.h"

class MSpline : public MInterpolator
{
    CM_DECLARE_CLASS(MSpline, MInterpolator)

    MSpline() = default;
    // Copies the coefficients too, so a copy evaluates at once.
    MSpline(const MSpline& other);
    MSpline& operator=(const MSpline&) = delete;
    ~MSpline() override;

    double calculate(double x) override { return calculate(x, segmentHint); }
    void recalculate() override;
    double calculate(double x, int32& hint) QUIVRA_NONBLOCKING override;

    int32 getSegmentCount() const { return segmentCount; }
    // The coefficients of a segment (cubic, quadratic, linear, constant);
    // false outside 0..segmentCount-1 or without a store.
    bool getCoefficients(int32 segment, double (&out)[4]) const;
    // The store's address: it changes only with the number of segments.
    const double* getStore() const { return cubic; }

protected:
    // Makes the store fit count - 1 segments.
    void resizeStore();
    // The segment of x: beyond the last point the last segment, before the
    // first the first.
    int32 segmentOf(double x, int32& hint) const QUIVRA_NONBLOCKING;
    // The line through points 0 and 1.
    double line(double x) const QUIVRA_NONBLOCKING;

    double* cubic = nullptr;
    double* quadratic = nullptr;
    double* linear = nullptr;
    double* constant = nullptr;
    int32 segmentCount = 0;
    int32 segmentHint = 0;
};

class MFramedSpline : public MSpline
{
    CM_DECLARE_CLASS(MFramedSpline, MSpline)

    MFramedSpline() = default;
    MFramedSpline(const MFramedSpline& other) = default;

    using MSpline::calculate;
    double calculate(double x) override { return calculate(x, segmentHint); }
    double calculate(double x, int32& hint) QUIVRA_NONBLOCKING override;
};

class MConstrainedSpline : public MSpline
{
    CM_DECLARE_CLASS(MConstrainedSpline, MSpline)

    MConstrainedSpline() = default;
    MConstrainedSpline(const MConstrainedSpline& other) = default;

    using MSpline::calculate;
    double calculate(double x) override { return calculate(x, segmentHint); }
    void recalculate() override;
    double calculate(double x, int32& hint) QUIVRA_NONBLOCKING override;
};
