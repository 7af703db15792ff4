/*
 * The move functions store a point through the virtual setters and then carry the change across
 * the links, so a join stays shared and its handles stay opposite each other. Two things end the
 * mutual calls: the guard on the neighbour being edited, and the comparison with the wanted
 * position before a call. Drawing and hit testing share a different path: points converts the
 * integers to doubles, halve splits them down to short pieces, and a callback handles each piece
 * as a straight chord.
 */
#include "model/curves/mbeziercurve.h"

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"
#include "gui/graphics/udrawdevice.h"

#include <algorithm>
#include <cmath>
#include <functional>

using Veltraxon::Point;

CM_IMPLEMENT_ABSTRACT_CLASS(MBezierCurveAbstract, CmObject, 0);
CM_IMPLEMENT_CLASS(MBezierCurve, MBezierCurveAbstract, 0);

namespace
{

UPoint mirror(const UPoint& through, const UPoint& p)
{
    // For example, (7, 12) mirrored through (10, 10) gives (13, 8).
    return UPoint(2 * through.x - p.x, 2 * through.y - p.y);
}

UPoint shifted(const UPoint& p, int32 dx, int32 dy)
{
    return UPoint(p.x + dx, p.y + dy);
}

// Runs `edit` on a neighbour with its guard set, so that it passes nothing
// back.
void guarded(bool& neighbourGuard, const std::function<void()>& edit)
{
    neighbourGuard = true;
    edit();
    neighbourGuard = false;
}

} // namespace

// ---------------------------------------------------------------- joins

void MBezierCurveAbstract::moveControl1(const UPoint& p)
{
    setControl1(p);
    UPoint c1, c2, s;
    // The comparison ends the recursion between locked handles: moveControl2 stores the same
    // point, finds both equal and does not call back.
    if (controlsLocked && !(getControl2(c2) == getControl1(c1))) moveControl2(p);
    if (previous && !guard)
    {
        const UPoint m = mirror(getStart(s), getControl1(c1));
        UPoint theirs;
        if (!(previous->getControl2(theirs) == m))
            guarded(previous->guard, [&] { previous->moveControl2(m); });
    }
}

void MBezierCurveAbstract::moveControl2(const UPoint& p)
{
    setControl2(p);
    UPoint c1, c2, e;
    if (controlsLocked && !(getControl1(c1) == getControl2(c2))) moveControl1(p);
    if (next && !guard)
    {
        const UPoint m = mirror(getEnd(e), getControl2(c2));
        UPoint theirs;
        if (!(next->getControl1(theirs) == m)) guarded(next->guard, [&] { next->moveControl1(m); });
    }
}

void MBezierCurveAbstract::moveStart(const UPoint& p)
{
    UPoint old;
    // The old position has to be read before setStart, because the handles are shifted by the
    // difference.
    getStart(old);
    setStart(p);
    // Without a previous segment only the point moves and control1 stays where it is. Under the
    // guard the calling neighbour takes care of the handles.
    if (!previous || guard) return;
    UPoint theirs;
    if (!(previous->getEnd(theirs) == p)) guarded(previous->guard, [&] { previous->moveEnd(p); });
    // The handles at the shared point travel with it; both are read first,
    // since moving one mirrors the other.
    const int32 dx = p.x - old.x, dy = p.y - old.y;
    UPoint own, other;
    getControl1(own);
    previous->getControl2(other);
    moveControl1(shifted(own, dx, dy));
    // The call before this one has already mirrored this segment's handle into the neighbour.
    // Setting the neighbour's handle last, from its own old position, keeps its offset from the
    // shared point even if the two were not exact mirrors.
    guarded(previous->guard, [&] { previous->moveControl2(shifted(other, dx, dy)); });
}

void MBezierCurveAbstract::moveEnd(const UPoint& p)
{
    UPoint old;
    getEnd(old);
    setEnd(p);
    if (!next || guard) return;
    UPoint theirs;
    if (!(next->getStart(theirs) == p)) guarded(next->guard, [&] { next->moveStart(p); });
    const int32 dx = p.x - old.x, dy = p.y - old.y;
    UPoint own, other;
    // Same order as in moveStart, on the other side: both handles are read before either moves,
    // and the neighbour's is written last.
    getControl2(own);
    next->getControl1(other);
    moveControl2(shifted(own, dx, dy));
    guarded(next->guard, [&] { next->moveControl1(shifted(other, dx, dy)); });
}

void MBezierCurveAbstract::offsetBy(int32 dx, int32 dy)
{
    // Each point moves by the offset once. A joined anchor already carries
    // its handle along, so the anchors go first and a handle that is in
    // place already is left (the four edits in a row would move a joined
    // handle twice).
    UPoint s, c1, c2, e;
    getStart(s);
    getControl1(c1);
    getControl2(c2);
    getEnd(e);
    moveStart(shifted(s, dx, dy));
    moveEnd(shifted(e, dx, dy));
    UPoint now;
    // With an offset of (10, 0), a control1 at (5, 0) on a joined start is at (15, 0) by now and
    // is left alone; on a free start it is still at (5, 0) and moves here.
    if (!(getControl1(now) == shifted(c1, dx, dy))) moveControl1(shifted(c1, dx, dy));
    if (!(getControl2(now) == shifted(c2, dx, dy))) moveControl2(shifted(c2, dx, dy));
}

void MBezierCurveAbstract::setNext(MBezierCurveAbstract* segment)
{
    // Only this side of the link is set, so the caller must also call setPrevious on the other
    // segment. Null just unlinks this side and moves nothing.
    next = segment;
    if (!segment) return;
    UPoint e, c2, theirs;
    getEnd(e);
    // The start goes first, because the handle is then mirrored through the shared point.
    if (!(segment->getStart(theirs) == e)) segment->moveStart(e);
    const UPoint m = mirror(e, getControl2(c2));
    if (!(segment->getControl1(theirs) == m)) segment->moveControl1(m);
}

void MBezierCurveAbstract::setPrevious(MBezierCurveAbstract* segment)
{
    previous = segment;
    if (!segment) return;
    UPoint s, theirs;
    getStart(s);
    if (!(segment->getEnd(theirs) == s)) segment->moveEnd(s);
}

void MBezierCurveAbstract::setControlsLocked(bool locked, bool fromControl1)
{
    if (locked == controlsLocked) return;
    // The flag is set before the move, and the move goes through the join-keeping edit, so a
    // neighbour at the changed handle follows too. Unlocking leaves both handles where they are.
    controlsLocked = locked;
    if (!locked) return;
    UPoint p;
    if (fromControl1)
        moveControl2(getControl1(p));
    else
        moveControl1(getControl2(p));
}

// ---------------------------------------------------------------- MBezierCurve

MBezierCurve::MBezierCurve(const UPoint& start, const UPoint& control1, const UPoint& control2,
                           const UPoint& end)
    : start(start), control1(control1), control2(control2), end(end)
{
}

bool MBezierCurve::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    for (UPoint* p : {&start, &control1, &control2, &end})
        if (!p->writeBinary(archive)) return false;
    stream->writeUInt8(controlsLocked ? 1 : 0);
    return archive.getError() == 0;
}

bool MBezierCurve::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The points are read into locals and assigned only once the lock byte has arrived as well.
    // The links and the guard are not part of the data and keep their values.
    UPoint read[4];
    for (UPoint& p : read)
        if (!p.readBinary(archive)) return false;
    uint8 locked = 0;
    if (!stream->readUInt8(locked) || archive.getError() != 0) return false;
    start = read[0];
    control1 = read[1];
    control2 = read[2];
    end = read[3];
    controlsLocked = locked != 0;
    return true;
}

URect MBezierCurve::getBoundingBox() const
{
    const UPoint* all[] = {&start, &control1, &control2, &end};
    // A cubic Bezier curve lies within the hull of its four points, so this box also holds the
    // whole curve, though it can be larger than needed.
    URect box(start.x, start.y, start.x, start.y);
    for (const UPoint* p : all)
    {
        box.left = std::min(box.left, p->x);
        box.top = std::min(box.top, p->y);
        box.right = std::max(box.right, p->x);
        box.bottom = std::max(box.bottom, p->y);
    }
    return box;
}

MBezierCurve::Points MBezierCurve::points() const
{
    return Points{{double(start.x), double(control1.x), double(control2.x), double(end.x)},
                  {double(start.y), double(control1.y), double(control2.y), double(end.y)}};
}

void MBezierCurve::subdivide(const Points& p, Points& a, Points& b)
{
    // Each axis is split by itself. For x values 0, 0, 8, 8 the midpoints are 0, 4, 8, then 2 and
    // 6, then 4, which gives the halves 0, 0, 2, 4 and 4, 6, 8, 8. The first output must not be
    // the input itself, since its last value is written before the input's last value is read.
    for (int axis = 0; axis < 2; ++axis)
    {
        const double* v = axis == 0 ? p.x : p.y;
        double* first = axis == 0 ? a.x : a.y;
        double* second = axis == 0 ? b.x : b.y;
        const double m01 = (v[0] + v[1]) / 2, m12 = (v[1] + v[2]) / 2, m23 = (v[2] + v[3]) / 2;
        const double m012 = (m01 + m12) / 2, m123 = (m12 + m23) / 2;
        const double m = (m012 + m123) / 2;
        first[0] = v[0];
        first[1] = m01;
        first[2] = m012;
        first[3] = m;
        second[0] = m;
        second[1] = m123;
        second[2] = m23;
        second[3] = v[3];
    }
}

namespace
{

using Leaf = std::function<void(const MBezierCurve::Points&)>;

void halve(const MBezierCurve::Points& p, int32 level, int32 depth, const Leaf& leaf)
{
    // Levels count from 0 and the level equal to depth is still split, so depth 0 already yields
    // two pieces. The first half is finished before the second, which delivers the pieces in order
    // from start to end.
    if (level > depth)
    {
        leaf(p);
        return;
    }
    MBezierCurve::Points a, b;
    MBezierCurve::subdivide(p, a, b);
    halve(a, level + 1, depth, leaf);
    halve(b, level + 1, depth, leaf);
}

// Lengthens the handle from `anchor` by `by` pixels along its direction.
void lengthen(double& hx, double& hy, double ax, double ay, int32 by)
{
    const double dx = hx - ax, dy = hy - ay;
    const double length = std::sqrt(dx * dx + dy * dy);
    // A handle lying on its anchor has no direction, so it stays there and the division by zero is
    // avoided. Otherwise a handle at (3, 4) from (0, 0), length 5, lengthened by 5 ends at (6, 8).
    if (length < 0.000001) return;
    hx = ax + dx * (length + by) / length;
    hy = ay + dy * (length + by) / length;
}

} // namespace

void MBezierCurve::draw(UDrawDevice& port, int32 depth, int32 thickness, int32 dotLength) const
{
    depth = std::clamp(depth, 0, kMaxDepth);
    port.setPenColor(15);
    auto drawOne = [&](const Points& shape)
    {
        double running = 0.0;
        halve(shape, 0, depth,
              [&](const Points& chord)
              {
                  // Neighbouring chords share an end point and so truncate to the same pixel,
                  // which leaves no gap between them.
                  const Point from(int32(std::trunc(chord.x[0])), int32(std::trunc(chord.y[0])));
                  const Point to(int32(std::trunc(chord.x[3])), int32(std::trunc(chord.y[3])));
                  if (dotLength > 0)
                  {
                      // Chords that are not drawn add to the length too, or the pattern would
                      // never leave a gap. With a dot length of 20, a running length of 15 is
                      // drawn, 25 is skipped, and 45 leaves 5 and is drawn again.
                      running += std::hypot(chord.x[3] - chord.x[0], chord.y[3] - chord.y[0]);
                      if (std::fmod(running, 2.0 * dotLength) > dotLength) return;
                  }
                  port.moveTo(from);
                  port.lineTo(to);
              });
    };
    const Points base = points();
    if (thickness <= 1)
    {
        drawOne(base);
        return;
    }
    for (int32 k = 1; k <= thickness; ++k)
    {
        // Each pass starts from the base shape, so the lengthening does not add up. The end points
        // are the same in all passes, so the curves spread apart between them and meet at both
        // ends.
        Points shape = base;
        lengthen(shape.x[1], shape.y[1], shape.x[0], shape.y[0], k);
        lengthen(shape.x[2], shape.y[2], shape.x[3], shape.y[3], k);
        drawOne(shape);
    }
}

bool MBezierCurve::hitTest(const Point& p, int32 tolerance) const
{
    bool hit = false;
    halve(points(), 0, 10,
          [&](const Points& chord)
          {
              // Once a chord has matched, the rest must not be tested, because a later miss would
              // overwrite the result.
              if (hit) return;
              const double left = std::min(chord.x[0], chord.x[3]) - tolerance;
              const double right = std::max(chord.x[0], chord.x[3]) + tolerance;
              const double top = std::min(chord.y[0], chord.y[3]) - tolerance;
              const double bottom = std::max(chord.y[0], chord.y[3]) + tolerance;
              hit = p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
          });
    return hit;
}
