/*
 * Keeps the program's top-level windows: one list owns them with a reference each, and a set of
 * planes holds the same windows in stacking order. A window enters both through addWindow and
 * leaves both through removeWindow or closeAll, so the two must change together. Searches,
 * broadcasts and hit tests run over a snapshot from walkOrder, lowest plane first and front to
 * back within it. Window state is static and works without a desktop object; that object adds
 * change notices to observers and the interface handed to plug-ins. The rest answers questions
 * about displays, work areas and the value under the mouse.
 */
#include "gui/windows/udesktop.h"
#include "gui/controller/iguiapplication.h"
#include "gui/controller/uinputrouting.h"

#include "base/containers/cmarray.h"
#include "base/containers/cmcontainer.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalueproxy.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/windows/upopupwindow.h"
#include "platform/display/display.h"
#include "storage/files/udatapackage.h"

#include <algorithm>
#include <vector>

QUIVRA_DEFINE_IID(Veltraxon::IDesktop2, "207C074C532441C38979A6F76DA5024D");
QUIVRA_DEFINE_IID(Veltraxon::IDesktop, "50D9A9D9A5904D19A15F7CC869D6FCF0");

namespace
{

// Set by the constructor and cleared by the destructor. It is null before the desktop is made and
// after it went, so the static functions test it before they send a change.
UDesktop* theDesktop = nullptr;

// The desktop keeps its own reference: asking adds none.
Veltraxon::FUnknown* desktopInterface()
{
    return theDesktop ? static_cast<Veltraxon::IDesktop2*>(theDesktop) : nullptr;
}

// The bool exists only to run addRegistrar during static initialization; the comma expression then
// yields true. The interface is looked up through desktopInterface when asked for, so registering
// before a desktop exists does no harm: the answer is null until then.
const bool desktopRegistered =
    (FHostClasses::addRegistrar(
         [] { FHostClasses::registerClass(Veltraxon::IDesktop2::iid, &desktopInterface); }),
     true);

// The top-level windows, each with the desktop's reference. Lives until exit.
std::vector<UWindow*>& windows()
{
    static std::vector<UWindow*> list;
    return list;
}

// The planes live as long as the program: windows may be placed before the
// desktop object is made (tests, the start-up) and the statics ask them
// after it went.
UWindowPlane* planes()
{
    static UWindowPlane list[UDesktop::kPlaneCount];
    return list;
}

// Tries every plane, so the caller need not know where the window is. Pointers are only compared,
// and a window on no plane changes nothing.
void unstack(UWindow* window)
{
    for (int32 plane = 0; plane < UDesktop::kPlaneCount; ++plane)
        planes()[plane].removeView(window);
}

// Taking the window off all planes first keeps it on one plane at most. A plane number out of
// range falls back to plane 0, so both -1 and kPlaneCount stack the window there.
void stackOnTop(UWindow* window, int32 plane)
{
    unstack(window);
    planes()[plane >= 0 && plane < UDesktop::kPlaneCount ? plane : 0].addView(window);
}

// Every window in walk order: the planes 0 to 4, each front to back.
std::vector<UWindow*> walkOrder()
{
    // The result is a copy, so a loop over it stays valid while handlers add, close or restack
    // windows. It holds no references, though: a window in it may be gone by the time the loop
    // reaches it.
    std::vector<UWindow*> list;
    list.reserve(windows().size());
    for (int32 plane = 0; plane < UDesktop::kPlaneCount; ++plane)
        for (int32 i = 0; i < planes()[plane].countWindows(); ++i)
            list.push_back(planes()[plane].getWindow(i));
    return list;
}

// The window and its attached windows, depth first.
void collect(UWindow* window, const char* className, CmContainer& list, int32& added)
{
    if (window->isA(className))
    {
        list.add(window);
        added++;
    }
    // The children are searched even when the window itself did not match, and a parent is added
    // before the windows attached to it.
    for (int32 i = 0; i < window->countAttachedWindows(); i++)
        collect(window->getAttachedWindow(i), className, list, added);
}

void collectByController(UWindow* window, const char* className, CmContainer& list, int32& added)
{
    CmObject* controller = window->getController();
    if (controller && controller->isA(className))
    {
        list.add(window);
        added++;
    }
    for (int32 i = 0; i < window->countAttachedWindows(); i++)
        collectByController(window->getAttachedWindow(i), className, list, added);
}

void collectViewsIn(UWindow* window, const char* className, CmContainer& list, int32& added)
{
    // The view search does not say how many it added, so the count is the growth of the list: 3
    // entries before and 7 after add 4. The window itself is included when its class matches.
    const int32 before = list.count();
    if (window->isA(className)) list.add(window);
    window->findViewsOfClass(className, list, true);
    added += list.count() - before;
    for (int32 i = 0; i < window->countAttachedWindows(); i++)
        collectViewsIn(window->getAttachedWindow(i), className, list, added);
}

// A window shows the model when it holds it, or when its controller claims it
// by answering "ModelCompare" with exactly 1 (2 or -1 claim nothing).
bool showsModel(UWindow* window, CmObject* model)
{
    // A null model matches a window that holds none; callers that do not want this must refuse
    // null themselves, as collectWindowsForModel does.
    if (window->getModel() == model) return true;
    CmObject* controller = window->getController();
    if (!controller || !model) return false;
    FMessage compare("ModelCompare");
    compare.setObject("Model", model, 0);
    return GCommandManager::ask(controller, compare) == 1;
}

// The same for a list of models ("Models"); asked even for a null list.
bool showsModels(UWindow* window, CmObject* models)
{
    CmObject* controller = window->getController();
    if (!controller) return false;
    FMessage compare("ModelCompare");
    if (models) compare.setObject("Models", models, 0);
    return GCommandManager::ask(controller, compare) == 1;
}

// Depth first, the window before its attached ones. The class must match on the same window that
// shows the model; a window that shows it under another class is passed over, but its children are
// still searched.
UWindow* findForModel(UWindow* window, const char* className, CmObject* model)
{
    if (window->isA(className) && showsModel(window, model)) return window;
    for (int32 i = 0; i < window->countAttachedWindows(); i++)
        if (UWindow* found = findForModel(window->getAttachedWindow(i), className, model)) return found;
    return nullptr;
}

// A bare pointer without a reference of its own: it does not keep the window alive.
UWindow*& activeWindow()
{
    static UWindow* window = nullptr;
    return window;
}

// The work area a test gave; when none was given the displays decide.
URect& workArea()
{
    static URect area;
    return area;
}
bool gWorkAreaGiven = false;

} // namespace

// An area from setWorkArea wins until resetScreensForTesting drops it. Otherwise it is the frame
// around the displays, and 1280 by 1024 at the origin when that frame is empty, as when no display
// is reported.
URect UDesktop::getWorkArea()
{
    if (gWorkAreaGiven) return workArea();
    // Every display seen, as windows may be placed and sized over all of them.
    const URect frame = getDesktopFrame();
    return frame.isEmpty() ? URect(0, 0, 1280, 1024) : frame;
}

void UDesktop::setWorkArea(const URect& area)
{
    workArea() = area;
    gWorkAreaGiven = true;
}

// Nothing is retained here although removeWindow releases, so the list takes over a reference the
// caller already has. A null window, one that has a host, or one already listed is left as it is:
// no second entry, no restacking and no notice.
void UDesktop::addWindow(UWindow* window, int32 plane)
{
    if (!window || window->getHost()) return;
    std::vector<UWindow*>& list = windows();
    if (std::find(list.begin(), list.end(), window) != list.end()) return;
    list.push_back(window);
    // Stacked before the notice goes out, so an observer that walks the windows in response
    // already finds the new one.
    stackOnTop(window, plane);
    // The windows browser rebuilds its list.
    if (theDesktop) theDesktop->changed(kWindowsChanged);
}

// Only for a window that is already on a plane; others are ignored. Naming the plane it is on
// still brings it to the front there.
void UDesktop::setPlane(UWindow* window, int32 plane)
{
    if (getPlane(window) >= 0) stackOnTop(window, plane);
}

// Answers -1 for null and for a window on no plane. The pointer is compared and not followed,
// which lets broadcast ask about a window that may already be gone.
int32 UDesktop::getPlane(const UWindow* window)
{
    for (int32 plane = 0; plane < kPlaneCount; ++plane)
        if (planes()[plane].containsWindow(window)) return plane;
    return -1;
}

UWindowPlane* UDesktop::getWindowPlane(int32 plane)
{
    return plane >= 0 && plane < kPlaneCount ? &planes()[plane] : nullptr;
}

UWindow* UDesktop::getFrontWindow(int32 plane)
{
    UWindowPlane* found = getWindowPlane(plane);
    return found ? found->getFrontWindow() : nullptr;
}

bool UDesktop::removeWindow(UWindow* window)
{
    std::vector<UWindow*>& list = windows();
    auto found = std::find(list.begin(), list.end(), window);
    if (!window || found == list.end()) return false;
    // Read before unstack, after which getPlane would answer -1 and the input routing would not
    // learn which plane the window left.
    const int32 plane = getPlane(window);
    list.erase(found);
    unstack(window);
    UInputRouting::windowClosed(plane, window);
    if (theDesktop) theDesktop->changed(kWindowsChanged);
    // The desktop's reference goes last, since it may be the final one and the routing call above
    // still uses the window.
    window->release();
    return true;
}

int32 UDesktop::countWindows()
{
    return static_cast<int32>(windows().size());
}

// The index counts in walk order, not in the order the windows were added, so it changes with
// restacking. The range check uses the list while the subscript uses the planes; this holds only
// as long as every listed window is on exactly one plane.
UWindow* UDesktop::getWindow(int32 index)
{
    if (index < 0 || index >= countWindows()) return nullptr;
    return walkOrder()[static_cast<size_t>(index)];
}

UWindow* UDesktop::getBackWindow(int32 plane)
{
    UWindowPlane* found = getWindowPlane(plane);
    return found ? found->getBackWindow() : nullptr;
}

bool UDesktop::planeContains(int32 plane, const UWindow* window)
{
    UWindowPlane* found = getWindowPlane(plane);
    return window && found && found->containsWindow(window);
}

// True says that the plane number is valid, not that the window moved: a window from another plane
// is neither brought over nor reported.
bool UDesktop::moveToFrontOfPlane(int32 plane, UWindow* window)
{
    if (plane < 0 || plane >= kPlaneCount) return false;
    planes()[plane].moveViewToFront(window);
    return true;
}

bool UDesktop::moveToBackOfPlane(int32 plane, UWindow* window)
{
    if (plane < 0 || plane >= kPlaneCount) return false;
    planes()[plane].moveViewToBack(window);
    return true;
}

// The first match wins, so the order decides for a class that answers to several of these names.
// -1 means no plane is known for the class; passed on to addWindow it would end on plane 0.
int32 UDesktop::getPlaneForClass(const UWindow* window)
{
    if (!window) return -1;
    if (window->isA("UPopupWindow")) return kPopupPlane;
    if (window->isA("UPanel")) return kPanelPlane;
    if (window->isA("UFullScreenWindow")) return kFullScreenPlane;
    if (window->isA("UDocWindow") || window->isA("UDialog")) return kDocumentPlane;
    return -1;
}

UWindow* UDesktop::findWindowByNativeWindow(uint32 platformWindow)
{
    if (!platformWindow) return nullptr;
    for (UWindow* window : walkOrder())
        if (window->getPlatformWindow() == platformWindow) return window;
    return nullptr;
}

UWindow* UDesktop::findWindowByTitle(const char16* title)
{
    if (!title) return nullptr;
    for (UWindow* window : walkOrder())
        if (window->hasTitle(title)) return window;
    return nullptr;
}

// Null is refused at the start because it would otherwise match the first window without a
// controller.
UWindow* UDesktop::findWindowForController(const CmObject* controller)
{
    if (!controller) return nullptr;
    for (UWindow* window : walkOrder())
        if (window->getController() == controller) return window;
    return nullptr;
}

// Since the walk runs from the lowest plane up and front to back, the first hit is the window to
// take when several overlap. Attached windows are not tested.
UWindow* UDesktop::findWindowAt(const UPoint& where)
{
    for (UWindow* window : walkOrder())
        if (window->isVisible() && window->getFrameRect().pointInside(where)) return window;
    return nullptr;
}

// Looks at top-level windows only, and a null class name accepts every class. findWindowForModel
// differs in both: it needs a class name and also searches attached windows.
UWindow* UDesktop::findWindowForModels(const char* className, CmObject* models)
{
    for (UWindow* window : walkOrder())
        if ((!className || window->isA(className)) && showsModels(window, models)) return window;
    return nullptr;
}

int32 UDesktop::collectWindowsForModel(const char* className, CmContainer& list, CmObject* model)
{
    int32 added = 0;
    if (!model) return 0;
    for (UWindow* window : walkOrder())
        if ((!className || window->isA(className)) && showsModel(window, model))
        {
            list.add(window);
            added++;
        }
    return added;
}

int32 UDesktop::collectWindowsForModels(const char* className, CmContainer& list, CmObject* models)
{
    int32 added = 0;
    if (!models) return 0;
    for (UWindow* window : walkOrder())
        if ((!className || window->isA(className)) && showsModels(window, models))
        {
            list.add(window);
            added++;
        }
    return added;
}

bool UDesktop::closeWindowsOfKind(const char* className)
{
    if (!className) return false;
    bool closed = false;
    // Bounded: a window that refuses to close is found again.
    for (int32 round = 0; round < 1000; ++round)
    {
        UWindow* found = nullptr;
        // The walk order is taken anew in each round, because a close may change the list and
        // leave pointers in an older copy dangling.
        for (UWindow* window : walkOrder())
            if (window->isA(className))
            {
                found = window;
                break;
            }
        if (!found) break;
        if (found->close()) closed = true;
    }
    return closed;
}

int32 UDesktop::broadcast(FMessage& message)
{
    for (UWindow* window : walkOrder())
    {
        // Gone or moved off the desktop by an earlier handler: skipped.
        if (getPlane(window) < 0) continue;
        // The extra reference keeps the window alive through its own handler, which may close it
        // and so drop the desktop's reference.
        window->retain();
        window->notify(message);
        window->releaseRef();
    }
    return 1;
}

bool UDesktop::notify(FMessage& message)
{
    broadcast(message);
    return true;
}

namespace
{
// The path of an item the application can open, one reference for the
// caller; null otherwise.
FNPath* openablePath(const UDataPackage& package, int32 index)
{
    IGuiApplication* application = IGuiApplication::current();
    if (!application) return nullptr;
    auto* path = static_cast<FNPath*>(package.getAs(index, "FNPath"));
    if (!path) return nullptr;
    if (application->canOpenDocument(*path)) return path;
    path->releaseRef();
    return nullptr;
}
} // namespace

// Stops at the first item the application can open, so a mixed package is accepted for the sake of
// one usable file; drop then skips the others.
bool UDesktop::acceptsDrop(const UDataPackage& package)
{
    for (int32 i = 0; i < package.count(); ++i)
        if (FNPath* path = openablePath(package, i))
        {
            path->releaseRef();
            return true;
        }
    return false;
}

int32 UDesktop::drop(const UDataPackage& package)
{
    bool opened = false;
    for (int32 i = 0; i < package.count(); ++i)
        if (FNPath* path = openablePath(package, i))
        {
            // The open call stands before the "or" on purpose: the other way round, the first
            // success would short-circuit and the remaining files would not be opened.
            if (IGuiApplication* application = IGuiApplication::current())
                opened = application->openDocument(*path, nullptr) || opened;
            path->releaseRef();
        }
    return opened ? 2 : 0;
}

int32 UDesktop::collectWindows(const char* className, CmContainer& list)
{
    int32 added = 0;
    if (!className) return 0;
    for (UWindow* window : walkOrder())
        collect(window, className, list, added);
    return added;
}

int32 UDesktop::collectWindowsByController(const char* className, CmContainer& list)
{
    int32 added = 0;
    if (!className) return 0;
    for (UWindow* window : walkOrder())
        collectByController(window, className, list, added);
    return added;
}

// Takes the first match in walk order, which may be an attached window. A null class name collects
// nothing and so gives null.
UWindow* UDesktop::findWindowByControllerClass(const char* className)
{
    CmArray found(0, 10);
    collectWindowsByController(className, found);
    return found.count() > 0 ? static_cast<UWindow*>(found.at(0)) : nullptr;
}

int32 UDesktop::collectViews(const char* className, CmContainer& list)
{
    int32 added = 0;
    if (!className) return 0;
    for (UWindow* window : walkOrder())
        collectViewsIn(window, className, list, added);
    return added;
}

UWindow* UDesktop::findWindowForModel(const char* className, CmObject* model)
{
    if (!className) return nullptr;
    for (UWindow* window : walkOrder())
        if (UWindow* found = findForModel(window, className, model)) return found;
    return nullptr;
}

// Refused, with nothing closed, while a modal loop runs or a window is exclusive. Planes up to
// kDocumentPlane are disposed window by window from the back; whatever is left on the desktop
// after that is only released.
bool UDesktop::closeAll()
{
    const UController& controller = UController::instance();
    if (controller.isInModalLoop() || controller.getExclusiveWindow()) return false;
    // Each window goes as a close takes it, without being asked: its state
    // is stored (a quit keeps the window's page, size and place) and its
    // observers are told. The front window of each plane goes last, so that
    // what it remembers (the last project) is what the user saw last.
    for (int32 plane = 0; plane <= kDocumentPlane; ++plane)
        while (UWindow* window = getBackWindow(plane))
        {
            // Our own reference keeps the pointer valid after dispose, which may take the window
            // off the desktop and drop the desktop's reference.
            window->retain();
            window->dispose();
            // A window that cannot go now (its show runs) leaves the desktop all the same.
            if (getPlane(window) == plane)
            {
                // Without this the same window would be the back window again and the loop would
                // not end. The first release gives back the desktop's reference, the one below it
                // ours.
                std::erase(windows(), window);
                unstack(window);
                window->release();
            }
            window->release();
        }
    std::vector<UWindow*> rest;
    // The list and the planes are emptied before anything is released, so code that runs as a
    // window goes finds an empty desktop instead of half-released entries.
    rest.swap(windows());
    for (int32 plane = 0; plane < kPlaneCount; ++plane)
        planes()[plane].removeAll();
    for (UWindow* window : rest)
        window->release();
    return true;
}

UWindow* UDesktop::getActiveWindow()
{
    return activeWindow();
}

// Null just clears the active window. A popup becomes active and is raised in its plane, but the
// controller's front window stays the one it was. A window on no plane is remembered without being
// stacked.
void UDesktop::setActiveWindow(UWindow* window)
{
    activeWindow() = window;
    if (window && !window->isA("UPopupWindow")) UController::instance().setFrontWindow(window);
    if (const int32 plane = getPlane(window); plane >= 0) stackOnTop(window, plane);
}

// ---------------------------------------------------------------------------

namespace
{
bool gApplyingLayout = false;
int32 gArrangeCount = 0;
} // namespace

// The right and bottom edges belong to the next display: with two displays 1920 wide side by side,
// x 1919 is on display 0 and x 1920 on display 1. A point on no display answers 0.
int32 UDesktop::getMonitorAt(const UPoint& where)
{
    Platform::Display& display = UPlatformDisplay::get();
    for (int32 i = 0; i < display.getScreenCount(); ++i)
    {
        const Platform::PixelRect bounds = display.getScreen(i).bounds;
        if (where.x >= bounds.x && where.x < bounds.x + bounds.width && where.y >= bounds.y &&
            where.y < bounds.y + bounds.height)
            return i;
    }
    return 0;
}

bool UDesktop::getMonitorRect(int32 index, URect& out, bool workArea)
{
    Platform::Display& display = UPlatformDisplay::get();
    if (index < 0 || index >= display.getScreenCount()) return false;
    // With workArea set, the index is only checked: every valid one gets the same area, which
    // spans the desktop and not the single display.
    if (workArea)
    {
        out = getWorkArea();
        return true;
    }
    const Platform::PixelRect bounds = display.getScreen(index).bounds;
    out = URect{bounds.x, bounds.y, bounds.x + bounds.width, bounds.y + bounds.height};
    return true;
}

namespace
{
URect desktopFrame;
bool desktopFrameSet = false;

URect boundsOf(const Platform::PixelRect& bounds)
{
    return URect{bounds.x, bounds.y, bounds.x + bounds.width, bounds.y + bounds.height};
}
} // namespace

int32 UDesktop::getScreenCount()
{
    return UPlatformDisplay::get().getScreenCount();
}

bool UDesktop::getScreenRect(int32 index, URect& out, bool available)
{
    Platform::Display& display = UPlatformDisplay::get();
    if (index < 0 || index >= display.getScreenCount()) return false;
    const Platform::ScreenInfo screen = display.getScreen(index);
    // A display that reports no usable area, with a width or height of zero or less, answers with
    // its full bounds even when the available part was asked for.
    const bool hasArea = screen.available.width > 0 && screen.available.height > 0;
    out = boundsOf(available && hasArea ? screen.available : screen.bounds);
    return true;
}

URect UDesktop::getMainScreenArea()
{
    URect area;
    if (!getScreenRect(0, area, true)) area = getWorkArea();
    return area;
}

URect UDesktop::getMainWorkArea()
{
    URect area = getMainScreenArea();
    URect first;
    if (getScreenCount() > 1 && getScreenRect(0, first, false))
    {
        URect clipped = area;
        clipped.bound(first);
        // An empty result of the clipping is dropped, so the caller keeps the unclipped area
        // rather than getting one without size.
        if (!clipped.isEmpty()) area = clipped;
    }
    return area;
}

// Changes the given rectangle and returns the same one. With several displays it is centred in the
// full bounds of display 0, with a single one in its available area.
URect& UDesktop::centerOnMainScreen(URect& rect)
{
    URect screen;
    if (getScreenCount() > 1 && getScreenRect(0, screen, false))
        rect.center(screen);
    else
        rect.center(getMainScreenArea());
    return rect;
}

void UDesktop::screensChanged()
{
    // Called for its side effect: it joins the new display bounds into the kept frame before
    // observers hear of the change and ask for it.
    getDesktopFrame();
    if (theDesktop) theDesktop->changed(1);
}

bool UDesktop::getValueAtMouse(UValue*& value, Veltraxon::String& description, bool onlyIfShown)
{
    UPoint mouse;
    UController::instance().getMousePosition(mouse.x, mouse.y);
    UWindow* window = findWindowAt(mouse);
    if (!window) return false;
    CmArray views(0, 10);
    Veltraxon::Point where(mouse.x, mouse.y);
    window->globalToLocal(where);
    window->collectViewsAt(where, views, true);
    // Goes from the last collected view to the first and stops at the first one that answers.
    for (int32 i = views.count() - 1; i >= 0; --i)
    {
        auto* view = static_cast<UView*>(views.at(i));
        // Made afresh from the screen position for each view, because globalToLocal changes the
        // point in place and a converted one would be wrong for the next view.
        Veltraxon::Point local(mouse.x, mouse.y);
        view->globalToLocal(local);
        if (view->getValueDescription(local, onlyIfShown, value, description)) return true;
    }
    return false;
}

Veltraxon::IValue2* UDesktop::getValueUnderMouse()
{
    UValue* value = nullptr;
    Veltraxon::String description;
    if (!getValueAtMouse(value, description, true) || !value) return nullptr;
    return (new UValueGuard(value))->asInterface();
}

// Answers 1 and writes neither output when no view answers. A view may give a description without
// a value; the result is then Ok while *value keeps what the caller had in it, so it should be
// null beforehand.
tresult UDesktop::getValueAndDescriptionUnderMouse(Veltraxon::IValue2** value, Veltraxon::String* description)
{
    UValue* found = nullptr;
    Veltraxon::String text;
    if (!getValueAtMouse(found, text, true)) return 1;
    if (description) *description = text;
    if (value && found) *value = (new UValueGuard(found))->asInterface();
    return Veltraxon::kResultOk;
}

Veltraxon::IWindow* UDesktop::getFrontDocumentWindow()
{
    UWindow* window = getFrontWindow(kDocumentPlane);
    return window ? window->getIWindow() : nullptr;
}

Veltraxon::IWindow* UDesktop::getFrontPanelWindow()
{
    UWindow* window = getFrontWindow(kPanelPlane);
    return window ? window->getIWindow() : nullptr;
}

// The frame is kept between calls and each call joins the present displays to it, so it does not
// shrink when a display goes. Displays at 0, 0, 1920, 1080 and 1920, 0, 3200, 1024 give 0, 0,
// 3200, 1080. The first bounds are copied, which keeps the empty starting rectangle out of the
// union.
URect UDesktop::getDesktopFrame()
{
    Platform::Display& display = UPlatformDisplay::get();
    for (int32 i = 0; i < display.getScreenCount(); ++i)
    {
        const URect bounds = boundsOf(display.getScreen(i).bounds);
        if (!desktopFrameSet)
        {
            desktopFrame = bounds;
            desktopFrameSet = true;
        }
        else
            desktopFrame.join(bounds);
    }
    return desktopFrame;
}

int32 UDesktop::getScreenIndexAt(const UPoint& where)
{
    Platform::Display& display = UPlatformDisplay::get();
    const int32 count = display.getScreenCount();
    if (count < 2) return 0;
    for (int32 i = 0; i < count; ++i)
    {
        const URect bounds = boundsOf(display.getScreen(i).bounds);
        if (where.x >= bounds.left && where.x < bounds.right && where.y >= bounds.top &&
            where.y < bounds.bottom)
            return i;
    }
    return 0;
}

// The display is chosen by the point, not by the rectangle. A margin of 10 on a display of 1920 by
// 1080 leaves 10, 10, 1910, 1070 to move into. When the point is on no display, the answer is
// false and the rectangle stays as it was.
bool UDesktop::moveRectOntoScreen(const UPoint& where, URect& rect, int32 margin)
{
    Platform::Display& display = UPlatformDisplay::get();
    for (int32 i = 0; i < display.getScreenCount(); ++i)
    {
        URect bounds = boundsOf(display.getScreen(i).bounds);
        if (where.x < bounds.left || where.x >= bounds.right || where.y < bounds.top ||
            where.y >= bounds.bottom)
            continue;
        bounds =
            URect{bounds.left + margin, bounds.top + margin, bounds.right - margin, bounds.bottom - margin};
        rect.moveInside(bounds);
        return true;
    }
    return false;
}

void UDesktop::resetScreensForTesting()
{
    desktopFrame = URect();
    desktopFrameSet = false;
    gWorkAreaGiven = false;
}

void UDesktop::tileWindows(bool, const void*, CmContainer*)
{
    gArrangeCount++;
}

void UDesktop::cascadeWindows(const void*, CmContainer*)
{
    gArrangeCount++;
}

int32 UDesktop::getArrangeCount()
{
    return gArrangeCount;
}

UDesktop::UDesktop()
{
    theDesktop = this;
}

UDesktop::~UDesktop()
{
    // Only the current desktop clears the pointer: if a second one was made meanwhile, the end of
    // the first leaves the second in place.
    if (theDesktop == this) theDesktop = nullptr;
}

UDesktop* UDesktop::getDesktop()
{
    return theDesktop;
}

tresult UDesktop::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // Both identifiers get the IDesktop2 pointer, which relies on IDesktop2 extending IDesktop.
    // The reference added here belongs to the caller; other identifiers, and a null obj, go to the
    // base class.
    if (obj && (Veltraxon::iidEqual(iid, Veltraxon::IDesktop2::iid) || Veltraxon::iidEqual(iid, Veltraxon::IDesktop::iid)))
    {
        addRef();
        *obj = static_cast<Veltraxon::IDesktop2*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

void UDesktop::setApplyingLayout(bool state)
{
    gApplyingLayout = state;
}

bool UDesktop::isApplyingLayout()
{
    return gApplyingLayout;
}

void UDesktop::sendToBack(UWindow* window)
{
    const int32 plane = getPlane(window);
    if (plane >= 0) planes()[plane].moveViewToBack(window);
}

// ---------------------------------------------------------------------------

bool UWindowPlane::addView(UWindow* window)
{
    if (!window) return false;
    // Stays set once a window was added. Until then removing and moving answer false; afterwards
    // they answer true even for a window that is not in this plane.
    used = true;
    // Taking out an earlier entry first means that adding a window twice moves it to the front
    // instead of listing it twice. Index 0 is the front.
    std::erase(windows, window);
    windows.insert(windows.begin(), window);
    return true;
}

bool UWindowPlane::removeView(UWindow* window)
{
    if (!used) return false;
    std::erase(windows, window);
    return true;
}

bool UWindowPlane::moveViewToFront(UWindow* window)
{
    if (!used) return false;
    auto found = std::find(windows.begin(), windows.end(), window);
    // Rotating keeps the order of the others: with A, B, C, moving C to the front gives C, A, B.
    if (found != windows.end()) std::rotate(windows.begin(), found, found + 1);
    return true;
}

bool UWindowPlane::moveViewToBack(UWindow* window)
{
    if (!used) return false;
    auto found = std::find(windows.begin(), windows.end(), window);
    // The mirror case: with A, B, C, moving A to the back gives B, C, A.
    if (found != windows.end()) std::rotate(found, found + 1, windows.end());
    return true;
}

bool UWindowPlane::containsWindow(const UWindow* window) const
{
    return window && std::find(windows.begin(), windows.end(), window) != windows.end();
}

UWindow* UWindowPlane::getWindow(int32 index) const
{
    return index >= 0 && index < countWindows() ? windows[static_cast<size_t>(index)] : nullptr;
}
