/*
 * Feeds pointer moves, presses and direct triggers to the one shared UIEventCollection and checks
 * which handlers it starts, stops and releases, and in what order. Test handlers write to a
 * journal reached through a global pointer, which the fixture aims at its own vector for the
 * length of a test. The collection outlives the tests, so entries have to be gone before a test
 * ends, either through `remove` or with their view. Moves drive the over and out handlers and the
 * tracking of the view under the pointer, while `trigger` reaches a kind directly.
 */
#include "gui/views/uieventcollection.h"

#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uview.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Veltraxon::Point;
using Veltraxon::Rect;
using Journal = std::vector<std::string>;

// Null outside a running test. The handlers belong to the collection, so they cannot hold a
// reference to a fixture's journal that may die before them.
Journal* eventJournal = nullptr;

// Writes what it is asked to do into the journal, and that it went; one
// that `finishes` reports the end at once.
class JournalHandler : public UIEventHandler
{
public:
    explicit JournalHandler(std::string name, bool finishes = false)
        : name(std::move(name)), finishes(finishes)
    {
    }
    ~JournalHandler() override
    {
        // Checked here because a handler may be released after TearDown. `start` and `stop` have
        // no such check, so they may run only while a fixture is up.
        if (eventJournal) eventJournal->push_back(name + " gone");
    }
    void start() override
    {
        eventJournal->push_back(name + " start");
        // The end is reported before `start` has returned, so the collection must not mark the
        // handler as running afterwards.
        if (finishes) finished();
    }
    void stop(bool interrupt) override
    {
        // `finished` is not called here. A handler stopped gently therefore remains the running
        // one, which the tests of a missing kind rely on.
        eventJournal->push_back(name + (interrupt ? " stop now" : " stop later"));
    }

    std::string name;
    bool finishes;
};

// A handler whose start destroys a view.
class DestroyingHandler : public UIEventHandler
{
public:
    explicit DestroyingHandler(UView* victim) : victim(victim) {}
    void start() override
    {
        eventJournal->push_back("destroying");
        // The view is detached while it still exists; once the reference below is dropped,
        // `victim` must not be used again.
        if (UView* parent = victim->getParent()) parent->removeView(victim);
        victim->releaseRef();
    }
    UView* victim;
};

class EventCollectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The journal comes first, so that whatever the later steps set off can already be written
        // down. The display is in place before the window is shown on it.
        eventJournal = &journal;
        UPlatformDisplay::set(&display);
        window = new UWindow(Rect(0, 0, 300, 200), u"events");
        window->show();
    }
    void TearDown() override
    {
        // Undone in reverse: the window goes while its display is still set, and the journal
        // pointer is cleared last because releasing the window can still release handlers that
        // write to it.
        window->hide();
        window->releaseRef();
        UPlatformDisplay::set(nullptr);
        eventJournal = nullptr;
    }
    static UIEventCollection& events() { return UIEventCollection::instance(); }
    UView* add(UView* parent, Rect frame)
    {
        auto* view = new UView(frame);
        parent->addView(view);
        return view;
    }
    // The new handler is handed over and not released by the test. The kinds used here are 0 over,
    // 1 out, 2 down, 3 up, 4 on and 5 off; a second call for the same view and kind replaces the
    // first handler.
    void handle(UView* view, int32 kind, const char* name, bool finishes = false)
    {
        events().setHandler(view, kind, new JournalHandler(name, finishes));
    }

    Platform::HeadlessDisplay display;
    UWindow* window = nullptr;
    Journal journal;
};

TEST_F(EventCollectionTest, MovingFromOneViewToAnotherRunsTheOutThenTheOverHandlerSideBySide)
{
    UView* a = add(window, Rect(10, 10, 60, 60));
    UView* b = add(window, Rect(100, 10, 150, 60));
    handle(a, 0, "A over");
    handle(a, 1, "A out");
    handle(b, 0, "B over");
    handle(b, 1, "B out");

    // No view was entered before, so only an over-handler starts. The point lies in `a`, which
    // spans 10 to 60 both ways.
    events().mouseMoved(window, Point(20, 20));
    EXPECT_EQ(journal, (Journal{"A over start"}));
    EXPECT_EQ(events().getViewUnderPointer(), a);
    EXPECT_EQ(events().getEntryUnderPointer(), events().getEntry(a));

    events().mouseMoved(window, Point(30, 40));
    EXPECT_EQ(journal.size(), 1u) << "moving within one view does nothing";

    events().mouseMoved(window, Point(120, 20));
    EXPECT_EQ(journal, (Journal{"A over start", "A over stop now", "A out start", "B over start"}))
        << "A's out-handler interrupts A's over-handler, nothing of B's entry";
    EXPECT_EQ(events().getEntry(a)->getRunning(), events().getHandler(a, 1));
    EXPECT_EQ(events().getEntry(b)->getRunning(), events().getHandler(b, 0)) << "both run, each in its entry";

    // Onto the window itself: B's out-handler, and nothing entered.
    events().mouseMoved(window, Point(250, 150));
    // Only the last line is compared, as the interruption of B's over-handler comes before it.
    EXPECT_EQ(journal.back(), "B out start");
    EXPECT_EQ(events().getEntryUnderPointer(), nullptr);
    events().remove(a);
    events().remove(b);
}

TEST_F(EventCollectionTest, SwitchingInterruptsTheRunningHandlerAndAMissingKindStopsItGently)
{
    UView* view = add(window, Rect(10, 10, 60, 60));
    handle(view, 2, "down");
    handle(view, 3, "up");
    events().mouseDown(window, Point(20, 20));
    events().mouseUp(window, Point(20, 20));
    EXPECT_EQ(journal, (Journal{"down start", "down stop now", "up start"}));
    EXPECT_EQ(events().getEntry(view)->getRunning(), events().getHandler(view, 3));

    // A switch kind without a handler: the running one ends on its own.
    journal.clear();
    // The result 1 says that the view has an entry, not that a handler started; without an entry
    // it is 0.
    EXPECT_EQ(events().trigger(view, 4), 1);
    EXPECT_EQ(journal, (Journal{"up stop later"}));
    EXPECT_EQ(events().getEntry(view)->getRunning(), events().getHandler(view, 3))
        << "it stays the running handler until it reports finished";
    journal.clear();
    // `trigger` takes -1 like a kind without a handler, although `setHandler` refuses it. The
    // handler has not reported its end, so it is asked to stop a second time.
    EXPECT_EQ(events().trigger(view, -1), 1);
    EXPECT_EQ(journal, (Journal{"up stop later"}));

    // Replacing a slot's handler releases the old one.
    journal.clear();
    handle(view, 3, "new up");
    // The old handler is released without a call to `stop`, even though it was running.
    EXPECT_EQ(journal, (Journal{"up gone"}));
    EXPECT_EQ(events().getEntry(view)->getRunning(), nullptr) << "the running handler went with its slot";
    journal.clear();
    events().remove(view);
    EXPECT_EQ(journal, (Journal{"down gone", "new up gone"}));
}

TEST_F(EventCollectionTest, ASwitchTurningOnStopsItsOffHandlerAtOnce)
{
    UView* view = add(window, Rect(10, 10, 60, 60));
    EXPECT_EQ(events().trigger(view, 4), 0) << "no entry";
    handle(view, 4, "on");
    handle(view, 5, "off");
    events().trigger(view, 5);
    events().trigger(view, 4);
    EXPECT_EQ(journal, (Journal{"off start", "off stop now", "on start"}));
    // A handler that reports finished leaves nothing running.
    handle(view, 5, "quick off", true);
    // Cleared only after the replacement, because releasing the former off-handler has just
    // written "off gone".
    journal.clear();
    events().trigger(view, 5);
    EXPECT_EQ(journal, (Journal{"on stop now", "quick off start"}));
    // "quick off" ended inside its own `start`, and the interrupted on-handler must not come back
    // in its place.
    EXPECT_EQ(events().getEntry(view)->getRunning(), nullptr);
    events().remove(view);
}

TEST_F(EventCollectionTest, APressFindsTheDeepestEntryAndNeverTheRootView)
{
    UView* parent = add(window, Rect(10, 10, 110, 110));
    UView* child = add(parent, Rect(10, 10, 40, 40));  // at (20..50) in the window
    UView* hidden = add(parent, Rect(50, 50, 90, 90)); // at (60..100)
    hidden->hide();
    handle(parent, 2, "parent");
    handle(hidden, 2, "hidden");
    handle(window, 2, "root");

    events().mouseDown(window, Point(30, 30));
    EXPECT_EQ(journal, (Journal{"parent start"})) << "the child has no entry: its parent's is found";
    handle(child, 2, "child");
    journal.clear();
    events().mouseDown(window, Point(30, 30));
    // The parent's handler is still running and gets no stop: entries do not interrupt one
    // another.
    EXPECT_EQ(journal, (Journal{"child start"})) << "a deeper view's entry comes first";
    journal.clear();
    events().mouseDown(window, Point(70, 70));
    // This handler was still running from the first press. Starting it again writes no "stop now",
    // so a handler does not interrupt itself.
    EXPECT_EQ(journal, (Journal{"parent start"})) << "an invisible view is passed over";
    journal.clear();
    events().mouseDown(window, Point(250, 150));
    EXPECT_TRUE(journal.empty()) << "the root view itself is never a candidate";
    // The cast gives the braces a single element type; with a UWindow pointer among UView pointers
    // the list could not be deduced.
    for (UView* view : {parent, child, hidden, static_cast<UView*>(window)})
        events().remove(view);
}

TEST_F(EventCollectionTest, DestroyingTheViewUnderThePointerResetsTheTracking)
{
    UView* a = add(window, Rect(10, 10, 60, 60));
    UView* b = add(window, Rect(100, 10, 150, 60));
    // Set so that a stale memory of `a` would betray itself as "A out start" on the next move.
    handle(a, 1, "A out");
    handle(a, 0, "A over");
    events().mouseMoved(window, Point(20, 20));
    window->removeView(a);
    a->releaseRef();
    EXPECT_EQ(events().getViewUnderPointer(), nullptr);
    EXPECT_EQ(events().getEntryUnderPointer(), nullptr);
    // Here `a` is only a key to look up; the object behind it is gone.
    EXPECT_FALSE(events().hasEntry(a));
    journal.clear();
    handle(b, 0, "B over");
    events().mouseMoved(window, Point(120, 20)); // touches no freed entry (sanitizers)
    EXPECT_EQ(journal, (Journal{"B over start"}));

    // An over-handler that destroys its own view leaves nothing remembered.
    UView* c = add(window, Rect(200, 10, 250, 60));
    events().setHandler(c, 0, new DestroyingHandler(c));
    events().mouseMoved(window, Point(220, 20));
    // The over-handler runs in the middle of the move, so the collection has to find out after
    // `start` that the view it was entering no longer exists.
    EXPECT_EQ(events().getViewUnderPointer(), nullptr);
    EXPECT_EQ(events().getEntryUnderPointer(), nullptr);
    events().mouseMoved(window, Point(120, 20));
    events().remove(b);
}

TEST_F(EventCollectionTest, AWindowOfPlaneOneShutsOtherWindowsOut)
{
    UView* view = add(window, Rect(10, 10, 60, 60));
    handle(view, 0, "over");
    handle(view, 2, "down");
    handle(view, 3, "up");
    auto* modal = new UWindow(Rect(0, 0, 100, 100), u"modal");
    UDesktop::addWindow(modal, UDesktop::kModalPlane);
    // Without the modal window in front, the silence expected below would prove nothing.
    ASSERT_EQ(UDesktop::getFrontWindow(UDesktop::kModalPlane), modal);
    UView* inModal = add(modal, Rect(10, 10, 60, 60));
    handle(inModal, 2, "modal down");

    events().mouseMoved(window, Point(20, 20));
    events().mouseDown(window, Point(20, 20));
    events().mouseUp(window, Point(20, 20));
    EXPECT_TRUE(journal.empty());
    // The point is in the modal window's own coordinates and falls inside `inModal`.
    events().mouseDown(modal, Point(20, 20));
    EXPECT_EQ(journal, (Journal{"modal down start"})) << "the window of plane 1 itself is heard";

    UDesktop::removeWindow(modal); // the desktop's reference was the last
    journal.clear();
    events().mouseDown(window, Point(20, 20));
    EXPECT_EQ(journal, (Journal{"down start"}));
    events().remove(view);
}

TEST_F(EventCollectionTest, BadArgumentsStoreNothingAndReleaseTheHandler)
{
    UView* view = add(window, Rect(10, 10, 60, 60));
    events().setHandler(nullptr, 0, new JournalHandler("no view"));
    // 6 is one past the last kind and -1 one below the first. A refused handler is released within
    // the call, and no empty entry is left for the view.
    events().setHandler(view, 6, new JournalHandler("kind 6"));
    events().setHandler(view, -1, new JournalHandler("kind -1"));
    EXPECT_EQ(journal, (Journal{"no view gone", "kind 6 gone", "kind -1 gone"}));
    EXPECT_FALSE(events().hasEntry(view));
    EXPECT_EQ(events().getHandler(view, 0), nullptr);
}

} // namespace
