// An editor window on a real X server: what the window manager reads of it
// (its size limits and its name), its context menu on a right click into a
// unit's frame, and Ctrl+Z undoing in the editor's own history.

#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessenger.h"
#include "frame/tests/gui/editing/editortesting.h"
#include "gui/controller/ucontroller.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenubar.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/menus/ux11platformmenu.h"
#include "gui/windows/udesktop.h"
#include "gui/windows/udocwindow.h"
#include "platform/display/display.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace EditorX11Tests
{

using namespace EditorTesting;
using QuivraTesting::XvfbServer;

// Runs an editor window against a real X server and checks it from outside, with xprop, xdotool,
// fake input and a screenshot. The fixture builds a controller with its own action history and two
// recording units, and openWindow() gives each unit a frame. Tests then send input through the
// server and pump the event loop until the effect shows in the controller, the history or the menu
// hook. Menu factory, menu bar, desktop, current history and display are process-wide, so
// TearDown() resets them before the next test.
XvfbServer& editorServer()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Holds what the tests share. `log` is declared before the units and the controller because the
// units are built with it.
class X11EditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        display = Platform::Display::openX11(editorServer().getDisplayName().c_str());
        ASSERT_NE(display, nullptr);
        UPlatformDisplay::set(display.get());
        // Keeps the factory that was set before, so TearDown() can put it back for tests that use
        // another kind of menu.
        previousFactory = UPlatformMenu::setFactory(&UX11PlatformMenu::factory);
        UX11PlatformMenu::setTimeout(15000);
        loop = std::make_unique<Platform::EventLoop>(display.get());
        controller = new GEditController;
        history = new GActionProcessor;
        controller->setActionProcessor(history);
        first = new RecordingUnit(log, "first");
        first->title = u"Editor \u00dcbersicht";
        second = new RecordingUnit(log, "second");
        controller->addUnit(first);
        controller->addUnit(second);
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion can leave the thread running, and destroying a
        // joinable std::thread ends the process.
        if (helper.joinable()) helper.join();
        UX11PlatformMenu::setOpenHook(nullptr);
        UX11PlatformMenu::setTimeout(-1);
        UController::instance().setMenuBar(nullptr);
        // Windows are closed while the controller, the loop and the display still exist, since all
        // of them were used to open and run the window.
        UDesktop::closeAll();
        UDesktop::setActiveWindow(nullptr);
        GActionProcessorBase::setCurrentHistory(nullptr);
        if (controller) controller->releaseRef();
        loop.reset();
        UPlatformMenu::setFactory(previousFactory);
        UPlatformDisplay::set(nullptr);
    }
    // The editor's window at (100, 100, 520, 400) on the desktop, shown,
    // with a frame per unit side by side.
    UWindow* openWindow()
    {
        UWindow* window = controller->createWindow(URect(100, 100, 520, 400), 0x10);
        UView* base = window->getFirstSubView();
        base->addView(new GEditFrame(URect(0, 0, 200, 200), first));
        base->addView(new GEditFrame(URect(200, 0, 400, 200), second));
        UDesktop::addWindow(window, UDocWindow::kDocumentPlane);
        window->show();
        window->activate();
        pumpUntil([&] { return display->getUpdateRegion(window->getPlatformWindow())->isEmpty(); });
        return window;
    }
    // Returns false when the time runs out before `done` holds. A condition that already holds
    // returns at once, without handling events.
    bool pumpUntil(const std::function<bool()>& done, int seconds = 10)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            // Messages posted to the messenger are delivered here after each turn of the loop, so
            // effects that travel as messages can show up while a test waits.
            FMessenger::instance()->deliverMessages();
        }
        return true;
    }
    // Keeps handling events for a fixed time, for effects that have no condition to wait on. The
    // default limit of pumpUntil() still applies, so a value above 10000 would end after about ten
    // seconds.
    void pump(int milliseconds)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        pumpUntil([&] { return std::chrono::steady_clock::now() > end; });
    }
    // The X window id in decimal, ready to be put into an xprop or xdotool command.
    std::string windowId(UWindow* window)
    {
        return std::to_string(display->getNativeWindow(window->getPlatformWindow()));
    }
    int run(const std::string& command, std::string* output = nullptr)
    {
        return QuivraTesting::runWithDisplay(editorServer().getDisplayName(), command, output);
    }

    std::unique_ptr<Platform::Display> display;
    std::unique_ptr<Platform::EventLoop> loop;
    UPlatformMenu::Factory previousFactory = nullptr;
    Log log;
    GEditController* controller = nullptr;
    GActionProcessor* history = nullptr;
    RecordingUnit* first = nullptr;
    RecordingUnit* second = nullptr;
    std::thread helper;
};

TEST_F(X11EditorTest, TheWindowManagerReadsTheEditorsLimitsAndName)
{
    UWindow* window = openWindow();
    const URect area = UDesktop::getWorkArea();
    URect limits;
    window->getSizeLimits(limits);
    // The rectangle carries limits, not a place: left and top are the least width and height,
    // right and bottom the greatest. The least height is 396 - 150 = 246, the number xprop has to
    // show below.
    EXPECT_EQ(limits, URect(300, 396 - 150, area.getWidth() * 3 / 2, area.getHeight() * 3 / 2));

    std::string hints;
    ASSERT_EQ(run("xprop -id " + windowId(window) + " WM_NORMAL_HINTS", &hints), 0)
        << "xprop (./dev deps installs x11-utils)";
    EXPECT_NE(hints.find("minimum size: 300 by 246"), std::string::npos) << hints;
    // The window tells the window manager no maximum beyond the work area.
    const std::string maximum =
        "maximum size: " + std::to_string(area.getWidth()) + " by " + std::to_string(area.getHeight());
    EXPECT_NE(hints.find(maximum), std::string::npos) << hints;

    std::string name;
    ASSERT_EQ(run("LC_ALL=C.UTF-8 xprop -id " + windowId(window) + " _NET_WM_NAME", &name), 0);
    // Depending on how xprop prints it, the letter appears as its two UTF-8 bytes or as their
    // octal escapes; C3 9C is 303 234 in octal. The first literal is split because a \x escape
    // takes all hex digits that follow, and "be" would be read as part of it.
    EXPECT_TRUE(name.find("Editor \xC3\x9C"
                          "bersicht") != std::string::npos ||
                name.find("Editor \\303\\234bersicht") != std::string::npos)
        << name;
}

TEST_F(X11EditorTest, ARightClickIntoAUnitsFrameOpensTheEditorsContextMenu)
{
    // The bar: "View" with Zoom In and Zoom Out, "Track" with Mute and Solo;
    // the second unit carries out Zoom In, Mute and Solo.
    GCommandManager& manager = GCommandManager::instance();
    auto* bar = new UMenuBar;
    // The commands are added to the process-wide manager under "Zoom" and "Track", the two
    // categories removed again at the end of the test.
    for (const auto& [menuTitle, category, names] :
         {std::tuple{u"View", "Zoom", std::vector<const char8*>{"In", "Out"}},
          std::tuple{u"Track", "Track", std::vector<const char8*>{"Mute", "Solo"}}})
    {
        auto* menu = new UMenu(menuTitle);
        for (const char8* name : names)
        {
            GCommand* command = manager.addCommand(category, name);
            menu->addCommandItem(command->getTitle().text16(), 0, command);
        }
        bar->addMenu(menu);
    }
    // Zoom Out is left out on purpose of the answers, so the menu is built from a mix of commands
    // the second unit accepts and one it does not.
    for (const char8* accepted : {"Zoom/In", "Track/Mute", "Track/Solo"})
        second->answers[std::string("CanInterpret ") + accepted] = 1;
    UController::instance().setMenuBar(bar);
    bar->release();

    UWindow* window = openWindow();
    // Establishes the starting state: with the first unit active, finding the second one active
    // later can be put down to the right click.
    ASSERT_EQ(controller->getActiveUnit(), first);
    const std::string server = editorServer().getDisplayName();
    Platform::Image shot;
    bool grabbed = false;
    // Called when the popup opens. It takes the picture first and then leaves the closing to a
    // thread, since the menu can handle Escape only after this hook has returned.
    UX11PlatformMenu::setOpenHook(
        [&](UMenuPopupWindow& popup)
        {
            const unsigned long native = display->getNativeWindow(popup.getPlatformWindow());
            // The picture is taken through another connection, so drawing still queued in ours has
            // to be sent to the server first. The pause gives the server time to carry it out.
            display->flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            grabbed = QuivraTesting::grabWindow(server, native, shot);
            helper = std::thread(
                [server]()
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    QuivraTesting::fakeKey(server, "Escape");
                });
        });
    URect place = window->getFrameRect();
    // The middle of the second unit's frame, in screen coordinates.
    ASSERT_TRUE(QuivraTesting::fakeClick(server, place.left + 300, place.top + 100, 3));
    EXPECT_TRUE(pumpUntil([&] { return grabbed; }));
    if (helper.joinable()) helper.join();
    pump(200);
    EXPECT_EQ(controller->getActiveUnit(), second) << "the menu was asked for inside its frame";
    // Stops here without a picture, as `shot` would hold nothing to compare.
    ASSERT_TRUE(grabbed);
    // An empty string means the picture matches the reference; otherwise the returned text shows
    // up in the failure.
    EXPECT_EQ(QuivraTesting::compareWithReference(shot, QUIVRA_GUI_TEST_DATA, "editorcontextmenu_x11"), "");
    manager.removeCommands("Zoom");
    manager.removeCommands("Track");
}

// Both histories hold an action that could be undone, so the test shows which one the shortcut
// reaches: the editor's goes from one to zero and the default one keeps its count.
TEST_F(X11EditorTest, ControlZUndoesInTheEditorsOwnHistory)
{
    // What both histories hold: one action each.
    CountingExecutor executor(log);
    GAction* own = executor.makeAction("Edit", "Own");
    history->perform(own);
    own->releaseRef();
    GAction* global = executor.makeAction("Edit", "Global");
    GActionProcessor::getDefault().perform(global);
    global->releaseRef();
    // Taken after the global action was performed, so undoing in the wrong history would make the
    // count one less. A stored count also allows for actions that were there before.
    const int32 globalBefore = GActionProcessor::getDefault().countUndo();

    auto* bar = new UMenuBar;
    auto* edit = new UMenu(u"Edit");
    // Ties the shortcut to the menu item, so the key press travels through the installed menu bar
    // to the Undo command.
    edit->addCommand("Edit", "Undo", u"Undo")->setKeyCode(UKeyCode(u'z', 0, UKeyCode::kCommand));
    bar->addMenu(edit);
    UController::instance().setMenuBar(bar);
    bar->release();
    bar->install(nullptr);

    UWindow* window = openWindow();
    // Key events go to the window that has the focus, so the tool waits for the focus change
    // before the next command sends Ctrl+Z.
    ASSERT_EQ(run("xdotool windowfocus --sync " + windowId(window)), 0) << "xdotool (./dev deps installs it)";
    ASSERT_EQ(run("xdotool key ctrl+z"), 0);
    EXPECT_TRUE(pumpUntil([&] { return history->countUndo() == 0; }));
    // The action moved to the redo side, so it was undone and not just dropped from the history.
    EXPECT_EQ(history->countRedo(), 1);
    EXPECT_EQ(GActionProcessor::getDefault().countUndo(), globalBefore) << "the global history is untouched";
    bar->uninstall();
    // The default history outlives this test while `executor` is a local, so its actions must be
    // gone before it is destroyed.
    GActionProcessor::getDefault().removeActionsOf(&executor);
}

} // namespace EditorX11Tests
