#pragma once
// A parametric curve in the plane: one spline for x and one for y over a
// parameter t from 0 to 1, both natural or both constrained. Points given
// on the screen get their t from where they lie between the curve's ends.

#include "base/object/cmobject.h"
#include "gui/graphics/urect.h"

class MSpline;
class UDrawDevice;

class MSplineCurve : public CmObject
{
    CM_DECLARE_CLASS(MSplineCurve, CmObject)

    explicit MSplineCurve(bool constrained = false);
    MSplineCurve(const MSplineCurve& other);
    MSplineCurve& operator=(const MSplineCurve&) = delete;
    ~MSplineCurve() override;

    // (trunc x(t), trunc y(t)); false without splines.
    bool getPointAt(double t, UPoint& out) const;
    // t 0 for the first point, 1 for the second, else from the distances to
    // both ends (kept inside 0.01..0.99). False when a point has that t.
    bool addPoint(const Veltraxon::Point& p);
    // The first and last point keep t 0 and 1; the others take it anew.
    // The new index, or -1 when refused.
    int32 movePoint(int32 index, const Veltraxon::Point& p);
    void removePoint(int32 index);
    void removeAllPoints();
    int32 countPoints() const;
    // The t of point i; -1 when there is none.
    double getParameter(int32 index) const;

    // Replaces both splines by copies of the other kind (points and ranges
    // kept), recalculated.
    void setConstrained(bool constrained);
    bool isConstrained() const { return constrained; }
    MSpline* getXSpline() const { return xSpline; }
    MSpline* getYSpline() const { return ySpline; }

    // In standard colour 15 a polyline through t = 0, 0.01, ..., 1; nothing
    // with fewer than two points.
    void draw(UDrawDevice& port) const;

private:
    double parameterFor(const Veltraxon::Point& p) const;
    void recalculate();

    MSpline* xSpline = nullptr;
    MSpline* ySpline = nullptr;
    bool constrained = false;
};
