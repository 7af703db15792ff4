#include "base/guistubs/udocwindow.h"

#include "base/guistubs/udesktop.h"

#include <algorithm>

UWindow::UWindow(const URect& frame, int32 style, const char16* titleText) : UView(frame), style(style)
{
    setTitle(titleText);
}

UWindow::~UWindow()
{
    for (UWindow* window : attached)
    {
        window->host = nullptr;
        window->release();
    }
}

void UWindow::moveTo(int32 x, int32 y)
{
    URect frame = getRect();
    frame.right += x - frame.left;
    frame.bottom += y - frame.top;
    frame.left = x;
    frame.top = y;
    setRect(frame);
}

void UWindow::addAttachedWindow(UWindow* window)
{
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
            release();
        }
        return;
    }
    UDesktop::removeWindow(this);
}
