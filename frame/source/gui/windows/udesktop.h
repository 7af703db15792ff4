#pragma once
// The desktop: the program's list of top-level windows. Windows attached to another window are found through
// their host, so a search sees every open window.
//
// Each top-level window lives in one of five planes (0 to 4; plane 1 holds
// modal dialogs); a window added or activated last is the foremost of its
// plane. Commands go to the foremost windows of the planes first.

#include "base/strings/vstring.h"
#include "base/object/cmobject.h"
#include "gui/graphics/urect.h"

#include <vector>

class CmContainer;
class FMessage;
class UDataPackage;
class UMenu;
class UValue;
class UWindow;

namespace Veltraxon
{

class IValue2;
class IWindow;

// The desktop as plug-ins and subsystems ask the host for it; the first
// version, which older plug-ins ask for by its own identifier.
class IDesktop : public FUnknown
{
public:
    static const FUID iid;
    // A new guard (one reference for the caller) following the value of the
    // control under the mouse; null when there is none.
    virtual IValue2* getValueUnderMouse() = 0;
    // The front document or panel window; null when there is none. No
    // reference is added.
    virtual IWindow* getFrontDocumentWindow() = 0;
    virtual IWindow* getFrontPanelWindow() = 0;

protected:
    ~IDesktop() = default;
};

class IDesktop2 : public IDesktop
{
public:
    static const FUID iid;
    // 1 when nothing answers under the mouse, and the outputs are left
    // alone; else 0, the description copied into `description` when given
    // and `value` set to a new guard when a value was found.
    virtual tresult getValueAndDescriptionUnderMouse(IValue2** value, String* description) = 0;

protected:
    ~IDesktop2() = default;
};

} // namespace Veltraxon

// One of the desktop's five stacked planes: its windows front to back, not
// held (the desktop holds them). A window is in at most one plane; the
// desktop moves it between them.
class UWindowPlane : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UWindowPlane, CmObject)

public:
    UWindowPlane() = default;
    UWindowPlane(const UWindowPlane&) = delete;
    UWindowPlane& operator=(const UWindowPlane&) = delete;

    // Puts the window at the front (a window already there moves there);
    // false for null.
    bool addView(UWindow* window);
    // False while the plane never had a window, else true whether or not
    // the window was there.
    bool removeView(UWindow* window);
    // Moves a window of the plane to the front or the back; a window that
    // is not in the plane is not added. False while the plane never had a
    // window.
    bool moveViewToFront(UWindow* window);
    bool moveViewToBack(UWindow* window);
    bool containsWindow(const UWindow* window) const;

    // Null when the plane is empty.
    UWindow* getFrontWindow() const { return windows.empty() ? nullptr : windows.front(); }
    UWindow* getBackWindow() const { return windows.empty() ? nullptr : windows.back(); }
    int32 countWindows() const { return static_cast<int32>(windows.size()); }
    // 0 is the front; null outside 0..count - 1.
    UWindow* getWindow(int32 index) const;
    void removeAll() { windows.clear(); }

private:
    std::vector<UWindow*> windows;
    bool used = false;
};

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

    Veltraxon::IValue2* getValueUnderMouse() override;
    Veltraxon::IWindow* getFrontDocumentWindow() override;
    Veltraxon::IWindow* getFrontPanelWindow() override;
    tresult getValueAndDescriptionUnderMouse(Veltraxon::IValue2** value,
                                             Veltraxon::String* description) override;

    // The message dependents hear when a window is added or removed.
    static constexpr int32 kWindowsChanged = 2;
    static constexpr int32 kPlaneCount = 5;
    static constexpr int32 kPopupPlane = 0;
    static constexpr int32 kModalPlane = 1;
    static constexpr int32 kPanelPlane = 2;
    static constexpr int32 kFullScreenPlane = 3;
    static constexpr int32 kDocumentPlane = 4;
    // The planes, for 0..4 (null outside), and the front window of each;
    // getBackPanel is the panel behind all others. None adds a reference.
    static UWindowPlane* getWindowPlane(int32 plane);
    static UWindowPlane* getPopupPlane() { return getWindowPlane(kPopupPlane); }
    static UWindowPlane* getModalPlane() { return getWindowPlane(kModalPlane); }
    static UWindowPlane* getPanelPlane() { return getWindowPlane(kPanelPlane); }
    static UWindowPlane* getFullScreenPlane() { return getWindowPlane(kFullScreenPlane); }
    static UWindowPlane* getDocumentPlane() { return getWindowPlane(kDocumentPlane); }
    static UWindow* getFrontPopup() { return getFrontWindow(kPopupPlane); }
    static UWindow* getFrontModal() { return getFrontWindow(kModalPlane); }
    static UWindow* getFrontPanel() { return getFrontWindow(kPanelPlane); }
    static UWindow* getFrontFullScreen() { return getFrontWindow(kFullScreenPlane); }
    static UWindow* getFrontDocument() { return getFrontWindow(kDocumentPlane); }
    static UWindow* getBackPanel() { return getBackWindow(kPanelPlane); }
    // The plane a window's class places it in: pop-ups 0, panels 2,
    // full-screen windows 3, document windows and dialogs 4; -1 for other
    // classes.
    static int32 getPlaneForClass(const UWindow* window);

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
    // Null outside 0..count - 1. Every walk over the windows (this index, the
    // searches and collections below) visits the planes 0 to 4 and each
    // plane's windows front to back, so a pop-up is found before a modal
    // dialog and that before a document.
    static UWindow* getWindow(int32 index);
    static UWindow* getBackWindow(int32 plane);
    // Whether the window itself is in the plane.
    static bool planeContains(int32 plane, const UWindow* window);
    // Moves a window of the plane to its front or back; a window that is not
    // in the plane is not added. False for a plane outside 0..4.
    static bool moveToFrontOfPlane(int32 plane, UWindow* window);
    static bool moveToBackOfPlane(int32 plane, UWindow* window);

    // The first window, in walk order, with that platform window, with that
    // exact (case-sensitive) title, or with that very controller; null when
    // none.
    static UWindow* findWindowByNativeWindow(uint32 platformWindow);
    static UWindow* findWindowByTitle(const char16* title);
    static UWindow* findWindowForController(const CmObject* controller);
    // The shown window under a global point; null over no window.
    static UWindow* findWindowAt(const UPoint& where);
    // The first window (of the class, when given) whose controller claims
    // the model list ("ModelCompare" with "Models", answered exactly 1); the
    // question is asked even for a null list.
    static UWindow* findWindowForModels(const char* className, CmObject* models);
    // Adds every window (of the class, when given) that claims the model or
    // the model list; nothing for a null model. Answers the number added.
    static int32 collectWindowsForModel(const char* className, CmContainer& list, CmObject* model);
    static int32 collectWindowsForModels(const char* className, CmContainer& list, CmObject* models);
    // Closes the first window of the class, again and again, at most 1000
    // times; true when one was closed.
    static bool closeWindowsOfKind(const char* className);
    // Sends the message to every window: each plane's list is copied first,
    // and a window is sent it only while it is still on the desktop, so
    // windows a handler closes or opens are neither visited twice nor after
    // they went. Answers 1.
    static int32 broadcast(FMessage& message);
    // A message sent or posted to the desktop goes to every window
    // (`broadcast`); always heard.
    bool notify(FMessage& message) override;
    // A drop on the desktop: the paths of the package the application can
    // open. `acceptsDrop` when there is one; `drop` opens each and answers 2
    // when one opened, else 0.
    static bool acceptsDrop(const UDataPackage& package);
    static int32 drop(const UDataPackage& package);

    // Adds every open window whose class is or derives from `className`, top
    // level windows in order, each followed by its attached windows, to
    // `list` (no references are added: give the list ownership 0). Answers
    // the number added.
    static int32 collectWindows(const char* className, CmContainer& list);
    // The same for every window whose controller is or derives from the class.
    static int32 collectWindowsByController(const char* className, CmContainer& list);
    // The first window collectWindowsByController would add; null when none.
    static UWindow* findWindowByControllerClass(const char* className);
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
    // Closes every window without asking it, as its close would (state
    // stored, observers told), the front window of each plane last; for
    // quitting, tests and shut-down. Refuses (false, nothing closed) while a
    // modal loop or an exclusive window runs.
    static bool closeAll();

    // The active window (not held; a window gives it up when it goes). An
    // open window that becomes active is the foremost of its plane.
    static UWindow* getActiveWindow();
    static void setActiveWindow(UWindow* window);

    // The rectangle windows are placed and sized in: the union of every
    // display seen (getDesktopFrame), 1280 by 1024 without a display. Tests
    // may give one instead.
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
    // The main display's (display 0's) available area; with more than one
    // display clipped to display 0's bounds, unless that leaves nothing.
    static URect getMainScreenArea();
    static URect getMainWorkArea();
    // Centres the rectangle (integer halves) on the main display: its
    // available area with one display, display 0's full bounds with more.
    static URect& centerOnMainScreen(URect& rect);
    // The displays changed: the desktop frame takes the new ones in.
    static void screensChanged();

    // The value of the control under the mouse: the window under the pointer,
    // then the views under it from the innermost outwards, the first whose
    // getValueDescription answers. False when none does.
    static bool getValueAtMouse(UValue*& value, Veltraxon::String& description, bool onlyIfShown);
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
    // Tests only: forgets the displays seen and a work area given.
    static void resetScreensForTesting();

    // Arranging windows of a plane (null: the default plane 4), or of the
    // list when one is given. Until the window layer arranges them, each
    // request is counted.
    static void tileWindows(bool horizontally, const void* plane, CmContainer* list);
    // Set by the window manager while it applies a layout: windows shown
    // then do not activate themselves.
    static void setApplyingLayout(bool state);
    static bool isApplyingLayout();
    static void cascadeWindows(const void* plane, CmContainer* list);
    static int32 getArrangeCount();
};
