#pragma once
// One pass of a mouse-tracking loop (scroll-bar tracking, hand scrolling,
// dragging a separator): pending drawing, then the pointer's motion and
// release (which keep the controller's mouse position and buttons current),
// then the idle step, so that idle work goes on while the mouse is held.

#include "gui/graphics/urect.h"

class UTrackingPass
{
public:
    static void run();
    // Whether a mouse button is held: the platform's pointer when it can say
    // (a release delivered to another program counts), else the buttons the
    // event handling recorded.
    static bool isMouseDown();
    // The pointer in screen coordinates: the platform's when it can say,
    // else the position the event handling recorded.
    static Veltraxon::Point getMouseOnScreen();
};
