/*
 * Holds a curve as a list of points in ascending x and computes values from it in linear, stepped
 * or power shape. Edits go through addPoint, which finds the place by x; readers append in stored
 * order instead and let tidyAfterReading sort. Edits and range changes notify nobody: the caller
 * finishes with recalculate, which refreshes what a kind derives from its points and sends the
 * notice. findSegment depends on the order and starts from a cursor its caller keeps.
 */
#include "model/curves/minterpolator.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/streams/fstream.h"
#include "gui/graphics/urect.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

CM_IMPLEMENT_CLASS(MPoint, CmObject, 0);
CM_IMPLEMENT_ABSTRACT_CLASS(MInterpolator, CmObject, 0);
CM_IMPLEMENT_CLASS(MConstantInterpolator, MInterpolator, 0);
CM_IMPLEMENT_CLASS(MLinearInterpolator, MInterpolator, 0);
CM_IMPLEMENT_CLASS(MStepInterpolator, MInterpolator, 0);
CM_IMPLEMENT_CLASS(MPowerInterpolator, MInterpolator, 0);
CM_IMPLEMENT_CLASS(MEqualPowerInterpolator, MPowerInterpolator, 0);

// ---------------------------------------------------------------------------
// MPoint

MPoint::MPoint(const UPoint& point) : x(static_cast<double>(point.x)), y(static_cast<double>(point.y)) {}

bool MPoint::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (stream)
    {
        stream->writeDouble(x);
        stream->writeDouble(y);
    }
    return stream && archive.getError() == 0;
}

bool MPoint::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (stream)
    {
        stream->readDouble(x);
        stream->readDouble(y);
    }
    return stream && archive.getError() == 0;
}

bool MPoint::storeAttributes(FAttributes& attributes)
{
    attributes.setFloat("X", x);
    attributes.setFloat("Y", y);
    return true;
}

bool MPoint::restoreAttributes(FAttributes& attributes)
{
    attributes.getFloat("X", x);
    attributes.getFloat("Y", y);
    return true;
}

// ---------------------------------------------------------------------------
// MInterpolator

MInterpolator::MInterpolator(const MInterpolator& other)
    : CmObject(other), points(other.points), xMin(other.xMin), xMax(other.xMax), yMin(other.yMin),
      yMax(other.yMax)
{
}

// The pointer belongs to the list. It should be used at once and not kept over an edit: movePoint,
// for one, replaces the moved point by a new object.
const MPoint* MInterpolator::getPoint(int32 index) const
{
    return index >= 0 && index < points.pointCount() ? &points.point(index) : nullptr;
}

// Returns the new point's index, or -1 for an x already in the list. Searching from the end places
// points that come in ascending order at the first step. With x 0, 4 and 8, adding 5 passes 8,
// stops at 4 and inserts at index 2.
int32 MInterpolator::addPoint(const MPoint& point)
{
    const int32 count = points.pointCount();
    if (count == 0)
    {
        points.add(new MPoint(point));
        return 0;
    }
    if (points.point(0).x > point.x)
    {
        points.insertAt(0, new MPoint(point));
        return 0;
    }
    for (int32 i = count - 1; i >= 0; --i)
    {
        const double x = points.point(i).x;
        if (x == point.x) return -1;
        if (x < point.x)
        {
            if (i == count - 1)
            {
                points.add(new MPoint(point));
                return count;
            }
            points.insertAt(i + 1, new MPoint(point));
            return i + 1;
        }
    }
    // Only a NaN x gets here: it compares with nothing and is refused.
    return -1;
}

// Skips the order and duplicate checks of addPoint, so whoever uses it must put the list right
// with tidyAfterReading before values are computed.
void MInterpolator::appendPoint(const MPoint& point)
{
    points.add(new MPoint(point));
}

bool MInterpolator::setPointValue(const MPoint& point)
{
    for (int32 i = 0; i < points.pointCount(); ++i)
        if (points.point(i).x == point.x)
        {
            points.point(i).y = point.y;
            return true;
        }
    return false;
}

// Takes the point out and adds it anew, so its index may change: with x 0, 4 and 8, moving index 0
// to 5 returns 1. Moving it to 8 is refused, and the saved copy goes back to the x just freed.
int32 MInterpolator::movePoint(int32 index, const MPoint& target)
{
    if (index < 0 || index >= points.pointCount()) return -1;
    const MPoint old(points.point(index));
    points.removeAt(index);
    const int32 result = addPoint(target);
    if (result < 0) addPoint(old);
    return result;
}

int32 MInterpolator::movePointAt(double x, const MPoint& target)
{
    for (int32 i = 0; i < points.pointCount(); ++i)
    {
        const double px = points.point(i).x;
        if (px == x) return movePoint(i, target);
        if (px > x) break;
    }
    return -1;
}

int32 MInterpolator::replacePoint(const MPoint& old, const MPoint& target)
{
    for (int32 i = 0; i < points.pointCount(); ++i)
    {
        const MPoint& p = points.point(i);
        if (p.x == old.x && p.y == old.y) return movePoint(i, target);
        if (p.x > old.x) break;
    }
    return -1;
}

void MInterpolator::removePoint(int32 index)
{
    if (index >= 0 && index < points.pointCount()) points.removeAt(index);
}

void MInterpolator::removeAllPoints()
{
    points.removeAll();
}

void MInterpolator::copyPoints(const MInterpolator* other)
{
    // Copying from itself would empty the source first. The ranges are not copied; setRangeFrom
    // takes them, stretching the points on the way.
    if (!other || other == this) return;
    removeAllPoints();
    for (int32 i = 0; i < other->points.pointCount(); ++i)
        addPoint(other->points.point(i));
}

double MInterpolator::getValue(double x)
{
    return calculate(x);
}

// Stretches the points with the range: x 25 of 0..100 becomes 100 of 0..400. False means nothing
// was changed, either because the range is the same already or because an old or new width of zero
// gives no scale.
bool MInterpolator::setXRange(double min, double max)
{
    if (min == xMin && max == xMax) return false;
    const double oldWidth = xMax - xMin;
    const double newWidth = max - min;
    if (oldWidth == 0.0 || newWidth == 0.0) return false;
    for (int32 i = 0; i < points.pointCount(); ++i)
    {
        MPoint& p = points.point(i);
        p.x = (p.x - xMin) * newWidth / oldWidth + min;
    }
    xMin = min;
    xMax = max;
    return true;
}

bool MInterpolator::setYRange(double min, double max)
{
    if (min == yMin && max == yMax) return false;
    const double oldHeight = yMax - yMin;
    const double newHeight = max - min;
    if (oldHeight == 0.0 || newHeight == 0.0) return false;
    for (int32 i = 0; i < points.pointCount(); ++i)
    {
        MPoint& p = points.point(i);
        p.y = (p.y - yMin) * newHeight / oldHeight + min;
    }
    yMin = min;
    yMax = max;
    return true;
}

bool MInterpolator::offsetX(double dx)
{
    for (int32 i = 0; i < points.pointCount(); ++i)
        points.point(i).x += dx;
    return true;
}

bool MInterpolator::offsetY(double dy)
{
    for (int32 i = 0; i < points.pointCount(); ++i)
        points.point(i).y += dy;
    return true;
}

void MInterpolator::recalculate()
{
    changed(1);
}

double MInterpolator::calculate(double x, int32& /*hint*/) QUIVRA_NONBLOCKING
{
    // The kinds that evaluate on the audio side override this one; the base
    // only serves those that keep no cursor.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif
    return calculate(x);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
}

bool MInterpolator::isRising() const
{
    const int32 count = points.pointCount();
    return count >= 2 && points.point(count - 1).y > points.point(0).y;
}

bool MInterpolator::setRange(double newXMin, double newXMax, double newYMin, double newYMax)
{
    // Both calls run before the results are joined: written as one || expression, a changed x
    // range would skip the y range.
    const bool x = setXRange(newXMin, newXMax);
    const bool y = setYRange(newYMin, newYMax);
    return x || y;
}

bool MInterpolator::setSize(double width, double height)
{
    const bool x = setXRange(xMin, xMin + width);
    const bool y = setYRange(yMin, yMin + height);
    return x || y;
}

bool MInterpolator::setXLength(double length)
{
    return setXRange(xMin, xMin + length);
}

bool MInterpolator::setYLength(double length)
{
    return setYRange(yMin, yMin + length);
}

bool MInterpolator::setRangeFrom(const MInterpolator& other)
{
    const bool x = setXRange(other.getXMin(), other.getXMax());
    const bool y = setYRange(other.getYMin(), other.getYMax());
    return x || y;
}

bool MInterpolator::offset(double dx, double dy)
{
    if (!offsetX(dx)) return false;
    return offsetY(dy);
}

void MInterpolator::fitRangeToPoints()
{
    // Start values the wrong way round let the first point set all four limits, whatever its
    // coordinates.
    xMin = yMin = std::numeric_limits<double>::max();
    xMax = yMax = -std::numeric_limits<double>::max();
    for (int32 i = 0; i < points.pointCount(); ++i)
    {
        const MPoint& p = points.point(i);
        xMin = std::min(xMin, p.x);
        xMax = std::max(xMax, p.x);
        yMin = std::min(yMin, p.y);
        yMax = std::max(yMax, p.y);
    }
}

// Reflecting turns the order round, so the list is reversed afterwards. In a range 0..10, x 0, 3,
// 10 become 10, 7, 0 and end as 0, 7, 10.
void MInterpolator::mirrorX()
{
    const int32 count = points.pointCount();
    if (count < 2) return;
    for (int32 i = 0; i < count; ++i)
        points.point(i).x = xMax - points.point(i).x + xMin;
    for (int32 i = 0, j = count - 1; i < j; ++i, --j)
        points.swap(i, j);
}

void MInterpolator::mirrorY()
{
    if (points.pointCount() <= 1) return;
    for (int32 i = 0; i < points.pointCount(); ++i)
        points.point(i).y = yMax - points.point(i).y + yMin;
}

void MInterpolator::mirror()
{
    mirrorX();
    mirrorY();
}

// Leaves in `hint` the point that starts the segment around x; false only for an empty list.
// Walking from the last hint keeps slowly changing x cheap: with x 0, 10, 20 and 30, hint 0 and x
// 25 it goes to 2. An x before the first point gives 0, one after the last gives the last index.
bool MInterpolator::findSegment(double x, int32& hint) const QUIVRA_NONBLOCKING
{
    const int32 count = points.pointCount();
    if (count == 0) return false;
    // The hint can date from a longer list, so it is brought into range before use.
    hint = std::clamp(hint, 0, count - 1);
    if (count == 1) return true;
    if (x == points.point(hint).x) return true;
    if (points.point(hint).x > x)
    {
        while (hint >= 1 && points.point(hint).x > x)
            --hint;
        return true;
    }
    if (x > points.point(count - 1).x)
    {
        hint = count - 1;
        return true;
    }
    while (hint + 1 < count && x > points.point(hint + 1).x)
        ++hint;
    return true;
}

bool MInterpolator::isEqual(const CmObject* other) const
{
    if (!other || !other->isTypeOf(className())) return false;
    const auto* curve = static_cast<const MInterpolator*>(other);
    const int32 count = points.pointCount();
    if (curve->points.pointCount() != count) return false;
    // Tolerances scale with this curve's own range: 0..100 allows less than 1e-8. Equal numbers
    // pass before that test, so curves whose range has no width can still match. The ranges
    // themselves are not compared.
    const double xTolerance = 1e-10 * (xMax - xMin);
    const double yTolerance = 1e-10 * (yMax - yMin);
    for (int32 i = 0; i < count; ++i)
    {
        const MPoint& a = points.point(i);
        const MPoint& b = curve->points.point(i);
        if (a.x != b.x && !(std::fabs(a.x - b.x) < xTolerance)) return false;
        if (a.y != b.y && !(std::fabs(a.y - b.y) < yTolerance)) return false;
    }
    return true;
}

// Turns points read in any order into an ascending list without duplicates. A limit or coordinate
// that is not finite returns false with the list untouched; a NaN would also leave the sort
// without a consistent order.
bool MInterpolator::tidyAfterReading()
{
    const int32 count = points.pointCount();
    bool finite = std::isfinite(xMin) && std::isfinite(xMax) && std::isfinite(yMin) && std::isfinite(yMax);
    std::vector<MPoint*> order;
    order.reserve(static_cast<size_t>(count));
    for (int32 i = 0; i < count; ++i)
    {
        MPoint& p = points.point(i);
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
        order.push_back(&p);
    }
    if (!finite) return false;
    // Stable by stored position, so the first point of an x is the one kept.
    std::vector<size_t> rank(order.size());
    for (size_t i = 0; i < rank.size(); ++i)
        rank[i] = i;
    std::sort(rank.begin(), rank.end(),
              [&](size_t a, size_t b)
              { return order[a]->x < order[b]->x || (order[a]->x == order[b]->x && a < b); });
    std::vector<MPoint*> sorted;
    sorted.reserve(order.size());
    for (size_t i : rank)
        sorted.push_back(order[i]);
    order.swap(sorted);
    // Rebuild the list in order, keeping the first point of every x.
    for (MPoint* p : order)
        p->retain();
    // Each point was retained above because this releases the list's own references. A kept point
    // hands its extra reference to the list with add, a duplicate gives it up.
    points.removeAll();
    for (MPoint* p : order)
    {
        if (points.pointCount() > 0 && points.point(points.pointCount() - 1).x == p->x)
            p->releaseRef();
        else
            points.add(p);
    }
    return true;
}

bool MInterpolator::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const int32 count = points.pointCount();
    stream->writeInt32(count);
    for (int32 i = 0; i < count; ++i)
    {
        stream->writeDouble(points.point(i).x);
        stream->writeDouble(points.point(i).y);
    }
    stream->writeDouble(xMin);
    stream->writeDouble(xMax);
    stream->writeDouble(yMin);
    stream->writeDouble(yMax);
    return archive.getError() == 0;
}

// A false result leaves the old points gone and perhaps only some of the new ones read; the caller
// must not use the curve then.
bool MInterpolator::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    removeAllPoints();
    int32 count = 0;
    if (!stream->readInt32(count) || archive.getError() != 0) return false;
    // The count is not trusted: points are read one by one until it is met
    // or the data ends, and nothing is reserved from it.
    for (int32 i = 0; i < count; ++i)
    {
        double x = 0.0;
        double y = 0.0;
        if (!stream->readDouble(x) || !stream->readDouble(y) || archive.getError() != 0) return false;
        appendPoint(MPoint(x, y));
    }
    // Read aside first, so data ending among the limits leaves all four as they were.
    double ranges[4] = {xMin, xMax, yMin, yMax};
    for (double& value : ranges)
        if (!stream->readDouble(value) || archive.getError() != 0) return false;
    xMin = ranges[0];
    xMax = ranges[1];
    yMin = ranges[2];
    yMax = ranges[3];
    if (!tidyAfterReading()) return false;
    recalculate();
    return true;
}

bool MInterpolator::storeAttributes(FAttributes& list)
{
    for (int32 i = 0; i < points.pointCount(); ++i)
        list.queueObjectState("Points", &points.point(i), false);
    list.setFloat("XMin", xMin);
    list.setFloat("XMax", xMax);
    list.setFloat("YMin", yMin);
    list.setFloat("YMax", yMax);
    return true;
}

bool MInterpolator::restoreAttributes(FAttributes& list)
{
    while (FAttributes* item = list.nextObject("Points"))
    {
        MPoint point;
        point.restoreAttributes(*item);
        item->releaseRef();
        appendPoint(point);
    }
    list.getFloat("XMin", xMin);
    list.getFloat("XMax", xMax);
    list.getFloat("YMin", yMin);
    list.getFloat("YMax", yMax);
    return tidyAfterReading();
}

// ---------------------------------------------------------------------------
// Basic kinds

void MLinearInterpolator::removeAllPoints()
{
    segmentHint = 0;
    MInterpolator::removeAllPoints();
}

void MLinearInterpolator::recalculate()
{
    segmentHint = 0;
    MInterpolator::recalculate();
}

// One point gives its y everywhere, an empty list 0. Outside the points the first or last segment
// is prolonged: with (0, 0) and (10, 5), x 12 gives 6. The division needs neighbours with
// different x, which addPoint and tidyAfterReading see to.
double MLinearInterpolator::calculate(double x, int32& hint) QUIVRA_NONBLOCKING
{
    const int32 count = points.pointCount();
    if (count == 1) return points.point(0).y;
    if (!findSegment(x, hint)) return 0.0;
    if (hint == count - 1) hint = count - 2;
    const MPoint& a = points.point(hint);
    const MPoint& b = points.point(hint + 1);
    const double slope = (b.y - a.y) / (b.x - a.x);
    const double intercept = a.y - a.x * slope;
    return x * slope + intercept;
}

void MStepInterpolator::recalculate()
{
    segmentHint = 0;
    MInterpolator::recalculate();
}

// Holds a point's y until the next point: with (0, 1) and (10, 3), x 7 gives 1 and x 12 gives 3.
double MStepInterpolator::calculate(double x, int32& hint) QUIVRA_NONBLOCKING
{
    if (!findSegment(x, hint)) return 0.0;
    return points.point(hint).y;
}

// t is clamped, so an x outside the range gets the value of the nearer end. With exponent 2, an x
// range 0..10 and a y range 0..1, x 5 gives 0.25.
double MPowerInterpolator::calculate(double x) QUIVRA_NONBLOCKING
{
    const double t = std::clamp((x - xMin) / (xMax - xMin), 0.0, 1.0);
    const double shape = falling ? std::pow(1.0 - t, exponent) : std::pow(t, exponent);
    return yMin + (yMax - yMin) * shape;
}

// Chooses the exponent that leads the curve through the middle point, by solving v = base ^
// exponent: u 0.5 and v 0.25 give 2. With any count of points but three nothing is derived and no
// notice goes out.
void MPowerInterpolator::recalculate()
{
    if (points.pointCount() != 3) return;
    if (points.point(0).y > points.point(2).y) falling = true;
    const MPoint& shape = points.point(1);
    const double u = (shape.x - xMin) / (xMax - xMin);
    const double v = (shape.y - yMin) / (yMax - yMin);
    const double base = falling ? 1.0 - u : u;
    exponent = std::log(v) / std::log(base);
    // A shape point on the frame's edge (or a frame without width) has no
    // exponent; such a curve is the straight line.
    if (!(base > 0.0 && base < 1.0) || !std::isfinite(exponent)) exponent = 1.0;
    MInterpolator::recalculate();
}

// Only the x of the middle point is free; its y is forced to about 0.707 of the height before the
// base derives the exponent. With that x in the centre the exponent is 0.5, a square root curve.
void MEqualPowerInterpolator::recalculate()
{
    if (points.pointCount() != 3) return;
    static const double kRootHalf = std::sqrt(0.5);
    points.point(1).y = yMin + (yMax - yMin) * kRootHalf;
    MPowerInterpolator::recalculate();
}
