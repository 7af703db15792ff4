#include "gui/colorsets/uhuesatselectorview.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace HueSatTesting
{

struct HueSatCase
{
    int32 x, y, width, height;
};

// The wheel's formulas written out once more, in Python, with the centre
// taken from the width for x and the height for y.
const char* const kHueSatReference = R"(
import math, sys
for line in sys.stdin:
    px, py, w, h = map(int, line.split())
    cx = w // 2; cy = h // 2; r = 0.5 * w
    dx = cx - px; dy = cy - py
    if dy == 0:
        a = 0.75 if dx < 1 else 0.25; d = abs(dx)
    elif dx == 0:
        a = 0.5 if dy < 0 else 0.0; d = abs(dy)
    else:
        d = math.sqrt(dx * dx + dy * dy)
        if dx < 0 and dy < 0: a = (math.asin(-dx / d) + 3.14159265) / 6.2831853
        elif dx < 0 and dy > 0: a = (6.2831853 - math.asin(-dx / d)) / 6.2831853
        elif dx > 0 and dy < 0: a = (math.asin(-dy / d) + 1.570796325) / 6.2831853
        else: a = math.asin(dx / d) / 6.2831853
    print(int(a * 255), int(min(d, r) / r * 255), 1 if d <= r else 0)
)";

TEST(HueSatSelector, PointsMapAsTheWheelsFormulasSay)
{
    // The centre, the four axes, each quadrant, the rim, outside; then a
    // wheel wider than tall, whose centre lies at half its height.
    const std::vector<HueSatCase> cases = {
        {50, 50, 100, 100}, {80, 50, 100, 100}, {20, 50, 100, 100}, {50, 10, 100, 100}, {50, 90, 100, 100},
        {70, 80, 100, 100}, {30, 80, 100, 100}, {70, 20, 100, 100}, {30, 20, 100, 100}, {0, 0, 100, 100},
        {99, 50, 100, 100}, {50, 0, 100, 100},  {10, 70, 100, 100}, {51, 50, 100, 100}, {60, 30, 100, 60},
        {20, 40, 100, 60},  {50, 30, 100, 60},  {100, 30, 100, 60}, {50, 0, 100, 60},   {0, 59, 100, 60}};
    QuivraTesting::TempFolder folder("huesat");
    std::string input;
    for (const HueSatCase& c : cases)
        input += std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.width) + " " +
                 std::to_string(c.height) + "\n";
    ASSERT_TRUE(QuivraTesting::writeFile(folder.at("reference.py"), kHueSatReference));
    ASSERT_TRUE(QuivraTesting::writeFile(folder.at("points.txt"), input));
    std::string output;
    ASSERT_EQ(QuivraTesting::runCommand("/usr/bin/python3 '" + folder.at("reference.py") + "' < '" +
                                            folder.at("points.txt") + "'",
                                        output),
              0)
        << "the reference needs /usr/bin/python3";
    std::istringstream expected(output);
    for (const HueSatCase& c : cases)
    {
        int32 hue = -1, saturation = -1, inside = -1;
        ASSERT_TRUE(expected >> hue >> saturation >> inside);
        int32 gotHue = -1, gotSaturation = -1;
        const bool gotInside = UHueSatSelectorView::pointToHueSat(Veltraxon::Point(c.x, c.y), c.width,
                                                                  c.height, gotHue, gotSaturation);
        EXPECT_EQ(gotHue, hue) << c.x << "," << c.y << " in " << c.width << "x" << c.height;
        EXPECT_EQ(gotSaturation, saturation) << c.x << "," << c.y << " in " << c.width << "x" << c.height;
        EXPECT_EQ(gotInside, inside == 1) << c.x << "," << c.y << " in " << c.width << "x" << c.height;
    }
    // Spot values of the square wheel, so that a reference gone wrong shows too.
    int32 hue = 0, saturation = 0;
    EXPECT_TRUE(UHueSatSelectorView::pointToHueSat(Veltraxon::Point(50, 10), 100, 100, hue, saturation));
    EXPECT_EQ(hue, 0);
    EXPECT_EQ(saturation, 204);
    EXPECT_FALSE(UHueSatSelectorView::pointToHueSat(Veltraxon::Point(0, 0), 100, 100, hue, saturation));
    EXPECT_EQ(saturation, 255);
    // Wider than tall: the centre row is 30, so (60, 30) is 10 px right of it.
    EXPECT_TRUE(UHueSatSelectorView::pointToHueSat(Veltraxon::Point(60, 30), 100, 60, hue, saturation));
    EXPECT_EQ(hue, 191);
    EXPECT_EQ(saturation, 51);
}

} // namespace HueSatTesting
