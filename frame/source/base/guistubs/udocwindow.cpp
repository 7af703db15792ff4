/*
 * Implements window ownership, closing and update locking. A window is held either by the desktop
 * or by its host's attached list, and close() gives up that one reference. Popup sizing and the
 * update lock build on the same window state.
 */
#include "base/guistubs/udocwindow.h"

#include "base/guistubs/udesktop.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"

#include <algorithm>

UWindow::UWindow(const URect& frame, int32 style, const char16* titleText) : UView(frame), style(style)
{
    setTitle(titleText);
}

UWindow::~UWindow()
{
    changed(2);
    if (UDesktop::getActiveWindow() == this) UDesktop::setActiveWindow(nullptr);
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    for (UWindow* window : attached)
    {
        // An attached window may outlive this one through other references, so its host pointer is
        // cleared before release.
        window->host = nullptr;
        window->release();
    }
}

void UWindow::moveTo(int32 x, int32 y)
{
    URect frame = getRect();
    // The far sides shift first, while the old left and top are still known: left 10, right 110
    // moved to x 30 gives right 130.
    frame.right += x - frame.left;
    frame.bottom += y - frame.top;
    frame.left = x;
    frame.top = y;
    setRect(frame);
}

void UWindow::addAttachedWindow(UWindow* window)
{
    // A window can have only one host; the list takes over the caller's reference without adding
    // one.
    if (!window || window == this || window->host) return;
    window->host = this;
    attached.push_back(window);
}

UWindow* UWindow::getAttachedWindow(int32 index) const
{
    if (index < 0 || index >= countAttachedWindows()) return nullptr;
    return attached[static_cast<size_t>(index)];
}

void UWindow::close()
{
    if (UWindow* owner = host)
    {
        auto found = std::find(owner->attached.begin(), owner->attached.end(), this);
        host = nullptr;
        if (found != owner->attached.end())
        {
            owner->attached.erase(found);
            // May destroy this window, so it comes after the list entry is gone and no member is
            // used afterwards.
            release();
        }
        return;
    }
    UDesktop::removeWindow(this);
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

bool UWindow::notify(FMessage& message)
{
    if (!message.isMessage("closeWindow")) return UView::notify(message);
    close();
    return true;
}

void UPopupWindow::setContentView(UView* view)
{
    if (!view) return;
    URect inner{0, 0, view->getWidth(), view->getHeight()};
    view->setRect(inner);
    addView(view);
    URect frame = getRect();
    // A 200 by 80 view in a window at 50, 20 gives right 250 and bottom 100.
    frame.right = frame.left + inner.right;
    frame.bottom = frame.top + inner.bottom;
    setRect(frame);
}

UWindowUpdateLock::UWindowUpdateLock(UView* view, bool invalidate)
    : view(view), window(view ? view->getWindow() : nullptr), invalidateView(invalidate)
{
    if (!window) return;
    // Remembering the state lets locks nest: an inner lock restores locked, the outer one restores
    // unlocked.
    previous = window->isUpdateLocked();
    window->setUpdateLocked(true);
}

UWindowUpdateLock::~UWindowUpdateLock()
{
    if (window) window->setUpdateLocked(previous);
    // Comes after the state is restored, so this lock no longer holds back the redraw.
    if (invalidateView && view) view->invalidate();
}
