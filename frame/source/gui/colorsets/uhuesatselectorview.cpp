#include "gui/colorsets/uhuesatselectorview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// The wheel's own constants, kept as the stored colours were computed with.
constexpr double kHueSatPi = 3.14159265;
constexpr double kHueSatTwoPi = 6.2831853;
constexpr double kHueSatHalfPi = 1.570796325;

} // namespace

bool UHueSatSelectorView::pointToHueSat(const Veltraxon::Point& point, int32 width, int32 height, int32& hue,
                                        int32& saturation)
{
    // The centre is (width / 2, height / 2): x from the width, y from the
    // height, so a wheel in a view that is not square still centres.
    const int32 centreX = width / 2;
    const int32 centreY = height / 2;
    const double radius = 0.5 * width;
    const int32 dx = centreX - point.x;
    const int32 dy = centreY - point.y;
    double angle = 0;
    double distance = 0;
    if (dy == 0)
    {
        angle = dx < 1 ? 0.75 : 0.25;
        distance = std::abs(dx);
    }
    else if (dx == 0)
    {
        angle = dy < 0 ? 0.5 : 0.0;
        distance = std::abs(dy);
    }
    else
    {
        distance = std::sqrt(double(dx) * dx + double(dy) * dy);
        if (dx < 0 && dy < 0)
            angle = (std::asin(-dx / distance) + kHueSatPi) / kHueSatTwoPi;
        else if (dx < 0)
            angle = (kHueSatTwoPi - std::asin(-dx / distance)) / kHueSatTwoPi;
        else if (dy < 0)
            angle = (std::asin(-dy / distance) + kHueSatHalfPi) / kHueSatTwoPi;
        else
            angle = std::asin(dx / distance) / kHueSatTwoPi;
    }
    hue = static_cast<int32>(angle * 255);
    saturation = radius > 0 ? static_cast<int32>(std::min(distance, radius) / radius * 255) : 0;
    return distance <= radius;
}
