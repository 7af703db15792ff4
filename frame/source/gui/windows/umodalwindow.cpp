#include "gui/windows/umodalwindow.h"

#include "base/object/fseam.h"

namespace
{

UModalWindow::Runner modalRunner = nullptr;

void modalWindowHoldView(UWindow& window, UView* view)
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

void UModalWindow::setContentView(UView* view)
{
    modalWindowHoldView(*this, view);
}

void UModalWindow::runModal()
{
    show();
    if (modalRunner) modalRunner(*this);
    hide();
}

QUIVRA_SEAM(uModalWindowSetRunnerSeam, "UModalWindow::setRunner", "frame_gui");

UModalWindow::Runner UModalWindow::setRunner(Runner runner)
{
    uModalWindowSetRunnerSeam.setInstalled(runner != nullptr);
    Runner before = modalRunner;
    modalRunner = runner;
    return before;
}
