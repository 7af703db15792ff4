#pragma once
// Repeating shapes and a power-law arc from two points, for the automation
// shape tools: the user drags out two points and the tool changes period,
// phase, width or curvature while dragging. Sine and square swing around 0,
// triangle and parabola rise from 0; the owner adds its own base value.

#include "model/curves/minterpolator.h"

class MWaveInterpolator : public MInterpolator
{
    CM_DECLARE_ABSTRACT_CLASS(MWaveInterpolator, MInterpolator)

    MWaveInterpolator() = default;
    MWaveInterpolator(const MWaveInterpolator& other) = default;

    using MInterpolator::calculate;
    double calculate(double x, int32& /*hint*/) QUIVRA_NONBLOCKING override { return wave(x); }
    double calculate(double x) QUIVRA_NONBLOCKING override { return wave(x); }
    // Only with two points: amplitude from them, a period of 0 becomes 80.
    void recalculate() override;

    virtual void scalePeriod(double factor);
    virtual void shiftPhase(double delta);
    // Only a period above 0; the phase keeps its place in the cycle.
    virtual void setPeriod(double newPeriod);

    void setWidth(double newWidth);
    double getAmplitude() const { return amplitude; }
    double getPeriod() const { return period; }
    double getPhase() const { return phase; }
    double getWidth() const { return width; }

protected:
    virtual double wave(double x) const QUIVRA_NONBLOCKING = 0;
    // Position in the cycle: x from the first point, plus the phase.
    double cyclePosition(double x) const QUIVRA_NONBLOCKING { return x - points.point(0).x + phase; }
    // The first step of recalculate; false without exactly two points.
    bool takeAmplitude();

    double amplitude = 0.0;
    double period = 1.0;
    double phase = 0.0;
    double width = 0.5;
};

class MSineInterpolator : public MWaveInterpolator
{
    CM_DECLARE_CLASS(MSineInterpolator, MWaveInterpolator)

    MSineInterpolator() = default;
    MSineInterpolator(const MSineInterpolator& other) = default;

protected:
    double wave(double x) const QUIVRA_NONBLOCKING override;
};

class MTriangleInterpolator : public MWaveInterpolator
{
    CM_DECLARE_CLASS(MTriangleInterpolator, MWaveInterpolator)

    MTriangleInterpolator() = default;
    MTriangleInterpolator(const MTriangleInterpolator& other) = default;

    void recalculate() override;
    // Each also recalculates: the lines depend on the period.
    void scalePeriod(double factor) override;
    void shiftPhase(double delta) override;
    void setPeriod(double newPeriod) override;

protected:
    double wave(double x) const QUIVRA_NONBLOCKING override;

private:
    double riseSlope = 0.0;
    double riseIntercept = 0.0;
    double fallSlope = 0.0;
    double fallIntercept = 0.0;
};

class MSquareInterpolator : public MWaveInterpolator
{
    CM_DECLARE_CLASS(MSquareInterpolator, MWaveInterpolator)

    MSquareInterpolator() = default;
    MSquareInterpolator(const MSquareInterpolator& other) = default;

protected:
    double wave(double x) const QUIVRA_NONBLOCKING override;
};

// factor * |x - p0.x|^exponent, through the second point.
class MParabolaInterpolator : public MInterpolator
{
    CM_DECLARE_CLASS(MParabolaInterpolator, MInterpolator)

    MParabolaInterpolator() = default;
    MParabolaInterpolator(const MParabolaInterpolator& other) = default;

    using MInterpolator::calculate;
    double calculate(double x) QUIVRA_NONBLOCKING override;
    double calculate(double x, int32& /*hint*/) QUIVRA_NONBLOCKING override { return calculate(x); }
    void recalculate() override;

    void setRootShape(bool on);
    void setExponent(double value);
    double getFactor() const { return factor; }
    double getExponent() const { return exponent; }
    bool isRootShape() const { return rootShape; }

private:
    double factor = 0.0;
    bool rootShape = false;
    double exponent = 2.0;
};
