// The overlay container as a row's edit unit: the view in front answers, and
// what it says in its own coordinates is moved into the container's.
#include "editors/automation/moverlaytimeview.h"

#include "gui/graphics/urect.h"
#include "transport/time/ttime.h"

namespace
{

// The result is a borrowed pointer, null for a null view, a refused query or an empty answer.
// Callers therefore test this one pointer and need no separate check of the view. It is good only
// while the view lives, so it is asked for afresh on each call and not stored.
Veltraxon::IEditUnit* unitOf(MTimeView* view)
{
    void* face = nullptr;
    if (!view || view->queryInterface(Veltraxon::IEditUnit::iid, &face) != Veltraxon::kResultOk || !face)
        return nullptr;
    auto* unit = static_cast<Veltraxon::IEditUnit*>(face);
    // The view is the container's child: the container's reference keeps it.
    unit->release();
    return unit;
}

// Turns front coordinates into container coordinates. With the front frame at left 10, top 20, a
// rect starting at 5, 5 ends up starting at 15, 25. Callers get here only after the unit has
// answered, so front is not null.
void moveRect(URect& rect, const MTimeView* front)
{
    const Veltraxon::Rect frame = front->getFrameRect();
    rect.offset(frame.left, frame.top);
}

} // namespace

bool MOverlayTimeView::laneAt(int32 y, int32& lane)
{
    MTimeView* front = getFrontView();
    Veltraxon::IEditUnit* unit = unitOf(front);
    // The && keeps front from being read when it is null, since unitOf gives null for it. Only y
    // is shifted: with the front's top at 20, a y of 50 asks for the lane at 30.
    return unit && unit->laneAt(y - front->getFrameRect().top, lane);
}

int32 MOverlayTimeView::pageSize()
{
    Veltraxon::IEditUnit* unit = frontUnit();
    // One rather than zero is the fallback, so a caller can step or divide by the page size even
    // with nothing in front.
    return unit ? unit->pageSize() : 1;
}

std::vector<MContext*> MOverlayTimeView::contextList() const
{
    std::vector<MContext*> out;
    // The list comes from the container's own getContexts, not from the front unit.
    getContexts(out);
    return out;
}

MAccessor* MOverlayTimeView::newEventIterator(int32 selector, MContext* context)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    return unit ? unit->newEventIterator(selector, context) : nullptr;
}

bool MOverlayTimeView::showsContext(MContext* context)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    // A missing unit and a unit that says no both give false, and a caller cannot tell them apart.
    return unit && unit->showsContext(context);
}

bool MOverlayTimeView::activateContext(MContext* context, bool scroll)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    return unit && unit->activateContext(context, scroll);
}

MContext* MOverlayTimeView::currentContext()
{
    Veltraxon::IEditUnit* unit = frontUnit();
    return unit ? unit->currentContext() : nullptr;
}

bool MOverlayTimeView::nudgeStep(TTime& step)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    // Without a unit step keeps its old value, so it means something only after a true result.
    return unit && unit->nudgeStep(step);
}

bool MOverlayTimeView::endNudgeStep(TTime& step)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    return unit && unit->endNudgeStep(step);
}

bool MOverlayTimeView::eventAt(const Veltraxon::Point& where, MEvent*& event, MContext*& context)
{
    MTimeView* front = getFrontView();
    Veltraxon::IEditUnit* unit = unitOf(front);
    return unit && unit->eventAt(toFront(where, front), event, context);
}

bool MOverlayTimeView::collectEvents(const Veltraxon::Rect& rect, CmContainer& out)
{
    MTimeView* front = getFrontView();
    Veltraxon::IEditUnit* unit = unitOf(front);
    // Leaves before front is read, which covers the null front as well.
    if (!unit) return false;
    const Veltraxon::Rect frame = front->getFrameRect();
    // The caller's rect is const, so a copy takes the shift, which runs opposite to moveRect: with
    // the frame at 10, 20, a left edge of 110 becomes 100.
    Veltraxon::Rect local = rect;
    local.offset(-frame.left, -frame.top);
    return unit->collectEvents(local, out);
}

bool MOverlayTimeView::rangeSelectionRect(URect& rect)
{
    MTimeView* front = getFrontView();
    Veltraxon::IEditUnit* unit = unitOf(front);
    // The shift is applied only to a rect the unit has filled in; after false the rect is not to
    // be used.
    if (!unit || !unit->rangeSelectionRect(rect)) return false;
    moveRect(rect, front);
    return true;
}

bool MOverlayTimeView::eventAtTime(MEvent*& event, MContext*& context, double seconds, int32 flags)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    return unit && unit->eventAtTime(event, context, seconds, flags);
}

bool MOverlayTimeView::eventRect(MEvent* event, MContext* context, URect& rect)
{
    MTimeView* front = getFrontView();
    Veltraxon::IEditUnit* unit = unitOf(front);
    if (!unit || !unit->eventRect(event, context, rect)) return false;
    moveRect(rect, front);
    return true;
}

bool MOverlayTimeView::eventsSpan(TTime& start, TTime& end)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    return unit && unit->eventsSpan(start, end);
}

bool MOverlayTimeView::beginSelectionChange(GSelection* selection)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    // Begin and end each look up the front unit anew, so the pair reaches the same unit only if
    // the front view stays the same in between.
    return unit && unit->beginSelectionChange(selection);
}

bool MOverlayTimeView::endSelectionChange(GSelection* selection)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    return unit && unit->endSelectionChange(selection);
}

void MOverlayTimeView::setSelectionNoted(bool state)
{
    // Nothing is remembered here: without a unit the state is dropped, and a view that comes to
    // the front later is not told.
    if (Veltraxon::IEditUnit* unit = frontUnit()) unit->setSelectionNoted(state);
}

bool MOverlayTimeView::selectionRect(GSelection* selection, URect& rect)
{
    MTimeView* front = getFrontView();
    Veltraxon::IEditUnit* unit = unitOf(front);
    if (!unit)
    {
        // Unlike eventRect and rangeSelectionRect, which leave the rect alone without a unit, this
        // one resets it.
        rect = URect();
        return false;
    }
    if (!unit->selectionRect(selection, rect)) return false;
    moveRect(rect, front);
    return true;
}

bool MOverlayTimeView::selectionSpan(GSelection* selection, double& start, double& end)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    return unit && unit->selectionSpan(selection, start, end);
}

bool MOverlayTimeView::showEvent(MEvent* event, bool flag)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    return unit && unit->showEvent(event, flag);
}

bool MOverlayTimeView::acceptsObject(const Veltraxon::Point& where, CmObject* object)
{
    MTimeView* front = getFrontView();
    Veltraxon::IEditUnit* unit = unitOf(front);
    return unit && unit->acceptsObject(toFront(where, front), object);
}

bool MOverlayTimeView::updateCursor(const Veltraxon::Point& where)
{
    MTimeView* front = getFrontView();
    Veltraxon::IEditUnit* unit = unitOf(front);
    return unit && unit->updateCursor(toFront(where, front));
}

bool MOverlayTimeView::refusesVerticalMove(MEvent* event)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    // The odd one out: with no unit the answer is true, so a vertical move is refused when nothing
    // is in front to judge it.
    return !unit || unit->refusesVerticalMove(event);
}

bool MOverlayTimeView::wantsSimpleFeedback(MEvent* event)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    return unit && unit->wantsSimpleFeedback(event);
}

bool MOverlayTimeView::lanesCountUpward()
{
    Veltraxon::IEditUnit* unit = frontUnit();
    return unit && unit->lanesCountUpward();
}

bool MOverlayTimeView::showsExtraLane()
{
    Veltraxon::IEditUnit* unit = frontUnit();
    return unit && unit->showsExtraLane();
}
