#pragma once
// The overview strip's tests, headless and on a real X server: a lane that
// makes the strip (always shown) over the editor's frame, and the strip's
// part of a window's picture, which the headless tests keep as references
// and the X11 tests compare the server's screenshots with.

#include "editors/timeedit/ptimeoverview.h"
#include "platform/imageio/image.h"
#include "tessel/tests/editors/timeedit/timeedittesting.h"

#include <cstring>

namespace OverviewTesting
{

class OverviewLane : public TimeEditTesting::TestLane
{
public:
    using TestLane::TestLane;
    UView* createOverview(const Veltraxon::Rect& rect, bool& alwaysShown) override
    {
        alwaysShown = true;
        overview = new PTimeOverview(rect, static_cast<PTimeEditController*>(getController()));
        return overview;
    }
    PTimeOverview* overview = nullptr;
};

// The strip's pixels out of the window's picture.
inline bool crop(const Platform::Image& whole, UView& strip, Platform::Image& out)
{
    Veltraxon::Point corner(0, 0);
    strip.toWindowCoords(corner);
    const int32 width = strip.getWidth();
    const int32 height = strip.getHeight();
    if (corner.x < 0 || corner.y < 0 || corner.x + width > whole.getWidth() ||
        corner.y + height > whole.getHeight())
        return false;
    if (!out.allocate(width, height)) return false;
    for (int32 y = 0; y < height; ++y)
        std::memcpy(out.getRow(y), whole.getRow(corner.y + y) + static_cast<size_t>(corner.x) * 4,
                    static_cast<size_t>(width) * 4);
    return true;
}

// The visible ranges the pictures show: a wide one and one under 3 pixels.
struct Picture
{
    const char* name;
    double left;
    double right;
};
inline constexpr Picture kPictures[] = {{"overview-wide", 300.0, 900.0}, {"overview-narrow", 600.0, 604.0}};

} // namespace OverviewTesting
