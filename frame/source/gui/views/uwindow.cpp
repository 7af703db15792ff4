#include "gui/views/uwindow.h"

#include "gui/views/udragpack.h"

#include "base/guistubs/ucontroller.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "gui/commands/ukeycode.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/guistubs/uapplication.h"
#include "gui/guistubs/udesktop.h"
#include "gui/menus/umenubar.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/display.h"
#include "platform/display/keytranslation.h"
#include "platform/text/textcodec.h"

#include <algorithm>
#include <map>
#include <string>

namespace
{

// The windows of this process by platform window, for the event dispatch.
std::map<uint32, UWindow*>& windowsByPlatform()
{
    static auto* windows = new std::map<uint32, UWindow*>;
    return *windows;
}

Platform::PixelRect pixelRect(const Veltraxon::Rect& r)
{
    return {r.left, r.top, r.getWidth(), r.getHeight()};
}

} // namespace

UWindow::UWindow(const Veltraxon::Rect& frameRect, const char16* text) : UView(frameRect, text)
{
    createPlatformWindow();
}

UWindow::UWindow(const Veltraxon::Rect& frameRect, const char16* text, UWindow* owner)
    : UView(frameRect, text), popupOwner(owner ? owner->getPlatformWindow() : 0), popupWindow(true)
{
    createPlatformWindow();
}

void UWindow::createPlatformWindow()
{
    std::string name;
    Platform::encodeText(Platform::TextEncoding::Utf8, title.text16(), size_t(title.length()), name);
    Platform::WindowOptions options;
    options.popup = popupWindow;
    options.transientFor = popupOwner;
    platformWindow = UPlatformDisplay::get().createWindow(pixelRect(frame), name, options);
    if (platformWindow) windowsByPlatform()[platformWindow] = this;
}

UWindow::UWindow(const Veltraxon::Rect& frameRect, int32 style, const char16* text) : UWindow(frameRect, text)
{
    this->style = style;
}

UWindow::~UWindow()
{
    if (listedInMenus) UMenuBar::windowGone(this);
    if (UDesktop::getActiveWindow() == this) UDesktop::setActiveWindow(nullptr);
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    setMenuBar(nullptr);
    for (UWindow* window : attachedWindows)
    {
        window->host = nullptr;
        window->release();
    }
    // The children go first: they may still ask for the window.
    removeAllViews();
    if (platformWindow)
    {
        windowsByPlatform().erase(platformWindow);
        UPlatformDisplay::get().destroyWindow(platformWindow);
    }
}

Platform::Surface* UWindow::getBackBuffer() const
{
    return platformWindow ? UPlatformDisplay::get().getBackBuffer(platformWindow) : nullptr;
}

UDrawDevice* UWindow::getDrawDevice(Veltraxon::Point&)
{
    if (drawDevice)
    {
        drawDevice->retain();
        return drawDevice;
    }
    // The screen makes itself the window's own device; its first reference
    // is the caller's.
    return new UScreen(this, nullptr);
}

bool UWindow::invalidRect(const Veltraxon::Rect& r)
{
    if (!platformWindow || r.isEmpty()) return false;
    return UPlatformDisplay::get().invalidate(platformWindow, pixelRect(r));
}

bool UWindow::validRect(const Veltraxon::Rect& r)
{
    if (!platformWindow) return false;
    return UPlatformDisplay::get().validate(platformWindow, pixelRect(r));
}

bool UWindow::show()
{
    flags |= kVisible;
    if (shownOnScreen) return true;
    if (!platformWindow || !UPlatformDisplay::get().showWindow(platformWindow)) return false;
    shownOnScreen = true;
    attached(nullptr);
    invalidate();
    // Pop-ups (menus, choosers) are no windows of the windows menu.
    if (!listedInMenus && !popupWindow && !isA("UPopupWindow"))
    {
        listedInMenus = true;
        UMenuBar::windowShown(this);
    }
    return true;
}

bool UWindow::hide()
{
    if (!shownOnScreen) return true;
    removed(nullptr);
    shownOnScreen = false;
    if (platformWindow) UPlatformDisplay::get().hideWindow(platformWindow);
    return true;
}

bool UWindow::setFrameRect(const Veltraxon::Rect& newFrame, bool redraw)
{
    const bool result = UView::setFrameRect(newFrame, redraw);
    if (!platformWindow && !frame.isEmpty()) createPlatformWindow();
    return result;
}

void UWindow::drawArea(const Veltraxon::Rect& area)
{
    updateArea = area;
    {
        // One screen for the whole update, clipped to the area.
        Veltraxon::Point origin;
        UDrawDevice* screen = getDrawDevice(origin);
        {
            UDrawPort port(this);
            port.eraseRect(area);
        }
        draw(area);
        screen->releaseRef();
    }
    updateArea = URect();
}

bool UWindow::updateNow(bool)
{
    if (!platformWindow) return false;
    Platform::Display& display = UPlatformDisplay::get();
    const Platform::UpdateRegion* region = display.getUpdateRegion(platformWindow);
    if (region && !region->isEmpty() && shownOnScreen)
    {
        Platform::PixelRect bounds = region->getBounds();
        Veltraxon::Rect area(bounds.x, bounds.y, bounds.x + bounds.width, bounds.y + bounds.height);
        // The display exposes a window as long as its region is invalid, so a
        // locked window takes the area over and asks for it again on unlock.
        display.validate(platformWindow, bounds);
        if (updateLocked)
        {
            if (lockedArea.isEmpty())
                lockedArea = area;
            else
                lockedArea.join(area);
            return true;
        }
        drawArea(area);
        display.present(platformWindow, bounds);
    }
    stateCache.clipRect = URect(30000, 30000, -30000, -30000);
    return true;
}

void UWindow::setUpdateLocked(bool state)
{
    updateLocked = state;
    if (state || lockedArea.isEmpty()) return;
    invalidRect(lockedArea);
    lockedArea = URect();
}

void UWindow::scrollPixels(const Veltraxon::Rect& r, const Veltraxon::Point& delta)
{
    Platform::Surface* buffer = getBackBuffer();
    if (!buffer) return;
    Veltraxon::Rect source = r;
    source.offset(-delta.x, -delta.y);
    if (!source.bound(r)) return;
    buffer->copyArea(pixelRect(source), delta.x, delta.y);
    source.offset(delta);
    if (shownOnScreen) UPlatformDisplay::get().present(platformWindow, pixelRect(source));
}

void UWindow::handleEvent(const Platform::DisplayEvent& event)
{
    switch (event.kind)
    {
    case Platform::DisplayEventKind::kExpose:
        updateNow(false);
        break;
    case Platform::DisplayEventKind::kDragEnter:
    case Platform::DisplayEventKind::kDragMove:
    case Platform::DisplayEventKind::kDragLeave:
    case Platform::DisplayEventKind::kDrop:
        UDragEvents::handlePlatformEvent(this, event);
        break;
    case Platform::DisplayEventKind::kConfigure:
    {
        const Platform::PixelRect& f = event.area;
        UView::setFrameRect(Veltraxon::Rect(f.x, f.y, f.x + f.width, f.y + f.height), false);
        break;
    }
    case Platform::DisplayEventKind::kMotion:
    case Platform::DisplayEventKind::kButtonPress:
    case Platform::DisplayEventKind::kButtonRelease:
    {
        mousePosition = UPoint(event.x, event.y);
        UController& controller = UController::instance();
        controller.setMousePosition(frame.left + event.x, frame.top + event.y);
        const int32 modifiers = static_cast<int32>(
            UCarbonEventHandler::toToolkitModifiers(Platform::toPlatformModifiers(event.modifiers)));
        controller.setModifiers(modifiers);
        const int32 buttons = UController::clickButtonsFor(event.button, modifiers);
        Veltraxon::Point where(event.x, event.y);
        fromWindowCoords(where);
        if (event.kind == Platform::DisplayEventKind::kButtonPress)
        {
            controller.setMouseButtons(controller.getMouseButtons() | buttons);
            controller.setClickButtons(buttons);
            onMouseDown(where);
        }
        else if (event.kind == Platform::DisplayEventKind::kButtonRelease)
        {
            controller.setMouseButtons(controller.getMouseButtons() & ~buttons);
            onMouseUp(where);
        }
        else
            trackMouse(where);
        break;
    }
    case Platform::DisplayEventKind::kWheel:
        handleWheel(event);
        break;
    case Platform::DisplayEventKind::kKeyPress:
    case Platform::DisplayEventKind::kKeyRelease:
        handleKey(event, event.kind == Platform::DisplayEventKind::kKeyPress);
        break;
    default:
        break;
    }
}

void UWindow::trackMouse(const Veltraxon::Point& where)
{
    UController& controller = UController::instance();
    UView* under = findViewAt(where, true);
    auto* previous = static_cast<UView*>(controller.getMouseView());
    auto local = [&where](UView* view)
    {
        Veltraxon::Point p = where;
        return view->fromWindowCoords(p);
    };
    if (under == previous)
    {
        if (under) under->onMouseMove(local(under));
        return;
    }
    if (previous && previous->getWindow() == this) previous->onMouseLeave(local(previous));
    controller.setMouseView(under);
    if (under) under->onMouseEnter(local(under));
}

void UWindow::handleWheel(const Platform::DisplayEvent& event)
{
    mousePosition = UPoint(event.x, event.y);
    UController::instance().setModifiers(static_cast<int32>(
        UCarbonEventHandler::toToolkitModifiers(Platform::toPlatformModifiers(event.modifiers))));
    Veltraxon::Point where(event.x, event.y);
    fromWindowCoords(where);
    // One message per axis that moved; horizontal movement goes negated.
    for (int axis = 0; axis < 2; ++axis)
    {
        const int32 delta = axis == 0 ? event.wheelY : -event.wheelX;
        if (delta == 0) continue;
        FMessage message("Wheel");
        message.setInt("Distance", delta);
        if (axis == 1) message.setInt("Axis", 2);
        for (UView* view = findViewAt(where, true); view; view = view->getParent())
            if (view->notify(message)) break;
    }
}

void UWindow::handleKey(const Platform::DisplayEvent& event, bool down)
{
    UKeyCode key;
    UCarbonEventHandler::keyFromEvent(event, key);
    UController& controller = UController::instance();
    controller.setModifiers(key.modifiers);
    // Command keys are the menus' key equivalents first.
    if (down && key.character && (key.modifiers & UKeyCode::kCommand))
    {
        UApplication* application = UApplication::current();
        UMenuBar* bar = UController::instance().getMenuBar();
        if (application ? application->handleMenuKey(key) : bar && bar->handleKeyEquivalent(key)) return;
        if (menuBar && menuBar->handleKeyEquivalent(key)) return;
    }
    auto* focus = static_cast<UView*>(controller.getFocusView());
    if (focus && focus->getWindow() == this)
        for (UView* view = focus; view; view = view->getParent())
            if (down ? view->onKeyDown(key) : view->onKeyUp(key)) return;
    if (!down) return;
    constexpr uint8 kTab = 2;
    if (key.virtualKey == kTab && (key.modifiers & ~UKeyCode::kShift) == 0)
        moveFocus((key.modifiers & UKeyCode::kShift) == 0);
}

void UWindow::setFocus(UView* view)
{
    UController& controller = UController::instance();
    if (view)
    {
        if (view->getWindow() == this) controller.setFocusView(view);
        return;
    }
    if (auto* focus = static_cast<UView*>(controller.getFocusView()); focus && focus->getWindow() == this)
        controller.setFocusView(nullptr);
}

bool UWindow::hasFocus(UView* view) const
{
    return view && UController::instance().getFocusView() == view && view->getWindow() == this;
}

bool UWindow::moveFocus(bool forward)
{
    auto* focus = static_cast<UView*>(UController::instance().getFocusView());
    UView* next = nullptr;
    if (focus && focus->getWindow() == this && focus != this)
        next = forward ? findDeepAfter(canTakeFocus, nullptr, focus)
                       : findDeepBefore(canTakeFocus, nullptr, focus);
    if (!next) next = forward ? findFirstFocusable() : findLastFocusable();
    if (!next) return false;
    UController::instance().setFocusView(next);
    return true;
}

UWindow* UWindow::fromPlatformWindow(uint32 id)
{
    auto found = windowsByPlatform().find(id);
    return found == windowsByPlatform().end() ? nullptr : found->second;
}

bool UWindow::dispatchEvent(const Platform::DisplayEvent& event)
{
    auto found = windowsByPlatform().find(event.window);
    if (found == windowsByPlatform().end()) return false;
    found->second->handleEvent(event);
    return true;
}

void UWindow::setMenuBar(UMenuBar* bar)
{
    if (bar == menuBar) return;
    if (bar) bar->retain();
    if (menuBar)
    {
        menuBar->uninstall();
        menuBar->releaseRef();
    }
    menuBar = bar;
    if (menuBar) menuBar->install(this);
}

void UWindow::setTitle(const char16* text)
{
    UView::setTitle(text);
    if (listedInMenus) UMenuBar::windowRetitled(this);
}

void UWindow::moveTo(int32 x, int32 y)
{
    URect moved = frame;
    moved.offset(x - frame.left, y - frame.top);
    setFrameRect(moved, false);
}

void UWindow::addAttachedWindow(UWindow* window)
{
    if (!window || window == this || window->host) return;
    window->host = this;
    attachedWindows.push_back(window);
}

UWindow* UWindow::getAttachedWindow(int32 index) const
{
    if (index < 0 || index >= countAttachedWindows()) return nullptr;
    return attachedWindows[static_cast<size_t>(index)];
}

bool UWindow::close()
{
    if (UWindow* owner = host)
    {
        auto found = std::find(owner->attachedWindows.begin(), owner->attachedWindows.end(), this);
        host = nullptr;
        if (found != owner->attachedWindows.end())
        {
            owner->attachedWindows.erase(found);
            release();
        }
        return true;
    }
    UDesktop::removeWindow(this);
    return true;
}

void UWindow::activate()
{
    UDesktop::setActiveWindow(this);
    bringToFront();
}

bool UWindow::isActive() const
{
    return UDesktop::getActiveWindow() == this;
}

void UWindow::refresh(int32 mode)
{
    refreshes++;
    if (mode == 1) invalidate();
}

bool UWindow::notify(FMessage& message)
{
    if (!message.isMessage("closeWindow")) return UView::notify(message);
    close();
    return true;
}
