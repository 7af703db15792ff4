#pragma once
// The ruler pictures that the headless tests keep as references and the X11
// tests compare the server's screenshots with: the ruler's part of a
// window's picture, in seconds, timecode and bars.

#include "editors/timescale/ptimescale.h"
#include "editors/timescale/ptimescaleview.h"
#include "platform/imageio/image.h"

#include <cstring>

namespace RulerPictures
{

struct Format
{
    const char* name;
    int32 type;
};

inline constexpr Format kFormats[] = {{"ruler-seconds", TTimeDomain::kSeconds},
                                      {"ruler-timecode", TTimeDomain::kFrames25},
                                      {"ruler-bars", TTimeDomain::kMusical}};

// The ruler's visible part out of the window's picture.
inline bool crop(const Platform::Image& whole, PTimeScaleView& ruler, Platform::Image& out)
{
    URect visible;
    if (!ruler.getVisibleRect(visible)) return false;
    Veltraxon::Point corner(visible.left, visible.top);
    ruler.toWindowCoords(corner);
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

} // namespace RulerPictures
