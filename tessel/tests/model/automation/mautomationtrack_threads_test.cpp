// The engine thread reads an automation track's curve list while the GUI
// thread adds and removes lanes, replaces their curves and switches reading
// on and off. The reader must never meet a freed list entry or curve (the
// sanitizer trees catch that) and every curve it reads must be whole: each
// curve of n points carries the value n / 10 in every point.

#include "model/automation/mautomationtrack.h"

#include "automation/mautomationtracktesting.h"
#include "model/automation/mautomationrecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace AutomationTesting;

namespace
{

PAutomationCurve* atthWholeCurve(uint32 tag, int32 n)
{
    std::vector<PAutomationPoint> points;
    for (int32 i = 0; i < n; ++i)
        points.push_back({0.1 * i, n / 10.0, i % 2 ? PAutomationPoint::kRamp : PAutomationPoint::kHold});
    return makeCurve(tag, points);
}

TEST(MAutomationTrackThreads, TheEngineReadsOnlyWholeLiveCurvesWhileTheGuiChangesThem)
{
    TestDeviceNode node("Device", 6, PDeviceNode::kAutomationOwner);
    auto* track = new MAutomationTrack(nullptr, PConnectionInfo());
    ASSERT_TRUE(track->setConnectedObject(&node));
    track->setRead(true);

    std::atomic<bool> stop{false};
    std::atomic<int64> reads{0};
    std::atomic<int64> broken{0};
    std::thread engine(
        [&]
        {
            double time = 0.0;
            while (!stop.load(std::memory_order_acquire))
            {
                IAutomationCurveList* list = track->getCurveList();
                if (!list) continue;
                for (int32 i = 0, n = list->count(); i < n; ++i)
                {
                    auto* curve = static_cast<PAutomationCurve*>(list->getCurve(i));
                    if (!curve) continue;
                    const int32 points = curve->countPoints();
                    const PAutomationPoint* array = curve->getPointArray();
                    for (int32 p = 0; p < points; ++p)
                        if (array[p].value != points / 10.0) broken.fetch_add(1);
                    double value = 0.0;
                    if (curve->getValue(time, 1, &value) == 0 && value != points / 10.0) broken.fetch_add(1);
                    reads.fetch_add(1, std::memory_order_relaxed);
                }
                time += 0.005;
                if (time > 2.0) time = 0.0;
            }
        });

    std::mt19937 random(62);
    std::vector<MAutomationTrackEvent*> lanes;
    for (int32 change = 0; change < 100000; ++change)
    {
        const uint32 what = random() % 10;
        if (what < 2 && lanes.size() < 6)
        {
            lanes.push_back(makeLane(track, 100 + static_cast<int32>(lanes.size()),
                                     atthWholeCurve(100, 1 + static_cast<int32>(random() % 8))));
        }
        else if (what < 3 && !lanes.empty())
        {
            MAutomationTrackEvent* lane = lanes.back();
            lanes.pop_back();
            track->removeTrackOfTag(lane);
            lane->releaseRef();
        }
        else if (what < 8 && !lanes.empty())
        {
            lanes[random() % lanes.size()]->setCurve(
                atthWholeCurve(100, 1 + static_cast<int32>(random() % 8)));
        }
        else if (what < 9)
        {
            track->setRead(!track->isRead());
        }
        else
        {
            track->onIdle();
        }
    }
    stop.store(true, std::memory_order_release);
    engine.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_GT(reads.load(), 0);

    // Once the engine has moved on, everything deferred can go.
    track->getCurveList();
    track->releaseDeferred();
    EXPECT_EQ(track->countDeferred(), 0);
    for (MAutomationTrackEvent* lane : lanes)
    {
        track->removeTrackOfTag(lane);
        lane->releaseRef();
    }
    track->resetConnection();
    track->releaseRef();
    MAutomationRecorder::instance().reset();
}

} // namespace
