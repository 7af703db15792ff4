/*
 * Lets a mouse press on a window turn into a resize or a move. handleMouseDown decides: near an
 * edge it enters trackResize, which keeps control until the button is up, the cancel test fires or
 * the window is disposed; otherwise a window with the mover style starts a move. A move spans
 * several calls instead: beginMove sets the moving flag and the grab offset, trackMove works only
 * while the flag is set, and endMove clears it.
 */
#include "gui/windows/uwindowmover.h"

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "base/object/fseam.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/utrackingpass.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <algorithm>

using namespace Veltraxon;

namespace
{

// The program's own until an application installs another.
UWindowMover* theMover = new UWindowMover;
UWindowMover::CancelTest cancelTest = nullptr;

// Keeps the dragged edge within the limits; the opposite edge stays.
void clampEdge(int32& low, int32& high, int32 edge, int32 minimum, int32 maximum)
{
    // std::clamp needs a low bound no greater than the high one, so a maximum below the minimum is
    // raised to it.
    const int32 size = std::clamp(high - low, minimum, std::max(minimum, maximum));
    // With edge -1, low 0, high 300 and limits 100 to 200 the size becomes 200 and low moves to
    // 100. An edge of 0 takes the other branch, so an undragged axis outside its limits is also
    // corrected, at the high side.
    if (edge < 0)
        low = high - size;
    else
        high = low + size;
}

} // namespace

UWindowMover::UWindowMover() = default;

UWindowMover* UWindowMover::getMover()
{
    return theMover;
}

UWindowMover* UWindowMover::setMover(UWindowMover* mover)
{
    // Nothing is deleted or released here; the previous mover goes back to the caller. Null can be
    // installed, which is why USizeHandle tests getMover first.
    UWindowMover* before = theMover;
    theMover = mover;
    return before;
}

bool UWindowMover::isMovingWindow()
{
    return UWindow::isMoverDragging();
}

QUIVRA_OPTIONAL_SEAM(uWindowMoverSetCancelTestSeam, "UWindowMover::setCancelTest", "frame_gui");

void UWindowMover::setCancelTest(CancelTest test)
{
    uWindowMoverSetCancelTestSeam.setInstalled(test != nullptr);
    cancelTest = test;
}

bool UWindowMover::resizableByMover(UWindow* window)
{
    if (hasSystemGrowBox(window)) return false;
    const int32 style = window->getStyle();
    if ((style & kResizable) == 0 || (style & kNoTitleBar) == 0) return false;
    return !window->isZoomed();
}

bool UWindowMover::canResizeAt(UWindow* window, const Point&)
{
    return window && resizableByMover(window);
}

bool UWindowMover::handleMouseDown(UWindow* window)
{
    if (!window || UController::instance().getClickButtons() != 1) return false;
    if (resizableByMover(window))
    {
        Point where;
        getMouse(where);
        where.offset(-window->getFrameRect().left, -window->getFrameRect().top);
        const int32 width = window->getFrameRect().getWidth();
        const int32 height = window->getFrameRect().getHeight();
        // With width 200 and a border of 5, x = 4 gives -1, 5 to 195 give 0 and 196 gives 1. A
        // press in a corner sets both directions.
        const int32 horizontal = where.x < border.x ? -1 : where.x > width - border.x ? 1 : 0;
        const int32 vertical = where.y < border.y ? -1 : where.y > height - border.y ? 1 : 0;
        // Away from the edges both directions are 0 and trackResize refuses at once, so the press
        // can still start a move.
        if (trackResize(window, horizontal, vertical)) return true;
    }
    if (window->getStyle() & kMoverStyle)
    {
        beginMove(window);
        return true;
    }
    return false;
}

void UWindowMover::beginMove(UWindow* window)
{
    if (!window || !isEnabled()) return;
    int32 h = 0;
    int32 v = 0;
    UController::instance().getLastMousePosition(h, v);
    flags |= kMoving;
    // Window origin minus mouse: with the left edge at 100 and the press at 130 the offset is -30,
    // so a mouse at 180 later puts the edge at 150.
    grabOffset = UPoint(window->getFrameRect().left - h, window->getFrameRect().top - v);
    trackMove(window);
}

void UWindowMover::trackMove(UWindow* window)
{
    if (!window || !isMoving()) return;
    int32 h = 0;
    int32 v = 0;
    UController::instance().getMousePosition(h, v);
    UWindow::setMoverDragging(true);
    window->setPosition(Point(h + grabOffset.x, v + grabOffset.y));
    UWindow::setMoverDragging(false);
}

void UWindowMover::endMove(UWindow*)
{
    flags &= ~kMoving;
}

bool UWindowMover::trackResize(UWindow* window, int32 horizontal, int32 vertical)
{
    if (!window || (horizontal == 0 && vertical == 0)) return false;
    // An event pass may close the window: keep it until the loop is done.
    window->addRef();
    // Each pass computes the frame from this start and the total mouse travel, not from the
    // previous frame. Travel lost to the limits therefore never accumulates, and a cancel can put
    // the frame back.
    const URect start = window->getFrameRect();
    URect limits;
    window->getSizeLimits(limits);
    Point startMouse;
    getMouse(startMouse);
    Point last = startMouse;
    window->onSizeStart();

    auto& handler = UCarbonEventHandler::instance();
    // Paired with releaseTimerUse after the loop; leave the loop by break, not by return, or the
    // use stays acquired.
    handler.acquireTimerUse();
    bool cancelled = false;
    while (!window->isDisposed() && isMouseDown())
    {
        if (cancelTest && cancelTest())
        {
            cancelled = true;
            break;
        }
        Point now;
        getMouse(now);
        // A resting mouse needs no new frame, but the pass must still run so that events and idle
        // work go on.
        if (now == last)
        {
            UController::instance().updateModifiers();
            runPass();
            continue;
        }
        URect r = start;
        const int32 dx = now.x - startMouse.x;
        const int32 dy = now.y - startMouse.y;
        if (horizontal < 0) r.left += dx;
        if (horizontal > 0) r.right += dx;
        if (vertical < 0) r.top += dy;
        if (vertical > 0) r.bottom += dy;
        clampEdge(r.left, r.right, horizontal, limits.left, limits.right);
        clampEdge(r.top, r.bottom, vertical, limits.top, limits.bottom);
        window->setFrameRect(r, true);
        last = now;
        runPass();
    }
    handler.releaseTimerUse();
    // A window disposed during a pass gets no further calls except the release that balances
    // addRef.
    if (!window->isDisposed())
    {
        if (cancelled) window->setFrameRect(start, true);
        window->onSizeEnd();
        window->setCursor(static_cast<UCursor*>(nullptr));
    }
    window->release();
    return true;
}

bool UWindowMover::suspend()
{
    // The earlier state is returned so that a caller can resume only what it suspended itself.
    const bool before = isEnabled();
    flags &= ~kEnabled;
    return before;
}

bool UWindowMover::resume()
{
    const bool before = isEnabled();
    flags |= kEnabled;
    return before;
}

bool UWindowMover::isMouseDown()
{
    // The platform's pointer when it can say: a release that went to
    // another program still ends the loop.
    int32_t x = 0, y = 0;
    uint32_t buttons = 0;
    if (UPlatformDisplay::get().queryPointer(x, y, buttons)) return buttons != 0;
    // A display that can never send the release: the press is over.
    return !noInput && UController::instance().getMouseButtons() != 0;
}

void UWindowMover::getMouse(Point& global)
{
    global = UTrackingPass::getMouseOnScreen();
}

void UWindowMover::runPass()
{
    // Drawing and every other record go on, so do the idle passes.
    Platform::DisplayEvent event;
    const Platform::WaitResult result = UPlatformDisplay::get().waitForEvent(~0u, 10'000, event, true);
    // Rewritten on each pass; isMouseDown reads it when the platform cannot report the pointer.
    noInput = result == Platform::WaitResult::kNoInput;
    if (result == Platform::WaitResult::kEvent) UCarbonEventHandler::dispatch(event);
    UCarbonEventHandler::runIdlePass();
}

bool USizeHandle::onMouseDown(const Point&)
{
    if (UWindowMover* mover = UWindowMover::getMover()) mover->trackResize(getWindow(), horizontal, vertical);
    return true;
}
