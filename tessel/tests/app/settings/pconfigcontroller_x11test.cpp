// The settings page as the program's skin draws it, on a real X server: a
// window holding the page for the controller on the null driver, compared
// with a reviewed picture. Shots are taken until one matches or 10 s pass,
// since the controls' timers decide when the page is fully drawn.

#include "tessel/tests/app/settings/configpagetesting.h"

#include "base/guistubs/ucontroller.h"
#include "gui/colorsets/ucolorcell.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace
{

using ConfigPageTesting::ConfigPageTest;

class X11ConfigPageTest : public ConfigPageTest
{
protected:
    void SetUp() override
    {
        ConfigPageTest::SetUp();
        std::string problem;
        QuivraTesting::XvfbServer* shared = QuivraTesting::XvfbServer::shared(&problem);
        ASSERT_NE(shared, nullptr) << problem;
        server = shared->getDisplayName();
        display = Platform::Display::openX11(server.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        loop = std::make_unique<Platform::EventLoop>(display.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        UScheme::createDefaultSchemes();
        UControlClass::registerCreator("colorcell", &UColorCell::createFromDescription);
    }
    void TearDown() override
    {
        if (window)
        {
            window->hide();
            window->releaseRef();
        }
        window = nullptr;
        UController::instance().setFocusView(nullptr);
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UScheme::setCurrent(nullptr);
        UPlatformDisplay::set(nullptr);
        display.reset();
        ConfigPageTest::TearDown();
    }
    bool runUntil(const std::function<bool()>& done, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }

    std::string server;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UWindow* window = nullptr;
};

} // namespace

TEST_F(X11ConfigPageTest, ThePageShowsTheNullDriverItsOutputAndTheSampleSize)
{
    make();
    UIWizard wizard;
    wizard.parseText(ConfigPageTesting::programSkinText().c_str());
    UView* page = wizard.createView("ConfigPage", controller);
    ASSERT_NE(page, nullptr);
    window = new UWindow(Veltraxon::Rect(120, 120, 720, 400), 0, u"Settings");
    window->addView(page);
    window->show();
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    std::string problem = "the page was never drawn";
    runUntil(
        [&]
        {
            if (!QuivraTesting::isViewable(server, native) ||
                !display->getUpdateRegion(window->getPlatformWindow())->isEmpty())
                return false;
            Platform::Image shot;
            if (!QuivraTesting::grabWindow(server, native, shot))
            {
                problem = "no picture of the window";
                return false;
            }
            problem = QuivraTesting::compareWithReference(shot, QUIVRA_APP_TEST_DATA, "settings-page");
            return problem.empty();
        },
        10);
    EXPECT_EQ(problem, "");
}
