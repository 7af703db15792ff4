// PAutoTrackView: the curve with its handles and the live value, and the
// parent track's events behind it.
#include "editors/automation/pautotrackview.h"

#include "base/values/uvalue.h"
#include "editors/timeview/meventimage.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/udrawport.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/editing/meventsorter.h"
#include "model/project/ptracklist.h"
#include "transport/time/ttime.h"

#include <algorithm>

namespace
{

// Cuts the line a-b to the rectangle (both ends inclusive); false when
// nothing of it is inside.
bool autoTrackClipLine(const URect& rect, Veltraxon::Point& a, Veltraxon::Point& b)
{
    // Treats the line as a + t * (dx, dy) with t from 0 to 1 and lets each side of the rectangle
    // narrow the range t0..t1. For a rectangle of 0..100 by 0..60, a = (50, 10) and b = (250, 30),
    // the right side gives 50 / 200 = 0.25, so a stays and b becomes (100, 15).
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {static_cast<double>(a.x - rect.left), static_cast<double>(rect.right - a.x),
                         static_cast<double>(a.y - rect.top), static_cast<double>(rect.bottom - a.y)};
    for (int i = 0; i < 4; ++i)
    {
        // Zero means the line runs parallel to this side. It is then either wholly outside (q
        // negative) or not limited by this side, and the division below must not run.
        if (p[i] == 0.0)
        {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double r = q[i] / p[i];
        // With a negative p the line enters across this side, which raises t0; with a positive p
        // it leaves, which lowers t1.
        if (p[i] < 0.0)
            t0 = std::max(t0, r);
        else
            t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    // Both new ends are computed from the old a, so it is kept before a is overwritten.
    const Veltraxon::Point from = a;
    a = Veltraxon::Point(static_cast<int32>(from.x + t0 * dx), static_cast<int32>(from.y + t0 * dy));
    b = Veltraxon::Point(static_cast<int32>(from.x + t1 * dx), static_cast<int32>(from.y + t1 * dy));
    return true;
}

// Hue kept, saturation x 0.75 and lightness x 0.6.
UColor autoTrackDarkened(const UColor& color)
{
    int hue = 0, lightness = 0, saturation = 0;
    color.getHSL(hue, lightness, saturation);
    UColor darker(color);
    // The products are cut to whole numbers, so a lightness of 101 becomes 60.
    darker.setHSL(hue, static_cast<int>(lightness * 0.6), static_cast<int>(saturation * 0.75));
    return darker;
}

} // namespace

// Works under its own clip, which is put back at the end. The curve comes from the lane's own
// accessor, while the points the view offers decide only on colour, handles and the live value
// line. That is why a lane that is not read still shows its curve.
void PAutoTrackView::drawEvents(UDrawPort& port, const Veltraxon::Rect& rect)
{
    MAutomationTrackEvent* lane = getLane();
    PDeviceNode* device = getDevice();
    if (!lane || !device) return;

    Veltraxon::Rect savedClip;
    port.getClipRect(savedClip);
    URect clip(rect.left, rect.top, rect.right, rect.bottom);
    // An empty width would let nothing through, so a rectangle from 40 to 40 becomes 39 to 41.
    if (clip.right == clip.left)
    {
        clip.left -= 1;
        clip.right += 1;
    }
    port.setClipRect(clip);

    UColor curveColor = lineColor;
    int32 width = 1;
    // The lane's own event colour goes before the green of the "pan" parameter; with neither,
    // lineColor stays.
    if (!isBackgroundOverlay())
    {
        UColor own;
        Veltraxon::String name;
        if (MEventImage::findEventColour(lane, getFirstContext(), own))
            curveColor = autoTrackDarkened(own);
        else if (device->getParameterName(lane->getTag(), name) && name == u"pan")
            curveColor = UColor(UColor::kGreen);
        width = PTrackList::getSkinDefine("automationLineWidth", 2);
    }

    const int32 kind = getValueKind();
    const bool stepped = kind == MAutomationTrackEvent::kToggle || kind == MAutomationTrackEvent::kDiscrete;
    // True only when the view offers points. It can be false although the lane holds some, which
    // lane->hasPoints() tells further down.
    bool hasPoints = false;
    if (readOn)
        if (MAccessor* offered = createPointAccessor(MAccessor::kRead))
        {
            hasPoints = offered->count() > 0;
            offered->releaseRef();
        }
    // The value at time zero, asked only where it matters (the lead-in, the
    // live value line): the lane finds it by walking all its points.
    float zeroValue = 0.0f;
    // -1 is not asked yet, 0 no value, 1 value found; the lane is thus asked at most once per
    // call.
    int32 zeroState = -1;
    auto hasZero = [&]
    {
        if (zeroState < 0) zeroState = lane->getValueAt(0.0, zeroValue) ? 1 : 0;
        return zeroState == 1;
    };

    const bool editable = acceptsEdits();
    URect area = clip;
    // The gray curve has no handles and keeps the plain clip as its area. Otherwise the area grows
    // by half a handle on each side, so that a point just outside the clip still shows the part of
    // its handle that reaches in.
    if (!hasPoints || !editable)
        curveColor = UColor(UColor::kGray30);
    else
    {
        area.left -= kHandleSize;
        area.right += kHandleSize;
    }
    UPen pen(curveColor);
    pen.setWidth(width);
    port.setPen(pen);

    MContext* context = getFirstContext();
    // Asks the lane directly, since createPointAccessor would answer null for a lane that is not
    // read.
    MAccessor* points = lane->createChildAccessor(MAccessor::kRead);
    if (points && context)
    {
        // Lead-in from the start of the project to the first point.
        points->first();
        if (auto* first = static_cast<MParamEvent*>(points->current()); first && first->getStart() > 0.0)
        {
            const int32 firstX = xOfPosition(first->getStart());
            // A first point at or left of the area has its whole lead-in out of sight, and the
            // test order then spares the walk in hasZero.
            if (firstX > area.left && hasZero())
            {
                const int32 zeroY = valueToY(zeroValue);
                const int32 firstY = valueToY(first->getParamValue());
                port.moveTo(Veltraxon::Point(0, zeroY));
                // A stepped lane holds the value at zero up to the first point's column and jumps
                // there; the others run straight to the point.
                if (stepped)
                {
                    port.lineTo(Veltraxon::Point(firstX, zeroY));
                    port.lineTo(Veltraxon::Point(firstX, firstY));
                }
                else
                    port.lineTo(Veltraxon::Point(firstX, firstY));
            }
        }

        const int32 handleStyle = PTrackList::getSkinDefine("automationHandleStyle", 0);
        const bool handles = hasPoints && !isBackgroundOverlay() && editable;
        GSelection* selection = getSelection();
        const bool showsSelection = hasViewerFlag(kSelectionDisplay);
        const UColor black(UColor::kBlack);
        const UColor selected = getSelectionColor();
        // Unselected handles are black, unless the selection colour is black too; they then take
        // the curve's colour so that the two can be told apart.
        const UColor normal = selected == black ? curveColor : black;

        // The seek stands on the point at or before the left edge, so the segment that comes in
        // from the left is drawn as well.
        points->seekTime(positionOfX(area.left));
        auto* p = static_cast<MParamEvent*>(points->next());
        Veltraxon::Point from;
        if (p) from = Veltraxon::Point(xOfPosition(p->getStart()), valueToY(p->getParamValue()));
        while (p)
        {
            auto* q = static_cast<MParamEvent*>(points->next());
            // After the last point the curve runs level to the right edge of the area.
            const Veltraxon::Point to =
                q ? Veltraxon::Point(xOfPosition(q->getStart()), valueToY(q->getParamValue()))
                  : Veltraxon::Point(area.right, from.y);
            if (to.x >= area.left)
            {
                // An end point keeps its handle, but no line leaves it. The column test drops the
                // level run of a last point that already lies right of the area.
                if (from.x <= to.x && !p->isEndPoint())
                {
                    Veltraxon::Point start = from;
                    // A step is a level hold to the next point's column and then a riser, which
                    // the code below draws from the moved start.
                    if (stepped)
                    {
                        port.moveTo(from);
                        port.lineTo(Veltraxon::Point(to.x, from.y));
                        start = Veltraxon::Point(to.x, from.y);
                    }
                    Veltraxon::Point end = to;
                    if (start == end)
                    {
                        // A hold that ends at its own height needs no riser.
                    }
                    else if (to.x > area.right)
                    {
                        if (autoTrackClipLine(area, start, end))
                        {
                            port.moveTo(start);
                            port.lineTo(end);
                        }
                    }
                    else
                    {
                        port.moveTo(start);
                        port.lineTo(end);
                    }
                }
                if (handles)
                {
                    const bool isSelected = showsSelection && selection && selection->contains(p);
                    const UColor& fill = isSelected ? selected : normal;
                    port.setBrush(UBrush(fill));
                    port.fillRect(URect(from.x - kHandleSize, from.y - kHandleSize, from.x + kHandleSize,
                                        from.y + kHandleSize));
                    if (handleStyle > 0)
                    {
                        port.setPen(UPen(fill));
                        port.drawRect(URect(from.x - kHandleSize - 1, from.y - kHandleSize - 1,
                                            from.x + kHandleSize + 1, from.y + kHandleSize + 1));
                        // The next segment needs the curve's pen again.
                        port.setPen(pen);
                    }
                }
            }
            // Points come in time order, so nothing after this one can reach back into the area.
            if (from.x > area.right) break;
            from = to;
            p = q;
        }
    }
    if (points) points->releaseRef();

    // The live value while the lane shows no points of its own.
    if (parameterValue && !hasPoints && !(readOn && !lane->hasPoints() && !hasZero()))
    {
        const int32 y = valueToY(parameterValue->getNormalized());
        port.setPen(UPen(UColor::kGray70));
        port.moveTo(Veltraxon::Point(clip.left - 1, y));
        port.lineTo(Veltraxon::Point(clip.right + 1, y));
    }
    port.setClipRect(savedClip);
}

// Fills whatever rectangle the caller gives; the curve itself is drawn in drawEvents, which does
// not come through here.
void PAutoTrackView::drawEvent(MEvent*, MContext*, UDrawPort& port, const URect& eventRect, const URect&,
                               const URect&)
{
    port.setBrush(UBrush(UColor::kGray50));
    port.fillRect(eventRect);
}

// Answers what the base class answered, whether or not any of the parent's events are drawn.
// Columns are mapped by this view, times by the parent's context, and the parent's image does the
// drawing.
bool PAutoTrackView::drawUnderlay(UDrawPort& port, const Veltraxon::Rect& rect)
{
    const bool done = PTrackView::drawUnderlay(port, rect);
    PTrackView* parent = parentTrackView;
    MContext* context = parent ? parent->getFirstContext() : nullptr;
    MEventImage* image = parent ? parent->getViewImage() : nullptr;
    if (!context || !image) return done;
    int32 leftMargin = 0, rightMargin = 0;
    URect wide(rect.left, rect.top, rect.right, rect.bottom);
    // The parent's margins widen the span of time searched: with margins of 5, columns 100 to 300
    // become 95 to 305.
    if (parent->getDrawMargins(leftMargin, rightMargin))
    {
        wide.left -= leftMargin;
        wide.right += rightMargin;
    }
    TTime leftTime, rightTime;
    if (!pixelToTime(wide.left, leftTime) || !pixelToTime(wide.right, rightTime)) return done;
    const double left = context->toLocalTime(leftTime.seconds());
    const double right = context->toLocalTime(rightTime.seconds());
    MAccessor* events = parent->createAccessor(MAccessor::kRead, context);
    if (!events) return done;
    // The flag tells the parent it is drawing into a lane. Each early return lies above this line,
    // and one added below would leave the flag set.
    parent->setViewerFlag(kParentDrawingIntoLane, true);
    URect update(rect.left, rect.top, rect.right, rect.bottom);
    URect visible;
    getVisibleRect(visible);
    auto drawOne = [&](MEvent* event)
    {
        int32 startX = 0, endX = 0;
        if (!timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventStart(event)), startX) ||
            !timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventEnd(event)), endX))
            return;
        // The event takes the full height of this lane, not its height in the parent.
        URect eventRect(startX, 0, endX, getHeight());
        if (eventRect.rectOverlap(update)) image->draw(event, context, port, eventRect, update, visible);
    };
    events->first();
    if (parent->hasViewerFlag(kParentSortedDrawing))
    {
        MEventSorterArray sorted(100);
        while (MEvent* event = events->next())
        {
            const double start = context->toLocalTime(context->getEventStart(event));
            // Ends the walk at the first event past the right edge, so it counts on the accessor
            // giving events by ascending start. The sorter then sets the drawing order.
            if (start >= right) break;
            if (context->toLocalTime(context->getEventEnd(event)) >= left) sorted.add(event);
        }
        for (int32 i = 0, n = sorted.count(); i < n; ++i)
            drawOne(sorted.eventAt(i));
    }
    else
    {
        while (MEvent* event = events->next())
        {
            const double start = context->toLocalTime(context->getEventStart(event));
            if (start > right) break;
            // An event that starts before the left edge but reaches into the span is kept; only
            // one that also ends before it is passed over.
            if (context->toLocalTime(context->getEventEnd(event)) < left) continue;
            drawOne(event);
        }
    }
    events->releaseRef();
    parent->setViewerFlag(kParentDrawingIntoLane, false);
    return done;
}
