/*
 * Stretches a shape from a start on the grid to the pointer and passes the outcome on. The
 * constructor fixes the start and copies the preset; `track` then turns each pointer position into
 * a snapped end time, takes the column back from that time and redraws through `drawCurve`.
 * Drawing a real curve rescales the interpolator to the current span and height, so the object
 * itself carries the result when the drag ends. `finish` relies on this, because the receiver of
 * the action reads points, times and shape from the manipulator.
 */
#include "editors/timeview/ptimecurvemanipulator.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/ptimeview.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/upen.h"
#include "gui/graphics/upolygon.h"
#include "model/curves/minterpolator.h"
#include "model/curves/mwaveinterpolator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

constexpr int32 kCurveOption = 2;
constexpr int32 kCurveCommand = 4;
constexpr int32 kCurvePenWidth = 2;
// The period a wave gets when the next grid line is its start.
constexpr double kCurveFallbackPeriod = 2.0;

} // namespace

PTimeCurveManipulator::PTimeCurveManipulator(PTimeView* viewer, const Veltraxon::Point& click,
                                             const MInterpolator* preset, CurveWriter writer, bool plainSnap)
    : GLineManipulator(viewer, click), givenPoint(click), curveWriter(writer),
      curveTimeScale(viewer ? viewer->getTimeScale() : nullptr), plainSnap(plainSnap)
{
    if (viewer && viewer->isCrossHairEnabled()) addHook(new GCrossHairCursorManipHook);
    if (viewer && curveTimeScale)
    {
        // The start snaps to the grid line behind the click.
        const TTime t = timeAt(click.x);
        TTime snapped = t;
        viewer->snapTime(snapped, 0, this, PTimeScale::kBackward);
        startTime = snapped;
        startPoint.x = columnOf(snapped);
        // Start and end coincide until the pointer moves, which `finish` takes as nothing drawn.
        setEndPoint(startPoint);
        endTime = startTime;
    }
    // The period and phase set below change the copy only, so the caller's preset can serve again.
    if (preset) interpolator = static_cast<MInterpolator*>(preset->clone());
    if (interpolator && interpolator->isA("MWaveInterpolator"))
    {
        auto* wave = static_cast<MWaveInterpolator*>(interpolator);
        // One cycle up to the next grid line.
        if (viewer && curveTimeScale)
        {
            TTime next = timeAt(click.x);
            viewer->snapTime(next, 0, this, PTimeScale::kForward);
            period = std::abs(next - startTime);
        }
        // The fallback goes to the wave alone. The field `period` stays 0.0 then, and that is the
        // value `getPeriod` and the writer see.
        wave->setPeriod(period > 0.0 ? period : kCurveFallbackPeriod);
        // A sine starts at its peak.
        if (std::strcmp(preset->className(), "MSineInterpolator") == 0)
            wave->shiftPhase(wave->getPeriod() / 4.0);
    }
    overlay.setEraseMethod0();
}

// The interpolator is cloned because each destructor releases its own, and because drawing one
// object rescales its shape, which must not reach the other.
PTimeCurveManipulator::PTimeCurveManipulator(const PTimeCurveManipulator& other)
    : GLineManipulator(other), givenPoint(other.givenPoint), rawPoint(other.rawPoint),
      curveWriter(other.curveWriter), curveTimeScale(other.curveTimeScale), startTime(other.startTime),
      endTime(other.endTime), period(other.period), plainSnap(other.plainSnap),
      interpolator(other.interpolator ? static_cast<MInterpolator*>(other.interpolator->clone()) : nullptr),
      feedbackCurve(other.feedbackCurve)
{
}

PTimeCurveManipulator::~PTimeCurveManipulator()
{
    if (interpolator) interpolator->releaseRef();
    interpolator = nullptr;
}

PTimeView* PTimeCurveManipulator::timeView() const
{
    GViewer* v = getViewer();
    return v && v->isA("PTimeView") ? static_cast<PTimeView*>(v) : nullptr;
}

TTime PTimeCurveManipulator::timeAt(int32 x) const
{
    // Without a time scale the result is 0.0 seconds.
    TTime t(curveTimeScale ? curveTimeScale->getDomain() : TTimeDomain::secondsDomain, 0.0);
    if (curveTimeScale) curveTimeScale->pixelToTime(x, t);
    return t;
}

int32 PTimeCurveManipulator::columnOf(const TTime& time) const
{
    int32 x = 0;
    if (curveTimeScale) curveTimeScale->timeToPixel(time, x);
    return x;
}

void PTimeCurveManipulator::clearFeedback(const URect& visible)
{
    eraseOverlay(visible, getViewer());
}

void PTimeCurveManipulator::drawCurve(const Veltraxon::Point& end, const TTime& endAt)
{
    GViewer* view = getViewer();
    UDrawPort* port = view ? getDrawDevice(view) : nullptr;
    if (!port) return;
    UPen pen{UColor(UColor::kBlack)};
    pen.setWidth(kCurvePenWidth);
    port->setPen(pen);
    const UPoint start = startPoint;
    feedbackCurve.clear();
    // The added 1 takes in the last column and row, so even a level line covers an area.
    URect drawn(std::min(start.x, end.x), std::min(start.y, end.y), std::max(start.x, end.x) + 1,
                std::max(start.y, end.y) + 1);
    // Without width or height there is no range to scale the shape to, so a plain line stands in
    // for it.
    if (start.x == end.x || start.y == end.y || !interpolator)
    {
        port->moveTo(start);
        port->lineTo(end);
        feedbackCurve = {start, end};
    }
    else
    {
        const int32 height = std::abs(end.y - start.y);
        const bool down = start.y < end.y;
        const double startSeconds = startTime.seconds();
        const double endSeconds = endAt.seconds();
        // Span and height are positive in every direction; `down` and `step` carry the direction
        // instead.
        const double span = end.x < start.x ? startSeconds - endSeconds : endSeconds - startSeconds;
        if (interpolator->setRange(0.0, span, 0.0, height)) interpolator->recalculate();
        // Values count from the start point towards the end. With the start at y 200 and the end
        // at y 150, a value of 20 lands on y 180.
        auto vertical = [&](double value)
        { return static_cast<int32>(down ? start.y + value : start.y - value); };
        UPolygon line(48);
        line.moveTo(start.x, vertical(interpolator->getValue(0.0)));
        const int32 step = end.x < start.x ? -1 : 1;
        for (int32 x = start.x + step; x != end.x; x += step)
        {
            // Each column is converted to its own time, so the shape stays true even where equal
            // columns do not stand for equal seconds.
            const double at = timeAt(x).seconds();
            line.lineTo(x, vertical(interpolator->getValue(std::abs(at - startSeconds))));
        }
        // A wave may swing beyond the box between the two ends, so each vertex can widen the area
        // to be shown.
        for (int32 i = 0, n = line.getVertexCount(); i < n; ++i)
        {
            const UPoint p = line.getVertex(i);
            feedbackCurve.push_back(p);
            drawn.left = std::min(drawn.left, p.x);
            drawn.right = std::max(drawn.right, p.x + 1);
            drawn.top = std::min(drawn.top, p.y);
            drawn.bottom = std::max(drawn.bottom, p.y + 1);
        }
        port->drawPolyline(line);
    }
    // Shown at once: the drag may not present before the next move.
    drawn.inset(-kCurvePenWidth, -kCurvePenWidth);
    overlay.addDirty(*port, drawn);
    port->release();
}

bool PTimeCurveManipulator::track()
{
    PTimeView* view = timeView();
    if (!view || !curveTimeScale) return false;
    const UPoint& offset = getOffset();
    Veltraxon::Point last = getEndPoint();
    TTime lastEnd = endTime;
    URect visible;
    view->getVisibleRect(visible);
    Veltraxon::Point first = getMouseIn(view);
    first.offset(offset.x, offset.y);
    notifyHooks(first, 1, true);
    // Quarter-grid snapping carries the distance to the grid between moves.
    double carry = 0.0;
    bool cancelled = false;
    for (DragPasses passes; passes.next();)
    {
        if (isCancelPending())
        {
            // The steps after the loop still run: the drawing is erased and the hooks get their 3.
            // Only the return value tells of the cancel.
            cancelled = true;
            break;
        }
        Veltraxon::Point c = getMouseIn(view);
        rawPoint = c;
        const int32 modifiers = getHeldModifiers();
        c.offset(offset.x, offset.y);
        const bool leftwards = c.x < startPoint.x;
        // Snaps away from the start, so the curve takes in the whole grid cell under the pointer.
        const int32 direction = leftwards ? PTimeScale::kBackward : PTimeScale::kForward;

        TTime t = timeAt(c.x);
        if (!(modifiers & kCurveCommand) || plainSnap)
        {
            view->snapTime(t, c.y, this, direction);
            carry = 0.0;
        }
        else
        {
            // The carry shifts the pointer's time, so the quarter steps go on from the full grid
            // line the end was put on first.
            t.value += carry;
            TTime t1 = t, t2 = t;
            view->snapTime(t1, c.y, this, PTimeScale::kBackward);
            view->snapTime(t2, c.y, this, PTimeScale::kForward);
            const double q = std::abs(t2.value - t1.value) / 4.0;
            double g = t1.value;
            // When both snaps give the same line the step is 0.0, and the loop could run forever.
            if (q > 0.0)
            {
                while (g < t.value)
                    g += q;
                if (leftwards) g -= q;
            }
            if (carry != 0.0)
                t.value = g;
            else
            {
                // First pass with Command held: the end goes to the full line and the distance is
                // kept. At 2.3 on a grid of 1.0, going right, the quarter is 2.5, so the carry is
                // 0.5 and the end 3.0. A pointer at 2.6 then counts as 3.1 and gives 3.25.
                carry = leftwards ? t1.value - g : t2.value - g;
                t.value = leftwards ? t1.value : t2.value;
            }
        }
        if (t > curveTimeScale->getEnd()) t.setTime(curveTimeScale->getEnd());
        endTime = t;
        c.x = columnOf(t);

        if (!visible.pointInside(c))
        {
            // The old drawing must go before the view scrolls, while it still lies where it was
            // drawn. It is drawn again afterwards, since the new point may equal the last one and
            // bring no redraw.
            clearFeedback(visible);
            if (view->scrollPointIntoView(c)) view->getVisibleRect(visible);
            drawCurve(last, lastEnd);
        }
        // Bounds the point only; `endTime` keeps the snapped time.
        c.bound(visible);
        const URect& limit = getLimit();
        // An empty rectangle means that no limit is set.
        if (limit.getWidth() > 0 || limit.getHeight() > 0) c.bound(limit);

        if (c != last)
        {
            // Nothing is drawn yet while the line is still at the click.
            if (last != startPoint) clearFeedback(visible);
            if ((modifiers & (kCurveOption | kCurveCommand)) == (kCurveOption | kCurveCommand))
            {
                // The whole curve moves and keeps its length.
                startPoint.offset(c.x - last.x, c.y - last.y);
                // The start follows by the same amount: an end going from 5.0 to 5.5 takes a start
                // of 2.0 to 2.5. The writer is not called for such a move.
                startTime.value += endTime - lastEnd;
            }
            else if (curveWriter && !(endTime == lastEnd))
                curveWriter(modifiers, interpolator, endTime, lastEnd, startTime, period);
            notifyHooks(c, 2, true);
            drawCurve(c, endTime);
            setEndPoint(c);
            last = c;
            // Advances only together with the point, so a time change too small to move the point
            // is counted in the next visible move.
            lastEnd = endTime;
        }
    }
    clearFeedback(visible);
    notifyHooks(last, 3, true);
    return !cancelled;
}

bool PTimeCurveManipulator::finish()
{
    // An interpreter that accepts the manipulator comes before the viewer, and it is asked even
    // when the end is still the click.
    if (GInterpreter* handler = getInterpreter(); handler && handler->interpret(this)) return true;
    GViewer* target = getViewer();
    if (!target || getEndPoint() == startPoint) return true;
    auto* action = new GAction("Edit", "CurveManipulation");
    action->setObject("Manipulator", this, false);
    FMessage message("Interpret");
    message.setObject("Action", action, 0);
    // The receiver has to read the manipulator during this call, because the parameter is taken
    // out right after it.
    target->notify(message);
    // The manipulator goes when the drag is over; the action may stay.
    action->removeParameter("Manipulator");
    action->releaseRef();
    return true;
}
