#pragma once
// The GUI controller: it knows the GUI thread (the thread that started the
// program), the modifier keys, the idle clients, the time of the last event,
// the view with the keyboard focus, whether quitting was asked for and the
// application object. It is the layers below the GUI's host (FGuiHost): the
// one controller installs itself there when it is first made, which the
// application's start-up does. Its idle pass is where the framework's
// deferred work runs: every idle client receives the message "Idle" (with
// "Time", the system time in milliseconds) under the idle lock, then the
// deferred change notices are delivered and then the messenger's queued
// messages. The running program's main loop calls the paced step; tests and
// tools run the idle pass themselves. While a pass runs the in-idle flag is
// set, so that what must not run inside a pass (a fired command) is posted and
// done at the next delivery.
//
// The idle lock is recursive; it is held while the idle clients run, so code
// on other threads that must not overlap an idle pass takes it too.

#include "base/controller/fguihost.h"
#include "base/object/cmobject.h"
#include "base/threads/flock.h"

class UCursor;

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <vector>

class UMenuBar;

namespace Veltraxon
{
class IIdleHandler;
}

class UController : public FGuiHost
{
public:
    // Modifier bits.
    static constexpr int32 kShift = 1;
    static constexpr int32 kOption = 2;
    static constexpr int32 kCommand = 4;
    static constexpr int32 kControl = 8;

    // The one controller, made on first use.
    static UController& instance();

    // Whether the caller runs on the thread that started the program.
    static bool isMainThread() { return FGuiHost::isMainThread(); }

    // The modifier keys held; set by the event source (or a test).
    int32 getModifiers() const { return modifiers; }
    void setModifiers(int32 bits) { modifiers = bits; }

    // Idle clients are not held; a client removes itself before it goes.
    void addIdleClient(CmObject* client);
    void removeIdleClient(CmObject* client);
    bool isIdleClient(const CmObject* client) const;
    // Runs one idle pass (see above). GUI thread only.
    void idle();
    // Whether an idle pass is running now.
    bool isInIdle() const { return inIdle; }
    FLock& getIdleLock() { return idleLock; }

    // Milliseconds of a monotonic clock, or of the clock a test installed.
    // 64 bits, so it never wraps; interfaces that are 32-bit hand out the low
    // half (getSystemTime32) and compare with isTimeReached.
    static int64 getSystemTime() { return FGuiHost::getSystemTime(); }
    static uint32 getSystemTime32() { return static_cast<uint32>(getSystemTime()); }
    // Whether `now` is at or after `due`, both low halves of the clock: a
    // signed difference, so a pair across the 32-bit wrap compares right.
    static bool isTimeReached(uint32 now, uint32 due) { return static_cast<int32>(now - due) >= 0; }
    using Clock = FGuiHost::Clock;
    // Installs a clock (null: the monotonic one again); answers the one before.
    static Clock setClock(Clock clock) { return FGuiHost::setClock(clock); }
    int64 getLastEventTime() const { return lastEventTime; }
    void setLastEventTime(int64 milliseconds) { lastEventTime = milliseconds; }

    // The view layer's part of the controller: the focus view and the views
    // that receive onIdle (neither is held), the mouse buttons held now (1
    // primary, 2 middle, 4 secondary), and forgetting a view that goes. Views
    // are plain objects here, reached through the hooks the view layer
    // installs, so that the controller includes none of the floors below it.
    CmObject* getFocusView() const { return focusView; }
    // Moves the focus; the view layer's focus hook tells the old view that it
    // lost it and the new one that it has it (nothing when it stays).
    void setFocusView(CmObject* view);
    // The view layer's part of a focus change: `gained` false for the view
    // that loses the focus, true for the one that gets it.
    using FocusHook = void (*)(CmObject* view, bool gained);
    static void setFocusHook(FocusHook hook);
    // The focus view a window remembers while another window is active.
    CmObject* getRememberedFocusView() const { return rememberedFocusView; }
    void setRememberedFocusView(CmObject* view) { rememberedFocusView = view; }
    // While the application is inactive no view has the focus: saveFocus
    // keeps the focus view aside (not held; forgotten with forgetView) and
    // clears the focus; takeSavedFocusView hands it back once.
    void saveFocus();
    CmObject* takeSavedFocusView();
    // The double-click question of the press being handled: -1 not asked
    // yet (each press resets it), 1 while asking, else the answer (2: a
    // double click).
    int32 getDoubleClickState() const { return doubleClickState; }
    void setDoubleClickState(int32 state) { doubleClickState = state; }
    void addIdleView(CmObject* view);
    void removeIdleView(CmObject* view);
    bool isIdleView(const CmObject* view) const;
    int32 getMouseButtons() const { return mouseButtons; }
    void setMouseButtons(int32 buttons) { mouseButtons = buttons; }
    // The buttons of the click being handled (1 primary, 2 middle, 4
    // secondary); set by the window's click handling.
    int32 getClickButtons() const { return clickButtons; }
    void setClickButtons(int32 buttons) { clickButtons = buttons; }
    // The click buttons of a platform button (1 primary, 2 middle, 3
    // secondary) with the modifiers held: a primary click with the control
    // key counts as secondary.
    static int32 clickButtonsFor(int32 platformButton, int32 modifierBits);
    // The mouse in global coordinates: where it is now and where the last
    // mouse event the event handling recorded was.
    void getMousePosition(int32& h, int32& v) const;
    void getLastMousePosition(int32& h, int32& v) const;
    void setMousePosition(int32 h, int32 v);
    // Where (global) the press being handled went down.
    void getClickPosition(int32& h, int32& v) const
    {
        h = clickH;
        v = clickV;
    }
    void setClickPosition(int32 h, int32 v)
    {
        clickH = h;
        clickV = v;
    }
    // Whether tool tips follow the mouse (on at start).
    bool areToolTipsEnabled() const { return toolTipsEnabled; }
    void setToolTipsEnabled(bool state) { toolTipsEnabled = state; }
    // The view under the mouse, for the mouse tracking; not held.
    CmObject* getMouseView() const { return mouseView; }
    void setMouseView(CmObject* view) { mouseView = view; }
    // Forgets a view that goes: focus view, remembered focus view, cursor
    // owner (the arrow comes back), view under the mouse, idle list.
    void forgetView(CmObject* view);

    // The cursor shown and the view it is shown for. `cursor` null shows the
    // arrow. The controller keeps the cursor until another is shown; asking
    // again for the cursor already shown for the same view changes nothing.
    // False when nothing changed.
    bool setCursor(UCursor* cursor, CmObject* owner);
    // The marker cursor that re-applies the current one (the arrow when none
    // is set); while the wait cursor is up it keeps the wait cursor. Compared,
    // never dereferenced.
    static UCursor* reapplyCursor() { return reinterpret_cast<UCursor*>(~std::uintptr_t{0}); }
    // The cursor of an id (-1: the arrow) for `owner`.
    bool setCursor(int32 id, CmObject* owner = nullptr);
    // The cursors live in the GUI layer, which installs how an id (-1: the
    // arrow) finds its cursor.
    using CursorLookup = UCursor* (*)(int32 id);
    static void setCursorLookup(CursorLookup lookup);
    // And how a cursor reaches the screen; it is told each cursor that
    // becomes the one shown.
    using CursorShow = void (*)(UCursor* cursor);
    static void setCursorShow(CursorShow show);
    UCursor* getCursor() const { return cursor; }
    CmObject* getCursorOwner() const { return cursorOwner; }

    // The idle step: an idle pass (see above), then onIdle with the system
    // time for every view in the idle list, through the view layer's hook.
    // `mode` 1 is the idle timer's pass.
    //
    // Paced (the running program's main loop turns it on), the step is the
    // application's idle processing: it always follows the mouse (unless
    // tracking is suspended, an exclusive window runs or the wait cursor is
    // up); it does nothing more while a pass is busy (a re-entrant call, an
    // alert or a progress box); it activates the plane a closed window left,
    // and runs a pass at most once every 10 ms (one due within 5 ms runs
    // early; a clock more than 10 ms behind the due time went back: the
    // next call runs). A pass gives the idle views their time, sends one
    // "Idle" message with "CurrentTicks" to every idle client, index 0
    // upward (a client added meanwhile is served in the same pass; the count
    // is read again after each), calls the idle handlers the same way, both
    // under the idle lock, drops the deferred releases and delivers the
    // deferred messages and change notices. Unpaced (tests, tools), every
    // call runs a pass.
    void onIdle(int32 mode = 1);
    void setIdlePacing(bool paced) { idlePaced = paced; }
    bool isIdlePaced() const { return idlePaced; }
    // The time before which no paced pass runs (0: the next call runs one).
    int64 getNextIdleTime() const { return nextIdleTime; }
    void setNextIdleTime(int64 milliseconds) { nextIdleTime = milliseconds; }
    // Set while a pass runs, and by alerts and progress boxes while they
    // are up (they restore the value they got back).
    bool setIdleBusy(bool busy)
    {
        const bool before = idleBusy;
        idleBusy = busy;
        return before;
    }
    bool isIdleBusy() const { return idleBusy; }
    bool isServingIdleClients() const { return servingIdleClients; }
    // Mouse-move dispatch is suspended (cleared after an exception reached
    // the main loop).
    void setTrackingSuspended(bool state) { trackingSuspended = state; }
    bool isTrackingSuspended() const { return trackingSuspended; }
    // Set while a user action runs (a window handling a mouse press, a
    // macro running its steps), so that what follows the document through
    // every step waits for the action's end; answers the state before, which
    // the setter restores afterwards.
    bool setActionInProgress(bool state)
    {
        const bool before = actionInProgress;
        actionInProgress = state;
        return before;
    }
    bool isActionInProgress() const { return actionInProgress; }
    // Sets the flag for its lifetime and then restores the state before,
    // also when the action ends in an exception.
    class ActionScope
    {
    public:
        ActionScope() : before(instance().setActionInProgress(true)) {}
        ActionScope(const ActionScope&) = delete;
        ActionScope& operator=(const ActionScope&) = delete;
        ~ActionScope() { instance().setActionInProgress(before); }

    private:
        bool before;
    };
    // The window that takes the input exclusively; not held.
    void setExclusiveWindow(CmObject* window) { exclusiveWindow = window; }
    CmObject* getExclusiveWindow() const { return exclusiveWindow; }
    // While the wait cursor is up no other cursor is shown or taken; taking
    // it down shows the current cursor again.
    void setWaitCursorShown(bool state);
    bool isWaitCursorShown() const { return waitCursorShown; }
    // The GUI layer's parts of a paced step: following the mouse (it reads
    // the pointer and dispatches a move when it moved), and activating the
    // plane a closed window left.
    using IdleStepHook = void (*)();
    // Answers the hook it replaces.
    static IdleStepHook setMouseFollowHook(IdleStepHook hook);
    static void setPlaneActivationHook(IdleStepHook hook);
    // The last step of a paced pass: keeping a platform exclusive window
    // responsive while its caller keeps the GUI thread.
    static void setExclusivePassHook(IdleStepHook hook);

    // Handlers of other modules, not held. 0, or 2 for null.
    int32 addIdleHandler(Veltraxon::IIdleHandler* handler);
    // 0; 2 when the handler is not registered.
    int32 removeIdleHandler(Veltraxon::IIdleHandler* handler);
    int32 countIdleHandlers() const;
    // Takes over the reference and drops it on the GUI thread at the next
    // pass. Any thread.
    void addDeferredRelease(CmObject* object);
    // Drops what is queued now, and again what that queued, until nothing
    // is left. The list is swapped out under its lock and released outside
    // it, so a destructor may queue more (or take locks) freely.
    void releaseDeferredUntilEmpty();
    int32 countDeferredReleases() const;

    // Tests only: forgets handlers and deferred releases (released), turns
    // pacing off and clears the pass state and the quit request.
    void resetForTesting();
    using ViewIdleHook = void (*)(CmObject* view, int64 time);
    static void setViewIdleHook(ViewIdleHook hook);
    // Wakes a quiet event loop when work is posted from any thread; the
    // event handler of the views installs it.
    using WorkPostedHook = void (*)();
    static void setWorkPostedHook(WorkPostedHook hook);

    // The application preference "Drag Delay": how long (milliseconds) a
    // press must move before it counts as a drag. 200 until set.
    static constexpr const char* kDragDelayKey = "Drag Delay";
    static constexpr int32 kDefaultDragDelay = 200;
    static int32 getDragDelay();
    static void setDragDelay(int32 milliseconds);

    // Whether the user asked to quit; set by the application.
    // Any thread may ask (a worker's alert stops waiting once quitting).
    bool isQuitRequested() const { return quitRequested.load(); }
    void setQuitRequested(bool state) { quitRequested.store(state); }

    // The click test: whether the mouse button is still down within a few
    // pixels of where it went down. Without a mouse nothing is down; the event
    // source (or a test) sets the answer.
    bool clickTest() const { return clickHeld; }
    void setClickHeld(bool state) { clickHeld = state; }

    // Whether a key is held down now; set by the event source (or a test,
    // from any thread). A held key command waits while it stays down.
    void setKeyHeld(bool state) { keyHeld.store(state); }
    bool isKeyHeld() const { return keyHeld.load(); }
    // Returns once no key is held, at the latest after `limitMilliseconds`;
    // false when the limit ended the wait.
    bool waitWhileKeyHeld(int32 limitMilliseconds = 30000);

    // The application object, which receives application-wide messages such
    // as "CreateAutomation"; not held.
    void setApplication(CmObject* object) { application = object; }
    CmObject* getApplication() const override { return application; }
    // Wakes the GUI thread's loop when it sleeps through a quiet spell.
    void workPosted() override;

    // The application's menu bar, held; null when none. The bar lives in the
    // GUI layer: the caller hands it over with its object face, which the
    // template supplies where the bar's class is known.
    template <typename Bar>
    void setMenuBar(Bar* bar)
    {
        setMenuBarObject(bar, bar);
    }
    void setMenuBar(std::nullptr_t) { setMenuBarObject(nullptr, nullptr); }
    void setMenuBarObject(UMenuBar* bar, CmObject* object);
    UMenuBar* getMenuBar() const { return menuBar; }
    // A bar that goes is dropped from the controller and the update queue.
    void forgetMenuBar(UMenuBar* bar);

    // What the controller asks of a menu bar, installed by the GUI layer.
    struct MenuBarHooks
    {
        // Sets the bar's update-pending bit; false when it was set already.
        bool (*markUpdatePending)(UMenuBar* bar) = nullptr;
        void (*update)(UMenuBar* bar) = nullptr;
        void (*setModal)(UMenuBar* bar, bool modal) = nullptr;
        void (*install)(UMenuBar* bar, bool on) = nullptr;
    };
    static void setMenuBarHooks(const MenuBarHooks& hooks);
    // Queues the bar (null: the controller's) for an update; the next idle
    // pass runs UMenuBar::update on every queued bar.
    void invalidateMenuBar(UMenuBar* bar = nullptr);
    // Updates the queued bars now.
    void updateMenuBars();
    // Runs a modal loop with the menu bar modal around it; answers the loop's
    // answer. Loops nest: the bar stays modal until the outermost one ends.
    // Each level holds the GUI layer's modal scope (the idle timer of a loop
    // entered from inside the idle pass).
    int32 runModal(const std::function<int32()>& loop);
    // The modal loop of `window`: runs `pass` until endModal(window) ends
    // this level, or `pass` answers false (nothing left to wait for). Every
    // level has its own end flag, so ending an outer window lets an inner
    // loop run on; the outer one ends when the inner returns. Answers the
    // value endModal gave (0 when `pass` gave up).
    int32 runModalLoop(CmObject* window, const std::function<bool()>& pass);
    // Ends the innermost running loop of `window` with `answer`; false when
    // none runs for it (nothing changes).
    bool endModal(CmObject* window, int32 answer = 1);
    // How many modal loops run now.
    int32 getModalDepth() const { return modalDepth; }
    // What the GUI layer holds for every modal level: `enter` answers what
    // `leave` gets back when the level ends.
    struct ModalScopeHooks
    {
        void* (*enter)() = nullptr;
        void (*leave)(void* scope) = nullptr;
    };
    static void setModalScopeHooks(const ModalScopeHooks& hooks);
    // Installs the menu bar (no owner window) when the main loop starts, and
    // uninstalls it when the loop ends.
    void beginMainLoop();
    void endMainLoop();

    // Set while a pop-up menu is open.
    bool isMenuTracking() const { return menuTracking; }
    void setMenuTracking(bool state) { menuTracking = state; }
    // The kind given to the application (this program: 1).
    int32 getApplicationKind() const { return applicationKind; }
    void setApplicationKind(int32 kind) { applicationKind = kind; }
    // The last activated window that is neither a pop-up nor full screen; not
    // held (a window that goes is forgotten with forgetView).
    CmObject* getFrontWindow() const { return frontWindow; }
    void setFrontWindow(CmObject* window) { frontWindow = window; }
    // The text editor view that has the keyboard focus ("UTextEdit"), or null.
    CmObject* getActiveTextEditor() const;
    // The view whose text is being edited in place (not held; forgotten with
    // forgetView), or null.
    CmObject* getEditView() const { return editView; }
    void setEditView(CmObject* view) { editView = view; }
    // The window made current by its activation (not held; forgotten with
    // forgetView).
    CmObject* getCurrentWindow() const { return currentWindow; }
    void setCurrentWindow(CmObject* window) { currentWindow = window; }
    // The modal window open now (not held), and whether runModal runs.
    CmObject* getModalWindow() const { return modalWindow; }
    void setModalWindow(CmObject* window) { modalWindow = window; }
    bool isInModalLoop() const { return modalDepth > 0; }
    // Set while a click is being handled; answers the value before.
    bool setInactive(bool state)
    {
        const bool before = inactive;
        inactive = state;
        return before;
    }
    bool isInactive() const { return inactive; }
    // The window that still takes clicks while a long operation runs inside
    // a click (an export's dialog with its "Abort" button); not held
    // (forgotten with forgetView). Clearing is for that window only.
    void setProcessingWindow(CmObject* window) { processingWindow = window; }
    void clearProcessingWindow(CmObject* window)
    {
        if (processingWindow == window) processingWindow = nullptr;
    }
    CmObject* getProcessingWindow() const { return processingWindow; }
    // Online help: the application installs how a topic opens; false when
    // there is no help.
    using HelpOpener = bool (*)(const char16* topic);
    static void setHelpOpener(HelpOpener opener);
    static bool hasHelp();
    static bool openHelp(const char16* topic);
    // 0: one menu bar for the application; 1: a menu bar per window.
    int32 getMenuMode() const { return menuMode; }
    void setMenuMode(int32 mode) { menuMode = mode; }
    // Reads the modifier keys into the controller; the event source keeps
    // them current, so nothing is left to read here.
    void updateModifiers() {}

private:
    UController();
    ~UController();
    void runPacedPass(int64 now);
    // The idle views' turn (the view idle hook), each once.
    void serveIdleViews(int64 now);
    void serveIdleClients(int64 now, const char* timeKey);
    // Releases what is queued now; false when nothing was.
    bool releaseDeferred();

    mutable FLock idleLock{"UController idle"};
    std::vector<CmObject*> idleClients;
    int32 modifiers = 0;
    int64 lastEventTime = 0;
    std::atomic<bool> quitRequested{false};
    bool clickHeld = false;
    CmObject* application = nullptr;
    UMenuBar* menuBar = nullptr;
    CmObject* menuBarObject = nullptr;
    std::vector<std::pair<UMenuBar*, CmObject*>> pendingBars;
    bool menuTracking = false;
    int32 applicationKind = 1;
    CmObject* frontWindow = nullptr;
    bool inIdle = false;
    CmObject* focusView = nullptr;
    CmObject* editView = nullptr;
    CmObject* rememberedFocusView = nullptr;
    CmObject* savedFocusView = nullptr;
    int32 doubleClickState = -1;
    CmObject* mouseView = nullptr;
    CmObject* cursorOwner = nullptr;
    UCursor* cursor = nullptr;
    std::vector<CmObject*> idleViews;
    int32 mouseButtons = 0;
    int32 clickButtons = 0;
    int32 clickH = 0;
    int32 clickV = 0;
    bool toolTipsEnabled = true;
    int32 mouseH = 0;
    int32 mouseV = 0;
    std::atomic<bool> keyHeld{false};
    CmObject* currentWindow = nullptr;
    CmObject* modalWindow = nullptr;
    int32 modalDepth = 0;
    struct ModalLevel
    {
        CmObject* window;
        bool ended;
        int32 answer;
    };
    // The running window loops, innermost last; entries are never moved
    // while their loop runs (a list keeps them in place as it grows).
    std::list<ModalLevel> modalLevels;
    bool inactive = false;
    int32 menuMode = 0;
    bool idlePaced = false;
    bool idleBusy = false;
    bool servingIdleClients = false;
    bool trackingSuspended = false;
    bool actionInProgress = false;
    bool waitCursorShown = false;
    CmObject* exclusiveWindow = nullptr;
    CmObject* processingWindow = nullptr;
    int64 nextIdleTime = 0;
    std::vector<Veltraxon::IIdleHandler*> idleHandlers;
    mutable FLock releaseLock{"UController releases"};
    std::vector<CmObject*> deferredReleases;
};
