// The paced idle step on an injected clock: when a pass runs, what it serves
// and in which order, and what survives clients that change the lists.

#include "base/controller/iidlehandler.h"
#include "base/messages/fmessage.h"
#include "base/threads/flock.h"
#include "gui/controller/ucontroller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The time in milliseconds that the controller sees. It is global because the clock is handed over
// as a plain function, which cannot capture a fixture member; it moves only when a test moves it.
std::atomic<int64> pacedIdleNow{0};
int64 testClock()
{
    return pacedIdleNow.load();
}
// Counts the calls of the mouse hook, apart from the trace, so a test can tell a call that only
// followed the mouse from one that also served clients.
int gMouseFollowed = 0;
void followMouse()
{
    ++gMouseFollowed;
}

// Records what an idle pass delivers and then runs an optional callback, with which a test can
// change the client list or call the controller again from inside the pass.
class IdleClient : public CmObject
{
public:
    explicit IdleClient(std::string name, std::string* trace) : name(std::move(name)), trace(trace) {}
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        // The ticks, the message and the name are recorded before the callback runs, so a client
        // that removes itself in the callback still shows up in the trace.
        ticks = message.getInt("CurrentTicks");
        lastMessage = &message;
        *trace += name;
        if (onIdle) onIdle();
        return true;
    }
    std::string name;
    std::string* trace;
    int64 ticks = -1;
    // Kept only to compare addresses; nothing reads through it after the pass.
    const FMessage* lastMessage = nullptr;
    std::function<void()> onIdle;
};

// Lives on the stack of a test, so its reference count is a constant 1 and release never deletes
// it. A test has to remove it from the controller before it goes out of scope.
class Handler : public Veltraxon::IIdleHandler
{
public:
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void onIdle() override { ++calls; }
    int calls = 0;
};

// Counts its destruction.
class Released : public CmObject
{
public:
    explicit Released(int* count) : count(count) {}
    ~Released() override { ++*count; }
    int* count;
};

// Puts the controller, a single shared instance, on the test clock with pacing on, and gives back
// the previous clock and mouse hook afterwards. The clients append to the fixture's trace, which
// therefore shows who was served and in which order.
class PacedIdle : public testing::Test
{
protected:
    void SetUp() override
    {
        // Reset comes first, so that state left by earlier tests is gone before pacing and the
        // hooks are set.
        controller().resetForTesting();
        controller().setIdlePacing(true);
        previousClock = UController::setClock(testClock);
        previousFollow = UController::setMouseFollowHook(followMouse);
        gMouseFollowed = 0;
        // Far enough above 0 that a next idle time of 0 is long overdue, so the first onIdle of a
        // test runs a pass.
        pacedIdleNow = 100'000;
    }
    void TearDown() override
    {
        for (IdleClient* client : clients)
        {
            // Taken off the list before the reference is dropped, so the controller keeps no
            // pointer to a released client. Some tests have already removed a client by then, so
            // removing one twice has to be harmless.
            controller().removeIdleClient(client);
            client->releaseRef();
        }
        UController::setMouseFollowHook(previousFollow); // the program's, which start-up installed
        UController::setClock(previousClock);
        controller().resetForTesting();
    }
    static UController& controller() { return UController::instance(); }
    // Creates and registers a client that TearDown removes and releases. Clients are served in the
    // order of these calls.
    IdleClient* client(const char* name)
    {
        auto* made = new IdleClient(name, &trace);
        clients.push_back(made);
        controller().addIdleClient(made);
        return made;
    }
    std::string trace;
    std::vector<IdleClient*> clients;
    UController::Clock previousClock = nullptr;
    UController::IdleStepHook previousFollow = nullptr;
};

TEST_F(PacedIdle, APassRunsByTheDistanceToItsDueTime)
{
    client("a");
    struct Case
    {
        int64 due; // nextIdleTime - now
        bool runs;
        int64 nextAfter; // nextIdleTime - now afterwards
    };
    // A pass runs when it is due in at most 5 ms and sets the next one 10 ms after now. A distance
    // of 10 is thus the most a pass can leave; 11 means that the clock went back, and the next
    // time becomes 0, which is -100000 from now.
    const Case cases[] = {
        {7, false, 7},                           // 3 ms after a pass
        {6, false, 6},                           //
        {5, true, 10},                           // due within 5 ms: early
        {3, true, 10},                           // 7 ms after a pass
        {0, true, 10},                           //
        {-500, true, 10}, {11, false, -100'000}, // the clock went back: reset to 0
        {10, false, 10},
    };
    for (const Case& c : cases)
    {
        trace.clear();
        gMouseFollowed = 0;
        controller().setNextIdleTime(pacedIdleNow + c.due);
        controller().onIdle(1);
        EXPECT_EQ(!trace.empty(), c.runs) << "d = " << c.due;
        EXPECT_EQ(controller().getNextIdleTime() - pacedIdleNow, c.nextAfter) << "d = " << c.due;
        EXPECT_EQ(gMouseFollowed, 1) << "the mouse is followed on every call, d = " << c.due;
    }
}

TEST_F(PacedIdle, AReadingAfterAResetRunsAndTwoCallsThreeMillisecondsApartRunOnce)
{
    client("a");
    // 50 ms ahead is more than the 10 ms a pass can leave, so this call only resets the next time
    // to 0. The second call then finds itself overdue and runs, and the third, 3 ms later, still
    // has 7 ms to go.
    controller().setNextIdleTime(pacedIdleNow + 50);
    controller().onIdle(1); // clock went back
    EXPECT_EQ(trace, "");
    controller().onIdle(1);
    EXPECT_EQ(trace, "a");
    pacedIdleNow += 3;
    controller().onIdle(1);
    EXPECT_EQ(trace, "a");
    EXPECT_EQ(gMouseFollowed, 3);
}

TEST_F(PacedIdle, PassesKeepTheirPaceAcrossTheThirtyTwoBitWrap)
{
    client("a");
    // The first pass at -4 from the wrap sets the next to +6. At 0 it is still 6 ms away and
    // waits; at +2 it is 4 ms away and runs, setting +12; at +8 it runs again and sets +18.
    pacedIdleNow = (int64(1) << 32) - 4;
    controller().onIdle(1);
    for (int step = 0; step < 6; ++step)
    {
        pacedIdleNow += 2;
        controller().onIdle(1);
    }
    // Passes at -4, +2 and +8 (each 4 ms early), as far from the wrap.
    EXPECT_EQ(trace, "aaa");
    EXPECT_EQ(controller().getNextIdleTime(), (int64(1) << 32) + 18);
    // The comparison works modulo 2^32: 3 lies 19 ticks after 0xFFFFFFF0 across the wrap, so it
    // counts as reached, and the other way round it does not.
    EXPECT_TRUE(UController::isTimeReached(3u, 0xFFFFFFF0u));
    EXPECT_FALSE(UController::isTimeReached(0xFFFFFFF0u, 3u));
}

TEST_F(PacedIdle, OneIdleMessageServesEveryClientInOrderWithTheTicks)
{
    IdleClient* a = client("a");
    IdleClient* b = client("b");
    IdleClient* c = client("c");
    // Cut to 32 bits this time would arrive as 5, so the check of the ticks would catch a
    // narrowing on the way.
    pacedIdleNow = (int64(1) << 33) + 5; // beyond 32 bits: the attribute is 64-bit
    controller().onIdle(1);
    EXPECT_EQ(trace, "abc");
    EXPECT_EQ(a->ticks, pacedIdleNow.load());
    EXPECT_EQ(a->lastMessage, b->lastMessage);
    EXPECT_EQ(b->lastMessage, c->lastMessage);
}

TEST_F(PacedIdle, ClientsThatChangeTheListAreServedWithoutRunningPastTheEnd)
{
    // As the pass is written: by index, the count read after each client.
    IdleClient* a = client("a");
    IdleClient* b = client("b");
    client("c");
    // Made without the helper, so it is not in clients and this test has to remove and release it
    // itself.
    IdleClient* added = new IdleClient("d", &trace);
    a->onIdle = [&] { controller().removeIdleClient(a); }; // b slides into a's slot
    b->onIdle = [&] { controller().addIdleClient(added); };
    controller().onIdle(1);
    // When a leaves index 0, b moves there while the loop goes on to index 1, which is now c; b
    // misses this pass and is served in the next.
    EXPECT_EQ(trace, "ac");
    trace.clear();
    pacedIdleNow += 10;
    controller().onIdle(1);
    EXPECT_EQ(trace, "bcd"); // b's addition is served in the same pass
    controller().removeIdleClient(added);
    added->releaseRef();
    // The last client removing itself ends the loop.
    for (IdleClient* each : clients)
        each->onIdle = [&controller = controller(), each] { controller.removeIdleClient(each); };
    trace.clear();
    pacedIdleNow += 10;
    controller().onIdle(1);
    EXPECT_EQ(trace, "b"); // b removes itself, c slides into its slot
}

TEST_F(PacedIdle, AReentrantCallOnlyFollowsTheMouse)
{
    IdleClient* a = client("a");
    int innerFollowed = -1;
    a->onIdle = [&]
    {
        // Moves the clock well past the 10 ms interval, so pacing alone would let the inner call
        // run a pass. That the trace stays "a" shows that the guard against reentry stops it.
        pacedIdleNow += 20;
        const int before = gMouseFollowed;
        controller().onIdle(1);
        innerFollowed = gMouseFollowed - before;
    };
    controller().onIdle(1);
    EXPECT_EQ(trace, "a");
    EXPECT_EQ(innerFollowed, 1);
    // Both flags have to be down again once the outer pass ends, or later passes would be held
    // back.
    EXPECT_FALSE(controller().isIdleBusy());
    EXPECT_FALSE(controller().isServingIdleClients());
}

TEST_F(PacedIdle, ABusyFlagFromAnAlertStopsPassesButNotTheMouse)
{
    client("a");
    // The setter returns the old value, and putting that back instead of false lets such holds
    // nest.
    const bool before = controller().setIdleBusy(true);
    controller().onIdle(1);
    EXPECT_EQ(trace, "");
    EXPECT_EQ(gMouseFollowed, 1);
    controller().setIdleBusy(before);
    // The clock has not moved since the blocked call, yet the pass runs: a blocked call leaves the
    // next idle time alone. Had it been set to now + 10, this call would have to wait.
    controller().onIdle(1);
    EXPECT_EQ(trace, "a");
}

TEST_F(PacedIdle, TheMouseIsNotFollowedWhileTrackingIsHeldBack)
{
    CmObject window;
    struct Case
    {
        bool suspended;
        CmObject* exclusive;
        bool waitCursor;
    };
    // Each row raises one condition and clears the other two, which proves that any one of them is
    // enough to hold the mouse back.
    const Case cases[] = {{true, nullptr, false}, {false, &window, false}, {false, nullptr, true}};
    for (const Case& c : cases)
    {
        gMouseFollowed = 0;
        controller().setTrackingSuspended(c.suspended);
        controller().setExclusiveWindow(c.exclusive);
        controller().setWaitCursorShown(c.waitCursor);
        controller().onIdle(1);
        EXPECT_EQ(gMouseFollowed, 0);
    }
    // The window is a local object, so the controller must not keep its address beyond this test.
    controller().setExclusiveWindow(nullptr);
}

TEST_F(PacedIdle, IdleHandlersRunAfterTheClientsAndAnswerTheirCodes)
{
    Handler first, second;
    // The answer is 0 for success and 2 for a null handler or one that is not registered, which
    // includes a second removal of the same handler.
    EXPECT_EQ(controller().addIdleHandler(nullptr), 2);
    EXPECT_EQ(controller().addIdleHandler(&first), 0);
    EXPECT_EQ(controller().addIdleHandler(&second), 0);
    EXPECT_EQ(controller().removeIdleHandler(nullptr), 2);
    Handler stranger;
    EXPECT_EQ(controller().removeIdleHandler(&stranger), 2);
    controller().onIdle(1);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(controller().removeIdleHandler(&first), 0);
    EXPECT_EQ(controller().removeIdleHandler(&first), 2);
    pacedIdleNow += 10;
    controller().onIdle(1);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 2);
    // Both handlers are locals, so the last one is removed here, before its storage ends.
    EXPECT_EQ(controller().removeIdleHandler(&second), 0);
}

TEST_F(PacedIdle, DeferredReleasesFromAnotherThreadAreDroppedOnTheGuiThread)
{
    int released = 0;
    // The queue takes over the reference made by new: the worker never releases the object, and
    // its destructor runs only in the onIdle call below, on this thread.
    std::thread worker([&] { controller().addDeferredRelease(new Released(&released)); });
    worker.join();
    EXPECT_EQ(released, 0);
    EXPECT_EQ(controller().countDeferredReleases(), 1);
    controller().onIdle(1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(controller().countDeferredReleases(), 0);
}

// Queues another release from its destructor, under a lock a worker holds
// while it queues: releasing under the list's lock would deadlock here.
class Chained : public CmObject
{
public:
    Chained(int* count, int more) : count(count), more(more) {}
    ~Chained() override
    {
        ++*count;
        // Queued while the release of this object is still under way, so whoever empties the queue
        // has to look again after each release.
        if (more > 0) UController::instance().addDeferredRelease(new Chained(count, more - 1));
    }
    int* count;
    int more;
};

TEST_F(PacedIdle, AReleaseMayQueueMoreReleases)
{
    int released = 0;
    controller().addDeferredRelease(new Chained(&released, 3));
    controller().releaseDeferredUntilEmpty();
    // The first object starts with more = 3 and each destructor queues one with a count lower by
    // one, so 3, 2, 1 and 0 are destroyed: four in all. Draining only what was queued at the start
    // would stop at one.
    EXPECT_EQ(released, 4);
}

} // namespace
