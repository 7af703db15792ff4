// The mixer's device windows inside the started program: the Devices panel
// the studio shows, the performance window it opens, and the project window's
// Devices menu, with the program's own studio, mixer and skin.

#include "app/mixer/pdevicesetupdialog.h"
#include "app/mixer/ppanelstrip.h"
#include "app/mixer/qebperformancewindow.h"
#include "app/mixer/qebroutingwindow.h"
#include "app/projectwindow/pdevicesmenu.h"
#include "app/ptesselapplication.h"
#include "audio/channels/qebchannel.h"
#include "audio/drosk/idroskdevice.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskdevicesetupcontroller.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "base/values/ustringlistvalue.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/controls/utextbutton.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/layout/urowcolumn.h"
#include "gui/menus/umenu.h"
#include "gui/menus/umenubar.h"
#include "gui/views/ubaseview.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/studio/pstudio.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "platform/files/standardfolders.h"
#include "testsupport/skintemplate.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace DeviceWindowsTest
{

// Runs the program's real start-up and then the test body inside it. The quit request makes run()
// return instead of waiting for a user.
class DeviceWindowsProgram : public PTesselApplication
{
public:
    explicit DeviceWindowsProgram(std::function<void()> body) : body(std::move(body)) {}
    void startUp() override
    {
        // The base goes first, because the body relies on the studio, mixer, skin and windows that
        // start-up creates.
        PTesselApplication::startUp();
        // A failed ASSERT in the body returns only from the body, so the quit request below is
        // still made and the child ends.
        body();
        UController::instance().setQuitRequested(true);
    }
    std::function<void()> body;
};

// The display's one screen, with a work area off its edges on every side (a
// top bar and a dock on the right), so that a panel placed on the screen's
// edges rather than the work area's shows.
Platform::ScreenInfo deviceWindowsScreen()
{
    Platform::ScreenInfo info;
    // The work area ends at 1840 where the screen ends at 1920, and begins at 28 where the screen
    // begins at 0. A panel aligned to the wrong rectangle is therefore off by 80 or 28 pixels.
    info.bounds = Platform::PixelRect{0, 0, 1920, 1080};
    info.available = Platform::PixelRect{0, 28, 1840, 1020};
    return info;
}

// A run consumes the start-up lists, so each runs in a child process of its
// own; its failures make the exit status.
[[noreturn]] void runDeviceWindowsChild(const char* name, const std::function<void()>& body)
{
    QuivraTesting::TempFolder temp(name);
    // Home, settings and user data all point into the temporary folder before the application
    // exists, so start-up neither reads nor writes the files of whoever runs the tests.
    QuivraTesting::ScopedEnvironment home("HOME", temp.at("home").c_str());
    std::filesystem::create_directories(temp.at("home"));
    QuivraTesting::ScopedStandardFolders folders;
    folders.set(Platform::kSettingsFolder, temp.at("settings"));
    folders.set(Platform::kUserDataFolder, temp.at("data"));
    // The display lives in memory, so these tests need no X server, unlike the editor picture
    // tests.
    Platform::HeadlessDisplay display({deviceWindowsScreen()});
    UPlatformDisplay::set(&display);
    {
        // The loop has a scope of its own so that it is gone before the display it was built on is
        // taken away.
        Platform::EventLoop loop(&display);
        UCarbonEventHandler::instance().setEventLoop(&loop);
        auto* application = new DeviceWindowsProgram(body);
        application->run();
        EXPECT_FALSE(application->isStartFailed());
        application->releaseRef();
        // Unhooked while the loop still exists, so the handler never holds a pointer to a
        // destroyed one.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
    }
    UPlatformDisplay::set(nullptr);
    std::fflush(stdout);
    // The parent learns nothing but this status: a single failed EXPECT in the body gives 1, and
    // the parent's ExitedWithCode(0) then fails.
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

void runInDeviceWindowsProgram(const char* name, const std::function<void()>& body)
{
    // In this style the child starts the test binary afresh and runs the test up to EXPECT_EXIT,
    // instead of forking a process that may already have threads. Code placed before the call in a
    // test would thus run in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runDeviceWindowsChild(name, body), testing::ExitedWithCode(0), "");
}

std::string narrow(const Veltraxon::String& text)
{
    return utf8Of(text);
}

// The panel's buttons, top to bottom.
std::vector<UTextButton*> buttonsOf(UWindow* panel)
{
    // A null panel, a window of another class or a strip without a column gives an empty list, so
    // callers need no checks of their own.
    std::vector<UTextButton*> buttons;
    auto* strip = panel && panel->isA("PPanelStrip") ? static_cast<PPanelStrip*>(panel) : nullptr;
    if (!strip || !strip->getColumn()) return buttons;
    // Other kinds of view in the column are passed over, so an index in the result is the button's
    // rank and not its subview index.
    for (int32 i = 0; i < strip->getColumn()->countSubViews(); ++i)
        if (UView* view = strip->getColumn()->getSubView(i); view && view->isA("UTextButton"))
            buttons.push_back(static_cast<UTextButton*>(view));
    return buttons;
}

std::vector<std::string> titlesOf(UWindow* panel)
{
    std::vector<std::string> titles;
    for (UTextButton* button : buttonsOf(panel))
        titles.push_back(narrow(button->getTitle()));
    return titles;
}

// A press of the button with that title, as the button gives it to its value.
bool press(UWindow* panel, const std::string& title)
{
    // Returns straight after the press, so the gathered buttons are not touched again once the
    // panel has reacted. False means that no button has this title together with a value.
    for (UTextButton* button : buttonsOf(panel))
        if (narrow(button->getTitle()) == title && button->getValue())
        {
            button->getValue()->setValueAndUpdate(1);
            return true;
        }
    return false;
}

int32 performanceWindows()
{
    CmLinkedList views;
    views.ownership = 0;
    // Counts by class name over the whole desktop, so a second window would show up even if no
    // panel entry pointed to it.
    return UDesktop::collectViews(QEBMixerDevice::kPerformanceWindowClass, views);
}

PDevicePanel* panelNamed(PStudio* studio, const char* name)
{
    // A negative index means that no entry has this name; the result is then null.
    const int32 index = studio->findDevicePanel(name);
    return index >= 0 ? studio->getDevicePanel(index) : nullptr;
}

// A create function that yields no view, for entries whose click must leave everything as it was.
UView* makeNothing(int32)
{
    return nullptr;
}

TEST(DeviceWindows, TheDevicesPanelListsTheMixersWindowsByNameAtTheWorkAreasRightEdge)
{
    runInDeviceWindowsProgram(
        "devicespanel",
        []
        {
            PStudio* studio = PStudio::instance();
            ASSERT_NE(studio, nullptr);
            // The window fetched next is the one this call shows.
            studio->showPanels();
            UWindow* panel = studio->getPanelsWindow();
            ASSERT_NE(panel, nullptr) << "the start-up installs the panel's maker";
            EXPECT_TRUE(panel->isA("PPanelStrip"));
            EXPECT_TRUE(panel->isVisible());
            // Registered as Performance, Instruments, Channel Load: shown by name.
            EXPECT_EQ(titlesOf(panel),
                      (std::vector<std::string>{"Qeb Channel Load", "Qeb Instruments", "Qeb Performance"}));
            // Taken only after the titles matched, and the size is asserted before any element is
            // used.
            const std::vector<UTextButton*> buttons = buttonsOf(panel);
            ASSERT_EQ(buttons.size(), 3u);
            EXPECT_EQ(buttons[0]->getWidth(), buttons[1]->getWidth()) << "the buttons are equal in width";
            EXPECT_EQ(buttons[1]->getFrameRect().top - buttons[0]->getFrameRect().bottom,
                      PPanelStrip::kButtonSpacing);
            const URect frame = panel->getFrameRect();
            EXPECT_EQ(frame.right, 1840) << "on the work area's right edge, not the screen's";
            // 28 is the top of the work area, so the strip hangs its offset below the top bar and
            // not below the screen's edge.
            EXPECT_EQ(frame.top, 28 + PPanelStrip::kTopOffset);

            // An entry registered while the panel is open: a new panel with one
            // button more, whose create function makes nothing.
            studio->registerDevicePanel("Qeb Test Nothing", 7, &makeNothing, 0);
            // Fetched anew because the registration replaced the panel; `panel` and the buttons
            // gathered from it are not used past this point.
            UWindow* again = studio->getPanelsWindow();
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(titlesOf(again),
                      (std::vector<std::string>{"Qeb Channel Load", "Qeb Instruments", "Qeb Performance",
                                                "Qeb Test Nothing"}));
            // The replacement is placed by the same rule as the first panel and does not drift
            // when its content changes.
            EXPECT_EQ(again->getFrameRect().right, 1840);
            // Taken after the panel was replaced, so the comparison below sees only what the click
            // does.
            const int32 windowsBefore = UDesktop::countWindows();
            ASSERT_TRUE(press(again, "Qeb Test Nothing"));
            EXPECT_EQ(panelNamed(studio, "Qeb Test Nothing")->getWindow(), nullptr);
            EXPECT_EQ(UDesktop::countWindows(), windowsBefore) << "a click without a window has no effect";

            // A click opens the performance window, a click while it is in front
            // closes it, and the next click makes a new one.
            ASSERT_TRUE(press(again, "Qeb Performance"));
            // The entry outlasts its windows: the same pointer is asked after each click, and
            // getWindow() goes from a window to null and then to a new window.
            PDevicePanel* performance = panelNamed(studio, "Qeb Performance");
            ASSERT_NE(performance->getWindow(), nullptr);
            EXPECT_EQ(performanceWindows(), 1);
            ASSERT_TRUE(press(again, "Qeb Performance"));
            // Closing has to clear the entry's pointer as well as the desktop's list. Were it left
            // set, the next click would act on a window that is gone.
            EXPECT_EQ(performance->getWindow(), nullptr);
            EXPECT_EQ(performanceWindows(), 0);
            ASSERT_TRUE(press(again, "Qeb Performance"));
            ASSERT_NE(performance->getWindow(), nullptr);
            EXPECT_EQ(performanceWindows(), 1);
            performance->getWindow()->close();

            // The instruments entry opens the rack's slot window.
            ASSERT_TRUE(press(again, "Qeb Instruments"));
            PDevicePanel* instruments = panelNamed(studio, "Qeb Instruments");
            // The view is checked before its class and its window are used, because an entry
            // without an open window has neither.
            ASSERT_NE(instruments->getView(), nullptr);
            EXPECT_TRUE(instruments->getView()->isA("ASlotFolderWindow"));
            instruments->getWindow()->close();
            // Name and number have to be the pair given at registration.
            studio->unregisterDevicePanel("Qeb Test Nothing", 7);
        });
}

TEST(DeviceWindows, ThePerformanceWindowIsOneAndShowsTheSkinsMeter)
{
    runInDeviceWindowsProgram(
        "performancewindow",
        []
        {
            // The mixer exists only because the program's start-up has run; the body creates no
            // device itself.
            QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
            ASSERT_NE(mixer, nullptr);
            PStudio* studio = PStudio::instance();
            // Two requests through the studio's command leave one window.
            auto* action = new GAction("Devices", "Qeb Performance");
            FMessage interpret("Interpret");
            interpret.setObject("Action", action, 2);
            // The test lets go before the message is delivered, so from here on the message has to
            // keep the action alive.
            action->releaseRef();
            EXPECT_TRUE(studio->notify(interpret));
            PDevicePanel* performance = panelNamed(studio, "Qeb Performance");
            ASSERT_NE(performance->getWindow(), nullptr);
            UView* view = performance->getView();
            ASSERT_TRUE(view && view->isA("QEBPerformanceWindow"));
            // The limit of one is kept by the mixer itself: asking it directly, past the studio,
            // is refused too.
            EXPECT_EQ(mixer->createView(QEBMixerDevice::kPerformanceView, 0), nullptr)
                << "no second window while one is open";
            EXPECT_EQ(performanceWindows(), 1);
            // The skin's template, built with the mixer as controller, sizes it.
            ASSERT_EQ(view->countSubViews(), 1);
            EXPECT_EQ(view->getWidth(), view->getSubView(0)->getWidth());
            EXPECT_EQ(view->getHeight(), view->getSubView(0)->getHeight());
            // Without this the two comparisons above would also hold for a window and a template
            // that are both empty.
            EXPECT_GT(view->getWidth(), 0);
            EXPECT_EQ(narrow(view->getTitle()), "Qeb Performance");
            EXPECT_EQ(performance->getWindow()->getFrameRect().left, QEBPerformanceWindow::kInitialLeft);
            EXPECT_EQ(performance->getWindow()->getFrameRect().top, QEBPerformanceWindow::kInitialTop);
            // The meter's values are the mixer's.
            CmLinkedList found;
            found.ownership = 0;
            view->findViewsOfClass("UControl", found, true);
            // Compares pointers, not numbers: a control counts only when its value is the very
            // parameter object the mixer returns for the load tag. A control with a copy would
            // show the right figure once and then stand still.
            bool cpuMeter = false;
            for (int32 i = 0; i < found.count(); ++i)
                if (auto* control = static_cast<UControl*>(found.at(i));
                    control->getValue() &&
                    control->getValue() == mixer->getParameterByTag(QEBMixerDevice::kCpuLoadTag))
                    cpuMeter = true;
            EXPECT_TRUE(cpuMeter) << "the engine's load meter shows the mixer's value";
            // Needed for the second half: while this window is open, createView() returns null.
            performance->getWindow()->close();
            EXPECT_EQ(performanceWindows(), 0);

            // Without the template: an empty window of an empty view's size.
            QuivraTesting::SkinTemplate::remove(QEBPerformanceWindow::kTemplate);
            CmObject* made = mixer->createView(QEBMixerDevice::kPerformanceView, 0);
            ASSERT_TRUE(made && made->isA("QEBPerformanceWindow"));
            auto* empty = static_cast<UView*>(made);
            // A fresh view supplies the expected size, so the test holds whatever the default
            // width and height are.
            auto* plain = new UView;
            EXPECT_EQ(empty->countSubViews(), 0);
            EXPECT_EQ(empty->getWidth(), plain->getWidth());
            EXPECT_EQ(empty->getHeight(), plain->getHeight());
            plain->releaseRef();
            // This window came straight from createView() and no panel entry looks after it, so
            // the test releases it.
            empty->releaseRef();
        });
}

int32 routingWindows()
{
    CmLinkedList windows;
    windows.ownership = 0;
    return UDesktop::collectWindows(QEBMixerDevice::kRoutingWindowClass, windows);
}

// The Devices menu's "Routing" reaches the mixer, which opens one routing
// window on itself and brings it back on a second request; its view shows
// the running graph and its zoom box sets the view's scale.
TEST(DeviceWindows, RoutingOpensOneWindowOnTheMixerWhoseZoomScalesTheView)
{
    runInDeviceWindowsProgram(
        "routingwindow",
        []
        {
            QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
            ASSERT_NE(mixer, nullptr);
            // Starting from zero shows that the single window counted later comes from the
            // command.
            EXPECT_EQ(routingWindows(), 0);
            auto* action = new GAction("Devices", "Routing");
            // Asked first, because an action that nobody answers would only show up later as a
            // missing window.
            EXPECT_TRUE(GCommandManager::instance().canInterpret(action));
            GCommandManager::instance().interpret(action);
            // Looks the window up by class and model together, which is also how a second request
            // can find the open one.
            UWindow* found = UDesktop::findWindowForModel(QEBMixerDevice::kRoutingWindowClass, mixer);
            ASSERT_NE(found, nullptr) << "the window's model is the mixer";
            ASSERT_TRUE(found->isA("QebRoutingWindow"));
            auto* window = static_cast<QebRoutingWindow*>(found);
            EXPECT_EQ(narrow(window->getTitle()), "Qeb Routing");
            // The same action object is sent twice, so it is released only after this call.
            GCommandManager::instance().interpret(action);
            action->releaseRef();
            EXPECT_EQ(routingWindows(), 1) << "a second request brings the open one back";
            // The direct call gives back the same window, so menu and code share one path to it.
            EXPECT_EQ(mixer->openRoutingWindow(), window);

            QebRoutingView* view = window->getView();
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(view->getMixer(), mixer);
            // The three figures fit a scale of (zoom + 1) * 0.00005: 100 gives 0.00505, 0 gives
            // 0.00005, and the opening 0.00065 corresponds to a zoom of 12. At the lowest zoom the
            // scale thus stays above zero and the graph never collapses to nothing.
            EXPECT_NEAR(view->getScale(), 0.00065, 1e-9);
            window->getZoom()->setValueAndUpdate(100);
            EXPECT_NEAR(view->getScale(), 0.00505, 1e-9);
            window->getZoom()->setValueAndUpdate(0);
            EXPECT_NEAR(view->getScale(), 0.00005, 1e-9);

            // The program's graph: the running device, its buses, the
            // mixer's channels with their operators.
            const QebRoutingGraph graph = QebRoutingGraph::ofMixer(mixer);
            ASSERT_EQ(graph.devices.size(), 1u);
            EXPECT_FALSE(graph.outputBuses.empty());
            ASSERT_FALSE(graph.channels.empty());
            // The loop alone would pass if there were no output channel; the flag makes its
            // absence a failure.
            bool output = false;
            for (const QebRoutingGraph::Channel& channel : graph.channels)
                if (channel.kind == PMixerChannel::kOutput)
                {
                    output = true;
                    EXPECT_TRUE(channel.hasUnit);
                    EXPECT_FALSE(channel.chain.empty()) << "the output channel runs operators";
                }
            EXPECT_TRUE(output);
            // Each channel's column is filled with its kind's colour.
            const QebRoutingScene scene = QebRoutingScene::layOut(graph);
            for (size_t i = 0; i < graph.channels.size(); ++i)
            {
                // The graph keeps the mixer's channel order, so one index serves the mixer, the
                // graph and the scene. Sorting the graph's channels would pair colours with the
                // wrong channel.
                QEBChannel* channel = mixer->getChannelAtIndex(static_cast<int32>(i));
                ASSERT_NE(channel, nullptr);
                EXPECT_EQ(graph.channels[i].colour.getRGB(), channel->kindColor().getRGB()) << i;
                // Looked up by kind and index, because the scene holds columns for more than
                // channels.
                const QebRoutingScene::Column* column =
                    scene.find(QebRoutingScene::kChannel, static_cast<int32>(i));
                ASSERT_NE(column, nullptr);
                EXPECT_EQ(column->fill.getRGB(), channel->kindColor().getRGB()) << i;
            }
            window->close();
            EXPECT_EQ(routingWindows(), 0);
            // After closing, the lookup by model must come back empty, or the next request would
            // bring back a window that no longer exists.
            EXPECT_EQ(UDesktop::findWindowForModel(QEBMixerDevice::kRoutingWindowClass, mixer), nullptr);
        });
}

// The menu bar's Devices menu: "Show Panels", then the device windows in the
// studio's order with their tags; a device window registered later joins it.
TEST(DeviceWindows, TheDevicesMenuListsTheDeviceWindowsAndFollowsTheStudio)
{
    runInDeviceWindowsProgram(
        "devicesmenu",
        []
        {
            UMenu* devices = nullptr;
            // Windows without a menu bar are passed over, and the outer loop ends at the first
            // window whose bar has the menu.
            for (int32 i = 0; i < UDesktop::countWindows() && !devices; ++i)
                if (UWindow* window = UDesktop::getWindow(i); window && window->getMenuBar())
                    for (int32 m = 0; m < window->getMenuBar()->countMenus(); ++m)
                        if (UMenu* menu = window->getMenuBar()->getMenuAt(m);
                            menu && menu->isA("PDevicesMenu"))
                            devices = menu;
            ASSERT_NE(devices, nullptr) << "the project window's bar has the Devices menu";
            EXPECT_EQ(narrow(devices->getTitle()), "Devices");
            // Writes each item as title, command in brackets and tag, with "-" for a separator, so
            // that one comparison covers order, wording and tags. It reads the live menu on each
            // call, which lets the same lambda serve before and after a registration.
            auto rows = [devices]
            {
                std::vector<std::string> out;
                for (int32 i = 0; i < devices->getItemCount(); ++i)
                {
                    UCommandMenuItem* item = devices->getItem(i);
                    if (item->isSeparator())
                    {
                        out.push_back("-");
                        continue;
                    }
                    // A 32-bit tag prints as 0x and at most eight digits, 11 bytes with the
                    // terminator, so 16 are enough.
                    char tag[16];
                    std::snprintf(tag, sizeof tag, "%#x", unsigned(item->getTag()));
                    out.push_back(narrow(item->getTitle()) + " [" + narrow(item->getCommandName()) + "] " +
                                  (item->getTag() ? tag : "0"));
                }
                return out;
            };
            // The device windows are numbered upwards from 0x12000 in the order shown; the fixed
            // items carry tag 0 and are told apart by their commands.
            EXPECT_EQ(rows(), (std::vector<std::string>{"Show Panels [Show Panels] 0", "-",
                                                        "Qeb Channel Load [Qeb Channel Load] 0x12000",
                                                        "Qeb Instruments [Qeb Instruments] 0x12001",
                                                        "Qeb Performance [Qeb Performance] 0x12002", "-",
                                                        "Mixer [Mixer] 0", "Routing [Routing] 0", "Device Setup... [Setup] 0",
                                                        "Add Remote... [Add Remote] 0",
                                                        "MIDI Device Manager... [MIDI Device Manager] 0"}));
            PStudio* studio = PStudio::instance();
            studio->registerDevicePanel("Qeb Menu Entry", 8, &makeNothing, 0);
            // The new entry sorts between Instruments and Performance and takes 0x12002, which
            // moves Performance to 0x12003 and from item 4 to item 5, the one selected below. A
            // tag therefore names a place in the list and not a window, and must not be kept
            // across a registration.
            EXPECT_EQ(rows(), (std::vector<std::string>{"Show Panels [Show Panels] 0", "-",
                                                        "Qeb Channel Load [Qeb Channel Load] 0x12000",
                                                        "Qeb Instruments [Qeb Instruments] 0x12001",
                                                        "Qeb Menu Entry [Qeb Menu Entry] 0x12002",
                                                        "Qeb Performance [Qeb Performance] 0x12003", "-",
                                                        "Mixer [Mixer] 0", "Routing [Routing] 0", "Device Setup... [Setup] 0",
                                                        "Add Remote... [Add Remote] 0",
                                                        "MIDI Device Manager... [MIDI Device Manager] 0"}));
            // Registration has to add a command as well as a menu row, since the row works by
            // sending that command.
            EXPECT_NE(GCommandManager::instance().findCommand("Devices", "Qeb Menu Entry"), nullptr);
            // The studio enables the items it answers.
            for (int32 i : {0, 2, 3, 5, 7})
                EXPECT_TRUE(devices->getItem(i)->askEnabled()) << narrow(devices->getItem(i)->getTitle());
            // Each item reaches the studio through its command.
            devices->getItem(5)->select();
            // The entry is looked up by name, so the shifted tag does not matter here.
            PDevicePanel* performance = panelNamed(studio, "Qeb Performance");
            ASSERT_NE(performance->getWindow(), nullptr) << "the item's command opens the window";
            performance->getWindow()->close();
            devices->getItem(0)->select();
            EXPECT_NE(studio->getPanelsWindow(), nullptr) << "Show Panels shows the Devices panel";
            studio->unregisterDevicePanel("Qeb Menu Entry", 8);
            // Back to the first list: Show Panels, a separator, three windows, a separator and
            // five fixed items make 11.
            EXPECT_EQ(devices->getItemCount(), 11);
        });
}

// "Device Setup..." shows the running device's page: the null device's
// latencies in milliseconds, its one clock source, no direct monitoring.
TEST(DeviceWindows, DeviceSetupShowsTheRunningDevicesPage)
{
    runInDeviceWindowsProgram(
        "devicesetup",
        []
        {
            struct Seen
            {
                bool shown = false;
                std::string title, input, output;
                std::vector<std::string> sources;
                // Both flags start as true although false is expected, so a runner that never
                // reaches the page fails the test instead of passing by default.
                bool sourcesEnabled = true, monitorEnabled = true;
            };
            // Static, so that the runner can fill it without capturing anything.
            static Seen seen;
            // The runner takes the place of the modal loop: it reads the open dialog and answers
            // OK at once, where the usual loop would wait for a user and hang the child.
            // setRunner() returns the previous runner, which is kept for later.
            const UModalDialog::Runner before = UModalDialog::setRunner(
                [](UModalDialog& dialog)
                {
                    seen.shown = true;
                    seen.title = narrow(dialog.getTitle());
                    CmLinkedList found;
                    found.ownership = 0;
                    dialog.findViewsOfClass("UBaseView", found, true);
                    for (int32 i = 0; i < found.count(); ++i)
                    {
                        auto* view = static_cast<UBaseView*>(found.at(i));
                        // Set to null for each view, so that an object found for an earlier view
                        // cannot pass for this one.
                        CmObject* object = nullptr;
                        // The page is recognised by its controller, not by a view class or
                        // position. The conditions run left to right, so a view without a
                        // controller is not queried and a null object is not asked for its class.
                        if (!view->getController() ||
                            view->getController()->queryInterface(
                                CmObject::iid, reinterpret_cast<void**>(&object)) != Veltraxon::kResultOk ||
                            !object || !object->isA("PDroskDeviceSetupController"))
                            continue;
                        auto* page = static_cast<PDroskDeviceSetupController*>(object);
                        Veltraxon::String text;
                        page->toStringOf("inputLatency", text);
                        seen.input = narrow(text);
                        page->toStringOf("outputLatency", text);
                        seen.output = narrow(text);
                        auto* list = static_cast<UStringListValue*>(page->findValue("clockSource"));
                        // A missing value is read as an empty list; the comparison with the single
                        // "Internal" source then reports it.
                        for (int32 k = 0; list && k < list->count(); ++k)
                            seen.sources.push_back(utf8Of(list->getString(k)));
                        seen.sourcesEnabled = list && list->isEnabled();
                        seen.monitorEnabled = page->findValue("directMonitor")->isEnabled();
                    }
                    // The tag the dialog would return after a click on OK, so the command finishes
                    // along its normal path.
                    return int32(UModalDialog::kOkTag);
                });
            auto* action = new GAction("Devices", "Setup");
            EXPECT_TRUE(GCommandManager::instance().canInterpret(action)) << "enabled while a device runs";
            GCommandManager::instance().interpret(action);
            action->releaseRef();
            // Restored before the first assertion that could leave the body early, so the
            // temporary runner does not stay installed.
            UModalDialog::setRunner(before);
            ASSERT_TRUE(seen.shown) << "the command opened the dialog";
            EXPECT_EQ(seen.title, "Device Setup");
            // The stream's latency plus one block, at the running rate.
            PDroskManager* manager = PDroskManager::instance();
            ASSERT_NE(manager, nullptr);
            // Samples become milliseconds only with a rate above zero: at 48000, for example, 480
            // samples are 10 ms.
            ASSERT_GT(manager->getSampleRate(), 0);
            char16 expected[32];
            // The expected figures come from the running driver and not from constants, so the
            // test holds for whatever block size and rate the program started with.
            int64 in = 0, out = 0;
            Veltraxon::IDroskDevice* driver = nullptr;
            ASSERT_EQ(manager->getCurrentDevice()->queryInterface(Veltraxon::IDroskDevice::iid,
                                                                  reinterpret_cast<void**>(&driver)),
                      Veltraxon::kResultOk);
            ASSERT_EQ(driver->getLatencies(in, out), Veltraxon::kResultOk);
            // Gives back the reference queryInterface added; only the two latencies are needed
            // from here on.
            driver->release();
            // The input latency includes one whole block, so it can never be smaller than the
            // block size.
            EXPECT_GE(in, manager->getBlockSize());
            // The expected text goes through the page's own formatter, so the comparison is about
            // the latency and rate used, not about rounding.
            PDroskDeviceSetupController::formatLatency(in, manager->getSampleRate(), expected);
            EXPECT_EQ(seen.input, utf8Of(expected));
            PDroskDeviceSetupController::formatLatency(out, manager->getSampleRate(), expected);
            EXPECT_EQ(seen.output, utf8Of(expected));
            // Both sides of the comparisons above share one formatter and would agree on a wrong
            // unit too, so the unit is looked for separately.
            EXPECT_NE(seen.input.find(" ms"), std::string::npos) << seen.input;
            EXPECT_EQ(seen.sources, (std::vector<std::string>{"Internal"}));
            EXPECT_FALSE(seen.sourcesEnabled) << "one clock source";
            EXPECT_FALSE(seen.monitorEnabled) << "our drivers do not monitor directly";
        });
}

} // namespace DeviceWindowsTest
