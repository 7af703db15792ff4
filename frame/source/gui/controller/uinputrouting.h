#pragma once
// Which window input may reach, and what a press asks of the event queue, as
// the view layer and the dialogs ask it. The application framework decides
// these (modal and exclusive windows and the desktop's planes, keyboard
// hooks, focus navigation keys, the double-click test) and installs its
// answers when the library loads (UPlatformController), so that they hold in
// tests that run no main loop too. Without answers every click and key
// reaches its window, no hook sees a key, no window is exclusive and a press
// is no double click.

#include "base/object/ftypes.h"

class IKeyboardHook;
class UKeyCode;
class UWindow;

class UInputRouting
{
public:
    struct Routes
    {
        bool (*takeMouseDown)(UWindow* window) = nullptr;
        bool (*takeMouseUp)(UWindow* window) = nullptr;
        bool (*takeKey)(UWindow* window) = nullptr;
        bool (*dispatchKeyToHooks)(const UKeyCode& key, bool down) = nullptr;
        bool (*handleNavigationKey)(const UKeyCode& key, UWindow* window) = nullptr;
        void (*addKeyboardHook)(IKeyboardHook* hook) = nullptr;
        void (*removeKeyboardHook)(IKeyboardHook* hook) = nullptr;
        bool (*isDoubleClick)() = nullptr;
        // A window left `plane` (see UPlatformController::windowClosed).
        void (*windowClosed)(int32 plane, const UWindow* window) = nullptr;
        // A window (a progress box) takes all input until it leaves again.
        void (*enterExclusiveWindow)(UWindow* window) = nullptr;
        void (*leaveExclusiveWindow)(UWindow* window) = nullptr;
    };

    // Installs the answers; answers the ones before.
    static Routes install(const Routes& routes);

    static bool takeMouseDown(UWindow* window);
    static bool takeMouseUp(UWindow* window);
    static bool takeKey(UWindow* window);
    static bool dispatchKeyToHooks(const UKeyCode& key, bool down);
    static bool handleNavigationKey(const UKeyCode& key, UWindow* window);
    static void addKeyboardHook(IKeyboardHook* hook);
    static void removeKeyboardHook(IKeyboardHook* hook);
    static bool isDoubleClick();
    static void windowClosed(int32 plane, const UWindow* window);
    static void enterExclusiveWindow(UWindow* window);
    static void leaveExclusiveWindow(UWindow* window);
};
