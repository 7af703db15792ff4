/*
 * Lets stacked time views pass for one. Input, hit tests and selection queries go to the view that
 * getFrontView names, while update and the time scale reach the views behind it too. Questions
 * about zoom, snapping and tool mode go outward to the nearest enclosing time view. getSelection
 * and contextOfEvent can go either way: the forwarding counter, raised by OverlayForwarding during
 * the front view's answer, picks the direction. Where the target is missing, the base class or a
 * neutral answer such as false or -1 stands in.
 */
#include "editors/automation/moverlaytimeview.h"

#include "gui/graphics/urect.h"
#include "gui/views/udragpack.h"

// Marks the time the container spends inside one of its front view's
// operations.
struct OverlayForwarding
{
    // A counter rather than a flag lets scopes nest, and the destructor lowers it on every way
    // out, after the returned value has been computed. It works on a const view because forwarding
    // is mutable.
    explicit OverlayForwarding(const MOverlayTimeView& view) : view(view) { ++view.forwarding; }
    ~OverlayForwarding() { --view.forwarding; }
    OverlayForwarding(const OverlayForwarding&) = delete;
    OverlayForwarding& operator=(const OverlayForwarding&) = delete;
    const MOverlayTimeView& view;
};

MOverlayTimeView::MOverlayTimeView(const Veltraxon::Rect& frame) : MTimeView(frame, nullptr) {}

MTimeView* MOverlayTimeView::getFrontView() const
{
    // The override holds no reference, so it is looked up among the children before use. With a
    // track view and then a lane view as children and the override on the track view, the track
    // view is in front; once it is removed, the lane view is.
    if (frontOverride && indexOfSubView(frontOverride) >= 0) return frontOverride;
    const int32 n = countSubViews();
    UView* last = n > 0 ? getSubView(n - 1) : nullptr;
    return last && last->isA("MTimeView") ? static_cast<MTimeView*>(last) : nullptr;
}

MTimeView* MOverlayTimeView::forwardTarget() const
{
    return forwarding > 0 ? nullptr : getFrontView();
}

MTimeView* MOverlayTimeView::outerTimeView() const
{
    for (UView* up = getParent(); up; up = up->getParent())
        if (up->isA("MTimeView")) return static_cast<MTimeView*>(up);
    return nullptr;
}

Veltraxon::Point MOverlayTimeView::toFront(const Veltraxon::Point& where, MTimeView* front) const
{
    Veltraxon::Point p = where;
    return front->parentToLocal(p);
}

// The result is borrowed: callers use it at once and must not release it or keep it past a change
// of the children.
Veltraxon::IEditUnit* MOverlayTimeView::frontUnit() const
{
    MTimeView* front = getFrontView();
    if (!front) return nullptr;
    void* face = nullptr;
    if (front->queryInterface(Veltraxon::IEditUnit::iid, &face) != Veltraxon::kResultOk || !face)
        return nullptr;
    auto* unit = static_cast<Veltraxon::IEditUnit*>(face);
    // The front view is a child: the container's own reference keeps it.
    unit->release();
    return unit;
}

// ---------------------------------------------------------------------------
// Flags

void MOverlayTimeView::setActive(bool state)
{
    if (MTimeView* front = getFrontView()) front->setViewerFlag(kActive, state);
    setViewerFlag(kActive, state);
}

void MOverlayTimeView::setFrontFlagA(bool state)
{
    if (MTimeView* front = getFrontView()) front->setViewerFlag(kFrontFlagA, state);
}

void MOverlayTimeView::setFrontFlagB(bool state)
{
    if (MTimeView* front = getFrontView()) front->setViewerFlag(kFrontFlagB, state);
}

bool MOverlayTimeView::isDragSource(UDragPack* pack) const
{
    MTimeView* front = getFrontView();
    return front && pack && pack->isSource(front);
}

// ---------------------------------------------------------------------------
// IEditUnit

Veltraxon::tresult MOverlayTimeView::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // The object has two bases, and callers cast the void pointer straight back to IEditUnit, so
    // the pointer stored must be that of the IEditUnit part. The reference added here is the
    // caller's to release.
    if (Veltraxon::iidEqual(iid, Veltraxon::IEditUnit::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IEditUnit*>(this);
        return Veltraxon::kResultOk;
    }
    return MTimeView::queryInterface(iid, obj);
}

void MOverlayTimeView::activate(bool state)
{
    if (Veltraxon::IEditUnit* unit = frontUnit())
    {
        unit->activate(state);
    }
}

bool MOverlayTimeView::storeState(FAttributes& attributes)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    if (!unit) return false;
    return unit->storeState(attributes);
}

bool MOverlayTimeView::restoreState(FAttributes& attributes)
{
    Veltraxon::IEditUnit* unit = frontUnit();
    if (!unit) return false;
    return unit->restoreState(attributes);
}

int32 MOverlayTimeView::maxValue()
{
    Veltraxon::IEditUnit* unit = frontUnit();
    if (!unit) return -1;
    return unit->maxValue();
}

bool MOverlayTimeView::isTransposedDisplay()
{
    return showsTransposedPitches();
}

int16 MOverlayTimeView::transposeAt(double seconds, MContext* context)
{
    if (Veltraxon::IEditUnit* unit = frontUnit())
    {
        return unit->transposeAt(seconds, context);
    }
    return MTimeView::transposeAt(seconds, context);
}

// ---------------------------------------------------------------------------
// The view

void MOverlayTimeView::update(CmObject* sender, int32 code)
{
    for (UView::ReversedWalk walk(this); UView* child = walk.next();)
        child->update(sender, code);
    MTimeView::update(sender, code);
}

bool MOverlayTimeView::notify(FMessage& message)
{
    if (MTimeView* front = getFrontView())
    {
        return front->notify(message);
    }
    return MTimeView::notify(message);
}

bool MOverlayTimeView::draw(const Veltraxon::Rect& update)
{
    // Calling UView::draw directly skips whatever MTimeView would paint for the container itself.
    return UView::draw(update);
}

bool MOverlayTimeView::drawBackground(const Veltraxon::Rect& /*area*/)
{
    // Each child fills its own background.
    return true;
}

UView* MOverlayTimeView::findViewAt(const Veltraxon::Point& where, bool deep)
{
    MTimeView* front = getFrontView();
    // A hidden front view must not swallow the pointer, so the ordinary child search takes over.
    // Otherwise the front view is chosen without testing whether the point lies in it, and a deep
    // search that finds nothing there does not try the view behind.
    if (!front || !front->isVisible()) return UView::findViewAt(where, deep);
    if (!deep) return front;
    return front->findViewAt(toFront(where, front), true);
}

bool MOverlayTimeView::onMouseDown(const Veltraxon::Point& where)
{
    if (MTimeView* front = getFrontView())
    {
        // The front view's answer is final: when it returns false, the click is not offered to the
        // view behind.
        return front->onMouseDown(toFront(where, front));
    }
    return MTimeView::onMouseDown(where);
}

bool MOverlayTimeView::onMouseUp(const Veltraxon::Point& where)
{
    // The front view is looked up anew for this event, so a change of front between press and
    // release sends the release to the new one.
    if (MTimeView* front = getFrontView())
    {
        return front->onMouseUp(toFront(where, front));
    }
    return MTimeView::onMouseUp(where);
}

bool MOverlayTimeView::onMouseMove(const Veltraxon::Point& where)
{
    if (MTimeView* front = getFrontView())
    {
        return front->onMouseMove(toFront(where, front));
    }
    return MTimeView::onMouseMove(where);
}

bool MOverlayTimeView::onMouseEnter(const Veltraxon::Point& where)
{
    if (MTimeView* front = getFrontView())
    {
        return front->onMouseEnter(toFront(where, front));
    }
    return MTimeView::onMouseEnter(where);
}

bool MOverlayTimeView::onMouseLeave(const Veltraxon::Point& where)
{
    if (MTimeView* front = getFrontView())
    {
        return front->onMouseLeave(toFront(where, front));
    }
    return MTimeView::onMouseLeave(where);
}

// ---------------------------------------------------------------------------
// Every child and the container

bool MOverlayTimeView::setTimeScale(PTimeScale* scale)
{
    // The view behind is included, since both layers need the same horizontal scale to line up.
    // The children's results are dropped; the container's own is returned.
    for (UView::ReversedWalk walk(this); UView* child = walk.next();)
        if (child->isA("MTimeView")) static_cast<MTimeView*>(child)->setTimeScale(scale);
    return MTimeView::setTimeScale(scale);
}

bool MOverlayTimeView::fitWidthToTimeScale()
{
    bool any = false;
    // The call stands before the || so that it runs for every time-view child; with any already
    // true, the reverse order would skip the rest. The result is true when at least one child or
    // the container reports true.
    for (UView::ReversedWalk walk(this); UView* child = walk.next();)
        if (child->isA("MTimeView")) any = static_cast<MTimeView*>(child)->fitWidthToTimeScale() || any;
    return MTimeView::fitWidthToTimeScale() || any;
}

void MOverlayTimeView::setUnitController(GEditUnitController* unit)
{
    if (MTimeView* front = getFrontView()) front->setUnitController(unit);
    MTimeView::setUnitController(unit);
}

void MOverlayTimeView::rootChanged()
{
    if (MTimeView* front = getFrontView()) front->rootChanged();
    MTimeView::rootChanged();
}

// ---------------------------------------------------------------------------
// Handed to the front view. Points and rectangles are the container's; the
// children share its frame at the origin.

#define QUIVRA_OVERLAY_FORWARD(call, fallback)                                                               \
    if (MTimeView* front = getFrontView())                                                                   \
    {                                                                                                        \
        return front->call;                                                                                  \
    }                                                                                                        \
    return fallback

GManipulator* MOverlayTimeView::createManipulator(GTool* tool, const Veltraxon::Point& where)
{
    if (MTimeView* front = getFrontView())
    {
        return front->createManipulator(tool, toFront(where, front));
    }
    return MTimeView::createManipulator(tool, where);
}

CmObject* MOverlayTimeView::findObjectAt(const Veltraxon::Point& where)
{
    if (MTimeView* front = getFrontView())
    {
        return front->findObjectAt(toFront(where, front));
    }
    return MTimeView::findObjectAt(where);
}

bool MOverlayTimeView::getObjectsInRect(const Veltraxon::Rect& rect, CmContainer& out)
{
    // The macro forms the whole body: it returns the front view's answer or, without one, the
    // second argument. The rectangle goes on unconverted, which holds only while the front view's
    // frame starts at 0, 0, as buildOverlay sets it.
    QUIVRA_OVERLAY_FORWARD(getObjectsInRect(rect, out), false);
}

bool MOverlayTimeView::findObjectsInRect(const Veltraxon::Rect& rect, CmContainer& out)
{
    QUIVRA_OVERLAY_FORWARD(findObjectsInRect(rect, out), false);
}

bool MOverlayTimeView::getObjectRect(CmObject* object, URect& rect)
{
    // The rectangle comes back in the front view's coordinates and counts as the container's
    // because of the shared origin. Without a front view it is left as it was.
    QUIVRA_OVERLAY_FORWARD(getObjectRect(object, rect), false);
}

bool MOverlayTimeView::getSelectionRect(GSelection* selection, URect& rect)
{
    QUIVRA_OVERLAY_FORWARD(getSelectionRect(selection, rect), false);
}

bool MOverlayTimeView::getEventRect(MEvent* event, MContext* context, URect& rect)
{
    QUIVRA_OVERLAY_FORWARD(getEventRect(event, context, rect), false);
}

bool MOverlayTimeView::findEventAt(const Veltraxon::Point& point, MEvent*& event, MContext*& context)
{
    if (MTimeView* front = getFrontView())
    {
        return front->findEventAt(toFront(point, front), event, context);
    }
    // Neither event nor context has been written here, so callers must test the result before
    // using them.
    return false;
}

bool MOverlayTimeView::getSelectionRange(GSelection* selection, double& start, double& end)
{
    QUIVRA_OVERLAY_FORWARD(getSelectionRange(selection, start, end), false);
}

bool MOverlayTimeView::getEventsTimeRange(TTime& start, TTime& end)
{
    QUIVRA_OVERLAY_FORWARD(getEventsTimeRange(start, end), false);
}

bool MOverlayTimeView::findNearestSnapTime(double& result, double seconds, bool skipSelected)
{
    QUIVRA_OVERLAY_FORWARD(findNearestSnapTime(result, seconds, skipSelected), false);
}

double MOverlayTimeView::snapSeconds(double seconds, int32 y, CmObject* object, int32 flags)
{
    QUIVRA_OVERLAY_FORWARD(snapSeconds(seconds, y, object, flags),
                           MTimeView::snapSeconds(seconds, y, object, flags));
}

bool MOverlayTimeView::snapTime(TTime& time, int32 y, CmObject* object, int32 mode)
{
    QUIVRA_OVERLAY_FORWARD(snapTime(time, y, object, mode), MTimeView::snapTime(time, y, object, mode));
}

const UColor& MOverlayTimeView::getSelectionColor()
{
    QUIVRA_OVERLAY_FORWARD(getSelectionColor(), MTimeView::getSelectionColor());
}

void MOverlayTimeView::selectObjectsAt(int32 x)
{
    if (MTimeView* front = getFrontView())
    {
        front->selectObjectsAt(x);
        return;
    }
    MTimeView::selectObjectsAt(x);
}

MContext* MOverlayTimeView::getContextAt(double seconds)
{
    QUIVRA_OVERLAY_FORWARD(getContextAt(seconds), MTimeView::getContextAt(seconds));
}

bool MOverlayTimeView::showsTransposedPitches() const
{
    QUIVRA_OVERLAY_FORWARD(showsTransposedPitches(), false);
}

MTimeView* MOverlayTimeView::getTimeView() const
{
    // A caller asking for the time view is led to the front view's own answer, not to the
    // container. The cast is needed because this const method has to return a mutable pointer to
    // itself when there is no front view.
    QUIVRA_OVERLAY_FORWARD(getTimeView(), const_cast<MOverlayTimeView*>(this));
}

MContext* MOverlayTimeView::getFirstContext() const
{
    QUIVRA_OVERLAY_FORWARD(getFirstContext(), MTimeView::getFirstContext());
}

void MOverlayTimeView::getContexts(std::vector<MContext*>& out) const
{
    if (MTimeView* front = getFrontView())
    {
        front->getContexts(out);
        return;
    }
    MTimeView::getContexts(out);
}

// ---------------------------------------------------------------------------
// Asked from outside (the front view answers) and from inside (a child asks
// its enclosing view: the container's own parent answers).

GSelection* MOverlayTimeView::getSelection()
{
    // A call from outside finds forwarding at 0 and asks the front view with the counter at 1. If
    // that view asks back, forwardTarget gives null and the call goes to the outer time view;
    // without one, the base class answers. Afterwards the counter is 0 again.
    if (MTimeView* front = forwardTarget())
    {
        OverlayForwarding inside(*this);
        return front->getSelection();
    }
    if (MTimeView* outer = outerTimeView()) return outer->getSelection();
    return MTimeView::getSelection();
}

MContext* MOverlayTimeView::contextOfEvent(MEvent* event) const
{
    // The counter is shared with getSelection, so this question goes outward also while the front
    // view is answering a selection query. Without an outer view to turn to, the answer is null.
    if (MTimeView* front = forwardTarget())
    {
        OverlayForwarding inside(*this);
        return front->contextOfEvent(event);
    }
    if (MTimeView* outer = outerTimeView()) return outer->contextOfEvent(event);
    return nullptr;
}

double MOverlayTimeView::getContentZoom()
{
    // The front view is not asked, so a child's question cannot circle back here and no counter is
    // needed.
    if (MTimeView* outer = outerTimeView()) return outer->getContentZoom();
    return MTimeView::getContentZoom();
}

int32 MOverlayTimeView::selectToolMode()
{
    if (MTimeView* outer = outerTimeView()) return outer->selectToolMode();
    return 0;
}

PTimeSnapper* MOverlayTimeView::getSnapper()
{
    if (MTimeView* outer = outerTimeView()) return outer->getSnapper();
    return MTimeView::getSnapper();
}

bool MOverlayTimeView::isSnapOn()
{
    if (MTimeView* outer = outerTimeView()) return outer->isSnapOn();
    return MTimeView::isSnapOn();
}

#undef QUIVRA_OVERLAY_FORWARD
