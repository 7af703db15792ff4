/*
 * Shows where a drag over the event viewer would land, as a bar at the pointer or as shifted
 * copies of the selected events. Each draw works out its rectangle from the current position and
 * hands it back through rect whether or not it paints, so measuring and painting share one
 * computation. Vertical motion is counted in rows: pixels become values through the viewer, are
 * compared there and turn back into pixels. The move feedback shifts its copies, draws them and
 * restores them within one draw, so that each draw starts from the original positions.
 */
#include "editors/viewer/meventdragfeedback.h"

#include "editors/viewer/meventviewer.h"
#include "gui/graphics/udrawport.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"

namespace
{

// The fills of the insert and the shuffle mark.
constexpr int kInsertMarkColour = 18;
constexpr int kShuffleMarkColour = 15;
// The move feedback's area reaches this far beyond the drawn events.
constexpr int32 kMoveAreaMargin = 2;

void feedbackJoin(URect& area, const URect& add)
{
    // An empty rectangle adds nothing, and an empty area is replaced instead of joined, so that
    // its own coordinates never stretch the result.
    if (add.isEmpty()) return;
    if (area.isEmpty())
        area = add;
    else
        area.join(add);
}

// Fills the rectangle on the drag's overlay.
void fillOnOverlay(UOverlayDrawing& overlay, MEventViewer* viewer, const URect& rect, int colour)
{
    UDrawPort* port = overlay.getDrawPort(viewer);
    // Without a port nothing is drawn or marked dirty, and there is nothing to release.
    if (!port) return;
    port->setBrush(UBrush(UColor(colour)));
    port->fillRect(rect);
    overlay.addDirty(*port, rect);
    port->release();
}

// The rows between where the drag started and where its anchor is now: the
// start measured from the dragged bounds' top when the viewer asks for it,
// no motion when the pack holds the drag vertically. 0 when either point
// has no value.
int32 valueDifference(MEventViewer* viewer, UDragPack* pack, const UPoint& position, const UPoint& grabOffset)
{
    int32 startY = pack->getStartPoint().y;
    // A press at y 57 with a grab offset of 7 is measured from y 50.
    if (viewer->hasViewerFlag(MEventViewer::kDragFromBoundsTop)) startY -= grabOffset.y;
    // With vertical motion held both points are the same y, so the difference below comes out as
    // 0.
    const int32 currentY = (pack->getFlags() & UDragPack::kHoldVertical) ? startY : position.y;
    int32 startValue = 0, currentValue = 0;
    if (!viewer->valueAtY(startY, startValue) || !viewer->valueAtY(currentY, currentValue)) return 0;
    return currentValue - startValue;
}

// When the viewer leaves y alone, as the base does without a value axis, the result is 0, and so
// is the difference of two such results.
int32 yOf(MEventViewer* viewer, int32 value)
{
    int32 y = 0;
    viewer->yOfValue(value, y);
    return y;
}

} // namespace

// ---------------------------------------------------------------------------
// MEVInsertFeedback

MEVInsertFeedback::MEVInsertFeedback(MEventViewer* viewer, UDragPack* pack)
    : GDragFeedback(viewer, pack), eventViewer(viewer)
{
}

MEVInsertFeedback::~MEVInsertFeedback() = default;

void MEVInsertFeedback::draw(UDragPack*, URect& rect, bool paint)
{
    if (!eventViewer) return;
    int32 top = 0, bottom = eventViewer->getHeight();
    int32 value = 0;
    // The full height set above stays unless the pointer is over a value.
    if (!eventViewer->isVerticalLocked(nullptr) && eventViewer->valueAtY(position.y, value))
    {
        top = yOf(eventViewer, value);
        // The far edge of a row is the y of its neighbour: with values growing upward, value 60
        // spans from the y of 60 to the y of 59.
        bottom = yOf(eventViewer, eventViewer->hasOption(MEventViewer::kValuesTopDown) ? value + 1 : value - 1);
    }
    rect = URect(position.x - 1, top, position.x + 1, bottom);
    if (paint) fillOnOverlay(overlay, eventViewer, rect, kInsertMarkColour);
}

// ---------------------------------------------------------------------------
// MEVShuffleFeedback

MEVShuffleFeedback::MEVShuffleFeedback(MEventViewer* viewer, UDragPack* pack)
    : GDragFeedback(viewer, pack), eventViewer(viewer)
{
    // Read once, when the feedback is made: later changes of the selection do not give the mark
    // another event.
    if (viewer) viewer->collectSelection(candidates);
}

MEVShuffleFeedback::~MEVShuffleFeedback() = default;

void MEVShuffleFeedback::draw(UDragPack* pack, URect& rect, bool paint)
{
    // The early returns leave rect as the caller passed it.
    if (!eventViewer || !pack || candidates.count() == 0) return;
    MEvent* event = candidates.eventAt(0);
    MContext* context = candidates.contextAt(0);
    URect eventRect;
    if (!event || !eventViewer->getEventRect(event, context, eventRect)) return;
    URect drawRect;
    // The rectangle the event is drawn in takes precedence over its plain one when the viewer
    // supplies it.
    if (eventViewer->getEventDrawRect(event, context, eventRect, drawRect)) eventRect = drawRect;
    URect mark(position.x - 1, eventRect.top, position.x + 1, eventRect.bottom);
    if (!eventViewer->isVerticalLocked(nullptr))
    {
        int32 dv = valueDifference(eventViewer, pack, position, grabOffset);
        int32 topValue = 0;
        // The top of the dragged bounds may not go below value 0: with 3 at the top, a motion of
        // -5 rows becomes -3.
        if (eventViewer->valueAtY(pack->getDragRect().top, topValue) && topValue + dv < 0) dv = -topValue;
        if (dv != 0)
        {
            const int32 value = event->getVertical();
            // The shift is the distance between two row positions, not a row count times a height,
            // so rows need not be equally high. With 60 at y 200 and 62 at y 180 it is -20.
            const int32 shift = yOf(eventViewer, value + dv) - yOf(eventViewer, value);
            mark.top += shift;
            mark.bottom += shift;
        }
    }
    rect = mark;
    if (paint) fillOnOverlay(overlay, eventViewer, rect, kShuffleMarkColour);
}

// ---------------------------------------------------------------------------
// MEVMoveFeedback

MEVMoveFeedback::MEVMoveFeedback(MEventViewer* viewer, UDragPack* pack)
    : GDragFeedback(viewer, pack), eventViewer(viewer), candidates(MEditCandidateList::kHoldEvents)
{
    if (!viewer) return;
    MEditCandidateList selected;
    viewer->collectSelection(selected);
    for (int32 i = 0; i < selected.count(); ++i)
    {
        MEvent* event = selected.eventAt(i);
        auto* copy = event ? static_cast<MEvent*>(event->clone()) : nullptr;
        if (!copy) continue;
        // The list must take its reference before the clone's own is released below; the other way
        // round the copy would be gone before it is listed.
        candidates.add(copy, selected.contextAt(i));
        // The list's reference is the only one: the copy lives as long as the feedback.
        copy->releaseRef();
    }
}

MEVMoveFeedback::~MEVMoveFeedback() = default;

void MEVMoveFeedback::draw(UDragPack* pack, URect& rect, bool paint)
{
    if (!eventViewer || !pack) return;
    // How far the left edge of the dragged bounds has travelled: pointer 250, origin offset 10 and
    // left edge 200 give 40.
    const int32 dx = position.x - originOffset.x - pack->getDragRect().left;
    // Cleared before the empty check, so that the getters report no motion instead of the previous
    // one.
    shown.clear();
    deltaSeconds = deltaMusical = 0.0;
    deltaValue = 0;
    if (candidates.count() == 0) return;

    MEvent* first = candidates.eventAt(0);
    MContext* firstContext = candidates.contextAt(0);
    // The first event sets the time motion for all of them; if it is locked in position, both
    // deltas stay 0 and no copy moves in time.
    if (first && firstContext && !(first->getFlags() & MEvent::kPositionLocked) && dx != 0)
    {
        const double t0 = firstContext->toGlobalTime(first->getStart());
        int32 x0 = 0;
        TTime t1;
        // The pixel distance is added at the event's own place on the time scale, so the same dx
        // may mean another duration elsewhere.
        if (eventViewer->timeToPixel(TTime(TTimeDomain::secondsDomain, t0), x0) &&
            eventViewer->pixelToTime(x0 + dx, t1))
        {
            deltaSeconds = t1.seconds() - t0;
            // Taken as the difference of two positions because ticks per second can change with
            // the tempo: from 2 s at tick 1920 to 3 s at tick 2880 it is 960.
            deltaMusical = firstContext->secondsToPpq(t0 + deltaSeconds) - firstContext->secondsToPpq(t0);
        }
    }
    const bool verticalLocked = eventViewer->isVerticalLocked(nullptr);
    if (!verticalLocked) deltaValue = valueDifference(eventViewer, pack, position, grabOffset);

    URect visible;
    eventViewer->getVisibleRect(visible);
    UDrawPort* port = paint ? overlay.getDrawPort(eventViewer) : nullptr;

    CmTOrderedArray<EvMoveUndoStruct> records(10, 10);
    const int32 highest = eventViewer->maxValue();
    const bool transposed = eventViewer->showsTransposedPitches();
    for (int32 i = 0; i < candidates.count(); ++i)
    {
        MEvent* event = candidates.eventAt(i);
        MContext* context = candidates.contextAt(i);
        if (!event || !context) continue;
        EvMoveUndoStruct record;
        record.event = event;
        record.start = event->getStart();
        record.value = verticalLocked ? 0 : event->getVertical();
        record.context = context;

        // Needed after the start has changed, for the move in seconds and for the transposition at
        // the old place.
        const double oldGlobal = context->toGlobalTime(record.start);
        if (context->getDomain().isMusical())
        {
            if (deltaMusical != 0.0)
                event->setStart(context->musicalToLocal(context->localToMusical(record.start) + deltaMusical));
        }
        else if (deltaSeconds != 0.0)
            context->moveEventTo(event, oldGlobal + deltaSeconds, false);

        if (!eventViewer->isVerticalLocked(event))
        {
            int32 v = record.value + deltaValue;
            if (transposed && dx != 0)
            {
                // Shown pitch is stored pitch plus transposition, so its change is taken off:
                // moving from transposition 0 to 2 turns 60 into 58, which still shows as 60.
                const double newGlobal = context->toGlobalTime(event->getStart());
                v -= eventViewer->transposeAt(newGlobal, context) - eventViewer->transposeAt(oldGlobal, context);
            }
            if (v < 0)
            {
                // Below the context's own rows it may reach into the context below.
                int32 low = 0, high = 0;
                // With low at 24, a v of -2 looks for a context at row 22 and stays negative only
                // if one is found.
                const bool below = eventViewer->contextValueRange(context, low, high) &&
                                   eventViewer->findContextAt(context, context->toGlobalTime(event->getStart()),
                                                              low + v, false) != nullptr;
                if (!below) v = 0;
            }
            // A negative maximum means the axis has no upper limit.
            if (highest >= 0 && v > highest) v = highest;
            event->setVertical(v);
        }
        // Made after the move and before the restore, so that the records sort by the new
        // positions.
        record.key = MEventSorter(event);
        records.add(record);
    }

    if (records.count() > 0)
    {
        // The flags are up only around the drawing loop, which has no early return that could
        // leave them set.
        eventViewer->setViewerFlag(MEventViewer::kMoveFeedbackDrawing, true);
        eventViewer->setViewerFlag(MEventViewer::kMoveFeedbackVertical, deltaValue != 0);
        for (int32 i = 0; i < records.count(); ++i)
        {
            EvMoveUndoStruct* record = records.at(i);
            // Positions are copied out now because the events go back to their old ones below.
            shown.push_back({record->event, record->event->getStart(), record->event->getVertical()});
            URect eventRect;
            if (!eventViewer->getEventRect(record->event, record->context, eventRect)) continue;
            URect drawRect = eventRect;
            URect refined;
            if (eventViewer->getEventDrawRect(record->event, record->context, eventRect, refined)) drawRect = refined;
            feedbackJoin(rect, drawRect);
            if (port) eventViewer->drawEvent(record->event, record->context, *port, drawRect, visible, visible);
        }
        eventViewer->setViewerFlag(MEventViewer::kMoveFeedbackDrawing, false);
        eventViewer->setViewerFlag(MEventViewer::kMoveFeedbackVertical, false);
    }

    // The copies go back for the next computation.
    for (int32 i = 0; i < records.count(); ++i)
    {
        EvMoveUndoStruct* record = records.at(i);
        record->event->setStart(record->start);
        // The same lock test as before the move: a position that was not changed is not written
        // back.
        if (!eventViewer->isVerticalLocked(record->event)) record->event->setVertical(record->value);
    }
    // An empty area is not widened, since the margin alone would turn it into a small dirty
    // rectangle.
    if (!rect.isEmpty())
    {
        rect.left -= kMoveAreaMargin;
        rect.top -= kMoveAreaMargin;
        rect.right += kMoveAreaMargin;
        rect.bottom += kMoveAreaMargin;
    }
    if (port)
    {
        if (!rect.isEmpty()) overlay.addDirty(*port, rect);
        port->release();
    }
}
