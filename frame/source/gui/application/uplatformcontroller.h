#pragma once
// The GUI half of the controller: the main loop and what starts and ends the
// platform around it. The base controller (UController) keeps the state every
// layer asks for (modifiers, idle clients, focus, the quit request); this
// object runs the loop that drives it.
//
// One pass of the loop pumps one event (waiting at most 0.05 s; the first
// pass installs the 0.04 s idle timer, which runs the paced idle step), then
// delivers the deferred change notices, the messenger's deferred messages and
// the change notices again, then updates the queued menu bars. An exception
// that reaches a pass is shown, and the loop goes on. A quit request is
// negotiated once the passes stop, and only there: every way to quit (the
// Quit command, the application's quit message, the last document window
// going, a signal) only requests it, so the application is asked once. It
// may refuse (its documents ask their save questions), then the desktop
// closes every window unless a modal loop or an exclusive window runs;
// either refusal clears the request. A request that arrives while a modal
// loop runs ends that loop as cancelled; the negotiation follows.
//
// A program whose last document window closed has nothing left to show: once
// a pass that closed one ends with no document window shown, the loop asks to
// quit as a quit command does, so the application may still refuse.
//
// SIGTERM and SIGINT reach the loop through a signalfd (the program entry
// blocks them before any thread starts), also inside modal loops. They quit
// without asking the application: nobody may be there to answer, and nothing
// is saved. Paths on the command line wait in the pending list until the
// application can open them.

#include "base/object/ftypes.h"
#include "base/strings/vstring.h"
#include "gui/application/iplatform.h"
#include "gui/graphics/urect.h"

#include <string>
#include <vector>

class FNPath;
class IKeyboardHook;
class UKeyCode;
class UApplication;
class UProgressDialog;
class UView;
class UWindow;


class UPlatformController
{
public:
    // 3 starts inside another host; anything else is the application's start.
    static constexpr int32 kHostedStart = 3;

    // Starts the platform (paths, the desktop); a failed start leaves the
    // quit request set and drops the start-up lists unrun.
    explicit UPlatformController(int32 startMode);
    // Runs the terminators, then takes down the menu bar and the desktop.
    virtual ~UPlatformController();
    UPlatformController(const UPlatformController&) = delete;
    UPlatformController& operator=(const UPlatformController&) = delete;

    // Null while none exists.
    static UPlatformController* get();

    int32 getStartMode() const { return startMode; }
    bool didStartFail() const { return startFailed; }

    // Calls the application's startUp, opens pending documents, then runs
    // passes until quitting is agreed; then drains the deferred releases and
    // takes the menu bar off the screen.
    void run(UApplication* application);
    // One pass; true while no quit is requested.
    bool processEvents();
    // A pass when events wait; else only the deferred deliveries. True while
    // no quit is requested.
    bool flushEvents();
    // Passes while events wait, then the deferred deliveries; nothing while
    // event processing is turned off (an offline process).
    void processPendingEvents();
    void setNoEventProcessing(bool state) { noEventProcessing = state; }
    bool isEventPending() const;

    void quit();
    bool isQuitRequested() const;
    // Whether a termination signal asked for the quit (no question is asked).
    bool isForcedQuit() const { return forcedQuit; }
    // Reads the termination signals that arrived; modal loops call it on
    // each pass, so that a signal ends them as the main loop's pass would.
    static void pollTerminationSignals();
    // Set while the desktop closes its windows for a quit.
    bool isClosing() const { return closing; }
    UApplication* getApplication() const { return application; }
    void setApplication(UApplication* app) { application = app; }
    // A hook for products; nothing here.
    virtual void applicationStarted() {}

    // Documents that arrived before the application could take them.
    void addPendingDocument(const std::string& nativePath);
    int32 countPendingDocuments() const { return static_cast<int32>(pendingDocuments.size()); }
    // Hands the pending documents to the application's openDocuments, once.
    void openPendingDocuments();

    // Folders (made at start-up): the program's Contents folder (the folder
    // of the program file), the settings folder named after the
    // application's settings folder name, the run's temporary folder and the
    // application-support folder (~/.local/share/<support folder name>).
    // Native texts ending in "/"; empty before the start.
    static const std::string& getApplicationPath();
    static const std::string& getPreferencesPath();
    static const std::string& getTemporaryPath();
    static const std::string& getApplicationSupportPath();
    static Veltraxon::String getSupportFolderName();
    // Before the start only.
    static void setSupportFolderName(const Veltraxon::String& name);
    // A new path the caller owns, or null: 1 Contents, 2 the application data
    // folder (empty: null), 3 temporary, 4 preferences; 5 home, 6 music, 7
    // documents, 8 videos, 9 pictures (the user's folders, made when
    // missing); null for any other kind.
    static FNPath* getFolder(int32 kind, bool unused = false);
    // The folder a user-dirs.dirs text names for a key ("MUSIC"): the value
    // of XDG_<key>_DIR, quoted, absolute or below "$HOME"; empty when the text
    // names none (or only the home folder itself).
    static std::string findUserFolder(const std::string& userDirsText, const char* key,
                                      const std::string& home);
    // The user's full name (else the login name) and the machine's name;
    // false when the system gives none.
    static bool getUserName(Veltraxon::String& name);
    static bool getMachineName(Veltraxon::String& name);

    // The modifier bits whose names the text holds: "Shift" 1, "Alt" or
    // "Option" 2, "Ctrl" or "Command" 4, "Meta" or "Control" 8.
    static int32 parseModifierNames(const Veltraxon::String& text);
    // The set modifiers' names joined with "+", in the order Shift, Command,
    // Option, Control; empty for none.
    static Veltraxon::String getModifierText(int32 modifiers);

    // Blocks SIGTERM and SIGINT for this thread and the threads it starts, so
    // that only the loop's signalfd sees them. The program entry calls it
    // first; false when the system refuses.
    static bool takeTerminationSignals();

    // Keyboard hooks are asked before the windows, the newest first; they
    // are not held (a hook removes itself before it goes). True when a hook
    // consumed the key.
    static void addKeyboardHook(IKeyboardHook* hook);
    static void removeKeyboardHook(IKeyboardHook* hook);
    static bool dispatchKeyToHooks(const UKeyCode& key, bool down);
    // Focus navigation keys no view took: Tab and Shift-Tab walk the tab
    // order, Left and Right arrows the neighbours of a control. Never with
    // option, command or control held.
    // `window` is the window the key reached, when known.
    static bool handleNavigationKey(const UKeyCode& key, UWindow* window = nullptr);
    // Moves the focus: `direction` 0 in the tab order, 1 to the nearest
    // view to the right (forward) or left, 2 below (forward) or above, among
    // every focus-capable view of the window. An ancestor of the focus view that
    // is an IFocusNavigator decides first (nearest first). Tab order wraps
    // within the window; arrow mode needs a control (or matrix client) with
    // the focus and stays among its siblings. Without a focus view `window`
    // (else the front modal window, else the front document window) gets its
    // first view (not in arrow mode). True when the focus changed or went.
    static bool moveFocus(bool forward, bool arrowMode, int32 direction = 0, UWindow* window = nullptr);

    // The face other modules see (also served as a host class).
    Veltraxon::IPlatform2* getInterface() { return &face; }
    // The platform exclusive window begun through the interface, if any.
    bool hasPlatformExclusiveWindow() const { return disabledBox || exclusive; }
    // Set by the disabled mode's progress box when its cancel is pressed; the
    // next idle pass then ends the mode.
    void cancelExclusiveWindow() { exclusiveCancelled = true; }
    UProgressDialog* getDisabledBox() const { return disabledBox; }

    // A window left `plane`: its next front window is activated at the next
    // idle pass, not at once (the closing window's own handlers finish
    // first). Nothing while the desktop closes every window for a quit. A
    // document window that goes has the main loop look, after its pass,
    // whether any is still shown (`window` may be null when unknown).
    void windowClosed(int32 plane, const UWindow* window = nullptr);

    // ----- Window activation (any of these works without a controller) -----
    // A window asks to become the active one: a panel comes to the front of
    // the panel plane, a document window or dialog to the front of the
    // document plane (the old front one deactivated), then the window takes
    // the keyboard focus. Modal dialogs are never re-selected here; windows
    // of other classes are not re-ordered.
    static void selectWindow(UWindow* window);
    // Every window while a modal loop runs; else a panel when it is the front
    // panel, a full-screen window the front full-screen window, any other
    // the front document window.
    static bool isWindowActive(UWindow* window);
    // An exclusive window (a progress box) takes all input from entering to
    // leaving: it goes to the modal plane, clicks and keys aimed elsewhere
    // are consumed and the mouse is not followed.
    static void enterExclusiveWindow(UWindow* window);
    static void leaveExclusiveWindow(UWindow* window);
    // Whether a click may reach `window`: not while a modal window is in
    // front of it (pop-ups above stay usable) or an exclusive window is up
    // that it does not belong to. A click that may reach an inactive window
    // selects it first. Every press also starts a new double-click question.
    static bool takeMouseDown(UWindow* window);
    static bool takeMouseUp(UWindow* window);
    // Whether a key may reach `window` (consumed while an exclusive window
    // or a modal window in front of it is up).
    static bool takeKey(UWindow* window);
    // Whether the press being handled is the first of a double click: the
    // event queue is searched once per press, however often this is asked.
    static bool isDoubleClick();
    // Whether the press being handled turns into a drag: the pointer moves,
    // with the button held, at least the drag threshold away from the press
    // point on either axis before the button goes up. Waits for that; the
    // moves below the threshold are taken off the queue, the one that
    // reaches it and a release stay for the handling that follows. False
    // without a button held or when nothing more can come.
    static bool isDragGesture();
    // The desktop's drag threshold (XSETTINGS "Net/DndDragThreshold"), else
    // 8 pixels.
    static constexpr int32 kDefaultDragThreshold = 8;
    static int32 getDragThreshold();
    // Whether Escape or Control+period waits in the event queue.
    static bool isUserCancelPending();

    // ----- Input named by a point on the screen, not by a window -----
    // (the mouse move asked for after a scroll, "triggerMouseMove"). The
    // window there takes it as one of its own records, so every rule of
    // the window's handling holds as well.
    // A press (a primary one) is recorded as the click position; it is swallowed (true)
    // while tracking is suspended, over no window, under a modal window
    // other than the one there, or while an exclusive window runs; else the
    // window's answer (an inactive window is selected first).
    static bool dispatchMouseDown(const Veltraxon::Point& global);
    // Swallowed as a press is (no modal test: a release ends what began).
    static bool dispatchMouseUp(const Veltraxon::Point& global);
    // The front modal window, else the window there, follows the mouse;
    // nothing while tracking is suspended, the wait cursor is up or an
    // exclusive window runs. Always true.
    static bool dispatchMouseMove(const Veltraxon::Point& global);
    // A key for the window of the focus view, else the front modal window,
    // the front pop-up or the front document window (the keyboard hooks
    // first, the window's own order after); without one the hooks, then
    // the application's menu keys. True when consumed.
    static bool dispatchKeyDown(const UKeyCode& key);
    static bool dispatchKeyUp(const UKeyCode& key);
    // Where the press being handled went down (global).
    static void getClickPosition(Veltraxon::Point& where);
    // Whether tool tips follow the mouse; on at start.
    static bool areToolTipsEnabled();
    static void setToolTipsEnabled(bool state);
    // The text edit with the keyboard focus, and the view that follows the
    // mouse now; null when none (neither is held).
    static UView* getActiveTextEdit();
    static UView* trackingView();
    bool isPlaneActivationPending() const { return activatePlanePending; }

    // How many general exception alerts were shown (at most 5 in a run).
    static int32 getExceptionAlertCount();
    // Tests only: the alert count back to 0.
    static void resetForTesting();

private:
    class Face : public Veltraxon::IPlatform2
    {
    public:
        explicit Face(UPlatformController& owner) : owner(owner) {}
        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
        // The controller lives as long as the program; counting is moot.
        uint32 addRef() override { return 1; }
        uint32 release() override { return 1; }
        tresult idleAndReadModifiers() override;
        tresult addIdleHandler(Veltraxon::IIdleHandler* handler) override;
        tresult removeIdleHandler(Veltraxon::IIdleHandler* handler) override;
        tresult setWaitCursor(bool on) override;
        bool isWaitCursor() override;
        tresult showCursor(bool show) override;
        tresult beginDisabledMode(const char16* text) override;
        tresult beginExclusiveWindow(Veltraxon::FUnknown* window) override;
        tresult endExclusiveWindow() override;
        bool isInputBlocked() override;
        tresult sleep(int32 milliseconds) override;
        uint32 getSystemTime() override;
        bool isQuitRequested() override;
        bool isApplicationActive() override;
        bool isMainThread() override;
        bool isUserCancelPending() override;
        int32 getModifiers() override;
        bool isDoubleClick() override;
        bool isMouseStillDown() override;

    private:
        UPlatformController& owner;
    };
    friend class Face;
    // The idle pass's last step: keeps a platform exclusive window
    // responsive and ends a cancelled one.
    static void serveExclusiveWindow();
    // The idle pass's plane activation.
    static void activatePendingPlane();

    bool startPlatform();
    // A termination signal requests a quit that asks nothing.
    void pollSignals();
    // The main loop's pass: only when its wait saw the descriptor readable.
    void pollSignalsWhenReadable();
    void deliverDeferred();
    void negotiateQuit();
    // After a pass of the main loop: quits (as the quit command does) when a
    // document window went and none is shown now.
    void quitWithoutDocumentWindows();

    int32 startMode;
    bool startFailed = false;
    bool closing = false;
    // Set by a termination signal: the quit asks the application nothing.
    bool forcedQuit = false;
    bool noEventProcessing = false;
    UApplication* application = nullptr;
    std::vector<std::string> pendingDocuments;
    int signalDescriptor = -1;
    Face face{*this};
    UProgressDialog* disabledBox = nullptr;
    UWindow* exclusive = nullptr;
    bool exclusiveCancelled = false;
    // The pointer hidden through the interface's showCursor.
    bool cursorHidden = false;
    bool activatePlanePending = false;
    int32 planeToActivate = -1;
    bool documentWindowClosed = false;
    // The desktop, when this controller made it.
    class UDesktop* ownDesktop = nullptr;
};
