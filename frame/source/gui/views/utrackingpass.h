#pragma once
// One pass of a mouse-tracking loop (scroll-bar tracking, hand scrolling,
// dragging a separator): pending drawing, then the pointer's motion and
// release (which keep the controller's mouse position and buttons current),
// then the idle step, so that idle work goes on while the mouse is held.

class UTrackingPass
{
public:
    static void run();
};
