// PAutoTrackView: hit tests, the rubber band and the selection queries, all
// over the points the view offers (createPointAccessor).
#include "editors/automation/pautotrackview.h"

#include "editors/range/prangeselection.h"
#include "gui/editing/gselection.h"
#include "gui/tools/gtool.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/contexts/mcontext.h"
#include "transport/time/ttime.h"

#include <cstdlib>
#include <limits>

namespace
{

// Releases the accessor with the scope.
struct AutoTrackPoints
{
    // Takes over the caller's reference, and null is allowed.
    explicit AutoTrackPoints(MAccessor* accessor) : accessor(accessor) {}
    // A copy would release the same reference a second time.
    AutoTrackPoints(const AutoTrackPoints&) = delete;
    AutoTrackPoints& operator=(const AutoTrackPoints&) = delete;
    ~AutoTrackPoints()
    {
        if (accessor) accessor->releaseRef();
    }
    // Does not test for null, so each user checks accessor before the first call.
    MParamEvent* next() const { return static_cast<MParamEvent*>(accessor->next()); }
    MAccessor* accessor;
};

} // namespace

// Compares columns as times and rows as pixels: a click at column 100 searches the times of
// columns 96 to 104 and accepts up to 4 rows of difference. The first match in time order wins,
// even if a later point is closer. No reference is added to the point returned.
MParamEvent* PAutoTrackView::findPointNear(const Veltraxon::Point& point)
{
    AutoTrackPoints points(createPointAccessor(MAccessor::kRead));
    if (!points.accessor) return nullptr;
    const double t1 = positionOfX(point.x - kHitDistance);
    const double t2 = positionOfX(point.x + kHitDistance);
    points.accessor->seekTime(t1);
    // seekTime stands on the point at or before t1; a later one may still hit.
    while (MParamEvent* p = points.next())
    {
        const double start = p->getStart();
        if (start > t2) break;
        if (start >= t1 && std::abs(point.y - valueToY(p->getParamValue())) <= kHitDistance) return p;
    }
    return nullptr;
}

CmObject* PAutoTrackView::findObjectAt(const Veltraxon::Point& where)
{
    MAutomationTrackEvent* lane = getLane();
    // Adds the lane's own editable state and locks to what createPointAccessor checks, so a point
    // that cannot be edited because of its lane is not found.
    if (!readOn || !lane || !lane->isEditable() || !acceptsEdits() || isEditingDisabled()) return nullptr;
    return findPointNear(where);
}

bool PAutoTrackView::findEventAt(const Veltraxon::Point& point, MEvent*& event, MContext*& context)
{
    // Cleared first, so that a false answer leaves both null.
    event = nullptr;
    context = nullptr;
    MContext* own = getFirstContext();
    if (isEditingDisabled() || !own) return false;
    // The point whose handle holds the view point, as the time views' search
    // finds events by their rectangles.
    AutoTrackPoints points(createPointAccessor(MAccessor::kRead));
    if (!points.accessor) return false;
    // A point two columns to the left still touches the view point with the right edge of its
    // handle, so the search begins there.
    points.accessor->seekTime(positionOfX(point.x - kHandleSize));
    while (MParamEvent* p = points.next())
    {
        URect r;
        if (!getEventRect(p, own, r)) continue;
        // Later points lie further right, so none of their handles can reach back.
        if (r.left > point.x) break;
        // The edges count as inside: a point at column 50, row 20 is hit from 48 to 52 and from 18
        // to 22, which is tighter than findPointNear. A point that is not editable lets the search
        // go on to the next.
        if (point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom &&
            p->isEditable())
        {
            event = p;
            context = own;
            return true;
        }
    }
    return false;
}

bool PAutoTrackView::addPointsInRect(const Veltraxon::Rect& rect, CmContainer& out)
{
    MAutomationTrackEvent* lane = getLane();
    if (!lane || !acceptsEdits() || !lane->isEditable() || isEditingDisabled()) return false;
    AutoTrackPoints points(createPointAccessor(MAccessor::kRead));
    if (!points.accessor) return false;
    const double left = positionOfX(rect.left);
    const double right = positionOfX(rect.right);
    bool added = false;
    points.accessor->seekTime(left);
    while (MParamEvent* p = points.next())
    {
        const double start = p->getStart();
        if (start > right) break;
        // The seek may stand on a point before the left edge.
        if (start < left) continue;
        const int32 y = valueToY(p->getParamValue());
        // The point itself must be inside; a handle that merely overlaps the rectangle does not
        // count. add stands left of the "or" so that it still runs once added is true.
        if (y >= rect.top && y <= rect.bottom && p->isEditable()) added = out.add(p) || added;
    }
    return added;
}

bool PAutoTrackView::selectObjectsInRect(const Veltraxon::Rect& rect, GSelection* selection)
{
    return selection && addPointsInRect(rect, *selection);
}

bool PAutoTrackView::getObjectsInRect(const Veltraxon::Rect& rect, CmContainer& out)
{
    return addPointsInRect(rect, out);
}

// Walks the points this lane offers and asks the selection about each, so selected events from
// elsewhere do not widen the result. A null selection stands for the view's own.
bool PAutoTrackView::getSelectionBounds(GSelection* selection, URect& rect)
{
    if (!selection) selection = getSelection();
    int32 smallest = std::numeric_limits<int32>::max();
    int32 largest = std::numeric_limits<int32>::min();
    if (selection)
    {
        AutoTrackPoints points(createPointAccessor(MAccessor::kRead));
        if (points.accessor)
        {
            points.accessor->first();
            while (MParamEvent* p = points.next())
            {
                if (!selection->contains(p)) continue;
                const int32 x = xOfPosition(p->getStart());
                smallest = std::min(smallest, x);
                largest = std::max(largest, x);
            }
        }
    }
    // The starting values are still crossed when no selected point was found. A single point at
    // column 50 gives 48 to 52.
    if (smallest > largest)
    {
        rect = URect(0, 0, 0, 0);
        return false;
    }
    rect = URect(smallest - kHandleSize, 0, largest + kHandleSize, getHeight());
    return true;
}

bool PAutoTrackView::getSelectionRect(GSelection* selection, URect& rect)
{
    if (!selection) selection = getSelection();
    // Only an object selection can hold points; other kinds, and no selection at all, go to the
    // base class.
    if (selection && selection->getSelectionKind() == GSelection::kObjectSelection)
        return getSelectionBounds(selection, rect);
    return PTrackView::getSelectionRect(selection, rect);
}

bool PAutoTrackView::getSelectionRange(GSelection* selection, double& start, double& end)
{
    if (!selection) selection = getSelection();
    if (!selection) return false;
    if (selection->getSelectionKind() != GSelection::kObjectSelection)
        return PTrackView::getSelectionRange(selection, start, end);
    MContext* context = getFirstContext();
    AutoTrackPoints points(createPointAccessor(MAccessor::kRead));
    if (!context || !points.accessor) return false;
    // The largest double marks that no selected point has been met. Since points come in time
    // order, the first match is the start and the last one the end; a single point gives start
    // equal to end. On a false answer from here on, start and end stay untouched.
    double first = std::numeric_limits<double>::max();
    double last = 0.0;
    points.accessor->first();
    while (MParamEvent* p = points.next())
    {
        if (!selection->contains(p)) continue;
        if (first == std::numeric_limits<double>::max()) first = p->getStart();
        last = p->getStart();
    }
    if (first == std::numeric_limits<double>::max()) return false;
    start = context->toGlobalTime(first);
    end = context->toGlobalTime(last);
    return true;
}

bool PAutoTrackView::selectInRangeSelection(GSelection* selection)
{
    if (isEditingDisabled() || !selection) return false;
    GSelection* own = getSelection();
    // The range is read from the view's own selection, while the points go into the one passed in.
    // The class check must come before the cast below.
    if (!own || !own->isA("PRangeSelection")) return false;
    auto* range = static_cast<PRangeSelection*>(own);
    MContext* context = getFirstContext();
    if (range->isEmpty() || !context) return false;
    // Points are held in the context's local time, so the range is converted before comparing.
    // Both ends count: a range from 2.0 to 4.0 takes points at 2.0 and 4.0, but not at 1.5 or 4.1.
    const double from = context->toLocalTime(range->getStart().seconds());
    const double to = context->toLocalTime(range->getEnd().seconds());
    AutoTrackPoints points(createPointAccessor(MAccessor::kRead));
    if (!points.accessor) return false;
    bool added = false;
    points.accessor->seekTime(from);
    while (MParamEvent* p = points.next())
    {
        const double position = p->getStart();
        if (position > to) break;
        if (position >= from) added = selection->add(p) || added;
    }
    return added;
}

bool PAutoTrackView::adjustManipulationPoint(Veltraxon::Point& point, int32)
{
    // While a point is being moved, the position reported is that of the point on the curve, in
    // both directions, whatever the mouse gave.
    if (movedPoint)
    {
        point = Veltraxon::Point(xOfPosition(movedPoint->getStart()), valueToY(movedPoint->getParamValue()));
        return true;
    }
    GTool* tool = getTool();
    // The drawing tool keeps the exact mouse position, with no snapping.
    if (tool && tool->isA("GDrawTool")) return true;
    // Snapping works on a copy and only the column is taken over, so the row, and with it the
    // value, stays under the mouse.
    Veltraxon::Point snapped = point;
    // The base class must be named here: this class's own adjustCrossHairPoint calls back into
    // this method and would never end.
    if (!PTrackView::adjustCrossHairPoint(snapped, nullptr)) return false;
    point.x = snapped.x;
    return true;
}

bool PAutoTrackView::adjustCrossHairPoint(Veltraxon::Point& point, CmObject*)
{
    return adjustManipulationPoint(point, 0);
}

bool PAutoTrackView::getEventRect(MEvent* event, MContext* context, URect& rect)
{
    // The cast below needs a parameter event; for others the answer is false and rect is left as
    // it was.
    if (!event || !event->isA("MParamEvent")) return false;
    int32 x = 0;
    if (!context) context = getFirstContext();
    if (!context || !timeToPixel(TTime(TTimeDomain::secondsDomain, context->getEventStart(event)), x))
        return false;
    const int32 y = valueToY(static_cast<MParamEvent*>(event)->getParamValue());
    rect = URect(x - kHandleSize, y - kHandleSize, x + kHandleSize, y + kHandleSize);
    return true;
}

bool PAutoTrackView::getDrawMargins(int32& left, int32& right)
{
    // A handle reaches this far to either side of its point's column, so a point at column 101
    // still touches an area that ends at 99.
    left = kHandleSize;
    right = kHandleSize;
    return true;
}
