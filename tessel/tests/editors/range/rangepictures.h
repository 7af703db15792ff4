#pragma once
// The range drag that the headless tool tests and the X11 test both make on
// the test event view (rows of 10 pixels, 10 pixels a second), and the
// picture of the view's visible part that both compare with one reference:
// a span from 30 to 35 s across rows 1 to 3.

#include "gui/views/uview.h"
#include "platform/imageio/image.h"

#include <cstring>

namespace RangePictures
{

inline constexpr int32 kRowHeight = 10;
inline constexpr int32 kRowCount = 8;
inline constexpr const char* kThreeRows = "range-three-rows";

struct Step
{
    int32 x;
    int32 y;
};
// Press, two moves; the release where the last move ended.
inline constexpr Step kPress{300, 15};
inline constexpr Step kMoves[] = {{320, 25}, {350, 35}};
inline constexpr double kStart = 30.0;
inline constexpr double kEnd = 35.0;
inline constexpr int32 kFirstRow = 1;
inline constexpr int32 kLastRow = 3;

// The view's visible part out of the window's picture.
inline bool crop(const Platform::Image& whole, UView& view, Platform::Image& out)
{
    URect visible;
    if (!view.getVisibleRect(visible)) return false;
    Veltraxon::Point corner(visible.left, visible.top);
    view.toWindowCoords(corner);
    const int32 width = visible.getWidth();
    const int32 height = visible.getHeight();
    if (corner.x < 0 || corner.y < 0 || corner.x + width > whole.getWidth() ||
        corner.y + height > whole.getHeight())
        return false;
    if (!out.allocate(width, height)) return false;
    for (int32 y = 0; y < height; ++y)
        std::memcpy(out.getRow(y), whole.getRow(corner.y + y) + static_cast<size_t>(corner.x) * 4,
                    static_cast<size_t>(width) * 4);
    return true;
}

} // namespace RangePictures
