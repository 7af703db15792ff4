#pragma once
// A borderless transient window (tool menus, value pop-ups, messages) in the
// desktop's pop-up plane. It closes when the user clicks outside it, when
// the application loses the front (both only while it closes when
// deactivated, 0x400), optionally after a delay, and can run a nested event
// loop until it closes.
//
// The outside-click rule (filterEvent) runs before a record reaches any
// window: a press outside a shown pop-up deactivates the pop-up and is
// consumed, so the window under the mouse does not get it.

#include "gui/views/uwindow.h"

namespace Platform
{
struct DisplayEvent;
}

class UPopupWindow : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UPopupWindow, UWindow)

    static constexpr int32 kPopupPlane = 0;
    static constexpr uint32 kCloseOnDeactivate = 0x400;
    static constexpr uint32 kAutoCloseArmed = 0x800;

    // A rectangle without width or height opens at (50, 50, 100, 100).
    UPopupWindow(const URect& frame, int32 style, const char16* title);
    // A pop-up that holds one view; `flags` says what kind of pop-up it is
    // (0x1800 the preset browser's kind).
    UPopupWindow(const URect& frame, int32 flags);
    UPopupWindow(const UPopupWindow&) = delete;
    UPopupWindow& operator=(const UPopupWindow&) = delete;
    ~UPopupWindow() override;

    // Pop-ups close even while the controller is modal.
    bool canClose() override { return true; }
    // With 0x400 the pop-up goes.
    void deactivate() override;
    // Also ends a running runModal and disarms the auto-close.
    void dispose() override;
    void onIdle(int64 time) override;
    // A delay of 1 ms or more arms closing after it; below 1 disarms.
    void setAutoClose(int32 milliseconds);
    // Runs event passes until the pop-up is disposed. The caller shows it
    // first. A pop-up without a platform window returns at once: nothing
    // could close it.
    void runModal();
    // Disposes every open pop-up, then shows `text` centred on the screen;
    // with `milliseconds` above 0 it goes after that delay. The caller need
    // not hold the answer.
    static UPopupWindow* showMessage(const char16* text, int32 milliseconds);

    // The outside-click rule; true when the record was consumed. The
    // application losing the focus deactivates the pop-ups (not consumed).
    static bool filterEvent(const Platform::DisplayEvent& event);
    // While suspended (a drag into a pop-up, say) outside clicks pass.
    static void setOutsideClickSuspended(bool state);
    // The pop-up of the running runModal; null when none.
    static UPopupWindow* getModalPopup();
    // The pop-up open now: the modal one, else the newest shown; null when none.
    static UPopupWindow* getOpenPopup();

    uint32 getPopupState() const { return popupState; }
    void setPopupState(uint32 bits, bool on) { popupState = on ? popupState | bits : popupState & ~bits; }

    // Hides the view flags (getFlags through a UView) on purpose: callers ask
    // a popup for its kind.
    int32 getFlags() const { return popupFlags; }
    // Takes over the view, places it at the window's top left and sizes the
    // window to fit it.
    void setContentView(UView* view);
    // The view inside that gets the keyboard focus when the popup opens; not held.
    void setContentFocus(UView* view) { contentFocus = view; }
    UView* getContentFocus() const { return contentFocus; }

protected:
    // One pass of the nested loop: one record (waiting at most 50 ms, and no
    // longer than the event loop's next timer) through the outside-click rule
    // to its window, the due timers, then the idle step. False when no record
    // can ever come again (a headless display with nothing queued).
    virtual bool runEventPass();

private:
    void listPopup();

    int32 popupFlags = 0; // kept apart from the view's own flags
    UView* contentFocus = nullptr;
    uint32 popupState = 0;
    int32 autoCloseDelay = 0;
    int32 autoCloseStart = 0;
};
