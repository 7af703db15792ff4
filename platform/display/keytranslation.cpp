#include "platform/display/keytranslation.h"

#include "platform/display/display.h"

#include <array>

namespace Platform
{

namespace
{

struct KeyPair
{
    uint8_t x11;
    uint8_t code;
};

// evdev keycode (Linux key number + 8) to key code. Keys of a PC keyboard that
// the other keyboard lacks take the places it gives them: Insert is Help,
// Print, Scroll Lock and Pause are F13, F14 and F15, Num Lock is Clear. Control
// is the command key and Super the control key, as in the modifier bits.
constexpr KeyPair kKeys[] = {
    {9, 53},    {10, 18},   {11, 19},   {12, 20},   {13, 21},   {14, 23},   {15, 22},   {16, 26},
    {17, 28},   {18, 25},   {19, 29},   {20, 27},   {21, 24},   {22, 51},   {23, 48},   {24, 12},
    {25, 13},   {26, 14},   {27, 15},   {28, 17},   {29, 16},   {30, 32},   {31, 34},   {32, 31},
    {33, 35},   {34, 33},   {35, 30},   {36, 36},   {37, 55},   {38, 0},    {39, 1},    {40, 2},
    {41, 3},    {42, 5},    {43, 4},    {44, 38},   {45, 40},   {46, 37},   {47, 41},   {48, 39},
    {49, 50},   {50, 56},   {51, 42},   {52, 6},    {53, 7},    {54, 8},    {55, 9},    {56, 11},
    {57, 45},   {58, 46},   {59, 43},   {60, 47},   {61, 44},   {62, 60},   {63, 67},   {64, 58},
    {65, 49},   {66, 57},   {67, 122},  {68, 120},  {69, 99},   {70, 118},  {71, 96},   {72, 97},
    {73, 98},   {74, 100},  {75, 101},  {76, 109},  {77, 71},   {78, 107},  {79, 89},   {80, 91},
    {81, 92},   {82, 78},   {83, 86},   {84, 87},   {85, 88},   {86, 69},   {87, 83},   {88, 84},
    {89, 85},   {90, 82},   {91, 65},   {95, 103},  {96, 111},  {104, 76},  {105, 54},  {106, 75},
    {107, 105}, {108, 61},  {110, 115}, {111, 126}, {112, 116}, {113, 123}, {114, 124}, {115, 119},
    {116, 125}, {117, 121}, {118, 114}, {119, 117}, {121, 74},  {122, 73},  {123, 72},  {125, 81},
    {127, 113}, {133, 59},  {134, 62},  {146, 114}, {191, 105}, {192, 107}, {193, 113}, {194, 106},
    {195, 64},  {196, 79},  {197, 80},  {198, 90},
};

constexpr std::array<int16_t, 256> makeTable()
{
    std::array<int16_t, 256> table{};
    for (auto& entry : table)
        entry = -1;
    for (const KeyPair& pair : kKeys)
        table[pair.x11] = pair.code;
    return table;
}

constexpr std::array<int16_t, 256> kTable = makeTable();

} // namespace

int32_t keyCodeForX11Keycode(uint32_t keycode)
{
    return keycode < kTable.size() ? kTable[keycode] : -1;
}

uint32_t x11KeycodeForKeyCode(int32_t keyCode)
{
    if (keyCode < 0) return 0;
    for (uint32_t keycode = 0; keycode < kTable.size(); ++keycode)
        if (kTable[keycode] == keyCode) return keycode;
    return 0;
}

uint32_t usLayoutKeysym(uint32_t keycode)
{
    // Evdev keycodes 10 to 61: the digit row, the three letter rows and
    // their punctuation, as a US keyboard types them without Shift.
    static constexpr char kUsRows[] = "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./";
    if (keycode < 10 || keycode > 61) return 0;
    const char c = kUsRows[keycode - 10];
    switch (c)
    {
    case '\b':
        return 0xFF08;
    case '\t':
        return 0xFF09;
    case '\r':
        return 0xFF0D;
    case '\0':
        return 0;
    default:
        return uint32_t(static_cast<unsigned char>(c));
    }
}

uint32_t deadKeySpacingAccent(uint32_t keysym)
{
    switch (keysym)
    {
    case 0xFE50: // dead_grave
        return 0x60;
    case 0xFE51: // dead_acute
        return 0xB4;
    case 0xFE52: // dead_circumflex
        return 0x5E;
    case 0xFE53: // dead_tilde
        return 0x7E;
    case 0xFE54: // dead_macron
        return 0xAF;
    case 0xFE55: // dead_breve
        return 0x2D8;
    case 0xFE56: // dead_abovedot
        return 0x2D9;
    case 0xFE57: // dead_diaeresis
        return 0xA8;
    case 0xFE58: // dead_abovering
        return 0x2DA;
    case 0xFE59: // dead_doubleacute
        return 0x2DD;
    case 0xFE5A: // dead_caron
        return 0x2C7;
    case 0xFE5B: // dead_cedilla
        return 0xB8;
    case 0xFE5C: // dead_ogonek
        return 0x2DB;
    default:
        return 0;
    }
}

uint32_t keysymToUcs(uint32_t keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
    // Unicode keysyms carry the character below the marker bit.
    if ((keysym & 0xFF000000u) == 0x01000000u) return keysym & 0x00FFFFFFu;
    if (keysym >= 0xFFB0 && keysym <= 0xFFB9) return '0' + (keysym - 0xFFB0); // keypad digits
    switch (keysym)
    {
    case 0xFF08:
        return 0x08; // BackSpace
    case 0xFF09:
        return 0x09; // Tab
    case 0xFF0D:
        return 0x0D; // Return
    case 0xFF1B:
        return 0x1B; // Escape
    case 0xFFFF:
        return 0x7F; // Delete
    case 0xFF80:
        return ' '; // KP_Space
    case 0xFF8D:
        return 0x03; // KP_Enter
    case 0xFFAA:
        return '*';
    case 0xFFAB:
        return '+';
    case 0xFFAC:
        return ',';
    case 0xFFAD:
        return '-';
    case 0xFFAE:
        return '.';
    case 0xFFAF:
        return '/';
    case 0xFFBD:
        return '=';
    default:
        return 0;
    }
}

uint32_t toPlatformModifiers(uint32_t recordModifiers)
{
    return (recordModifiers & DisplayEvent::kShift ? kShiftKeyBit : 0) |
           (recordModifiers & DisplayEvent::kControl ? kCommandKeyBit : 0) |
           (recordModifiers & DisplayEvent::kAlt ? kOptionKeyBit : 0) |
           (recordModifiers & DisplayEvent::kMeta ? kControlKeyBit : 0);
}

} // namespace Platform
