// What the engine calls while processing, run where the realtime tree checks
// it: mode-1 reads, event generation into a queue, and the curve list of an
// automation track when no rebuild is pending. None may allocate, lock or
// touch a file.

#include "model/automation/pautomationcurve.h"

#include "automation/mautomationtracktesting.h"
#include "model/automation/mautomationrecorder.h"
#include "model/automation/mautomationtrack.h"
#include "model/devices/events/pevent.h"
#include "model/devices/events/peventqueue.h"

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#include <sanitizer/rtsan_interface.h>
#define PACRT_REBUILD_EXEMPT __rtsan::ScopedDisabler rebuildExempt
#endif
#endif
#ifndef PACRT_REBUILD_EXEMPT
#define PACRT_REBUILD_EXEMPT
#endif

using namespace AutomationTesting;

namespace
{

PAutomationCurve* pacrtRamp()
{
    return makeCurve(5, {{0.0, 0.0, PAutomationPoint::kRamp},
                         {1.0, 1.0, PAutomationPoint::kHold},
                         {2.0, 0.5, PAutomationPoint::kEndPoint},
                         {3.0, 0.25, PAutomationPoint::kRamp},
                         {4.0, 0.75, PAutomationPoint::kHold}});
}

TEST(PAutomationCurveRealtime, ModeOneReadsAndPointRanges)
{
    PAutomationCurve* curve = pacrtRamp();
    int32 applied = 0;
    for (double t = -0.5; t < 5.0; t += 0.005)
    {
        double value = 0.0;
        if (curve->getValue(t, 1, &value) == 0) ++applied;
    }
    EXPECT_GT(applied, 100);
    PAutomationPoint points[16];
    int32 n = 16;
    EXPECT_EQ(curve->getPoints(0.5, 3.5, 0.0, points, &n), 0);
    EXPECT_GT(n, 2);
    curve->releaseRef();
}

TEST(PAutomationCurveRealtime, EventGenerationIntoAQueue)
{
    PAutomationCurve* curve = pacrtRamp();
    PEventQueue queue;
    bool restart = true;
    for (double t = 0.0; t < 5.0; t += 0.0116)
    {
        EXPECT_EQ(curve->generateEvents(t, t + 0.0116, restart, 0.05, 1.0 / 128.0, 1, &queue), 0);
        restart = false;
    }
    EXPECT_NE(queue.first(), nullptr);
    curve->releaseRef();
}

TEST(PAutomationCurveRealtime, TheCurveListWithoutAPendingRebuild)
{
    TestDeviceNode node("Device", 2, PDeviceNode::kAutomationOwner);
    auto* track = new MAutomationTrack(nullptr, PConnectionInfo());
    ASSERT_TRUE(track->setConnectedObject(&node));
    track->setRead(true);
    MAutomationTrackEvent* lane = makeLane(track, 100, pacrtRamp());
    {
        // The rebuild grows the list from the allocator, under its lock: the
        // one path the contract leaves out.
        PACRT_REBUILD_EXEMPT;
        ASSERT_NE(track->getCurveList(), nullptr);
    }
    for (int32 block = 0; block < 1000; ++block)
    {
        IAutomationCurveList* list = track->getCurveList();
        ASSERT_NE(list, nullptr);
        double value = 0.0;
        for (int32 i = 0; i < list->count(); ++i)
            list->getCurve(i)->getValue(block * 0.005, 1, &value);
    }
    track->removeTrackOfTag(lane);
    lane->releaseRef();
    track->resetConnection();
    track->releaseRef();
    MAutomationRecorder::instance().reset();
}

} // namespace
