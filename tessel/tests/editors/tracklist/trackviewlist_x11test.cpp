// The event area in a window on a private X server: the pointer moving
// between rows reaches the rows through the window's own events and the
// area's routing.

#include "tessel/tests/editors/tracklist/trackviewlisttesting.h"

#include "editors/tracklist/ptrackviewlist.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using namespace TrackListTesting;
using namespace TrackViewListTesting;
using QuivraTesting::XvfbServer;

namespace
{

// A real pointer moves over a window holding the event area, and the rows' hover messages are
// checked through the global areaLog. A test adds its tracks first, then calls openArea, which
// builds the list from them, stacks the rows and waits until the window is viewable. Each xdotool
// move is followed by runUntil, which dispatches display events until the wanted entry appears in
// the log or time runs out.
XvfbServer& trackAreaX11Server()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

} // namespace

class X11TrackAreaTest : public TrackListTest
{
protected:
    static constexpr int32 kLeft = 240;
    static constexpr int32 kTop = 180;

    void SetUp() override
    {
        TrackListTest::SetUp();
        registerAreaViewFactory();
        // The log is a global shared by all tests in the program; an old entry would satisfy
        // logged at once.
        areaLog.clear();
        XvfbServer& server = trackAreaX11Server();
        ASSERT_TRUE(server.isRunning());
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        ASSERT_EQ(xdotool("keyup shift ctrl alt"), 0);
        xDisplay = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(xDisplay, nullptr);
        UPlatformDisplay::set(xDisplay.get());
        loop = std::make_unique<Platform::EventLoop>(xDisplay.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        // The window is made last, once the display and the loop it depends on are installed.
        makeWindow(kLeft, kTop);
    }
    // Also runs after a SetUp that failed early, so window and area may still be null. The area
    // leaves the window before the window is released, and its returned reference is dropped here.
    void TearDown() override
    {
        if (window)
        {
            window->hide();
            if (area) window->removeView(area);
            window->releaseRef();
            window = nullptr;
        }
        if (area) area->releaseRef();
        TrackListTest::TearDown();
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }

    // Call it before openArea, whose list and single update produce the rows the tests point at.
    AreaTrack* addViewTrack(const char16* name)
    {
        AreaTrack* track = makeAreaTrack(name);
        insertTrack(top(), track);
        attachController(track);
        return track;
    }
    // The area alone fills the window (the header column stays out of it).
    void openArea()
    {
        collection = new PTrackListCollection;
        list = new PTrackList(root, -1);
        collection->addTrackList(list);
        area = new PTrackViewList(URect(0, 0, kColumnWidth, kVisibleHeight), list);
        // The window takes the area's reference and hands it back on removal.
        window->addView(area);
        area->update(list, 0);
        window->show();
        const unsigned long native = xDisplay->getNativeWindow(window->getPlatformWindow());
        // A pointer move sent before the server shows the window would bring no enter event, and
        // the test would wait in vain.
        ASSERT_TRUE(runUntil(
            [&] { return QuivraTesting::isViewable(trackAreaX11Server().getDisplayName(), native); }));
    }
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            // The deadline is checked only between passes, after the condition has failed, so a
            // condition met in the last pass still counts as success.
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            // The pointer leaving the window is noticed by the idle pass.
            UController::instance().idle();
        }
        return true;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(trackAreaX11Server().getDisplayName(), "xdotool " + arguments);
    }
    // The middle of a row on the screen.
    std::string rowOnScreen(int32 row)
    {
        // The row must exist. The fixed x of 60 is local to the area; localToGlobal turns the
        // point into the screen position that mousemove expects.
        const URect& f = area->getSubView(row)->getFrameRect();
        Veltraxon::Point p(60, (f.top + f.bottom) / 2);
        area->localToGlobal(p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    // Matches a whole entry, action and track name together: "enter A" is not found by "enter"
    // alone.
    bool logged(const std::string& entry)
    {
        return std::find(areaLog.begin(), areaLog.end(), entry) != areaLog.end();
    }

    std::unique_ptr<Platform::Display> xDisplay;
    std::unique_ptr<Platform::EventLoop> loop;
    // The fixture's reference passes to the window in openArea and returns with removeView; it
    // stays null in a test that never opens the area.
    PTrackViewList* area = nullptr;
};

TEST_F(X11TrackAreaTest, ThePointerMovingBetweenRowsLeavesTheFirstBeforeEnteringTheSecond)
{
    addViewTrack(u"A");
    addViewTrack(u"B");
    openArea();
    ASSERT_EQ(area->countSubViews(), 2);
    ASSERT_EQ(xdotool("mousemove " + rowOnScreen(0)), 0);
    ASSERT_TRUE(runUntil([&] { return logged("enter A"); })) << testing::PrintToString(areaLog);
    // Cleared so that the entries examined next come from the move to the second row.
    areaLog.clear();
    ASSERT_EQ(xdotool("mousemove " + rowOnScreen(1)), 0);
    ASSERT_TRUE(runUntil([&] { return logged("enter B"); })) << testing::PrintToString(areaLog);
    // The wait ended on "enter B", so the leave has to be in the log already. Positions are
    // compared because entries are appended in order of arrival: "leave A" at 0 and "enter B" at 1
    // passes.
    const auto leave = std::find(areaLog.begin(), areaLog.end(), "leave A");
    const auto enter = std::find(areaLog.begin(), areaLog.end(), "enter B");
    ASSERT_NE(leave, areaLog.end()) << testing::PrintToString(areaLog);
    EXPECT_LT(leave - areaLog.begin(), enter - areaLog.begin());
    // Below the area, still in the window: the area's leave reaches the row.
    areaLog.clear();
    Veltraxon::Point below(60, area->getHeight() + 10);
    // The point 10 pixels under the area must still be inside the window; otherwise the pointer
    // would leave the window itself and take the other path, noticed by the idle pass.
    ASSERT_LT(below.y, window->getHeight());
    area->localToGlobal(below);
    ASSERT_EQ(xdotool("mousemove " + std::to_string(below.x) + " " + std::to_string(below.y)), 0);
    EXPECT_TRUE(runUntil([&] { return logged("leave B"); })) << testing::PrintToString(areaLog);
}
