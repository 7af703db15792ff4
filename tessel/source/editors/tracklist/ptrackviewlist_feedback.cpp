/*
 * Works out where a drag over the track rows would land and, when asked, paints that on an
 * overlay. computePosition turns a pointer into a snapped position and reports whether it changed;
 * the draw methods start from the current position. Each draw first clears its results, then
 * computes them afresh and hands back the covered rectangle, and it asks for a draw port only when
 * paint is true, so it can also be called just to measure. Moved events are shown through copies
 * that are back at their old places when draw returns. A separate traversal task gathers tracks by
 * time domain.
 */
#include "editors/tracklist/ptrackviewlist_feedback.h"

#include "base/containers/cmcontainer.h"
#include "base/containers/cmlinkedlist.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/udrawport.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <limits>

namespace
{

// The fills of the insert bar (pen mode 0x12) and the shuffle marks (0xf).
constexpr int kFeedbackInsertColour = 0x12;
constexpr int kFeedbackShuffleColour = 0xf;

// Empty rectangles are left out of the union, and the first non-empty one replaces the area
// outright, so the coordinates of a fresh URect never stretch the result.
void feedbackUnite(URect& area, const URect& add)
{
    if (add.isEmpty()) return;
    if (area.isEmpty())
        area = add;
    else
        area.join(add);
}

// Gets and releases its own port on every call, so callers hold none. The filled rectangle is also
// marked dirty on the overlay, and without a port nothing is drawn or marked.
void feedbackFill(UOverlayDrawing& overlay, UView* view, const URect& rect, int colour)
{
    UDrawPort* port = overlay.getDrawPort(view);
    if (!port) return;
    port->setBrush(UBrush(UColor(colour)));
    port->fillRect(rect);
    overlay.addDirty(*port, rect);
    port->release();
}

// The selected events of every row's contexts, each node once.
template <typename Visit>
void feedbackForSelectedEvents(PTrackViewList* area, Visit visit)
{
    // Several contexts or rows can show the same content node. The first row that reaches a node
    // claims its events, so a selected event is not visited a second time from a later row.
    std::vector<MDataNode*> visited;
    for (int32 row = 0, rows = area->countSubViews(); row < rows; ++row)
    {
        PTrackView* view = area->getTrackViewAt(row);
        if (!view) continue;
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        for (MContext* context : contexts)
        {
            MDataNode* node = context ? context->getContentNode() : nullptr;
            if (!node || std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
            visited.push_back(node);
            for (MEvent* event : view->eventsIn(context))
                if (event && event->isSelected() && !event->isTrack()) visit(row, view, context, event);
        }
    }
}

// The horizontal travel of the drag's position since the press, in pixels.
int32 feedbackTravel(const GDragFeedback& feedback, UDragPack* pack)
{
    // The position already has the grab offset taken off, so the press point must lose it too
    // before the two are compared. With a press at x 100, a grab offset of 30 and a position of
    // 90, the travel is 90 - (100 - 30) = 20.
    return feedback.getPosition().x - (pack->getStartPoint().x - feedback.getGrabOffset().x);
}

// The seconds the pixel travel moves `reference` (global seconds) by.
double feedbackSecondsOffset(PTrackViewList* area, double reference, int32 travel)
{
    // No travel must give exactly zero. Going through whole pixels and back could return a
    // slightly different time, and callers test the offset against 0.0 to leave starts untouched.
    if (travel == 0) return 0.0;
    int32 x = 0;
    TTime moved;
    // The travel is applied at the pixel of the reference itself, so the result holds for that
    // time and is computed anew for another one. If either conversion fails, the offset is zero
    // and nothing moves.
    if (!area->timeToPixel(TTime(TTimeDomain::secondsDomain, reference), x) ||
        !area->pixelToTime(x + travel, moved))
        return 0.0;
    return moved.seconds() - reference;
}

} // namespace

// ---------------------------------------------------------------------------
// PTVLDragFeedback

PTVLDragFeedback::PTVLDragFeedback(PTrackViewList* area, UDragPack* pack, bool snapRows)
    : GDragFeedback(area, pack), area(area), snapRows(snapRows)
{
    if (!area || !pack || !pack->isSource(area) || !snapRows) return;
    // The start keeps to the top of the row it was pressed in.
    const int32 top = area->getRowTopAt(area->rowIndexAt(pack->getStartPoint().y));
    // For a press at y 57 in a row whose top is 40, with the dragged rectangle starting at 44, the
    // grab offset becomes 17, the origin offset -4 and the position 40.
    grabOffset.y = pack->getStartPoint().y - top;
    originOffset.y = top - pack->getDragRect().top;
    position.y = top;
}

PTVLDragFeedback::~PTVLDragFeedback() = default;

// Writes the candidate to out and leaves position itself alone; the return value tells whether the
// two differ. Without an area or a pack, out is not written.
bool PTVLDragFeedback::computePosition(UDragPack* pack, const UPoint& global, UPoint& out)
{
    if (!area || !pack) return false;
    const UPoint local = toViewer(global);
    const bool freeVertical = (area->getViewerFlags() & GViewer::kFreeVertical) != 0 || snapRows;
    Veltraxon::Point p(local.x - grabOffset.x, freeVertical ? local.y - grabOffset.y : local.y);
    area->snapPoint(p, pack);
    // The row is chosen by the pointer's height, so the grab offset is added back before the
    // lookup. Using the shifted y could pick the row above the one under the pointer.
    if (snapRows) p.y = area->getRowTopAt(area->rowIndexAt(p.y + grabOffset.y));
    const UPoint& start = pack->getStartPoint();
    // The holds come after all snapping, so a held axis returns exactly to its start. A horizontal
    // hold thereby gives a travel of zero.
    if (pack->getFlags() & UDragPack::kHoldHorizontal) p.x = start.x - grabOffset.x;
    if (pack->getFlags() & UDragPack::kHoldVertical) p.y = start.y - grabOffset.y;
    out.x = p.x;
    out.y = p.y;
    return out.x != position.x || out.y != position.y;
}

// ---------------------------------------------------------------------------
// PTVLMoveFeedback

PTVLMoveFeedback::PTVLMoveFeedback(PTrackViewList* area, UDragPack* pack, bool snapRows)
    : PTVLDragFeedback(area, pack, snapRows), records(10, 10)
{
}

// The records keep plain pointers, so the reference gained by each clone has to be given back
// here, before the array is emptied.
PTVLMoveFeedback::~PTVLMoveFeedback()
{
    for (int32 i = 0; i < records.count(); ++i)
        if (MEvent* copy = records.at(i)->event) copy->releaseRef();
    records.removeAll();
}

void PTVLMoveFeedback::collect()
{
    // Set before anything can fail, so collecting happens once per drag. An empty result is kept
    // as well, and later selection changes do not alter the records.
    collected = true;
    if (!area) return;
    feedbackForSelectedEvents(area,
                              [this](int32 row, PTrackView* view, MContext* context, MEvent* event)
                              {
                                  auto* copy = static_cast<MEvent*>(event->clone());
                                  if (!copy) return;
                                  MMoveUndoStruct record;
                                  record.event = copy;
                                  record.start = copy->getStart();
                                  record.hasValue = !view->refusesVerticalMove(event);
                                  record.value = record.hasValue ? copy->getVertical() : 0;
                                  record.trackView = view;
                                  record.context = context;
                                  record.row = row;
                                  record.key = MEventSorter(copy);
                                  records.add(record);
                              });
}

void PTVLMoveFeedback::draw(UDragPack* pack, URect& rect, bool paint)
{
    // Results are cleared before the first early return, so the getters never report offsets or
    // rectangles from an earlier computation.
    rect = URect();
    shown.clear();
    deltaSeconds = deltaTicks = 0.0;
    rowOffset = valueOffset = 0;
    if (!area || !pack) return;
    if (!collected) collect();
    if (records.count() == 0) return;

    int32 topRow = std::numeric_limits<int32>::max();
    for (int32 i = 0; i < records.count(); ++i)
        topRow = std::min(topRow, records.at(i)->row);
    rowOffset = area->dragRowOffset(pack, position.y + grabOffset.y, topRow);

    // The time offset from the grabbed event (time 0 without one).
    MContext* reference = records.at(0)->context;
    double referenceStart = 0.0;
    if (auto* grabbed = dynamic_cast<MEvent*>(pack->getRefObject()))
        if (MContext* context = area->contextOfEvent(grabbed))
        {
            reference = context;
            referenceStart = context->toGlobalTime(grabbed->getStart());
        }
    deltaSeconds = feedbackSecondsOffset(area, referenceStart, feedbackTravel(*this, pack));
    // Ticks are measured once, at the reference. For a reference at 4.0 s and an offset of 0.5 s
    // this is the ppq at 4.5 s minus the ppq at 4.0 s. Musical events all move by that same
    // amount, which keeps their distances in ticks even where the tempo differs.
    if (reference)
        deltaTicks =
            reference->secondsToPpq(referenceStart + deltaSeconds) - reference->secondsToPpq(referenceStart);

    // The vertical offset: the lanes between the press and the pointer.
    MMoveUndoStruct* first = records.at(0);
    PTrackView* destinationOfFirst = area->getTrackViewAt(first->row + rowOffset);
    if (snapsToRows() && !(pack->getFlags() & UDragPack::kHoldVertical) && destinationOfFirst)
    {
        const URect to = area->getRowFrame(destinationOfFirst);
        const URect from = area->getRowFrame(first->trackView);
        int32 now = 0, before = 0;
        // Both lanes are counted from the top of their own row, and both must be found, otherwise
        // the offset stays 0. A press on lane 2 and a pointer on lane 5 give +3.
        if (destinationOfFirst->laneAt(position.y + grabOffset.y - to.top, now) &&
            first->trackView->laneAt(pack->getStartPoint().y - from.top, before))
            valueOffset = now - before;
    }

    UDrawPort* port = paint ? overlay.getDrawPort(area) : nullptr;
    URect visible;
    area->getVisibleRect(visible);
    for (int32 i = 0; i < records.count(); ++i)
    {
        MMoveUndoStruct* record = records.at(i);
        MEvent* copy = record->event;
        MContext* context = record->context;
        if (!copy || !context) continue;
        if (context->getDomain().isMusical())
        {
            // Computed from the recorded start, not from the copy's current one. With a zero
            // offset the start is not set at all, which avoids a needless trip through the
            // conversions.
            if (deltaTicks != 0.0)
                copy->setStart(context->musicalToLocal(context->localToMusical(record->start) + deltaTicks));
        }
        else if (deltaSeconds != 0.0)
            copy->setStart(context->toLocalTime(context->toGlobalTime(record->start) + deltaSeconds));

        const int32 destinationRow = record->row + rowOffset;
        PTrackView* destination = area->getTrackViewAt(destinationRow);
        if (snapsToRows() && record->hasValue && destination && !destination->refusesVerticalMove(copy))
        {
            // Clamped at 0 first, then at the destination's maximum; a negative maximum means no
            // upper limit. With a maximum of 4, a value of 3 moved by +3 ends at 4, and a value of
            // 1 moved by -3 ends at 0.
            int32 value = std::max(0, record->value + valueOffset);
            if (destination->maxValue() >= 0) value = std::min(value, destination->maxValue());
            copy->setVertical(value);
        }

        // The copy's rectangle in its own row, then moved into the destination.
        URect own;
        // Must follow the changes to start and vertical value, because the rectangle is taken from
        // the copy as it now stands.
        if (record->trackView->getEventRect(copy, context, own))
        {
            const URect source = area->getRowFrame(record->trackView);
            const int32 top = area->getRowTopAt(destinationRow);
            const int32 bottom = area->getRowTopAt(destinationRow + 1);
            // Keeps the margins above and below the event while the height follows the destination
            // row. An event at 5 to 35 in a row 40 high, moved to a row from 100 to 160, is placed
            // at 105 to 155.
            URect placed(own.left + source.left, top + own.top, own.right + source.left,
                         bottom - (source.getHeight() - own.bottom));
            // A destination row lower than the two margins together would turn the rectangle
            // upside down; it becomes flat instead.
            if (placed.bottom < placed.top) placed.bottom = placed.top;
            feedbackUnite(rect, placed);
            shown.push_back({copy, copy->getStart(), copy->getVertical(), destinationRow, placed});
            if (port)
            {
                // The record's view draws in its own coordinates, shifted
                // into the destination row.
                UTransform2D& transform = port->getTransform();
                // The port is shared by all records, so the transform is restored after each one;
                // otherwise the shifts would add up.
                const UTransform2D saved = transform;
                transform.offsetX += source.left;
                transform.offsetY += top;
                URect drawn(own.left, own.top, own.right, own.top + placed.getHeight());
                URect seen = visible;
                seen.offset(-source.left, -top);
                record->trackView->drawEvent(copy, context, *port, drawn, drawn, seen);
                transform = saved;
            }
        }
        else
            shown.push_back({copy, copy->getStart(), copy->getVertical(), destinationRow, URect()});
    }

    // Every copy back where it was, for the next computation.
    for (int32 i = 0; i < records.count(); ++i)
    {
        // Also needed when nothing was painted. A zero offset leaves the copies untouched, so a
        // copy not put back would still show its last place after the pointer returns to the
        // start. Records without a value never had their vertical changed.
        MMoveUndoStruct* record = records.at(i);
        record->event->setStart(record->start);
        if (record->hasValue) record->event->setVertical(record->value);
    }
    if (!rect.isEmpty())
    {
        // The margin is added before the rectangle is marked dirty, so the overlay and the caller
        // get the same widened area.
        rect.left -= 10;
        rect.right += 2;
        rect.bottom += 1;
    }
    if (port)
    {
        if (!rect.isEmpty()) overlay.addDirty(*port, rect);
        port->release();
    }
}

// ---------------------------------------------------------------------------
// PTVLInsertFeedback

PTVLInsertFeedback::PTVLInsertFeedback(PTrackViewList* area, UDragPack* pack)
    : GDragFeedback(area, pack), area(area)
{
}

PTVLInsertFeedback::~PTVLInsertFeedback() = default;

void PTVLInsertFeedback::draw(UDragPack*, URect& rect, bool paint)
{
    rect = URect();
    if (!area) return;
    const int32 row = area->rowIndexAt(position.y);
    const int32 width = std::max(PTimeView::getCursorWidth(), 2);
    // The halves are rounded so that odd widths come out whole: a width of 3 at x 100 spans 99 to
    // 102.
    rect = URect(position.x - width / 2, area->getRowTopAt(row), position.x + (width + 1) / 2,
                 area->getRowTopAt(row + 1));
    if (paint) feedbackFill(overlay, area, rect, kFeedbackInsertColour);
}

// ---------------------------------------------------------------------------
// PShuffleFeedback

PShuffleFeedback::PShuffleFeedback(PTrackViewList* area, UDragPack* pack)
    : GDragFeedback(area, pack), area(area)
{
}

PShuffleFeedback::~PShuffleFeedback() = default;

void PShuffleFeedback::draw(UDragPack* pack, URect& rect, bool paint)
{
    rect = URect();
    marks.clear();
    if (!area || !pack) return;
    const URect& dragged = pack->getDragRect();
    const int32 firstRow = area->rowIndexAt(dragged.top);
    // The bottom edge is exclusive. With rows 40 high, a rectangle from 40 to 80 covers row 1
    // alone, as 79 is looked up instead of 80. The maximum keeps a flat rectangle from ending
    // above its own top.
    const int32 lastRow = area->rowIndexAt(std::max(dragged.top, dragged.bottom - 1));
    const int32 offset = area->dragRowOffset(pack, position.y + grabOffset.y, firstRow);
    const int32 destinationRow = firstRow + offset;
    const int32 top = area->getRowTopAt(destinationRow), bottom = area->getRowTopAt(destinationRow + 1);
    marks.push_back(URect(position.x - 1, top, position.x + 1, bottom));

    PTrackView* destination = area->getTrackViewAt(destinationRow);
    MContext* target = destination ? destination->getFirstContext() : nullptr;
    const bool snap = UController::instance().getModifiers() == 0;
    const int32 travel = feedbackTravel(*this, pack);
    // The first row already has its mark at the drag position. Further rows need a context in the
    // destination row to snap in, and their marks are drawn in that same row.
    for (int32 row = firstRow + 1; target && row <= lastRow; ++row)
    {
        PTrackView* view = area->getTrackViewAt(row);
        if (!view) continue;
        MTrackEvent* track = view->getTrack();
        MTrackEvent* destinationTrack = destination->getTrack();
        if (!track || !destinationTrack || !(track->getDomain() == destinationTrack->getDomain())) continue;
        // The row's earliest selected event.
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        MEvent* earliest = nullptr;
        MContext* earliestContext = nullptr;
        double earliestStart = 0.0;
        CmLinkedList events;
        for (MContext* context : contexts)
            for (MEvent* event : context ? view->eventsIn(context) : std::vector<MEvent*>())
            {
                if (!event->isSelected() || event->isTrack()) continue;
                events.add(event);
                const double start = context->toGlobalTime(event->getStart());
                if (!earliest || start < earliestStart)
                {
                    earliest = event;
                    earliestContext = context;
                    earliestStart = start;
                }
            }
        if (!earliest || !earliestContext)
        {
            events.removeAll();
            continue;
        }
        // Each row converts the travel at its own earliest start, then snaps in the target's local
        // time and returns to global seconds for the pixel lookup.
        const double moved = earliestStart + feedbackSecondsOffset(area, earliestStart, travel);
        const double landed =
            target->toGlobalTime(target->snapTimeToEvents(target->toLocalTime(moved), events, snap));
        events.removeAll();
        int32 x = 0;
        if (!area->timeToPixel(TTime(TTimeDomain::secondsDomain, landed), x)) continue;
        marks.push_back(URect(x - 1, top, x + 1, bottom));
    }
    for (const URect& mark : marks)
        feedbackUnite(rect, mark);
    if (!paint) return;
    for (const URect& mark : marks)
        feedbackFill(overlay, area, mark, kFeedbackShuffleColour);
}

// ---------------------------------------------------------------------------
// PTrackTypeCollector

int32 PTrackTypeCollector::visit(MEvent* event, MContext*)
{
    if (!event || !event->isTrack()) return kSkip;
    // A track of the other kind is not added but still continues the walk, so matching tracks
    // inside it can be reached.
    if (event->getDomain().isMusical() == musical) result.add(event);
    return kContinue;
}
