/*
 * Keeps a set of handlers for a view and turns mouse reports and switch triggers into changes of
 * which one runs. The collection finds the view's entry, the entry stops and starts handlers in
 * switchTo, and a handler that ends clears the entry's running pointer through finished. Handlers
 * can destroy views while they run, so the code holds temporary references and looks pointers up
 * again after a switch. The map is keyed by raw view pointers, so remove has to run before a
 * view's memory is reused.
 */
#include "gui/views/uieventcollection.h"

#include "gui/script/uiscript.h"
#include "gui/views/uanimation.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"

// ---- UIEventHandler ------------------------------------------------------------

void UIEventHandler::finished()
{
    // A handler that was already replaced may still report its end; the comparison keeps it from
    // clearing its successor.
    if (entry && entry->getRunning() == this) entry->setRunning(nullptr);
}

// ---- UIEventEntry ----------------------------------------------------------------

UIEventEntry::~UIEventEntry()
{
    running = nullptr;
    for (UIEventHandler*& handler : handlers)
        if (UIEventHandler* going = handler)
        {
            // The slot is emptied and the back pointer cut before the release, so a handler that
            // outlives the entry no longer reaches it through finished.
            handler = nullptr;
            going->setEntry(nullptr);
            going->releaseRef();
        }
}

void UIEventEntry::setHandler(int32 kind, UIEventHandler* handler)
{
    if (kind < 0 || kind >= kKinds)
    {
        if (handler) handler->releaseRef();
        return;
    }
    UIEventHandler* old = handlers[kind];
    handlers[kind] = handler;
    if (handler) handler->setEntry(this);
    if (old)
    {
        // running holds no reference of its own, so it must not keep pointing at the handler about
        // to be released.
        if (running == old) running = nullptr;
        old->setEntry(nullptr);
        old->releaseRef();
    }
}

UIEventHandler* UIEventEntry::getHandler(int32 kind) const
{
    return kind >= 0 && kind < kKinds ? handlers[kind] : nullptr;
}

void UIEventEntry::switchTo(int32 kind)
{
    // A handler may end in the destruction of the view and so of this entry.
    retain();
    if (UIEventHandler* next = getHandler(kind))
    {
        next->retain();
        // A handler that is already running is started again without a stop.
        if (running && running != next) running->stop(true);
        // Set before start, so that a handler which ends within start can clear it again through
        // finished.
        running = next;
        next->start();
        next->releaseRef();
    }
    else if (running)
        running->stop(false);
    releaseRef();
}

// ---- UIEventCollection -----------------------------------------------------------

UIEventCollection& UIEventCollection::instance()
{
    static auto* collection = new UIEventCollection;
    return *collection;
}

UIEventCollection::~UIEventCollection()
{
    for (auto& [view, entry] : entries)
        entry->releaseRef();
    entries.clear();
}

void UIEventCollection::setHandler(UView* view, int32 kind, UIEventHandler* handler)
{
    if (!view || kind < 0 || kind >= kEventCount)
    {
        if (handler) handler->releaseRef();
        return;
    }
    // operator[] adds a null entry for a new view, which is then filled. A null handler also
    // creates an entry, after which hasEntry is true and trigger returns 1.
    UIEventEntry*& entry = entries[view];
    if (!entry) entry = new UIEventEntry;
    entry->setHandler(kind, handler);
}

void UIEventCollection::remove(UView* view)
{
    if (view == pointerView)
    {
        pointerView = nullptr;
        pointerEntry = nullptr;
    }
    auto it = entries.find(view);
    if (it == entries.end()) return;
    UIEventEntry* entry = it->second;
    entries.erase(it);
    // After the map is consistent: a handler's destructor may destroy views.
    entry->releaseRef();
}

bool UIEventCollection::hasEntry(const UView* view) const
{
    return entries.count(view) != 0;
}

UIEventEntry* UIEventCollection::getEntry(const UView* view) const
{
    auto it = entries.find(view);
    return it == entries.end() ? nullptr : it->second;
}

UIEventHandler* UIEventCollection::getHandler(const UView* view, int32 kind) const
{
    UIEventEntry* entry = getEntry(view);
    return entry ? entry->getHandler(kind) : nullptr;
}

int32 UIEventCollection::trigger(UView* view, int32 kind)
{
    UIEventEntry* entry = getEntry(view);
    if (!entry) return 0;
    entry->switchTo(kind);
    return 1;
}

bool UIEventCollection::isShutOut(UView* rootView)
{
    UWindow* modal = UDesktop::getFrontModal();
    // A null root counts as shut out only while a modal window is in front; the modal window's own
    // views stay reachable.
    return modal && (!rootView || modal != rootView->getWindow());
}

UIEventEntry* UIEventCollection::findEntryAt(UView* view, const Veltraxon::Point& where) const
{
    for (UView* child : view->subViews())
    {
        if (!child->isShown()) continue;
        if (!child->getFrameRect().pointInside(where)) continue;
        Veltraxon::Point local = where;
        child->parentToLocal(local);
        // The child's own children are searched first, in coordinates local to it. A child with no
        // entry in its whole branch does not end the search; the next sibling under the point is
        // tried.
        if (UIEventEntry* deeper = findEntryAt(child, local)) return deeper;
        if (UIEventEntry* own = getEntry(child)) return own;
    }
    return nullptr;
}

void UIEventCollection::mouseDown(UView* rootView, const Veltraxon::Point& where)
{
    if (!rootView || isShutOut(rootView)) return;
    if (UIEventEntry* entry = findEntryAt(rootView, where)) entry->switchTo(2);
}

void UIEventCollection::mouseUp(UView* rootView, const Veltraxon::Point& where)
{
    if (!rootView || isShutOut(rootView)) return;
    if (UIEventEntry* entry = findEntryAt(rootView, where)) entry->switchTo(3);
}

void UIEventCollection::mouseMoved(UView* rootView, const Veltraxon::Point& where)
{
    if (!rootView || isShutOut(rootView)) return;
    UView* under = rootView->findViewAt(where, true);
    // Staying over the same view changes nothing, and a point over no visible view leaves the last
    // one recorded, without a mouseout.
    if (!under || !under->isVisible() || under == pointerView) return;
    if (UIEventEntry* left = pointerEntry)
    {
        pointerEntry = nullptr;
        left->retain();
        left->switchTo(1);
        left->releaseRef();
    }
    // The handler of the view left may have destroyed the view entered.
    under = rootView->findViewAt(where, true);
    if (!under) return;
    pointerView = under;
    if (UIEventEntry* entered = getEntry(under))
    {
        entered->switchTo(0);
        // Unless the handler destroyed the view meanwhile.
        if (pointerView == under) pointerEntry = getEntry(under);
    }
}

// ---- UAnimationExecutor ----------------------------------------------------------

UAnimationExecutor::UAnimationExecutor(UAnimation* running, UAnimatedBitmap* target)
    : animation(running), bitmap(target)
{
    animation->retain();
    bitmap->retain();
    animation->addDependent(this);
}

UAnimationExecutor::~UAnimationExecutor()
{
    // Deregistered before the stop, so the stop cannot call update on an object being destroyed.
    animation->removeDependent(this);
    animation->stop();
    if (bitmap->getAnimation() == animation) bitmap->setAnimation(nullptr);
    animation->release();
    bitmap->release();
}

void UAnimationExecutor::start()
{
    animation->start();
    bitmap->setAnimation(animation);
}

void UAnimationExecutor::stop(bool interrupt)
{
    if (interrupt)
        animation->stop();
    else
        animation->requestStop();
}

void UAnimationExecutor::update(CmObject* sender, int32)
{
    // The message code is not examined: each message from this animation counts as its end.
    if (sender != animation) return;
    if (bitmap->getAnimation() == animation) bitmap->setAnimation(nullptr);
    animation->invalidateReceiver(false);
    finished();
}

// ---- UIScriptExecutor ------------------------------------------------------------

UIScriptExecutor::UIScriptExecutor(UIScript* runs, UView* target) : script(runs), view(target)
{
    if (script) script->retain();
}

UIScriptExecutor::~UIScriptExecutor()
{
    if (script) script->releaseRef();
}

void UIScriptExecutor::start()
{
    // With no script the handler still counts as running but does nothing. stop is inherited and
    // has no effect on a script.
    if (script) script->run(view);
}
