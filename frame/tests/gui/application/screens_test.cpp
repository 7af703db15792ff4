// The desktop's screen answers on scripted displays.

#include "gui/graphics/uplatformdisplay.h"
#include "gui/guistubs/udesktop.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

Platform::ScreenInfo screen(int32 x, int32 y, int32 width, int32 height)
{
    Platform::ScreenInfo info;
    info.bounds = Platform::PixelRect{x, y, width, height};
    return info;
}

class Screens : public testing::Test
{
protected:
    void use(std::vector<Platform::ScreenInfo> screens)
    {
        display = std::make_unique<Platform::HeadlessDisplay>(std::move(screens));
        UPlatformDisplay::set(display.get());
    }
    void SetUp() override { UDesktop::resetScreensForTesting(); }
    void TearDown() override
    {
        UPlatformDisplay::set(nullptr);
        UDesktop::resetScreensForTesting();
    }
    std::unique_ptr<Platform::HeadlessDisplay> display;
};

TEST_F(Screens, TheScreenUnderAPoint)
{
    struct Case
    {
        int32 x, y;
        int32 one; // one display 1920 x 1080
        int32 two; // a second one to its right
    };
    const Case cases[] = {{10, 10, 0, 0},     {1919, 1079, 0, 0}, {1920, 0, 0, 1},
                          {2500, 500, 0, 1},  {5000, 500, 0, 0},  {-1, 10, 0, 0},
                          {1920, 1023, 0, 1}, {1920, 1024, 0, 0}, {100, 1080, 0, 0}};
    use({screen(0, 0, 1920, 1080)});
    for (const Case& c : cases)
        EXPECT_EQ(UDesktop::getScreenIndexAt(UPoint(c.x, c.y)), c.one) << c.x << "," << c.y;
    use({screen(0, 0, 1920, 1080), screen(1920, 0, 1280, 1024)});
    for (const Case& c : cases)
        EXPECT_EQ(UDesktop::getScreenIndexAt(UPoint(c.x, c.y)), c.two) << c.x << "," << c.y;
    URect second;
    ASSERT_TRUE(UDesktop::getScreenRect(1, second, false));
    EXPECT_EQ(second, URect(1920, 0, 3200, 1024));
    EXPECT_FALSE(UDesktop::getScreenRect(2, second, false));
}

TEST_F(Screens, TheDesktopFrameKeepsADisplayThatWent)
{
    use({screen(0, 0, 1920, 1080), screen(1920, 0, 1280, 1024)});
    EXPECT_EQ(UDesktop::getDesktopFrame(), URect(0, 0, 3200, 1080));
    use({screen(0, 0, 1920, 1080)});
    EXPECT_EQ(UDesktop::getDesktopFrame(), URect(0, 0, 3200, 1080));
}

TEST_F(Screens, ARectangleIsMovedOntoTheScreenOfAPoint)
{
    use({screen(0, 0, 1920, 1080), screen(1920, 0, 1280, 1024)});
    struct Case
    {
        const char* name;
        UPoint where;
        URect rect;
        bool answer;
        URect expected;
    };
    const Case cases[] = {
        {"on no display", UPoint(-50, -50), URect(100, 100, 200, 200), false, URect(100, 100, 200, 200)},
        {"sticking out to the right", UPoint(3000, 10), URect(3150, 10, 3250, 110), true,
         URect(3092, 10, 3192, 110)},
        {"already inside", UPoint(10, 10), URect(100, 100, 200, 200), true, URect(100, 100, 200, 200)},
        {"above the inset", UPoint(10, 10), URect(100, 0, 200, 100), true, URect(100, 8, 200, 108)},
        {"larger than the inset display", UPoint(10, 10), URect(0, 0, 1910, 500), true,
         URect(0, 0, 1910, 500)},
    };
    for (const Case& c : cases)
    {
        URect rect = c.rect;
        EXPECT_EQ(UDesktop::moveRectOntoScreen(c.where, rect, 8), c.answer) << c.name;
        EXPECT_EQ(rect, c.expected) << c.name;
    }
}

} // namespace
