#pragma once
// The theme's push, check and radio buttons drawn through a draw port: the
// rectangle goes to device coordinates with the port's transform, and the
// theme painter draws into the port's device.

#include "gui/graphics/urect.h"
#include "platform/theme/theme.h"

class UDrawPort;

namespace ThemeButtons
{

// False when the port has no device to draw into or the theme draws nothing.
bool draw(UDrawPort& port, const Veltraxon::Rect& rect, const Platform::ThemeButton& button);
// The device rectangle a port draws `rect` into.
Veltraxon::Rect toDevice(UDrawPort& port, const Veltraxon::Rect& rect);
// A theme metric, read at each call; `fallback` when the theme has none.
int32 metric(int which, int32 fallback);

} // namespace ThemeButtons
