#pragma once
// The process-wide event handler of the toolkit's platform layer: the shared
// idle timer (a repeating 0.04 s timer on the GUI thread's event loop that
// exists while at least one user holds it), the idle pass it runs, waiting for
// a drag, pumping drawing events during long operations, and turning the
// platform's modifier bits and key codes into the toolkit's.
//
// Key codes are the keyboard's (platform/display/keytranslation.h numbers
// the X keycodes that way); modifier bits are command 0x100, shift 0x200,
// option 0x800, control 0x1000.

#include "base/object/ftypes.h"
#include "base/threads/flock.h"

#include <cstdint>

namespace Platform
{
class Display;
class EventLoop;
struct DisplayEvent;
} // namespace Platform

class UKeyCode;

class UCarbonEventHandler
{
public:
    // Nanoseconds between idle passes.
    static constexpr int64 kIdlePeriod = 40'000'000;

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

    // The idle timer's action: the controller's idle step with the idle-pass
    // flag set (restored afterwards, so that a nested pass leaves it set for
    // the outer one), then the screens kept for the pass are released.
    static void runIdlePass();
    static bool isIdlePassRunning();
    // What releases the screens of an idle pass; installed by the graphics
    // layer.
    using IdleScreensRelease = void (*)();
    static void setIdleScreensRelease(IdleScreensRelease release);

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

private:
    UCarbonEventHandler() = default;
    void installTimer();
    void removeTimer();
    void fire();

    mutable FLock lock{"UCarbonEventHandler"};
    Platform::EventLoop* loop = nullptr;
    uint64_t timer = 0;
    int32 useCount = 0;
};
