// Windows on a real X server, through the event bridge: under openbox the
// window manager's minimize, zoom and activation read back into the window
// and panels hide while another program is in front; without a manager
// nothing minimizes; xdotool's buttons 1 to 7, a Super-click and a double
// click; Return and F1; and, after "setxkbmap de", a dead key and a letter
// arrive as one character.

#include "gui/commands/ukeycode.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/upanel.h"
#include "gui/windows/uwindowfactory.h"
#include "gui/windows/uwindowmanager.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include "frame/tests/gui/windows/windowtesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using QuivraTesting::XvfbServer;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// What the tests on one server share: the display, the loop and the pump
// through the event bridge.
class BridgeOnServer : public testing::Test
{
protected:
    // A failing ASSERT leaves this method but not its caller. The fixtures call it last in SetUp,
    // and GoogleTest skips the test body once SetUp has recorded a fatal failure, so no test goes
    // on without a display.
    void open(const std::string& name)
    {
        serverName = name;
        display = Platform::Display::openX11(name.c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        UDesktop::setWorkArea(URect(0, 0, 1280, 1024));
        loop = std::make_unique<Platform::EventLoop>(display.get());
    }
    void TearDown() override
    {
        // A test can end while another program is in front. The active state belongs to the whole
        // process, so it is put back before the next test.
        if (!UCarbonEventHandler::isApplicationActive()) UCarbonEventHandler::applicationActivated(true);
        UController& controller = UController::instance();
        controller.setFocusView(nullptr);
        controller.setMouseView(nullptr);
        controller.setModifiers(0);
        controller.setMouseButtons(0);
        controller.setClickButtons(0);
        // The windows are closed while the display and the loop still exist, and the loop goes
        // before the display it points to.
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
        display.reset();
    }
    // Events go through UCarbonEventHandler::dispatch, the same class the tests ask for click
    // counts and the application's active state. Reaching the deadline gives false and no failure
    // of its own.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UCarbonEventHandler::dispatch(e); });
        }
        return true;
    }
    // For checks that something does not happen: there is no condition to wait for, so the loop
    // gets a fixed time in which an unwanted event would show.
    void pumpFor(int milliseconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UCarbonEventHandler::dispatch(e); });
    }
    std::string id(UWindow* window)
    {
        return std::to_string(display->getNativeWindow(window->getPlatformWindow()));
    }
    int run(const std::string& command, std::string* output = nullptr)
    {
        return QuivraTesting::runWithDisplay(serverName, command, output);
    }
    bool isViewable(UWindow* window)
    {
        return QuivraTesting::isViewable(serverName, display->getNativeWindow(window->getPlatformWindow()));
    }
    // Adds the window to the desktop, so that closeAll in TearDown ends it, and waits until the
    // server reports it viewable. Under a manager, show is a request that the manager carries out
    // later. The same pointer comes back, so the call can wrap a new expression.
    UWindow* shown(UWindow* window)
    {
        UDesktop::addWindow(window);
        window->show();
        EXPECT_TRUE(runUntil([&] { return isViewable(window); }));
        return window;
    }

    std::string serverName;
    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
};

// A server of its own with openbox on it (the manager must not reach the
// other tests' windows).
class ManagedTest : public BridgeOnServer
{
protected:
    // One server and one openbox serve the whole suite. A failure to start is kept in problem, and
    // SetUp reports it in each test. The early return leaves manager null, and deleting null does
    // nothing.
    static void SetUpTestSuite()
    {
        server = new XvfbServer;
        problem = server->start();
        if (!problem.empty()) return;
        manager = new QuivraTesting::DisplayProgram;
        problem = QuivraTesting::startWindowManager(*manager, server->getDisplayName());
    }
    static void TearDownTestSuite()
    {
        // The manager is a client of the server and goes before it.
        delete manager;
        manager = nullptr;
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(problem.empty()) << problem;
        open(server->getDisplayName());
    }

    static XvfbServer* server;
    static QuivraTesting::DisplayProgram* manager;
    static std::string problem;
};

XvfbServer* ManagedTest::server = nullptr;
QuivraTesting::DisplayProgram* ManagedTest::manager = nullptr;
std::string ManagedTest::problem;

constexpr int32 kBoxes = UWindow::kResizable | UWindow::kZoomBox | UWindow::kCollapseBox | UWindow::kCloseBox;

} // namespace

// The window asks the manager for a state and takes it on when the manager reports back, so the
// steps wait for the report instead of reading the state right after the call. They cover
// placement, minimize and restore, a maximize from outside, and a minimize the controller refuses.
TEST_F(ManagedTest, MinimizeAndZoomAreWhatTheManagerReports)
{
    UWindow* window = shown(new UWindow(Rect(100, 120, 500, 420), kBoxes, u"Managed"));
    // The content stays where it was asked for, the manager's frame around it.
    EXPECT_TRUE(
        runUntil([&] { return window->getFrameRect().left == 100 && window->getFrameRect().top == 120; }))
        << window->getFrameRect().left << "," << window->getFrameRect().top;
    const Platform::PixelRect extents = display->getFrameExtents(window->getPlatformWindow());
    EXPECT_GT(extents.y, 0) << "openbox's title bar lies above the content";

    window->collapse(true);
    ASSERT_TRUE(runUntil([&] { return window->isCollapsed(); }));
    std::string state;
    // WM_STATE is written by the window manager, so Iconic here is the manager's word and not our
    // window's.
    run("xprop -id " + id(window) + " WM_STATE", &state);
    EXPECT_NE(state.find("Iconic"), std::string::npos) << state;
    window->collapse(false);
    // Our state and the mapping on the server need not change at the same moment, so both are
    // waited for.
    ASSERT_TRUE(runUntil([&] { return !window->isCollapsed() && isViewable(window); }));

    // The manager's own maximize reads as zoomed, its restore as not.
    ASSERT_EQ(run("wmctrl -i -r " + id(window) + " -b add,maximized_vert,maximized_horz"), 0);
    ASSERT_TRUE(runUntil([&] { return window->isZoomed(); }));
    ASSERT_EQ(run("wmctrl -i -r " + id(window) + " -b remove,maximized_vert,maximized_horz"), 0);
    ASSERT_TRUE(runUntil([&] { return !window->isZoomed(); }));

    // A controller that answers 1 keeps the window from the manager's minimize.
    WindowTesting::RecordingController controller;
    controller.answers["MsgWindowWillMinimize"] = 1;
    window->setController(static_cast<IController*>(&controller));
    ASSERT_EQ(run("xdotool windowminimize " + id(window)), 0) << "xdotool (./dev deps installs it)";
    // Waiting for the question first gives the next two checks their meaning: before it, the
    // window is viewable anyway.
    ASSERT_TRUE(runUntil([&] { return controller.count("MsgWindowWillMinimize") == 1; }));
    EXPECT_TRUE(runUntil([&] { return isViewable(window); }));
    EXPECT_FALSE(window->isCollapsed());
    // The controller is a local object and the window lives on until TearDown, so the window must
    // let go of it here.
    window->setController(static_cast<IController*>(nullptr));
}

// The focus goes from first to second, then to another program, then back to first. For the panel
// both the object's state and the server's are checked, because it could count as hidden while it
// is still mapped.
TEST_F(ManagedTest, ActivationFollowsTheFocusAndPanelsHideWhileAnotherProgramIsInFront)
{
    UWindow* first = shown(new UWindow(Rect(50, 80, 350, 380), kBoxes, u"First"));
    UWindow* second = shown(new UWindow(Rect(400, 80, 700, 380), kBoxes, u"Second"));
    auto* panel = new UPanel(URect(750, 80, 950, 380), 0, u"Tools");
    shown(panel);

    ASSERT_EQ(run("wmctrl -i -a " + id(first)), 0) << "wmctrl (./dev deps installs it)";
    ASSERT_TRUE(runUntil([&] { return first->isActive(); }));

    // Our own request goes through the manager (_NET_ACTIVE_WINDOW).
    second->bringToFront();
    // getwindowfocus prints the id in decimal, so the output must begin with ours. The condition
    // starts a program on each turn and the loop runs in between, which lets our own events be
    // handled while the focus moves.
    ASSERT_TRUE(runUntil(
        [&]
        {
            std::string focus;
            run("xdotool getwindowfocus", &focus);
            return focus.find(id(second)) == 0;
        }));
    EXPECT_TRUE(runUntil([&] { return second->isActive(); }));
    EXPECT_TRUE(UCarbonEventHandler::isApplicationActive());

    // Another program comes to the front.
    QuivraTesting::DisplayProgram other;
    ASSERT_TRUE(other.start(serverName, {"xmessage", "-geometry", "+1000+700", "Front"}))
        << "xmessage (x11-utils)";
    // wmctrl fails until the manager lists the new program's window, so the request is repeated
    // until it succeeds and our side has noticed that it is no longer in front.
    ASSERT_TRUE(runUntil(
        [&] { return run("wmctrl -a xmessage") == 0 && !UCarbonEventHandler::isApplicationActive(); }));
    EXPECT_TRUE(runUntil([&] { return !panel->isVisible() && !isViewable(panel); }));
    EXPECT_TRUE(UController::instance().isInactive());

    ASSERT_EQ(run("wmctrl -i -a " + id(first)), 0);
    ASSERT_TRUE(runUntil([&] { return UCarbonEventHandler::isApplicationActive(); }));
    EXPECT_TRUE(runUntil([&] { return panel->isVisible() && isViewable(panel); }));
    other.stop();
}

namespace
{

XvfbServer& plainServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Records clicks (with their count) and wheel steps.
class InputLog : public UView
{
public:
    InputLog(const Rect& frame, std::vector<std::string>& log) : UView(frame), log(log) {}
    bool onMouseDown(const Point&) override
    {
        const int32 buttons = UController::instance().getClickButtons();
        // Clicks are counted for button 1; another button is entered with a count of 1.
        // countClicks takes in a second press that belongs to the first, so a double click makes
        // one entry, "buttons 1 clicks 2", and not two.
        const int32 clicks = buttons == 1 ? UCarbonEventHandler::countClicks(1) : 1;
        log.push_back("buttons " + std::to_string(buttons) + " clicks " + std::to_string(clicks));
        return true;
    }
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Wheel")) return false;
        log.push_back("wheel " + std::to_string(message.getInt("Distance")) + " axis " +
                      std::to_string(message.getInt("Axis")));
        return true;
    }
    bool onKeyDown(const UKeyCode& key) override
    {
        log.push_back("key " + std::to_string(key.character) + " " + std::to_string(key.virtualKey));
        return true;
    }
    std::vector<std::string>& log;
};

class UnmanagedTest : public BridgeOnServer
{
protected:
    void SetUp() override { open(plainServer().getDisplayName()); }
};

} // namespace

TEST_F(UnmanagedTest, WithoutAManagerNothingMinimizes)
{
    UWindow* window = shown(new UWindow(Rect(100, 100, 400, 300), kBoxes, u"Alone"));
    window->collapse(true);
    // No event would announce that nothing happened, so the loop runs a while to let a wrong
    // change of state show up.
    pumpFor(300);
    EXPECT_FALSE(window->isCollapsed()) << "the state must not claim what nobody did";
    EXPECT_TRUE(isViewable(window));
}

TEST_F(UnmanagedTest, XdotoolButtonsOneToSevenASuperClickAndADoubleClick)
{
    std::vector<std::string> log;
    UWindow* window = shown(new UWindow(Rect(200, 150, 500, 400), 0, u"Buttons"));
    window->addView(new InputLog(Rect(0, 0, 300, 250), log));
    ASSERT_EQ(run("xdotool mousemove 300 250"), 0) << "xdotool (./dev deps installs it)";
    struct Case
    {
        int button;
        const char* heard;
    };
    // X numbers the middle button 2 and the right one 3, while the click buttons are bits, 1, 2
    // and 4, so X's 3 is heard as 4. X sends wheel steps as presses of buttons 4 to 7: here 4 and
    // 5 are axis 1, 6 and 7 are axis 2, and the lower number of a pair gives +1.
    const Case cases[] = {{1, "buttons 1 clicks 1"}, {2, "buttons 2 clicks 1"}, {3, "buttons 4 clicks 1"},
                          {4, "wheel 1 axis 1"},     {5, "wheel -1 axis 1"},    {6, "wheel 1 axis 2"},
                          {7, "wheel -1 axis 2"}};
    for (const Case& c : cases)
    {
        log.clear();
        ASSERT_EQ(run("xdotool click " + std::to_string(c.button)), 0);
        ASSERT_TRUE(runUntil([&] { return !log.empty(); })) << c.button;
        // The whole log is compared, so this extra time lets a second, unwanted entry spoil the
        // match.
        pumpFor(50);
        EXPECT_EQ(log, std::vector<std::string>{c.heard}) << "button " << c.button;
    }
    log.clear();
    // With Super held, button 1 is heard as 4, the same as X's button 3 in the table.
    ASSERT_EQ(run("xdotool keydown super click 1 keyup super"), 0);
    ASSERT_TRUE(runUntil([&] { return !log.empty(); }));
    EXPECT_EQ(log, std::vector<std::string>{"buttons 4 clicks 1"});

    log.clear();
    ASSERT_EQ(run("xdotool click --repeat 2 --delay 60 1"), 0);
    ASSERT_TRUE(runUntil([&] { return !log.empty(); }));
    // Were the second press counted apart, it would be entered in this time and the log would have
    // two entries.
    pumpFor(500);
    EXPECT_EQ(log, std::vector<std::string>{"buttons 1 clicks 2"}) << "the second press belongs to the first";
}

TEST_F(UnmanagedTest, ClicksQueuedWhileTheProgramIsBusyCountByTheServersTimes)
{
    // Nothing is handled while xdotool runs, as in a program busy when the
    // user clicks: the presses' own times tell a double click, not how soon
    // the program finds the second press in its queue.
    std::vector<std::string> log;
    UWindow* window = shown(new UWindow(Rect(200, 150, 500, 400), 0, u"Busy"));
    window->addView(new InputLog(Rect(0, 0, 300, 250), log));
    ASSERT_EQ(run("xdotool mousemove --sync 300 250"), 0) << "xdotool (./dev deps installs it)";
    pumpFor(50);
    struct Case
    {
        const char* sent;
        std::vector<std::string> heard;
    };
    // run returns after xdotool has ended, so both presses of a case are queued before the first
    // is handled. 0.8 seconds apart they must be two single clicks, 60 ms apart one double click.
    const Case cases[] = {
        {"click 1 sleep 0.8 click 1", {"buttons 1 clicks 1", "buttons 1 clicks 1"}},
        {"click --repeat 2 --delay 60 1", {"buttons 1 clicks 2"}},
    };
    for (const Case& c : cases)
    {
        log.clear();
        ASSERT_EQ(run(std::string("xdotool ") + c.sent), 0);
        EXPECT_TRUE(runUntil([&] { return log.size() >= c.heard.size(); })) << c.sent;
        pumpFor(500);
        EXPECT_EQ(log, c.heard) << c.sent;
    }
}

TEST_F(UnmanagedTest, ReturnAsksTheControllerAndF1OpensTheHelpTopic)
{
    // Static so that the opener, a lambda without captures, can reach it. Its contents would last
    // into a repeated run in the same process, so it is cleared first.
    static std::vector<std::u16string> opened;
    opened.clear();
    UController::setHelpOpener(
        [](const char16* topic)
        {
            opened.emplace_back(topic);
            return true;
        });
    UWindow* window = shown(new UWindow(Rect(100, 100, 400, 300), UWindow::kKeysClose, u"Keys"));
    WindowTesting::RecordingController controller;
    controller.answers["MsgCloseEnter"] = 1; // kept
    window->setController(static_cast<IController*>(&controller));
    window->setHelpTopic(u"Mixer");
    // Without a window manager nobody hands the focus to a new window, so it is set by hand.
    // --sync waits until that has happened; otherwise the key could go elsewhere.
    ASSERT_EQ(run("xdotool windowfocus --sync " + id(window)), 0) << "xdotool (./dev deps installs it)";
    ASSERT_TRUE(QuivraTesting::fakeKey(serverName, "Return"));
    ASSERT_TRUE(runUntil([&] { return controller.count("MsgCloseEnter") == 1; }));
    ASSERT_TRUE(QuivraTesting::fakeKey(serverName, "F1"));
    ASSERT_TRUE(runUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::u16string>{u"Mixer"});
    pumpFor(100);
    EXPECT_FALSE(window->isDisposed()) << "an answer of 1 keeps the window";
    window->setController(static_cast<IController*>(nullptr));
    UController::setHelpOpener(nullptr);
}

namespace
{

// A server of its own: the German layout must not reach the other tests.
class GermanKeyboardTest : public BridgeOnServer
{
protected:
    void SetUp() override
    {
        const std::string problem = server.start();
        ASSERT_TRUE(problem.empty()) << problem;
        ASSERT_EQ(QuivraTesting::runWithDisplay(server.getDisplayName(), "setxkbmap de"), 0)
            << "setxkbmap (./dev deps installs x11-xkb-utils)";
        open(server.getDisplayName());
    }
    // A derived fixture's member is destroyed before those of its base. TearDown has already
    // closed the display by then, so the server outlives the connection.
    XvfbServer server;
};

} // namespace

// The dead key alone must enter nothing: the log is compared as a whole after both keys, and a
// separate entry for the accent would make it two long.
TEST_F(GermanKeyboardTest, ADeadKeyAndALetterArriveAsOneCharacter)
{
    std::vector<std::string> log;
    UWindow* window = shown(new UWindow(Rect(100, 100, 400, 300), 0, u"Accents"));
    auto* view = new InputLog(Rect(0, 0, 300, 200), log);
    window->addView(view);
    window->setFocus(view);
    ASSERT_EQ(run("xdotool windowfocus --sync " + id(window)), 0) << "xdotool (./dev deps installs it)";
    struct Case
    {
        const char* dead;
        const char* letter;
        int character;
        int virtualKey;
    };
    // The characters are U+00E9 and U+00E2, e with acute and a with circumflex. The virtual key
    // stays the letter's: 0x91 for a, 0x95 for e four letters on, and 170 for the plain z below,
    // 25 letters on.
    const Case cases[] = {{"dead_acute", "e", 0xE9, 0x95}, {"dead_circumflex", "a", 0xE2, 0x91}};
    for (const Case& c : cases)
    {
        log.clear();
        ASSERT_TRUE(QuivraTesting::fakeKey(serverName, c.dead));
        ASSERT_TRUE(QuivraTesting::fakeKey(serverName, c.letter));
        ASSERT_TRUE(runUntil([&] { return !log.empty(); })) << c.dead;
        pumpFor(100);
        EXPECT_EQ(log, std::vector<std::string>{"key " + std::to_string(c.character) + " " +
                                                std::to_string(c.virtualKey)})
            << c.dead << " " << c.letter;
    }
    // A plain letter is still itself.
    log.clear();
    ASSERT_TRUE(QuivraTesting::fakeKey(serverName, "z"));
    ASSERT_TRUE(runUntil([&] { return !log.empty(); }));
    EXPECT_EQ(log, std::vector<std::string>{"key 122 170"});
}

namespace
{

// Claims the windows titled "Layout ..." and opens new ones for their states.
class LayoutFactory : public UWindowFactory
{
public:
    const char8* getID() override { return "LayoutTest"; }
    // rfind limited to position 0 tests how the title begins: "Layout window" and "Layout made"
    // are claimed, "Later" is not. A null window or title gives false.
    bool ownsWindow(UWindow* window) override
    {
        const char16* title = window ? window->getTitle().text16() : nullptr;
        return title && std::u16string(title).rfind(u"Layout ", 0) == 0;
    }
    bool ownsWindowForContext(UWindow* window, CmObject*) override { return ownsWindow(window); }
    // The window is made at a fixed place and not shown here; applying the layout gives it its
    // captured place and puts it on the screen. Its title begins with "Layout ", so the factory
    // claims it too. made records the pointers without taking a reference.
    UWindow* createWindow(CmObject*) override
    {
        auto* window = new UWindow(Rect(0, 0, 200, 150), kBoxes, u"Layout made");
        UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        made.push_back(window);
        return window;
    }
    std::vector<UWindow*> made;
};

} // namespace

// A window hidden before the manager took it onto the screen stays off it:
// the manager maps what the show asked for only after the hide's unmap,
// which alone then changes nothing (the panels of an application that is
// put in front and behind again quickly stayed on the screen).
TEST_F(ManagedTest, AWindowHiddenBeforeTheManagerMappedItStaysHidden)
{
    // Whether the manager gets to the map before or after the hide depends on timing, so the case
    // is tried five times.
    for (int32 round = 0; round < 5; ++round)
    {
        SCOPED_TRACE(round);
        auto* quick = new UPanel(URect(750, 80, 950, 380), 0, u"Quick");
        UDesktop::addWindow(quick);
        quick->show();
        // No turn of the loop lies between the two calls, so the hide goes out before our side has
        // handled any answer to the show.
        quick->hide();
        EXPECT_FALSE(quick->isVisible());
        // The manager takes requests in order: once it put a later window
        // on the screen, it has dealt with both requests of the first.
        UWindow* later = shown(new UWindow(Rect(50, 80, 350, 380), kBoxes, u"Later"));
        EXPECT_FALSE(isViewable(quick)) << "the manager mapped the hidden window";
        later->close();
        quick->close();
    }
}

// Captures three windows, has an outside client move them, opens a fourth and applies the layout.
// The places of the windows the factory then makes are read from the server and compared with the
// captured ones.
TEST_F(ManagedTest, AppliedLayoutBringsMovedWindowsBackAndClosesTheOthers)
{
    UWindowManager::destroyInstance();
    auto* factory = new LayoutFactory;
    const std::vector<Rect> places = {Rect(60, 90, 360, 290), Rect(420, 110, 720, 310),
                                      Rect(200, 400, 500, 600)};
    // Document windows: what layouts take besides panels.
    const auto document = [&](const Rect& place, const char16* title)
    {
        auto* window = new UWindow(place, kBoxes, title);
        UDesktop::addWindow(window, UDesktop::kDocumentPlane);
        return shown(window);
    };
    std::vector<UWindow*> windows;
    for (const Rect& place : places)
        windows.push_back(document(place, u"Layout window"));
    // The manager has a say in the placing, so the capture waits until each window reports the
    // left edge it was given; otherwise the layout could record a passing position.
    for (size_t i = 0; i < windows.size(); ++i)
        ASSERT_TRUE(runUntil([&] { return windows[i]->getFrameRect().left == places[i].left; }));
    UWindowLayout* layout = UWindowManager::instance()->captureLayout(nullptr);
    const int32 captured = layout->countStates();
    // A failing ASSERT returns at once, so the layout is released before it.
    if (captured != 3) layout->releaseRef();
    ASSERT_EQ(captured, 3);

    // The user moves all three; a fourth window opens.
    for (size_t i = 0; i < windows.size(); ++i)
    {
        // The targets are (700, 500), (720, 520) and (740, 540). None shares its left edge with a
        // captured place, so the wait below can see the move.
        ASSERT_EQ(run("xdotool windowmove " + id(windows[i]) + " " + std::to_string(700 + 20 * int(i)) + " " +
                      std::to_string(500 + 20 * int(i))),
                  0)
            << "xdotool (./dev deps installs it)";
        ASSERT_TRUE(runUntil([&] { return windows[i]->getFrameRect().left != places[i].left; }));
    }
    UWindow* extra = document(Rect(30, 30, 130, 130), u"Layout extra");
    extra->retain();

    ASSERT_TRUE(UWindowManager::instance()->applyLayout(nullptr, layout));
    // One new window for each captured state. From here the checks use made, and the old pointers
    // in windows are not touched again.
    ASSERT_EQ(factory->made.size(), 3u);
    // Back where they were captured, as the server tells.
    for (UWindow* window : factory->made)
    {
        ASSERT_TRUE(runUntil([&] { return isViewable(window); }));
        std::string info;
        run("xwininfo -id " + id(window), &info);
        // If the text does not parse, these stay at -1, which matches none of the places.
        int x = -1, y = -1;
        const size_t at = info.find("Absolute upper-left X:");
        ASSERT_NE(at, std::string::npos) << info;
        std::sscanf(info.c_str() + at, "Absolute upper-left X: %d\n  Absolute upper-left Y: %d", &x, &y);
        // The factory need not make the windows in the order of places, so a match with one of the
        // three is enough.
        const bool known = std::any_of(places.begin(), places.end(),
                                       [&](const Rect& place) { return place.left == x && place.top == y; });
        EXPECT_TRUE(known) << x << "," << y;
    }
    EXPECT_TRUE(extra->isDisposed()) << "a window of the factory outside the layout closes";
    extra->releaseRef();
    layout->releaseRef();
    // The factory's windows close before the factory is removed and released, and the
    // UWindowManager instance goes last.
    UDesktop::closeAll();
    UWindowManager::instance()->removeFactory(factory);
    factory->releaseRef();
    UWindowManager::destroyInstance();
}

TEST_F(ManagedTest, AFixedSizeWindowTheProgramResizesTakesTheNewSize)
{
    // A dialog that grows to its content once it is on the screen, and one
    // that shrinks: the manager holds a window the user may not resize to
    // its size hints, so they must follow.
    struct Case
    {
        const char16* title;
        const char* name;
        int32 width, height;
    };
    // The window starts at 280 by 180, so the first case grows both sides and the second shrinks
    // both. Limits left at the starting size would hold back either one.
    for (const Case& c : {Case{u"Grows", "grows", 320, 390}, Case{u"Shrinks", "shrinks", 240, 130}})
    {
        SCOPED_TRACE(c.name);
        UWindow* window = shown(new UWindow(Rect(100, 120, 380, 300), UWindow::kCloseBox, c.title));
        ASSERT_FALSE(window->isResizable());
        window->setFrameRect(Rect(100, 120, 100 + c.width, 120 + c.height), true);
        // Asks the server afresh on every call, since the manager can apply the new size some time
        // after setFrameRect returns.
        const auto size = [&]
        {
            std::string out;
            run("xwininfo -id " + id(window), &out);
            return out;
        };
        // xwininfo prints the height on the line after the width, so one search checks both.
        const std::string wanted = "Width: " + std::to_string(c.width) + "\n  Height: " + std::to_string(c.height);
        EXPECT_TRUE(runUntil([&] { return size().find(wanted) != std::string::npos; })) << size();
        std::string hints;
        run("xprop -id " + id(window) + " WM_NORMAL_HINTS", &hints);
        const std::string fixed = std::to_string(c.width) + " by " + std::to_string(c.height);
        EXPECT_NE(hints.find("minimum size: " + fixed), std::string::npos) << hints;
        EXPECT_NE(hints.find("maximum size: " + fixed), std::string::npos) << hints;
        window->close();
    }
}
