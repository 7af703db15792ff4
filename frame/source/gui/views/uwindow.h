#pragma once
// The least of a window as the root of a view tree, standing in until the
// window layer exists: it is its own window at origin (0, 0), attached while
// shown, keeps the state cache its screen devices share, makes a screen
// device over its back buffer when asked for its device, and hands the
// areas that need drawing to the platform's update region. Expose records of
// the platform display draw the update region into the back buffer and
// present it.
//
// Until the window layer exists a window also keeps what the rest of the
// program asks of it: its style, how often it was brought to the front, the
// windows attached to it, the model and controller it shows, whether it is
// the active window and whether its updates are locked. The desktop
// (guistubs/udesktop.h) finds windows by class name and by model. A window
// tells its dependents 2 when it goes, and closes itself on the message
// "closeWindow" (posted, so that it goes after the event that asked for it).

#include "gui/graphics/uphysicaldrawdevice.h"
#include "gui/views/uview.h"

#include <vector>

namespace Platform
{
struct DisplayEvent;
class Surface;
} // namespace Platform

class UMenuBar;

class UWindow : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UWindow, UView)

    // The compositing attribute; this platform's windows never have it.
    static constexpr uint32 kCompositing = 0x80000;
    // The style bit of the main window (the menu bar's owner counts as main
    // only with it).
    static constexpr int32 kMainWindowStyle = 0x8;

    // `frame` is the window's place on the screen; a hidden platform window
    // of that size is made on the platform display.
    UWindow(const Veltraxon::Rect& frame, const char16* title);
    UWindow(const Veltraxon::Rect& frame, int32 style, const char16* title);
    UWindow(const UWindow&) = delete;
    // A pop-up (a menu's window): placed by the program, transient for its
    // owner (may be null).
    UWindow(const Veltraxon::Rect& frame, const char16* title, UWindow* owner);
    UWindow& operator=(const UWindow&) = delete;
    // Gives up being the active window, drops the messages posted to it and
    // releases the attached windows (the view tells the dependents 2).
    ~UWindow() override;
    CmObject* clone() const override { return nullptr; }

    UWindow* getWindow() override { return this; }
    bool isAttached() override { return shownOnScreen; }
    bool isVisible() override { return shownOnScreen && (flags & kVisible); }
    bool isDeferredDrawing() override { return deferredDrawing; }
    bool getWindowOrigin(Veltraxon::Point& out) override
    {
        out = Veltraxon::Point();
        return true;
    }
    UBrush* getBackgroundBrush() override { return &backgroundBrush; }
    // The window's own device, or a new screen device over its back buffer,
    // which becomes the own device until its last reference goes. `origin`
    // stays as it is.
    UDrawDevice* getDrawDevice(Veltraxon::Point& origin) override;
    // In window coordinates: the platform region that needs an update.
    // False without a platform window.
    bool invalidRect(const Veltraxon::Rect& r) override;
    bool validRect(const Veltraxon::Rect& r) override;
    // Opens the window on the screen (attached from now on) or closes it.
    bool show() override;
    bool hide() override;
    // A window's frame is its place on the screen. A window made without an
    // area (a popup sized to its content) gets its platform window once the
    // frame has one.
    bool setFrameRect(const Veltraxon::Rect& frame, bool redraw) override;

    // Draws the areas that need it now and presents them; afterwards the
    // state cache's clip is one no real clip equals, so the next is sent.
    bool updateNow(bool force);
    // Handles a record of the platform display that belongs to this window:
    // expose draws; a press records the buttons and modifiers in the
    // controller and goes down the tree as onMouseDown, a release as
    // onMouseUp; the wheel becomes "Wheel" ("Distance", and "Axis" 2 for
    // horizontal movement) for the deepest view under the mouse, then its
    // ancestors until one answers it; motion tells the view under the mouse
    // (enter, move, leave); a key goes to the focus view and its
    // ancestors, Tab and Shift-Tab move the focus.
    void handleEvent(const Platform::DisplayEvent& event);
    // The keyboard focus within this window (the controller's focus view).
    // Null clears it when it lies in this window.
    void setFocus(UView* view);
    bool hasFocus(UView* view) const;
    // Gives the focus to the next (or previous) view that can take it, from
    // the focus view on, wrapping; false when none can.
    bool moveFocus(bool forward);
    // Finds the window of a platform record and lets it handle the record;
    // false when no window of this process owns it.
    static bool dispatchEvent(const Platform::DisplayEvent& event);
    // The window of a platform window; null when none.
    static UWindow* fromPlatformWindow(uint32 id);

    void setDeferredDrawing(bool state) { deferredDrawing = state; }
    uint32 getAttributes() const { return attributes; }
    UGraphicsStateCache& getStateCache() { return stateCache; }
    void setBackgroundBrush(const UBrush& brush) { backgroundBrush = brush; }
    bool hasPlatformWindow() const { return platformWindow != 0; }
    uint32 getPlatformWindow() const { return platformWindow; }
    Platform::Surface* getBackBuffer() const;
    // The area the update in progress draws, in window coordinates; empty
    // outside an update. Screen devices made during it clip to it.
    const URect& getUpdateArea() const { return updateArea; }
    // The last pointer position the platform reported, window coordinates.
    void getMousePosition(Veltraxon::Point& out) const { out = mousePosition; }
    // Moves the back buffer's pixels of `r` by `delta` inside `r` and
    // presents them (scrolling).
    void scrollPixels(const Veltraxon::Rect& r, const Veltraxon::Point& delta);
    // The view a transparent overlay window is attached to; null for others.
    virtual UView* getOverlaidView() const { return nullptr; }

    int32 getStyle() const { return style; }
    // Restores a collapsed window and counts the request.
    void bringToFront()
    {
        collapsed = false;
        frontCount++;
    }
    int32 getFrontCount() const { return frontCount; }
    // Moves the top left corner on the screen; the size stays.
    void moveTo(int32 x, int32 y);

    // Takes over `window` (null is ignored); it lives as long as this one
    // unless closed first.
    void addAttachedWindow(UWindow* window);
    int32 countAttachedWindows() const { return static_cast<int32>(attachedWindows.size()); }
    UWindow* getAttachedWindow(int32 index) const;
    UWindow* getHost() const { return host; }

    // The model the window shows, not held.
    void setModel(CmObject* newModel) { model = newModel; }
    CmObject* getModel() const { return model; }

    // Takes the window off the desktop, or out of its host's attached
    // windows, and gives up that reference: the window may be gone afterwards.
    // It does not ask canClose (callers that may be refused ask first, see
    // closeIfAllowed); true when it closed.
    bool close();
    // Closes the window unless it refuses (canClose); true when it closed.
    bool closeIfAllowed() { return canClose() && close(); }
    // Whether the window may close now; a window with unsaved work says no.
    virtual bool canClose() { return true; }

    // Makes this the desktop's active window (and brings it to the front).
    void activate();
    bool isActive() const;

    // The window's own menu bar, held and installed with the window as
    // owner (the previous one is uninstalled and released); null when none.
    void setMenuBar(UMenuBar* bar);
    UMenuBar* getMenuBar() const { return menuBar; }

    // Collapsed (minimised) and zoomed, as the window commands set them.
    void setCollapsed(bool state) { collapsed = state; }
    bool isCollapsed() const { return collapsed; }
    void setZoomed(bool state) { zoomed = state; }
    bool isZoomed() const { return zoomed; }
    // The windows menus follow the title.
    void setTitle(const char16* text) override;

    // The controller that drives the window, not held.
    void setController(CmObject* newController) { controller = newController; }
    CmObject* getController() const { return controller; }

    // While locked, the window does not redraw: what needs drawing stays in
    // the update region and is drawn when the lock goes.
    void setUpdateLocked(bool state);
    bool isUpdateLocked() const { return updateLocked; }
    // Redraws the window (mode 1: all of it, through an invalidation);
    // counted for the callers that check they asked for one.
    void refresh(int32 mode);
    int32 getRefreshCount() const { return refreshes; }

    // "closeWindow" closes the window; true when handled.
    bool notify(FMessage& message) override;

private:
    void drawArea(const Veltraxon::Rect& area);
    void handleWheel(const Platform::DisplayEvent& event);
    // The view under the mouse hears leave, enter and move, in its own coordinates.
    void trackMouse(const Veltraxon::Point& where);
    void handleKey(const Platform::DisplayEvent& event, bool down);
    void createPlatformWindow();

    uint32 platformWindow = 0;
    bool shownOnScreen = false;
    bool deferredDrawing = true;
    uint32 attributes = 0;
    UGraphicsStateCache stateCache;
    UBrush backgroundBrush{UColor::kWhite};
    URect updateArea;
    UPoint mousePosition;

    int32 style = 0;
    int32 frontCount = 0;
    bool updateLocked = false;
    URect lockedArea; // what came to be drawn while locked
    int32 refreshes = 0;
    CmObject* model = nullptr;
    CmObject* controller = nullptr;
    UMenuBar* menuBar = nullptr;
    uint32 popupOwner = 0;
    bool popupWindow = false;
    bool collapsed = false;
    bool zoomed = false;
    bool listedInMenus = false;
    UWindow* host = nullptr;
    std::vector<UWindow*> attachedWindows;
};
