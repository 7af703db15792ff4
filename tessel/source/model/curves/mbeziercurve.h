#pragma once
// Cubic Bezier segments in pixel coordinates, chained with smooth joins: a
// segment knows the one whose start is its end (next) and the one whose end
// is its start (previous), and the join-keeping edits keep a shared point
// shared and the two handles at it mirror images through it. A segment
// draws itself by recursive halving (solid, thick or dotted) and answers
// whether a point lies on it.

#include "base/object/cmobject.h"
#include "gui/graphics/urect.h"

class UDrawDevice;

class MBezierCurveAbstract : public CmObject
{
    CM_DECLARE_ABSTRACT_CLASS(MBezierCurveAbstract, CmObject)

    MBezierCurveAbstract() = default;
    // Links and flags are copied as they are (the links are not owned).
    MBezierCurveAbstract(const MBezierCurveAbstract& other) = default;

    virtual void setStart(const UPoint& p) = 0;
    virtual void setControl1(const UPoint& p) = 0;
    virtual void setControl2(const UPoint& p) = 0;
    virtual void setEnd(const UPoint& p) = 0;
    virtual UPoint& getStart(UPoint& out) const = 0;
    virtual UPoint& getControl1(UPoint& out) const = 0;
    virtual UPoint& getControl2(UPoint& out) const = 0;
    virtual UPoint& getEnd(UPoint& out) const = 0;

    // The edits that keep the chain smooth. A segment whose guard is set
    // (it is being updated by a neighbour) passes nothing on.
    void moveStart(const UPoint& p);
    void moveControl1(const UPoint& p);
    void moveControl2(const UPoint& p);
    void moveEnd(const UPoint& p);
    void offsetBy(int32 dx, int32 dy);
    // Linking moves the neighbour's shared point (and, for next, its first
    // handle) to join this segment.
    void setNext(MBezierCurveAbstract* segment);
    void setPrevious(MBezierCurveAbstract* segment);
    MBezierCurveAbstract* getNext() const { return next; }
    MBezierCurveAbstract* getPrevious() const { return previous; }
    // Locking makes the other control point this one (control1's when
    // `fromControl1`).
    void setControlsLocked(bool locked, bool fromControl1);
    bool areControlsLocked() const { return controlsLocked; }

protected:
    MBezierCurveAbstract* next = nullptr;
    MBezierCurveAbstract* previous = nullptr;
    bool controlsLocked = false;
    bool guard = false;
};

class MBezierCurve : public MBezierCurveAbstract
{
    CM_DECLARE_CLASS(MBezierCurve, MBezierCurveAbstract)

    MBezierCurve() = default;
    MBezierCurve(const UPoint& start, const UPoint& control1, const UPoint& control2, const UPoint& end);
    MBezierCurve(const MBezierCurve& other) = default;

    void setStart(const UPoint& p) override { start = p; }
    void setControl1(const UPoint& p) override { control1 = p; }
    void setControl2(const UPoint& p) override { control2 = p; }
    void setEnd(const UPoint& p) override { end = p; }
    UPoint& getStart(UPoint& out) const override { return out = start; }
    UPoint& getControl1(UPoint& out) const override { return out = control1; }
    UPoint& getControl2(UPoint& out) const override { return out = control2; }
    UPoint& getEnd(UPoint& out) const override { return out = end; }

    // The four points (start, control1, control2, end), then the lock as
    // one byte.
    bool writeBinary(FArchive& archive) override;
    // False, with the segment unchanged, when the data run short.
    bool readBinary(FArchive& archive) override;

    // The smallest rectangle holding the four points.
    URect getBoundingBox() const;
    // Deeper drawing halves no further than this: each level doubles the
    // chords, and 2^17 chords already lie far below a pixel.
    static constexpr int32 kMaxDepth = 16;
    // In standard colour 15: 2^(depth + 1) chords. Thickness t > 1 draws t
    // curves with both handles lengthened by 1..t pixels; a dot length L
    // above 0 draws the chords whose running length along the curve, modulo
    // 2L, is at most L.
    void draw(UDrawDevice& port, int32 depth, int32 thickness = 1, int32 dotLength = 0) const;
    // Whether the point lies within `tolerance` of one of the 2^11 chords
    // (the rectangle of each chord's ends, grown by the tolerance).
    bool hitTest(const Veltraxon::Point& p, int32 tolerance) const;

    // One halving step at t = 0.5 by de Casteljau's construction, in
    // doubles: x and y of the four points in, both halves out.
    struct Points
    {
        double x[4];
        double y[4];
    };
    static void subdivide(const Points& whole, Points& first, Points& second);
    Points points() const;

private:
    UPoint start;
    UPoint control1;
    UPoint control2;
    UPoint end;
};
