// "Add Remote..." inside the started program: the remote devices listed,
// the chosen one added to the studio with its status window listed in the
// Devices menu and its setup window open, an unknown name refused with an
// alert, and the item's command answered.

#include "app/mixer/paddremote.h"
#include "app/ptesselapplication.h"
#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "model/devices/studio/pstudio.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/standardfolders.h"
#include "remote/puniremote.h"
#include "remote/puniremotewindows.h"
#include "remote/remotetext.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace AddRemoteTest
{

// Runs the test body as the last step of the program's own start-up, so the body finds the studio,
// the command manager and the windows already standing. A fatal assertion returns from the body
// alone; the quit request after it is still made, so run() comes back and the child can report the
// failure. The child process sets up the folders, display and event loop around it, and its exit
// status is what the parent test checks.
class AddRemoteProgram : public PTesselApplication
{
public:
    explicit AddRemoteProgram(std::function<void()> body) : body(std::move(body)) {}
    void startUp() override
    {
        PTesselApplication::startUp();
        body();
        UController::instance().setQuitRequested(true);
    }
    std::function<void()> body;
};

// A run consumes the start-up lists, so each runs in a child process of its
// own; its failures make the exit status.
[[noreturn]] void runAddRemoteChild(const std::function<void()>& body)
{
    // The home, settings and data folders all lie under one temporary folder, so the run neither
    // reads nor changes what the user's own program has stored there.
    QuivraTesting::TempFolder temp("addremote");
    QuivraTesting::ScopedEnvironment home("HOME", temp.at("home").c_str());
    std::filesystem::create_directories(temp.at("home"));
    QuivraTesting::ScopedStandardFolders folders;
    folders.set(Platform::kSettingsFolder, temp.at("settings"));
    folders.set(Platform::kUserDataFolder, temp.at("data"));
    Platform::ScreenInfo screen;
    screen.bounds = Platform::PixelRect{0, 0, 1920, 1080};
    screen.available = screen.bounds;
    Platform::HeadlessDisplay display({screen});
    // The display is set before the event loop and the application that work on it. The teardown
    // goes the other way round: the application is released, the loop is detached and destroyed at
    // the end of the inner block, and the display goes last.
    UPlatformDisplay::set(&display);
    {
        Platform::EventLoop loop(&display);
        UCarbonEventHandler::instance().setEventLoop(&loop);
        auto* application = new AddRemoteProgram(body);
        application->run();
        EXPECT_FALSE(application->isStartFailed());
        application->releaseRef();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
    }
    UPlatformDisplay::set(nullptr);
    // The child ends here instead of returning into the test runner. Any failed expectation, fatal
    // or not, makes the status 1, and the parent accepts 0.
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

// Counts the alerts it is asked to present. Reading the count means calling it, and that call
// counts too.
int32 countAlerts(const FAlertRequest&)
{
    static int32 alerts = 0;
    return ++alerts;
}

TEST(PAddRemote, TheChosenRemoteIsAddedListedAndItsSetupWindowOpens)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew for the child, so the child does not
    // inherit the state of a parent that is already running.
    EXPECT_EXIT(runAddRemoteChild(
                    []
                    {
                        const std::vector<Veltraxon::String> names = PAddRemote::listRemotes();
                        ASSERT_FALSE(names.empty());
                        EXPECT_EQ(RemoteText::utf8Of(names.front()), "Generic Remote");
                        PStudio* studio = PStudio::instance();
                        ASSERT_NE(studio, nullptr);
                        // The checks compare with this count rather than a fixed number, since the
                        // start-up may have put devices into the studio.
                        const int32 before = studio->countDevices();

                        // The item's command is answered.
                        auto* action = new GAction(PAddRemote::kCategory, PAddRemote::kCommand);
                        EXPECT_TRUE(GCommandManager::instance().canInterpret(action));
                        action->releaseRef();

                        PDevice* device = PAddRemote::addRemote(Veltraxon::String(u"Generic Remote"));
                        ASSERT_NE(device, nullptr);
                        // The class is asserted before the cast below, which checks nothing
                        // itself.
                        ASSERT_TRUE(device->isA("PUniRemote"));
                        EXPECT_EQ(studio->countDevices(), before + 1);
                        auto* remote = static_cast<PUniRemote*>(device);
                        EXPECT_TRUE(remote->isActive());
                        EXPECT_GE(studio->findDevicePanel(remote->getDeviceName().c_str()), 0);

                        PAddRemote::openSetup(device);
                        PUniRemoteSetupWindow* setup = PUniRemoteSetupWindow::getOpen();
                        ASSERT_NE(setup, nullptr);
                        EXPECT_EQ(setup->getRemote(), remote);
                        EXPECT_EQ(RemoteText::utf8Of(setup->getTitle()), "Generic Remote Setup");
                        ASSERT_NE(remote->getStatusWindow(), nullptr);
                        EXPECT_TRUE(remote->getStatusWindow()->isVisible());

                        // A second one gets a name of its own.
                        PDevice* second = PAddRemote::addRemote(Veltraxon::String(u"Generic Remote"));
                        ASSERT_NE(second, nullptr);
                        EXPECT_NE(static_cast<PUniRemote*>(second)->getDeviceName(), remote->getDeviceName());

                        // A name no component has: an alert, nothing added.
                        UAlert::Presenter was = UAlert::setPresenter(&countAlerts);
                        const int32 count = studio->countDevices();
                        EXPECT_EQ(PAddRemote::addRemote(Veltraxon::String(u"No Such Remote")), nullptr);
                        EXPECT_EQ(studio->countDevices(), count);
                        // The refused name made the first call, which returned 1, so this one
                        // returns 2. With no alert it would return 1, with two alerts 3.
                        EXPECT_EQ(countAlerts(FAlertRequest{}), 2) << "one alert before this call";
                        // The earlier presenter goes back in, so later alerts of the program no
                        // longer reach the counter.
                        UAlert::setPresenter(was);
                    }),
                testing::ExitedWithCode(0), "");
}

} // namespace AddRemoteTest
