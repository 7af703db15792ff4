// The edit unit of a track row: what the event area asks a track view
// through IEditUnit (contexts, steps, lanes, rectangles, hit tests and the
// selection change).
#include "base/messages/fmessage.h"
#include "editors/range/prangeselection.h"
#include "editors/tracklist/ptrackview.h"
#include "gui/controller/ucontroller.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/urect.h"
#include "gui/tools/gtool.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/tracks/mtrackevent.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <limits>

namespace
{

// Calls the visitor for each event of the context's node until it returns false; a null context or
// node visits nothing. It mirrors trackViewWalk in ptrackview.cpp, which is local to that file, so
// a change to one does not reach the other.
template <typename Visit>
void editUnitWalk(MContext* context, Visit visit)
{
    MDataNode* node = context ? context->getContentNode() : nullptr;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    while (MEvent* event = accessor->next())
        if (!visit(event)) break;
    accessor->release();
}

} // namespace

// ---------------------------------------------------------------------------
// Lanes

bool PTrackView::showsLanes() const
{
    // The other lane methods rest on this test. When it fails, countLanes and laneHeight give 0,
    // laneAt finds no lane and eventRect uses the full row.
    return track && track->usesLanes();
}

int32 PTrackView::countLanes() const
{
    if (!showsLanes()) return 0;
    // Starting at -1 makes an empty track count as no lanes in use, which still yields one lane,
    // or two in lane mode 2.
    int32 highest = -1;
    editUnitWalk(getFirstContext(),
                 [&](MEvent* event)
                 {
                     highest = std::max(highest, event->getVertical());
                     return true;
                 });
    const int32 inUse = highest + 1;
    // With lane 2 as the highest, three lanes are in use, so the result is 5 in lane mode 2 and 4
    // otherwise. The track was shown to be non-null by showsLanes.
    return inUse + (track->getLaneMode() == 2 ? 2 : 1);
}

int32 PTrackView::laneHeight() const
{
    const int32 lanes = countLanes();
    // The zero test has to come before the division below. A height of 100 over 3 lanes gives 33
    // pixels each.
    if (lanes <= 0) return 0;
    // A row lower than its lane count still gets one pixel per lane.
    return std::max<int32>(1, getHeight() / lanes);
}

bool PTrackView::laneAt(int32 y, int32& lane)
{
    const int32 height = laneHeight();
    if (height <= 0) return false;
    // With lanes of 33 pixels, y 70 falls in lane 2.
    lane = y / height;
    return true;
}

int32 PTrackView::laneAt(int32 y)
{
    int32 lane = -1;
    return laneAt(y, lane) ? lane : -1;
}

bool PTrackView::showsExtraLane()
{
    // The same lane mode makes countLanes add two lanes instead of one.
    return showsLanes() && track->getLaneMode() == 2;
}

bool PTrackView::eventRect(MEvent* event, MContext* context, URect& rect)
{
    if (!event) return false;
    // The context supplies the event's times, so a missing one is looked up, if need be through
    // the enclosing view.
    if (!context) context = contextOfEvent(event);
    if (!context) return false;
    const int32 height = laneHeight();
    if (height <= 0) return getEventRect(event, context, rect);
    int32 left = 0, right = 0;
    timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventStart(event)), left);
    timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventEnd(event)), right);
    // Leaves two pixels free at the top of the lane: lane 1 at height 20 spans 22 to 40. At height
    // 1 the bottom would come out above the top, so it is raised to the top and the rect is empty
    // rather than inverted.
    const int32 top = event->getVertical() * height + 2;
    rect = URect(left, top, right, std::max(top + height - 2, top));
    return true;
}

// ---------------------------------------------------------------------------
// Contexts

bool PTrackView::notify(FMessage& message)
{
    return MTimeView::notify(message);
}

std::vector<MContext*> PTrackView::contextList() const
{
    std::vector<MContext*> out;
    getContexts(out);
    return out;
}

// The selector plays no part. The caller receives the accessor and has to release it; null means
// there is no context or no content node.
MAccessor* PTrackView::newEventIterator(int32 /*selector*/, MContext* context)
{
    if (!context) context = getFirstContext();
    MDataNode* node = context ? context->getContentNode() : nullptr;
    return node ? node->createAccessor(MAccessor::kRead) : nullptr;
}

bool PTrackView::showsContext(MContext* context)
{
    return context && isContextEditable(context);
}

bool PTrackView::activateContext(MContext* context, bool scroll)
{
    return MTimeView::activateContext(context, scroll, true);
}

// ---------------------------------------------------------------------------
// Time

bool PTrackView::snapTime(TTime& time, int32 y, CmObject* object, int32 mode)
{
    return MTimeView::snapTime(time, y, object, mode);
}

bool PTrackView::nudgeStep(TTime& step)
{
    // Works on a copy, so the caller's step is unchanged on both failing paths.
    TTime scaleStep(step);
    if (!getSnapStep(scaleStep)) return false;
    // Taken into the asked time's own domain, as the range nudge does.
    TTime converted(step);
    // A step that converts to zero is refused, since it would move nothing.
    if (converted.setTime(scaleStep) == 0.0) return false;
    step = converted;
    return true;
}

// ---------------------------------------------------------------------------
// Hits and rectangles

bool PTrackView::eventAt(const Veltraxon::Point& where, MEvent*& event, MContext*& context)
{
    return findEventAt(where, event, context);
}

bool PTrackView::collectEvents(const Veltraxon::Rect& rect, CmContainer& out)
{
    return getObjectsInRect(rect, out);
}

bool PTrackView::rangeSelectionRect(URect& rect)
{
    GSelection* selection = getSelection();
    if (!selection || !selection->isA("PRangeSelection")) return false;
    auto* range = static_cast<PRangeSelection*>(selection);
    // A range that has a row scale but no selected row covers nothing, so it is refused before any
    // geometry is worked out.
    if (range->getRowScale() && range->getSelectedRowCount() < 1) return false;
    return getRangeRect(rect);
}

bool PTrackView::eventAtTime(MEvent*& event, MContext*& context, double seconds, int32 /*flags*/)
{
    // Cleared first, so a miss leaves both null whatever the caller passed in.
    event = nullptr;
    context = nullptr;
    for (MContext* each : contextList())
        editUnitWalk(each,
                     [&](MEvent* candidate)
                     {
                         const double start = each->getEventStart(candidate);
                         const double end = each->getEventEnd(candidate);
                         // The end is exclusive: an event from 2 to 4 is hit at 2 but not at 4,
                         // where a following event may start. An event without length is hit only
                         // at exactly its start.
                         if (seconds >= start && (seconds < end || (end <= start && seconds == start)))
                         {
                             // The last one met lies on top.
                             event = candidate;
                             context = each;
                         }
                         // The walk does not stop at a hit, because a later event or context may
                         // replace it.
                         return true;
                     });
    return event != nullptr;
}

// ---------------------------------------------------------------------------
// Selection

bool PTrackView::beginSelectionChange(GSelection* selection)
{
    selectionWillChange(selection);
    return true;
}

bool PTrackView::endSelectionChange(GSelection* selection)
{
    selectionChanged(selection);
    return true;
}

// Unlike getSelectionRange, this takes an event selection of whatever size. Other kinds of
// selection go to MTimeView.
bool PTrackView::selectionSpan(GSelection* selection, double& start, double& end)
{
    if (!selection) selection = getSelection();
    if (!selection) return false;
    if (!selection->isA("MEventSelection")) return MTimeView::getSelectionRange(selection, start, end);
    MContext* context = currentContext();
    // Infinite bounds let the first selected event set both values.
    double earliest = std::numeric_limits<double>::infinity();
    double latest = -std::numeric_limits<double>::infinity();
    editUnitWalk(context,
                 [&](MEvent* event)
                 {
                     if (!selection->contains(event)) return true;
                     earliest = std::min(earliest, context->getEventStart(event));
                     latest = std::max(latest, context->getEventEnd(event));
                     return true;
                 });
    // Holds when nothing matched, since the bounds are still crossed. A single event of no length
    // at 3 passes and gives 3 to 3.
    if (earliest > latest) return false;
    start = earliest;
    end = latest;
    return true;
}

// ---------------------------------------------------------------------------
// Drops and the pointer

bool PTrackView::acceptsObject(const Veltraxon::Point&, CmObject* object)
{
    // What the drop hands the track's edit methods (a clip, a file, a part),
    // not only events it could insert.
    MContext* context = getFirstContext();
    MEditMethods* methods = context ? context->getEditMethods() : nullptr;
    // The position is not considered: the edit methods of the first context decide for the row as
    // a whole, and a null object is refused.
    return object && methods && methods->canAccept(object, context);
}

bool PTrackView::updateCursor(const Veltraxon::Point& where)
{
    GTool* tool = getTool();
    if (!tool) return false;
    // Set before the cursor is asked for, so that the tool can choose it by the modifier keys held
    // now.
    tool->setModifierState(UController::instance().getModifiers());
    UCursor* cursor = tool->getCursor(where);
    if (!cursor) return false;
    setCursor(cursor);
    // Gives back the reference that came with getCursor, and only after setCursor has been handed
    // the cursor.
    cursor->releaseRef();
    return true;
}
