/*
 * Two views let the user edit curves with the mouse, and a controller connects them to named
 * values. A mouse press runs its own loop until the button is released, moving a point and
 * invalidating the view as the mouse moves. Settings travel the other way: a changed value reaches
 * update, which passes it by tag to apply, and apply calls the view. Values and views can be
 * requested in either order, so apply tolerates missing views and createView applies the values
 * that exist already.
 */
#include "model/curves/mbeziertestwindow.h"

#include "base/values/ufloatvalue.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fviewnode.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/utrackingpass.h"
#include "model/curves/mbeziercurve.h"
#include "model/curves/mspline.h"
#include "model/curves/msplinecurve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Picking distances apply to each axis separately: 2 accepts a field of 5 by 5 pixels around a
// point.
constexpr int32 kPickDistance = 2;
constexpr int32 kSplinePickDistance = 3;
// Cursor ids: over a point, over a curve.
constexpr int32 kPointCursor = 4;
constexpr int32 kCurveCursor = 11;

void square(UDrawDevice& port, const Point& p)
{
    port.fillRect(Rect(p.x - 3, p.y - 3, p.x + 4, p.y + 4));
}

bool near(const Point& a, const Point& b, int32 distance)
{
    // This tests a square, not a circle: with distance 2 an offset of (2, 2) is near, while (3, 0)
    // is not.
    return std::abs(a.x - b.x) <= distance && std::abs(a.y - b.y) <= distance;
}

bool isDoubleClick()
{
    return UCarbonEventHandler::countClicks(1) >= 2;
}

// The mouse in the view's coordinates while tracking.
Point mouseIn(UView* view)
{
    Point p = UTrackingPass::getMouseOnScreen();
    view->globalToLocal(p);
    return p;
}

} // namespace

// ---------------------------------------------------------------- MBezierTestView

MBezierTestView::MBezierTestView(const Rect& frame) : UView(frame, u"Bezier") {}

MBezierTestView::~MBezierTestView()
{
    removeAll();
}

void MBezierTestView::removeAll()
{
    // The view holds the reference each segment was created with and gives it back here. All
    // segments go together, because neighbours hold plain pointers to each other that would dangle
    // if only one were removed.
    for (MBezierCurve* segment : segments)
        segment->releaseRef();
    segments.clear();
    invalidate();
}

void MBezierTestView::setLocked(bool locked)
{
    // Passing true makes control1 the handle that stays, so on locking control2 jumps onto it in
    // every segment present.
    for (MBezierCurve* segment : segments)
        segment->setControlsLocked(locked, true);
    invalidate();
}

bool MBezierTestView::draw(const Rect& update)
{
    {
        // The inner scope ends the port's life before the base class draws.
        UDrawPort port(this);
        port.setFillColor(1);
        port.fillRect(Rect(0, 0, getWidth(), getHeight()));
        // Dots are drawn at single thickness whatever the thickness setting, and a dot length of 0
        // selects the solid line.
        for (MBezierCurve* segment : segments)
            segment->draw(port, depth, dotted ? 1 : thickness, dotted ? dotLength : 0);
        port.setPenColor(0);
        UPoint s, c1, c2, e;
        for (MBezierCurve* segment : segments)
        {
            segment->getStart(s);
            segment->getControl1(c1);
            segment->getControl2(c2);
            segment->getEnd(e);
            // Handle lines appear only at joined ends; the squares for the handles are drawn in
            // any case.
            if (segment->getNext())
            {
                port.moveTo(c2);
                port.lineTo(e);
            }
            if (segment->getPrevious())
            {
                port.moveTo(s);
                port.lineTo(c1);
            }
            port.setFillColor(18);
            square(port, s);
            square(port, c1);
            square(port, c2);
            // At a join the next segment comes later in the list, and its start square covers this
            // one, so this colour marks the end of the chain.
            port.setFillColor(12);
            square(port, e);
        }
    }
    return UView::draw(update);
}

bool MBezierTestView::findPoint(const Point& where, int32& segment, int32& point) const
{
    // The first match wins, in the order of the segments and of their points. At a join this is
    // the end of the earlier segment, not the start of the later one, and where both handles
    // coincide it is control1. The outputs are untouched when nothing is found.
    for (int32 i = 0; i < countSegments(); ++i)
    {
        UPoint p[4];
        segments[size_t(i)]->getStart(p[0]);
        segments[size_t(i)]->getControl1(p[1]);
        segments[size_t(i)]->getControl2(p[2]);
        segments[size_t(i)]->getEnd(p[3]);
        for (int32 k = 0; k < 4; ++k)
            if (near(where, p[k], kPickDistance))
            {
                segment = i;
                point = k;
                return true;
            }
    }
    return false;
}

void MBezierTestView::movePoint(MBezierCurve* segment, int32 point, const Point& to)
{
    const UPoint p(to);
    // The numbers are those findPoint returns: 0 start, 1 control1, 2 control2, 3 end. The move
    // functions are used instead of the setters so that joined neighbours follow.
    switch (point)
    {
    case 0:
        segment->moveStart(p);
        break;
    case 1:
        segment->moveControl1(p);
        break;
    case 2:
        segment->moveControl2(p);
        break;
    default:
        segment->moveEnd(p);
        break;
    }
}

void MBezierTestView::drag(MBezierCurve* segment, int32 point)
{
    const Rect inside(0, 0, getWidth(), getHeight());
    // No mouse position bounded to the view can equal this, so the first pass always moves the
    // point.
    Point last(INT32_MIN, INT32_MIN);
    while (UView::getButtonState() != 0)
    {
        UTrackingPass::run();
        Point mouse = mouseIn(this);
        // Bounding keeps a dragged point inside the view, where it can be picked again.
        mouse.bound(inside);
        if (mouse == last) continue;
        last = mouse;
        movePoint(segment, point, mouse);
        invalidate();
    }
}

bool MBezierTestView::onMouseDown(const Point& where)
{
    int32 index = -1, point = -1;
    if (findPoint(where, index, point))
    {
        MBezierCurve* segment = segments[size_t(index)];
        // Only a free end can be extended, and Command has to be the sole modifier; otherwise the
        // press drags the end as usual.
        if (point == 3 && !segment->getNext() &&
            UController::instance().getModifiers() == UController::kCommand)
        {
            UPoint end;
            segment->getEnd(end);
            auto* chained = new MBezierCurve(end, end, end, end);
            segments.push_back(chained);
            // Each call sets one direction of the link, so both are needed. The first also gives
            // the new segment its opening handle: with the end at (50, 50) and control2 at (40,
            // 45), the new control1 goes to (60, 55).
            segment->setNext(chained);
            chained->setPrevious(segment);
            drag(chained, 3);
        }
        else if ((point == 1 || point == 2) && isDoubleClick())
        {
            // When this locks the handles, the clicked one keeps its place and the other moves to
            // it.
            segment->setControlsLocked(!segment->areControlsLocked(), point == 1);
            invalidate();
        }
        else
            drag(segment, point);
        return true;
    }
    // A press on empty ground creates a segment only in an empty view; further ones come from
    // extending the chain.
    if (!segments.empty()) return true;

    // A new segment: its far points follow the mouse, then the controls
    // settle at a third and two thirds of the way.
    const UPoint start(where);
    auto* segment = new MBezierCurve(start, start, start, start);
    segments.push_back(segment);
    segment->setControlsLocked(true, true);
    const Rect inside(0, 0, getWidth(), getHeight());
    while (UView::getButtonState() != 0)
    {
        UTrackingPass::run();
        Point mouse = mouseIn(this);
        mouse.bound(inside);
        segment->moveControl1(UPoint(mouse));
        segment->moveControl2(UPoint(mouse));
        segment->moveEnd(UPoint(mouse));
        invalidate();
    }
    UPoint end;
    segment->getEnd(end);
    auto along = [&](double fraction)
    {
        return UPoint(std::min(start.x, end.x) + int32(std::abs(end.x - start.x) * fraction),
                      std::min(start.y, end.y) + int32(std::abs(end.y - start.y) * fraction));
    };
    segment->moveControl1(along(1.0 / 3.0));
    segment->moveControl2(along(0.66));
    invalidate();
    return true;
}

bool MBezierTestView::onMouseMove(const Point& where)
{
    int32 index = -1, point = -1;
    // Points are tested before curves, because they lie on or near the curve and would otherwise
    // be hidden by its cursor. It also spares the costlier chord test when a point is hit.
    if (findPoint(where, index, point))
        setCursor(kPointCursor);
    else if (std::any_of(segments.begin(), segments.end(),
                         [&](MBezierCurve* segment) { return segment->hitTest(where, 3); }))
        setCursor(kCurveCursor);
    else
        setCursor(-1);
    return true;
}

// ---------------------------------------------------------------- MSplineTestView

MSplineTestView::MSplineTestView(const Rect& frame, bool constrained)
    : UView(frame, constrained ? u"Constrained Spline" : u"Spline"), curve(new MSplineCurve(constrained))
{
}

MSplineTestView::~MSplineTestView()
{
    // Gives back the reference from the constructor's new.
    curve->releaseRef();
}

void MSplineTestView::setConstrained(bool constrained)
{
    curve->setConstrained(constrained);
    invalidate();
}

void MSplineTestView::removeAll()
{
    curve->removeAllPoints();
    invalidate();
}

int32 MSplineTestView::findPoint(const Point& where) const
{
    for (int32 i = 0; i < curve->countPoints(); ++i)
    {
        // A point's place is spread over two splines: the y value at index i in the x spline is
        // its horizontal position, and the one in the y spline its vertical position. Truncating
        // as draw does makes the picked place agree with the drawn square.
        const Point p(int32(std::trunc(curve->getXSpline()->getPoint(i)->y)),
                      int32(std::trunc(curve->getYSpline()->getPoint(i)->y)));
        if (near(where, p, kSplinePickDistance)) return i;
    }
    return -1;
}

bool MSplineTestView::draw(const Rect& update)
{
    {
        UDrawPort port(this);
        port.setFillColor(1);
        port.fillRect(Rect(0, 0, getWidth(), getHeight()));
        curve->draw(port);
        port.setFillColor(18);
        for (int32 i = 0; i < curve->countPoints(); ++i)
            square(port, Point(int32(std::trunc(curve->getXSpline()->getPoint(i)->y)),
                               int32(std::trunc(curve->getYSpline()->getPoint(i)->y))));
    }
    return UView::draw(update);
}

void MSplineTestView::drag(int32 index)
{
    const Rect inside(0, 0, getWidth(), getHeight());
    Point last(INT32_MIN, INT32_MIN);
    while (UView::getButtonState() != 0)
    {
        UTrackingPass::run();
        Point mouse = mouseIn(this);
        mouse.bound(inside);
        if (mouse == last) continue;
        last = mouse;
        // Moving a point can change its index, so the loop goes on with the returned one; a
        // negative result keeps the old index. The parameter has to be read after this, with the
        // updated index.
        const int32 moved = curve->movePoint(index, mouse);
        if (moved >= 0) index = moved;
        if (parameter) parameter->setFloatValue(float(curve->getParameter(index)), true);
        invalidate();
    }
}

bool MSplineTestView::onMouseDown(const Point& where)
{
    if (curve->countPoints() == 0)
    {
        // The first press adds two points at the same place and drags the second, so the curve
        // starts out with two points.
        curve->addPoint(where);
        curve->addPoint(where);
        drag(1);
        return true;
    }
    const int32 index = findPoint(where);
    if (index < 0)
        curve->addPoint(where);
    else if (isDoubleClick())
        curve->removePoint(index);
    else
        drag(index);
    invalidate();
    return true;
}

// ---------------------------------------------------------------- MBezierTestWindowController

namespace
{

// The kind decides which class findValue creates: a plain UValue, a UIntValue or a UFloatValue.
enum SettingKind
{
    kSwitch,
    kInteger,
    kNumber
};

struct ValueRow
{
    const char8* name;
    int32 tag;
    SettingKind kind;
    // Integers use all three numbers, kNumber only the two limits, and switches none of them.
    int32 minimum, maximum, initial;
};

// The tags must agree with the cases in apply, and the names are what findValue compares, so a new
// setting needs both a row here and a case there.
constexpr ValueRow kValues[] = {
    {"lock23", 1, kSwitch, 0, 1, 0},       {"recursionDepth", 2, kInteger, 1, 100, 10},
    {"deleteAll", 3, kSwitch, 0, 1, 0},    {"constrain", 4, kSwitch, 0, 1, 0},
    {"parameter", 5, kNumber, 0, 1, 0},    {"thickness", 6, kInteger, 1, 100, 1},
    {"dotLength", 7, kInteger, 1, 50, 20}, {"drawDotted", 8, kSwitch, 0, 1, 0},
};

} // namespace

MBezierTestWindowController::~MBezierTestWindowController()
{
    for (Made& made : values)
    {
        // A value may be held elsewhere and outlive this controller, so it is detached before its
        // reference is given back.
        made.value->setController(nullptr, 0, false);
        made.value->releaseRef();
    }
    if (bezierView) bezierView->releaseRef();
    if (splineView)
    {
        // The view may live on in its parent, so it must not keep pointing to a value that
        // belonged to this controller.
        splineView->setParameterValue(nullptr);
        splineView->releaseRef();
    }
}

UValue* MBezierTestWindowController::findValue(const char8* name)
{
    if (!name) return nullptr;
    // A value is created on the first request and kept, so asking again for the same name returns
    // the same object. Unknown names give null.
    for (const Made& made : values)
        if (std::strcmp(made.name, name) == 0) return made.value;
    for (const ValueRow& row : kValues)
    {
        if (std::strcmp(row.name, name) != 0) continue;
        UValue* value = nullptr;
        if (row.kind == kNumber)
        {
            value = new UFloatValue(float(row.minimum), float(row.maximum));
            // This value is an output: dragging a spline point writes the point's parameter into
            // it.
            value->setEnabled(false);
            // Covers a value requested after the views exist; in the opposite order createView
            // passes it on through apply.
            if (splineView) splineView->setParameterValue(value);
        }
        else if (row.kind == kInteger)
        {
            value = new UIntValue(row.minimum, row.maximum);
            // The initial number is set before the controller is attached below, so it does not
            // come back through update.
            value->setValue(row.initial);
        }
        else
            value = new UValue;
        value->setController(this, row.tag, false);
        values.push_back({row.name, value});
        return value;
    }
    return nullptr;
}

UView* MBezierTestWindowController::createView(const char8* name, FViewNode* node)
{
    // The views are created once; any further request gets null.
    if (!name || std::strcmp(name, "testView") != 0 || bezierView) return nullptr;
    URect frame = node ? node->getRect() : URect();
    if (frame.isEmpty()) frame = URect(0, 0, 600, 300);
    // Integer halving gives an odd pixel to the spline view: a width of 601 is split into 0 to 300
    // and 300 to 601.
    const int32 width = frame.getWidth(), height = frame.getHeight();
    auto* row = new UView(frame);
    row->setAttachment(UView::kAttachAll);
    bezierView = new MBezierTestView(Rect(0, 0, width / 2, height));
    bezierView->setAttachment(UView::kAttachLeft | UView::kAttachTop | UView::kAttachBottom);
    splineView = new MSplineTestView(Rect(width / 2, 0, width, height), false);
    splineView->setAttachment(UView::kAttachAll);
    // These extra references belong to the controller, which uses the views in apply and releases
    // them in its destructor.
    bezierView->retain();
    splineView->retain();
    row->addView(bezierView);
    row->addView(splineView);
    // Values asked for before the views were made take effect now.
    for (const Made& made : values)
        apply(made.value->getTag(), made.value);
    return row;
}

void MBezierTestWindowController::update(CmObject* sender, int32 code)
{
    // Only senders among the controller's own values are handled here; everything else goes to the
    // base class.
    for (const Made& made : values)
        if (made.value == sender)
        {
            apply(made.value->getTag(), made.value);
            return;
        }
    FController::update(sender, code);
}

void MBezierTestWindowController::apply(int32 tag, UValue* value)
{
    const int32 v = value->getValue();
    switch (tag)
    {
    case 1:
        if (bezierView) bezierView->setLocked(v != 0);
        break;
    case 2:
        // The value can go up to 100, but the segment clamps the depth to 16 when drawing, so 16
        // and 100 look the same.
        if (bezierView) bezierView->setDepth(v);
        break;
    case 3:
        // Deletes only when the value is at its maximum, so switching it back to 0 does nothing.
        if (v == value->getMax())
        {
            if (bezierView) bezierView->removeAll();
            if (splineView) splineView->removeAll();
        }
        break;
    case 4:
        if (splineView) splineView->setConstrained(v != 0);
        break;
    case 5:
        // Only the object is handed over; its current number is not used here.
        if (splineView) splineView->setParameterValue(value);
        break;
    case 6:
        if (bezierView) bezierView->setThickness(v);
        break;
    case 7:
        if (bezierView) bezierView->setDotLength(v);
        break;
    case 8:
        if (bezierView) bezierView->setDotted(v != 0);
        break;
    default:
        break;
    }
    // Redraws the Bezier view after any setting. The spline view needs no call here, because its
    // setConstrained and removeAll invalidate it themselves.
    if (bezierView) bezierView->invalidate();
}
