// Moving events across the event area's rows with a real pointer on a
// private X server: press on a selected event, drag, release. The window's
// own events reach the area, its select tool drags the selection, and the
// drop ends in the area's "Move".

#include "tessel/tests/editors/tracklist/trackviewlistsynctesting.h"

#include "base/actions/gactionprocessor.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/tools/gtool.h"
#include "gui/views/ucarboneventhandler.h"
#include "platform/display/eventloop.h"
#include "testsupport/xvfb.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace TrackViewListTesting;
using QuivraTesting::XvfbServer;

namespace
{

// Real X pointer events drag selected events between track rows, and the tests check the resulting
// tracks and the undo history. SetUp builds three tracks, an area with a select tool and a visible
// window; a test then selects events and calls dragOnScreen with points from screenPoint. A second
// thread plays the pointer while runUntil pumps the display loop on the test thread, so model and
// views are touched there alone. The outcome is read back through startsOf and undoTitle, and
// TearDown unhooks the window before the objects it shows.
XvfbServer& movesX11Server()
{
    std::string problem;
    XvfbServer* shared = XvfbServer::shared(&problem);
    if (!shared) ADD_FAILURE() << problem;
    return *shared;
}

} // namespace

class X11TrackAreaMovesTest : public TrackListTest
{
protected:
    // The window sits away from the screen's origin, so local and screen coordinates differ and a
    // point that skips localToGlobal lands elsewhere.
    static constexpr int32 kLeft = 220;
    static constexpr int32 kTop = 160;
    static constexpr int32 kWidth = 700;
    static constexpr int32 kHeight = 300;

    void SetUp() override
    {
        TrackListTest::SetUp();
        registerTrackViewFactories();
        XvfbServer& server = movesX11Server();
        ASSERT_TRUE(server.isRunning());
        ASSERT_EQ(xdotool("version"), 0) << "xdotool (./dev deps installs it)";
        // Modifier state lives in the X server, which is shared beyond one test; a key left down
        // would change what the drag means.
        ASSERT_EQ(xdotool("keyup shift ctrl alt"), 0);
        xDisplay = Platform::Display::openX11(server.getDisplayName().c_str());
        ASSERT_NE(xDisplay, nullptr);
        // Display and event loop are installed globally before the window is created, and TearDown
        // clears both after the window is gone.
        UPlatformDisplay::set(xDisplay.get());
        loop = std::make_unique<Platform::EventLoop>(xDisplay.get());
        UCarbonEventHandler::instance().setEventLoop(loop.get());
        window = new UWindow(URect(kLeft, kTop, kLeft + kWidth, kTop + kHeight), u"moves");

        for (const char16* name : {u"A", u"B", u"C"})
        {
            auto* content = new MListNode(name);
            auto* data = new MTrack;
            auto* track = new SyncTrack(content, data);
            content->releaseRef();
            data->releaseRef();
            track->setName(name);
            insertTrack(top(), track);
            attachController(track);
            for (double start : {0.0, 10.0, 20.0})
            {
                auto* event = new SyncEvent(start);
                insertTrack(track->getChildNode(), event);
                // The track is pushed to tracks only after this loop, so tracks.size() is still
                // its own index: A's events land under 0, B's under 1, C's under 2.
                events[tracks.size()].push_back(event);
            }
            tracks.push_back(track);
        }
        collection = new PTrackListCollection;
        list = new PTrackList(root, -1);
        collection->addTrackList(list);
        controller = new PTimeEditController;
        unit = new GEditUnitController;
        unit->setController(controller);
        area = new PTrackViewList(URect(0, 0, kWidth, kHeight), list);
        area->setUnitController(unit);
        // screenPoint converts seconds to pixels through the area, so the scale has to be in place
        // before a test asks for a point.
        area->setTimeScale(controller->getTimeScale());
        auto* tool = new GSelectTool;
        area->setTool(tool);
        tool->releaseRef();
        // The window takes the area's reference and hands it back on removal.
        window->addView(area);
        area->update(list, 0);
        ASSERT_EQ(area->countSubViews(), 3);
        window->show();
        const unsigned long native = xDisplay->getNativeWindow(window->getPlatformWindow());
        // Mapping a window is asynchronous in X; pointer input faked before it is viewable would
        // miss it.
        ASSERT_TRUE(runUntil([&] { return QuivraTesting::isViewable(server.getDisplayName(), native); }));
    }
    // googletest runs this even when an ASSERT in SetUp stopped halfway, hence the null checks.
    void TearDown() override
    {
        // The controller is a singleton that outlives the test, so a drag cut short must not leave
        // a button recorded as held.
        UController::instance().setMouseButtons(0);
        if (window)
        {
            window->hide();
            // Removal gives the area's reference back to the fixture, which releases it below; the
            // window must still exist for that.
            if (area) window->removeView(area);
            window->releaseRef();
            window = nullptr;
        }
        if (area)
        {
            area->setUnitController(nullptr);
            area->releaseRef();
        }
        TrackListTest::TearDown();
        if (unit) unit->releaseRef();
        if (controller) controller->releaseRef();
        // The handler holds a raw pointer to the loop, so it is cleared before the loop is
        // destroyed.
        UCarbonEventHandler::instance().setEventLoop(nullptr);
        loop.reset();
        UPlatformDisplay::set(nullptr);
    }

    // The condition is tested before the deadline, so one that already holds returns true without
    // running the loop. A false return means the time ran out.
    bool runUntil(const std::function<bool()>& done, int seconds = 10)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            loop->runOnce(20, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); });
            UController::instance().idle();
        }
        return true;
    }
    int xdotool(const std::string& arguments)
    {
        return QuivraTesting::runWithDisplay(movesX11Server().getDisplayName(), "xdotool " + arguments);
    }
    // A point of the area on the screen: the time's x, the row's middle
    // (rows past the last at the default height).
    Veltraxon::Point screenPoint(double seconds, int32 row)
    {
        int32 x = 0;
        area->timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x);
        int32 y = 0;
        // A null view means the row lies past the last one, and its place is extrapolated instead.
        if (PTrackView* view = area->getTrackViewAt(row))
            y = (view->getFrameRect().top + view->getFrameRect().bottom) / 2;
        else
        {
            // The last row's height stands in for the absent rows. With a last row from 80 to 120,
            // row 3 of three gives 120 + 0 + 20 = 140, and row 4 gives 180. At least one row must
            // exist.
            const URect last = area->getTrackViewAt(area->countSubViews() - 1)->getFrameRect();
            y = last.bottom + (row - area->countSubViews()) * last.getHeight() + last.getHeight() / 2;
        }
        Veltraxon::Point p(x, y);
        area->localToGlobal(p);
        return p;
    }
    // Press, ten steps of motion, release, from another thread while the
    // loop runs here; true when the history holds `steps` steps by then.
    bool dragOnScreen(const Veltraxon::Point& from, const Veltraxon::Point& to, int32 steps)
    {
        const std::string name = movesX11Server().getDisplayName();
        std::atomic<bool> released{false};
        // The lambda captures locals by reference, so the thread has to be joined before this
        // method returns, on a timeout too.
        std::thread pointer(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                QuivraTesting::fakeMotion(name, from.x, from.y);
                QuivraTesting::fakeButton(name, 1, true);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                for (int step = 1; step <= 10; ++step)
                {
                    // Multiplying before dividing keeps the integer steps: from 50 to 90, step 3
                    // gives 50 + 120 / 10 = 62, and step 10 lands exactly on the target. step / 10
                    // alone would be 0 until the last step.
                    QuivraTesting::fakeMotion(name, from.x + (to.x - from.x) * step / 10,
                                              from.y + (to.y - from.y) * step / 10);
                    std::this_thread::sleep_for(std::chrono::milliseconds(40));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                QuivraTesting::fakeButton(name, 1, false);
                released = true;
            });
        // The count is the history's total, not the steps added by this drag. Waiting for released
        // as well keeps a step recorded mid-drag from ending the wait. The pauses add up to about
        // 1.5 s, well inside the 15 s.
        const bool done =
            runUntil([&] { return released.load() && root->getActionHistory()->countUndo() == steps; }, 15);
        pointer.join();
        return done;
    }
    // Starts come in the accessor's order, which the tests compare as is; duplicates stay in the
    // list.
    std::vector<double> startsOf(int32 track)
    {
        std::vector<double> starts;
        MAccessor* accessor = tracks[track]->getChildNode()->createAccessor(MAccessor::kRead);
        while (MEvent* each = accessor->next())
            starts.push_back(each->getStart());
        accessor->release();
        return starts;
    }
    std::string undoTitle()
    {
        GAction* last = root->getActionHistory()->getUndoAction();
        // An empty history gives an empty title, so a comparison fails with a message instead of
        // dereferencing null.
        return last ? std::string(FString(last->getTitle()).text8()) : std::string();
    }

    std::unique_ptr<Platform::Display> xDisplay;
    std::unique_ptr<Platform::EventLoop> loop;
    PTimeEditController* controller = nullptr;
    GEditUnitController* unit = nullptr;
    PTrackViewList* area = nullptr;
    std::vector<SyncTrack*> tracks;
    // Keyed by track index at setup. The pointers keep naming the same events after a move,
    // whichever track then holds them.
    std::map<size_t, std::vector<SyncEvent*>> events;
};

// The press at 12 s falls inside A@10, which lasts to 15 s. Both points share that time, so only
// rows change: A@10 joins B's own 10, and B@20 joins C's own 20. One undo must restore all three
// tracks.
TEST_F(X11TrackAreaMovesTest, ADragOfTwoSelectedEventsOneRowDownMovesBothInOneStep)
{
    GSelection* selection = area->getSelection();
    ASSERT_NE(selection, nullptr);
    selection->add(events[0][1]); // A@10
    selection->add(events[1][2]); // B@20
    ASSERT_TRUE(dragOnScreen(screenPoint(12.0, 0), screenPoint(12.0, 1), 1))
        << "A " << testing::PrintToString(startsOf(0)) << ", B " << testing::PrintToString(startsOf(1));
    EXPECT_EQ(undoTitle(), "Move Events");
    EXPECT_EQ(startsOf(0), (std::vector<double>{0.0, 20.0}));
    EXPECT_EQ(startsOf(1), (std::vector<double>{0.0, 10.0, 10.0}));
    EXPECT_EQ(startsOf(2), (std::vector<double>{0.0, 10.0, 20.0, 20.0}));
    ASSERT_TRUE(root->getActionHistory()->undo());
    for (int32 t = 0; t < 3; ++t)
        EXPECT_EQ(startsOf(t), (std::vector<double>{0.0, 10.0, 20.0})) << t;
}

TEST_F(X11TrackAreaMovesTest, ADragPastTheLastRowMakesATrackForTheEvent)
{
    const int32 before = top()->count();
    area->getSelection()->add(events[2][0]); // C@0
    ASSERT_TRUE(dragOnScreen(screenPoint(2.0, 2), screenPoint(2.0, 3), 1))
        << "C " << testing::PrintToString(startsOf(2)) << ", tracks " << top()->count();
    // Fatal on failure, because the next line reads the track at index before, which exists only
    // if one was appended.
    ASSERT_EQ(top()->count(), before + 1) << "C " << testing::PrintToString(startsOf(2));
    auto* made = static_cast<MTrackEvent*>(top()->eventAt(before));
    // The dragged event itself must sit in the new track, not a copy of it.
    EXPECT_EQ(events[2][0]->getParentNode(), made->getChildNode());
    EXPECT_EQ(startsOf(2), (std::vector<double>{10.0, 20.0}));
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_EQ(top()->count(), before);
    EXPECT_EQ(startsOf(2), (std::vector<double>{0.0, 10.0, 20.0}));
}
