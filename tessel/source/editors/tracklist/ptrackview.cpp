/*
 * Shows one track as a row inside an event area. The row climbs its parent views to find the area
 * and takes selection, zoom and tool mode from it, so many answers depend on where the view is
 * nested. Rectangles and time spans come from walking the events of a context's node under a read
 * accessor and turning their times, in seconds, into pixels. Methods that accept a null selection
 * fall back to the area's, which may itself be null.
 */
#include "editors/tracklist/ptrackview.h"

#include "base/containers/cmcontainer.h"
#include "editors/range/prangeselection.h"
#include "editors/timeview/meventimage.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/editing/gselection.h"
#include "gui/views/udragpack.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <limits>

CM_IMPLEMENT_CLASS(PTrackView, MTimeView, 1);

namespace
{

// Contexts give event times as plain seconds, while timeToPixel and setTime take a TTime with its
// domain.
TTime trackViewSeconds(double seconds)
{
    return TTime(TTimeDomain::secondsDomain, seconds);
}

// Calls `visit(event)` for every event of the context's node; false from the
// visit stops the walk.
template <typename Visit>
void trackViewWalk(MContext* context, Visit visit)
{
    MDataNode* node = context ? context->getContentNode() : nullptr;
    MAccessor* accessor = node ? node->createAccessor(MAccessor::kRead) : nullptr;
    if (!accessor) return;
    while (MEvent* event = accessor->next())
        if (!visit(event)) break;
    // The release is done by hand after the loop, so a visitor has to end the walk by returning
    // false, not by throwing.
    accessor->release();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

PTrackView::PTrackView()
{
    // Without a track the pointer stays null, which is why update and the lane methods test it.
    setViewerFlag(kWindowDrawing, true);
}

PTrackView::PTrackView(MTrackEvent* shown, MContext* context)
    : MTimeView(Veltraxon::Rect(0, 0, kInitialWidth, kInitialHeight), context), track(shown)
{
    setViewerFlag(kWindowDrawing | kSelectionShown, true);
}

PTrackView::~PTrackView() = default;

Veltraxon::tresult PTrackView::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IEditUnit::iid))
    {
        // The reference is counted before the pointer goes out, and the cast selects the IEditUnit
        // base, whose address can differ from that of the object.
        addRef();
        *obj = static_cast<Veltraxon::IEditUnit*>(this);
        return Veltraxon::kResultOk;
    }
    return MTimeView::queryInterface(iid, obj);
}

// ---------------------------------------------------------------------------
// The event area around the view

MTimeView* PTrackView::enclosingEventView() const
{
    // The climb starts at the parent, so the view does not find itself although it is an MTimeView
    // too.
    for (UView* up = getParent(); up; up = up->getParent())
        if (up->isA("MTimeView")) return static_cast<MTimeView*>(up);
    return nullptr;
}

UView* PTrackView::findTrackViewList() const
{
    for (UView* up = getParent(); up; up = up->getParent())
        if (up->isA("PTrackViewList")) return up;
    return nullptr;
}

bool PTrackView::markTrackViewList()
{
    UView* area = findTrackViewList();
    if (!area) return false;
    auto* viewer = static_cast<GViewer*>(area);
    // Joined to the flags already set, so the area's other flags survive. The cast above relies on
    // the class test in findTrackViewList.
    viewer->setViewerFlags(viewer->getViewerFlags() | kTrackViewListMark);
    return true;
}

// Climbs from the track to the first owner of its parent node for as long as that owner is a
// track. For a track T in folder F, with only F in the container, T fails the test, F is tried
// next and the answer is true. A null track gives false.
bool PTrackView::isTrackInside(MTrackEvent* track, const CmContainer& container)
{
    MEvent* each = track;
    while (each)
    {
        if (container.contains(each)) return true;
        MDataNode* node = each->getParentNode();
        MEvent* owner = node ? node->getFirstOwner() : nullptr;
        each = owner && owner->isTrack() ? owner : nullptr;
    }
    return false;
}

bool PTrackView::isDragSource(UDragPack* pack) const
{
    return pack && pack->isSource(const_cast<PTrackView*>(this));
}

// ---------------------------------------------------------------------------
// Replaced operations

int16 PTrackView::transposeAt(double seconds, MContext* context)
{
    return MTimeView::transposeAt(seconds, context);
}

void PTrackView::update(CmObject* sender, int32 code)
{
    if (track)
        if (CmObject* controller = track->peekController()) controller->update(sender, code);
    // Runs with or without a track or controller, so the view itself does not miss a notice.
    MTimeView::update(sender, code);
}

bool PTrackView::onMouseMove(const Veltraxon::Point& where)
{
    MEventImage* image = getViewImage();
    return image && image->mouseMoved(where);
}

// There is no fallback to a selection of the row's own, so callers must expect null.
GSelection* PTrackView::getSelection()
{
    MTimeView* outer = enclosingEventView();
    return outer ? outer->getSelection() : nullptr;
}

CmObject* PTrackView::getEnclosingViewer() const
{
    return enclosingEventView();
}

bool PTrackView::getSelectionRect(GSelection* selection, URect& rect)
{
    if (!selection) selection = getSelection();
    // The bounds start crossed, so they still fail the test after the walk when no selected event
    // was found.
    int32 smallest = std::numeric_limits<int32>::max();
    int32 largest = std::numeric_limits<int32>::min();
    MContext* context = getFirstContext();
    if (selection && context)
        trackViewWalk(context,
                      [&](MEvent* event)
                      {
                          if (!selection->contains(event)) return true;
                          int32 x = 0;
                          // A time without a pixel position leaves its bound as it was.
                          if (timeToPixel(trackViewSeconds(context->getEventStart(event)), x))
                              smallest = std::min(smallest, x);
                          if (timeToPixel(trackViewSeconds(context->getEventEnd(event)), x))
                              largest = std::max(largest, x);
                          return true;
                      });
    // Selected events at pixels 100 to 150 and 300 to 400 give one rect from 100 to 400, gap
    // included. A selection with no width counts as none.
    if (smallest < largest)
    {
        rect = URect(smallest, 0, largest, getHeight());
        return true;
    }
    rect = URect();
    return false;
}

bool PTrackView::getRangeRect(URect& rect)
{
    PTimeView* viewer = nullptr;
    // Looks for the nearest PTimeView, a narrower class than enclosingEventView accepts, because a
    // range selection is read from it.
    for (UView* up = getParent(); up && !viewer; up = up->getParent())
        if (up->isA("PTimeView")) viewer = static_cast<PTimeView*>(up);
    if (!viewer) return false;
    GSelection* selection = viewer->peekSelection();
    if (!selection || !selection->isA("PRangeSelection")) return false;
    auto* range = static_cast<PRangeSelection*>(selection);
    URect covered;
    if (range->isEmpty() || !range->getRect(covered)) return false;

    // This view's origin in the enclosing view's coordinates.
    Veltraxon::Point origin(0, 0);
    localToGlobal(origin);
    viewer->globalToLocal(origin);
    // Rows matter only when the range has a row scale and is not flagged as full height. The probe
    // lies two pixels below the row's top edge: a row starting at 50 is asked about at 52.
    if (range->getRowScale() && !range->hasFlag(PRangeSelection::kFullVertical) &&
        !range->isRowSelectedAt(origin.y + 2))
        return false;
    // Shifts from the enclosing view's coordinates to the row's: with an origin at x 10, a range
    // from 210 to 510 becomes 200 to 500.
    rect = URect(covered.left - origin.x, 0, covered.right - origin.x, getHeight());
    return true;
}

// Only the direct parent node is compared, so an event nested deeper, or one held by another of
// the view's contexts, is passed on to the area.
MContext* PTrackView::contextOfEvent(MEvent* event) const
{
    MContext* first = getFirstContext();
    if (event && first && first->getContentNode() && event->getParentNode() == first->getContentNode())
        return first;
    MTimeView* outer = enclosingEventView();
    return outer ? outer->contextOfEvent(event) : nullptr;
}

// Empty overrides, here and below, so MTimeView's versions do not run for a row unless a derived
// view calls them.
void PTrackView::drawBackground(UDrawPort& /*port*/, const Veltraxon::Rect& /*rect*/) {}

void PTrackView::drawOverlay(UDrawPort& /*port*/, const Veltraxon::Rect& /*rect*/) {}

double PTrackView::getContentZoom()
{
    MTimeView* outer = enclosingEventView();
    return outer ? outer->getContentZoom() : MTimeView::getContentZoom();
}

int32 PTrackView::selectToolMode()
{
    MTimeView* outer = enclosingEventView();
    return outer ? outer->selectToolMode() : MTimeView::selectToolMode();
}

bool PTrackView::getEventRect(MEvent* event, MContext* context, URect& rect)
{
    if (!event || !context) return false;
    int32 left = 0, right = 0;
    timeToPixel(trackViewSeconds(context->getEventStart(event)), left);
    timeToPixel(trackViewSeconds(context->getEventEnd(event)), right);
    // At the initial height of 25 the rect runs from 0 to 24.
    rect = URect(left, 0, right, getHeight() - 1);
    return true;
}

bool PTrackView::getSelectionRange(GSelection* selection, double& start, double& end)
{
    if (!selection) selection = getSelection();
    // MTimeView gets the selection found above, which is still null when there is neither an
    // argument nor an enclosing view.
    if (!selection || selection->count() != 1) return MTimeView::getSelectionRange(selection, start, end);
    MContext* context = getFirstContext();
    bool found = false;
    double first = 0.0, last = 0.0;
    trackViewWalk(context,
                  [&](MEvent* event)
                  {
                      if (!selection->contains(event)) return true;
                      const double eventStart = context->getEventStart(event);
                      // An end before its start is raised to the start: 4 to 3 counts as 4 to 4,
                      // so the span cannot turn negative.
                      const double eventEnd = std::max(eventStart, context->getEventEnd(event));
                      first = found ? std::min(first, eventStart) : eventStart;
                      last = found ? std::max(last, eventEnd) : eventEnd;
                      found = true;
                      return true;
                  });
    // The caller's start and end are left untouched when the selected object is not in this
    // context.
    if (!found) return false;
    start = first;
    end = last;
    return true;
}

bool PTrackView::getEventsTimeRange(TTime& start, TTime& end)
{
    std::vector<MContext*> contexts;
    getContexts(contexts);
    // Shared by all the walks, so the bounds carry over from one context to the next: spans of 2
    // to 5 and 1 to 4 seconds give 1 to 5.
    bool found = false;
    double first = 0.0, last = 0.0;
    for (MContext* context : contexts)
        trackViewWalk(context,
                      [&](MEvent* event)
                      {
                          const double eventStart = context->getEventStart(event);
                          const double eventEnd = std::max(eventStart, context->getEventEnd(event));
                          first = found ? std::min(first, eventStart) : eventStart;
                          last = found ? std::max(last, eventEnd) : eventEnd;
                          found = true;
                          return true;
                      });
    if (!found) return false;
    // Set through setTime rather than assigned, which keeps the domain of the time the caller
    // passed in.
    start.setTime(trackViewSeconds(first));
    end.setTime(trackViewSeconds(last));
    return true;
}

bool PTrackView::isLockedRow(const PTrackView* view)
{
    MTrackEvent* shown = view ? view->getTrack() : nullptr;
    return shown && shown->isLocked();
}

// The pointers carry no reference and the read accessor is gone on return, so use the list before
// events can be removed.
std::vector<MEvent*> PTrackView::eventsIn(MContext* context)
{
    std::vector<MEvent*> events;
    MAccessor* accessor = createAccessor(MAccessor::kRead, context);
    if (!accessor) return events;
    while (MEvent* event = accessor->next())
        events.push_back(event);
    accessor->release();
    return events;
}
