#include "gui/windows/upopupwindow.h"

#include "base/containers/cmarray.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ulabel.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/utooltipcollection.h"
#include "platform/display/display.h"

#include <algorithm>
#include <vector>

using namespace Veltraxon;

namespace
{

UPopupWindow* modalPopup = nullptr;
bool outsideClicksSuspended = false;

// The pop-ups whose outside-click rule is installed, oldest first.
std::vector<UPopupWindow*>& livePopups()
{
    static auto* popups = new std::vector<UPopupWindow*>;
    return *popups;
}

void forgetPopup(UPopupWindow* popup)
{
    auto& popups = livePopups();
    popups.erase(std::remove(popups.begin(), popups.end(), popup), popups.end());
}

// Every record of the program's event passes meets the outside-click rule
// before its window does.
const bool filterInstalled = []
{
    UCarbonEventHandler::setEventFilter(&UPopupWindow::filterEvent);
    return true;
}();

URect popupFrame(const URect& frame)
{
    if (frame.getWidth() == 0 || frame.getHeight() == 0) return URect(50, 50, 100, 100);
    return frame;
}

void holdContentView(UWindow& window, UView* view)
{
    if (!view) return;
    const URect inner(0, 0, view->getFrameRect().getWidth(), view->getFrameRect().getHeight());
    view->setFrameRect(inner, false);
    // The window takes the view's size before the view is inside: a view that
    // follows the window's sides would otherwise grow or shrink with it.
    URect outer = window.getFrameRect();
    outer.right = outer.left + inner.right;
    outer.bottom = outer.top + inner.bottom;
    window.setFrameRect(outer, true);
    window.addView(view);
}

} // namespace

UPopupWindow::UPopupWindow(const URect& frame, int32 style, const char16* title)
    : UWindow(popupFrame(frame), style, title)
{
    createNativeWindow();
    updateFrameFromNative();
    URect content;
    updateSizeRect(content);
    listPopup();
    setBackgroundBrush(UScheme::getDefault()->getBrush(19));
}

UPopupWindow::UPopupWindow(const URect& frame, int32 flags) : UWindow(frame, 0, nullptr), popupFlags(flags) {}

UPopupWindow::~UPopupWindow()
{
    if (modalPopup == this) modalPopup = nullptr;
    forgetPopup(this);
    if (popupState & kAutoCloseArmed) registerWithController(false);
}

void UPopupWindow::listPopup()
{
    // The rule needs a platform window to tell clicks inside from outside.
    if (!hasPlatformWindow()) return;
    livePopups().push_back(this);
    // The click that opened the pop-up must not close it.
    Platform::DisplayEvent opening;
    UPlatformDisplay::get().waitForEvent(Platform::eventKindBit(Platform::DisplayEventKind::kButtonPress), 0,
                                         opening, true);
}

void UPopupWindow::deactivate()
{
    if (!(popupState & kCloseOnDeactivate))
    {
        UWindow::deactivate();
        return;
    }
    popupState &= ~kCloseOnDeactivate;
    dispose();
}

void UPopupWindow::dispose()
{
    if (isDisposed() || hasState(kShowing)) return;
    if (modalPopup == this) modalPopup = nullptr;
    addRef();
    forgetPopup(this);
    setAutoClose(0);
    UWindow::dispose();
    release();
}

void UPopupWindow::onIdle(int64 time)
{
    if (popupState & kAutoCloseArmed)
    {
        // Signed 32-bit difference: the counter's wrap neither closes at
        // once nor never.
        const int32 elapsed =
            static_cast<int32>(static_cast<uint32>(time) - static_cast<uint32>(autoCloseStart));
        if (elapsed >= autoCloseDelay)
        {
            dispose();
            return;
        }
    }
    UWindow::onIdle(time);
}

void UPopupWindow::setAutoClose(int32 milliseconds)
{
    if (milliseconds >= 1)
    {
        registerWithController(true);
        popupState |= kAutoCloseArmed;
        autoCloseDelay = milliseconds;
        autoCloseStart = static_cast<int32>(UController::getSystemTime());
    }
    else
    {
        popupState &= ~kAutoCloseArmed;
        registerWithController(false);
    }
}

bool UPopupWindow::runEventPass()
{
    // The event loop's timers go on, as in the main loop: meters, a busy bar
    // and the windows behind keep moving while the pop-up is open.
    const Platform::WaitResult result = UCarbonEventHandler::runModalPass(50'000);
    return result != Platform::WaitResult::kNoInput || (popupState & kAutoCloseArmed);
}

void UPopupWindow::runModal()
{
    if (!hasPlatformWindow() || isDisposed()) return;
    UToolTipCollection::instance().hide();
    modalPopup = this;
    popupState |= kCloseOnDeactivate;
    UController& controller = UController::instance();
    const bool wasInactive = controller.setInactive(false);
    addRef();
    while (modalPopup == this && !isDisposed())
        if (!runEventPass()) break;
    if (modalPopup == this) modalPopup = nullptr;
    if (wasInactive) controller.setInactive(true);
    release();
}

UPopupWindow* UPopupWindow::getModalPopup()
{
    return modalPopup;
}

UPopupWindow* UPopupWindow::getOpenPopup()
{
    if (modalPopup) return modalPopup;
    const auto& popups = livePopups();
    for (auto it = popups.rbegin(); it != popups.rend(); ++it)
        if ((*it)->isVisible() && !(*it)->isDisposed()) return *it;
    return nullptr;
}

void UPopupWindow::setOutsideClickSuspended(bool state)
{
    outsideClicksSuspended = state;
}

bool UPopupWindow::filterEvent(const Platform::DisplayEvent& event)
{
    // The application going to the background deactivates the pop-ups; the
    // record goes on.
    if (event.kind == Platform::DisplayEventKind::kFocusOut &&
        !(event.state & Platform::DisplayEvent::kFocusStaysInApplication))
    {
        for (UPopupWindow* popup : std::vector<UPopupWindow*>(livePopups()))
        {
            if (!popup->isVisible()) continue;
            popup->addRef();
            popup->deactivate();
            popup->release();
        }
        return false;
    }
    if (event.kind != Platform::DisplayEventKind::kButtonPress || outsideClicksSuspended) return false;
    UWindow* clicked = UWindow::fromPlatformWindow(event.window);
    // The tip window is no window of the user's: clicks on it pass.
    if (clicked && clicked == UToolTipCollection::instance().getTipWindow()) return false;
    bool consumed = false;
    for (UPopupWindow* popup : std::vector<UPopupWindow*>(livePopups()))
    {
        if (popup == clicked) return false;
        // A hidden pop-up is not in the user's way.
        if (!popup->isVisible()) continue;
        popup->addRef();
        popup->deactivate();
        popup->release();
        consumed = true;
    }
    return consumed;
}

UPopupWindow* UPopupWindow::showMessage(const char16* text, int32 milliseconds)
{
    CmArray open;
    UDesktop::collectWindows("UPopupWindow", open);
    for (int32 i = 0; i < open.count(); ++i)
        static_cast<UPopupWindow*>(open.at(i))->dispose();

    UScheme* scheme = UScheme::getDefault();
    UFont font(scheme->getFont(6));
    auto* label = new ULabel(URect(0, 0, 10, 10), text);
    const int32 width = font.getStringWidth(text ? text : u"");
    Rect bounds;
    font.getStringRect(text ? text : u"", bounds);
    URect r(0, 0, width + 10, std::max<int32>(bounds.getHeight(), 10));
    label->setFrameRect(URect(5, 0, 5 + width, r.bottom), false);
    r.center(UDesktop::getWorkArea());

    auto* popup = new UPopupWindow(r, 0x80, nullptr);
    popup->setBackgroundBrush(scheme->getBrush(12));
    popup->addView(label);
    // The desktop holds it until it closes.
    UDesktop::addWindow(popup, kPopupPlane);
    popup->show();
    popup->popupState |= kCloseOnDeactivate;
    if (milliseconds > 0) popup->setAutoClose(milliseconds);
    return popup;
}

void UPopupWindow::setContentView(UView* view)
{
    holdContentView(*this, view);
}
