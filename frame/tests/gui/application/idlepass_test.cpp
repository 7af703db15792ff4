// The program's idle pass as the views that draw in it meet it (meters,
// displays): the application's loop drives the passes, and every view that
// draws in one pass draws on the one screen of its window, which goes when the
// pass ends.

#include "base/object/finitializer.h"
#include "gui/application/uapplication.h"
#include "gui/application/uplatformcontroller.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/graphics/uscreen.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/standardfolders.h"
#include "platform/graphics/surface.h"

#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace idle_pass_test
{

// Draws a bar on every idle pass and notes the device it drew on and the
// screens the pass holds then.
class Meter : public UView
{
public:
    explicit Meter(const Veltraxon::Rect& frame) : UView(frame) {}
    void onIdle(int64) override
    {
        UDrawPort port(this);
        port.setBrush(UBrush(UColor(200, 40, 40)));
        port.fillRect(Veltraxon::Rect(0, 0, getWidth(), getHeight() / 2));
        devices.push_back(port.getDevice());
        held.push_back(UScreen::countIdleScreens());
    }
    std::vector<const UPhysicalDrawDevice*> devices;
    std::vector<int32> held;
};

int64 gMilliseconds = 0;
int64 testClock()
{
    return gMilliseconds;
}

class IdlePass : public testing::Test
{
protected:
    void SetUp() override
    {
        folders.set(Platform::kSettingsFolder, temp.at("settings"));
        folders.set(Platform::kUserDataFolder, temp.at("data"));
        UController::instance().resetForTesting();
        UPlatformController::resetForTesting();
        previousClock = UController::setClock(testClock);
        UPlatformDisplay::set(&display);
        UCarbonEventHandler::setTimerPending(true);
        UCarbonEventHandler::instance().setEventLoop(&loop);
    }
    void TearDown() override
    {
        UCarbonEventHandler& handler = UCarbonEventHandler::instance();
        while (handler.getTimerUseCount() > 0)
            handler.releaseTimerUse();
        handler.setEventLoop(nullptr);
        UCarbonEventHandler::setTimerPending(true);
        UDesktop::closeAll();
        UPlatformDisplay::set(nullptr);
        UController::setClock(previousClock);
        UController::instance().resetForTesting();
        UPlatformController::resetForTesting();
    }

    FStartupHooksTestScope hooks;
    QuivraTesting::TempFolder temp{"idlepass"};
    QuivraTesting::ScopedStandardFolders folders;
    Platform::HeadlessDisplay display;
    Platform::ManualClock clock;
    Platform::EventLoop loop{&display, &clock};
    UController::Clock previousClock = nullptr;
};

TEST_F(IdlePass, TheViewsOfAWindowShareOneScreenPerPassAndItGoesAfterThePass)
{
    UApplication application(1, u"Meters");
    auto* window = new UDocWindow(URect(), 0, u"meters");
    UDesktop::addWindow(window, UDocWindow::kDocumentPlane);
    auto* left = new Meter(Veltraxon::Rect(10, 10, 30, 110));
    auto* right = new Meter(Veltraxon::Rect(40, 10, 60, 110));
    window->addView(left);
    window->addView(right);
    window->show();
    left->registerWithController(true);
    right->registerWithController(true);
    // The quit closes the window: the meters stay for the checks.
    left->retain();
    right->retain();

    // Time moves a period at every turn of the loop; three passes, then quit.
    const int64 first = UCarbonEventHandler::getIdlePassCount();
    int32 heldBetweenPasses = -1;
    const auto ticker = loop.addTimer(
        0,
        [&]
        {
            if (heldBetweenPasses < 0 && UCarbonEventHandler::getIdlePassCount() > first)
                heldBetweenPasses = UScreen::countIdleScreens();
            if (UCarbonEventHandler::getIdlePassCount() - first >= 3)
                UController::instance().setQuitRequested(true);
            clock.advance(UCarbonEventHandler::kIdlePeriod);
            gMilliseconds += UCarbonEventHandler::kIdlePeriod / 1'000'000;
        },
        1);
    UPlatformController::get()->run(&application);
    loop.cancelTimer(ticker);

    ASSERT_GE(left->devices.size(), 3u);
    ASSERT_EQ(right->devices.size(), left->devices.size());
    for (size_t pass = 0; pass < left->devices.size(); ++pass)
    {
        SCOPED_TRACE(pass);
        ASSERT_NE(left->devices[pass], nullptr);
        EXPECT_EQ(right->devices[pass], left->devices[pass]);
        // The first view's screen is still there when the second draws.
        EXPECT_EQ(left->held[pass], 1);
        EXPECT_EQ(right->held[pass], 1);
    }
    EXPECT_EQ(heldBetweenPasses, 0);
    EXPECT_EQ(UScreen::countIdleScreens(), 0);
    left->releaseRef();
    right->releaseRef();
}

// Fills its whole rectangle whenever asked.
class Lamp : public UView
{
public:
    using UView::UView;
    bool draw(const Veltraxon::Rect&) override
    {
        UDrawPort port(this);
        port.setBrush(UBrush(UColor(40, 200, 40)));
        port.fillRect(Veltraxon::Rect(0, 0, getWidth(), getHeight()));
        return true;
    }
};

// A window's update in the middle of a pass draws on a screen clipped to its
// area; a view drawn at once after it in the same pass is not clipped to that
// area (its pixels were lost: two switches of one radio group showed lit).
TEST_F(IdlePass, AViewDrawnAfterAnUpdateOfTheSamePassReachesItsPixels)
{
    UApplication application(1, u"Lamps");
    auto* window = new UDocWindow(URect(0, 0, 100, 60), 0, u"lamps");
    UDesktop::addWindow(window, UDocWindow::kDocumentPlane);
    auto* updated = new Lamp(Veltraxon::Rect(10, 10, 30, 50));
    auto* drawnAfter = new Lamp(Veltraxon::Rect(50, 10, 70, 50));
    window->addView(updated);
    window->addView(drawnAfter);
    window->show();
    window->updateNow(false);
    Platform::Surface* buffer = window->getBackBuffer();
    ASSERT_NE(buffer, nullptr);
    const uint32_t white = 0xFFFFFFFFu;
    auto whiten = [&]
    {
        buffer->fill(white);
        buffer->markDirty();
    };
    auto pixel = [&]
    {
        buffer->flush();
        return buffer->getPixel(60, 30);
    };

    // The view's own picture, drawn outside any pass.
    whiten();
    drawnAfter->redrawRect(Veltraxon::Rect(0, 0, 20, 40));
    const uint32_t drawn = pixel();
    ASSERT_NE(drawn, white);

    whiten();
    UScreen::setIdlePassRunning(true);
    updated->invalidRect(Veltraxon::Rect(0, 0, 20, 40));
    window->updateNow(false);
    ASSERT_EQ(pixel(), white) << "the update stays in its area";
    drawnAfter->redrawRect(Veltraxon::Rect(0, 0, 20, 40));
    UScreen::setIdlePassRunning(false);
    UScreen::releaseIdleScreens();
    EXPECT_EQ(pixel(), drawn);
}

} // namespace idle_pass_test
