#include "gui/views/ucarboneventhandler.h"

#include "base/guistubs/ucontroller.h"
#include "gui/commands/ukeycode.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/eventloop.h"
#include "platform/display/keytranslation.h"

namespace
{

bool idlePassRunning = false;
int64 lastPumpTime = 0;
UCarbonEventHandler::IdleScreensRelease idleScreensRelease = nullptr;

struct KeyPair
{
    uint8 virtualKey;
    uint8 keyCode;
};

constexpr KeyPair kKeyTable[] = {
    {1, 51},   {2, 48},   {4, 36},   {5, 113},  {6, 53},   {7, 49},   {9, 119},  {10, 115},
    {11, 123}, {12, 126}, {13, 124}, {14, 125}, {15, 116}, {16, 121}, {18, 105}, {19, 76},
    {23, 114}, {22, 117}, {24, 82},  {25, 83},  {26, 84},  {27, 85},  {28, 86},  {29, 87},
    {30, 88},  {31, 89},  {32, 91},  {33, 92},  {34, 67},  {35, 69},  {37, 78},  {38, 65},
    {39, 75},  {40, 122}, {41, 120}, {42, 99},  {43, 118}, {44, 96},  {45, 97},  {46, 98},
    {47, 100}, {48, 101}, {49, 109}, {50, 103}, {51, 111}, {52, 71},  {57, 81},
};

// A digit or letter (in upper case) as its virtual key; 0 for others.
uint16 virtualKeyOf(int32 c)
{
    if (c >= 'a' && c <= 'z') c -= 0x20;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return static_cast<uint16>((c + 0x50) & 0xFF);
    return 0;
}

constexpr uint32_t kDragKinds = Platform::eventKindBit(Platform::DisplayEventKind::kButtonPress) |
                                Platform::eventKindBit(Platform::DisplayEventKind::kButtonRelease) |
                                Platform::eventKindBit(Platform::DisplayEventKind::kMotion);

} // namespace

UCarbonEventHandler& UCarbonEventHandler::instance()
{
    static UCarbonEventHandler handler;
    return handler;
}

void UCarbonEventHandler::setEventLoop(Platform::EventLoop* newLoop)
{
    FGuard guard(lock);
    if (newLoop == loop) return;
    const bool installed = timer != 0;
    if (installed) removeTimer();
    loop = newLoop;
    if (installed) installTimer();
}

void UCarbonEventHandler::installTimer()
{
    if (!loop || timer) return;
    // Re-armed after each pass rather than repeating on the heap, so that a
    // late pass is not followed at once by the next: passes stay a period apart.
    timer = loop->addTimer(kIdlePeriod, [this] { fire(); });
}

void UCarbonEventHandler::fire()
{
    uint64_t fired;
    {
        FGuard guard(lock);
        fired = timer;
    }
    runIdlePass();
    FGuard guard(lock);
    // Unless the last use went (or went and came back, with a timer of its
    // own) during the pass.
    if (useCount > 0 && timer == fired)
    {
        timer = 0;
        installTimer();
    }
}

void UCarbonEventHandler::removeTimer()
{
    if (loop && timer) loop->cancelTimer(timer);
    timer = 0;
}

void UCarbonEventHandler::acquireTimerUse()
{
    FGuard guard(lock);
    if (++useCount == 1) installTimer();
}

void UCarbonEventHandler::releaseTimerUse()
{
    FGuard guard(lock);
    // An unbalanced release must not leave a count that keeps the next
    // acquire from installing the timer.
    if (useCount <= 0) return;
    if (--useCount == 0) removeTimer();
}

int32 UCarbonEventHandler::getTimerUseCount() const
{
    FGuard guard(lock);
    return useCount;
}

bool UCarbonEventHandler::hasIdleTimer() const
{
    FGuard guard(lock);
    return timer != 0;
}

void UCarbonEventHandler::runIdlePass()
{
    const bool wasRunning = idlePassRunning;
    idlePassRunning = true;
    UController::instance().onIdle(1);
    idlePassRunning = wasRunning;
    if (idleScreensRelease) idleScreensRelease();
}

bool UCarbonEventHandler::isIdlePassRunning()
{
    return idlePassRunning;
}

void UCarbonEventHandler::setIdleScreensRelease(IdleScreensRelease release)
{
    idleScreensRelease = release;
}

bool UCarbonEventHandler::hasPendingEvents()
{
    return UPlatformDisplay::get().hasPendingEvents();
}

bool UCarbonEventHandler::waitForDrag()
{
    UController& controller = UController::instance();
    const int64 start = UController::getSystemTime();
    if (!(controller.getMouseButtons() & 1)) return false;
    const int64 delay = UController::getDragDelay();
    Platform::Display& display = UPlatformDisplay::get();
    int64_t timeout = -1;
    bool dragSeen = false;
    for (;;)
    {
        Platform::DisplayEvent event;
        switch (display.waitForEvent(kDragKinds, timeout, event, false))
        {
        case Platform::WaitResult::kEvent:
        {
            // The press ended, or a new one began: a click.
            if (event.kind != Platform::DisplayEventKind::kMotion) return false;
            const int64 elapsed = UController::getSystemTime() - start;
            if (delay <= 0 || elapsed > delay) return true;
            display.waitForEvent(kDragKinds, 0, event, true);
            dragSeen = true;
            timeout = (delay - elapsed) * 1000;
            break;
        }
        case Platform::WaitResult::kTimeout:
            if (dragSeen) return true;
            break;
        case Platform::WaitResult::kNoInput:
            // Nothing can end the press: it moved, or it stays a click.
            return dragSeen;
        }
    }
}

double UCarbonEventHandler::getPumpTimeout()
{
    return UController::getSystemTime() - lastPumpTime < 10 ? 0.01 : 0.0005;
}

void UCarbonEventHandler::pumpDrawingEvents()
{
    const int64_t timeout = static_cast<int64_t>(getPumpTimeout() * 1e6);
    Platform::DisplayEvent event;
    if (UPlatformDisplay::get().waitForEvent(Platform::eventKindBit(Platform::DisplayEventKind::kExpose),
                                             timeout, event, true) == Platform::WaitResult::kEvent)
        UWindow::dispatchEvent(event);
    lastPumpTime = UController::getSystemTime();
    // The application's redraw hook (controller state 3) does nothing in this
    // program.
}

uint32 UCarbonEventHandler::toToolkitModifiers(uint32 platformModifiers)
{
    return (platformModifiers & Platform::kCommandKeyBit ? UKeyCode::kCommand : 0) +
           (platformModifiers & Platform::kShiftKeyBit ? UKeyCode::kShift : 0) +
           (platformModifiers & Platform::kOptionKeyBit ? UKeyCode::kOption : 0) +
           (platformModifiers & Platform::kControlKeyBit ? UKeyCode::kControl : 0);
}

bool UCarbonEventHandler::translateKey(uint16 charCode, int32 keyCode, int32 layoutCharacter,
                                       uint16& character, uint16& virtualKey)
{
    character = 0;
    virtualKey = 0;
    for (const KeyPair& pair : kKeyTable)
    {
        if (pair.keyCode != keyCode) continue;
        virtualKey = pair.virtualKey;
        return true;
    }
    character = charCode;
    if (charCode >= 1 && charCode <= 26) character = static_cast<uint16>(charCode + 0x60);
    virtualKey = virtualKeyOf(layoutCharacter >= 0 ? layoutCharacter : charCode);
    return character != 0 || virtualKey != 0;
}

bool UCarbonEventHandler::keyFromEvent(const Platform::DisplayEvent& event, UKeyCode& key)
{
    const uint32 modifiers = Platform::toPlatformModifiers(event.modifiers);
    const uint32 layoutCharacter = Platform::keysymToUcs(event.keysym);
    uint32 typed = layoutCharacter;
    if (typed >= 'a' && typed <= 'z')
    {
        if (event.modifiers & Platform::DisplayEvent::kShift) typed -= 0x20;
        if (event.modifiers & Platform::DisplayEvent::kControl) typed &= 0x1F;
    }
    uint16 character = 0, virtualKey = 0;
    const bool known = translateKey(static_cast<uint16>(typed > 0xFFFF ? 0 : typed),
                                    Platform::keyCodeForX11Keycode(event.keycode),
                                    static_cast<int32>(layoutCharacter), character, virtualKey);
    key = UKeyCode(static_cast<char16>(character), static_cast<uint8>(virtualKey),
                   static_cast<uint8>(toToolkitModifiers(modifiers)));
    return known;
}
