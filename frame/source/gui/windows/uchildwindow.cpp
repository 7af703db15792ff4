#include "gui/windows/uchildwindow.h"

#include "base/messages/fmessage.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"

#include <algorithm>
#include <string>

UChildWindow::UChildWindow(uint64 hostWindow, const Veltraxon::Rect& rect, int32 style, const char16* title)
    : UWindow(rect, style, title, WithoutPlatformWindow()), host(hostWindow)
{
    flags |= kVisible;
    contentSize = UPoint(rect.getWidth(), rect.getHeight());
    attachToHost(rect);
    UDesktop::addWindow(this, UDesktop::kDocumentPlane);
}

UChildWindow::~UChildWindow()
{
    letIdleTimerGo();
    removed(nullptr);
    if (UDesktop::planeContains(UDesktop::kDocumentPlane, this))
    {
        // The plane held the creator's reference, which the last release has
        // just given back: the removal's release must not end the window twice.
        retain();
        retain();
        UDesktop::removeWindow(this);
    }
    // Our window in the host goes with the window base; the host stays.
}

void UChildWindow::attachToHost(const Veltraxon::Rect& rect)
{
    Platform::Display& display = UPlatformDisplay::get();
    hostCompositing = display.isCompositingHost(host);
    int32 hostX = 0, hostY = 0;
    if (!display.getForeignOrigin(host, hostX, hostY)) return;
    Veltraxon::Rect place = rect;
    place.offset(hostX, hostY);
    UView::setFrameRect(place, false);
    Platform::WindowOptions options;
    options.foreignParent = host;
    options.transparent = (getStyle() & kOverlay) != 0;
    std::string name;
    adoptPlatformWindow(
        display.createWindow({place.left, place.top, place.getWidth(), place.getHeight()}, name, options));
    if (!hostCompositing) setStyleBits(kNonCompositing, true);
    URect size;
    updateSizeRect(size);
    updateFrameFromNative();
}

bool UChildWindow::show()
{
    const bool shown = UWindow::show();
    // One use however often it is shown: one hide or the end gives it back.
    if (!idleTimerHeld)
    {
        idleTimerHeld = true;
        UCarbonEventHandler::instance().retainIdleTimer();
    }
    return shown;
}

bool UChildWindow::hide()
{
    const bool hidden = UWindow::hide();
    letIdleTimerGo();
    return hidden;
}

void UChildWindow::dispose()
{
    // The window may be held beyond its dispose, whose last release may also
    // end it: the use goes once the dispose has happened.
    retain();
    UWindow::dispose();
    if (isDisposed()) letIdleTimerGo();
    release();
}

void UChildWindow::letIdleTimerGo()
{
    if (!idleTimerHeld) return;
    idleTimerHeld = false;
    UCarbonEventHandler::instance().releaseIdleTimer();
}

bool UChildWindow::notify(FMessage& message)
{
    if (message.isMessage("WindowInvalidation"))
    {
        invalidate();
        return true;
    }
    return UWindow::notify(message);
}

void UChildWindow::setPosition(const Veltraxon::Point& where)
{
    URect moved = getFrameRect();
    moved.offset(where.x - moved.left, where.y - moved.top);
    setFrameRect(moved, false);
    parentMoved();
}

bool UChildWindow::setContentSize(int32 width, int32 height)
{
    if (width == contentSize.x && height == contentSize.y) return true;
    const URect& frame = getFrameRect();
    setFrameRect(Veltraxon::Rect(frame.left, frame.top, frame.left + std::max(width, 1),
                                 frame.top + std::max(height, 1)),
                 true);
    updateFrameFromNative();
    URect size;
    updateSizeRect(size);
    invalidate();
    contentSize = UPoint(width, height);
    return true;
}

bool UChildWindow::drawBackground(const Veltraxon::Rect& area)
{
    if (!(getStyle() & kOverlay)) return UWindow::drawBackground(area);
    // Nothing of ours where nothing is drawn: the host shows through.
    if (Platform::Surface* buffer = getBackBuffer())
    {
        buffer->flush();
        const int32 left = std::max(area.left, 0), top = std::max(area.top, 0);
        const int32 right = std::min(area.right, buffer->getWidth());
        const int32 bottom = std::min(area.bottom, buffer->getHeight());
        for (int32 y = top; y < bottom; ++y)
            std::fill(buffer->getRow(y) + left, buffer->getRow(y) + std::max(left, right), 0u);
        buffer->markDirty();
    }
    return true;
}
