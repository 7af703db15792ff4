// The play-order engine mapping on the transport's tick thread while the GUI
// thread jumps, cues and syncs: the mapping is read as a whole record, so the
// tick never sees half a jump, and never waits for a change in progress
// (ThreadSanitizer runs this too).

#include "playordertesting.h"

#include "editors/playorder/tplayorderengine.h"
#include "model/interfaces/iplayorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace PlayOrderTesting;

namespace
{

// The clock the tick thread advances and the GUI thread's locates read.
class SharedTimer : public TTimer
{
public:
    bool start() override { return true; }
    bool stop() override { return true; }
    double getSystemTime() override { return now.load(); }

    std::atomic<double> now{5000.0};
};

class PlayOrderThreadsTest : public ArrangerFixture
{
protected:
    void sharedTick(double advance)
    {
        shared.now.store(shared.now.load() + advance);
        transport->tick();
    }

    SharedTimer shared;
};

} // namespace

TEST_F(PlayOrderThreadsTest, TickMapsWhileTheGuiThreadJumpsCuesAndSyncs)
{
    transport->startClock(&shared);
    MPlayRangeEvent* a = addRange(u"A", 0.0, 4.0);
    MPlayRangeEvent* b = addRange(u"B", 10.0, 2.0);
    MPlayRangeEvent* c = addRange(u"C", 20.0, 1.0);
    setChain({{a, 2}, {b, 1, MPlayRangeListItem::kItemRepeatForever}, {c, 1}});
    track->enableEngine(true);
    TPlayOrderTrackEngine* engine = track->getEngine();
    ASSERT_NE(engine, nullptr);
    engine->jumpToStep(0, true);
    sharedTick(0.0);
    transport->start();
    sharedTick(0.0);
    sharedTick(transport->getStartLatency() + 0.001);
    runIdle();
    ASSERT_EQ(transport->getRunPhase(), TGTransport::kRunning);

    std::atomic<bool> done{false};
    std::atomic<int> badSlices{0};
    std::thread ticker(
        [&]
        {
            while (!done.load())
            {
                // The transport's own tick, then what a player asks.
                sharedTick(0.01);
                const double cursor = transport->getCursorTime();
                TProjectSlices slices(0, 8);
                engine->getSlices(cursor, cursor + 0.5, TTimeDomain::secondsDomain, slices);
                for (int32 i = 0; i < slices.count(); ++i)
                {
                    const TProjectSlice* slice = slices.at(i);
                    if (!(slice->projectEnd >= slice->projectStart) || !std::isfinite(slice->offset))
                        ++badSlices;
                }
            }
        });
    for (int32 round = 0; round < 300; ++round)
    {
        switch (round % 5)
        {
        case 0:
            engine->jumpToStep(round % 4, false);
            break;
        case 1:
            engine->cueEvent(round % 3, false);
            break;
        case 2:
            engine->syncToModel(true);
            break;
        case 3:
            engine->jumpGrid = round % 6;
            engine->jumpToStep(0, round % 2 == 0);
            break;
        default:
            runIdle();
            break;
        }
    }
    done.store(true);
    ticker.join();
    EXPECT_EQ(badSlices.load(), 0);
    EXPECT_GE(engine->getChangeCount(), 1);
}

namespace
{

// Two steps; a lookup from the thread that changes the engine can be held
// until another thread has mapped, as a slow change on the GUI thread is.
class GatedPlayOrder : public IPlayOrder
{
public:
    int32 getCount(int32) override { return 2; }
    double getStepStart(int32 step) override { return step % 2 ? 10.0 : 0.0; }
    double getStepEnd(int32 step) override { return step % 2 ? 12.0 : 4.0; }
    double getEventStart(int32 index) override { return getStepStart(index); }
    double getEventEnd(int32 index) override { return getStepEnd(index); }
    void getEventRange(int32 index, double& start, double& end) override { getStepRange(index, start, end); }
    void getStepRange(int32 step, double& start, double& end) override
    {
        start = getStepStart(step);
        end = getStepEnd(step);
        if (std::this_thread::get_id() != heldThread) return;
        std::unique_lock<std::mutex> guard(lock);
        inside = true;
        changed.notify_all();
        // The other thread maps meanwhile; a deadline far beyond its need.
        mappedInTime = changed.wait_for(guard, std::chrono::seconds(20), [this] { return mapped; });
        heldThread = std::thread::id();
    }
    bool isValidEvent(int32 index) override { return index >= 0 && index < 2; }
    bool isEndlessStep(int32) override { return false; }
    bool isStopStep(int32) override { return false; }
    int32 getStepRepeats(int32) override { return 1; }
    bool isActive() override { return true; }

    std::atomic<std::thread::id> heldThread{};
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false;
    bool mapped = false;
    bool mappedInTime = false;
};

} // namespace

// The players map from the published state: a change the GUI thread is in
// the middle of makes no player wait for it.
TEST(PlayOrderEngineThreads, MappingNeverWaitsForAChangeInProgress)
{
    GatedPlayOrder order;
    auto* engine = new TPlayOrderEngine(&order);
    order.heldThread = std::this_thread::get_id();
    std::thread player(
        [&]
        {
            {
                std::unique_lock<std::mutex> guard(order.lock);
                order.changed.wait(guard, [&] { return order.inside; });
            }
            TProjectSlices slices(0, 8);
            engine->getSlices(0.0, 1.0, TTimeDomain::secondsDomain, slices);
            std::lock_guard<std::mutex> guard(order.lock);
            order.mapped = true;
            order.changed.notify_all();
        });
    TTime where(TTimeDomain::secondsDomain, 11.0);
    engine->locateTo(where); // a change: the step holding 11 s becomes the anchor
    player.join();
    EXPECT_TRUE(order.mappedInTime) << "the mapping waited for the change to end";
    EXPECT_EQ(engine->getCurrentStep(), 1);
    engine->releaseRef();
}
