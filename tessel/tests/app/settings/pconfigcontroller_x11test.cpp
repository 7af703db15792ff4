// The settings page as the program's skin draws it, on a real X server: a
// window holding the page for the controller on the null driver, compared
// with a reviewed picture (shots are taken until one matches or 10 s pass,
// since the controls' timers decide when the page is fully drawn), and the
// front window redrawn when the colour fader is let go.

#include "tessel/tests/app/settings/configpagetesting.h"

#include "base/files/fnpath.h"
#include "gui/colorsets/ucolorcell.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uguidescription.h"
#include "gui/description/uidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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
        // The program's skin from its folder, as the start-up installs it:
        // the colour theme's sample is read from the skin's gradient picture,
        // which a skin parsed from text cannot load.
        before = UIWizard::instance()->peekDescription();
        if (before) before->retain();
        const std::filesystem::path resources =
            std::filesystem::path(QUIVRA_PROGRAM).parent_path() / "Resources";
        auto* folder = new FNPath(FNPath::fromNative(resources.string(), FPath::kFolder));
        ASSERT_TRUE(UIWizard::instance()->loadSkin(folder)) << resources;
        folder->release();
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
        UIWizard::instance()->setDescription(before);
        if (before) before->release();
        before = nullptr;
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
    UIDescription* before = nullptr;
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
        // A minute: on a busy machine the page's last drawing came after ten seconds.
        60);
    EXPECT_EQ(problem, "");
}

namespace
{

// Counts its draws: a part of the front window that only a redraw of the
// whole window reaches.
class ConfigDrawCounter : public UView
{
public:
    explicit ConfigDrawCounter(const Veltraxon::Rect& frame) : UView(frame) {}
    bool draw(const Veltraxon::Rect&) override
    {
        ++draws;
        return true;
    }
    int32 draws = 0;
};

} // namespace

TEST_F(X11ConfigPageTest, ReleasingTheFaderRedrawsTheFrontWindowWhileDraggingLeavesIt)
{
    ConfigPageTesting::ConfigGradient gradient(11, 4);
    make();
    UIWizard wizard;
    wizard.parseText(ConfigPageTesting::programSkinText().c_str());
    UView* page = wizard.createView("ConfigPage", controller);
    ASSERT_NE(page, nullptr);
    window = new UWindow(Veltraxon::Rect(120, 120, 720, 440), 0, u"Settings");
    window->addView(page);
    auto* counter = new ConfigDrawCounter(Veltraxon::Rect(0, 290, 40, 310));
    window->addView(counter);
    // The desktop takes a reference of its own; the fixture keeps ours.
    window->retain();
    UDesktop::addWindow(window, UDesktop::kDocumentPlane);
    ASSERT_EQ(UDesktop::getFrontWindow(UDesktop::kDocumentPlane), window);
    window->show();
    const unsigned long native = display->getNativeWindow(window->getPlatformWindow());
    ASSERT_TRUE(runUntil(
        [&]
        {
            return QuivraTesting::isViewable(server, native) && counter->draws > 0 &&
                   display->getUpdateRegion(window->getPlatformWindow())->isEmpty();
        },
        10));

    const int32 before = counter->draws;
    UValue* fader = value("colorthemefader");
    fader->beginEdit();
    fader->setEditingFlag(true);
    fader->editValue(500);
    // Whatever the drag asked to be drawn is drawn meanwhile.
    runUntil([] { return false; }, 1);
    EXPECT_EQ(counter->draws, before) << "dragging draws only the sample";
    fader->setEditingFlag(false);
    fader->endEdit();
    EXPECT_TRUE(runUntil([&] { return counter->draws > before; }, 5)) << "releasing redraws the front window";

    UDesktop::removeWindow(window);
    if (UScheme* scheme = UScheme::current())
    {
        scheme->setNamedColor("themeColor", nullptr);
        for (const char8* name : PConfigController::kHuedColors)
            scheme->setNamedColor(name, nullptr);
    }
}
