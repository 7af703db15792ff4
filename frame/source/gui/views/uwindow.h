#pragma once
// The least of a window as the root of a view tree: it is its own window at
// origin (0, 0), attached while shown, keeps the state cache its screen
// devices share, makes a screen device over its back buffer when asked for
// its device, and hands the areas that need drawing to the platform's update
// region. Expose records of the platform display draw the update region into
// the back buffer and present it.
//
// A window also keeps what the rest of the program asks of it: its style, how
// often it was brought to the front, the windows attached to it, the model and
// controller it shows, whether it is the active window and whether its updates
// are locked. The desktop (windows/udesktop.h) finds windows by class name and
// by model. A window tells its dependents 2 when it goes, and closes itself on
// the message "closeWindow" (posted, so that it goes after the event that
// asked for it).

#include "gui/graphics/uphysicaldrawdevice.h"
#include "gui/views/iwindow.h"
#include "gui/views/uview.h"

#include <functional>
#include <string>
#include <vector>

namespace Platform
{
struct DisplayEvent;
class Surface;
} // namespace Platform

class FAttributes;
class FDefaults;
class IController;
class UMenuBar;
class UTimer;
class UScheme;

class UWindow : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UWindow, UView)

    // Style bits (chosen by the window's creator).
    static constexpr uint32 kResizable = 0x1;
    static constexpr uint32 kZoomBox = 0x4;
    static constexpr uint32 kCollapseBox = 0x8;
    static constexpr uint32 kCloseBox = 0x10;
    static constexpr uint32 kOpacityStored = 0x20 | 0x40000000;
    static constexpr uint32 kNoInitialFocus = 0x100;
    static constexpr uint32 kTransparentBackground = 0x200;
    static constexpr uint32 kResizableMark = 0x800;
    static constexpr uint32 kStoreSize = 0x1000;
    static constexpr uint32 kStoreLocation = 0x2000;
    static constexpr uint32 kStoreSubviews = 0x4000;
    static constexpr uint32 kMovableByContent = 0x8000;
    static constexpr uint32 kKeysClose = 0x20000;
    static constexpr uint32 kDialogBackground = 0x40000;
    static constexpr uint32 kSchemeBackground = 0x100000;
    static constexpr uint32 kNoTitleBar = 0x10000000;
    static constexpr uint32 kFollowsParentActivation = 0x20000000;

    // State bits.
    static constexpr uint32 kDrawn = 0x1;
    static constexpr uint32 kMinimized = 0x2;
    static constexpr uint32 kZoomed = 0x4;
    static constexpr uint32 kListsDescendants = 0x8;
    static constexpr uint32 kUpdateLocked = 0x10;
    static constexpr uint32 kSettingsApplied = 0x20;
    static constexpr uint32 kOwnBackground = 0x40;
    static constexpr uint32 kAlertFlag = 0x80;
    static constexpr uint32 kWasShown = 0x100;
    static constexpr uint32 kShowing = 0x200;
    static constexpr uint32 kCloseOnDeactivate = 0x400;
    static constexpr uint32 kAutoCloseArmed = 0x800;
    static constexpr uint32 kDisposed = 0x80000000;
    // A view flag: the view takes right clicks before the window's own
    // handling.
    static constexpr uint32 kTakesRightClick = 0x8; // this platform's mark of a second dispose

    // The native kinds a window class maps to (see createNativeWindow).
    enum class NativeKind
    {
        kNone = -1,
        kDocument,
        kModalDialog,
        kPanel,
        kPopup,  // pop-ups and tool tips: placed by the program, no decoration
        kSplash, // the start-up picture, shown by the window manager as a splash
    };

    // The compositing attribute; this platform's windows never have it.
    static constexpr uint32 kCompositing = 0x80000;
    // The style bit of the main window (the menu bar's owner counts as main
    // only with it).
    static constexpr int32 kMainWindowStyle = 0x8;

    // `frame` is the window's place on the screen; a hidden platform window
    // of that size is made on the platform display.
    UWindow(const Veltraxon::Rect& frame, const char16* title);
    UWindow(const Veltraxon::Rect& frame, int32 style, const char16* title);
    // No platform window until the frame has an area; style 0, size limits 0.
    UWindow();
    // A pop-up (a menu's window): placed by the program, transient for its
    // owner (may be null).
    UWindow(const Veltraxon::Rect& frame, const char16* title, UWindow* owner);
    UWindow& operator=(const UWindow&) = delete;
    // Gives up being the active window, drops the messages posted to it and
    // releases the attached windows (the view tells the dependents 2).
    ~UWindow() override;
    CmObject* clone() const override { return nullptr; }

    // The IWindow identifier answers the window's IWindow (one more reference).
    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    // The window's IWindow face (no reference added).
    Veltraxon::IWindow* getIWindow() { return &windowInterface; }
    // The window behind an IWindow of this process; null for others.
    static UWindow* fromIWindow(Veltraxon::IWindow* window);
    bool storeAttributes(FAttributes& attributes) override;
    bool restoreAttributes(FAttributes& attributes) override;

    UWindow* getWindow() override { return this; }
    bool isAttached() override { return shownOnScreen; }
    bool isVisible() override { return shownOnScreen && (flags & kVisible); }
    bool isDeferredDrawing() override { return hasState(kUpdateLocked); }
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
    // onMouseUp; the wheel becomes "Wheel" ("Distance", "Axis" 1, or 2 for
    // horizontal movement) for the deepest view under the mouse, then its
    // ancestors until one answers it; motion tells the view under the mouse
    // (enter, move, leave); a key goes to the focus view and its
    // ancestors, Tab and Shift-Tab move the focus.
    void handleEvent(const Platform::DisplayEvent& event);
    // A press, release or motion record (in this window's coordinates) as
    // handleEvent takes it; the answer of the view tree, and true for one
    // swallowed under a modal or exclusive window and for every motion.
    bool deliverPointer(const Platform::DisplayEvent& event);
    // A key as handleEvent takes it (keyboard hooks, the menus' key
    // equivalents, the focus view and its ancestors, key commands, focus
    // navigation); true when consumed, or swallowed under a modal window.
    bool deliverKey(const UKeyCode& key, bool down);
    // The keyboard focus within this window (the controller's focus view).
    // Null clears it when it lies in this window.
    void setFocus(UView* view);
    bool hasFocus(UView* view) const;
    // Gives the focus to the next (or previous) view that can take it, from
    // the focus view on, wrapping; false when none can.
    bool moveFocus(bool forward);
    // The draw record's line of a view that a key gave the focus.
    static void noteFocus(UView* view);
    // A view holding an embed host of the display (a plug-in editor's
    // frame): when the other client's window inside it takes the input
    // focus, the focus holder loses the focus, the view takes it and the
    // window is activated. No reference is taken.
    void registerEmbedHost(uint64 host, UView* view);
    void unregisterEmbedHost(uint64 host);
    // Finds the window of a platform record and lets it handle the record;
    // false when no window of this process owns it.
    static bool dispatchEvent(const Platform::DisplayEvent& event);
    // The window of a platform window; null when none.
    static UWindow* fromPlatformWindow(uint32 id);

    void setDeferredDrawing(bool locked) { setUpdateLocked(locked); }
    uint32 getAttributes() const { return attributes; }
    UGraphicsStateCache& getStateCache() { return stateCache; }
    void setBackgroundBrush(const UBrush& brush)
    {
        backgroundBrush = brush;
        state |= kOwnBackground;
    }
    bool hasPlatformWindow() const { return platformWindow != 0; }
    uint32 getPlatformWindow() const { return platformWindow; }
    Platform::Surface* getBackBuffer() const;
    // The area the update in progress draws, in window coordinates; empty
    // outside an update. Screen devices made during it clip to it.
    const URect& getUpdateArea() const { return updateArea; }
    // The last pointer position the platform reported, window coordinates.
    void getMousePosition(Veltraxon::Point& out) const { out = mousePosition; }
    // Shows what a view drew straight into the back buffer outside an
    // update (window coordinates); an update presents its own area.
    void presentDrawn(const Veltraxon::Rect& r);
    // Moves the back buffer's pixels of `r` by `delta` inside `r` and
    // presents them (scrolling).
    void scrollPixels(const Veltraxon::Rect& r, const Veltraxon::Point& delta);
    // The view a transparent overlay window is attached to; null for others.
    virtual UView* getOverlaidView() const { return nullptr; }

    // ----- Overlays -----
    // The transparent windows laid over this one (their window group): they
    // hear of its moves, its collapse and expansion, and its going.
    enum OwnerChange : int32
    {
        kOwnerMoved,
        kOwnerCollapsed,
        kOwnerExpanded,
        kOwnerGone,
    };
    void addOverlayWindow(UWindow* overlay);
    void removeOverlayWindow(UWindow* overlay);
    int32 countOverlayWindows() const { return static_cast<int32>(overlayWindows.size()); }
    // What an overlay does when its owner's window changes; nothing here.
    virtual void followOwner(int32 /*change*/) {}
    bool parentMoved() override;

    int32 getStyle() const { return static_cast<int32>(style); }
    uint32 getState() const { return state; }
    bool hasState(uint32 bits) const { return (state & bits) == bits; }
    // A window restored from a stored state shows where the state put it,
    // not where its settings group remembers (state bit 0x20).
    void setSettingsApplied(bool on) { setStateBits(kSettingsApplied, on); }

    // ----- Lifecycle -----
    // Gives the window its platform window of the kind its class maps to
    // (and the hints of that kind); false for a class without a native kind,
    // which then keeps no platform window.
    virtual bool createNativeWindow();
    virtual NativeKind getNativeKind();
    // The close that asks first (canClose, the controller's
    // "MsgCloseRequest", the child windows); true when the window went.
    virtual bool close();
    // Closes the window unless it refuses; kept for callers of the old name.
    bool closeIfAllowed() { return close(); }
    // False inside a modal loop (unless the close override is on) and while
    // the controller has a modal window open.
    virtual bool canClose();
    // The unconditional close: observers told, state stored, children
    // disposed, queued messages dropped, the window's own reference given
    // back. Nothing while show runs, and nothing the second time.
    virtual void dispose();
    bool isDisposed() const { return hasState(kDisposed); }
    // Whether a drag resting over a scroll view keeps its drag-over timer.
    bool hasDragTimer() const { return dragTimer != nullptr; }
    // Posts "closeWindow" to the window; true.
    static bool deferClose(UWindow* window);
    // The windows browser's close override.
    static void setCloseOverride(bool state);
    static bool isCloseOverride();

    // ----- Activation -----
    bool windowActivated(bool active) override;
    // The controller's active window and current window become this one.
    virtual void activate();
    virtual void deactivate();
    bool isActive() const;
    // Expands a window minimized without collapse box, then selects it
    // (restores a collapsed one, counts the request, activates it).
    virtual void bringToFront();
    int32 getFrontCount() const { return frontCount; }
    virtual bool isFrontWindow();

    // ----- Geometry -----
    virtual void setPosition(const Veltraxon::Point& where);
    virtual void getPosition(UPoint& out) const;
    // Kept for callers: moveTo is setPosition.
    void moveTo(int32 x, int32 y) { setPosition(Veltraxon::Point(x, y)); }
    virtual void setSize(const Veltraxon::Point& size);
    virtual void getSize(UPoint& out) const;
    // Minimum width, minimum height, maximum width, maximum height; entries
    // of 0 or less keep the stored ones.
    virtual void setSizeLimits(const Veltraxon::Rect& limits);
    virtual void getSizeLimits(URect& out) const { out = sizeLimits; }
    // The limits the window manager is told: a minimum below 10 as 10, a
    // maximum beyond the work area as the work area's size.
    void getSizeAnswer(URect& out) const;
    virtual void setIdealSize(const Veltraxon::Rect& ideal);
    virtual void getIdealSize(URect& out) const { out = idealRect; }
    virtual void setIdealSizeToWorkArea();
    virtual void centerOnScreen();
    virtual void onSizeStart();
    virtual void onSizeEnd();
    virtual bool constrainBounds(URect&) { return true; }
    bool onSize(const Veltraxon::Rect& oldContent) override;
    // Reads the platform window's frame back into the window's frame.
    virtual void updateFrameFromNative();
    URect& updateSizeRect(URect& out) override;
    // Whether the platform window may be resized (style 0x1 and limits that
    // leave room).
    bool isResizable() const { return resizable; }
    virtual int32 getTitleBarHeight() { return 20; }
    // Left, top, right and bottom of the frame around the content.
    static void getBorderSizes(URect& out) { out = URect(2, 25, 2, 2); }
    // The same widths for the editors' window building: the window manager
    // tells the real ones only once a window is mapped. True.
    static bool getFrameInsets(URect& out)
    {
        getBorderSizes(out);
        return true;
    }
    // The window mover's dragging flag and the native-resize guard.
    static void setMoverDragging(bool state);
    static bool isMoverDragging();

    // ----- Minimize and zoom -----
    virtual void collapse(bool state);
    // Takes a minimized window out of the Dock without restoring it (its
    // children and a pending size are left alone): it counts as not
    // minimized at once, so that a collapse right after minimizes it anew.
    // The windows browser does so before it minimizes several windows.
    // (uwindowdock.cpp)
    void takeOutOfDock();
    virtual void onCollapsed(bool state);
    virtual void zoom(bool state);
    virtual void onZoomed(bool state);
    // Kept for the window commands: set the recorded state only.
    void setCollapsed(bool state) { setStateBits(kMinimized, state); }
    bool isCollapsed() const { return hasState(kMinimized); }
    void setZoomed(bool state) { setStateBits(kZoomed, state); }
    bool isZoomed() const { return hasState(kZoomed); }
    // 0 restores, 1 minimizes, 2 zooms.
    virtual void setWindowState(int32 value);
    // The windows browser's switch: children follow their parent's collapse.
    static void setChildrenFollow(bool state);
    static bool isChildrenFollow();

    // ----- Drawing -----
    // Draws what is invalid now, unless update locked.
    virtual bool drawNow(bool force);
    bool invalidRectNow(const Veltraxon::Rect& r) { return validRect(r); }
    bool drawBackground(const Veltraxon::Rect& area) override;
    virtual bool drawContent(const Veltraxon::Rect& area);
    // While locked, the window does not redraw: what needs drawing stays in
    // the update region and is drawn when the lock goes.
    void setUpdateLocked(bool state);
    bool isUpdateLocked() const { return hasState(kUpdateLocked); }
    void setStateFlag80(bool state) { setStateBits(kAlertFlag, state); }
    // Redraws the window (mode 1: all of it, through an invalidation);
    // counted for the callers that check they asked for one.
    void refresh(int32 mode);
    int32 getRefreshCount() const { return refreshes; }
    void setOpacity(float value);
    float getOpacity() const { return opacity; }
    void setSchemeColor(const char* name);
    virtual void setModified(bool state) { modified = state; }
    bool isModified() const { return modified; }

    // ----- Keys and mouse -----
    bool onKeyDown(const UKeyCode& key) override;
    bool onKeyUp(const UKeyCode& key) override;
    // A click no view took, with the button still down, goes to the window
    // mover (moving and sizing title-less windows).
    bool onMouseDown(const Veltraxon::Point& where) override;
    // Style 0x8000: the mover follows the mouse while the button is down and
    // ends its drag when it is up; true only while it drags.
    bool onMouseMove(const Veltraxon::Point& where) override;
    bool onMouseUp(const Veltraxon::Point& where) override;
    void onFocusOut() override {}

    // ----- Child windows (the attached windows of older callers) -----
    // Takes over `window` (null is ignored): it lives as long as this one
    // unless closed first. A child of another parent moves here.
    void addChildWindow(UWindow* window);
    void removeChildWindow(UWindow* window);
    void addAttachedWindow(UWindow* window) { addChildWindow(window); }
    int32 countAttachedWindows() const { return static_cast<int32>(attachedWindows.size()); }
    UWindow* getAttachedWindow(int32 index) const;
    const std::vector<UWindow*>& getChildWindows() const { return attachedWindows; }
    UWindow* getParentWindow() const { return host; }
    UWindow* getHost() const { return host; }
    // Moves the windows (the child windows when null) from this window's
    // position on by 12 right and 24 down, last first; excluded ones stay.
    virtual void cascadeChildWindows(const std::vector<UWindow*>* list,
                                     const std::vector<UWindow*>* excluded);
    void attachToDesktop();
    void addCloseNotification(Veltraxon::ICloseWindowNotification* observer);
    void removeCloseNotification(Veltraxon::ICloseWindowNotification* observer);

    // The model the window shows, not held.
    void setModel(CmObject* newModel) { model = newModel; }
    CmObject* getModel() const { return model; }

    // The window's own menu bar, held and installed with the window as
    // owner (the previous one is uninstalled and released); null when none.
    void setMenuBar(UMenuBar* bar);
    UMenuBar* getMenuBar() const { return menuBar; }
    // The windows menus follow the title; the platform title is cut at
    // 65535 characters; the controller hears "MsgWindowTitle".
    void setTitle(const char16* text) override;
    bool hasTitle(const char16* text) const;

    // ----- Controller and messages -----
    // The controller hears the window's messages. An object controller (a
    // plain object, not held) is asked through notify; an IController is
    // held, and one whose object is this window leaves no controller.
    void setController(CmObject* newController);
    void setController(IController* newController);
    CmObject* getController() const { return controller; }
    IController* getControllerInterface() const { return controllerInterface; }
    // The controller holding the keyboard focus inside the window; asked
    // first for every message the window does not handle itself; not held.
    // The window's own controller counts as none. The one that loses it hears
    // "ResetControllerFocus", the new one (else the window's own controller)
    // "SetControllerFocus"; the same one again sends nothing.
    void setFocusController(IController* focus);
    IController* getFocusController() const { return focusController; }
    // Sends the message to the controller: its answer (an object controller
    // answers 1 when it handled it); 0 without a controller.
    int32 sendToController(FMessage& message);
    CmObject* findControllerValue(const char8* name);
    // "MenuSelect" (a window entry of this window), "Activate",
    // "closeWindow", "redrawWindow"; the rest goes to the focus controller,
    // then the controller.
    bool notify(FMessage& message) override;
    // A message of that name alone, through notify.
    void notifyMessage(const char8* name);

    // ----- Settings -----
    void setHelpTopic(const char16* topic) { helpTopic.assign(topic ? topic : u""); }
    const Veltraxon::String& getHelpTopic() const { return helpTopic; }
    // The name and number under which the window's placement is kept.
    void setWindowName(const char8* name, int32 version = 0);
    int32 getPlacementNumber() const { return settingsVersion; }
    // A text the window keeps for its controller (an editor's window tag).
    void setWindowTag(const char16* tag) { windowTag.assign(tag ? tag : u""); }
    const Veltraxon::String& getWindowTag() const { return windowTag; }
    // The settings group's name (the window name, else the class name of the
    // only base view or the window).
    const Veltraxon::String& getSettingsName();
    // The window's group in the program's preference pool, made when missing.
    FDefaults* getSettingsGroup();
    // The proxy path is kept only: this platform shows no window proxies.
    void setProxyPath(const char16* path) { proxyPath.assign(path ? path : u""); }
    // A panel hidden while the application is in the background.
    void setHiddenOnSuspend(bool state) { hiddenOnSuspend = state; }
    bool isHiddenOnSuspend() const { return hiddenOnSuspend; }
    static void setLiveResize(bool state);
    static bool isLiveResize();

    // The windows of this process, in creation order (the desktop's planes
    // list only those put there).
    static void collectAll(std::vector<UWindow*>& out);

    // ----- Old names kept for callers -----

protected:
    // A window that makes no platform window of its own: an overlay drawn
    // over another window's picture, or a view tree inside a foreign host,
    // which adopts the one made for it.
    struct WithoutPlatformWindow
    {
    };
    UWindow(const Veltraxon::Rect& frame, int32 style, const char16* title, WithoutPlatformWindow);
    // The copy form of the window classes that clone: the view's copy (frame,
    // title, tool tip, no children), the style, size limits, settings name
    // and help topic, and a hidden platform window of its own. Nothing of the
    // original's screen state, controller, menus, owner or attached windows:
    // those belong to the window on screen.
    UWindow(const UWindow& other);
    // Takes over a platform window made for this window (the previous one
    // goes); its records reach this window from now on.
    void adoptPlatformWindow(uint32 id);
    void setStyleBits(uint32 bits, bool on) { style = on ? (style | bits) : (style & ~bits); }

public:
    // The scheme the window draws in. A document window draws in the
    // application's, whichever is current when it draws: a modal dialog
    // makes the dialog scheme current while it runs, and the document's
    // fields redrawn meanwhile would take the dialog's fonts. The others draw
    // in the current one.
    enum class DrawScheme : uint8
    {
        kCurrent,
        kApplication
    };
    void setDrawScheme(DrawScheme scheme) { drawScheme = scheme; }
    // The scheme to make current while the window or one of its views draws.
    UScheme* getSchemeToDrawIn() const;

private:
    // The IWindow face: each entry forwards to the window.
    class WindowInterface : public Veltraxon::IWindow
    {
    public:
        explicit WindowInterface(UWindow& w) : window(w) {}
        tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
        {
            return window.queryInterface(iid, obj);
        }
        uint32 addRef() override { return window.addRef(); }
        uint32 release() override { return window.release(); }
        tresult attachToDesktop() override;
        tresult setParentWindow(Veltraxon::IWindow* parent) override;
        tresult setVisible(bool state) override;
        tresult setWindowState(int32 state) override;
        tresult activate() override;
        const char8* getTitleText() override;
        tresult setTitle(const char16* text) override;
        tresult close() override;
        tresult redraw() override;
        tresult addCloseNotification(Veltraxon::ICloseWindowNotification* observer) override;
        tresult removeCloseNotification(Veltraxon::ICloseWindowNotification* observer) override;
        Veltraxon::FUnknown* findControllerValue(const char8* name) override;

        UWindow& window;
        std::string titleText;
    };

    void drawArea(const Veltraxon::Rect& area);
    // The draw record's "window" and "view" lines of this window's layout.
    void noteLayout();
    void handleWheel(const Platform::DisplayEvent& event);
    // The window manager minimized, restored, maximized or unmaximized the
    // window; the controller may refuse the first and the third.
    void handleStateChange(uint32 platformState);
    // The view under the mouse hears leave, enter and move, in its own coordinates.
    void trackMouse(const Veltraxon::Point& where);
    void handleKey(const Platform::DisplayEvent& event, bool down);
    void createPlatformWindow();
    void applyPlatformHints();
    void setStateBits(uint32 bits, bool on) { state = on ? (state | bits) : (state & ~bits); }
    void applySettings();
    void storeSettings();
    UView* onlyBaseView() const;
    void setResizable(bool state);
    void resizePlatformWindow(const Veltraxon::Point& size);
    void stopDragTimer();

    uint32 platformWindow = 0;
    bool shownOnScreen = false;
    bool firstDrawPending = true; // the first draw after show lifts the update lock
    DrawScheme drawScheme = DrawScheme::kCurrent;
    uint32 attributes = 0;
    UGraphicsStateCache stateCache;
    UBrush backgroundBrush{UColor::kWhite};
    URect updateArea;
    UPoint mousePosition;

    uint32 style = 0;
    uint32 state = kUpdateLocked;
    URect sizeLimits{80, 20, 10000, 10000};
    URect idealRect;
    URect userRect; // the rectangle a zoom returns to
    UPoint pendingSize;
    float opacity = 1.0f;
    bool resizable = false;
    bool modified = false;
    Veltraxon::String helpTopic;
    Veltraxon::String windowName;
    Veltraxon::String proxyPath;
    Veltraxon::String windowTag;
    int32 settingsVersion = 0;
    int32 frontCount = 0;
    URect lockedArea; // what came to be drawn while locked
    int32 refreshes = 0;
    CmObject* model = nullptr;
    CmObject* controller = nullptr;
    IController* controllerInterface = nullptr; // held
    IController* focusController = nullptr;
    std::vector<std::pair<uint64, UView*>> embedHosts;
    UMenuBar* menuBar = nullptr;
    uint32 popupOwner = 0;
    bool popupWindow = false;
    bool listedInMenus = false;
    bool hiddenOnSuspend = false;
    bool collapseRequested = false; // our own minimize, waiting for the platform
    UWindow* host = nullptr;
    std::vector<UWindow*> attachedWindows;
    std::vector<Veltraxon::ICloseWindowNotification*> closeObservers;
    WindowInterface windowInterface{*this};
    UTimer* dragTimer = nullptr; // drag-over calls every 10 ms while a drag rests over a scroll view
    UPoint dragPoint;
    std::vector<UWindow*> overlayWindows; // not held: each leaves before it goes
};

// Locks a window's drawing while a view tree changes and puts the previous
// state back when it goes; the outermost lock draws the pending updates once.
class UWindowUpdateLock
{
public:
    explicit UWindowUpdateLock(UWindow* window);
    // The view's window; none when the view is null or not in a window.
    explicit UWindowUpdateLock(UView* view, bool invalidate = false);
    ~UWindowUpdateLock();
    UWindowUpdateLock(const UWindowUpdateLock&) = delete;
    UWindowUpdateLock& operator=(const UWindowUpdateLock&) = delete;
    // Whether the window's updates were on when the lock began.
    bool wasUpdating() const { return !previous; }

private:
    UWindow* window = nullptr;
    bool previous = false;
};
