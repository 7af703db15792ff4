#pragma once
// The desktop, standing in until the GUI layer exists: the program's list of
// top-level windows. Windows attached to another window are found through
// their host, so a search sees every open window.

#include "base/guistubs/udrawport.h"

class CmContainer;
class CmObject;
class UWindow;

class UDesktop
{
public:
    // Takes over the window (null, or a window already there, is ignored).
    static void addWindow(UWindow* window);
    // Takes the window off and gives back the desktop's reference; false when
    // it was not there.
    static bool removeWindow(UWindow* window);
    static int32 countWindows();
    // Null outside 0..count - 1.
    static UWindow* getWindow(int32 index);

    // Adds every open window whose class is or derives from `className`, top
    // level windows in order, each followed by its attached windows, to
    // `list` (no references are added: give the list ownership 0). Answers
    // the number added.
    static int32 collectWindows(const char* className, CmContainer& list);
    // The first open window of that class that shows `model`; null when none.
    static UWindow* findWindowForModel(const char* className, CmObject* model);

    // Closes every window; for tests and shut-down.
    static void closeAll();

    // The active window (not held; a window gives it up when it goes).
    static UWindow* getActiveWindow();
    static void setActiveWindow(UWindow* window);

    // The usable screen rectangle; 1280 by 1024 until a display sets it.
    static URect getWorkArea();
    static void setWorkArea(const URect& area);
};
