#pragma once
// The cursor an X server shows, read back through the XFIXES extension, for
// the cursor tests: a window of its own gets the cursor and the pointer.

#include <cstdint>
#include <string>
#include <vector>

namespace QuivraTesting
{

struct ShownCursor
{
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, rows from the top
};

class XCursorProbe
{
public:
    // Connects to the display (":N").
    explicit XCursorProbe(const std::string& displayName);
    ~XCursorProbe();
    XCursorProbe(const XCursorProbe&) = delete;
    XCursorProbe& operator=(const XCursorProbe&) = delete;

    // The connection (a Display*), null when it failed or lacks XFIXES.
    void* getDisplay() const { return display; }
    // Shows `cursor` over the probe's window with the pointer in it and
    // reads it back; empty (width 0) when nothing of `width` came within ten
    // seconds. A `width` of 0 takes the first cursor of any width.
    ShownCursor show(unsigned long cursor, int width);
    // Moves the pointer into another client's window (its X identifier) and
    // reads back the cursor shown there, as `show` does.
    ShownCursor readOver(unsigned long otherWindow, int width);
    void freeCursor(unsigned long cursor);
    // The cursor shown now wherever the pointer is, read once without moving
    // the pointer (hover tests keep it where they put it); empty when none.
    ShownCursor readCurrent();

private:
    void* display = nullptr;
    unsigned long window = 0;
};

} // namespace QuivraTesting
