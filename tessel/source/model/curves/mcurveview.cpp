/*
 * Shows an interpolator as a curve and turns mouse drags into edits of it. Construction, a resize
 * and a notice from the model all lead to loadCurve, which scales a clone of the model to the
 * drawing area; drawCurve reads that clone once per pixel column. In the editor, onMouseDown picks
 * a point and feeds pointer positions to movePointTo, which edits the model first and then the
 * clone. Both must hold the same points in the same order, because selectedPoint is an index into
 * either.
 */
#include "model/curves/mcurveview.h"

#include "gui/editing/gmanipulator.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/utrackingpass.h"
#include "gui/views/uwindow.h"
#include "model/curves/minterpolator.h"

#include <cmath>
#include <cstdlib>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Half a handle's side: a point at (50, 40) gets the square from 47, 37 to 53, 43.
constexpr int32 kHandleSize = 3;

} // namespace

// ---------------------------------------------------------------- MCurveView

MCurveView::MCurveView(const Rect& frame, MInterpolator* modelCurve, int32 backgroundColor, int32 frameStyle)
    : UView(frame, nullptr), backgroundColor(backgroundColor), frameStyle(frameStyle), model(modelCurve, this)
{
    // The drawing area has to be known before loadCurve, which takes the clone's pixel range from
    // it.
    URect size;
    updateSizeRect(size);
    loadCurve(true);
    curveFlags |= kDrawHandles;
}

MCurveView::MCurveView(const MCurveView& other)
    : UView(other), backgroundColor(other.backgroundColor), frameStyle(other.frameStyle),
      curveFlags(other.curveFlags), model(other.model.get(), this)
{
    // The clone is made from the shared model, not from the other view's clone, so each view
    // releases and rescales only its own.
    loadCurve(true);
}

MCurveView::~MCurveView()
{
    if (curve) curve->releaseRef();
    model.set(nullptr, nullptr);
}

// Maps the clone's points onto the pixel ranges: x 0.25 of a model range 0..1 lands on 50 in a
// view 200 wide. The recalculate at the end is needed because setRange moves points without
// refreshing what an interpolator derives from them.
void MCurveView::loadCurve(bool fresh)
{
    if (fresh)
    {
        if (curve) curve->releaseRef();
        curve = model.get() ? static_cast<MInterpolator*>(model->clone()) : nullptr;
    }
    if (!curve) return;
    curve->setRange(0.0, getWidth(), 0.0, getHeight());
    curve->recalculate();
}

void MCurveView::update(CmObject* sender, int32 message)
{
    if (!sender || sender != model.get())
    {
        UView::update(sender, message);
        return;
    }
    // The model may have gained, lost or moved points, so rescaling the old clone would not do.
    loadCurve(true);
    if (isAttached()) redrawNow();
    changed(1);
}

bool MCurveView::onSize(const Rect& oldContent)
{
    UView::onSize(oldContent);
    URect size;
    updateSizeRect(size);
    // A pure move keeps the clone. A new size stretches the existing one: x 50 of 200 becomes 100
    // of 400. MInterpolator refuses a width or height of zero, so that axis then keeps its last
    // scale.
    if (size.getWidth() != oldContent.getWidth() || size.getHeight() != oldContent.getHeight())
        loadCurve(false);
    return true;
}

URect& MCurveView::updateSizeRect(URect& out)
{
    const int32 w = frame.getWidth(), h = frame.getHeight();
    contentRect = frameStyle >= 2 ? URect(2, 2, w - 2, h - 2) : URect(0, 0, w, h);
    out = contentRect;
    return out;
}

bool MCurveView::drawBackground(const Rect&)
{
    if (frameStyle >= 2)
    {
        // The frame lies around the drawing area: frame coordinates.
        UDrawPort port(this);
        port.prepare();
        UScheme::getDefault()->drawFrameLines(&port, URect(0, 0, frame.getWidth(), frame.getHeight()), false);
    }
    return true;
}

bool MCurveView::draw(const Rect& update)
{
    {
        UDrawPort port(this);
        drawCurve(port);
    }
    return UView::draw(update);
}

void MCurveView::redrawNow()
{
    if (isDeferredDrawing())
    {
        invalidate();
        return;
    }
    if (!isVisible() || getWidth() <= 0 || getHeight() <= 0) return;
    const Rect area(0, 0, getWidth(), getHeight());
    {
        UDrawPort port(this, new UOffscreen(this, area), &area, UBitmap::kPlain);
        drawCurve(port);
    }
    presentDrawnArea(area);
}

void MCurveView::drawCurve(UDrawDevice& port)
{
    const int32 width = getWidth(), height = getHeight();
    const Rect area(0, 0, width, height);
    port.setFillColor(backgroundColor);
    port.fillRect(area);
    if (frameStyle == 1)
    {
        port.setPenColor(0);
        port.drawRect(area);
    }
    drawUnderlay(port);
    if (!curve) return;

    port.setPenColor(0);
    UPolygon line(48);
    // Curve values grow upwards and view coordinates downwards, hence the subtraction: value 30.6
    // in a height of 100 gives 69.4, drawn at 69.
    line.moveTo(0, static_cast<int32>(std::trunc(height - curve->getValue(0.0))));
    for (int32 x = 1; x < width; ++x)
        line.lineTo(x, static_cast<int32>(std::trunc(height - curve->getValue(x))));
    port.drawPolyline(line);

    if (!(curveFlags & kDrawHandles)) return;
    port.setFillColor(backgroundColor != 0 ? 0 : 1);
    const int32 count = curve->countPoints();
    const bool ends = (curveFlags & kEndPointsEditable) != 0;
    for (int32 i = 0; i < count; ++i)
    {
        if (!ends && (i == 0 || i == count - 1)) continue;
        const MPoint* p = curve->getPoint(i);
        const int32 px = static_cast<int32>(std::trunc(p->x));
        const int32 py = static_cast<int32>(std::trunc(height - p->y));
        port.fillRect(Rect(px - kHandleSize, py - kHandleSize, px + kHandleSize, py + kHandleSize));
    }
}

// ---------------------------------------------------------------- MCurveEditor

MCurveEditor::MCurveEditor(const Rect& frame, MInterpolator* modelCurve, int32 backgroundColor,
                           int32 frameStyle)
    : MCurveView(frame, modelCurve, backgroundColor, frameStyle)
{
}

void MCurveEditor::setEndPointMode(uint16 mode)
{
    endPointMode = mode;
    if (mode != 0) curveFlags |= kEndPointsEditable;
}

// Compares horizontal distances only, so a click far above or below a point still picks it. With
// points at x 10 and 30, a click at 20 is 10 from both and picks the first, since an equal
// distance ends the search.
int32 MCurveEditor::findPoint(const Point& where) const
{
    if (!curve) return -1;
    const int32 count = curve->countPoints();
    const bool ends = (curveFlags & kEndPointsEditable) != 0;
    int32 best = -1;
    int32 bestDistance = 0;
    for (int32 i = 0; i < count; ++i)
    {
        if (!ends && (i == 0 || i == count - 1)) continue;
        const int32 distance = static_cast<int32>(std::trunc(std::fabs(where.x - curve->getPoint(i)->x)));
        // The points are in x order: once the distance grows, it only grows.
        if (best >= 0 && distance >= bestDistance) break;
        best = i;
        bestDistance = distance;
    }
    if (best >= 0 && bestDistance < kPickRadius) return best;
    // When clicks cannot add points, the nearest one is taken at any distance; -1 then means that
    // no point may be picked at all.
    return (curveFlags & kClickAdds) ? -1 : best;
}

void MCurveEditor::movePointTo(const Point& where, bool add)
{
    MInterpolator* target = model.get();
    if (!target || !curve) return;
    const double width = getWidth(), height = getHeight();
    if (width <= 0 || height <= 0) return;
    const double xMin = target->getXMin(), xMax = target->getXMax();
    const double yMin = target->getYMin(), yMax = target->getYMax();
    // The same place in two units. In a 200 by 100 view of a model ranging 0..1 on both axes, a
    // click at (50, 25) is (0.25, 0.75) for the model and (50, 75) for the clone.
    MPoint modelPoint(where.x * (xMax - xMin) / width + xMin,
                      (height - where.y) * (yMax - yMin) / height + yMin);
    MPoint pixel(where.x, height - where.y);

    int32 result = -1;
    int32 copyResult = -1;
    if (add)
    {
        result = target->addPoint(modelPoint);
        if (result >= 0) copyResult = curve->addPoint(pixel);
    }
    else
    {
        const int32 index = selectedPoint;
        const int32 last = target->countPoints() - 1;
        if (index < 0 || index > last) return;
        if (index == 0)
        {
            modelPoint.x = xMin;
            pixel.x = 0.0;
            // Without kEndPointsMoveY a dragged first point snaps to the lower left corner of the
            // ranges and a last one to the upper right, whatever y the mouse gives.
            if (!(endPointMode & kEndPointsMoveY))
            {
                modelPoint.y = yMin;
                pixel.y = 0.0;
            }
        }
        else if (index == last)
        {
            modelPoint.x = xMax;
            pixel.x = width;
            if (!(endPointMode & kEndPointsMoveY))
            {
                modelPoint.y = yMax;
                pixel.y = height;
            }
        }
        const MPoint* current = target->getPoint(index);
        if (current->x == modelPoint.x && current->y == modelPoint.y) return;
        result = target->movePoint(index, modelPoint);
        if (result >= 0) copyResult = curve->movePoint(index, pixel);
    }
    // Refused (another point has that x): the point stays, the drag goes on.
    if (result < 0) return;
    // A move past a neighbour changes the point's place in the list; the drag must follow it to
    // the new index.
    selectedPoint = result;
    // The model's own notice must not reload the copy under the drag.
    model.setOwner(nullptr);
    // Rounding can let the copy disagree where the model did not; it is
    // then taken afresh so that both keep the same points.
    if (copyResult != result)
        loadCurve(true);
    else
        curve->recalculate();
    target->recalculate();
    redrawNow();
    model.setOwner(this);
}

bool MCurveEditor::onMouseDown(const Point& where)
{
    selectedPoint = findPoint(where);
    if (selectedPoint < 0 && !(curveFlags & kClickAdds)) return true;
    bool add = selectedPoint < 0;

    const int32 width = getWidth(), height = getHeight();
    Rect inner(0, 0, width, height);
    // With fixed end points a drag stays one pixel off the side edges; it would otherwise reach
    // the x of end points lying there, which addPoint refuses.
    if (endPointMode == 0) inner.inset(1, 0, 1, 0);
    Rect keep(0, 0, width, height);
    keep.inset(-kKeepMargin, -kKeepMargin);

    // A tracking pass may close the window: keep both while the drag lasts.
    retain();
    UWindow* window = getWindow();
    if (window)
    {
        window->retain();
        window->notifyMessage("Begin Manipulation");
    }
    // The passes of the drag before the first point moves: the press it
    // counts from is the one being handled.
    GManipulator::DragPasses passes;
    Point at = where;
    at.bound(inner);
    movePointTo(at, add);
    Point last = at;

    // The last pass takes the point where the button went up: a release
    // read after the pointer went on (a busy program, a quick hand) must not
    // drag the point out of the view and remove it.
    while (passes.next())
    {
        if (window && (window->isDisposed() || getWindow() != window)) break;
        const Point mouse = GManipulator::getMouseIn(this);
        const bool inside = keep.pointInside(mouse);
        // No point is held: it was dragged out and deleted, or could not be added. Once the
        // pointer is back, a point near it is picked up, or else a new one is added there.
        if (selectedPoint < 0)
        {
            if (!inside) continue;
            selectedPoint = findPoint(mouse);
            if (selectedPoint >= 0) continue;
            Point clamped = mouse;
            clamped.bound(inner);
            movePointTo(clamped, true);
            last = clamped;
            continue;
        }
        MInterpolator* target = model.get();
        const int32 count = target ? target->countPoints() : 0;
        // The first and last point are never deleted here, nor any other once only minimumPoints
        // remain.
        if (!inside && target && count > minimumPoints && selectedPoint > 0 && selectedPoint < count - 1)
        {
            curve->removePoint(selectedPoint);
            target->removePoint(selectedPoint);
            model.setOwner(nullptr);
            curve->recalculate();
            target->recalculate();
            model.setOwner(this);
            redrawNow();
            selectedPoint = -1;
            continue;
        }
        Point clamped = mouse;
        clamped.bound(inner);
        if (clamped == last) continue;
        movePointTo(clamped, false);
        last = clamped;
    }

    const bool gone = window && (window->isDisposed() || getWindow() != window);
    changed(1);
    if (window)
    {
        // A window that is gone gets no closing message, but the reference taken at the start is
        // given back either way.
        if (!gone) window->notifyMessage("End Manipulation");
        window->releaseRef();
    }
    releaseRef();
    return true;
}
