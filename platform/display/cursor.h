#pragma once
// Cursor images. A small cursor is a 16 x 16 one-bit record of 68 bytes: 16
// data words, 16 mask words (each high byte first, one row a word, the top
// row first, the leftmost pixel in the top bit) and the hot spot, vertical
// then horizontal. Resource cursors are such records as they are stored;
// Windows cursor files are read into one from the top-left 16 x 16 pixels of
// their 32 x 32 image. Theme cursors are shapes of the X cursor font, with
// the names cursor themes (Xcursor) know them by.
//
// The readers take outside bytes: every length and offset is checked before
// it is used, and a file holding no usable image says so rather than guess.

#include <array>
#include <cstddef>
#include <cstdint>

namespace Platform
{

struct CursorRecord
{
    std::array<uint16_t, 16> data{};
    std::array<uint16_t, 16> mask{};
    int16_t hotV = 0;
    int16_t hotH = 0;

    bool operator==(const CursorRecord& other) const = default;
    // A pixel is shown where its mask bit is set, black where its data bit is.
    bool isShown(int x, int y) const { return (mask[size_t(y)] >> (15 - x)) & 1; }
    bool isBlack(int x, int y) const { return (data[size_t(y)] >> (15 - x)) & 1; }
};

// A stored 68-byte record (words high byte first, the hot spot too); false
// when fewer bytes are given.
bool parseCursorRecord(const uint8_t* bytes, size_t size, CursorRecord& out);

enum class CursorFileResult
{
    kNotACursor, // not a Windows cursor file at all
    kNoImage,    // a cursor file, but no readable 32 x 32 image: show the arrow
    kImage,
};

// Reads a Windows cursor file. At most the directory's stated number of
// entries is read, and every offset is checked against the bytes.
CursorFileResult readCursorFile(const uint8_t* bytes, size_t size, CursorRecord& out);

// The X cursor font shape (the even glyph number) and the cursor theme name of
// a platform theme cursor number; the arrow for numbers without a shape.
struct ThemeCursorShape
{
    unsigned fontShape;
    const char* themeName;
};
ThemeCursorShape themeCursorShape(int32_t themeCursor);

// X cursors on an X display (a Display*): a black-and-white pixmap cursor of
// a record, and a theme cursor from the cursor theme, else the cursor font.
// 0 when none could be made; the caller frees them with XFreeCursor.
unsigned long createX11Cursor(void* display, const CursorRecord& record);
unsigned long createX11ThemeCursor(void* display, int32_t themeCursor);

} // namespace Platform
