/*
 * Turns outside bytes into 16 x 16 cursor records, and records into X cursors. Both readers fill
 * the same record, one by copying words, the other by cutting and recombining two bit masks of a
 * larger image; createX11Cursor then draws it through two bitmaps. Theme cursors take another
 * path: a number becomes a theme name and a font glyph, tried in that order. The functions share
 * no state.
 */
#include "platform/display/cursor.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>

#include <algorithm>

namespace Platform
{

namespace
{

uint16_t little16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t little32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; as an int, a top byte of 0x80 or more
    // shifted by 24 would reach the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t big16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}

constexpr size_t kHeaderBytes = 6;
constexpr size_t kEntryBytes = 16;
// Past the 40-byte bitmap header and the two-colour palette.
constexpr size_t kPixelsOffset = 48;
constexpr size_t kMaskBytes = 128; // 32 rows of 4 bytes

} // namespace

bool parseCursorRecord(const uint8_t* bytes, size_t size, CursorRecord& out)
{
    // 32 bytes of data, 32 of mask and 4 of hot spot make 68. Longer input is accepted and its
    // tail ignored; on failure out stays as it was.
    if (!bytes || size < 68) return false;
    for (size_t i = 0; i < 16; ++i)
    {
        out.data[i] = big16(bytes + 2 * i);
        out.mask[i] = big16(bytes + 32 + 2 * i);
    }
    out.hotV = int16_t(big16(bytes + 64));
    out.hotH = int16_t(big16(bytes + 66));
    return true;
}

CursorFileResult readCursorFile(const uint8_t* bytes, size_t size, CursorRecord& out)
{
    if (!bytes || size < kHeaderBytes || little16(bytes) != 0 || little16(bytes + 2) != 2)
        return CursorFileResult::kNotACursor;
    size_t count = little16(bytes + 4);
    const uint8_t* chosen = nullptr;
    for (size_t i = 0; i < count; ++i)
    {
        size_t at = kHeaderBytes + i * kEntryBytes;
        // A directory cut short ends the search without an error of its own: with 22 bytes entry 0
        // (6 to 21) is still read, entry 1 is not.
        if (at + kEntryBytes > size) break;
        if (bytes[at] == 32 && bytes[at + 1] == 32)
        {
            chosen = bytes + at;
            break;
        }
    }
    if (!chosen) return CursorFileResult::kNoImage;
    // Added in 64 bits, because a stored offset of 0xFFFFFFF0 plus 48 would wrap to 0x20 in 32
    // bits and pass the size check below.
    uint64_t offset = uint64_t(little32(chosen + 12)) + kPixelsOffset;
    if (offset + 2 * kMaskBytes > size) return CursorFileResult::kNoImage;
    const uint8_t* colour = bytes + offset;
    const uint8_t* andMask = colour + kMaskBytes;
    CursorRecord made;
    for (int r = 0; r < 16; ++r)
    {
        // Rows are stored bottom row first.
        const uint8_t* x = colour + (31 - r) * 4;
        const uint8_t* a = andMask + (31 - r) * 4;
        // A clear AND bit means an opaque pixel, so the inverted word is the shown mask. The XOR
        // below then flips the colour of opaque pixels only: black (0) gives data 1, white (1)
        // gives data 0. A transparent pixel keeps its colour bit.
        uint16_t maskWord = uint16_t(~((a[0] << 8) | a[1]));
        made.mask[size_t(r)] = maskWord;
        made.data[size_t(r)] = uint16_t(((x[0] << 8) | x[1]) ^ maskWord);
    }
    made.hotH = int16_t(little16(chosen + 4));
    made.hotV = int16_t(little16(chosen + 6));
    out = made;
    return CursorFileResult::kImage;
}

ThemeCursorShape themeCursorShape(int32_t themeCursor)
{
    // Glyphs of the X cursor font (cursorfont.h) and the theme names.
    switch (themeCursor)
    {
    case 1:
        return {2, "copy"}; // XC_arrow stands in: the font has no copy arrow
    case 4:
        return {152, "xterm"};
    case 5:
        return {34, "crosshair"};
    case 7:
        return {150, "watch"};
    case 8:
        return {52, "fleur"}; // the closed hand of a move
    case 17:
        return {108, "sb_h_double_arrow"};
    case 18:
        return {88, "not-allowed"}; // XC_pirate
    case 21:
        return {116, "sb_v_double_arrow"};
    default:
        return {68, "left_ptr"};
    }
}

unsigned long createX11Cursor(void* display, const CursorRecord& record)
{
    auto* x = static_cast<::Display*>(display);
    if (!x) return 0;
    // X bitmaps keep the leftmost pixel in the lowest bit of each byte.
    auto reversed = [](uint8_t b)
    {
        uint8_t r = 0;
        for (int i = 0; i < 8; ++i)
            r = uint8_t(r | (((b >> i) & 1) << (7 - i)));
        return r;
    };
    char source[32], mask[32];
    for (size_t row = 0; row < 16; ++row)
    {
        source[2 * row] = char(reversed(uint8_t(record.data[row] >> 8)));
        source[2 * row + 1] = char(reversed(uint8_t(record.data[row])));
        mask[2 * row] = char(reversed(uint8_t(record.mask[row] >> 8)));
        mask[2 * row + 1] = char(reversed(uint8_t(record.mask[row])));
    }
    Window root = DefaultRootWindow(x);
    Pixmap sourceMap = XCreateBitmapFromData(x, root, source, 16, 16);
    Pixmap maskMap = XCreateBitmapFromData(x, root, mask, 16, 16);
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    black.flags = white.flags = DoRed | DoGreen | DoBlue;
    // X refuses a hot spot outside the bitmap, and a record can hold one: 20, read from a 32 x 32
    // image, becomes 15 here, and -1 becomes 0.
    unsigned int hotX = unsigned(std::clamp<int>(record.hotH, 0, 15));
    unsigned int hotY = unsigned(std::clamp<int>(record.hotV, 0, 15));
    Cursor cursor =
        sourceMap && maskMap ? XCreatePixmapCursor(x, sourceMap, maskMap, &black, &white, hotX, hotY) : 0;
    // The server lets the pixmaps go once the cursor is made, so they are freed on success and
    // failure alike.
    if (sourceMap) XFreePixmap(x, sourceMap);
    if (maskMap) XFreePixmap(x, maskMap);
    return cursor;
}

unsigned long createX11ThemeCursor(void* display, int32_t themeCursor)
{
    auto* x = static_cast<::Display*>(display);
    if (!x) return 0;
    ThemeCursorShape shape = themeCursorShape(themeCursor);
    if (Cursor themed = XcursorLibraryLoadCursor(x, shape.themeName)) return themed;
    return XCreateFontCursor(x, shape.fontShape);
}

} // namespace Platform
