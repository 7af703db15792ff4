// MTimeView: snapping, the drag's texts and offsets, event boundaries and the
// selection under the cursor.
#include "editors/timeview/mtimeview.h"

#include "base/containers/cmlinkedlist.h"
#include "base/notify/fdependencies.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimesnapper.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/tools/gtool.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/tracks/mtrackevent.h"
#include "transport/values/ttimevalue.h"
#include "transportdevices/transportdevice.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{

TTime timeViewSeconds(double seconds)
{
    return TTime(TTimeDomain::secondsDomain, seconds);
}

std::u16string timeViewText(Veltraxon::String& text)
{
    // The wide form has to exist before text16() is read. A null result becomes an empty string,
    // because std::u16string must not be built from a null pointer.
    text.toWideString();
    return text.text16() ? std::u16string(text.text16()) : std::u16string();
}

// A position in the display format of the domain.
std::u16string timeViewFormat(const TTimeDomain& domain, double seconds)
{
    Veltraxon::String text;
    // Building a TTime from a domain and another time converts it, so the text follows the domain
    // while callers pass plain seconds.
    TTimeValue(TTime(domain, timeViewSeconds(seconds))).toString(text);
    return timeViewText(text);
}

// The distance from one position to another in the time-difference format
// of the domain; negative when `to` lies before `from`.
std::u16string timeViewFormatDistance(const TTimeDomain& domain, double from, double to)
{
    Veltraxon::String text;
    TDiffTimeValue(TTime(domain, timeViewSeconds(from)), TTime(domain, timeViewSeconds(to))).toString(text);
    return timeViewText(text);
}

// The dragged event of a pack, or null.
MEvent* timeViewDraggedEvent(UDragPack* pack)
{
    if (!pack) return nullptr;
    // Null entries and objects of other classes are passed over; with several events in the pack
    // the first one stands for the whole drag.
    for (int32 i = 0, n = pack->count(); i < n; ++i)
        if (CmObject* object = pack->at(i); object && object->isA("MEvent"))
            return static_cast<MEvent*>(object);
    return nullptr;
}

// The transport device while its edit mode makes the cursor follow editing.
TransportDevice* timeViewEditModeTransport()
{
    TransportDevice* transport = TransportDevice::getInstance();
    return transport && transport->isEditModeOn() ? transport : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Edit mode following

bool MTimeView::onDragOver(const Veltraxon::Point& where, UDragPack* pack)
{
    if (TransportDevice* transport = timeViewEditModeTransport())
        if (PTimeScale* scale = getTimeScale())
        {
            TTime time(scale->getDomain(), 0.0);
            pixelToTime(where.x, time);
            // The null object matters: snapTimeInDisplay() considers the event under the pointer
            // only when no object is given. In shuffle mode nothing snaps without an object, so
            // the cursor then follows the raw pointer time.
            transport->setCursorPosition(timeViewSeconds(snapSeconds(time.seconds(), where.y, nullptr, 0)),
                                         false);
        }
    return PTimeView::onDragOver(where, pack);
}

// Moves the transport only for gestures that edit: zoom and draw tools and the two selecting
// manipulators leave it alone, while a view without a tool counts as following. The base class
// finishes the manipulation in every case.
bool MTimeView::manipulationFinished(GManipulator* manipulator)
{
    TransportDevice* transport = timeViewEditModeTransport();
    GTool* tool = getTool();
    const bool toolFollows = !tool || (!tool->isA("PZoomTool") && !tool->isA("GDrawTool"));
    const bool manipulatorFollows = manipulator && !manipulator->isA("PRangeSelectManipulator") &&
                                    !manipulator->isA("GSelectManipulator");
    if (transport && toolFollows && manipulatorFollows)
        if (PTimeScale* scale = getTimeScale())
        {
            const Veltraxon::Point at = GManipulator::getMouseIn(this);
            TTime time(scale->getDomain(), 0.0);
            pixelToTime(at.x, time);
            const TTime snapped = timeViewSeconds(snapSeconds(time.seconds(), at.y, nullptr, 0));
            // A gesture in its last phase locates the project; before that
            // only the cursor moves.
            if (manipulator->getPhase() == 3)
                transport->locate(snapped, 0);
            else
                transport->setCursorPosition(snapped, false);
        }
    return PTimeView::manipulationFinished(manipulator);
}

// Lets the base class do the drop, then carries the range selection along with it if nothing else
// has moved it. This applies only to a drag that began in this view with a range selected; other
// drops go straight to the base class.
int32 MTimeView::onDrop(const Veltraxon::Point& where, UDragPack* pack)
{
    PTimeScale* scale = getTimeScale();
    if (TransportDevice* transport = timeViewEditModeTransport(); transport && scale)
    {
        TTime time(scale->getDomain(), 0.0);
        pixelToTime(where.x, time);
        // The locate comes before the drop is examined, so it happens even when the drop turns out
        // to move nothing.
        transport->locate(timeViewSeconds(snapSeconds(time.seconds(), where.y, nullptr, 0)), 0);
    }
    GSelection* selection = getSelection();
    if (!scale || !pack || !pack->isSource(this) || !selection || !selection->isA("PRangeSelection"))
        return PTimeView::onDrop(where, pack);
    auto* range = static_cast<PRangeSelection*>(selection);
    const Veltraxon::Point from(pack->getStartPoint().x, pack->getStartPoint().y);
    Veltraxon::Point to(where);
    // A held axis takes its start coordinate back, which makes its distance zero: from x 100 to x
    // 180 with the horizontal hold gives to.x 100.
    if (pack->getFlags() & UDragPack::kHoldHorizontal) to.x = from.x;
    if (pack->getFlags() & UDragPack::kHoldVertical) to.y = from.y;
    Veltraxon::Point snappedFrom(from);
    Veltraxon::Point snappedTo(to);
    snapPoint(snappedFrom, pack);
    snapPoint(snappedTo, pack);
    // Rows are compared after snapping but columns as raw pixels, so a vertical wobble inside one
    // row is no move, while a single pixel sideways is.
    if (snappedFrom.y == snappedTo.y && from.x == to.x) return 0;
    // Start, length and row are taken before the base class runs, since the drop may change the
    // range; the comparison further down needs the old values.
    const TTime oldStart = range->getStart();
    const double length = range->getEnd().seconds() - oldStart.seconds();
    const int32 oldRow = range->getFirstRow();
    const int32 result = PTimeView::onDrop(where, pack);
    if (result <= 0) return result;
    if (PTimeEditController* controller = findTimeEditController())
        controller->setStateFlags(controller->getStateFlags() & ~uint32(0x8));
    // Deferred notifications are delivered before the range is compared, so that a move they cause
    // is noticed and not applied a second time.
    FDependencies::instance()->flushDeferred();
    // A range that already has another start or first row has followed the drop, and shifting it
    // again would double the distance.
    if (!(range->getStart() == oldStart) || range->getFirstRow() != oldRow) return result;
    selectionWillChange(range);
    // The pixels show the range's display time; the range keeps its own.
    int32 startX = 0;
    timeToPixel(range->toDisplayTime(oldStart), startX);
    TTime moved(scale->getDomain(), 0.0);
    // The distance is added in pixels to the start as displayed: a start at x 100 dragged from 240
    // to 300 lands at x 160, wherever inside the range it was grabbed.
    pixelToTime(startX + (to.x - from.x), moved);
    // With a null object snapTime() does no display conversion of its own, which is right here
    // because the time is already a display time; the next line converts it back once.
    snapTime(moved, to.y, nullptr, 0);
    moved = range->fromDisplayTime(moved);
    // The end is derived from the new start and the old length in seconds, so snapping the start
    // never stretches the range.
    range->setRange(moved, timeViewSeconds(moved.seconds() + length));
    if (range->getRowScale())
    {
        int32 top = 0, bottom = 0;
        // A negative row is measured as row 0, since only the row's height is wanted here.
        range->getRowBounds(std::max(0, oldRow), top, bottom);
        // This guards the division below against a row without height.
        if (bottom > top)
            range->moveRows(
                static_cast<int32>(std::lround(double(snappedTo.y - snappedFrom.y) / (bottom - top))), false);
    }
    selectionChanged(range);
    return result;
}

// ---------------------------------------------------------------------------
// Snapping

bool MTimeView::snapTime(TTime& time, int32 y, CmObject* object, int32 mode)
{
    // Only a range select manipulator working on a converted range hands in a time that differs
    // from the one displayed. Such a time is converted for snapping and then back; other times are
    // snapped as they are.
    PRangeSelection* converted = nullptr;
    if (object && object->isA("PRangeSelectManipulator"))
        if (GSelection* selection = getSelection(); selection && selection->isA("PRangeSelection"))
            if (auto* range = static_cast<PRangeSelection*>(selection);
                range->hasFlag(PRangeSelection::kConverted))
                converted = range;
    if (!converted) return snapTimeInDisplay(time, y, object, mode);
    TTime shown = converted->toDisplayTime(time);
    // When nothing snaps, the caller's time stays untouched and does not pass through the two
    // conversions.
    if (!snapTimeInDisplay(shown, y, object, mode)) return false;
    time = converted->fromDisplayTime(shown);
    return true;
}

// Snaps in two stages, first to the grid and then to the event under the point, whose answer wins.
// True means that snapping was applied, not that the time changed; false leaves the time alone.
bool MTimeView::snapTimeInDisplay(TTime& time, int32 y, CmObject* object, int32 mode)
{
    PTimeSnapper* snapper = getSnapper();
    auto* eventSnapper = snapper && snapper->isA("PSnapper") ? static_cast<PSnapper*>(snapper) : nullptr;
    const bool shuffle = eventSnapper && eventSnapper->getMode() == PSnapper::kShuffle;
    // Snapping to events is for a bare position only: an object given by the caller limits the
    // snap to the grid, and shuffle mode has its own way below.
    const bool snapToEvents = snapper && isSnapOn() && !object && !shuffle;
    const bool gridAllowed = canSnap(object);
    if (!snapToEvents && !gridAllowed) return false;
    if (!snapper)
    {
        if (gridAllowed) snapTimeToGrid(time, mode);
        return true;
    }
    if (shuffle) return shuffleSnapTime(time, object);
    // The event under the point is the one under the time as asked, before
    // the grid moved it.
    int32 x = 0;
    const bool placed = snapToEvents && timeToPixel(time, x);
    if (gridAllowed)
    {
        // Only a PSnapper can take the object into account; other snappers get the time and the
        // mode.
        if (eventSnapper)
            eventSnapper->snapTimeFor(time, object, mode);
        else
            snapper->snapTime(time, 0, mode);
    }
    MEvent* event = nullptr;
    MContext* context = nullptr;
    if (placed && findEventAt(Veltraxon::Point(x, y), event, context) && event && context)
    {
        double seconds = time.seconds();
        // The event is offered the time already moved by the grid. If it declines, the grid's
        // result stands.
        if (event->snapTime(context, seconds)) time.setTime(timeViewSeconds(seconds));
    }
    return true;
}

// A shuffled drag lands where the model's shuffle move puts the dragged
// events among the others of the current context; a modifier held lets it
// land where it is.
bool MTimeView::shuffleSnapTime(TTime& time, CmObject* object)
{
    GSelection* selection = getSelection();
    MContext* context = getFirstContext();
    // Shuffling needs a drag pack, an object selection and a context; without them the time is
    // left as it was and reported as not snapped.
    if (!selection || (selection->getSelectionKind() & GSelection::kObjectSelection) == 0 || !object ||
        !object->isA("UDragPack") || !context)
        return false;
    CmLinkedList events;
    CmIterator* walk = selection->newSelectionIterator();
    // Only selected events of the first context are handed to the model, as positions among
    // another context's events would mean nothing to it. A null iterator ends the loop at once,
    // and the iterator is deleted here.
    while (CmObject* selected = walk ? walk->next() : nullptr)
        if (selected->isA("MEvent") && contextOfEvent(static_cast<MEvent*>(selected)) == context)
            events.add(selected);
    delete walk;
    const bool snap = UController::instance().getModifiers() == 0;
    // The context works in its own local time, so the global time is converted on the way in and
    // the answer on the way out.
    const double local = context->snapTimeToEvents(context->toLocalTime(time.seconds()), events, snap);
    time.setTime(timeViewSeconds(context->toGlobalTime(local)));
    return true;
}

// The form of snapTime() for plain seconds. Times at or before zero give 0.0 without snapping, so
// -0.3 becomes 0.0; a time that does not snap comes back unchanged.
double MTimeView::snapSeconds(double seconds, int32 y, CmObject* object, int32 flags)
{
    if (seconds <= 0.0) return 0.0;
    TTime time = timeViewSeconds(seconds);
    if (!snapTime(time, y, object, flags)) return seconds;
    return time.seconds();
}

// Stores in the snapper how far the event's edge moves when it is snapped. Border 2 takes the
// event's end, other values its start. An edge at 4.3 s that snaps to 4.0 s gives an offset of
// -0.3 in a seconds domain.
bool MTimeView::prepareEdgeSnap(MEvent* event, int32 y, GManipulator* manipulator, int32 border)
{
    PTimeSnapper* snapper = getSnapper();
    MContext* context = event ? contextOfEvent(event) : nullptr;
    PTimeScale* scale = getTimeScale();
    if (!snapper || !context || !scale) return false;
    // The old offset goes first, so that the snap below cannot depend on an earlier gesture.
    snapper->clearOffset();
    const double edge = border == 2 ? context->getEventEnd(event) : context->getEventStart(event);
    TTime snapped = timeViewSeconds(edge);
    // The result may be ignored: an edge that does not snap keeps its time, and the offset comes
    // out as zero.
    snapTime(snapped, y, manipulator, 0);
    const TTimeDomain domain = scale->getDomain();
    // Both positions are converted before they are subtracted, because the relation of seconds to
    // the domain can differ from place to place.
    TTime offset(domain, snapped.convertTo(domain) - timeViewSeconds(edge).convertTo(domain));
    snapper->setOffset(offset);
    return true;
}

bool MTimeView::findNearestSnapTime(double& result, double seconds, bool skipSelected)
{
    // On an automation track there is nothing to find, and the caller's result is not written.
    if (MContext* current = getFirstContext())
        if (MEvent* track = current->getTrack();
            track && track->isTrack() && static_cast<MTrackEvent*>(track)->isAutomationTrack())
            return false;
    result = 0.0;
    // Time zero is the first candidate: for 1.5 s and one event from 3.2 s to 5 s the distances
    // are 1.5, 1.7 and 3.5, so the result is 0.0.
    double best = std::abs(seconds);
    bool seen = false;
    const bool stepMode = hasViewerFlag(kStepMode);
    for (MContext* context : contextList())
    {
        MAccessor* accessor = createAccessor(0, context);
        if (!accessor) continue;
        accessor->first();
        while (MEvent* event = accessor->next())
        {
            const double start = context->getEventStart(event);
            if (!(skipSelected && event->isSelected()))
            {
                seen = true;
                auto offer = [&](double candidate)
                {
                    // The strict comparison keeps the earlier candidate when two are equally near.
                    if (std::abs(candidate - seconds) < best)
                    {
                        best = std::abs(candidate - seconds);
                        result = candidate;
                    }
                };
                offer(start);
                if (!stepMode) offer(context->getEventEnd(event));
                if (event->getSnapOffset() != 0.0) offer(MTimeView::getSnapPosition(*context, event));
            }
            // The walk relies on events coming in order of their start. The test follows the
            // offers, so that an event starting just after the asked time can still win.
            if (start > seconds) break;
        }
        accessor->release();
    }
    // True says that an event was considered, not that one was nearest; the result may still be
    // time zero.
    return seen;
}

// ---------------------------------------------------------------------------
// Texts and offsets of a drag

bool MTimeView::getDropLabel(const Veltraxon::Point& where, UDragPack* pack, Veltraxon::String& text)
{
    PTimeScale* scale = getTimeScale();
    if (!scale) return false;
    const TTimeDomain domain = scale->getDomain();
    TTime time(domain, 0.0);
    pixelToTime(where.x, time);
    snapTime(time, where.y, pack, 0);
    const double at = time.seconds();
    std::u16string out = timeViewFormat(domain, at);
    // A pack from another view has no earlier position here, so its label shows the position
    // alone.
    MEvent* event = pack && pack->isSource(this) ? timeViewDraggedEvent(pack) : nullptr;
    MContext* context = event ? contextOfEvent(event) : nullptr;
    if (context)
    {
        // The distance runs from the event's snap position and not its start, since that is the
        // point the drag aligns.
        const double from = MTimeView::getSnapPosition(*context, event);
        const std::u16string moved = timeViewFormatDistance(domain, from, at);
        // A relative drag shows the distance alone.
        if (pack->getFlags() & UDragPack::kHoldHorizontal)
            out = moved;
        else
            out += (at >= from ? u" (+" : u" (") + moved + u")";
    }
    text = Veltraxon::String(out.c_str());
    return true;
}

// Sets the offset from the pointer to the point that is to be snapped; it never refuses a drop.
// Where a range is selected or no event can be found, the offset stays as the caller set it.
bool MTimeView::queryDrop(const Veltraxon::Point& where, UDragPack* pack, Veltraxon::Point& offset)
{
    GSelection* selection = getSelection();
    if (selection && selection->isA("PRangeSelection")) return true;
    PTimeSnapper* snapper = getSnapper();
    if (snapper && snapper->isA("PSnapper") &&
        static_cast<PSnapper*>(snapper)->getMode() == PSnapper::kShuffle)
    {
        // A shuffled drag is measured from where it began, not from an event's snap position.
        if (pack) offset.x = pack->getStartPoint().x - where.x;
        return true;
    }
    MEvent* anchor = timeViewDraggedEvent(pack);
    // A pack without an event falls back on the first selected object, if that is an event.
    if (!anchor && selection)
    {
        CmIterator* walk = selection->newSelectionIterator();
        CmObject* first = walk ? walk->next() : nullptr;
        delete walk;
        if (first && first->isA("MEvent")) anchor = static_cast<MEvent*>(first);
    }
    MContext* context = anchor ? contextOfEvent(anchor) : nullptr;
    if (!context) return true;
    int32 x = 0;
    URect rect;
    // Adding the offset to the pointer gives the snap position: one drawn at x 120 with the
    // pointer at 150 yields -30.
    if (timeToPixel(timeViewSeconds(MTimeView::getSnapPosition(*context, anchor)), x)) offset.x = x - where.x;
    if (getEventRect(anchor, context, rect)) offset.y = rect.top - where.y;
    return true;
}

// ---------------------------------------------------------------------------
// Event boundaries

double MTimeView::findBoundaryInView(double seconds, bool forward)
{
    MContext* context = getFirstContext();
    PTimeScale* scale = getTimeScale();
    // Nothing lies before zero, so a backward search ends here.
    if (!forward && seconds == 0.0) return seconds;
    if (!context || !scale) return forward ? seconds : 0.0;
    int32 at = 0;
    timeToPixel(timeViewSeconds(seconds), at);
    // Boundaries are compared by pixel column rather than by time, so one that shares the column
    // of the starting point is passed over and a step is visible on screen.
    auto columnOf = [this](double time)
    {
        int32 x = 0;
        timeToPixel(timeViewSeconds(time), x);
        return x;
    };
    const bool stepMode = hasViewerFlag(kStepMode);
    std::optional<double> start;
    std::optional<double> end;
    MAccessor* accessor = createAccessor(0, context);
    if (accessor)
    {
        if (forward)
            accessor->first();
        else
            accessor->last();
        while (MEvent* event = forward ? accessor->next() : accessor->previous())
        {
            const double eventStart = context->getEventStart(event);
            const bool startBeyond = forward ? columnOf(eventStart) > at : columnOf(eventStart) < at;
            if (!start && startBeyond) start = eventStart;
            if (!stepMode && !end)
            {
                const double eventEnd = context->getEventEnd(event);
                if (forward ? columnOf(eventEnd) > at : columnOf(eventEnd) < at) end = eventEnd;
            }
            if (start && (end || stepMode)) break;
        }
        accessor->release();
    }
    double result = seconds;
    // With both kinds found, the one nearer in the search direction wins. For an event from 2 s to
    // 4 s, forward from 1 s gives 2, forward from 3 s gives 4, and backward from 3 s gives 2.
    if (start && end)
        result = forward ? std::min(*start, *end) : std::max(*start, *end);
    else if (start)
        result = *start;
    else if (end)
        result = *end;
    // A backward search that finds nothing goes to the beginning; a forward one stays where it
    // was.
    if (!forward && result == seconds) result = 0.0;
    return result;
}

// In a view made of child viewers each eligible child searches its own events, and the answer
// nearest in this view's pixels is taken. A view without them searches itself.
double MTimeView::findNextEventBoundary(double seconds, bool forward)
{
    UView* first = getFirstSubView();
    if (!first || !first->isA("GViewer")) return findBoundaryInView(seconds, forward);
    std::vector<MTimeView*> children;
    for (UView* child : subViews())
        if (child->isA("MTimeView")) children.push_back(static_cast<MTimeView*>(child));
    auto trackOf = [](MTimeView* view) -> MTrackEvent*
    {
        MContext* context = view->getFirstContext();
        MEvent* track = context ? context->getTrack() : nullptr;
        return track && track->isTrack() ? static_cast<MTrackEvent*>(track) : nullptr;
    };
    bool anySelected = false;
    for (MTimeView* child : children)
        if (MTrackEvent* track = trackOf(child); track && track->isSelected()) anySelected = true;
    int32 at = 0;
    timeToPixel(timeViewSeconds(seconds), at);
    std::optional<double> best;
    int64 bestDistance = 0;
    for (MTimeView* child : children)
    {
        MTrackEvent* track = trackOf(child);
        // Selected tracks, if there are some, are the only tracks searched; otherwise tracks with
        // flag 0x1 are left out. Children without a track take part either way.
        if (anySelected ? (track && !track->isSelected()) : (track && (track->getTrackFlags() & 0x1) != 0))
            continue;
        const double answer = child->findBoundaryInView(seconds, forward);
        int32 x = 0;
        // A child that finds nothing forward returns the time it was given, which falls on the
        // starting column and is dropped here.
        if (!timeToPixel(timeViewSeconds(answer), x) || x == at) continue;
        // Widening before the subtraction keeps two far apart pixel positions from overflowing 32
        // bits.
        const int64 distance = std::abs(static_cast<int64>(x) - at);
        if (!best || distance < bestDistance)
        {
            best = answer;
            bestDistance = distance;
        }
    }
    return best ? *best : seconds;
}

// ---------------------------------------------------------------------------
// The selection under the cursor

void MTimeView::selectObjectsAt(int32 x)
{
    PTimeScale* scale = getTimeScale();
    if (!scale) return;
    TTime time(scale->getDomain(), 0.0);
    if (!pixelToTime(x, time)) return;
    const double at = time.seconds();
    std::vector<MEvent*> gathered;
    gathered.reserve(50);
    // In step mode nothing is gathered, so the selection is left as it is.
    if (!hasViewerFlag(kStepMode))
        for (MContext* context : contextList())
        {
            MAccessor* accessor = createAccessor(0, context);
            if (!accessor) continue;
            accessor->seekTime(context->toLocalTime(at - 10.0));
            while (MEvent* event = accessor->next())
            {
                const double start = context->getEventStart(event);
                if (start > at) break;
                // Both ends count: an event from 2 s to 4 s is hit at exactly 2 and exactly 4.
                if (event->isEditable() && at <= context->getEventEnd(event)) gathered.push_back(event);
            }
            accessor->release();
        }
    // A cursor over no editable event keeps the present selection instead of clearing it.
    if (gathered.empty()) return;
    GSelection* selection = getSelection();
    if (!selection) return;
    // Equal counts with every gathered event already selected mean the same selection, so no
    // change is announced and nothing is redrawn.
    if (static_cast<int32>(gathered.size()) == selection->count())
    {
        bool same = true;
        for (MEvent* event : gathered)
            if (!selection->contains(event)) same = false;
        if (same) return;
    }
    bool wasUpdating = false;
    {
        // The lock lives only in this block, so it is released before the window is asked to
        // update below; its earlier state is copied out for that.
        UWindowUpdateLock lock(static_cast<UView*>(this));
        wasUpdating = lock.wasUpdating();
        // The selection's own notices are off while it is emptied and refilled, leaving the pair
        // of calls around it to announce one change.
        selection->setNotify(false);
        selectionWillChange(selection);
        selection->removeAll();
        for (MEvent* event : gathered)
            selection->add(event);
        selection->setNotify(true);
        selectionChanged(selection);
        setViewerFlag(kAutoSelected, true);
    }
    if (wasUpdating)
        if (UWindow* window = getWindow()) window->updateNow(false);
}
