// A plug-in's automation through its device: the automation track that
// automates the device hands itself over as the node's link, and from there
// the lanes of the plug-in's parameters reach each block's changes, while a
// user's edit goes through the track and back to the plug-in.

#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/device/qebparamvalue.h"
#include "audio/plugins/device/qebpluginautomation.h"
#include "base/object/finitializer.h"
#include "tessel/tests/model/automation/mautomationtracktesting.h"

#include "../plugintesting.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;
using namespace AutomationTesting;
using plugintesting::InstalledPlugin;

namespace
{

constexpr double kPlautoRate = 48000.0;
constexpr int32 kPlautoBlock = 256;

struct PlautoPoint
{
    ParamID id;
    int32 offset;
    double value;
};

// The changes of the block starting at `start` seconds.
std::vector<PlautoPoint> plautoBlock(QebCtrlInternalEffect& device, double start)
{
    QebEffectBlock block;
    device.supplyBlock(start, kPlautoBlock / kPlautoRate, block);
    std::vector<PlautoPoint> points;
    if (!block.inputChanges) return points;
    for (int32 q = 0; q < block.inputChanges->queueCount(); ++q)
    {
        IParamValueQueue* queue = block.inputChanges->queueAt(q);
        for (int32 p = 0; p < queue->pointCount(); ++p)
        {
            PlautoPoint point{queue->parameterId(), 0, 0.0};
            queue->pointAt(p, point.offset, point.value);
            points.push_back(point);
        }
    }
    return points;
}

class PluginAutomation : public testing::Test
{
protected:
    void SetUp() override
    {
        FPreInitializer::runAll();
        MAutomationRecorder::instance().reset();
        device = new QebCtrlInternalEffect;
        ASSERT_TRUE(device->setPlugin(plugin.component(), nullptr));
        track = new MAutomationTrack(nullptr, PConnectionInfo());
    }
    void TearDown() override
    {
        for (MAutomationTrackEvent* lane : lanes)
        {
            track->removeTrackOfTag(lane);
            lane->releaseRef();
        }
        track->resetConnection();
        track->releaseRef();
        device->unloadPlugin();
        device->release();
        MAutomationRecorder::instance().reset();
    }
    // The track's first rebuild on the processing side grows its curve list
    // through the curves' allocator, which takes a lock: the one exception
    // the engine's contract allows there, which the realtime tree would stop
    // at. Here the room is made beforehand.
    bool connect()
    {
        if (!track->setConnectedObject(device)) return false;
        return track->getCurveListObject()->reserve(256);
    }
    void lane(int32 tag, const std::vector<PAutomationPoint>& points)
    {
        lanes.push_back(makeLane(track, tag, makeCurve(static_cast<uint32>(tag), points)));
    }

    InstalledPlugin plugin{"QvGain"};
    QebCtrlInternalEffect* device = nullptr;
    MAutomationTrack* track = nullptr;
    std::vector<MAutomationTrackEvent*> lanes;
};

TEST_F(PluginAutomation, TheTracksLanesOfTheParametersReachTheBlockButNotThoseOfTheDevicesOwnValues)
{
    constexpr int32 gainTag = QebCtrlInternalEffect::kTagBase;
    lane(gainTag, {{0.0, 0.25, PAutomationPoint::kHold}, {10.0, 0.25, PAutomationPoint::kHold}});
    lane(QebCtrlInternalEffect::kBypassTag, {{0.0, 1.0, PAutomationPoint::kHold}});
    // Not linked yet: nothing is played.
    EXPECT_TRUE(plautoBlock(*device, 1.0).empty());

    ASSERT_TRUE(connect());
    track->setRead(true);
    std::vector<PlautoPoint> points = plautoBlock(*device, 1.0);
    ASSERT_FALSE(points.empty());
    for (const PlautoPoint& point : points)
    {
        EXPECT_EQ(point.id, 0u) << "only the plug-in's parameter";
        EXPECT_DOUBLE_EQ(point.value, 0.25);
    }
    EXPECT_EQ(points.front().offset, 0);

    // Read off, or the track gone: the block has no automation again.
    track->setRead(false);
    EXPECT_TRUE(plautoBlock(*device, 1.0).empty());
    track->setRead(true);
    EXPECT_FALSE(plautoBlock(*device, 1.0).empty());
    track->resetConnection();
    EXPECT_TRUE(plautoBlock(*device, 1.0).empty());
}

TEST_F(PluginAutomation, AnEditGoesThroughTheTrackAndStillReachesThePlugin)
{
    auto* gain = static_cast<QebParamValue*>(device->getValueByTag(QebCtrlInternalEffect::kTagBase));
    ASSERT_NE(gain, nullptr);
    ASSERT_TRUE(gain->hasEditBracketing());
    struct Case
    {
        const char* what;
        bool linked;
        bool write;
        double value;
    } const cases[] = {
        {"no track", false, false, 0.6},
        {"a track that reads", true, false, 0.3},
        {"a track that writes (stopped transport)", true, true, 0.8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.linked)
        {
            ASSERT_TRUE(connect());
        }
        track->setWrite(c.write);
        EXPECT_EQ(device->getAutomationClient()->isWriting(), c.linked && c.write);
        device->editValue(0, c.value);
        std::vector<PlautoPoint> points = plautoBlock(*device, 0.0);
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(points[0].id, 0u);
        EXPECT_FLOAT_EQ(static_cast<float>(points[0].value), static_cast<float>(c.value));
        track->resetConnection();
    }
}

} // namespace
