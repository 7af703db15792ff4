#pragma once
// Curves y = f(x) over a sorted point list inside a frame (the x and y
// ranges). Owners edit points or parameters, call `recalculate` (which
// derives what the kind needs and announces the change), then evaluate.
//
// Evaluation with a hint is what the audio side uses: it reads the points and
// the derived data only, writes nothing but the caller's hint, and allocates
// nothing, so an engine copy or an engine-held hint can run beside a GUI
// reader of the same object. `calculate` with x alone keeps its cursor in the
// object and is for one thread at a time.

#include "base/containers/cmarray.h"
#include "base/object/cmobject.h"
#include "platform/threads/nonblocking.h"

class UPoint;

class MPoint : public CmObject
{
    CM_DECLARE_CLASS(MPoint, CmObject)

    MPoint() = default;
    MPoint(double x, double y) : x(x), y(y) {}
    MPoint(const MPoint& other) : CmObject(other), x(other.x), y(other.y) {}
    explicit MPoint(const UPoint& point);
    MPoint& operator=(const MPoint& other)
    {
        x = other.x;
        y = other.y;
        return *this;
    }

    // x then y, as doubles.
    bool writeBinary(FArchive& archive) override;
    bool readBinary(FArchive& archive) override;
    // "X" and "Y"; a missing key leaves its coordinate.
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    double x = 0.0;
    double y = 0.0;
};

// The owning point array with an unchecked read for the evaluation paths.
class MPointArray : public CmArray
{
public:
    MPointArray() : CmArray(0, 20) { ownership = 1; }
    MPointArray(const MPointArray& other) : CmArray(other) {}

    int32 pointCount() const QUIVRA_NONBLOCKING { return elementCount; }
    // index must lie in 0..pointCount()-1.
    const MPoint& point(int32 index) const QUIVRA_NONBLOCKING
    {
        return *static_cast<const MPoint*>(slots[index]);
    }
    MPoint& point(int32 index) QUIVRA_NONBLOCKING { return *static_cast<MPoint*>(slots[index]); }
};

class MInterpolator : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(MInterpolator, CmObject)

    MInterpolator() = default;
    MInterpolator(const MInterpolator& other);

    bool isEqual(const CmObject* other) const override;
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;
    bool storeAttributes(FAttributes& list) override;
    bool restoreAttributes(FAttributes& list) override;

    // Sorted insertion of a copy: its index, or -1 when a point has that x.
    virtual int32 addPoint(const MPoint& point);
    // A copy at the end, unsorted.
    virtual void appendPoint(const MPoint& point);
    // The first point with the argument's x takes its y; false when none.
    virtual bool setPointValue(const MPoint& point);
    // Replaces the point at the index by a copy of the target, re-sorted: the
    // new index, or a negative value with the list unchanged.
    virtual int32 movePoint(int32 index, const MPoint& target);
    virtual int32 movePointAt(double x, const MPoint& target);
    virtual int32 replacePoint(const MPoint& old, const MPoint& target);
    virtual void removePoint(int32 index);
    virtual void removeAllPoints();
    // The other's points through addPoint; nothing for null.
    virtual void copyPoints(const MInterpolator* other);
    virtual double getValue(double x);
    // Remap the points into the new range; false (nothing changed) for the
    // same range or a zero-width old or new one. No recalculate.
    virtual bool setXRange(double min, double max);
    virtual bool setYRange(double min, double max);
    virtual bool offsetX(double dx);
    virtual bool offsetY(double dy);
    virtual double getXMin() const { return xMin; }
    virtual double getXMax() const { return xMax; }
    virtual double getYMin() const { return yMin; }
    virtual double getYMax() const { return yMax; }
    virtual double calculate(double x) = 0;
    // Derives what the kind needs, then announces a change (code 1).
    virtual void recalculate();
    // Reads the object and writes only the hint (see the file comment).
    virtual double calculate(double x, int32& hint) QUIVRA_NONBLOCKING;

    int32 countPoints() const QUIVRA_NONBLOCKING { return points.pointCount(); }
    // The point at the index, or null.
    const MPoint* getPoint(int32 index) const;
    bool isRising() const;
    bool setRange(double newXMin, double newXMax, double newYMin, double newYMax);
    bool setSize(double width, double height);
    bool setXLength(double length);
    bool setYLength(double length);
    bool setRangeFrom(const MInterpolator& other);
    bool offset(double dx, double dy);
    void fitRangeToPoints();
    void mirrorX();
    void mirrorY();
    void mirror();
    // The segment search of the linear, step and spline kinds: false without
    // points, else the hint moved to the segment of x.
    bool findSegment(double x, int32& hint) const QUIVRA_NONBLOCKING;

protected:
    // After reading: points in stable x order, later duplicates of an x
    // dropped (h = 0 would divide); false when a value is not finite.
    bool tidyAfterReading();

    MPointArray points;
    double xMin = 0.0;
    double xMax = 1.0;
    double yMin = 0.0;
    double yMax = 1.0;
};

class MConstantInterpolator : public MInterpolator
{
    CM_DECLARE_CLASS(MConstantInterpolator, MInterpolator)

    explicit MConstantInterpolator(double value = 0.0) : value(value) {}
    MConstantInterpolator(const MConstantInterpolator& other) = default;

    using MInterpolator::calculate;
    double calculate(double /*x*/) QUIVRA_NONBLOCKING override { return value; }
    double calculate(double /*x*/, int32& /*hint*/) QUIVRA_NONBLOCKING override { return value; }

    double getConstant() const { return value; }
    void setConstant(double newValue) { value = newValue; }

private:
    double value;
};

class MLinearInterpolator : public MInterpolator
{
    CM_DECLARE_CLASS(MLinearInterpolator, MInterpolator)

    MLinearInterpolator() = default;
    MLinearInterpolator(const MLinearInterpolator& other) = default;

    void removeAllPoints() override;
    double calculate(double x) override { return calculate(x, segmentHint); }
    void recalculate() override;
    double calculate(double x, int32& hint) QUIVRA_NONBLOCKING override;

private:
    int32 segmentHint = 0;
};

class MStepInterpolator : public MInterpolator
{
    CM_DECLARE_CLASS(MStepInterpolator, MInterpolator)

    MStepInterpolator() = default;
    MStepInterpolator(const MStepInterpolator& other) = default;

    double calculate(double x) override { return calculate(x, segmentHint); }
    void recalculate() override;
    double calculate(double x, int32& hint) QUIVRA_NONBLOCKING override;

private:
    int32 segmentHint = 0;
};

// t^exponent over the frame, from three points: start, shape point, end.
class MPowerInterpolator : public MInterpolator
{
    CM_DECLARE_CLASS(MPowerInterpolator, MInterpolator)

    MPowerInterpolator() = default;
    MPowerInterpolator(const MPowerInterpolator& other) = default;

    using MInterpolator::calculate;
    double calculate(double x) QUIVRA_NONBLOCKING override;
    double calculate(double x, int32& /*hint*/) QUIVRA_NONBLOCKING override { return calculate(x); }
    void recalculate() override;

    double getExponent() const { return exponent; }
    bool isFalling() const { return falling; }

protected:
    double exponent = 0.0;
    bool falling = false;
};

// The power curve whose shape point sits at the square root of one half.
class MEqualPowerInterpolator : public MPowerInterpolator
{
    CM_DECLARE_CLASS(MEqualPowerInterpolator, MPowerInterpolator)

    MEqualPowerInterpolator() = default;
    MEqualPowerInterpolator(const MEqualPowerInterpolator& other) = default;

    void recalculate() override;
};
