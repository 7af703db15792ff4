/*
 * Keeps two splines over the same t values, one giving x and the other y, and samples them
 * together to get points of the plane. An edit goes to both splines under one t and ends by
 * recalculating both. If the first spline asked refuses it, the second stays untouched, so a point
 * has the same index in both.
 */
#include "model/curves/msplinecurve.h"

#include "gui/graphics/udrawdevice.h"
#include "gui/graphics/upolygon.h"
#include "model/curves/mspline.h"

#include <cmath>

CM_IMPLEMENT_CLASS(MSplineCurve, CmObject, 0);

namespace
{

// The caller owns the returned reference. Appending keeps the points in the source's order.
MSpline* makeSpline(bool constrained, const MSpline* from)
{
    MSpline* made = constrained ? new MConstrainedSpline : new MSpline;
    if (from)
    {
        made->setRangeFrom(*from);
        for (int32 i = 0; i < from->countPoints(); ++i)
            made->appendPoint(*from->getPoint(i));
    }
    made->recalculate();
    return made;
}

} // namespace

MSplineCurve::MSplineCurve(bool constrained)
    : xSpline(makeSpline(constrained, nullptr)), ySpline(makeSpline(constrained, nullptr)),
      constrained(constrained)
{
}

MSplineCurve::MSplineCurve(const MSplineCurve& other)
    : CmObject(other), xSpline(makeSpline(other.constrained, other.xSpline)),
      ySpline(makeSpline(other.constrained, other.ySpline)), constrained(other.constrained)
{
}

MSplineCurve::~MSplineCurve()
{
    if (xSpline) xSpline->releaseRef();
    if (ySpline) ySpline->releaseRef();
}

// Coordinates are cut toward zero: 3.9 becomes 3 and -3.9 becomes -3.
bool MSplineCurve::getPointAt(double t, UPoint& out) const
{
    if (!xSpline || !ySpline) return false;
    out = UPoint(int32(std::trunc(xSpline->getValue(t))), int32(std::trunc(ySpline->getValue(t))));
    return true;
}

int32 MSplineCurve::countPoints() const
{
    return xSpline ? xSpline->countPoints() : 0;
}

double MSplineCurve::getParameter(int32 index) const
{
    const MPoint* p = xSpline ? xSpline->getPoint(index) : nullptr;
    return p ? p->x : -1.0;
}

double MSplineCurve::parameterFor(const Veltraxon::Point& p) const
{
    UPoint first, last;
    getPointAt(0.0, first);
    getPointAt(1.0, last);
    const double d0 = p.distance(first), d1 = p.distance(last);
    // A point on both ends at once lies halfway.
    if (d0 + d1 <= 0.0) return 0.5;
    const double t = d0 / (d0 + d1);
    if (t <= 0.0) return 0.01;
    if (t >= 1.0) return 0.99;
    return t;
}

void MSplineCurve::recalculate()
{
    xSpline->recalculate();
    ySpline->recalculate();
}

bool MSplineCurve::addPoint(const Veltraxon::Point& p)
{
    if (!xSpline || !ySpline) return false;
    const int32 count = countPoints();
    // parameterFor measures against both ends, so the first two points get fixed parameters.
    const double t = count == 0 ? 0.0 : count == 1 ? 1.0 : parameterFor(p);
    if (xSpline->addPoint(MPoint(t, p.x)) < 0) return false;
    ySpline->addPoint(MPoint(t, p.y));
    recalculate();
    return true;
}

int32 MSplineCurve::movePoint(int32 index, const Veltraxon::Point& p)
{
    const int32 count = countPoints();
    if (index < 0 || index >= count) return -1;
    const double t = index == 0 ? 0.0 : index == count - 1 ? 1.0 : parameterFor(p);
    const int32 moved = ySpline->movePoint(index, MPoint(t, p.y));
    if (moved < 0) return -1;
    // Both lists hold the same t values, so this re-sorts to the index already in moved.
    xSpline->movePoint(index, MPoint(t, p.x));
    recalculate();
    return moved;
}

void MSplineCurve::removePoint(int32 index)
{
    if (index < 0 || index >= countPoints()) return;
    xSpline->removePoint(index);
    ySpline->removePoint(index);
    recalculate();
}

void MSplineCurve::removeAllPoints()
{
    xSpline->removeAllPoints();
    ySpline->removeAllPoints();
    recalculate();
}

void MSplineCurve::setConstrained(bool wanted)
{
    if (wanted == constrained) return;
    // The copies read the old splines, so these are released only afterwards. A pointer fetched
    // earlier through getXSpline or getYSpline no longer leads to the curve's current spline.
    MSpline* x = makeSpline(wanted, xSpline);
    MSpline* y = makeSpline(wanted, ySpline);
    xSpline->releaseRef();
    ySpline->releaseRef();
    xSpline = x;
    ySpline = y;
    constrained = wanted;
}

void MSplineCurve::draw(UDrawDevice& port) const
{
    if (!xSpline || !ySpline || xSpline->countPoints() < 2 || ySpline->countPoints() < 2) return;
    port.setPenColor(15);
    UPolygon line(2 * 101);
    // Dividing by 100.0 keeps the fraction; an integer division would give 0 up to i = 99.
    for (int32 i = 0; i <= 100; ++i)
    {
        UPoint p;
        getPointAt(i / 100.0, p);
        if (i == 0)
            line.moveTo(p);
        else
            line.lineTo(p);
    }
    port.drawPolyline(line);
}
