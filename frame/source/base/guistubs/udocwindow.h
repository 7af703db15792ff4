#pragma once
// Windows, standing in until the GUI layer exists: a window remembers its
// title, style, frame and child views, whether it was shown, how often it was
// brought to the front, where it was moved, which windows are attached to it,
// whether it is the active window and whether its updates are locked. Nothing
// appears on a screen. The desktop (udesktop.h) finds windows by class name and
// by the model they show. A window tells its dependents 2 when it goes, and
// closes itself on the message "closeWindow" (posted, so that it goes after the
// event that asked for it).
//
// Kinds of windows: UDocWindow (documents), UPanel (floating panels) and
// UPopupWindow (popups that hold one view, sized to fit it).

#include "base/guistubs/uview.h"
#include "base/strings/vstring.h"

class UWindow : public UView
{
    CM_DECLARE_CLASS_IDENTITY(UWindow, UView)

    UWindow(const URect& frame, int32 style, const char16* title);
    UWindow(const UWindow&) = delete;
    UWindow& operator=(const UWindow&) = delete;
    // Tells the dependents 2, gives up being the active window, drops the
    // messages posted to it and releases the attached windows.
    ~UWindow() override;
    // A window belongs to the desktop; it is not copied.
    CmObject* clone() const override { return nullptr; }

    int32 getStyle() const { return style; }

    void bringToFront() { frontCount++; }
    int32 getFrontCount() const { return frontCount; }
    // Moves the top left corner; the size stays.
    void moveTo(int32 x, int32 y);

    // Takes over `window` (null is ignored); it lives as long as this one
    // unless closed first.
    void addAttachedWindow(UWindow* window);
    int32 countAttachedWindows() const { return static_cast<int32>(attached.size()); }
    UWindow* getAttachedWindow(int32 index) const;
    UWindow* getHost() const { return host; }

    // The model the window shows, not held.
    void setModel(CmObject* newModel) { model = newModel; }
    CmObject* getModel() const { return model; }

    // Takes the window off the desktop, or out of its host's attached
    // windows, and gives up that reference: the window may be gone afterwards.
    void close();
    // Whether the window may close now; a window with unsaved work says no.
    virtual bool canClose() { return true; }

    // Makes this the desktop's active window (and brings it to the front).
    void activate();
    bool isActive() const;

    // The controller that drives the window, not held.
    void setController(CmObject* newController) { controller = newController; }
    CmObject* getController() const { return controller; }

    // While locked, the window does not redraw.
    void setUpdateLocked(bool state) { updateLocked = state; }
    bool isUpdateLocked() const { return updateLocked; }
    // Redraws the window (mode 1: all of it); counted, since nothing is drawn.
    void refresh(int32 mode)
    {
        refreshes++;
        if (mode == 1) invalidate();
    }
    int32 getRefreshCount() const { return refreshes; }

    // "closeWindow" closes the window; true when handled.
    bool notify(FMessage& message) override;

private:
    int32 style;
    int32 frontCount = 0;
    bool updateLocked = false;
    int32 refreshes = 0;
    CmObject* model = nullptr;
    CmObject* controller = nullptr;
    UWindow* host = nullptr;
    std::vector<UWindow*> attached;
};

class UDocWindow : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UDocWindow, UWindow)

    UDocWindow(const URect& frame, int32 style, const char16* title) : UWindow(frame, style, title) {}
};

class UPanel : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UPanel, UWindow)

    UPanel(const URect& frame, int32 style, const char16* title) : UWindow(frame, style, title) {}
};

// A popup: a window without decoration that holds one view. The flags word
// says what kind of popup it is (0x1800 the preset browser's kind).
class UPopupWindow : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UPopupWindow, UWindow)

    UPopupWindow(const URect& frame, int32 flags) : UWindow(frame, 0, nullptr), flags(flags) {}

    int32 getFlags() const { return flags; }
    // Takes over the view, places it at the window's top left and sizes the
    // window to fit it.
    void setContentView(UView* view);
    // The view inside that gets the keyboard focus when the popup opens; not held.
    void setContentFocus(UView* view) { contentFocus = view; }
    UView* getContentFocus() const { return contentFocus; }

private:
    int32 flags;
    UView* contentFocus = nullptr;
};

// Locks the window of a view against updates while it lives and puts the
// previous state back when it goes, then asks the view to redraw when told to.
class UWindowUpdateLock
{
public:
    UWindowUpdateLock(UView* view, bool invalidate);
    ~UWindowUpdateLock();
    UWindowUpdateLock(const UWindowUpdateLock&) = delete;
    UWindowUpdateLock& operator=(const UWindowUpdateLock&) = delete;

    // Whether the window's updates were on when the lock began.
    bool wasUpdating() const { return !previous; }

private:
    UView* view;
    UWindow* window;
    bool invalidateView;
    bool previous = false;
};
