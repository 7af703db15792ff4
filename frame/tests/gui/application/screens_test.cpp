// The desktop's screen answers on scripted displays, and the value under the
// mouse.

#include "base/values/uvalue.h"
#include "base/values/uvalueproxy.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Describes one scripted display. Position and size go in, while the desktop answers in edges: an
// available area of {0, 40, 1920, 1040} comes back as URect(0, 40, 1920, 1080). Left out, the
// available area is an empty rectangle, and the display then offers its full bounds.
Platform::ScreenInfo screen(int32 x, int32 y, int32 width, int32 height, Platform::PixelRect available = {})
{
    Platform::ScreenInfo info;
    info.bounds = Platform::PixelRect{x, y, width, height};
    info.available = available;
    return info;
}

// UDesktop keeps its screen state in statics, so it is reset before and after each test. Within a
// test it is kept from one use() to the next, and the tests about displays that went rely on that.
class Screens : public testing::Test
{
protected:
    void use(std::vector<Platform::ScreenInfo> screens)
    {
        // This destroys the display of an earlier call, so the new one must be set right after it,
        // before anything asks for screens.
        display = std::make_unique<Platform::HeadlessDisplay>(std::move(screens));
        UPlatformDisplay::set(display.get());
    }
    void SetUp() override { UDesktop::resetScreensForTesting(); }
    void TearDown() override
    {
        // The desktop code has a plain pointer to the display, which is taken back before the
        // fixture destroys it.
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
    // Right and bottom edges lie outside a display: 1919 is on the first, 1920 on the second. The
    // second is 1024 high, so (1920, 1023) gives 1, while (1920, 1024) is on no display. Such a
    // point gives 0, the same answer as the first display.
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
    // The last argument chooses the area: false asks for the full bounds, true for the available
    // part.
    ASSERT_TRUE(UDesktop::getScreenRect(1, second, false));
    EXPECT_EQ(second, URect(1920, 0, 3200, 1024));
    // Two displays have the indexes 0 and 1, so 2 is refused.
    EXPECT_FALSE(UDesktop::getScreenRect(2, second, false));
}

TEST_F(Screens, TheDesktopFrameKeepsADisplayThatWent)
{
    use({screen(0, 0, 1920, 1080), screen(1920, 0, 1280, 1024)});
    // The frame encloses both displays: 1920 + 1280 wide and as high as the taller one.
    EXPECT_EQ(UDesktop::getDesktopFrame(), URect(0, 0, 3200, 1080));
    // The screen state is not reset in between, so the frame still includes the second display's
    // area.
    use({screen(0, 0, 1920, 1080)});
    EXPECT_EQ(UDesktop::getDesktopFrame(), URect(0, 0, 3200, 1080));
}

// Windows are placed and sized over every display: a window may grow as
// large as a screen wider than the old default of 1280 by 1024.
TEST_F(Screens, TheWorkAreaCoversEveryDisplaySeenAndAWindowMayGrowOverIt)
{
    use({screen(0, 0, 2560, 1440)});
    EXPECT_EQ(UDesktop::getWorkArea(), URect(0, 0, 2560, 1440));
    {
        UWindow window(URect(0, 0, 500, 400), UWindow::kResizable, u"w");
        // The rectangle holds two sizes, not a place: left and top are the smallest width and
        // height, right and bottom the largest. The smallest passes unchanged, and 3840 x 2160 is
        // cut to the 2560 x 1440 work area.
        window.setSizeLimits(URect(300, 200, 3840, 2160));
        URect answer;
        window.getSizeAnswer(answer);
        EXPECT_EQ(answer, URect(300, 200, 2560, 1440)) << "a maximum beyond the screen is the screen";
    }
    use({screen(0, 0, 2560, 1440), screen(2560, 0, 1920, 1080)});
    // 2560 + 1920 gives the width, and the taller display gives the height.
    EXPECT_EQ(UDesktop::getWorkArea(), URect(0, 0, 4480, 1440));
    UDesktop::setWorkArea(URect(0, 0, 800, 600));
    EXPECT_EQ(UDesktop::getWorkArea(), URect(0, 0, 800, 600)) << "one a test gives stays";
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
    // The point picks the display, and the inset of 8 shrinks it on each side. The second display
    // ends at 3200, so the right edge may reach 3192, and a rectangle 100 wide starts at 3092. The
    // inset first display is 1904 wide: one of 1910 does not fit and stays where it is, yet the
    // answer is true.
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
        // The call moves its argument in place, so each row works on a copy.
        URect rect = c.rect;
        EXPECT_EQ(UDesktop::moveRectOntoScreen(c.where, rect, 8), c.answer) << c.name;
        EXPECT_EQ(rect, c.expected) << c.name;
    }
}

TEST_F(Screens, CentringUsesTheAvailableAreaWithOneDisplayAndTheFullBoundsWithMore)
{
    // A panel of 40 pixels along the top of the first display.
    use({screen(0, 0, 1920, 1080, {0, 40, 1920, 1040})});
    EXPECT_EQ(UDesktop::getMainScreenArea(), URect(0, 40, 1920, 1080));
    URect rect(0, 0, 200, 100);
    // Centred below the panel: (1920 - 200) / 2 = 860 across and 40 + (1040 - 100) / 2 = 510 down.
    EXPECT_EQ(UDesktop::centerOnMainScreen(rect), URect(860, 510, 1060, 610));
    URect full;
    ASSERT_TRUE(UDesktop::getScreenRect(0, full, false));
    EXPECT_EQ(full, URect(0, 0, 1920, 1080));

    use({screen(0, 0, 1920, 1080, {0, 40, 1920, 1040}), screen(1920, 0, 1280, 1024)});
    rect = URect(0, 0, 200, 100);
    // With a second display the panel no longer counts: (1080 - 100) / 2 = 490 down.
    EXPECT_EQ(UDesktop::centerOnMainScreen(rect), URect(860, 490, 1060, 590));
    // The main work area still leaves the panel out, unlike the centring with the same two
    // displays.
    EXPECT_EQ(UDesktop::getMainWorkArea(), URect(0, 40, 1920, 1080));
    // A display that does not say what is available offers all of it.
    URect second;
    ASSERT_TRUE(UDesktop::getScreenRect(1, second, true));
    EXPECT_EQ(second, URect(1920, 0, 3200, 1024));
}

TEST_F(Screens, AChangeOfDisplaysKeepsTheAreaOfOneThatWent)
{
    use({screen(0, 0, 1920, 1080), screen(1920, 0, 1280, 1024)});
    EXPECT_EQ(UDesktop::getDesktopFrame(), URect(0, 0, 3200, 1080));
    // Changes the display in place, where use() would put a new one there. The change is also
    // reported as an event, which is read below.
    display->setScreens({screen(0, 0, 1920, 1080)});
    Platform::DisplayEvent event;
    ASSERT_TRUE(display->nextEvent(event));
    EXPECT_EQ(event.kind, Platform::DisplayEventKind::kScreensChanged);
    // Called by hand, as no event loop runs here to pass the event on.
    UDesktop::screensChanged();
    // The count follows the displays that are there now, while the frame remembers those that
    // went.
    EXPECT_EQ(UDesktop::getScreenCount(), 1);
    EXPECT_EQ(UDesktop::getDesktopFrame(), URect(0, 0, 3200, 1080));
}

// A view that shows a value over its whole frame.
class ValueView : public UView
{
public:
    ValueView(const Veltraxon::Rect& frame, UValue* value) : UView(frame), value(value) {}
    bool getValueDescription(const Veltraxon::Point& where, bool, UValue*& out,
                             Veltraxon::String& text) override
    {
        // Noted before the view decides, so a view without a value still shows that it was asked,
        // and where.
        asked.push_back(where);
        // Answering false lets the search go on to the view around this one.
        if (!value) return false;
        out = value;
        text = u"Volume";
        return true;
    }
    // Held without a reference. A test that releases the value clears this first, so that the view
    // does not offer a value that is gone.
    UValue* value;
    // The points are in this view's own coordinates.
    std::vector<Veltraxon::Point> asked;
};

class UnderMouse : public Screens
{
protected:
    void SetUp() override
    {
        Screens::SetUp();
        use({screen(0, 0, 1920, 1080)});
    }
    void TearDown() override
    {
        // Windows are closed while the display is still set; the base class takes it away next.
        UDesktop::closeAll();
        Screens::TearDown();
    }
    // A shown window at global (100, 100).
    static UWindow* openWindow()
    {
        auto* window = new UWindow(URect(100, 100, 500, 400), 0, u"mixer");
        UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        window->show();
        return window;
    }
    UDesktop desktop;
};

TEST_F(UnderMouse, OverNoWindowNothingAnswersAndTheOutputsStayAsTheyWere)
{
    UController::instance().setMousePosition(1500, 900);
    // A marker that is compared but not followed: finding it unchanged proves that the output was
    // not written.
    Veltraxon::IValue2* value = reinterpret_cast<Veltraxon::IValue2*>(0x1);
    Veltraxon::String description(u"kept");
    // 1 means that nothing answered; the tests below get 0 when a value is found.
    EXPECT_EQ(desktop.getValueAndDescriptionUnderMouse(&value, &description), 1);
    EXPECT_EQ(value, reinterpret_cast<Veltraxon::IValue2*>(0x1));
    EXPECT_TRUE(description == u"kept");
    EXPECT_EQ(desktop.getValueUnderMouse(), nullptr);
}

TEST_F(UnderMouse, TheInnermostViewThatAnswersGivesAGuardThatDoesNotKeepTheValue)
{
    UWindow* window = openWindow();
    auto* value = new UValue;
    auto* outer = new ValueView(Veltraxon::Rect(0, 0, 300, 200), value);
    auto* inner = new ValueView(Veltraxon::Rect(10, 10, 110, 60), nullptr);
    outer->addView(inner);
    window->addView(outer);
    // Global (130, 130) is (30, 30) in the window, (20, 20) in the inner view.
    UController::instance().setMousePosition(130, 130);
    Veltraxon::IValue2* found = nullptr;
    Veltraxon::String description;
    ASSERT_EQ(desktop.getValueAndDescriptionUnderMouse(&found, &description), 0);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(description == u"Volume");
    // The inner view is asked first and declines for want of a value, and then the outer one
    // answers.
    ASSERT_EQ(inner->asked.size(), 1u);
    EXPECT_EQ(inner->asked[0], Veltraxon::Point(20, 20));
    EXPECT_EQ(outer->asked.back(), Veltraxon::Point(30, 30));

    // Taken while found already exists, so the comparison below measures the guard alone.
    const int32 references = value->getRefCount();
    Veltraxon::IValue2* guard = desktop.getValueUnderMouse();
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(value->getRefCount(), references);
    // The value may go while the guard follows it.
    void* face = nullptr;
    // The interface obtained here is a reference of its own, released apart from guard and found
    // at the end.
    ASSERT_EQ(guard->queryInterface(Veltraxon::IValueProxy::iid.toTUID(), &face), Veltraxon::kResultOk);
    auto* proxy = static_cast<Veltraxon::IValueProxy*>(face);
    EXPECT_EQ(proxy->getTargetInterface(), value->asInterface());
    // Cleared before the value goes, because the view holds a plain pointer to it.
    outer->value = nullptr;
    value->releaseRef();
    // The target is gone although found, guard and proxy are all still held, so none of them kept
    // the value alive.
    EXPECT_EQ(proxy->getTargetInterface(), nullptr);
    proxy->release();
    guard->release();
    found->release();
}

TEST_F(UnderMouse, AViewCoveredByASiblingAnswersForNoValue)
{
    UWindow* window = openWindow();
    auto* value = new UValue;
    auto* covered = new ValueView(Veltraxon::Rect(0, 0, 200, 200), value);
    auto* cover = new ValueView(Veltraxon::Rect(50, 50, 150, 150), nullptr);
    window->addView(covered);
    // Added after its sibling, so it lies on top where the two overlap.
    window->addView(cover);
    UController::instance().setMousePosition(200, 200); // (100, 100): on the cover
    Veltraxon::IValue2* found = nullptr;
    EXPECT_EQ(desktop.getValueAndDescriptionUnderMouse(&found, nullptr), 1);
    EXPECT_EQ(found, nullptr);
    // The cover is asked and declines. The search then goes to what encloses it, not to the
    // sibling underneath, which therefore has no entry.
    EXPECT_EQ(cover->asked.size(), 1u);
    EXPECT_TRUE(covered->asked.empty());
    // This is (20, 20) in the window, outside the cover, which begins at 50.
    UController::instance().setMousePosition(120, 120); // beside the cover
    ASSERT_EQ(desktop.getValueAndDescriptionUnderMouse(&found, nullptr), 0);
    ASSERT_NE(found, nullptr);
    found->release();
    covered->value = nullptr;
    value->releaseRef();
}

} // namespace
