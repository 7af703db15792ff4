// A channel's meters on idle: the unit's peaks taken, the fall of the
// display, silence below the floor, the clip threshold per kind, the hold
// after a peak reset, the output latency, and a channel without a unit.
// The clock is the test's: every update happens at a millisecond it sets.

#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "gui/controller/ucontroller.h"
#include "tessel/tests/audio/support/qebtestchannelunits.h"

#include "cprocrig.h"

#include "base/messages/fmessenger.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

int64 gChmeterNow = 0;
int64 chmeterClock()
{
    return gChmeterNow;
}

class ChannelMetering : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previousClock = UController::setClock(&chmeterClock);
        gChmeterNow = 100000;
        units.emplace(rig.root);
        previousMixer = QEBMixerDevice::getInstance();
        mixer = new QEBMixerDevice;
        QEBMixerDevice::setInstance(mixer);
        rig.root.addChild(&sink);
        rig.begin();
    }
    void TearDown() override
    {
        rig.root.suspend();
        for (QEBChannel* channel : channels)
            channel->releaseRef();
        QEBMixerDevice::setInstance(previousMixer);
        mixer->releaseRef();
        rig.root.removeChild(&sink);
        rig.idle();
        rig.root.removeAllChildren();
        units.reset();
        // Change notices still queued hold the values they tell of; they are
        // due by the test's clock.
        gChmeterNow = 10000000;
        FMessenger::instance()->deliverMessages();
        UController::setClock(previousClock);
    }

    // A channel of the kind reading `source`, into the sink.
    QEBChannel& channelOf(QEBChannel* channel)
    {
        channels.push_back(channel);
        channel->setInputBus(&source);
        channel->setOutputBus(&sink.bus);
        rig.idle();
        return *channel;
    }
    QEBChannel& group() { return channelOf(new QEBGroupChannel(u"Group", nullptr)); }

    // One block at `level`, then the idle update at `millisecond`.
    void readAt(QEBChannel& channel, float level, int64 millisecond)
    {
        source.level = level;
        rig.blocks(1);
        gChmeterNow = millisecond;
        channel.updateMeterQueues(true);
    }
    static float shown(QEBChannel& channel, int32 index = 0)
    {
        // The meter's list hands the value out with a reference.
        UValue* value = channel.getMeter().getMeterValue(index);
        if (!value) return -1.0f;
        const float level = value->getFloatValue();
        value->releaseRef();
        return level;
    }

    CprocRoot rig;
    CprocSourceBus source;
    CprocBusUnit sink;
    std::optional<QebTestChannelUnits> units;
    std::vector<QEBChannel*> channels;
    QEBMixerDevice* mixer = nullptr;
    QEBMixerDevice* previousMixer = nullptr;
    UController::Clock previousClock = nullptr;
};

} // namespace

TEST_F(ChannelMetering, ASilentChannelFallsAtTheFallRateAndShowsSilenceBelowTheFloor)
{
    QEBChannel& channel = group();
    ASSERT_EQ(channel.getVuCount().getValue(), 2);
    readAt(channel, 0.5f, 200000);
    EXPECT_FLOAT_EQ(shown(channel), 0.5f);
    EXPECT_FLOAT_EQ(shown(channel, 1), 0.5f);
    // 50 ms of silence: 0.5 x (1 - 0.05 x 2.0).
    readAt(channel, 0.0f, 200050);
    EXPECT_FLOAT_EQ(shown(channel), 0.45f);
    EXPECT_FLOAT_EQ(channel.getAllMeter().getFloatValue(), 0.45f);
    EXPECT_FLOAT_EQ(channel.getPeak().getFloatValue(), 0.5f);

    // Updates closer than 25 ms apart do nothing.
    readAt(channel, 0.0f, 200060);
    EXPECT_FLOAT_EQ(shown(channel), 0.45f);

    // A level that falls below 1e-7 shows as 0.
    readAt(channel, 5.5e-8f, 300000);
    readAt(channel, 0.0f, 300050);
    EXPECT_EQ(shown(channel), 0.0f);
}

TEST_F(ChannelMetering, InputChannelsClipAtFullScaleTheOthersOnlyAbove)
{
    struct Case
    {
        const char* name;
        bool input;
        float level;
        int32 clip;
    } cases[] = {
        {"input at 1.0", true, 1.0f, 1},
        {"group at 1.0", false, 1.0f, 0},
        {"group above 1.0", false, 1.0001f, 1},
        {"input below 1.0", true, 0.999f, 0},
    };
    int64 at = 400000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QEBChannel& channel =
            c.input ? channelOf(new QEBInputChannel(nullptr, 900 + static_cast<int32>(at % 97), 0)) : group();
        readAt(channel, c.level, at += 1000);
        EXPECT_EQ(channel.getClip().getValue(), c.clip);
    }
}

TEST_F(ChannelMetering, NoNewPeakWithinAQuarterSecondOfAReset)
{
    QEBChannel& channel = group();
    readAt(channel, 0.5f, 500000);
    ASSERT_FLOAT_EQ(channel.getPeak().getFloatValue(), 0.5f);
    channel.resetMeters(true, true);
    EXPECT_EQ(channel.getPeak().getFloatValue(), 0.0f);
    EXPECT_EQ(shown(channel), 0.0f);

    readAt(channel, 0.9f, 500100);
    EXPECT_EQ(channel.getPeak().getFloatValue(), 0.0f);
    readAt(channel, 0.9f, 500300);
    EXPECT_FLOAT_EQ(channel.getPeak().getFloatValue(), 0.9f);
}

TEST_F(ChannelMetering, AReadingShowsOnlyOnceTheOutputLatencyHasPassed)
{
    mixer->setOutputLatency(true, 0.1, 0);
    QEBChannel& channel = group();
    readAt(channel, 0.5f, 600000);
    EXPECT_EQ(shown(channel), 0.0f);
    readAt(channel, 0.0f, 600050);
    EXPECT_EQ(shown(channel), 0.0f);
    // The first reading is due now; the second (0.45) 50 ms later.
    readAt(channel, 0.0f, 600100);
    EXPECT_FLOAT_EQ(shown(channel), 0.5f);
    readAt(channel, 0.0f, 600150);
    EXPECT_FLOAT_EQ(shown(channel), 0.45f);
}

TEST_F(ChannelMetering, TheUnitsPeaksAreTakenSoEachReadingCountsOnce)
{
    QEBChannel& channel = group();
    readAt(channel, 0.25f, 700000);
    EXPECT_FLOAT_EQ(shown(channel), 0.25f);
    // No block in between: the store was emptied by the taking.
    gChmeterNow = 700050;
    channel.updateMeterQueues(true);
    EXPECT_FLOAT_EQ(shown(channel), 0.225f);
}

TEST_F(ChannelMetering, AChannelWithoutAUnitNeverChangesItsMeters)
{
    QebTestChannelUnits noUnits(rig.root, nullptr);
    auto* channel = new QEBGroupChannel(u"Bare", nullptr);
    channels.push_back(channel);
    ASSERT_EQ(channel->getUnit(), nullptr);
    channel->getPeak().setFloatValue(0.3f, false);
    channel->updateMeterCount();
    EXPECT_EQ(channel->getVuCount().getValue(), 0);
    gChmeterNow = 800000;
    channel->updateMeterQueues(true);
    gChmeterNow = 800100;
    channel->updateMeterQueues(false);
    EXPECT_FLOAT_EQ(channel->getPeak().getFloatValue(), 0.3f);
    EXPECT_EQ(channel->getAllMeter().getFloatValue(), 0.0f);
}
