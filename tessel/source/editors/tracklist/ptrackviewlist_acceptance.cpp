// What the event area answers while something is dragged over it (whether a
// drag is taken and with which feedback, whether the current position takes
// the dragged objects, whether a transfer fits the rows), and the background
// it draws behind the rows: the locator span's shade and the row separators.

#include "editors/range/prangeselection.h"
#include "editors/timescale/ptimesnapper.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewcolors.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "editors/tracklist/ptrackviewlist_feedback.h"
#include "gui/editing/geditcontroller.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/udrawport.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/udragpack.h"
#include "gui/views/uscale.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "model/transfer/mtransfermatrix.h"
#include "model/transfer/mtransfertrack.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{

// One flag shared by all the lists of the process, not a setting of a single list. drawCycleShade
// reads it at each draw, so separators stay hidden until setSeparatorLinesOn turns them on.
bool gSeparatorLinesOn = false;

// Whether a dragged event of `source`'s row may land in `destination`'s: a
// locked track refuses; a track of the source's own class takes back what
// it holds (the edit methods of the program's tracks take what is dropped
// from outside, not their own events); any other asks its first context.
// Past the last row the move makes a copy of the source track for it.
bool acceptanceTakes(PTrackView* source, PTrackView* destination, MEvent* event)
{
    // A null destination counts as taken, since a move past the last row gets a new track. Rows
    // above the first also have no destination, so the caller must refuse those itself before
    // asking here.
    if (!destination) return true;
    // Tested ahead of the class match, so a locked track refuses even events from a track of its
    // own class.
    if (PTrackView::isLockedRow(destination)) return false;
    MTrackEvent* from = source ? source->getTrack() : nullptr;
    MTrackEvent* to = destination->getTrack();
    // A folder never passes by class alone; it goes on to the question put to its first context.
    // The same holds when either row has no track.
    if (from && to && !to->isFolder() && std::strcmp(from->className(), to->className()) == 0) return true;
    MContext* context = destination->getFirstContext();
    MEditMethods* methods = context ? context->getEditMethods() : nullptr;
    return methods && methods->canAccept(event, context);
}

// The point in a row's own coordinates.
Veltraxon::Point pointInRow(const Veltraxon::Point& point, UView* row)
{
    // With a row frame starting at left 0 and top 40, the list point (10, 55) becomes (10, 15).
    const URect& f = row->getFrameRect();
    return Veltraxon::Point(point.x - f.left, point.y - f.top);
}

} // namespace

// ---------------------------------------------------------------------------
// Rows while dragging

int32 PTrackViewList::getRowTopAt(int32 row) const
{
    return rowTop(row);
}

// Counts rows between the drag's start point and y, positive downwards. Only the upward side is
// limited, so the result may point past the last row.
int32 PTrackViewList::dragRowOffset(UDragPack* pack, int32 y, int32 topRow) const
{
    if (!pack) return 0;
    // A drag started in row 3 with the pointer now in row 0 gives -3; if the topmost dragged row
    // is 1, the limit is -1 and the result is -1. A negative topRow counts as 0 and leaves no
    // upward move.
    const int32 offset = rowIndexAt(y) - rowIndexAt(pack->getStartPoint().y);
    // The topmost dragged row stops on row 0.
    return std::max(offset, -std::max(topRow, 0));
}

void PTrackViewList::setSeparatorLinesOn(bool state)
{
    // Only stores the flag and asks for no redraw, so lists already on screen show the change at
    // their next draw.
    gSeparatorLinesOn = state;
}

bool PTrackViewList::areSeparatorLinesOn()
{
    return gSeparatorLinesOn;
}

// ---------------------------------------------------------------------------
// Drag enter

bool PTrackViewList::onDragEnter(const Veltraxon::Point& where, UDragPack* pack)
{
    if (!pack) return false;
    // Cleared before prepareEdgeSnap runs below, so that an offset from an earlier drag does not
    // shift this one.
    if (PTimeSnapper* snapper = getSnapper()) snapper->clearOffset();
    GDragFeedback* feedback = nullptr;
    if (!pack->isSource(this))
    {
        // A MIDI file is taken without any feedback object, and before the rows are asked whether
        // they want the drag.
        if (firstMidiFile(pack)) return true;
        // A single row that takes the drag itself is enough for the list to answer false, wherever
        // the pointer is.
        for (int32 row = 0, rows = countSubViews(); row < rows; ++row)
            if (PTrackView* view = getTrackViewAt(row); view && view->takesDrag(pack)) return false;
        feedback = new PTVLInsertFeedback(this, pack);
    }
    else
    {
        GSelection* selection = peekSelection();
        // Past this test the list has rows and the selection is one of objects, which the feedback
        // below relies on. A range selection goes to the base class instead.
        if (countSubViews() == 0 || !selection ||
            selection->getSelectionKind() != GSelection::kObjectSelection)
            return MTimeView::onDragEnter(where, pack);
        if (auto* grabbed = dynamic_cast<MEvent*>(pack->getRefObject()))
            prepareEdgeSnap(grabbed, where.y, nullptr, 0);
        if (getSnapMode() == PSnapper::kShuffle)
            feedback = new PShuffleFeedback(this, pack);
        else
        {
            // The scan below gathers what the choice of feedback needs: how many events are
            // selected, whether they all sit in one row, whether a row wants simple drawing for
            // one, and whether a row refuses vertical movement.
            PTrackView* unit = nullptr;
            bool oneUnit = true, simple = false, refused = false;
            int32 selected = 0;
            // Several contexts can show the same content node. Each node is scanned once, at the
            // first row that shows it, so its events are neither counted twice nor taken for
            // events of two rows.
            std::vector<MDataNode*> visited;
            for (int32 row = 0, rows = countSubViews(); row < rows; ++row)
            {
                PTrackView* view = getTrackViewAt(row);
                if (!view) continue;
                std::vector<MContext*> contexts;
                view->getContexts(contexts);
                for (MContext* context : contexts)
                {
                    MDataNode* node = context ? context->getContentNode() : nullptr;
                    if (!node || std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
                    visited.push_back(node);
                    for (MEvent* event : view->eventsIn(context))
                    {
                        if (!event->isSelected() || event->isTrack()) continue;
                        ++selected;
                        // Compares with the row of the previous selected event. Once a second row
                        // turns up the flag stays false, since nothing sets it back.
                        if (unit && unit != view) oneUnit = false;
                        unit = view;
                        simple = simple || view->wantsSimpleFeedback(event);
                        refused = refused || view->refusesVerticalMove(event);
                    }
                }
            }
            // Vertical movement needs all selected events in one row and no refusal for any of
            // them.
            const bool vertical = oneUnit && !refused;
            // The limit itself still gets the detailed feedback; one event more switches to the
            // outline, as does a single event whose row wants simple drawing.
            if (selected > kMaxMoveFeedbackEvents || simple)
            {
                auto* outline = new PTVLDragFeedback(this, pack, vertical);
                // Added to the flags the object already has, so those set by its constructor
                // survive.
                outline->setFlags(outline->getFlags() | PTVLDragFeedback::kSimpleDrawing);
                feedback = outline;
            }
            else
                feedback = new PTVLMoveFeedback(this, pack, vertical);
        }
    }

    PTrackView* view = nullptr;
    // The row under the pointer hears of the drag in its own coordinates, hence the conversion.
    if (UView* child = hitTrackView(where, &view); child && view) view->dragEntered(pointInRow(where, child));
    if (showsCrossHairWhileDragging())
        feedback->setFlags(feedback->getFlags() | GDragFeedback::kShowCrossHair);
    if (GEditController* editor = getEditController()) editor->manipulationChanged(true);
    // The early returns all come before a feedback object is created. A new one placed after that
    // point would have to dispose of the object, because the pack receives it only here.
    pack->setFeedback(feedback);
    return true;
}

// ---------------------------------------------------------------------------
// Drag acceptance

bool PTrackViewList::checkDrop(const Veltraxon::Point& where, UDragPack* pack)
{
    if (!pack) return false;
    if (!pack->isSource(this))
    {
        if (firstMidiFile(pack)) return true;
        return MTimeView::checkDrop(where, pack);
    }
    // The delta is cut so that the top of the dragged area stays on row 0.
    const int32 delta = dragRowOffset(pack, where.y, rowIndexAt(pack->getDragRect().top));
    // Without a change of row the events stay in their own tracks, so no destination has to be
    // asked.
    if (delta == 0) return true;

    GSelection* selection = peekSelection();
    if (!selection) return false;
    auto* range = dynamic_cast<PRangeSelection*>(selection);
    // Used by the object selection only: a node shown by several contexts is checked once, against
    // the destination of the first row that shows it.
    std::vector<MDataNode*> visited;
    const int32 rows = countSubViews();
    for (int32 row = 0; row < rows; ++row)
    {
        PTrackView* view = getTrackViewAt(row);
        if (!view) continue;
        // No track lies above the first row (below the last a move makes one).
        const bool above = row + delta < 0;
        // With five rows and a delta of 2, row 3 maps to 5 and gets null, meaning a new track.
        // With a delta of -1, row 0 maps to -1 and also gets null, which is why `above` is kept
        // apart.
        PTrackView* destination = !above && row + delta < rows ? getTrackViewAt(row + delta) : nullptr;
        if (range)
        {
            // For a range the selected rows and the dragged span decide what moves; the selected
            // state of the events is not looked at.
            if (!range->isRowSelected(row)) continue;
            // The events under the dragged span, in the row's coordinates.
            const URect frame = getRowFrame(view);
            // The span is in list coordinates. With a frame starting at 20, a span from 300 to 500
            // becomes 280 to 480, taken over the full height of the row.
            const URect& span = pack->getDragRect();
            CmArray under(0, 10);
            view->collectEvents(
                Veltraxon::Rect(span.left - frame.left, 0, span.right - frame.left, frame.getHeight()),
                under);
            // `above` is tested first because acceptanceTakes would accept the null destination. A
            // selected row with no events under the span refuses nothing, even if it would land
            // above row 0.
            for (int32 i = 0, n = under.count(); i < n; ++i)
                if (auto* event = dynamic_cast<MEvent*>(under.at(i));
                    event && (above || !acceptanceTakes(view, destination, event)))
                    return false;
            continue;
        }
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        for (MContext* context : contexts)
        {
            MDataNode* node = context ? context->getContentNode() : nullptr;
            if (!node || std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
            visited.push_back(node);
            // One refused event refuses the whole drop; there is no partial move.
            for (MEvent* event : view->eventsIn(context))
                if (event->isSelected() && !event->isTrack() &&
                    (above || !acceptanceTakes(view, destination, event)))
                    return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Transfer acceptance

bool PTrackViewList::acceptsTransfer(const Veltraxon::Point& where, CmObject* object)
{
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    // The cast also gives null for a null object, which then takes the same path as a loose one.
    auto* matrix = dynamic_cast<MTransferMatrix*>(object);
    if (!matrix)
    {
        PTrackView* view = nullptr;
        // Over a row the row alone decides. Elsewhere the object must be one that a track can be
        // constructed from.
        if (UView* child = hitTrackView(where, &view); child && view)
            return view->acceptsObject(pointInRow(where, child), object);
        return root && MTrackEventConstructorArray::instance().accepts(object, root);
    }
    // With no rows there is no track to ask, so any matrix is taken.
    if (countSubViews() == 0) return true;
    const int32 row = rowIndexAt(where.y);
    const int32 firstRow = matrix->getFirstTrackRow();
    const int32 rows = countSubViews();
    CmIterator* walk = matrix->getTracks().newIterator();
    bool taken = false;
    while (CmObject* item = walk ? walk->next() : nullptr)
    {
        auto* track = dynamic_cast<MTransferTrack*>(item);
        if (!track) continue;
        // Keeps the spacing of the matrix: if its first row is 2 and the pointer is on row 5, the
        // track from row 4 lands on 4 + 5 - 2 = 7.
        const int32 at = track->getRow() + row - firstRow;
        PTrackView* destination = at >= 0 && at < rows ? getTrackViewAt(at) : nullptr;
        // `taken` is still false here, so a track that falls outside the rows or on a locked one
        // ends the search with a refusal. A track accepted earlier has already ended it with a
        // yes, so the order of the tracks matters.
        if (!destination || PTrackView::isLockedRow(destination)) break;
        MContext* context = destination->getFirstContext();
        MEditMethods* methods = context ? context->getEditMethods() : nullptr;
        if (!methods) continue;
        // The track is offered as a whole first; only if that is refused are its events tried one
        // by one, and one acceptable event is enough.
        if (methods->canAccept(track, context))
        {
            taken = true;
            break;
        }
        CmIterator* events = track->getEvents().newIterator();
        while (CmObject* loose = events ? events->next() : nullptr)
            if (methods->canAccept(loose, context))
            {
                taken = true;
                break;
            }
        // The inner iterator is freed before the outer loop can be left.
        delete events;
        if (taken) break;
    }
    delete walk;
    return taken;
}

// ---------------------------------------------------------------------------
// Background

void PTrackViewList::drawCycleShade(UDrawPort& port, const Veltraxon::Rect& rect)
{
    // The scheme's shade at every draw, else the default: kept from the first
    // draw, it missed a later scheme and an edit of the colour.
    UColor shade = UColor::fromRgb(0xBED2D2);
    // The result is not needed: the default stays in `shade` if the scheme has no such colour.
    if (const UScheme* scheme = UScheme::getDefault()) scheme->findColor("cycleShade", shade);
    URect span(locatorSpanLeft, 0, locatorSpanRight, getHeight());
    URect area;
    // Only the part inside the redrawn rectangle is filled: a span from 100 to 300 with a
    // rectangle from 250 to 400 fills 250 to 300. An empty or reversed span draws nothing.
    if (locatorSpanRight > locatorSpanLeft && Veltraxon::Rect::intersect(span, rect, area) && !area.isEmpty())
    {
        port.setBrush(UBrush(shade));
        port.fillRect(area);
    }
    // Separators lie between rows, so fewer than two rows have none. They are drawn after the
    // shade and so stay visible over it.
    if (!gSeparatorLinesOn || countSubViews() < 2) return;
    port.setPen(UPen(PTrackViewColors::separator()));
    for (int32 row = 1, rows = countSubViews(); row < rows; ++row)
    {
        // The last pixel line of the row above: if row 1 starts at 40, its separator is at 39. The
        // loop starts at 1 because nothing lies above row 0.
        const int32 y = rowTop(row) - 1;
        if (y < rect.top || y >= rect.bottom) continue;
        port.moveTo(Veltraxon::Point(rect.left, y));
        port.lineTo(Veltraxon::Point(rect.right - 1, y));
    }
}
