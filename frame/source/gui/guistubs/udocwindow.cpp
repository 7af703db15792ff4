#include "gui/guistubs/udocwindow.h"

void UPopupWindow::setContentView(UView* view)
{
    if (!view) return;
    const URect inner(0, 0, view->getFrameRect().getWidth(), view->getFrameRect().getHeight());
    view->setFrameRect(inner, false);
    addView(view);
    URect outer = getFrameRect();
    outer.right = outer.left + inner.right;
    outer.bottom = outer.top + inner.bottom;
    setFrameRect(outer, true);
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
