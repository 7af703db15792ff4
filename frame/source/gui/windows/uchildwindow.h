#pragma once
// A framework view tree inside a window that another party made: a plug-in
// editor's host, a window handed over by its server identifier. The window
// of ours is a child of the host, placed and sized in it; the host is never
// moved, sized, mapped, unmapped or destroyed by us, and going leaves it as
// it was but for our child. With the overlay style our window shows only
// what its views draw (the rest of the host shows through).
//
// Like every window, its frame is its place on the screen: the place given
// in the host plus the host's position.

#include "gui/views/uwindow.h"

class UChildWindow : public UWindow
{
    CM_DECLARE_CLASS_IDENTITY(UChildWindow, UWindow)

    // Style bits besides the window's.
    static constexpr uint32 kNonCompositing = 0x80000; // added on a host that does not composite
    static constexpr uint32 kOverlay = 0x1000000;      // see-through where nothing is drawn
    static constexpr uint32 kEmbeddedByCaller = 0x2000000;

    // `rect` is the place inside the host. The window counts as visible from
    // the start and joins the desktop's document plane.
    UChildWindow(uint64 host, const Veltraxon::Rect& rect, int32 style, const char16* title);
    UChildWindow(const UChildWindow&) = delete;
    UChildWindow& operator=(const UChildWindow&) = delete;
    ~UChildWindow() override;

    // Shows our window in the host. While shown the window holds one use of
    // the idle timer, given back when it hides, is disposed or goes.
    bool show() override;
    bool hide() override;
    void dispose() override;
    // "WindowInvalidation" redraws the whole content.
    bool notify(FMessage& message) override;
    // Our window alone changes size, at its place; the same size changes
    // nothing. True.
    bool setContentSize(int32 width, int32 height);
    // Where the host is (screen coordinates), never clamped to the work area.
    void setPosition(const Veltraxon::Point& where) override;
    bool drawBackground(const Veltraxon::Rect& area) override;

    uint64 getHostWindow() const { return host; }
    bool isHostCompositing() const { return hostCompositing; }
    bool holdsIdleTimer() const { return idleTimerHeld; }
    const UPoint& getContentSize() const { return contentSize; }

private:
    void attachToHost(const Veltraxon::Rect& rect);
    void letIdleTimerGo();

    uint64 host = 0;
    bool hostCompositing = false;
    bool idleTimerHeld = false;
    UPoint contentSize;
};
