#include "gui/guistubs/udocwindow.h"

void UPopupWindow::setContentView(UView* view)
{
    if (!view) return;
    const URect inner(0, 0, view->getFrameRect().getWidth(), view->getFrameRect().getHeight());
    view->setFrameRect(inner, false);
    // The window takes the view's size before the view is inside: a view that
    // follows the window's sides would otherwise grow or shrink with it.
    URect outer = getFrameRect();
    outer.right = outer.left + inner.right;
    outer.bottom = outer.top + inner.bottom;
    setFrameRect(outer, true);
    addView(view);
}

UWindowUpdateLock::UWindowUpdateLock(UView* view, bool invalidate)
    : view(view), window(view ? view->getWindow() : nullptr), invalidateView(invalidate)
{
    if (!window) return;
    previous = window->isUpdateLocked();
    window->setUpdateLocked(true);
}

UWindowUpdateLock::~UWindowUpdateLock()
{
    if (window) window->setUpdateLocked(previous);
    if (invalidateView && view) view->invalidate();
}
