#include "gui/views/ucarboneventhandler.h"
#include "base/object/fseam.h"
#include "gui/windows/udesktop.h"

#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/uwindow.h"
#include "gui/windows/utimer.h"
#include "platform/display/eventloop.h"
#include "platform/display/keytranslation.h"
#include "platform/text/textcodec.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{

bool eventIdlePassRunning = false;
int64 lastPumpTime = 0;
bool timerPending = true;
int32 doubleClickTime = 0; // 0: the desktop's
uint32 handledPressTime = 0;
int32 runMode = 0;
bool applicationActive = true;
int64 idlePasses = 0;
UCarbonEventHandler::EventFilter eventFilter = nullptr;
UCarbonEventHandler::ToolTipHider toolTipHider = nullptr;
UCarbonEventHandler::ToolTipTracker toolTipTracker = nullptr;
// The graphics layer keeps the screens a pass made; the pass lets them go.
UCarbonEventHandler::IdleScreensRelease idleScreensRelease = &UScreen::releaseIdleScreens;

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

// The first character of UTF-8 text; 0 when there is none, it is broken or
// lies beyond the 16-bit characters of a key.
uint32 firstCharacter(const std::string& text)
{
    std::u16string units;
    if (text.empty() ||
        !Platform::decodeText(Platform::TextEncoding::Utf8, text.data(), text.size(), units) ||
        units.empty() || (units[0] >= 0xD800 && units[0] < 0xE000))
        return 0;
    return units[0];
}

constexpr uint32_t kDragKinds = Platform::eventKindBit(Platform::DisplayEventKind::kButtonPress) |
                                Platform::eventKindBit(Platform::DisplayEventKind::kButtonRelease) |
                                Platform::eventKindBit(Platform::DisplayEventKind::kMotion);

// The controller sits below the views: work posted to it reaches the quiet
// loop through this hook.
const bool workPostedHookInstalled = []
{
    UController::setWorkPostedHook(&UCarbonEventHandler::noteWorkPosted);
    return true;
}();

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
    removeTimer();
    loop = newLoop;
    // Uses taken while there was no loop (or on the last one) wait for their
    // timer until a loop comes.
    if (useCount > 0)
    {
        // A fresh timer starts busy: what was posted before it counts from now.
        lastActivity.store(UController::getSystemTime());
        quiet.store(false);
        workPosted.store(false);
        installTimer(kIdlePeriod);
    }
}

void UCarbonEventHandler::installTimer(int64 delay)
{
    if (!loop || timer) return;
    // Re-armed after each pass rather than repeating on the heap, so that a
    // late pass is not followed at once by the next: passes stay a period apart.
    timerDelay = delay;
    timer = loop->addTimer(delay, [this] { fire(); });
}

int64 UCarbonEventHandler::nextPassDelay()
{
    const int64 now = UController::getSystemTime();
    // A message timer is due at a time of its own, which a quiet pass could
    // miss by most of a quiet period.
    if (workPosted.exchange(false) || UMessageTimer::countPending() > 0) lastActivity.store(now);
    const bool calm = now - lastActivity.load() >= kQuietAfter;
    quiet.store(calm);
    return calm ? kQuietPeriod : kIdlePeriod;
}

void UCarbonEventHandler::fire()
{
    uint64_t fired;
    {
        FGuard guard(lock);
        fired = timer;
        firing = true;
    }
    runIdlePass();
    FGuard guard(lock);
    firing = false;
    // Unless the last use went (or went and came back, with a timer of its
    // own) during the pass.
    if (useCount > 0 && timer == fired)
    {
        timer = 0;
        installTimer(nextPassDelay());
    }
}

void UCarbonEventHandler::removeTimer()
{
    if (loop && timer) loop->cancelTimer(timer);
    timer = 0;
}

void UCarbonEventHandler::noteActivity()
{
    UCarbonEventHandler& handler = instance();
    handler.lastActivity.store(UController::getSystemTime());
    if (!handler.quiet.exchange(false)) return;
    FGuard guard(handler.lock);
    // The pass due a quiet period away comes a busy one from now instead; a
    // pass running now arms the next one itself.
    if (handler.timer && !handler.firing && handler.timerDelay > kIdlePeriod)
    {
        handler.removeTimer();
        handler.installTimer(kIdlePeriod);
    }
}

void UCarbonEventHandler::noteWorkPosted()
{
    UCarbonEventHandler& handler = instance();
    handler.workPosted.store(true);
    if (!handler.quiet.load()) return;
    FGuard guard(handler.lock);
    if (handler.loop) handler.loop->wake();
}

bool UCarbonEventHandler::isQuiet()
{
    return instance().quiet.load();
}

void UCarbonEventHandler::acquireTimerUse()
{
    FGuard guard(lock);
    if (++useCount == 1)
    {
        // A fresh timer starts busy: what was posted before it counts from now.
        lastActivity.store(UController::getSystemTime());
        quiet.store(false);
        workPosted.store(false);
        installTimer(kIdlePeriod);
    }
}

void UCarbonEventHandler::releaseTimerUse()
{
    FGuard guard(lock);
    // An unbalanced release must not leave a count that keeps the next
    // acquire from installing the timer.
    if (useCount <= 0) return;
    if (--useCount == 0)
    {
        removeTimer();
        quiet.store(false);
    }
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
    const bool wasRunning = eventIdlePassRunning;
    eventIdlePassRunning = true;
    // Screens made in the pass stay until it ends: one context per window.
    UScreen::setIdlePassRunning(true);
    idlePasses++;
    UController::instance().onIdle(1);
    eventIdlePassRunning = wasRunning;
    UScreen::setIdlePassRunning(wasRunning);
    if (idleScreensRelease) idleScreensRelease();
}

Platform::WaitResult UCarbonEventHandler::runModalPass(int64 timeoutMicros)
{
    Platform::Display& display = UPlatformDisplay::get();
    Platform::EventLoop* eventLoop = instance().getEventLoop();
    // The loop's timers (a default button's pulse, a busy bar, the meters of
    // the windows behind) go on as in the main loop: the wait ends when the
    // next one is due, rounded up so that it is due then. Without a limit the
    // display alone decides: headless, that nothing more can come.
    int64 wait = timeoutMicros;
    if (eventLoop && timeoutMicros != -1)
        if (const int64 due = eventLoop->getTimeToNextTimer(); due >= 0)
            wait = std::min<int64>(wait, (due + 999) / 1000);
    Platform::DisplayEvent event;
    const Platform::WaitResult result = display.waitForEvent(~0u, wait, event, true);
    if (result == Platform::WaitResult::kEvent) dispatch(event);
    const int64 passes = idlePasses;
    if (eventLoop) eventLoop->fireDueTimers();
    // The idle timer among them ran this pass's idle pass already.
    if (idlePasses == passes) runIdlePass();
    return result;
}

bool UCarbonEventHandler::isIdlePassRunning()
{
    return eventIdlePassRunning;
}

QUIVRA_OPTIONAL_SEAM(uCarbonEventHandlerSetIdleScreensReleaseSeam,
                     "UCarbonEventHandler::setIdleScreensRelease", "frame_gui");

UCarbonEventHandler::IdleScreensRelease UCarbonEventHandler::setIdleScreensRelease(IdleScreensRelease release)
{
    uCarbonEventHandlerSetIdleScreensReleaseSeam.setInstalled(release != nullptr);
    IdleScreensRelease before = idleScreensRelease;
    idleScreensRelease = release;
    return before;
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
    uint32 modifiers = Platform::toPlatformModifiers(event.modifiers);
    const uint32 layoutCharacter = Platform::keysymToUcs(event.keysym);
    // The character is what the layout types with the held Shift and level
    // keys (Shift+1 types '!'); the key's place at level 0 names the virtual
    // key, so key commands on digits and letters stay where they are.
    const uint32 levelled = Platform::keysymToUcs(event.typedKeysym);
    uint32 typed = levelled != 0 ? levelled : layoutCharacter;
    if (layoutCharacter >= 'a' && layoutCharacter <= 'z')
    {
        if (levelled == 0 && (event.modifiers & Platform::DisplayEvent::kShift)) typed -= 0x20;
        if (event.modifiers & Platform::DisplayEvent::kControl) typed &= 0x1F;
    }
    // What the input method composed (a dead key's accent on the letter) is
    // the character; the key's own place still names the virtual key.
    if (const uint32 composed = firstCharacter(event.text)) typed = composed;
    uint16 character = 0, virtualKey = 0;
    const bool known = translateKey(static_cast<uint16>(typed > 0xFFFF ? 0 : typed),
                                    Platform::keyCodeForX11Keycode(event.keycode),
                                    static_cast<int32>(layoutCharacter), character, virtualKey);
    // On a sign key (no letter or digit) the Shift that chose the sign is
    // spent on it: Ctrl with the layout's '+' is Command-'+' wherever the
    // layout puts it. Letters and digits keep Shift, which their commands use.
    if (virtualKey == 0 && character != 0 && character != layoutCharacter && levelled != 0 &&
        (event.modifiers & Platform::DisplayEvent::kShift))
        modifiers &= ~Platform::kShiftKeyBit;
    key = UKeyCode(static_cast<char16>(character), static_cast<uint8>(virtualKey),
                   static_cast<uint8>(toToolkitModifiers(modifiers)));
    return known;
}

int UCarbonEventHandler::processNextEvent()
{
    if (timerPending)
    {
        timerPending = false;
        retainIdleTimer();
    }
    if (!loop) return 0;
    // The idle timer bounds the wait as well; a quiet spell waits for it.
    const int wait = quiet.load() ? int(kQuietPeriod / 1'000'000) : 50;
    const int handled = loop->runOnce(wait, [](const Platform::DisplayEvent& event) { dispatch(event); });
    // Work queued meanwhile (the main loop delivers it next) ends a quiet spell.
    if (workPosted.exchange(false)) noteActivity();
    return handled;
}

bool UCarbonEventHandler::dispatch(const Platform::DisplayEvent& event)
{
    using Kind = Platform::DisplayEventKind;
    noteActivity();
    if (runMode == 3)
    {
        switch (event.kind)
        {
        case Kind::kDragEnter:
        case Kind::kDragMove:
        case Kind::kDragLeave:
        case Kind::kDrop:
        case Kind::kExpose:
        case Kind::kConfigure:
            break;
        default:
            return false;
        }
    }
    if (event.kind == Kind::kScreensChanged)
    {
        UDesktop::screensChanged();
        return true;
    }
    if (event.kind == Kind::kFocusIn && !applicationActive) applicationActivated(true);
    if (eventFilter && eventFilter(event)) return true;
    const bool delivered = UWindow::dispatchEvent(event);
    if (event.kind == Kind::kFocusOut && !(event.state & Platform::DisplayEvent::kFocusStaysInApplication) &&
        applicationActive)
        applicationActivated(false);
    return delivered;
}

void UCarbonEventHandler::setRunMode(int32 mode)
{
    runMode = mode;
}

int32 UCarbonEventHandler::getRunMode()
{
    return runMode;
}

QUIVRA_OPTIONAL_SEAM(uCarbonEventHandlerSetEventFilterSeam, "UCarbonEventHandler::setEventFilter",
                     "frame_gui");

void UCarbonEventHandler::setEventFilter(EventFilter filter)
{
    uCarbonEventHandlerSetEventFilterSeam.setInstalled(filter != nullptr);
    eventFilter = filter;
}

bool UCarbonEventHandler::isApplicationActive()
{
    return applicationActive;
}

int64 UCarbonEventHandler::getIdlePassCount()
{
    return idlePasses;
}

void UCarbonEventHandler::setTimerPending(bool pending)
{
    timerPending = pending;
}

bool UCarbonEventHandler::waitForKeyRelease(const UKeyCode& key)
{
    UCarbonEventHandler& handler = instance();
    handler.retainIdleTimer();
    Platform::Display& display = UPlatformDisplay::get();
    constexpr uint32 kKeys = Platform::eventKindBit(Platform::DisplayEventKind::kKeyRelease) |
                             Platform::eventKindBit(Platform::DisplayEventKind::kKeyPress);
    auto upper = [](char16 c) { return c >= 'a' && c <= 'z' ? char16(c - 0x20) : c; };
    uint32 heldKeycode = 0;
    for (bool done = false; !done;)
    {
        Platform::DisplayEvent event;
        switch (display.waitForEvent(kKeys, 40'000, event, true))
        {
        case Platform::WaitResult::kEvent:
        {
            if (event.kind == Platform::DisplayEventKind::kKeyPress)
            {
                heldKeycode = event.keycode; // a repeat: dropped
                break;
            }
            UKeyCode released;
            if (!keyFromEvent(event, released)) break;
            if ((released.virtualKey != 0 && released.virtualKey == key.virtualKey) ||
                (released.character != 0 && upper(released.character) == upper(key.character)))
                done = true;
            break;
        }
        case Platform::WaitResult::kTimeout:
            runIdlePass();
            // A release that went to another window never comes here.
            if (!display.hasKeyboardFocus() ||
                !(heldKeycode ? display.isKeyDown(heldKeycode) : display.isAnyKeyDown()))
                done = true;
            break;
        case Platform::WaitResult::kNoInput:
            done = true; // nothing can release it
            break;
        }
    }
    handler.releaseIdleTimer();
    return true;
}

int32 UCarbonEventHandler::countClicks(int32 clickCount)
{
    if (clickCount != 1) return clickCount;
    Platform::Display& display = UPlatformDisplay::get();
    const int64_t wait = int64_t(getDoubleClickTime()) * 1000;
    Platform::DisplayEvent event;
    constexpr uint32 kUpOrMove = Platform::eventKindBit(Platform::DisplayEventKind::kButtonRelease) |
                                 Platform::eventKindBit(Platform::DisplayEventKind::kMotion);
    if (display.waitForEvent(kUpOrMove, wait, event, false) != Platform::WaitResult::kEvent ||
        event.kind != Platform::DisplayEventKind::kButtonRelease)
        return clickCount;
    constexpr uint32 kDownOrMove = Platform::eventKindBit(Platform::DisplayEventKind::kButtonPress) |
                                   Platform::eventKindBit(Platform::DisplayEventKind::kMotion);
    // The release stays queued: look past it for the next press.
    if (display.waitForEvent(kDownOrMove, wait, event, false) != Platform::WaitResult::kEvent ||
        event.kind != Platform::DisplayEventKind::kButtonPress || event.button != 1)
        return clickCount;
    // Unsigned: the server's clock wraps.
    if (handledPressTime != 0 && event.time != 0 &&
        event.time - handledPressTime > static_cast<uint32>(getDoubleClickTime()))
        return clickCount;
    display.waitForEvent(Platform::eventKindBit(Platform::DisplayEventKind::kButtonPress), 0, event, true);
    return clickCount + 1;
}

void UCarbonEventHandler::setPressTime(uint32 serverTime)
{
    handledPressTime = serverTime;
}

uint32 UCarbonEventHandler::getPressTime()
{
    return handledPressTime;
}

int32 UCarbonEventHandler::getDoubleClickTime()
{
    if (doubleClickTime > 0) return doubleClickTime;
    if (const int32 desktop = UPlatformDisplay::get().getDoubleClickTime(); desktop > 0) return desktop;
    return 400;
}

void UCarbonEventHandler::setDoubleClickTime(int32 milliseconds)
{
    doubleClickTime = milliseconds > 0 ? milliseconds : 0;
}

void UCarbonEventHandler::applicationActivated(bool active)
{
    UController& controller = UController::instance();
    if (active != applicationActive)
    {
        // A control pressed when another program comes to the front would
        // stay pressed: the view that follows the mouse hears that it left
        // and that the button went up.
        if (auto* tracking = static_cast<UView*>(controller.getMouseView()))
        {
            const Veltraxon::Point origin(0, 0);
            tracking->onMouseLeave(origin);
            if (!tracking->isA("UBmpTextButton")) tracking->onMouseUp(origin);
        }
        // No view keeps the focus while another program is in front; it
        // comes back when the application does, if it is still shown.
        if (!active)
            controller.saveFocus();
        else if (auto* saved = static_cast<UView*>(controller.takeSavedFocusView());
                 saved && saved->isVisible())
            controller.setFocusView(saved);
    }
    applicationActive = active;
    controller.setInactive(!active);
    if (!active) hideToolTip();
    // Panels are hidden while another program is in front.
    std::vector<UWindow*> windows;
    UWindow::collectAll(windows);
    for (UWindow* window : windows)
    {
        if (!window->isA("UPanel") || window->isDisposed()) continue;
        if (!active && window->isVisible())
        {
            window->setHiddenOnSuspend(true);
            window->hide();
        }
        else if (active && window->isHiddenOnSuspend())
        {
            window->setHiddenOnSuspend(false);
            window->show();
        }
    }
}

void UCarbonEventHandler::hideToolTip()
{
    if (toolTipHider) toolTipHider();
}

void UCarbonEventHandler::trackToolTip(UWindow* window, const Veltraxon::Point& where)
{
    if (toolTipTracker) toolTipTracker(window, where);
}

QUIVRA_SEAM(uCarbonEventHandlerSetToolTipTrackerSeam, "UCarbonEventHandler::setToolTipTracker", "frame_gui");

void UCarbonEventHandler::setToolTipTracker(ToolTipTracker tracker)
{
    uCarbonEventHandlerSetToolTipTrackerSeam.setInstalled(tracker != nullptr);
    toolTipTracker = tracker;
}

bool UCarbonEventHandler::requestQuit()
{
    UController::instance().setQuitRequested(true);
    return true;
}

uint8 UCarbonEventHandler::modifierKeyFor(uint32 keysym, uint8& modifierBit)
{
    switch (keysym)
    {
    case 0xFFE1: // Shift_L
    case 0xFFE2:
        modifierBit = UKeyCode::kShift;
        return 54;
    case 0xFFE9: // Alt_L
    case 0xFFEA:
        modifierBit = UKeyCode::kOption;
        return 56;
    case 0xFFE3: // Control_L: the command key here
    case 0xFFE4:
        modifierBit = UKeyCode::kCommand;
        return 55;
    default:
        modifierBit = 0;
        return 0;
    }
}

UNestedIdleTimer::UNestedIdleTimer()
{
    Platform::EventLoop* loop = UCarbonEventHandler::instance().getEventLoop();
    if (!loop || !UCarbonEventHandler::isIdlePassRunning()) return;
    timer = loop->addTimer(
        UCarbonEventHandler::kIdlePeriod, [] { UCarbonEventHandler::runIdlePass(); },
        UCarbonEventHandler::kIdlePeriod);
}

UNestedIdleTimer::~UNestedIdleTimer()
{
    if (!timer) return;
    if (Platform::EventLoop* loop = UCarbonEventHandler::instance().getEventLoop()) loop->cancelTimer(timer);
}

namespace
{

// The idle pass's look at the pointer. The server reports motion over our
// own windows only, so a view that follows the mouse learns here that the
// pointer went off its window (to the desktop or another program). A held
// button keeps the view: it is tracking a drag. The pointer is where the
// records last put it (the leaving of a window among them): a pass asks the
// server nothing, so an idle program sends it no request. Every pass looks:
// a pointer that went in and came out between two passes may stand where an
// earlier pass saw it, and the view it left must still hear of it.
void followMouse()
{
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    if (!UPlatformDisplay::get().lastSeenPointer(x, y, buttons)) return;
    UController& controller = UController::instance();
    auto* tracking = static_cast<UView*>(controller.getMouseView());
    if (!tracking || buttons) return;
    UWindow* window = tracking->getWindow();
    if (window && window->isVisible() && window->getFrameRect().pointInside(Veltraxon::Point(x, y))) return;
    controller.setMouseView(nullptr);
    Veltraxon::Point where(x, y);
    tracking->globalToLocal(where);
    tracking->onMouseLeave(where);
}

const bool mouseFollowInstalled = (UController::setMouseFollowHook(&followMouse), true);

// Every modal loop holds a nested idle timer, so that a dialog opened from
// inside the idle pass (meters, the transport display) keeps the passes going.
const bool modalScopeInstalled = []
{
    UController::ModalScopeHooks hooks;
    hooks.enter = []() -> void* { return new UNestedIdleTimer; };
    hooks.leave = [](void* scope) { delete static_cast<UNestedIdleTimer*>(scope); };
    UController::setModalScopeHooks(hooks);
    return true;
}();

} // namespace

QUIVRA_SEAM(uCarbonEventHandlerSetToolTipHiderSeam, "UCarbonEventHandler::setToolTipHider", "frame_gui");

UCarbonEventHandler::ToolTipHider UCarbonEventHandler::setToolTipHider(ToolTipHider hider)
{
    uCarbonEventHandlerSetToolTipHiderSeam.setInstalled(hider != nullptr);
    return std::exchange(toolTipHider, hider);
}
