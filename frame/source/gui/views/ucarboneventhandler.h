#pragma once
// The process-wide event handler of the toolkit's platform layer: the shared
// idle timer (a repeating 0.04 s timer on the GUI thread's event loop that
// exists while at least one user holds it; 0.25 s apart through a quiet
// spell, see noteActivity), the idle pass it runs, waiting for
// a drag, pumping drawing events during long operations, and turning the
// platform's modifier bits and key codes into the toolkit's.
//
// Key codes are the keyboard's (platform/display/keytranslation.h numbers
// the X keycodes that way); modifier bits are command 0x100, shift 0x200,
// option 0x800, control 0x1000.

#include "base/object/ftypes.h"
#include "base/threads/flock.h"

#include <atomic>
#include <cstdint>

namespace Platform
{
class Display;
class EventLoop;
struct DisplayEvent;
enum class WaitResult;
} // namespace Platform

class UKeyCode;
class UWindow;
namespace Veltraxon
{
struct Point;
}

class UCarbonEventHandler
{
public:
    // Nanoseconds between idle passes.
    static constexpr int64 kIdlePeriod = 40'000'000;
    // Between the passes of a quiet spell: the idle clients still look at
    // what they poll, but an idle program sleeps most of the time.
    static constexpr int64 kQuietPeriod = 250'000'000;
    // Milliseconds without input, drawing, posted work or a pending message
    // timer after which a spell is quiet.
    static constexpr int64 kQuietAfter = 1000;

    static UCarbonEventHandler& instance();

    // The GUI thread's event loop, not owned; the idle timer lives on it.
    // Setting another loop moves an installed idle timer there.
    void setEventLoop(Platform::EventLoop* loop);
    Platform::EventLoop* getEventLoop() const { return loop; }

    // One more, or one less, user of the idle timer. The first use installs
    // it, the last release removes it. Any thread may count; the timer itself
    // is installed on the loop's thread (the GUI thread) only.
    void acquireTimerUse();
    void releaseTimerUse();
    int32 getTimerUseCount() const;
    bool hasIdleTimer() const;

    // Something happened that the idle clients may follow (an event
    // dispatched, a window drawn, deferred work delivered): passes run a
    // period apart again, the next one at most a period from now. GUI thread.
    static void noteActivity();
    // A message or deferred notice was queued; any thread. A loop sleeping
    // through a quiet spell is woken, and the spell ends.
    static void noteWorkPosted();
    // Whether the passes run a quiet period apart now.
    static bool isQuiet();
    // The names the window layer uses for the same count.
    void retainIdleTimer() { acquireTimerUse(); }
    void releaseIdleTimer() { releaseTimerUse(); }

    // One cycle of the main loop's pump: the first cycle takes one use of the
    // idle timer for good; then waits at most 0.05 s (a quiet period in a
    // quiet spell) for events and timers and hands the events to the windows.
    // Answers what the loop handled.
    int processNextEvent();
    // Whether the first cycle is still to take its use (for tests: set it
    // again).
    static void setTimerPending(bool pending);

    // The one road of a platform record to the program: in run mode 3 only
    // drags (and the windows' own drawing and frames) pass; focus records
    // turn into application activation; the installed filter (the pop-ups'
    // outside-click rule) may take the record; the rest goes to its window.
    // False when nothing took it.
    static bool dispatch(const Platform::DisplayEvent& event);
    // The controller's run mode; 3 reduces the handling as above.
    static void setRunMode(int32 mode);
    static int32 getRunMode();
    using EventFilter = bool (*)(const Platform::DisplayEvent& event);
    static void setEventFilter(EventFilter filter);
    // Whether the application counts as active (focus in one of its windows).
    static bool isApplicationActive();
    // Idle passes run so far; loops that hold the idle timer (modal loops,
    // resize tracking, key waits) keep it moving.
    static int64 getIdlePassCount();

    // Waits until `key` is released: a release of the same virtual key, or
    // of the same letter in either case. Repeats and other keys are dropped;
    // the wait also ends when the keyboard focus leaves our windows or the
    // platform reports the key up (a release delivered elsewhere). The idle
    // pass runs meanwhile. True.
    static bool waitForKeyRelease(const UKeyCode& key);
    // The count of the click being handled, one more when a second press of
    // the primary button follows within the double-click time (the press is
    // then taken off the queue). The time between the presses is the
    // server's where both carry it, so a program that handles the first
    // late neither joins two clicks queued meanwhile nor splits a double
    // click. A count other than 1 is answered as it is.
    static int32 countClicks(int32 clickCount);
    // The server's time of the press being handled; 0 when none is known
    // or no press is being handled.
    static void setPressTime(uint32 serverTime);
    static uint32 getPressTime();
    // Milliseconds between the clicks of a double click: one set here, else
    // the desktop's setting (XSETTINGS), else 400.
    static int32 getDoubleClickTime();
    // 0 or less goes back to the desktop's.
    static void setDoubleClickTime(int32 milliseconds);

    // The application became active or inactive: the controller's inactive
    // mark follows, deactivation hides the tool tip and the shown panels,
    // activation shows those panels again.
    static void applicationActivated(bool active);
    // How the tool tips hide and follow the mouse, installed by the tool tip
    // layer; clicks and menus hide them, pointer motion feeds them.
    using ToolTipHider = void (*)();
    // Answers the hider installed before.
    static ToolTipHider setToolTipHider(ToolTipHider hider);
    using ToolTipTracker = void (*)(UWindow* window, const Veltraxon::Point& where);
    static void setToolTipTracker(ToolTipTracker tracker);
    static void hideToolTip();
    // `where` in the coordinates of `window`.
    static void trackToolTip(UWindow* window, const Veltraxon::Point& where);
    // A quit request: the main loop's negotiation asks the application
    // (canQuit), once, when the pass ends. True.
    static bool requestQuit();

    // One pass of a modal loop that waits on the display itself (a modal
    // dialog's, a pop-up's): waits up to `timeoutMicros` and no longer than
    // the event loop's next timer is due (-1: for the display alone, which
    // answers kNoInput when nothing can come), hands the event that
    // came to its window, fires the due timers as the main loop does, then
    // runs the idle pass unless the idle timer among them ran it. Answers
    // what the wait found.
    static Platform::WaitResult runModalPass(int64 timeoutMicros);

    // The idle timer's action: the controller's idle step with the idle-pass
    // flag set, here and for the screens (restored afterwards, so that a
    // nested pass leaves it set for the outer one), then the screens kept for
    // the pass are released.
    static void runIdlePass();
    static bool isIdlePassRunning();
    // What releases the screens of an idle pass: the screens' own release
    // (UScreen::releaseIdleScreens) unless another is set; answers the one
    // before.
    using IdleScreensRelease = void (*)();
    static IdleScreensRelease setIdleScreensRelease(IdleScreensRelease release);

    // Whether the display has an event waiting.
    static bool hasPendingEvents();
    // Called with the button down: true when the mouse moves for longer than
    // the drag delay ("Drag Delay"), false when the press ends (or another
    // begins) first.
    static bool waitForDrag();
    // Draws what waits to be drawn, waiting briefly for it (getPumpTimeout).
    static void pumpDrawingEvents();
    // Seconds the next pump waits: 0.01 within 10 ms of the last pump, else
    // 0.0005.
    static double getPumpTimeout();

    // Platform modifier bits to the toolkit's: command 4, shift 1, option 2,
    // control 8.
    static uint32 toToolkitModifiers(uint32 platformModifiers);
    // A key as the toolkit sees it. `keyCode` in the key table gives its
    // virtual key alone; else `charCode` (a UCS character, control
    // characters 1 to 26 becoming their letters) is the character, and the
    // virtual key of a digit or letter comes from `layoutCharacter`, the
    // character the keyboard layout gives the key (-1 when the layout cannot
    // be read: `charCode` is used). False when neither results.
    static bool translateKey(uint16 charCode, int32 keyCode, int32 layoutCharacter, uint16& character,
                             uint16& virtualKey);
    // The key of a key record: its key code, its character (Shift and
    // Control applied to the level-0 character) and its modifiers.
    static bool keyFromEvent(const Platform::DisplayEvent& event, UKeyCode& key);

    // The virtual keys a modifier alone gives: shift 54, option 56, command
    // 55 (control none); 0 for other keysyms.
    static uint8 modifierKeyFor(uint32 keysym, uint8& modifierBit);

private:
    UCarbonEventHandler() = default;
    void installTimer(int64 delay);
    void removeTimer();
    void fire();
    // The delay before the next pass, from the time since the last activity.
    int64 nextPassDelay();

    mutable FLock lock{"UCarbonEventHandler"};
    Platform::EventLoop* loop = nullptr;
    uint64_t timer = 0;
    int32 useCount = 0;
    int64 timerDelay = 0;   // the installed timer's
    bool firing = false;    // inside fire(): it arms the next pass itself
    std::atomic<int64> lastActivity{0}; // controller milliseconds; uses may be taken on any thread
    std::atomic<bool> quiet{false};
    std::atomic<bool> workPosted{false};
};

// Inside the idle pass (a modal loop opened from it) the idle timer does not
// fire: this guard installs a private one while it lives, and nothing when
// made outside the pass.
class UNestedIdleTimer
{
public:
    UNestedIdleTimer();
    ~UNestedIdleTimer();
    UNestedIdleTimer(const UNestedIdleTimer&) = delete;
    UNestedIdleTimer& operator=(const UNestedIdleTimer&) = delete;
    bool isInstalled() const { return timer != 0; }

private:
    uint64_t timer = 0;
};
