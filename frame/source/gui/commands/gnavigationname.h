#pragma once
// The names of the "Navigate" commands: a direction and whether the command
// extends what is selected ("Add ..."). Views that step through their objects
// by keys parse the command's name with this one table.

#include "base/object/ftypes.h"

// "Left", "Up", "Right", "Down", "Top" and "Bottom" give the navigation key
// codes of UKeyCode (kLeft 11, kUp 12, kRight 13, kDown 14, kHome 10, kEnd
// 9); "Add " before one of the four arrows sets `add`. False, with `add`
// cleared, for any other name (also null).
bool parseNavigationName(const char8* name, int32& direction, bool& add);
