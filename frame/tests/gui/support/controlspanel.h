#pragma once
// The panel of switches and text displays that the headless and the X11
// drawing tests compare with one reference picture: switches of several
// modes and states on film strips whose frames show their index, and text
// displays plain, framed with a title at either side, LED and shortened.

#include "gui/views/uwindow.h"

namespace GuiTesting
{

// The window, 240 x 120 at (left, top), not shown.
UWindow* makeControlsPanel(int left = 0, int top = 0);

} // namespace GuiTesting
