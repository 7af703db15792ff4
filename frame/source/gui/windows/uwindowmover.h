#pragma once
// The window mover: windows without a title bar (style 0x10000000) cannot be
// moved or sized by the window manager, so the mover moves them when the
// user drags their content (style 0x8000) and resizes resizable ones when
// the drag starts within the border along an edge. One mover exists for the
// program (the application makes it); the window handlers suspend it while
// the window manager itself moves or sizes a window.
//
// trackResize is a modal loop: each pass reads the mouse, sets the frame and
// runs one event pass (timers and meters go on). The window is retained for
// the loop, and the loop ends once the window was disposed inside it.

#include "base/object/cmobject.h"
#include "gui/graphics/urect.h"
#include "gui/views/uview.h"

class UWindow;

class UWindowMover : public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(UWindowMover, CmObject)

    static constexpr uint32 kEnabled = 0x1;
    static constexpr uint32 kMoving = 0x2;
    static constexpr int32 kResizable = 0x1;
    static constexpr int32 kMoverStyle = 0x8000;
    static constexpr int32 kNoTitleBar = 0x10000000;

    UWindowMover();
    CmObject* clone() const override { return nullptr; }

    // Virtual operations, in slot order.
    virtual bool canResizeAt(UWindow* window, const Veltraxon::Point& where);
    virtual bool handleMouseDown(UWindow* window);
    virtual void beginMove(UWindow* window);
    virtual void trackMove(UWindow* window);
    virtual void endMove(UWindow* window);
    // `horizontal` -1 left, 0 none, 1 right; `vertical` -1 top, 0 none, 1 bottom.
    virtual bool trackResize(UWindow* window, int32 horizontal, int32 vertical);
    virtual bool suspend();
    virtual bool resume();

    bool isMoving() const { return (flags & kMoving) != 0; }
    bool isEnabled() const { return (flags & kEnabled) != 0; }
    const UPoint& getBorder() const { return border; }

    // The program's mover. Start-up makes one for the program's life; an
    // application that makes its own (createWindowMover) installs it here
    // and deletes it at clean-up. Answers the mover installed before.
    static UWindowMover* getMover();
    static UWindowMover* setMover(UWindowMover* mover);
    // True while the mover sets a window's position: the window then skips
    // its work-area constraint.
    static bool isMovingWindow();

    // The command-period test of the resize loop (Ctrl+period on this
    // platform); installed by the key handling, false without one.
    using CancelTest = bool (*)();
    static void setCancelTest(CancelTest test);

protected:
    // What the resize loop asks of the world; tests script them.
    virtual bool isMouseDown();
    virtual void getMouse(Veltraxon::Point& global);
    // One pass of the event loop (or the idle processing without one).
    virtual void runPass();
    // Whether the window has a grow box of the window manager's (never on
    // this platform: the window manager's own resize frame is the title bar's).
    virtual bool hasSystemGrowBox(UWindow*) { return false; }

private:
    bool resizableByMover(UWindow* window);

    UPoint grabOffset;
    UPoint border{5, 5};
    uint32 flags = kEnabled;
    bool noInput = false; // the last pass found that no record can come
};

// A small view (typically in a corner) that starts the mover's resizing in a
// fixed direction when clicked.
class USizeHandle : public UView
{
    CM_DECLARE_CLASS_NO_RECORD(USizeHandle, UView)

    USizeHandle(const Veltraxon::Rect& frame, int32 horizontal, int32 vertical)
        : UView(frame), horizontal(horizontal), vertical(vertical)
    {
    }

    bool onMouseDown(const Veltraxon::Point& where) override;
    bool onMouseEnter(const Veltraxon::Point&) override { return UWindowMover::getMover() != nullptr; }

    int32 getHorizontal() const { return horizontal; }
    int32 getVertical() const { return vertical; }

private:
    int32 horizontal;
    int32 vertical;
};
