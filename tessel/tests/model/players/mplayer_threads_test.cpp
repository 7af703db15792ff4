// The player on the transport's real timer thread: its wakeups walk the
// project and fill the track's queue while the test thread reads the queue
// and replaces the project's current context.
// Meant for the thread sanitizer as much as for the assertions; every wait is
// bounded.

#include "model/players/mplayer.h"

#include "base/notify/fhostclasses.h"
#include "model/devices/events/pevent.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mproject.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace ModelTesting;

namespace
{

// Plays every track with engine events over the event's global span.
class M5playTimerPlayer : public MPlayer
{
    CM_DECLARE_CLASS_NO_RECORD(M5playTimerPlayer, MPlayer)

    M5playTimerPlayer() = default;
    M5playTimerPlayer(const M5playTimerPlayer& other) = default;

    bool acceptsTrack(MEvent*) override { return true; }
    PEvent* createItem(MPlayContext& context, MEvent* event) override
    {
        auto* item = new PEvent;
        item->setTime(context.getEventStart(event));
        item->setLength(context.getEventLength(event));
        return item;
    }
};

// The latest engine event time in the track's queue, read under its lock;
// `once` turns false when two engine events share a time (an event collected
// twice).
double m5playLatestQueued(MTrack* track, int32& count, bool& once)
{
    FGuard guard(track->getQueueLock());
    count = 0;
    double latest = -1.0;
    for (CmIDLink* link = track->getQueue().first(); link; link = link->getNext())
    {
        const double time = static_cast<PEvent*>(link)->getTime();
        if (time <= latest) once = false;
        latest = std::max(latest, time);
        ++count;
    }
    return latest;
}

} // namespace

TEST(MPlayerThreads, WakeupsOnTheTimerThreadFeedTheTrackQueue)
{
    FHostClasses::runRegistrars();
    FLock idle;
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;

    Tree tree;
    auto* node = new MListNode(u"Content");
    auto* track = new TestTrack(node);
    node->releaseRef();
    Tree::insert(tree.top, track);
    for (int32 i = 0; i < 100; ++i)
        Tree::insert(track->getChildNode(), new TimedEvent(0.05 * i, 0.02));
    auto* context = new MEditContext(tree.root);
    MProject::instance()->setCurrentContext(context);
    context->releaseRef();

    M5playTimerPlayer player;
    player.addClient(track->getTrack());
    ASSERT_TRUE(player.isWakeupRegistered());
    ASSERT_TRUE(transport->startClock());
    transport->start();

    // A wakeup every quarter second collects half a second ahead: after
    // about a second of playing the queue holds events past 1.0 s. Meanwhile
    // the GUI thread keeps replacing (and so releasing) the current context
    // that the wakeups copy.
    int32 count = 0;
    double latest = -1.0;
    bool once = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline)
    {
        latest = m5playLatestQueued(track->getTrack(), count, once);
        if (latest > 1.0) break;
        auto* replacement = new MEditContext(tree.root);
        MProject::instance()->setCurrentContext(replacement);
        replacement->releaseRef();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(latest, 1.0);
    EXPECT_GT(count, 20);
    EXPECT_TRUE(once);

    transport->stop();
    transport->waitForCommands();
    player.removeClient(track->getTrack());
    EXPECT_FALSE(player.isWakeupRegistered());
    transport->stopClock();
    MProject::instance()->setCurrentContext(nullptr);
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
    // The stop emptied the queue.
    EXPECT_EQ(m5playLatestQueued(track->getTrack(), count, once), -1.0);
}
