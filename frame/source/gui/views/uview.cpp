/*
 * Keeps the tree of views and passes along it what concerns more than one view: attaching, clicks,
 * layout, drawing, focus, searches and stored state. The child list and the parent pointers form
 * the tree, and childChanges counts changes to the list so that a walk in progress can find its
 * place again. A frame lies in the parent's local coordinates, frame coordinates start at the
 * frame's corner, and local coordinates start at the corner of contentRect. Requests to draw go to
 * the window, while drawing comes down from parent to child, the last child in front. Clicks and
 * searches by point therefore take the children backwards.
 */
#include "gui/views/uview.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmcontainer.h"
#include "base/containers/cmlinkedlist.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/ucursor.h"
#include "gui/graphics/udibitmap.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uscreen.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uieventcollection.h"
#include "gui/views/uscrollview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/utooltipcollection.h"

#include <algorithm>
#include <cassert>
#include <vector>

CM_IMPLEMENT_CLASS(USubView, CmObject, 0);

UView::SubViewWalk::SubViewWalk(const UView* owner)
    : owner(owner), walk(owner->children), changes(owner->childChanges)
{
    current = static_cast<UView*>(walk.next());
}

// The node ahead may be gone: the position is found again from the head.
void UView::SubViewWalk::findAgain()
{
    changes = owner->childChanges;
    walk = CmLinkedListIterator(owner->children);
    walk.skipForward(index);
}

// Walks a copy of the child pointers from the last one down. Without children size is 0, index
// starts at -1 and next() answers null at once.
UView::ReversedWalk::ReversedWalk(const UView* owner) : owner(owner)
{
    take();
    index = size - 1;
}

UView* UView::ReversedWalk::next()
{
    // After a change the walk goes on at the same index, or at the new last
    // child when that lies before it.
    if (owner->childChanges != changes)
    {
        take();
        // With five children, index is 3 once the last one was handed out; if its handler removes
        // three children, size is 2 and the walk goes on at index 1. With no child left index
        // becomes -1 and the walk ends.
        index = std::min(index, size - 1);
    }
    return index >= 0 ? copy[index--] : nullptr;
}

void UView::ReversedWalk::take()
{
    changes = owner->childChanges;
    size = 0;
    const int32 count = owner->countSubViews();
    // The array grows when needed and is reused for smaller counts, so entries beyond size are
    // stale.
    if (count > capacity)
    {
        delete[] copy;
        copy = new UView*[size_t(count)];
        capacity = count;
    }
    for (UView* child : owner->subViews())
        copy[size++] = child;
}

namespace
{

// Brush 17 ("windowback") of the default scheme, copied at each request so
// that a skin change shows at once.
UBrush& defaultBackgroundBrush()
{
    // One shared brush: a reference handed out earlier changes its content with the next request.
    // It is white until a default scheme exists.
    static UBrush* brush = new UBrush(UColor::kWhite);
    if (UScheme* scheme = UScheme::getDefault()) *brush = scheme->getBrush(UScheme::kWindowBack);
    return *brush;
}

// The view layer's side of the controller's focus changes and idle step.
void viewFocusChanged(CmObject* object, bool gained)
{
    auto* view = static_cast<UView*>(object);
    if (gained)
    {
        view->onFocusIn();
        view->drawFocus(true);
    }
    else
    {
        view->onFocusOut();
        view->drawFocus(false);
    }
}

void viewIdle(CmObject* object, int64 time)
{
    static_cast<UView*>(object)->onIdle(time);
}

// The cache keeps every cursor until exit, so the controller borrows the one
// it shows: the reference the cache hands out is given back at once (kept,
// each setCursor by number left one more, and the cursors outlived the
// cache's release at exit).
UCursor* cursorOfId(int32 id)
{
    UCursor* cursor = UCursor::getCursor(id < 0 ? UCursor::kArrow : id);
    if (cursor) cursor->releaseRef();
    return cursor;
}

void showCursor(UCursor* cursor)
{
    if (cursor)
        cursor->show();
    else
        UCursor::showArrow();
}

// The constant exists to run the lambda while this file's statics are initialised; before that the
// controller has none of these four hooks from here.
const bool hooksInstalled = []
{
    UController::setFocusHook(viewFocusChanged);
    UController::setViewIdleHook(viewIdle);
    UController::setCursorLookup(cursorOfId);
    UController::setCursorShow(showCursor);
    return true;
}();

// Forward post-order over the descendants; `skip` and its subtree are left
// out. With `after`, only views that come after `after` in that order count
// (`after`'s own subtree is skipped): `passed` tells when it was reached.
UView* searchDeep(UView* view, UView::Predicate predicate, const void* argument, bool backward, UView* after,
                  bool& passed)
{
    // False when the search ends with the child.
    auto visit = [&](UView* child, UView*& found)
    {
        // Neither the given view nor its subtree is tested. Callers without such a view pass null,
        // which no child equals, and start with passed already true.
        if (child == after)
        {
            passed = true;
            return true;
        }
        // Descendants are searched before the child itself. For a root holding A and D, where A
        // holds B and C, forward order is B, C, A, D and backward order is D, C, B, A: the
        // siblings turn round, but a parent still follows its children.
        if ((found = searchDeep(child, predicate, argument, backward, after, passed))) return false;
        if (passed && predicate(child, argument))
        {
            found = child;
            return false;
        }
        return true;
    };
    UView* found = nullptr;
    if (backward)
    {
        for (UView::ReversedWalk walk(view); UView* child = walk.next();)
            if (!visit(child, found)) return found;
    }
    else
        for (UView* child : view->subViews())
            if (!visit(child, found)) return found;
    return nullptr;
}

// The keepsState descendants, breadth first.
std::vector<UView*> collectKeepsState(UView* root)
{
    std::vector<UView*> result;
    std::vector<UView*> queue{root};
    // The queue grows inside the loop, so it is walked by index; an iterator would not survive a
    // reallocation. The root itself is not put into the result.
    for (size_t q = 0; q < queue.size(); ++q)
    {
        UView* list = queue[q];
        for (UView* child : list->subViews())
        {
            if (child->getFlags() & UView::kKeepsState) result.push_back(child);
            if (child->countSubViews() > 0) queue.push_back(child);
        }
    }
    return result;
}

} // namespace

UView::UView() = default;

// The frame is in the parent's coordinates; the content starts at 0, 0 with the frame's size, that
// is without a border.
UView::UView(const Veltraxon::Rect& frameRect, const char16* text)
    : contentRect(0, 0, frameRect.getWidth(), frameRect.getHeight()), frame(frameRect)
{
    title.assign(text ? text : u"");
}

// The copy takes flags, geometry and texts, but neither the place in the tree nor the children nor
// the draw device.
UView::UView(const UView& other)
    : CmObject(other), flags(other.flags), contentRect(other.contentRect), frame(other.frame),
      title(other.title), toolTip(other.toolTip)
{
}

UView::~UView()
{
    if (children)
    {
        while (UView* child = static_cast<UView*>(children->removeFirst()))
        {
            ++childChanges;
            // Cleared before the reference is given back: a child that someone else still holds
            // must not point at a view that is gone.
            child->parent = nullptr;
            child->releaseRef();
        }
        delete children;
        children = nullptr;
    }
    // A device from attachScreen is borrowed and must not be released here; drawDeviceCounted
    // tells the two kinds apart.
    if (drawDevice && drawDeviceCounted) drawDevice->releaseRef();
    drawDevice = nullptr;
    UController::instance().forgetView(this);
    // The handlers of the view's UI events go with it.
    UIEventCollection::instance().remove(this);
    UToolTipCollection::instance().viewRemoved(this);
    changed(2);
    // Dependents that heard the view go often just forget it; their entries
    // must not outlive it, or a later object at this address tells them.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->removeDependent(this, nullptr);
}

// ---------------------------------------------------------------- tree

int32 UView::countSubViews() const
{
    return children ? children->count() : 0;
}

UView* UView::getSubView(int32 index) const
{
    return children ? static_cast<UView*>(children->at(index)) : nullptr;
}

UView* UView::getFirstSubView() const
{
    return getSubView(0);
}

UView* UView::getLastSubView() const
{
    if (!children) return nullptr;
    CmLinkedListIterator walk(children);
    walk.last();
    return static_cast<UView*>(walk.current());
}

CmIterator* UView::newSubViewIterator() const
{
    return children ? children->newIterator() : nullptr;
}

// Answers -1 for null and for a view that is not a direct child.
int32 UView::indexOfSubView(UView* view) const
{
    if (!view || !children) return -1;
    int32 index = 0;
    for (UView* child : subViews())
    {
        if (child == view) return index;
        ++index;
    }
    return -1;
}

UView* UView::getNextSubView(UView* child) const
{
    if (!child || !children) return nullptr;
    CmLinkedListIterator walk(children);
    walk.moveTo(child);
    walk.next();
    return static_cast<UView*>(walk.current());
}

// Walks from the head and carries the child before along. Null means either the first child or a
// view that is not a child.
UView* UView::getPreviousSubView(UView* child) const
{
    if (!child) return nullptr;
    UView* before = nullptr;
    for (UView* view : subViews())
    {
        if (view == child) return before;
        before = view;
    }
    return nullptr;
}

bool UView::isDescendantOf(UView* view) const
{
    for (UView* a = parent; a; a = a->parent)
        if (a == view) return true;
    return false;
}

int32 UView::getDepth() const
{
    int32 depth = 0;
    for (UView* a = parent; a; a = a->parent)
        ++depth;
    return depth;
}

UView* UView::findAncestorOfType(const char* className) const
{
    for (UView* a = parent; a; a = a->parent)
        if (a->isTypeOf(className)) return a;
    return nullptr;
}

// Looks at three ancestors at most, so a scroll view that merely contains some outer container of
// this view does not count as its own.
UView* UView::findScrollView() const
{
    UView* a = parent;
    for (int i = 0; i < 3 && a; ++i, a = a->parent)
        if (a->isA("UScrollView")) return a;
    return nullptr;
}

bool UView::isAncestorOf(UView* view)
{
    for (UView* child : subViews())
        if (child == view || child->isAncestorOf(view)) return true;
    return false;
}

bool UView::addView(UView* view)
{
    return insertView(countSubViews(), view);
}

// Retains nothing: the caller's reference passes to the tree, and the destructor or removeAllViews
// gives it back. When the view is refused the reference stays with the caller.
bool UView::insertView(int32 index, UView* view)
{
    if (!view) return false;
    // Outside the limits the list would be corrupted: refuse instead.
    assert(index >= 0 && index <= countSubViews() && "insertView: index out of range");
    assert(!view->parent && "insertView: the view has a parent");
    // The asserts vanish in builds with NDEBUG; this line then still refuses the same cases, and a
    // view inserted into itself.
    if (index < 0 || index > countSubViews() || view->parent || view == this) return false;
    if (!children)
    {
        children = new CmLinkedList;
        children->ownership = 0;
    }
    if (!children->insertAt(index, view)) return false;
    ++childChanges;
    view->parent = this;
    URect content;
    // Recomputes the view's contentRect from its frame; the copy in content is not needed here.
    view->updateSizeRect(content);
    // Under a hidden or detached parent nothing is told yet: attached() comes down to the visible
    // children once an ancestor is shown or attached.
    if (isVisible())
    {
        view->attached(this);
        invalidRect(view->frame);
    }
    return true;
}

// Does not release the view: the reference the tree held goes back to the caller, who releases the
// view or inserts it elsewhere.
bool UView::removeView(UView* view)
{
    if (!children) return false;
    assert(view && view->parent == this && "removeView: not a child, wrong parent");
    if (!view || view->parent != this) return false;
    // Done while the view is still linked, since removed() may need the parent chain to reach the
    // window.
    if (isVisible())
    {
        view->removed(this);
        invalidRect(view->frame);
    }
    children->unlink(view);
    ++childChanges;
    view->parent = nullptr;
    return true;
}

// Takes the first child anew each time instead of walking the list, so a removed() handler that
// changes the list does not disturb the loop.
void UView::removeAllViews()
{
    while (UView* child = getFirstSubView())
    {
        removeView(child);
        child->releaseRef();
    }
}

// The end of the list is the front: drawn last, asked first for clicks. The answer is true even
// for a view that is not a child, and nothing is invalidated here.
bool UView::moveViewToFront(UView* view)
{
    if (!children) return false;
    if (view && view->parent == this && children->unlink(view))
    {
        children->append(view);
        ++childChanges;
    }
    return true;
}

bool UView::moveViewToBack(UView* view)
{
    if (!children) return false;
    if (view && view->parent == this && children->unlink(view))
    {
        children->prepend(view);
        ++childChanges;
    }
    return true;
}

// Tests the view before its descendants. Without out the first match ends the search and is
// returned; with out the matches are collected and the answer is null, which keeps the recursion
// going.
UView* UView::findViews(UView* view, Predicate predicate, const void* argument, CmContainer* out, bool deep)
{
    if (predicate(view, argument))
    {
        if (!out) return view;
        out->add(view);
    }
    if (!deep) return nullptr;
    for (UView* child : view->subViews())
        if (UView* found = findViews(child, predicate, argument, out, deep)) return found;
    return nullptr;
}

UView* UView::findFirstView(Predicate predicate, const void* argument, bool deep)
{
    for (UView* child : subViews())
        if (UView* found = findViews(child, predicate, argument, nullptr, deep)) return found;
    return nullptr;
}

void UView::findViewsOfClass(const char* className, CmContainer& out, bool deep)
{
    for (UView* child : subViews())
        findViews(child, isKindOf, className, &out, deep);
}

bool UView::isKindOf(UView* view, const void* className)
{
    return view->isA(static_cast<const char*>(className));
}

bool UView::isSameView(UView* view, const void* other)
{
    return view == other;
}

// Takes a point in local coordinates. The front-most visible child whose frame holds the point
// decides: the search goes down into it and does not come back to siblings behind it. Without such
// a child the view itself is the answer.
UView* UView::findViewAt(const Veltraxon::Point& where, bool deep)
{
    for (ReversedWalk walk(this); UView* child = walk.next();)
    {
        if (!child->isVisible() || !child->frame.pointInside(where)) continue;
        if (!deep) return child;
        // parentToLocal changes the point it is given, hence the copy.
        Veltraxon::Point p = where;
        return child->findViewAt(child->parentToLocal(p), true);
    }
    return this;
}

bool UView::getValueDescription(const Veltraxon::Point&, bool, UValue*&, Veltraxon::String&)
{
    return false;
}

// The order in out runs from the outer view to the inner one. Without deep it holds this view and
// at most one child.
void UView::collectViewsAt(const Veltraxon::Point& where, CmContainer& out, bool deep)
{
    out.add(this);
    // Only the front-most child under the point: a sibling it covers is not
    // under the mouse, and must not take the wheel or answer for the value
    // there.
    for (ReversedWalk walk(this); UView* child = walk.next();)
    {
        if (!child->isVisible() || !child->frame.pointInside(where)) continue;
        if (deep)
        {
            Veltraxon::Point p = where;
            child->collectViewsAt(child->parentToLocal(p), out, true);
        }
        else
            out.add(child);
        return;
    }
}

// Tests the content, not the frame: a point on a border misses here, and onMouseDown then sends it
// to onFrameMouseDown.
bool UView::hitTest(const Veltraxon::Point& where)
{
    return Veltraxon::Rect(0, 0, getWidth(), getHeight()).pointInside(where);
}

// ---------------------------------------------------------------- states

bool UView::isDeferredDrawing()
{
    return parent ? parent->isDeferredDrawing() : true;
}

// Needs the flag on the view and on the ancestors up to one that answers for itself; a plain view
// without a parent is not visible, whatever its flag says.
bool UView::isVisible()
{
    return (flags & kVisible) && parent && parent->isVisible();
}

UWindow* UView::getWindow()
{
    return parent ? parent->getWindow() : nullptr;
}

// Asks the parents without looking at kVisible, so a hidden view in an attached tree is attached.
// show() and hide() depend on that difference.
bool UView::isAttached()
{
    return parent ? parent->isAttached() : false;
}

bool UView::show()
{
    if (flags & kVisible) return true;
    // Set before attached(), because handlers and children below ask isVisible(), which reads this
    // flag.
    flags |= kVisible;
    if (isAttached()) attached(parent);
    if (parent) parent->invalidRect(frame);
    return true;
}

bool UView::hide()
{
    // Comes before the early return, so the tooltip goes even when the view was hidden already.
    UToolTipCollection::instance().viewRemoved(this);
    if (!(flags & kVisible)) return true;
    // The flag is cleared afterwards: removed() passes on to children that are visible, and none
    // would be once this view's flag is gone.
    if (isAttached()) removed(parent);
    flags &= ~kVisible;
    if (parent) parent->invalidRect(frame);
    return true;
}

bool UView::setHilite(bool state)
{
    if (isHilited() != state)
    {
        setFlag(kHilited, state);
        invalidate();
    }
    return state;
}

// Invalidates the frame through the parent, so a border is drawn again too; setHilite covers the
// content alone. Both answer the requested state, not whether it changed.
bool UView::setHighlight(bool state)
{
    if (((flags & kHighlight) != 0) != state)
    {
        setFlag(kHighlight, state);
        if (parent) parent->invalidRect(frame);
    }
    return state;
}

bool UView::setEnabled(bool enable)
{
    if (enable != isEnabled() && parent) parent->invalidRect(frame);
    setFlag(kDisabled, !enable);
    return enable;
}

bool UView::enableSubViews(bool enable)
{
    for (UView* child : subViews())
    {
        // Controls enable themselves (and follow their value) once they exist;
        // until then every child passes it on.
        if (child->isA("UControl"))
            child->setEnabled(enable);
        else
            child->enableSubViews(enable);
    }
    return true;
}

// A disabled view keeps the news from its children and answers false, as does one without a child
// list.
bool UView::windowActivated(bool active)
{
    if (!children || !isEnabled()) return false;
    for (ReversedWalk walk(this); UView* child = walk.next();)
        child->windowActivated(active);
    return true;
}

// Hidden children are left out; they get their call from show() later.
bool UView::attached(UView*)
{
    if (!children) return false;
    for (UView* child : subViews())
        if (child->isVisible()) child->attached(this);
    return true;
}

bool UView::removed(UView*)
{
    if (hasToolTip()) UToolTipCollection::instance().viewRemoved(this);
    if (!children) return false;
    for (UView* child : subViews())
        if (child->isVisible()) child->removed(this);
    return true;
}

void UView::setTitle(const char16* text)
{
    title.assign(text ? text : u"");
}

void UView::getToolTip(Veltraxon::String& out, const Veltraxon::Point&)
{
    out = toolTip;
}

// The nearest ancestor that overrides this decides for everything below it; the default scheme's
// brush is used when the climb ends without one.
UBrush* UView::getBackgroundBrush()
{
    return parent ? parent->getBackgroundBrush() : &defaultBackgroundBrush();
}

// Offers the click to the children under the point from front to back until one handles it. Unlike
// findViewAt, a child that declines lets the siblings behind it have their turn.
bool UView::onMouseDown(const Veltraxon::Point& where)
{
    if (!children || !isEnabled()) return false;
    UController& controller = UController::instance();
    for (ReversedWalk walk(this); UView* child = walk.next();)
    {
        if (!child || !child->isVisible() || !child->isEnabled() || !child->frame.pointInside(where))
            continue;
        Veltraxon::Point local = where;
        child->parentToLocal(local);
        // The focus moves before the child sees the click, whether or not it
        // takes it; a click inside the focus view that the child holds leaves it.
        if (child->wantsFocus() && controller.getClickButtons() == 1)
        {
            auto* focus = static_cast<UView*>(controller.getFocusView());
            bool stays = focus == child;
            if (!stays && focus && child->isAncestorOf(focus))
            {
                Veltraxon::Point p = local;
                // The two views share no direct conversion, so the point goes by way of screen
                // coordinates into the frame coordinates of the focus view.
                child->localToGlobal(p);
                focus->globalToFrame(p);
                stays =
                    Veltraxon::Rect(0, 0, focus->frame.getWidth(), focus->frame.getHeight()).pointInside(p);
            }
            if (!stays) controller.setFocusView(child);
        }
        bool handled;
        // Content clicks arrive in local coordinates, border clicks in frame coordinates. With
        // frame.left 10 and contentRect.left 2, a click at x 11 is -1 locally and misses the
        // content; the frame handler gets 1.
        if (child->hitTest(local))
            handled = child->onMouseDown(local);
        else
            handled = child->onFrameMouseDown(
                Veltraxon::Point(where.x - child->frame.left, where.y - child->frame.top));
        if (handled) return true;
    }
    return false;
}

// Considers the content alone: a release over a child's border reaches no handler here.
bool UView::onMouseUp(const Veltraxon::Point& where)
{
    if (!children || !isEnabled()) return false;
    for (ReversedWalk walk(this); UView* child = walk.next();)
    {
        if (!child || !child->isVisible() || !child->isEnabled()) continue;
        Veltraxon::Point local = where;
        child->parentToLocal(local);
        if (child->hitTest(local) && child->onMouseUp(local)) return true;
    }
    return false;
}

// Page keys without modifiers scroll the nearest enclosing scroll view, however far up it is,
// unlike findScrollView with its three levels.
bool UView::onKeyDown(const UKeyCode& key)
{
    constexpr uint8 kPageUp = 15;
    constexpr uint8 kPageDown = 16;
    if (key.modifiers != 0 || (key.virtualKey != kPageUp && key.virtualKey != kPageDown)) return false;
    for (UView* a = parent; a; a = a->parent)
        if (a->isA("UScrollView"))
            return static_cast<UScrollView*>(a)->scrollByPage(key.virtualKey == kPageDown ? 2 : -2);
    return false;
}

// Draws nothing itself: the mark is left to a scroll view close above, and without one there is
// none unless a subclass draws it.
void UView::drawFocus(bool focused)
{
    if (UView* scrollView = findScrollView()) scrollView->drawFocus(focused);
}

int32 UView::getButtonState()
{
    return UController::instance().getMouseButtons();
}

bool UView::isFocusView()
{
    return UController::instance().getFocusView() == this;
}

bool UView::setCursor(UCursor* cursor)
{
    return UController::instance().setCursor(cursor, this);
}

bool UView::setCursor(int32 id)
{
    return UController::instance().setCursor(id, this);
}

void UView::registerWithController(bool add)
{
    if (add)
        UController::instance().addIdleView(this);
    else
        UController::instance().removeIdleView(this);
}

// ---------------------------------------------------------------- geometry

URect& UView::getLocalRect(URect& out) const
{
    out = URect(0, 0, getWidth(), getHeight());
    return out;
}

URect& UView::getFrameSize(URect& out) const
{
    out = URect(0, 0, frame.getWidth(), frame.getHeight());
    return out;
}

// setFrameRect calls this after the frame changed and before onSize, which compares the new
// contentRect with the old one. insertView calls it too, so a frame set earlier takes effect.
URect& UView::updateSizeRect(URect& out)
{
    contentRect = URect(0, 0, frame.getWidth(), frame.getHeight());
    out = contentRect;
    return out;
}

// Carries the rectangle up through the ancestors, cutting it to the content of each, and then
// takes the summed offsets off again. A 100 by 50 view at 10, 10 in a borderless 80 by 40 parent
// at 5, 5 is cut to 10, 10, 80, 40 and moved to 15, 15, 85, 45; less 15 each way that leaves 0, 0,
// 70, 30. The kVisible flags are not looked at.
bool UView::getVisibleRect(URect& out)
{
    Veltraxon::Rect r = contentRect;
    r.offset(frame.left, frame.top);
    int32 tx = frame.left, ty = frame.top;
    for (UView* a = parent; a; a = a->parent)
    {
        // From the ancestor's local coordinates into its frame coordinates, where its contentRect
        // is given; the cut would be wrong by the border otherwise.
        r.offset(a->contentRect.left, a->contentRect.top);
        r.bound(a->contentRect);
        r.offset(a->frame.left, a->frame.top);
        tx += a->contentRect.left + a->frame.left;
        ty += a->contentRect.top + a->frame.top;
    }
    r.offset(-tx - contentRect.left, -ty - contentRect.top);
    out = r;
    return !out.isEmpty();
}

// The same climb, begun with the frame instead of the content: the border counts, and the result
// is in frame coordinates.
bool UView::getVisibleFrame(URect& out)
{
    Veltraxon::Rect r = frame;
    int32 tx = 0, ty = 0;
    for (UView* a = parent; a; a = a->parent)
    {
        r.offset(a->contentRect.left, a->contentRect.top);
        r.bound(a->contentRect);
        r.offset(a->frame.left, a->frame.top);
        tx += a->contentRect.left + a->frame.left;
        ty += a->contentRect.top + a->frame.top;
    }
    r.offset(-tx - frame.left, -ty - frame.top);
    out = r;
    return !out.isEmpty();
}

bool UView::invalidateFrame()
{
    return parent ? parent->invalidRect(frame) : false;
}

bool UView::invalidate()
{
    return invalidRect(Veltraxon::Rect(0, 0, getWidth(), getHeight()));
}

bool UView::redraw()
{
    URect visible;
    if (!getVisibleRect(visible)) return true;
    return redrawRect(visible);
}

// ---------------------------------------------------------------- conversions

Veltraxon::Point& UView::localToParent(Veltraxon::Point& p) const
{
    // The conversions change the point in place and return it, so that calls can be nested. Local
    // coordinates differ from frame coordinates by the corner of contentRect.
    return p.offset(frame.left + contentRect.left, frame.top + contentRect.top);
}

Veltraxon::Point& UView::parentToLocal(Veltraxon::Point& p) const
{
    return p.offset(-frame.left - contentRect.left, -frame.top - contentRect.top);
}

Veltraxon::Point& UView::parentToFrame(Veltraxon::Point& p) const
{
    return p.offset(-frame.left, -frame.top);
}

Veltraxon::Point& UView::frameToParent(Veltraxon::Point& p) const
{
    return p.offset(frame.left, frame.top);
}

// Adds to the point instead of setting it, which lets the recursion sum up the offsets; callers
// must pass a zero point.
bool UView::getWindowOrigin(Veltraxon::Point& out)
{
    if (parent) parent->getWindowOrigin(out);
    out.offset(frame.left + contentRect.left, frame.top + contentRect.top);
    return true;
}

Veltraxon::Point& UView::toWindowCoords(Veltraxon::Point& p)
{
    Veltraxon::Point origin;
    getWindowOrigin(origin);
    return p.offset(origin.x, origin.y);
}

Veltraxon::Point& UView::fromWindowCoords(Veltraxon::Point& p)
{
    Veltraxon::Point origin;
    getWindowOrigin(origin);
    return p.offset(-origin.x, -origin.y);
}

// The window origin already includes the content's offset, so it is taken off again: origin 12
// with contentRect.left 2 puts the frame at 10.
Veltraxon::Point& UView::frameToWindow(Veltraxon::Point& p)
{
    Veltraxon::Point origin;
    getWindowOrigin(origin);
    return p.offset(origin.x - contentRect.left, origin.y - contentRect.top);
}

Veltraxon::Point& UView::windowToFrame(Veltraxon::Point& p)
{
    Veltraxon::Point origin;
    getWindowOrigin(origin);
    return p.offset(-(origin.x - contentRect.left), -(origin.y - contentRect.top));
}

Veltraxon::Point& UView::localToGlobal(Veltraxon::Point& p)
{
    toWindowCoords(p);
    // A window's frame is its place on the screen.
    if (UWindow* window = getWindow()) window->localToParent(p);
    return p;
}

// The conversions are pure shifts, so the position of local 0, 0 on the screen is all that is
// needed to go back.
Veltraxon::Point& UView::globalToLocal(Veltraxon::Point& p)
{
    Veltraxon::Point origin;
    localToGlobal(origin);
    return p.offset(-origin.x, -origin.y);
}

Veltraxon::Point& UView::frameToGlobal(Veltraxon::Point& p)
{
    localToGlobal(p);
    return p.offset(-contentRect.left, -contentRect.top);
}

Veltraxon::Point& UView::globalToFrame(Veltraxon::Point& p)
{
    Veltraxon::Point origin;
    frameToGlobal(origin);
    return p.offset(-origin.x, -origin.y);
}

// Without a window no pointer position is asked for; the answer is then the local position of the
// global point 0, 0.
void UView::getMousePosition(Veltraxon::Point& out)
{
    if (UWindow* window = getWindow())
    {
        window->getMousePosition(out);
        fromWindowCoords(out);
        return;
    }
    out = Veltraxon::Point();
    globalToLocal(out);
}

// ---------------------------------------------------------------- layout

bool UView::setFrameRect(const Veltraxon::Rect& newFrame, bool redraw)
{
    // An unchanged frame ends here: no layout, no onSize and no message to dependents.
    if (newFrame == frame) return true;
    Veltraxon::Rect oldContent = contentRect;
    bool moved = newFrame.left != frame.left || newFrame.top != frame.top;
    if (parent && redraw)
    {
        if (moved)
        {
            parent->invalidRect(frame);
            parent->invalidRect(newFrame);
        }
        else
        {
            // A view that keeps its corner invalidates two strips that together form the changed L
            // shape. Growing from 0, 0, 100, 50 to 0, 0, 120, 70 gives s1 as 100, 0, 120, 70 and
            // s2 as 0, 50, 100, 70. Shrinking in one direction leaves the other strip empty.
            const int32 L = frame.left, T = frame.top, R = frame.right, B = frame.bottom;
            const int32 R2 = newFrame.right, B2 = newFrame.bottom;
            Veltraxon::Rect s1(std::min(R, R2), T, std::max(R, R2), R >= R2 ? B : B2);
            Veltraxon::Rect s2(L, std::min(B, B2), std::min(R, R2), std::max(B, B2));
            if (!s1.isEmpty())
            {
                // Widens the strip by the right border and one pixel more, so the border at its
                // old place is drawn over. With a frame 100 wide and contentRect.right 98 that is
                // 3 pixels.
                s1.left -= R - L - contentRect.right + 1;
                parent->invalidRect(s1);
            }
            if (!s2.isEmpty())
            {
                s2.top -= B - T - contentRect.bottom + 1;
                parent->invalidRect(s2);
            }
        }
    }
    // The order matters: updateSizeRect reads the new frame, onSize compares the new content with
    // the old, and parentMoved tells the descendants once their own frames are settled.
    frame = newFrame;
    URect content;
    updateSizeRect(content);
    onSize(oldContent);
    if (moved) parentMoved();
    return true;
}

bool UView::parentMoved()
{
    for (UView* child : subViews())
        child->parentMoved();
    return true;
}

// Lays out the children by the change in size, not by absolute size. If the content grows by 30, a
// child spanning 10 to 50 moves to 40 to 80 when attached right, becomes 10 to 80 when attached
// left and right, and stays when attached left.
bool UView::onSize(const Veltraxon::Rect& oldContent)
{
    if (children && !(flags & kNoChildLayout))
    {
        int32 dw = contentRect.getWidth() - oldContent.getWidth();
        int32 dh = contentRect.getHeight() - oldContent.getHeight();
        for (UView* child : subViews())
        {
            uint32 f = child->flags;
            if (!(f & (kAttachAll | kSizeFollows))) continue;
            Veltraxon::Rect r = child->frame;
            if (f & kAttachRight)
            {
                r.right += dw;
                if (!(f & kAttachLeft)) r.left += dw;
            }
            if (f & kAttachBottom)
            {
                r.bottom += dh;
                if (!(f & kAttachTop)) r.top += dh;
            }
            if (r != child->frame)
                child->setFrameRect(r, (f & kVisible) != 0);
            else if (f & kSizeFollows)
            {
                // The child keeps its size, but its onSize still runs; old and new content are
                // equal, so its own children see a change of 0.
                Veltraxon::Rect own = child->contentRect;
                child->onSize(own);
            }
        }
    }
    // Sent after the children were laid out, and also when kNoChildLayout left them alone.
    changed(kSizeChanged);
    return true;
}

bool UView::setChildFrame(UView* child, const Veltraxon::Rect& r, bool redraw)
{
    if (child) child->setFrameRect(r, redraw);
    return true;
}

// Moves the right and bottom edges so that the children fit with the margin; a negative margin
// leaves that direction as it is.
void UView::sizeToFit(int32 hMargin, int32 vMargin)
{
    if (countSubViews() == 0) return;
    // Starts inverted so that the first child replaces it when joined.
    Veltraxon::Rect u(30000, 30000, -30000, -30000);
    for (UView* child : subViews())
        u.join(child->frame);
    // In 64 bits, saturated: a frame or child that a skin placed at "*" (the
    // largest coordinate) keeps its far edge there.
    Veltraxon::Rect r = frame;
    // The last term adds the border, which the children's coordinates do not include. With
    // frame.top 10, lowest child edge 40, margin 5 and no border the bottom becomes 55.
    if (vMargin >= 0)
        r.bottom = Veltraxon::saturatedCoordinate(int64(frame.top) + u.bottom + vMargin +
                                                  (frame.getHeight64() - contentRect.getHeight64()));
    if (hMargin >= 0)
        r.right = Veltraxon::saturatedCoordinate(int64(frame.left) + u.right + hMargin +
                                                 (frame.getWidth64() - contentRect.getWidth64()));
    if (r == frame) return;
    if (parent)
        parent->setChildFrame(this, r, isVisible());
    else
        setFrameRect(r, false);
}

namespace
{

// Attached at both ends of the direction: such a view gives way by changing its size instead of
// moving.
bool stretches(UView* view, bool vertical)
{
    uint32 bits =
        vertical ? (UView::kAttachTop | UView::kAttachBottom) : (UView::kAttachLeft | UView::kAttachRight);
    return (view->getFlags() & bits) == bits;
}

// The other children on the chosen side of `r`, nearest first; true when any
// other child overlaps `r`.
bool collectNeighbours(UView* parent, UView* view, const Veltraxon::Rect& r, std::vector<UView*>& out,
                       int32 mode)
{
    // Bit 1 of mode selects vertical, bit 2 forward: 0 is to the left, 1 above, 2 to the right, 3
    // below. The overlap test covers the other children on whichever side they lie.
    bool vertical = mode & 1, forward = mode & 2, overlap = false;
    for (UView* child : parent->subViews())
    {
        if (child == view) continue;
        const Veltraxon::Rect& c = child->getFrameRect();
        if (c.rectOverlap(r)) overlap = true;
        // Touching edges count as in line: next to a view from 0 to 50, a child that starts at 50
        // still belongs to the neighbours.
        bool across = vertical ? !(c.left > r.right) && !(c.right < r.left)
                               : !(c.top > r.bottom) && !(c.bottom < r.top);
        if (!across) continue;
        bool side = vertical ? (forward ? c.top >= r.top : c.bottom <= r.bottom)
                             : (forward ? c.left >= r.left : c.right <= r.right);
        if (side) out.push_back(child);
    }
    // Nearest first; equal keys keep the list order.
    std::vector<std::pair<int64, size_t>> keyed;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const Veltraxon::Rect& f = out[i]->getFrameRect();
        // Backwards the nearest neighbour has the largest far edge, so the key is negated to sort
        // it first; in 64 bits even the smallest coordinate can be negated.
        int64 key = forward ? (vertical ? f.top : f.left) : -int64(vertical ? f.bottom : f.right);
        keyed.emplace_back(key, i);
    }
    // The index in the pair breaks ties, since std::sort alone does not keep equal keys in order.
    std::sort(keyed.begin(), keyed.end());
    std::vector<UView*> sorted;
    for (const auto& entry : keyed)
        sorted.push_back(out[entry.second]);
    out.swap(sorted);
    return overlap;
}

// Moves (or, for a stretching neighbour, shrinks or grows) the neighbours by
// `distance` away from (positive) or towards (negative) the view.
void shiftNeighbours(UView* parent, std::vector<UView*> list, int32 distance, int32 mode)
{
    bool vertical = mode & 1, forward = mode & 2;
    while (!list.empty())
    {
        UView* n = list.front();
        list.erase(list.begin());
        Veltraxon::Rect r = n->getFrameRect();
        if (stretches(n, vertical))
        {
            // Only the edge facing the view moves. With a distance of 20 downwards, a neighbour
            // from 50 to 100 becomes 70 to 100.
            if (vertical)
                (forward ? r.top : r.bottom) += forward ? distance : -distance;
            else
                (forward ? r.left : r.right) += forward ? distance : -distance;
            const Veltraxon::Rect& old = n->getFrameRect();
            // What lies beyond the stretching neighbour's far edge need not move, as that edge
            // stays put. old refers to the live frame, so this must come before setChildFrame. The
            // list is the function's own copy, and the caller's keeps its entries.
            std::erase_if(list,
                          [&](UView* other)
                          {
                              const Veltraxon::Rect& o = other->getFrameRect();
                              if (vertical) return forward ? o.top >= old.bottom : o.bottom <= old.top;
                              return forward ? o.left >= old.right : o.right <= old.left;
                          });
        }
        else if (vertical)
            r.offset(0, forward ? distance : -distance);
        else
            r.offset(forward ? distance : -distance, 0);
        if (r != n->getFrameRect()) parent->setChildFrame(n, r, true);
    }
}

} // namespace

// Shifts neighbours only if the view's frame overlaps another child; where there is room already
// it is simply added.
bool UView::insertViewShifting(UView* view, int32 gap, int32 mode)
{
    if (!view) return false;
    std::vector<UView*> neighbours;
    Veltraxon::Rect r = view->frame;
    if (countSubViews() == 0 || !collectNeighbours(this, view, r, neighbours, mode)) return addView(view);
    bool vertical = mode & 1, forward = mode & 2;
    // The gap is added after the neighbours were collected, so it lengthens the shift but does not
    // widen the search. A view 20 high with a gap of 4 moves them by 24.
    if (vertical)
        (forward ? r.bottom : r.top) += forward ? gap : -gap;
    else
        (forward ? r.right : r.left) += forward ? gap : -gap;
    shiftNeighbours(this, neighbours, vertical ? r.getHeight() : r.getWidth(), mode);
    return addView(view);
}

// Needs no gap, as the distance is measured: with the view at top 50 and the nearest neighbour
// below at 74, the neighbours move up by 24 and the first takes the view's place.
bool UView::removeViewClosing(UView* view, int32, int32 mode)
{
    if (!view) return false;
    std::vector<UView*> neighbours;
    const Veltraxon::Rect r = view->frame;
    collectNeighbours(this, view, r, neighbours, mode);
    if (neighbours.empty()) return removeView(view);
    bool vertical = mode & 1, forward = mode & 2;
    const Veltraxon::Rect& n = neighbours.front()->getFrameRect();
    int32 distance = vertical ? (forward ? n.top - r.top : r.bottom - n.bottom)
                              : (forward ? n.left - r.left : r.right - n.right);
    shiftNeighbours(this, neighbours, -distance, mode);
    return removeView(view);
}

// ---------------------------------------------------------------- drawing

bool UView::draw(const Veltraxon::Rect& update)
{
    // The update area is in local coordinates; for each child it is cut to the child's frame and
    // moved into frame coordinates. List order puts later children on top. The answer false means
    // there was nothing to draw.
    if (countSubViews() == 0) return false;
    UDrawPort port(this);
    for (UView* child : subViews())
    {
        if (!(child->flags & kVisible)) continue;
        Veltraxon::Rect r = update;
        if (!r.bound(child->frame)) continue;
        r.offset(-child->frame.left, -child->frame.top);
        drawChild(child, r);
    }
    return true;
}

void UView::drawChild(UView* child, Veltraxon::Rect r)
{
    // The background gets frame coordinates, since it may cover the border; draw() gets the part
    // inside the content in local coordinates. The focus mark comes last so that the content does
    // not cover it.
    child->drawBackground(r);
    r.bound(child->contentRect);
    r.offset(-child->contentRect.left, -child->contentRect.top);
    child->draw(r);
    if (child->wantsFocus()) child->drawFocus(child->isFocusView());
}

bool UView::drawBackground(const Veltraxon::Rect&)
{
    return true;
}

UDIBitmap* UView::createSnapshot(bool withFrame, int scaleX, int scaleY)
{
    // The bitmap has the unscaled size of the source; the scale applies to what is drawn into it.
    URect source = withFrame ? frame : contentRect;
    int32 w = source.getWidth(), h = source.getHeight();
    auto* bitmap = new UDIBitmap(UPoint(w, h), 32);
    auto* offscreen = new ViewCreateOffscreen(bitmap);
    offscreen->setView(this);
    {
        UDrawPort port(this, offscreen, &source, 0);
        port.getTransform() = UTransform2D();
        port.scale(UPoint(scaleX, scaleY));
        port.setClipRect(Veltraxon::Rect(0, 0, w, h));
        // The view and its descendants find the offscreen as their device
        // for the duration.
        UDrawDevice* ownDevice = drawDevice;
        bool ownCounted = drawDeviceCounted;
        // Swapped by hand rather than with setDrawDevice, which would release the view's own
        // device. getDrawDevice stops at this view while the swap lasts, so descendants do not
        // climb on to the window.
        drawDevice = offscreen;
        drawDeviceCounted = false;
        Veltraxon::Rect all(0, 0, w, h);
        if (withFrame) drawBackground(all);
        draw(all);
        drawDevice = ownDevice;
        drawDeviceCounted = ownCounted;
    }
    return bitmap;
}

// Cuts the area to what the ancestors leave visible and hands it to the window in window
// coordinates. False means hidden or without a window: nothing was noted then.
bool UView::invalidRect(const Veltraxon::Rect& r)
{
    UWindow* window = getWindow();
    if (!window || !isVisible()) return false;
    URect visible;
    getVisibleRect(visible);
    Veltraxon::Rect clipped = r;
    clipped.bound(visible);
    Veltraxon::Point origin;
    getWindowOrigin(origin);
    UTransform2D toWindow(UPoint(origin.x, origin.y));
    toWindow.transform(clipped);
    return window->invalidRect(clipped);
}

// Neither cut nor tested for visibility, unlike invalidRect.
bool UView::validRect(const Veltraxon::Rect& r)
{
    UWindow* window = getWindow();
    if (!window) return false;
    Veltraxon::Rect converted = r;
    Veltraxon::Point origin;
    getWindowOrigin(origin);
    converted.offset(origin.x, origin.y);
    return window->validRect(converted);
}

bool UView::redrawRect(const Veltraxon::Rect& r)
{
    if (!isVisible()) return true;
    // With deferred drawing the area is only marked, and the window's update draws it later;
    // otherwise it is erased, drawn and presented before the call returns.
    if (isDeferredDrawing()) return invalidRect(r);
    {
        UWindow* window = getWindow();
        // The window's scheme is current for the drawing; without a window the current one stays.
        // The block closes the port and the scheme before the area is presented.
        const UCurrentSchemeScope scheme(window ? window->getSchemeToDrawIn() : UScheme::peekCurrent());
        UDrawPort port(this);
        port.eraseRect(r);
        draw(r);
    }
    presentDrawnArea(r);
    return true;
}

void UView::presentDrawnArea(const Veltraxon::Rect& r)
{
    UWindow* window = getWindow();
    if (!window) return;
    Veltraxon::Rect shown = r;
    Veltraxon::Point origin;
    getWindowOrigin(origin);
    shown.offset(origin.x, origin.y);
    window->presentDrawn(shown);
}

// ---------------------------------------------------------------- devices

void UView::setDrawDevice(UDrawDevice* device)
{
    // Retained before the old one is released, so that setting the same device again cannot drop
    // its last reference in between.
    if (device) device->retain();
    if (drawDevice && drawDeviceCounted) drawDevice->releaseRef();
    drawDevice = device;
    drawDeviceCounted = true;
}

// Borrows the device without a reference. Its owner must take it back with detachScreen or
// letAttachedScreenGo before it goes.
void UView::attachScreen(UDrawDevice* device)
{
    if (drawDevice && drawDeviceCounted) drawDevice->releaseRef();
    drawDevice = device;
    drawDeviceCounted = false;
}

void UView::letAttachedScreenGo()
{
    if (!drawDevice || drawDeviceCounted) return;
    // Others may still hold the screen through getDrawDevice, so it is told that its window is
    // gone. A counted device is left alone.
    if (auto* screen = dynamic_cast<UScreen*>(drawDevice)) screen->windowGone();
    drawDevice = nullptr;
    drawDeviceCounted = true;
}

void UView::detachScreen(UDrawDevice* device)
{
    // Acts only if this very device is still attached; one set since then stays.
    if (drawDevice == device && !drawDeviceCounted)
    {
        drawDevice = nullptr;
        drawDeviceCounted = true;
    }
}

// The caller gets a reference of its own and must release it. On the way up origin collects the
// offsets of the views below the one that has a device: 10 for this view and 5 for its parent make
// 15 when the grandparent has it. On null, origin may have been moved already.
UDrawDevice* UView::getDrawDevice(Veltraxon::Point& origin)
{
    if (drawDevice)
    {
        drawDevice->retain();
        return drawDevice;
    }
    if (!parent) return nullptr;
    origin.offset(frame.left + contentRect.left, frame.top + contentRect.top);
    return parent->getDrawDevice(origin);
}

// ---------------------------------------------------------------- focus and searches

bool UView::canTakeFocus()
{
    if (!wantsFocus() || !isVisible() || !isEnabled()) return false;
    // A view scrolled or clipped out of sight entirely is refused.
    URect visible;
    getVisibleRect(visible);
    return !visible.isEmpty();
}

UView* UView::findChild(Predicate predicate, const void* argument)
{
    for (UView* child : subViews())
        if (predicate(child, argument)) return child;
    return nullptr;
}

UView* UView::findChildBackward(Predicate predicate, const void* argument)
{
    for (ReversedWalk walk(this); UView* child = walk.next();)
        if (predicate(child, argument)) return child;
    return nullptr;
}

// The given child itself is not tested, because passed is set after the test. A view that is not a
// direct child gives null.
UView* UView::findChildAfter(Predicate predicate, const void* argument, UView* given)
{
    if (!given || given->parent != this) return nullptr;
    bool passed = false;
    for (UView* child : subViews())
    {
        if (passed && predicate(child, argument)) return child;
        passed = passed || child == given;
    }
    return nullptr;
}

UView* UView::findChildBefore(Predicate predicate, const void* argument, UView* given)
{
    if (!given || given->parent != this) return nullptr;
    bool passed = false;
    for (ReversedWalk walk(this); UView* child = walk.next();)
    {
        if (passed && predicate(child, argument)) return child;
        passed = passed || child == given;
    }
    return nullptr;
}

UView* UView::findDeep(Predicate predicate, const void* argument)
{
    bool passed = true;
    return searchDeep(this, predicate, argument, false, nullptr, passed);
}

UView* UView::findDeepBackward(Predicate predicate, const void* argument)
{
    bool passed = true;
    return searchDeep(this, predicate, argument, true, nullptr, passed);
}

// Ancestors of the given view below this one come after it in the search order and can be found
// too. If the view is not among the descendants, the result is null.
UView* UView::findDeepAfter(Predicate predicate, const void* argument, UView* view)
{
    bool passed = false;
    return searchDeep(this, predicate, argument, false, view, passed);
}

UView* UView::findDeepBefore(Predicate predicate, const void* argument, UView* view)
{
    bool passed = false;
    return searchDeep(this, predicate, argument, true, view, passed);
}

// Tests a child only if none of its own direct children was added. The answer covers direct
// children alone: when a grandchild was added but no child, the view itself is still tested by its
// parent.
bool UView::collectDeep(Predicate predicate, const void* argument, CmContainer& out)
{
    bool added = false;
    for (UView* child : subViews())
    {
        if (child->collectDeep(predicate, argument, out)) continue;
        if (predicate(child, argument))
        {
            out.add(child);
            added = true;
        }
    }
    return added;
}

// ---------------------------------------------------------------- scrolling into view

namespace
{

// One direction of scrollRectIntoView: `low`/`high` are rect's edges,
// `visibleLow`/`visibleHigh` the visible rectangle's. True when it scrolled.
bool scrollDirection(UScrollView* scrollView, bool vertical, int32 low, int32 high, int32 visibleLow,
                     int32 visibleHigh, bool topFirst)
{
    // A range that is wholly visible, or that sticks out at both ends, is neither above nor below
    // and does not scroll.
    const bool above = visibleLow > low && visibleHigh > high;
    const bool below = visibleLow < low && visibleHigh < high;
    UValue* value = scrollView->getScrollValue(vertical);
    if ((!above && !below) || !value) return false;
    const int32 step = scrollView->getStep(vertical);
    int32 current = value->getValue();
    // The value counts in steps, the edges in pixels. With step 10, value 5, visible range 50 to
    // 150 and a rectangle from 170 to 190, the target is 50 + 40 = 90, so value 9; with topFirst
    // it is 170, so value 17. The division drops any remainder.
    if (step > 0) current *= step;
    int32 target;
    if (visibleLow > low)
        target = current - (visibleLow - low);
    else if (visibleHigh - visibleLow >= high - low && !topFirst)
        target = current + (high - visibleHigh);
    else
        target = current - (visibleLow - low);
    if (step > 0) target /= step;
    // The scroll value's pacing comes with the scroll views of the window layer.
    const int32 before = value->getValue();
    value->setValue(target);
    // Compares what the value now holds, not the target, so a target that the value does not take
    // up counts as not scrolled.
    return value->getValue() != before;
}

} // namespace

// Finds the nearest scroll view above and moves both of its scroll values as needed. Without a
// scroll view nothing happens and the answer is false.
bool UView::scrollRectIntoView(const Veltraxon::Rect& r, bool topFirst)
{
    UScrollView* scrollView = nullptr;
    int32 level = 0;
    for (UView* a = parent; a && !scrollView; a = a->parent, ++level)
        if (a->isA("UScrollView")) scrollView = static_cast<UScrollView*>(a);
    if (!scrollView) return false;
    // The loop's last increment makes level 1 for a parent that is the scroll view and 2 for a
    // grandparent. From further down, the rectangle is handed up in the parent's coordinates until
    // the caller is that close, and topFirst is dropped.
    if (level > 2)
    {
        Veltraxon::Point topLeft(r.left, r.top), bottomRight(r.right, r.bottom);
        localToParent(topLeft);
        localToParent(bottomRight);
        return parent->scrollRectIntoView(Veltraxon::Rect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y),
                                          false);
    }
    URect visible;
    getVisibleRect(visible);
    bool scrolled = scrollDirection(scrollView, true, r.top, r.bottom, visible.top, visible.bottom, topFirst);
    // The compound assignment runs the horizontal direction even when the vertical one has
    // scrolled already.
    scrolled |= scrollDirection(scrollView, false, r.left, r.right, visible.left, visible.right, topFirst);
    if (scrolled && !isDeferredDrawing()) UController::instance().onIdle(0);
    return scrolled;
}

// ---------------------------------------------------------------- view state

bool UView::storeViewState(FAttributes& attributes)
{
    if (countSubViews() == 0) return true;
    URect frameCopy(frame);
    attributes.storeObject("FrameRect", &frameCopy);
    // The entries carry no name: restoreViewState relies on the same breadth-first order, their
    // number and the depth stored with each.
    for (UView* view : collectKeepsState(this))
    {
        auto* entry = new FAttributes;
        view->storeAttributes(*entry);
        entry->setInt("View Depth", view->getDepth());
        attributes.queueObject("SubViews", entry);
    }
    return true;
}

bool UView::restoreViewState(FAttributes& attributes)
{
    if (countSubViews() == 0) return true;
    URect stored;
    // Without a stored frame nothing has been changed yet.
    if (!attributes.restoreObject("FrameRect", &stored)) return false;
    URect remembered;
    bool frameChanged = false;
    if (Veltraxon::Rect(stored) != Veltraxon::Rect(frame))
    {
        remembered = frame;
        frameChanged = true;
        // The entries are read back at the size the view had when they were stored. Going back to
        // the present frame afterwards lays the children out from there, like an ordinary resize.
        setFrameRect(stored, false);
    }
    std::vector<UView*> views = collectKeepsState(this);
    // Matching goes by position, so a different number of views means the entries are ignored
    // altogether.
    if (attributes.getQueueCount("SubViews") == static_cast<int32>(views.size()))
    {
        for (UView* view : views)
        {
            FAttributes* entry = attributes.nextObject("SubViews");
            if (!entry) continue;
            int64 depth = 0;
            // The depth counts from the top of the tree, not from this view: the same content one
            // level deeper does not match. An entry without a depth is accepted. The first
            // mismatch ends the loop, and entries restored before it stay in effect.
            const bool mismatch = entry->getInt64("View Depth", depth) && depth != view->getDepth();
            if (!mismatch) view->restoreAttributes(*entry);
            entry->releaseRef();
            if (mismatch) break;
        }
    }
    // A view whose frame was empty before keeps the stored one.
    if (frameChanged && !remembered.isEmpty()) setFrameRect(remembered, false);
    return true;
}
