// The play-order engine mapping on the transport's tick thread while the GUI
// thread jumps, cues and syncs: the mapping is read as a whole record, so the
// tick never sees half a jump (ThreadSanitizer runs this too).

#include "playordertesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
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
