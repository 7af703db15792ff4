#pragma once
// The desktop, standing in until the GUI layer exists: the program's list of
// top-level windows. Windows attached to another window are found through
// their host, so a search sees every open window.
//
// Each top-level window lives in one of five planes (0 to 4; plane 1 holds
// modal dialogs); a window added or activated last is the foremost of its
// plane. Commands go to the foremost windows of the planes first.

#include "gui/graphics/urect.h"

class CmContainer;
class UMenu;
class UWindow;

namespace Veltraxon
{

// The desktop as plug-ins and subsystems ask the host for it; its operations
// come with the application framework.
class IDesktop2 : public FUnknown
{
public:
    static const FUID iid;

protected:
    ~IDesktop2() = default;
};

} // namespace Veltraxon

// The desktop object itself: made once by the application, it records itself
// as the process-wide desktop, which the host classes answer.
class UDesktop : public CmObject, public Veltraxon::IDesktop2
{
public:
    UDesktop();
    UDesktop(const UDesktop&) = delete;
    UDesktop& operator=(const UDesktop&) = delete;
    ~UDesktop() override;
    // Null before the desktop is made and after it went.
    static UDesktop* getDesktop();

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    static constexpr int32 kPlaneCount = 5;
    static constexpr int32 kModalPlane = 1;

    // Takes over the window (null, or a window already there, is ignored),
    // as the foremost of its plane (0 to 4; others count as 0).
    static void addWindow(UWindow* window, int32 plane = 0);
    // Moves an open window to another plane, as its foremost window.
    static void setPlane(UWindow* window, int32 plane);
    // The window's plane; -1 when it is not on the desktop.
    static int32 getPlane(const UWindow* window);
    // The foremost window of the plane; null when the plane is empty.
    static UWindow* getFrontWindow(int32 plane);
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
    // The same for every window whose controller is or derives from the class.
    static int32 collectWindowsByController(const char* className, CmContainer& list);
    // Adds every view of an open window that is or derives from `className`
    // to `list`, window by window in the order above, each window before the
    // views inside it, depth first in child order (no references added: give
    // the list ownership 0).
    // Answers the number added.
    static int32 collectViews(const char* className, CmContainer& list);
    // The first open window of that class that shows `model`; null when none.
    static UWindow* findWindowForModel(const char* className, CmObject* model);

    // Sends the window behind the others of its plane.
    static void sendToBack(UWindow* window);
    // Closes every window without asking it; for quitting, tests and
    // shut-down. Refuses (false, nothing closed) while a modal loop or an
    // exclusive window runs.
    static bool closeAll();

    // The active window (not held; a window gives it up when it goes). An
    // open window that becomes active is the foremost of its plane.
    static UWindow* getActiveWindow();
    static void setActiveWindow(UWindow* window);

    // The usable screen rectangle; 1280 by 1024 until a display sets it.
    static URect getWorkArea();
    static void setWorkArea(const URect& area);

    // The display (screen of the platform display) that holds a global
    // point; 0 when none does.
    static int32 getMonitorAt(const UPoint& where);
    // The display's bounds, or its work area when `workArea`; false when the
    // display does not exist.
    static bool getMonitorRect(int32 index, URect& out, bool workArea);

    // The active displays of the platform display, asked afresh each time.
    static int32 getScreenCount();
    // A display's full bounds, or (`available`) the part windows may use,
    // which is the full bounds until the display reports a work area. False
    // for an index outside the count.
    static bool getScreenRect(int32 index, URect& out, bool available);
    // The union of every display seen so far: it grows with each display
    // and keeps covering one that went (windows placed there stay reachable).
    static URect getDesktopFrame();
    // With fewer than two displays 0; else the first display whose bounds
    // hold the point (right and bottom exclusive), 0 when none does.
    static int32 getScreenIndexAt(const UPoint& where);
    // Moves `rect` (not resized) inside the first display that holds `where`,
    // shrunk by `margin` on every side, when it fits there. False, `rect`
    // unchanged, when no display holds the point.
    static bool moveRectOntoScreen(const UPoint& where, URect& rect, int32 margin = 8);
    // Tests only: forgets the displays seen.
    static void resetScreensForTesting();

    // Arranging windows of a plane (null: the default plane 4), or of the
    // list when one is given. Until the window layer arranges them, each
    // request is counted.
    static void tileWindows(bool horizontally, const void* plane, CmContainer* list);
    static void cascadeWindows(const void* plane, CmContainer* list);
    static int32 getArrangeCount();
};

// The window manager's state as far as the model switches it: whether any
// project is open (menus and panels that need one follow it). Each switch
// counts as one update of the window manager.
class UWindowManager
{
public:
    static constexpr uint32 kProjectPresent = 0x8;

    static void setProjectPresent();
    static void clearProjectPresent();
    static bool isProjectPresent();
    static int32 getUpdateCount();

    // Workspaces and layouts are not in use yet.
    static bool isEnabled() { return false; }
    // Set while a window layout is applied: windows shown then do not
    // activate themselves.
    static void setApplyingLayout(bool state);
    static bool isApplyingLayout();
    // A new menu of the workspace commands (keepSeparators), kept in the
    // window manager's list of menus until it goes.
    static UMenu* createWorkspacesMenu();
    static void menuDestroyed(UMenu* menu);
    static int32 countMenus();
};
