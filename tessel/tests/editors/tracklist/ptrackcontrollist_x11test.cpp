// The header column with the real mouse and keyboard on an X server: xdotool
// clicks rows (plain, with Shift, with Control as Command), double-clicks
// below the rows, drags a header (the mark shows in the server's picture
// halfway; a refused drag leaves the column as it was), presses Tab in a
// name field, and chooses from the row's context menu and the zoom-preset
// button's menu, each a real pop-up window of the server.

#include "tessel/tests/editors/tracklist/tracklisttesting.h"

#include "editors/tracklist/ptrackcontrolmemory.h"
#include "editors/tracklist/ptracklistcommands.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/menus/umenupopupwindow.h"
#include "gui/menus/ux11platformmenu.h"
#include "gui/views/ucarboneventhandler.h"
#include "gui/windows/udesktop.h"
#include "platform/display/eventloop.h"
#include "platform/imageio/image.h"
#include "testsupport/referenceimage.h"
#include "testsupport/xvfb.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace TrackListTesting;
using QuivraTesting::XvfbServer;

namespace
{

// The fixture, its helpers and the tests all get the server through here, so they share one
// display name. The reason a start failed is put into the test's failure text.
XvfbServer& trackColumnX11Server()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

// Runs a step from the idle passes, inside a drag's own loop too.
class TrackColumnX11Pacer : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        // Calling an empty std::function throws, so the message is declined until a step is set.
        if (!message.isMessage("Idle") || !step) return false;
        step();
        return true;
    }
    std::function<void()> step;
};

// Counts the "AddTrack" commands that are sent to be carried out. Other messages and categories
// get false, so that they stay unanswered here.
class TrackColumnX11AddSink : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return false;
        // The cast gives null when the message has no "Action" or one of another class. The test
        // for null has to come before the category is read.
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (!action || !(Veltraxon::String(action->getCategory()) == "AddTrack")) return false;
        ++added;
        return GCommandManager::answer(message, 1);
    }
    int32 added = 0;
};

// The edit commands the row's menu sends.
class TrackColumnX11EditSink : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Interpret")) return false;
        auto* action = dynamic_cast<GAction*>(message.getObject("Action"));
        if (!action || !(Veltraxon::String(action->getCategory()) == "Edit")) return false;
        commands.push_back(std::string(Veltraxon::String(action->getName()).text8()));
        // Overwritten by each "Edit" command, so it tells about the last one in `commands`.
        withEntry = action->getObject("TrackListEntry") != nullptr;
        return GCommandManager::answer(message, 1);
    }
    std::vector<std::string> commands;
    bool withEntry = false;
};

} // namespace

// Joins the column to a real X connection: SetUp installs the display and its event loop,
// openShown puts the window on the server, and runUntil or drain then pump events on the test's
// thread. Input comes from xdotool or a helper thread, so a test has to pump before it can see any
// effect.
class X11TrackColumnTest : public TrackListTest
{
protected:
    // The window's place on the screen. The preset test also reckons from it to put a second
    // window beside this one.
    static constexpr int32 kLeft = 220;
    static constexpr int32 kTop = 160;

    void SetUp() override
    {
        TrackListTest::SetUp();
        XvfbServer& server = trackColumnX11Server();
        ASSERT_TRUE(server.isRunning());
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        // The server is shared: a modifier an earlier test's background
        // gesture still holds would turn these clicks into Shift-clicks.
        ASSERT_EQ(xdotool("keyup shift ctrl alt"), 0);
        xDisplay = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(xDisplay, nullptr);
        UPlatformDisplay::set(xDisplay.get());
        // The loop holds a plain pointer to the display, so the display has to outlive it. The
        // window is made last, once both are installed.
        loop = std::make_unique<Platform::EventLoop>(xDisplay.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        makeWindow(kLeft, kTop);
    }
    void TearDown() override
    {
        // First, because the open hook captures this fixture and the click thread may still be
        // running. Destroying a std::thread that is still joinable ends the program.
        menusOff();
        UController::instance().removeIdleClient(&pacer);
        // The controller is one object for all tests of the process, so a button state left by a
        // drag would reach the next test.
        UController::instance().setMouseButtons(0);
        // A failed ASSERT in SetUp skips the test body but still runs TearDown, so the window may
        // not have been made yet.
        if (window)
        {
            window->hide();
            window->releaseRef();
            window = nullptr;
        }
        TrackListTest::TearDown();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        // The event handler has dropped its pointer to the loop by now. The loop goes here, while
        // the display it was built on still exists; the display itself goes with the fixture.
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }

    void openShown()
    {
        open();
        native = xDisplay->getNativeWindow(window->getPlatformWindow());
        // Both conditions matter: a click needs a window that is viewable on the server, and a
        // grabbed picture needs the content painted.
        ASSERT_TRUE(runUntil(
            [&] {
                return QuivraTesting::isViewable(trackColumnX11Server().getDisplayName(), native) && drawn();
            }));
        UController::instance().addIdleClient(&pacer);
    }
    // An empty update region means that no part of the window still waits to be repainted.
    bool drawn() { return xDisplay->getUpdateRegion(window->getPlatformWindow())->isEmpty(); }
    // Pumps events until `done` holds, and returns false when the time is up. The condition is
    // tested before the first pass, so one that already holds returns without taking an event. The
    // deadline is looked at between passes, so a handler with a loop of its own, such as a drag,
    // can make the call last longer.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
        }
        return true;
    }
    // Lets the program take what the server has now.
    void drain(int passes = 15)
    {
        // A fixed number of passes suits the checks that nothing happened, where there is no
        // condition for runUntil to wait for.
        for (int i = 0; i < passes; ++i)
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
    }
    // The callers take 0 as success. Several actions can be chained in one argument string, which
    // keeps a modifier's press, the click and the release together.
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(trackColumnX11Server().getDisplayName(), "xdotool " + arguments);
    }
    // A point of the column on the screen.
    std::string at(const Veltraxon::Point& local)
    {
        // localToGlobal changes the point in place, so it works on a copy. The result, such as
        // "250 180", has the form that "mousemove" takes.
        Veltraxon::Point p = local;
        column->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    bool grab(Platform::Image& picture)
    {
        // Reads the window whose id is in `native`, so that has to be set first, as openShown
        // does.
        return QuivraTesting::grabWindow(trackColumnX11Server().getDisplayName(), native, picture);
    }
    // The picture's pixel (alpha, red, green, blue bytes) as 0xRRGGBB.
    static uint32 pixelAt(const Platform::Image& picture, int32 x, int32 y)
    {
        // Four bytes a pixel, with alpha at p[0] left out. The bytes FF FF 00 00 give 0xFF0000,
        // pure red.
        const uint8* p = picture.getRow(y) + size_t(x) * 4;
        return (uint32(p[1]) << 16) | (uint32(p[2]) << 8) | p[3];
    }

    // Pop-ups become windows of the server; once one shows, its row titles
    // are kept and a click from another thread chooses the row titled
    // `choice` (Escape when there is none).
    void chooseFromMenus(const std::string& choice)
    {
        // The replaced factory is kept for menusOff to put back. Call menusOff before calling this
        // again, or the X11 factory itself would be saved as the previous one.
        previousMenuFactory = UPlatformMenu::setFactory(&UX11PlatformMenu::factory);
        UX11PlatformMenu::setTimeout(15000);
        // A copy of the name, which the hook and then the thread capture by value. The thread thus
        // uses nothing of the fixture or the pop-up, which may be gone when it clicks.
        const std::string server = trackColumnX11Server().getDisplayName();
        UX11PlatformMenu::setOpenHook(
            [this, choice, server](UMenuPopupWindow& popup)
            {
                const URect frame = popup.getFrameRect();
                const std::vector<UMenuPopupWindow::Row> rows = popup.getRows();
                // Stays -1 when no row has the wanted title, which makes the thread press Escape
                // so that the menu does not stay open.
                int y = -1;
                for (const UMenuPopupWindow::Row& each : rows)
                {
                    shownTitles.push_back(std::string(each.title.text8()));
                    // The first row with the title wins. Row rectangles are relative to the
                    // pop-up: with a frame top of 200 and a row from 40 to 58, the click goes to y
                    // = 249.
                    if (y < 0 && each.title == choice.c_str())
                        y = frame.top + (each.rect.top + each.rect.bottom) / 2;
                }
                const int x = frame.left + 30;
                // The hook has to return before the menu can take input, so the click is sent from
                // a thread after a short wait. Assigning to a thread that is still joinable ends
                // the program, so one call of chooseFromMenus serves one pop-up.
                menuHand = std::thread(
                    [server, x, y]
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(150));
                        if (y < 0)
                            QuivraTesting::fakeKey(server, "Escape");
                        else
                            QuivraTesting::fakeClick(server, x, y, 1);
                    });
            });
        menusOn = true;
    }
    void menusOff()
    {
        // The join comes before the early return, so a thread is collected whatever the flag says.
        // Calling this twice does no harm, and tests that call it themselves get a second call
        // from TearDown.
        if (menuHand.joinable()) menuHand.join();
        if (!menusOn) return;
        UX11PlatformMenu::setOpenHook(nullptr);
        UX11PlatformMenu::setTimeout(-1);
        UPlatformMenu::setFactory(previousMenuFactory);
        menusOn = false;
    }

    std::unique_ptr<Platform::Display> xDisplay;
    std::unique_ptr<Platform::EventLoop> loop;
    unsigned long native = 0;
    TrackColumnX11Pacer pacer;
    UPlatformMenu::Factory previousMenuFactory = nullptr;
    bool menusOn = false;
    std::thread menuHand;
    // Filled by the open hook and not cleared in between, so the titles of a further pop-up would
    // follow those of the first.
    std::vector<std::string> shownTitles;
};

TEST_F(X11TrackColumnTest, ClicksShiftAndControlClicksSelect)
{
    for (const char16* name : {u"1", u"2", u"3", u"4", u"5"})
        addTrack(name);
    openShown();
    // Row 2 is selected first so that the next click has a selection to replace.
    ASSERT_EQ(xdotool("mousemove " + at(rowPoint(2)) + " click 1"), 0);
    ASSERT_TRUE(runUntil([&] { return selectedRows() == std::vector<int32>{2}; }))
        << testing::PrintToString(selectedRows());
    ASSERT_EQ(xdotool("mousemove " + at(rowPoint(1)) + " click 1"), 0);
    // An ASSERT, because the Shift-click below extends from row 1 and would mean nothing with
    // another selection.
    ASSERT_TRUE(runUntil([&] { return selectedRows() == std::vector<int32>{1}; }));
    ASSERT_EQ(xdotool("mousemove " + at(rowPoint(4)) + " keydown shift click 1 keyup shift"), 0);
    EXPECT_TRUE(runUntil(
        [&] {
            return selectedRows() == std::vector<int32>{1, 2, 3, 4};
        }))
        << testing::PrintToString(selectedRows());
    // Row 3 lies inside the range 1 to 4, so toggling it leaves a gap: 1, 2, 4.
    ASSERT_EQ(xdotool("mousemove " + at(rowPoint(3)) + " keydown ctrl click 1 keyup ctrl"), 0);
    EXPECT_TRUE(runUntil(
        [&] {
            return selectedRows() == std::vector<int32>{1, 2, 4};
        }))
        << testing::PrintToString(selectedRows());
}

TEST_F(X11TrackColumnTest, ADoubleClickBelowTheRowsAddsATrack)
{
    addTrack(u"Only");
    openShown();
    TrackColumnX11AddSink sink;
    GCommandManager::instance().addHandler(&sink);
    // 30 pixels below the bottom of the one row, so in the empty part of the column.
    const Veltraxon::Point below(60, entry(0)->getHeight() + 30);
    ASSERT_EQ(xdotool("mousemove " + at(below) + " click 1"), 0);
    // The click should have no effect, so there is nothing to wait for. The passes give a wrongly
    // sent command time to arrive before the count is checked.
    drain();
    EXPECT_EQ(sink.added, 0);
    ASSERT_EQ(xdotool("mousemove " + at(below) + " click --repeat 2 --delay 80 1"), 0);
    EXPECT_TRUE(runUntil([&] { return sink.added == 1; }));
    // The sink lives on the stack, so the manager must let go of it before the test returns.
    GCommandManager::instance().removeHandler(&sink);
}

TEST_F(X11TrackColumnTest, ARefusedHeaderDragShowsTheRefusalMarkAndChangesNothing)
{
    TestFolder* folder = addFolder(u"F");
    folder->setExpanded(true, false);
    addTrack(u"Inner", folder->getChildNode());
    addTrack(u"X");
    openShown();
    selectOnly(0);
    // Redraws with the folder selected, so that the picture before the drag and the one after it
    // are taken in the same state.
    window->invalidate();
    ASSERT_TRUE(runUntil([&] { return drawn(); }));
    Platform::Image before;
    ASSERT_TRUE(grab(before));
    const Veltraxon::Point start = rowPoint(0, 100), target = rowPoint(1, 100);
    // The drag runs its own loop until the button goes up: the pointer and
    // the halfway picture come from a thread of their own.
    const std::string from = at(start), nudge = at(Veltraxon::Point(start.x, start.y + 12)), to = at(target);
    Platform::Image during;
    std::atomic<bool> grabbed{false}, done{false};
    std::atomic<int> failures{0};
    // Returns before any event is pumped. The press is handled once runUntil below starts taking
    // events, while the thread already moves the pointer.
    ASSERT_EQ(xdotool("mousemove " + from + " mousedown 1"), 0);
    std::thread hand(
        [&]
        {
            auto step = [&](const std::string& command)
            {
                if (xdotool(command) != 0) ++failures;
            };
            step("sleep 0.3 mousemove " + nudge + " sleep 0.3 mousemove " + to + " sleep 0.3 mousemove " +
                 to);
            // Gives the program time to draw the mark for the last move. The button is still down
            // here, so the picture shows the drag under way.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            grabbed = grab(during);
            step("mouseup 1");
            done = true;
        });
    // Both parts are needed. There is no current drag before it begins either, and `done` says
    // that the release was sent, not that the program has handled it.
    const bool finished = runUntil([&] { return done.load() && !UDragPack::getCurrent(); }, 20);
    // Joined before any ASSERT, which would return from the test with the thread still joinable
    // and end the program. After the join `during` can be read without a lock.
    hand.join();
    ASSERT_TRUE(finished);
    ASSERT_EQ(failures.load(), 0);
    EXPECT_EQ(trackNames(top()), (std::vector<std::u16string>{u"F", u"X"}));
    EXPECT_EQ(trackNames(folder->getChildNode()), (std::vector<std::u16string>{u"Inner"}));
    // Halfway: the 2-pixel red band across the column at the row's middle.
    ASSERT_TRUE(grabbed.load());
    Veltraxon::Point middle = rowPoint(1, 100);
    // The picture is of the whole window, so the column's point has to be turned into window
    // coordinates.
    column->toWindowCoords(middle);
    const uint32 red = 0xFF0000;
    EXPECT_EQ(pixelAt(during, middle.x, middle.y - 1), red);
    EXPECT_EQ(pixelAt(during, middle.x, middle.y), red);
    EXPECT_NE(pixelAt(during, middle.x, middle.y + 1), red) << "2 pixels";
    EXPECT_NE(pixelAt(during, middle.x, middle.y - 2), red);
    // Afterwards the mark is gone: the column looks as before the drag.
    window->invalidate();
    ASSERT_TRUE(runUntil([&] { return drawn(); }));
    drain();
    Platform::Image after;
    ASSERT_TRUE(grab(after));
    EXPECT_EQ(QuivraTesting::countDifferences(before, after), 0);
}

TEST_F(X11TrackColumnTest, TabInANameFieldMovesToTheNextRowsField)
{
    addTrack(u"A");
    addTrack(u"B");
    openShown();
    auto nameField = [&](int32 index)
    {
        CmArray controls;
        // The array merely borrows the controls, which belong to the row's view tree.
        controls.ownership = 0;
        row(index)->findViewsOfClass("UControl", controls, true);
        for (int32 i = 0; i < controls.count(); ++i)
        {
            auto* control = static_cast<UControl*>(controls.at(i));
            // The field is known by the value it edits, the "name" of the track's controller, so
            // its place among the row's controls does not matter.
            if (control->getValue() == controllerOf(entry(index)->getTrack())->getValue("name"))
                return static_cast<UView*>(control);
        }
        // The casts give both returns the same type, which a lambda without a declared return type
        // needs.
        return static_cast<UView*>(nullptr);
    };
    // Without this check a missing field would be null and would match an empty focus in the wait
    // below.
    ASSERT_NE(nameField(1), nullptr);
    UController::instance().setFocusView(nameField(0));
    // Without a window manager the keys go where the server's focus is, which
    // follows the pointer an earlier test left anywhere: the window takes it,
    // as a manager would give it.
    ASSERT_EQ(xdotool("windowfocus --sync " + std::to_string(native)), 0);
    ASSERT_EQ(xdotool("key Tab"), 0);
    EXPECT_TRUE(runUntil([&] { return UController::instance().getFocusView() == nameField(1); }));
    ASSERT_EQ(xdotool("key Tab"), 0);
    // The focus should stay where it is, so the second Tab gets a fixed number of passes instead
    // of a condition that already holds.
    drain();
    EXPECT_EQ(UController::instance().getFocusView(), nameField(1)) << "the last row keeps the focus";
    // The controller outlives this test's rows, so it must not keep a focus view that goes away
    // with them.
    UController::instance().setFocusView(nullptr);
}

TEST_F(X11TrackColumnTest, AHeaderDraggedOntoTheLowerHalfOfAFolderAboveMovesIntoIt)
{
    TestFolder* folder = addFolder(u"F");
    folder->setExpanded(true, false);
    addTrack(u"Inner", folder->getChildNode());
    addTrack(u"X");
    TestTrack* moved = addTrack(u"Y");
    openShown();
    const int32 index = list->indexOfTrack(moved);
    selectOnly(index);
    int32 folderTop = 0, folderBottom = 0;
    // The folder is the first row. A drop 4 pixels above its bottom is in the lower half, which
    // means into the folder; the upper half would mean before it.
    column->getRowBounds(0, folderTop, folderBottom);
    const std::string from = at(rowPoint(index, 100)),
                      nudge = at(Veltraxon::Point(100, rowPoint(index, 100).y - 12)),
                      to = at(Veltraxon::Point(100, folderBottom - 4));
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    ASSERT_EQ(xdotool("mousemove " + from + " mousedown 1"), 0);
    std::thread hand(
        [&]
        {
            // No picture is taken during this drag, so the whole gesture, release included, fits
            // in one chain. The pointer goes upwards, since the folder lies above the dragged
            // track.
            if (xdotool("sleep 0.3 mousemove " + nudge + " sleep 0.3 mousemove " + to +
                        " sleep 0.3 mousemove " + to + " sleep 0.3 mouseup 1") != 0)
                ++failures;
            done = true;
        });
    const bool finished = runUntil([&] { return done.load() && !UDragPack::getCurrent(); }, 20);
    hand.join();
    ASSERT_TRUE(finished);
    ASSERT_EQ(failures.load(), 0);
    drain();
    // The moved track comes in at the top of the folder, ahead of the one already there.
    EXPECT_EQ(trackNames(folder->getChildNode()), (std::vector<std::u16string>{u"Y", u"Inner"}));
    EXPECT_EQ(trackNames(top()), (std::vector<std::u16string>{u"F", u"X"}));
    ASSERT_NE(root->getActionHistory()->getUndoAction(), nullptr) << "one undoable step";
}

TEST_F(X11TrackColumnTest, WithAdjustHeightAWindowResizeFillsTheHeight)
{
    addTrack(u"A");
    addTrack(u"B");
    // Built by hand instead of through open(), so that the snapping and the column's settings are
    // in place before the window first shows.
    collection = new PTrackListCollection;
    list = new PTrackList(root, -1);
    collection->addTrackList(list);
    // Whole text rows could not fill the height exactly. Four rows take 2 + 4 * 17 pixels, so two
    // snapped tracks come to 4 plus a multiple of 17, and 396 is not one.
    list->setSnapped(false);
    auto* holder = new UView(URect(0, 0, kColumnWidth, kVisibleHeight));
    // The resize has to pass from the window through the holder to the column, so both are
    // attached on all sides.
    holder->setAttachment(UView::kAttachAll);
    window->addView(holder);
    column = new PTrackControlList(URect(0, 0, kColumnWidth, kVisibleHeight), list);
    column->retain();
    column->setAdjustHeight(true);
    column->setHeightScale(list->getHeightScale());
    column->setAttachment(UView::kAttachAll);
    column->setSizeFollows(true);
    holder->addView(column);
    window->show();
    column->update(list, 0);
    settle();
    // openShown is not used here, so the id that "windowsize" needs is fetched in the test.
    native = xDisplay->getNativeWindow(window->getPlatformWindow());
    ASSERT_TRUE(
        runUntil([&] { return QuivraTesting::isViewable(trackColumnX11Server().getDisplayName(), native); }));
    // Rows that already added up to 400 would let the wait below succeed without any resize.
    ASSERT_NE(entry(0)->getHeight() + entry(1)->getHeight(), 400);
    ASSERT_EQ(xdotool("windowsize " + std::to_string(native) + " " + std::to_string(kColumnWidth) + " 400"),
              0);
    EXPECT_TRUE(runUntil(
        [&]
        {
            // Settling is part of the condition, so that layout work begun by a resize event is
            // finished before the heights are added.
            settle();
            return entry(0)->getHeight() + entry(1)->getHeight() == 400;
        }))
        << entry(0)->getHeight() << " + " << entry(1)->getHeight();
}

TEST_F(X11TrackColumnTest, ARightClickedRowsMenuSelectsItAloneAndChoosesSelectAllEvents)
{
    addTrack(u"A");
    addTrack(u"B");
    openShown();
    // Another row is selected first, so the test can tell that the right-click moves the selection
    // to row 1.
    selectOnly(0);
    TrackColumnX11EditSink sink;
    GCommandManager::instance().addHandler(&sink);
    // Has to come before the click, because the factory and the hook are used when the menu opens.
    chooseFromMenus("Select All Events");
    ASSERT_EQ(xdotool("mousemove " + at(rowPoint(1)) + " click 3"), 0);
    EXPECT_TRUE(runUntil([&] { return !sink.commands.empty(); }, 20)) << testing::PrintToString(shownTitles);
    GCommandManager::instance().removeHandler(&sink);
    menusOff();
    // The command's name differs from the title that was clicked: "Select All Events" sends
    // "Select All on Tracks".
    EXPECT_EQ(sink.commands, (std::vector<std::string>{"Select All on Tracks"}));
    EXPECT_FALSE(sink.withEntry) << "the clicked track was selected before the menu opened";
    EXPECT_EQ(selectedRows(), (std::vector<int32>{1})) << "a right-click selects an unselected track alone";
    // The row's own items come first, after the column's "Add Track" and its
    // separator where track classes are registered (a process that ran the
    // start-up steps); without them the empty submenu is left out.
    auto first = shownTitles.begin();
    // Steps over the submenu and the separators after it: with "Add Track", "~-~", "Select All
    // Events" it stops at the third title. Without the submenu it stays at the first.
    if (first != shownTitles.end() && *first == "Add Track")
        while (++first != shownTitles.end() && *first == "~-~")
            ;
    ASSERT_NE(first, shownTitles.end()) << testing::PrintToString(shownTitles);
    EXPECT_EQ(*first, "Select All Events") << testing::PrintToString(shownTitles);
}

TEST_F(X11TrackColumnTest, ThePresetButtonsMenuZoomsTheRows)
{
    PTrackListCommands::install();
    addTrack(u"A");
    addTrack(u"B");
    openShown();
    // Makes sure that the 3 rows found at the end come from the menu.
    ASSERT_NE(entry(0)->getRows(false), 3);
    // The button in a window of its own beside the column's.
    auto* buttonWindow =
        new UWindow(URect(kLeft + kColumnWidth + 40, kTop, kLeft + kColumnWidth + 80, kTop + 40), u"preset");
    auto* button = new PTrackControlMemory(URect(10, 10, 26, 26), list);
    buttonWindow->addView(button);
    buttonWindow->show();
    // Kept apart from the `native` member, which still names the column's window.
    const unsigned long buttonNative = xDisplay->getNativeWindow(buttonWindow->getPlatformWindow());
    ASSERT_TRUE(runUntil(
        [&] { return QuivraTesting::isViewable(trackColumnX11Server().getDisplayName(), buttonNative); }));
    drain();
    chooseFromMenus("Zoom Tracks 3 Rows");
    // The upper part of the button's control: an up/down box without the
    // program's skin, the skin's switch once an earlier test loaded it.
    const URect control = button->getControl()->getFrameRect();
    // A quarter of the way down, well inside the upper half: a control 16 pixels high is clicked 4
    // pixels below its top.
    Veltraxon::Point upper((control.left + control.right) / 2, control.top + control.getHeight() / 4);
    // The control's frame is given in the coordinates of the button that holds it, so the button
    // does the conversion.
    button->localToGlobal(upper);
    ASSERT_EQ(xdotool("mousemove " + std::to_string(upper.x) + " " + std::to_string(upper.y) + " click 1"),
              0);
    EXPECT_TRUE(runUntil(
        [&]
        {
            settle();
            // Both tracks are checked, because the preset applies to the whole list and not just
            // to a selected track.
            return entry(0)->getRows(false) == 3 && entry(1)->getRows(false) == 3;
        },
        20))
        << testing::PrintToString(shownTitles);
    menusOff();
    // An ASSERT, since the first and last titles are read next and an empty list has neither.
    ASSERT_GE(shownTitles.size(), 12u);
    EXPECT_EQ(shownTitles[0], "Zoom Tracks 1 Row");
    EXPECT_EQ(shownTitles.back(), "Snap Track Heights");
    // TearDown closes the fixture's own window, so this second one has to be hidden and released
    // here.
    buttonWindow->hide();
    buttonWindow->releaseRef();
}
