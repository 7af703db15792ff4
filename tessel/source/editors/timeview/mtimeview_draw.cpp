// MTimeView: drawing, hit testing and the rectangle queries of the viewer.
#include "editors/timeview/mtimeview.h"

#include "base/containers/cmlinkedlist.h"
#include "editors/range/prangeselection.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/timeview/meventimage.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/tools/gtool.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/editing/meventsorter.h"
#include "model/events/mevent.h"
#include "model/tracks/mtrackevent.h"

#include <climits>
#include <cmath>

namespace
{

// An event's span in its context's local time.
struct TimeViewDrawSpan
{
    double start;
    double end;
};

// Both ends go through toLocalTime, so a span compares directly with the left and right times that
// timeViewDrawLocalTimes gives for the same context.
TimeViewDrawSpan timeViewDrawSpanOf(MContext& context, MEvent* event)
{
    return {context.toLocalTime(context.getEventStart(event)),
            context.toLocalTime(context.getEventEnd(event))};
}

bool timeViewDrawContains(const URect& rect, const Veltraxon::Point& point)
{
    // All four edges count as inside: a rectangle from 10 to 20 contains x = 20. Two events that
    // share an edge can therefore both contain a point, and the search order in findEventAt
    // decides between them.
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom;
}

// The local times of two columns of the view in the context.
bool timeViewDrawLocalTimes(const PTimeView& view, MContext& context, int32 left, int32 right,
                            double& leftTime, double& rightTime)
{
    PTimeScale* scale = view.getTimeScale();
    if (!scale) return false;
    TTime a(scale->getDomain(), 0.0);
    TTime b(scale->getDomain(), 0.0);
    // Both columns must convert before either output is written, so on failure the caller's times
    // keep their old values.
    if (!view.pixelToTime(left, a) || !view.pixelToTime(right, b)) return false;
    leftTime = context.toLocalTime(a.seconds());
    rightTime = context.toLocalTime(b.seconds());
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Drawing

bool MTimeView::draw(const Veltraxon::Rect& update)
{
    URect rect(update.left, update.top, update.right, update.bottom);
    // An update of zero width is widened to one column, so left 40, right 40 becomes 40 to 41 and
    // the time window computed from it later is not empty.
    if (rect.right == rect.left) rect.right = rect.left + 1;
    {
        // The port lives only in this block. It is closed before the inner views draw, and a
        // second port is opened for the overlay, which thus lands on top of them.
        UDrawPort port(this);
        drawBackground(port, rect);
        drawEvents(port, rect);
    }
    // Views inside this one (the track rows of the event area).
    GViewer::draw(rect);
    {
        UDrawPort port(this);
        drawOverlay(port, rect);
    }
    return true;
}

// Paints from back to front: the fill, the hook, the grid layers, then the range area. The range
// therefore covers the grid but stays beneath the events, which drawEvents adds afterwards.
void MTimeView::drawBackground(UDrawPort& port, const Veltraxon::Rect& rect)
{
    const UScheme* scheme = UScheme::getDefault();
    port.setBrush(scheme ? scheme->getBrush(22) : UBrush(22));
    port.fillRect(rect);
    drawBackgroundHook(port, rect);
    drawGridLayers(port, rect);
    drawRangeSelectionBackground(port, rect, 0);
}

// Empty here. It runs after the fill and before the grid, so anything painted in it lies under the
// grid lines.
void MTimeView::drawBackgroundHook(UDrawPort&, const Veltraxon::Rect&) {}

void MTimeView::drawGridLayers(UDrawPort& port, const Veltraxon::Rect& rect)
{
    drawUnderlay(port, rect);
    drawGrid(port, rect);
}

void MTimeView::drawRangeSelectionBackground(UDrawPort& port, const Veltraxon::Rect& rect, int32)
{
    GSelection* selection = isSubView() ? getSelection() : peekSelection();
    if (!selection || !selection->isA("PRangeSelection")) return;
    auto* range = static_cast<PRangeSelection*>(selection);
    if (!isSubView())
    {
        // Only a range with an extent is filled here. One of size kPosition is drawn as a marker
        // by drawOverlay, above the events.
        if (range->hasFlag(PRangeSelection::kShown) && range->size() == PRangeSelection::kSpan)
            range->drawArea(port, rect, PRangeSelection::getBackColor());
        return;
    }
    // A row of the event area shows its share of the area's range while the
    // range is shown and covers the row's middle.
    PTimeView* owner = range->getOwnerView();
    if (!owner || !range->hasFlag(PRangeSelection::kShown) || range->size() != PRangeSelection::kSpan) return;
    int32 top = 0, bottom = 0;
    range->getVerticalRange(top, bottom);
    // The range's vertical extent is in its owner view's coordinates and the middle is in this
    // row's, so all three points are moved to global ones before comparing. With a range from 100
    // to 160, a row 40 high whose top is at 120 has its middle at 140 and is filled; one whose top
    // is at 150 has it at 170 and is not.
    Veltraxon::Point rangeTop(0, top), rangeBottom(0, bottom), middle(0, getHeight() / 2);
    owner->localToGlobal(rangeTop);
    owner->localToGlobal(rangeBottom);
    localToGlobal(middle);
    if (middle.y < rangeTop.y || middle.y > rangeBottom.y) return;
    int32 left = 0, right = 0;
    if (!timeToPixel(range->getStart(), left) || !timeToPixel(range->getEnd(), right)) return;
    // The horizontal extent comes from the range's times through this row's own timeToPixel, and
    // the area takes the full row height, even when the range covers just part of the row.
    URect area(left, 0, right, getHeight());
    if (!area.bound(rect)) return;
    port.setBrush(UBrush(PRangeSelection::getBackColor()));
    port.fillRect(area);
}

// Gives the start and end of the context's owner event, as placed in the parent context, in this
// context's local time, so they compare directly with event spans. Returns false, leaving both
// outputs untouched, when there is no parent, owner or track, or when the track lacks the
// kTrackKeepEventsWhole flag.
bool MTimeView::getPartBorders(MContext* context, double& partStart, double& partEnd)
{
    if (!context || !context->isA("MEditContext")) return false;
    MEditContext* parent = static_cast<MEditContext*>(context)->getParent();
    MEvent* track = context->getTrack();
    MEvent* owner = context->getOwner();
    if (!parent || !owner || !track || !track->isTrack()) return false;
    if ((static_cast<MTrackEvent*>(track)->getTrackFlags() & MTrackEvent::kTrackKeepEventsWhole) == 0)
        return false;
    partStart = context->toLocalTime(parent->getEventStart(owner));
    partEnd = context->toLocalTime(parent->getEventEnd(owner));
    return true;
}

// For each context, walks the events of the update's time window in one of three ways: through a
// sorter, as steps that last until the next event, or plainly in accessor order. Step mode takes
// precedence when both flags are set. The early exits in the walks rely on the accessor delivering
// events by ascending start.
void MTimeView::drawEvents(UDrawPort& port, const Veltraxon::Rect& rect)
{
    URect visible;
    getVisibleRect(visible);
    const bool stepMode = hasViewerFlag(kStepMode);
    const bool sortedMode = !stepMode && hasViewerFlag(kSortedMode);
    for (MContext* context : contextList())
    {
        MAccessor* accessor = createAccessor(0, context);
        if (!accessor) break;
        // The widened rectangle decides which events are considered, so an event whose image
        // reaches past its own bounds is still redrawn. With an update from 100 to 200 and margins
        // of 10 and 5, the search covers 90 to 205, while drawEvent still receives the original
        // update.
        URect wide(rect.left, rect.top, rect.right, rect.bottom);
        int32 leftMargin = 0, rightMargin = 0;
        if (getDrawMargins(leftMargin, rightMargin))
        {
            wide.left -= leftMargin;
            wide.right += rightMargin;
        }
        double leftTime = 0.0, rightTime = 0.0;
        if (!timeViewDrawLocalTimes(*this, *context, wide.left, wide.right, leftTime, rightTime))
        {
            // The accessor is released by hand, so every way out of this loop body after its
            // creation needs its own release.
            accessor->release();
            break;
        }
        // Lanes are laid out before any event rectangle of this context is requested. The choice
        // is made for the time at the left edge, converted back to global time.
        if (MEvent* owner = context->getOwner(); owner && owner->isA("MTrackEvent"))
            if (usesLaneLayout(context->toGlobalTime(leftTime)))
                static_cast<MTrackEvent*>(owner)->layoutLanes(context);
        double partStart = 0.0, partEnd = 0.0;
        const bool borders = !stepMode && getPartBorders(context, partStart, partEnd);

        // One event: its rectangle, the muted look outside the part, the
        // image, the overlap record.
        auto drawOne = [&](MEvent* event, bool testOverlap, bool markOutside, double start)
        {
            URect eventRect;
            if (!getEventRect(event, context, eventRect)) return;
            URect drawRect;
            // The draw rectangle serves only the overlap test and falls back to the event
            // rectangle. The image and the overlap record both use the event rectangle.
            if (!getEventDrawRect(event, context, eventRect, drawRect)) drawRect = eventRect;
            if (testOverlap && !drawRect.rectOverlap(wide)) return;
            // The tolerance works differently at the two borders. For a part from 4.0 to 8.0, a
            // start at 4.0 or a hair before it counts as inside, while a start at 8.0 or a hair
            // before it counts as outside, because such an event belongs to what follows the part.
            const bool outside = (start < partStart && partStart - start >= kBorderTolerance) ||
                                 start > partEnd || std::abs(start - partEnd) < kBorderTolerance;
            // The member is set just for the duration of the drawEvent call and cleared right
            // after it, so the look cannot carry over to the next event. Events that are already
            // muted are left out.
            mutedLookEvent = markOutside && borders && outside && !event->isMuted() ? event : nullptr;
            drawEvent(event, context, port, eventRect, URect(rect.left, rect.top, rect.right, rect.bottom),
                      visible);
            mutedLookEvent = nullptr;
            // The rectangle is recorded after the event is drawn, so during drawEvent the record
            // holds only the events drawn earlier in this context.
            if (overlapRects)
                overlapRects->add(
                    new URect(eventRect.left, eventRect.top, eventRect.right, eventRect.bottom));
        };

        if (sortedMode)
        {
            // Events are collected first and drawn in the sorter's order, which may differ from
            // their order in time. findEventAt builds the same kind of array and reads it
            // backwards.
            MEventSorterArray sorted(100);
            accessor->first();
            while (MEvent* event = accessor->next())
            {
                const TimeViewDrawSpan span = timeViewDrawSpanOf(*context, event);
                if (span.start >= rightTime) break;
                if (span.end >= leftTime) sorted.add(event);
            }
            for (int32 i = 0, n = sorted.count(); i < n; ++i)
            {
                MEvent* event = sorted.eventAt(i);
                // The start is passed as 0.0 because it matters only for the outside look, which
                // this mode switches off.
                drawOne(event, true, false, 0.0);
            }
        }
        else if (stepMode)
        {
            accessor->first();
            MEvent* event = accessor->next();
            while (event)
            {
                // The successor is fetched before drawing, since a step reaches up to the start of
                // the next event and its own end says nothing about visibility.
                MEvent* successor = accessor->next();
                const double start = context->toLocalTime(context->getEventStart(event));
                // An event is skipped only if its successor starts left of the window. With a
                // window from 4 to 8 and starts at 1, 3, 6, 9 and 12, the event at 1 is skipped
                // and those at 3, 6 and 9 are drawn.
                const bool draws =
                    !successor || context->toLocalTime(context->getEventStart(successor)) >= leftTime;
                if (draws) drawOne(event, false, false, start);
                // Tested after drawing, so the first event beyond the right edge is still drawn
                // and the step leading to it is complete.
                if (start > rightTime) break;
                event = successor;
            }
        }
        else
        {
            accessor->first();
            while (MEvent* event = accessor->next())
            {
                const TimeViewDrawSpan span = timeViewDrawSpanOf(*context, event);
                if (span.start > rightTime) break;
                // An event that ended before the window is passed over without stopping, because a
                // later one can still reach into it.
                if (span.end < leftTime) continue;
                drawOne(event, true, true, span.start);
            }
        }
        // The record is emptied per context, so events of different contexts are not compared with
        // each other.
        if (overlapRects) overlapRects->removeAll();
        accessor->release();
    }
}

void MTimeView::drawEvent(MEvent* event, MContext* context, UDrawPort& port, const URect& eventRect,
                          const URect& updateRect, const URect& visibleRect)
{
    if (viewImage) viewImage->draw(event, context, port, eventRect, updateRect, visibleRect);
}

void MTimeView::drawOverlay(UDrawPort& port, const Veltraxon::Rect& rect)
{
    if (GSelection* selection = peekSelection(); selection && selection->isA("PRangeSelection"))
    {
        auto* range = static_cast<PRangeSelection*>(selection);
        if (range->hasFlag(PRangeSelection::kShown) && range->size() == PRangeSelection::kPosition)
            range->drawMarker(port, rect);
    }
    drawPositionLine(rect, getPositionLineX());
    drawDropInCursor(port, rect);
    drawCursor(rect, getCursorX());
}

// ---------------------------------------------------------------------------
// Hit testing

bool MTimeView::findEventAt(const Veltraxon::Point& point, MEvent*& event, MContext*& context)
{
    // Both outputs are cleared first, so a false result leaves them null.
    event = nullptr;
    context = nullptr;
    GTool* tool = getTool();
    const bool selectTool = tool && tool->isA("GSelectTool");
    const bool stepMode = hasViewerFlag(kStepMode);
    const bool sortedMode = !stepMode && hasViewerFlag(kSortedMode);
    for (MContext* candidate : contextList())
    {
        // With a select tool, events in contexts that are not editable are searched too; any other
        // tool is limited to editable contexts. The events themselves must be editable in either
        // case.
        if (!selectTool && !isContextEditable(candidate)) continue;
        double leftTime = 0.0, rightTime = 0.0;
        // The window reaches one column to each side, so x = 50 searches the times of columns 49
        // to 51 and very short events are not lost to rounding.
        if (!timeViewDrawLocalTimes(*this, *candidate, point.x - 1, point.x + 1, leftTime, rightTime))
            return false;
        MAccessor* accessor = createAccessor(0, candidate);
        if (!accessor) continue;
        MEvent* found = nullptr;
        if (sortedMode)
        {
            MEventSorterArray sorted(100);
            accessor->first();
            while (MEvent* each = accessor->next())
            {
                const TimeViewDrawSpan span = timeViewDrawSpanOf(*candidate, each);
                if (span.start > rightTime) break;
                if (span.end >= leftTime && each->isEditable()) sorted.add(each);
            }
            // Searched from the end because the last event drawn lies on top. The plain walk below
            // reaches the same result by letting each later hit replace the earlier one.
            for (int32 i = sorted.count() - 1; i >= 0 && !found; --i)
            {
                URect r;
                if (getEventRect(sorted.eventAt(i), candidate, r) && timeViewDrawContains(r, point))
                    found = sorted.eventAt(i);
            }
        }
        else
        {
            accessor->first();
            MEvent* each = accessor->next();
            while (each)
            {
                // Fetched before the editable test, so an event that is not editable still ends
                // the step of the one before it.
                MEvent* successor = accessor->next();
                if (each->isEditable())
                {
                    const TimeViewDrawSpan span = timeViewDrawSpanOf(*candidate, each);
                    // In step mode an event lasts until its successor starts. The last one is
                    // extended at least to the right edge of the window, so it passes the time
                    // test and its rectangle decides.
                    const double end =
                        stepMode ? (successor ? candidate->toLocalTime(candidate->getEventStart(successor))
                                              : std::max(span.start, rightTime))
                                 : span.end;
                    if (end >= leftTime)
                    {
                        URect r;
                        if (getEventRect(each, candidate, r))
                        {
                            // Once a rectangle begins right of the point, the later ones are taken
                            // to do so too, and the walk stops with the hit found so far.
                            if (r.left > point.x) break;
                            if (timeViewDrawContains(r, point)) found = each;
                        }
                    }
                }
                each = successor;
            }
        }
        accessor->release();
        if (found)
        {
            event = found;
            context = candidate;
            return true;
        }
    }
    return false;
}

CmObject* MTimeView::findObjectAt(const Veltraxon::Point& where)
{
    MEvent* event = nullptr;
    MContext* context = nullptr;
    return findEventAt(where, event, context) ? event : nullptr;
}

// Appends to the container without clearing it and returns true if this call added at least one
// event. A single context may contribute many events, and all editable contexts are searched.
bool MTimeView::findObjectsInRect(const Veltraxon::Rect& rect, CmContainer& out)
{
    bool added = false;
    for (MContext* context : contextList())
    {
        if (!isContextEditable(context)) continue;
        double leftTime = 0.0, rightTime = 0.0;
        if (!timeViewDrawLocalTimes(*this, *context, rect.left, rect.right, leftTime, rightTime))
            return added;
        MAccessor* accessor = createAccessor(0, context);
        if (!accessor) continue;
        accessor->first();
        while (MEvent* event = accessor->next())
        {
            const TimeViewDrawSpan span = timeViewDrawSpanOf(*context, event);
            if (span.start > rightTime) break;
            if (span.end < leftTime || !event->isEditable()) continue;
            URect r;
            if (!getEventRect(event, context, r) || r.left > rect.right) break;
            if (r.rectOverlap(rect))
            {
                out.add(event);
                added = true;
            }
        }
        accessor->release();
    }
    return added;
}

bool MTimeView::getObjectsInRect(const Veltraxon::Rect& rect, CmContainer& out)
{
    return findObjectsInRect(rect, out);
}

// Answers for events only. The context is looked up from the event, and an event without one gives
// false.
bool MTimeView::getObjectRect(CmObject* object, URect& rect)
{
    if (!object || !object->isA("MEvent")) return false;
    auto* event = static_cast<MEvent*>(object);
    MContext* context = contextOfEvent(event);
    return context && getEventRect(event, context, rect);
}

// Joins the rectangles of the events whose selected flag is set, over all contexts and not just
// the visible area. The given selection decides only the kind; null stands for the view's own
// selection. Other kinds go to the base class.
bool MTimeView::getSelectionRect(GSelection* selection, URect& rect)
{
    if (!selection) selection = getSelection();
    if (!selection || selection->getSelectionKind() != GSelection::kObjectSelection)
        return PTimeView::getSelectionRect(selection, rect);
    rect = URect();
    bool any = false;
    for (MContext* context : contextList())
    {
        MAccessor* accessor = createAccessor(0, context);
        if (!accessor) continue;
        accessor->first();
        while (MEvent* event = accessor->next())
        {
            URect r;
            if (!event->isSelected() || !getEventRect(event, context, r)) continue;
            // The first rectangle is copied instead of joined, so the empty starting value takes
            // no part in the union.
            if (any)
                rect.join(r);
            else
                rect = r;
            any = true;
        }
        accessor->release();
    }
    return any && !rect.isEmpty();
}

void MTimeView::invalidateSelectionBounds(GSelection* selection)
{
    URect bounds;
    if (!getSelectionRect(selection, bounds)) return;
    // Grows the bounds by one column on each side, so 20 to 60 becomes 19 to 61. A left edge at 0
    // or below stays put, and a right edge at INT_MAX is spared because adding 1 would overflow.
    if (bounds.left > 0) bounds.left -= 1;
    if (bounds.right != INT_MAX) bounds.right += 1;
    URect visible;
    // Clipped to the visible part, so a selection that is scrolled out of view causes no redraw.
    if (!getVisibleRect(visible) || !bounds.bound(visible)) return;
    invalidRect(bounds);
}

void MTimeView::selectionWillChange(GSelection* selection)
{
    if (!selection || selection->getSelectionKind() != GSelection::kObjectSelection)
        return PTimeView::selectionWillChange(selection);
    setViewerFlag(kSelectionShown, false);
    // The bounds come from the events' current selected flags, so this has to run before those
    // flags change; selectionChanged then invalidates the new bounds.
    invalidateSelectionBounds(selection);
    setViewerFlag(kSelectionShown, true);
}

void MTimeView::selectionChanged(GSelection* selection)
{
    if (!selection || selection->getSelectionKind() != GSelection::kObjectSelection)
        return PTimeView::selectionChanged(selection);
    setViewerFlag(kSelectionShown, true);
    invalidateSelectionBounds(selection);
}

// ---------------------------------------------------------------------------
// The mouse

bool MTimeView::onMouseMove(const Veltraxon::Point& where)
{
    // The image sees the movement first and ends the handling by returning true. Otherwise a sub
    // view reports the move as unhandled, and only other views go on to the base class.
    if (viewImage && viewImage->mouseMoved(where)) return true;
    if (isSubView()) return false;
    return PTimeView::onMouseMove(where);
}

bool MTimeView::onMouseEnter(const Veltraxon::Point& where)
{
    // The image's answer is ignored here, so the base class is told of the entry in any case.
    if (viewImage) viewImage->mouseMoved(where);
    return PTimeView::onMouseEnter(where);
}

bool MTimeView::onMouseLeave(const Veltraxon::Point& where)
{
    if (viewImage) viewImage->mouseExited();
    return PTimeView::onMouseLeave(where);
}

GManipulator* MTimeView::createManipulator(GTool* tool, const Veltraxon::Point& where)
{
    // The snapper's offset is cleared before either manipulator is built, so one left from an
    // earlier drag does not shift the new one.
    if (PTimeSnapper* snapper = getSnapper()) snapper->clearOffset();
    // The base class has priority; the image is asked only when it returns no manipulator.
    if (GManipulator* manipulator = PTimeView::createManipulator(tool, where)) return manipulator;
    return viewImage ? viewImage->createManipulator(tool, where) : nullptr;
}

// The position plays no part: the edit methods of the first context decide alone. Without a
// context or edit methods, or for an object that is not an event, the answer is false.
bool MTimeView::acceptsObject(const Veltraxon::Point&, CmObject* object)
{
    MContext* context = getFirstContext();
    MEditMethods* methods = context ? context->getEditMethods() : nullptr;
    if (!methods || !object || !object->isA("MEvent")) return false;
    return methods->canInsert(context, static_cast<MEvent*>(object));
}
