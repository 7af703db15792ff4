/*
 * Runs the idle pass and keeps the GUI state that views, windows and cursors share, reaching the
 * view layer through hooks in file-level variables. onIdle picks the plain pass (idle) or the
 * timed one (runPacedPass); both serve views, clients and handlers, drop deferred releases and
 * deliver messages and change notices. Views, windows, clients and handlers are bare pointers and
 * must be taken out before they are destroyed, while the menu bar object and the deferred releases
 * carry a reference. idleLock stays held while clients and handlers run, releaseLock just while
 * the queue is touched.
 */
#include "gui/controller/ucontroller.h"

#include "base/controller/iidlehandler.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fdependencies.h"
#include "base/object/fseam.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace
{

UController::FocusHook focusHook = nullptr;
UController::ViewIdleHook viewIdleHook = nullptr;
std::atomic<UController::WorkPostedHook> workPostedHook{nullptr};
UController::CursorLookup cursorLookup = nullptr;
UController::CursorShow cursorShow = nullptr;
std::atomic<int32> dragDelay{UController::kDefaultDragDelay};
UController::IdleStepHook mouseFollowHook = nullptr;
UController::IdleStepHook planeActivationHook = nullptr;
UController::IdleStepHook exclusivePassHook = nullptr;

// Sets the flag for a scope; cleared again however the scope ends.
struct ScopedFlag
{
    bool& flag;
    // Clears rather than restores, so two scopes on one flag must not nest. onIdle keeps to this
    // by turning back while idleBusy is set.
    explicit ScopedFlag(bool& flag) : flag(flag) { flag = true; }
    ~ScopedFlag() { flag = false; }
};

} // namespace

UController& UController::instance()
{
    static UController controller;
    return controller;
}

UController::UController()
{
    FGuiHost::install(this);
}

UController::~UController()
{
    // Whatever still asks at exit finds no application rather than a
    // controller that is gone.
    if (FGuiHost::get() == this) FGuiHost::install(nullptr);
}

void UController::addIdleClient(CmObject* client)
{
    FGuard guard(idleLock);
    if (!client || isIdleClient(client)) return;
    idleClients.push_back(client);
}

// From another thread this waits until a running round of clients is over, since the round holds
// the lock. The lock is recursive, so a client may also call it from its own notify.
void UController::removeIdleClient(CmObject* client)
{
    FGuard guard(idleLock);
    auto found = std::find(idleClients.begin(), idleClients.end(), client);
    if (found != idleClients.end()) idleClients.erase(found);
}

bool UController::isIdleClient(const CmObject* client) const
{
    FGuard guard(idleLock);
    return std::find(idleClients.begin(), idleClients.end(), client) != idleClients.end();
}

void UController::addIdleView(CmObject* view)
{
    if (view && !isIdleView(view)) idleViews.push_back(view);
}

void UController::removeIdleView(CmObject* view)
{
    std::erase(idleViews, view);
}

bool UController::isIdleView(const CmObject* view) const
{
    return std::find(idleViews.begin(), idleViews.end(), view) != idleViews.end();
}

void UController::forgetView(CmObject* view)
{
    // The fields are cleared directly, not through setFocusView, so the focus hook is not called
    // for a view that is going. One object may fill several roles, hence no early end after a
    // match.
    if (editView == view) editView = nullptr;
    if (!view) return;
    if (focusView == view) focusView = nullptr;
    if (rememberedFocusView == view) rememberedFocusView = nullptr;
    if (savedFocusView == view) savedFocusView = nullptr;
    if (mouseView == view) mouseView = nullptr;
    if (frontWindow == view) frontWindow = nullptr;
    if (currentWindow == view) currentWindow = nullptr;
    if (modalWindow == view) modalWindow = nullptr;
    if (processingWindow == view) processingWindow = nullptr;
    // A window that goes while its loop runs could never end it.
    for (ModalLevel& level : modalLevels)
        if (level.window == view && !level.ended) level = {nullptr, true, 0};
    if (cursorOwner == view) setCursor(static_cast<UCursor*>(nullptr), nullptr);
    removeIdleView(view);
}

void UController::saveFocus()
{
    savedFocusView = focusView;
    if (focusView) setFocusView(nullptr);
}

CmObject* UController::takeSavedFocusView()
{
    CmObject* view = savedFocusView;
    savedFocusView = nullptr;
    return view;
}

QUIVRA_SEAM(uControllerSetFocusHookSeam, "UController::setFocusHook", "frame_gui");

void UController::setFocusHook(FocusHook hook)
{
    uControllerSetFocusHookSeam.setInstalled(hook != nullptr);
    focusHook = hook;
}

void UController::setFocusView(CmObject* view)
{
    if (view == focusView) return;
    CmObject* old = focusView;
    // Changed before the hooks run, so both find the new view in getFocusView. The view that loses
    // the focus is told first.
    focusView = view;
    if (!focusHook) return;
    if (old) focusHook(old, false);
    if (view) focusHook(view, true);
}

int32 UController::clickButtonsFor(int32 platformButton, int32 modifierBits)
{
    switch (platformButton)
    {
    case 1:
        // With kControl (8) held, button 1 gives 4, the same as button 3; with Shift alone it
        // stays 1.
        return (modifierBits & kControl) ? 4 : 1;
    case 2:
        return 2;
    case 3:
        return 4;
    default:
        return 0;
    }
}

void UController::getMousePosition(int32& h, int32& v) const
{
    // Nothing reads the pointer between events here: the last one is where it is.
    getLastMousePosition(h, v);
}

void UController::getLastMousePosition(int32& h, int32& v) const
{
    h = mouseH;
    v = mouseV;
}

void UController::setMousePosition(int32 h, int32 v)
{
    mouseH = h;
    mouseV = v;
}

bool UController::setCursor(UCursor* newCursor, CmObject* owner)
{
    // The marker must be caught before newCursor could be stored or shown. This path keeps cursor
    // and owner and answers true even while the wait cursor stays up.
    if (newCursor == reapplyCursor())
    {
        if (!waitCursorShown && cursorShow) cursorShow(cursor);
        return true;
    }
    // A request made under the wait cursor is dropped, not queued; setWaitCursorShown(false) shows
    // the cursor kept from before.
    if (waitCursorShown) return false;
    if (!newCursor && cursorLookup) newCursor = cursorLookup(-1);
    if (newCursor == cursor && owner == cursorOwner) return false;
    const bool shownChanges = newCursor != cursor;
    cursor = newCursor;
    cursorOwner = owner;
    if (shownChanges && cursorShow) cursorShow(cursor);
    return true;
}

void UController::setWaitCursorShown(bool state)
{
    if (state == waitCursorShown) return;
    waitCursorShown = state;
    if (!state && cursorShow) cursorShow(cursor);
}

bool UController::setCursor(int32 id, CmObject* owner)
{
    return setCursor(cursorLookup ? cursorLookup(id) : nullptr, owner);
}

QUIVRA_SEAM(uControllerSetCursorLookupSeam, "UController::setCursorLookup", "frame_gui");

void UController::setCursorLookup(CursorLookup lookup)
{
    uControllerSetCursorLookupSeam.setInstalled(lookup != nullptr);
    cursorLookup = lookup;
}

QUIVRA_SEAM(uControllerSetCursorShowSeam, "UController::setCursorShow", "frame_gui");

void UController::setCursorShow(CursorShow show)
{
    uControllerSetCursorShowSeam.setInstalled(show != nullptr);
    cursorShow = show;
}

QUIVRA_SEAM(uControllerSetViewIdleHookSeam, "UController::setViewIdleHook", "frame_gui");

void UController::setViewIdleHook(ViewIdleHook hook)
{
    uControllerSetViewIdleHookSeam.setInstalled(hook != nullptr);
    viewIdleHook = hook;
}

QUIVRA_SEAM(uControllerSetWorkPostedHookSeam, "UController::setWorkPostedHook", "frame_gui");

void UController::setWorkPostedHook(WorkPostedHook hook)
{
    uControllerSetWorkPostedHookSeam.setInstalled(hook != nullptr);
    workPostedHook.store(hook);
}

void UController::workPosted()
{
    // Loaded once into a local, so a hook removed by another thread between test and call cannot
    // lead to a call through null.
    if (WorkPostedHook hook = workPostedHook.load()) hook();
}

void UController::onIdle(int32)
{
    if (!idlePaced)
    {
        idle();
        serveIdleViews(getSystemTime());
        return;
    }
    // Stands before the busy test so that the mouse is followed even while an alert or a running
    // pass stops the rest.
    if (!trackingSuspended && !exclusiveWindow && !waitCursorShown && mouseFollowHook) mouseFollowHook();
    // A pass is running (this call came from inside it) or an alert is up.
    if (idleBusy) return;
    if (planeActivationHook) planeActivationHook();
    const int64 now = getSystemTime();
    // Example: a pass at 1000 sets the due time to 1010. At 1004, 6 ms remain and the call
    // returns; at 1005, 5 remain and a pass runs, setting 1015. If the clock then falls back to
    // 900, 115 remain, the due time becomes 0 and the next call runs.
    const int64 due = nextIdleTime - now;
    if (due > 5)
    {
        if (due > 10) nextIdleTime = 0; // the clock went back
        return;
    }
    // Counted from now, not from the old due time, so a late pass is not followed by a burst that
    // catches up.
    nextIdleTime = now + 10;
    runPacedPass(now);
}

void UController::runPacedPass(int64 now)
{
    // Cleared again however the pass ends: an exception goes on to the main
    // loop, which shows it and keeps running.
    {
        // The flag covers the callbacks and the first release. It is down again before messages
        // are delivered, so a message that opens a loop of its own can still get paced passes.
        ScopedFlag busy(idleBusy);
        serveIdleViews(now);
        serveIdleClients(now, "CurrentTicks");
        releaseDeferred();
    }
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    releaseDeferred();
    if (exclusivePassHook) exclusivePassHook();
}

void UController::serveIdleViews(int64 now)
{
    if (!viewIdleHook) return;
    // A view may leave the list (or make another leave) from its onIdle: each
    // one still listed when its turn comes hears it once.
    std::vector<CmObject*> views = idleViews;
    for (CmObject* view : views)
        if (isIdleView(view)) viewIdleHook(view, now);
}

void UController::serveIdleClients(int64 now, const char* timeKey)
{
    FGuard guard(idleLock);
    ScopedFlag serving(servingIdleClients);
    if (!idleClients.empty())
    {
        FMessage message("Idle");
        message.setInt(timeKey, now);
        // By index, the count read again after each client: one added now is
        // served in this pass; one that removes itself lets the next slide
        // into its place, which then waits for the next pass.
        for (size_t i = 0; i < idleClients.size(); ++i)
            if (CmObject* client = idleClients[i]) client->notify(message);
    }
    for (size_t i = 0; i < idleHandlers.size(); ++i)
        if (Veltraxon::IIdleHandler* handler = idleHandlers[i]) handler->onIdle();
}

QUIVRA_SEAM(uControllerSetMouseFollowHookSeam, "UController::setMouseFollowHook", "frame_gui");

UController::IdleStepHook UController::setMouseFollowHook(IdleStepHook hook)
{
    uControllerSetMouseFollowHookSeam.setInstalled(hook != nullptr);
    return std::exchange(mouseFollowHook, hook);
}

QUIVRA_SEAM(uControllerSetPlaneActivationHookSeam, "UController::setPlaneActivationHook", "frame_gui");

void UController::setPlaneActivationHook(IdleStepHook hook)
{
    uControllerSetPlaneActivationHookSeam.setInstalled(hook != nullptr);
    planeActivationHook = hook;
}

QUIVRA_SEAM(uControllerSetExclusivePassHookSeam, "UController::setExclusivePassHook", "frame_gui");

void UController::setExclusivePassHook(IdleStepHook hook)
{
    uControllerSetExclusivePassHookSeam.setInstalled(hook != nullptr);
    exclusivePassHook = hook;
}

int32 UController::addIdleHandler(Veltraxon::IIdleHandler* handler)
{
    if (!handler) return 2;
    FGuard guard(idleLock);
    // Unlike addIdleClient this does not look for duplicates: a handler added twice runs twice in
    // a pass and needs two removals.
    idleHandlers.push_back(handler);
    return 0;
}

int32 UController::removeIdleHandler(Veltraxon::IIdleHandler* handler)
{
    FGuard guard(idleLock);
    auto found = std::find(idleHandlers.begin(), idleHandlers.end(), handler);
    if (!handler || found == idleHandlers.end()) return 2;
    idleHandlers.erase(found);
    return 0;
}

int32 UController::countIdleHandlers() const
{
    FGuard guard(idleLock);
    return static_cast<int32>(idleHandlers.size());
}

void UController::addDeferredRelease(CmObject* object)
{
    if (!object) return;
    FGuard guard(releaseLock);
    deferredReleases.push_back(object);
}

bool UController::releaseDeferred()
{
    std::vector<CmObject*> objects;
    {
        FGuard guard(releaseLock);
        objects.swap(deferredReleases);
    }
    for (CmObject* object : objects)
        object->releaseRef();
    // True means that something was released, not that the queue is empty now: a destructor may
    // have refilled it, which is why releaseDeferredUntilEmpty asks again.
    return !objects.empty();
}

void UController::releaseDeferredUntilEmpty()
{
    while (releaseDeferred())
    {
    }
}

int32 UController::countDeferredReleases() const
{
    FGuard guard(releaseLock);
    return static_cast<int32>(deferredReleases.size());
}

// Idle clients, idle views, the focus and the installed hooks stay as they are, so a test takes
// those out itself.
void UController::resetForTesting()
{
    editView = nullptr;
    releaseDeferredUntilEmpty();
    {
        FGuard guard(idleLock);
        idleHandlers.clear();
    }
    idlePaced = false;
    idleBusy = false;
    servingIdleClients = false;
    trackingSuspended = false;
    waitCursorShown = false;
    exclusiveWindow = nullptr;
    processingWindow = nullptr;
    nextIdleTime = 0;
    quitRequested = false;
}

int32 UController::getDragDelay()
{
    return dragDelay.load();
}

void UController::setDragDelay(int32 milliseconds)
{
    dragDelay.store(milliseconds);
}

void UController::idle()
{
    // Restored rather than cleared: a long operation may run a pass from
    // inside a pass.
    const bool wasInIdle = inIdle;
    inIdle = true;
    {
        FGuard guard(idleLock);
        const int64 now = getSystemTime();
        // A client may add or remove clients while it runs: each one still
        // registered when its turn comes hears the message once.
        std::vector<CmObject*> clients = idleClients;
        for (CmObject* client : clients)
        {
            if (!isIdleClient(client)) continue;
            FMessage message("Idle");
            // Both keys carry the one time read before the round, so the clients of a pass agree
            // on it; the paced pass sends "CurrentTicks" alone.
            message.setInt("Time", now);
            message.setInt("CurrentTicks", now);
            client->notify(message);
        }
        for (size_t i = 0; i < idleHandlers.size(); ++i)
            if (Veltraxon::IIdleHandler* handler = idleHandlers[i]) handler->onIdle();
    }
    // The idle lock is free from here on. Menu bars come after notices and messages, so a bar
    // queued by either is updated in this pass, and the second release takes what these steps
    // queued.
    releaseDeferred();
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(nullptr);
    if (FMessenger* messenger = FMessenger::instance()) messenger->deliverMessages();
    updateMenuBars();
    releaseDeferred();
    inIdle = wasInIdle;
}

namespace
{
UController::MenuBarHooks menuBarHooks;
UController::ModalScopeHooks modalScopeHooks;
} // namespace

void UController::setMenuBarObject(UMenuBar* bar, CmObject* object)
{
    if (bar == menuBar) return;
    // The new object is retained before the old one is released, and the fields change in between:
    // if that release destroys the old bar and forgetMenuBar is called for it, the new bar stays
    // in place.
    if (object) object->retain();
    CmObject* previous = menuBarObject;
    menuBar = bar;
    menuBarObject = object;
    if (previous) previous->releaseRef();
}

void UController::forgetMenuBar(UMenuBar* bar)
{
    if (!bar) return;
    std::erase_if(pendingBars, [bar](const auto& entry) { return entry.first == bar; });
    if (menuBar == bar)
    {
        // Cleared without releaseRef, so this fits only a bar already going; setMenuBar(nullptr)
        // takes down a living one and drops the reference.
        menuBar = nullptr;
        menuBarObject = nullptr;
    }
}

QUIVRA_SEAM(uControllerSetMenuBarHooksSeam, "UController::setMenuBarHooks", "frame_gui");

void UController::setMenuBarHooks(const MenuBarHooks& hooks)
{
    uControllerSetMenuBarHooksSeam.setInstalled(hooks.markUpdatePending || hooks.update || hooks.setModal ||
                                                hooks.install);
    menuBarHooks = hooks;
}

void UController::invalidateMenuBar(UMenuBar* bar)
{
    CmObject* object = nullptr;
    if (!bar)
    {
        bar = menuBar;
        object = menuBarObject;
    }
    // The pending bit keeps a bar from being queued twice: a second request before the update
    // finds it set and ends here.
    if (!bar || !menuBarHooks.markUpdatePending || !menuBarHooks.markUpdatePending(bar)) return;
    pendingBars.emplace_back(bar, object);
}

void UController::updateMenuBars()
{
    // An update may queue a bar again: it waits for the next pass.
    std::vector<std::pair<UMenuBar*, CmObject*>> bars;
    bars.swap(pendingBars);
    for (auto& [bar, object] : bars)
        if (menuBarHooks.update) menuBarHooks.update(bar);
}

QUIVRA_SEAM(uControllerSetModalScopeHooksSeam, "UController::setModalScopeHooks", "frame_gui");

void UController::setModalScopeHooks(const ModalScopeHooks& hooks)
{
    uControllerSetModalScopeHooksSeam.setInstalled(hooks.enter || hooks.leave);
    modalScopeHooks = hooks;
}

int32 UController::runModal(const std::function<int32()>& loop)
{
    UMenuBar* bar = menuBar;
    CmObject* held = menuBarObject;
    // This reference keeps the bar alive to the end even when the loop replaces the controller's
    // bar.
    if (held) held->retain();
    if (bar && menuBarHooks.setModal) menuBarHooks.setModal(bar, true);
    void* scope = modalScopeHooks.enter ? modalScopeHooks.enter() : nullptr;
    modalDepth++;
    const int32 answer = loop ? loop() : 0;
    // Lowered before the test below: with two loops the inner end takes the depth from 2 to 1, the
    // outer one to 0, and then the bar is freed.
    modalDepth--;
    if (modalScopeHooks.leave) modalScopeHooks.leave(scope);
    // An inner loop that ends leaves the bar modal for the loop around it.
    if (modalDepth == 0 && bar && menuBarHooks.setModal) menuBarHooks.setModal(bar, false);
    if (held) held->releaseRef();
    return answer;
}

int32 UController::runModalLoop(CmObject* window, const std::function<bool()>& pass)
{
    modalLevels.push_back({window, false, 0});
    // A list iterator stays valid while inner loops add and erase their own levels, so this loop
    // can go on reading its entry, which endModal or forgetView marks.
    auto level = std::prev(modalLevels.end());
    const int32 answer = runModal(
        [&]
        {
            while (!level->ended)
                if (!pass || !pass()) break;
            // An answer from endModal counts even when the same pass then returned false. A level
            // ended by forgetView answers 0.
            return level->ended ? level->answer : 0;
        });
    modalLevels.erase(level);
    return answer;
}

bool UController::endModal(CmObject* window, int32 answer)
{
    // Goes from the innermost level outward, past those already ended: if a window has two loops,
    // the first call ends the inner one, a second the outer. Only the flag is set; the loop leaves
    // once its current pass returns.
    for (auto it = modalLevels.rbegin(); it != modalLevels.rend(); ++it)
    {
        if (it->window != window || it->ended) continue;
        it->ended = true;
        it->answer = answer;
        return true;
    }
    return false;
}

void UController::beginMainLoop()
{
    // Takes the bar set at this moment. setMenuBarObject calls no install hook, so the bar has to
    // be set before the loop starts.
    if (menuBar && menuBarHooks.install) menuBarHooks.install(menuBar, true);
}

void UController::endMainLoop()
{
    if (menuBar && menuBarHooks.install) menuBarHooks.install(menuBar, false);
}

CmObject* UController::getActiveTextEditor() const
{
    return focusView && focusView->isA("UTextEdit") ? focusView : nullptr;
}

bool UController::waitWhileKeyHeld(int32 limitMilliseconds)
{
    const int64 end = getSystemTime() + limitMilliseconds;
    // With a limit of 0 a held key gives false at once, and a key that is up gives true without
    // waiting. The sleep keeps the poll from using a whole processor.
    while (keyHeld.load())
    {
        if (getSystemTime() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

namespace
{
UController::HelpOpener gHelpOpener = nullptr;
}

QUIVRA_SEAM(uControllerSetHelpOpenerSeam, "UController::setHelpOpener", "frame_gui");

void UController::setHelpOpener(HelpOpener opener)
{
    uControllerSetHelpOpenerSeam.setInstalled(opener != nullptr);
    gHelpOpener = opener;
}

bool UController::hasHelp()
{
    return gHelpOpener != nullptr;
}

bool UController::openHelp(const char16* topic)
{
    // False without an opener and also when the opener itself answers false; hasHelp tells the two
    // apart.
    return gHelpOpener && gHelpOpener(topic);
}
