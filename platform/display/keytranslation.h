#pragma once
// What the toolkit's key handling needs of a key record: the keyboard's key
// codes in the numbering the toolkit's key table uses (the Mac virtual key
// codes), the character the layout gives a key at level 0, and the modifier
// bits in the toolkit's platform numbering.

#include <cstdint>

namespace Platform
{

// The key code of an X keycode (evdev numbering, as X servers on Linux use);
// -1 for keys without one.
int32_t keyCodeForX11Keycode(uint32_t keycode);

// The X keycode of a key code (the first one, in keycode order); 0 for a
// key code no keycode has.
uint32_t x11KeycodeForKeyCode(int32_t keyCode);

// The keys of a US layout at level 0, for displays that have no layout of
// their own: the keysym of an X keycode, 0 for keycodes without one.
uint32_t usLayoutKeysym(uint32_t keycode);

// The spacing accent a dead keysym stands for ('^' for dead_circumflex); 0
// for other keysyms.
uint32_t deadKeySpacingAccent(uint32_t keysym);

// The UCS character of a keysym: Latin-1, the Unicode keysyms, the keypad's
// digits and operators and the control keys that have a character; 0 for
// keysyms without one.
uint32_t keysymToUcs(uint32_t keysym);

// Platform modifier bits of the toolkit's key layer.
constexpr uint32_t kCommandKeyBit = 0x100;
constexpr uint32_t kShiftKeyBit = 0x200;
constexpr uint32_t kOptionKeyBit = 0x800;
constexpr uint32_t kControlKeyBit = 0x1000;

// The record's modifiers (DisplayEvent::kShift, kControl, kAlt, kMeta) as
// those bits: Control is the command key, Alt the option key and Super the
// control key, so that the toolkit sees Shift 1, Alt 2, Control 4, Super 8.
uint32_t toPlatformModifiers(uint32_t recordModifiers);

} // namespace Platform
