/*
 * Forwards input questions from the view layer to function pointers held in one process-wide
 * table. Each call tests its own pointer, so a partly filled table works and a missing route falls
 * back to a fixed answer. Installing swaps the whole table and hands back the old one, which lets
 * a caller restore it later.
 */
#include "gui/controller/uinputrouting.h"

#include "base/object/fseam.h"

namespace
{
// Constant initialisation leaves all pointers null before any dynamic initialiser runs, so routes
// installed while the library loads are not overwritten afterwards.
constinit UInputRouting::Routes inputRoutes;
} // namespace

QUIVRA_SEAM(inputRoutingSeam, "UInputRouting::install", "frame_gui");

UInputRouting::Routes UInputRouting::install(const Routes& routes)
{
    // The mouse-down route alone stands for the whole table here: installing a default Routes
    // reports the seam as not installed.
    inputRoutingSeam.setInstalled(routes.takeMouseDown != nullptr);
    const Routes before = inputRoutes;
    inputRoutes = routes;
    return before;
}

bool UInputRouting::takeMouseDown(UWindow* window)
{
    // Without a route any window takes the press, but null is still refused.
    return inputRoutes.takeMouseDown ? inputRoutes.takeMouseDown(window) : window != nullptr;
}

bool UInputRouting::takeMouseUp(UWindow* window)
{
    return inputRoutes.takeMouseUp ? inputRoutes.takeMouseUp(window) : window != nullptr;
}

bool UInputRouting::takeKey(UWindow* window)
{
    return inputRoutes.takeKey ? inputRoutes.takeKey(window) : window != nullptr;
}

bool UInputRouting::dispatchKeyToHooks(const UKeyCode& key, bool down)
{
    // False means either no route or a route that declined; the caller cannot tell which.
    return inputRoutes.dispatchKeyToHooks && inputRoutes.dispatchKeyToHooks(key, down);
}

bool UInputRouting::handleNavigationKey(const UKeyCode& key, UWindow* window)
{
    return inputRoutes.handleNavigationKey && inputRoutes.handleNavigationKey(key, window);
}

void UInputRouting::addKeyboardHook(IKeyboardHook* hook)
{
    if (inputRoutes.addKeyboardHook) inputRoutes.addKeyboardHook(hook);
}

void UInputRouting::removeKeyboardHook(IKeyboardHook* hook)
{
    if (inputRoutes.removeKeyboardHook) inputRoutes.removeKeyboardHook(hook);
}

bool UInputRouting::isDoubleClick()
{
    return inputRoutes.isDoubleClick && inputRoutes.isDoubleClick();
}

void UInputRouting::windowClosed(int32 plane, const UWindow* window)
{
    if (inputRoutes.windowClosed) inputRoutes.windowClosed(plane, window);
}

void UInputRouting::enterExclusiveWindow(UWindow* window)
{
    if (inputRoutes.enterExclusiveWindow) inputRoutes.enterExclusiveWindow(window);
}

void UInputRouting::leaveExclusiveWindow(UWindow* window)
{
    if (inputRoutes.leaveExclusiveWindow) inputRoutes.leaveExclusiveWindow(window);
}
