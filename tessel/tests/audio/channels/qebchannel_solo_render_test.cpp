// Solo and mute heard through the null device: a small mixer (three audio
// channels, two of them feeding the group channel, all reaching "Stereo
// Out") plays while the solo manager solos one channel and ends the solo.
// Each state's output must equal, sample for sample, the output of the same
// mixer with the mutes set by hand on the channels.

#include "audio/channels/qebaudiochannel.h"
#include "audio/engine/qebprocesstimer.h"
#include "model/devices/channels/psolomanager.h"

#include "../support/qebtestmixerrig.h"
#include "../support/qebtestnulldriver.h"
#include "../support/qebtestrenderdriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{

constexpr int32 kSoloRenderBlock = 256;
using SoloRenderDriver = QebTestRenderDriver<kSoloRenderBlock>;
using SoloRenderBlock = std::array<float, 2 * kSoloRenderBlock>;

class SoloRenderTest : public ::testing::Test
{
protected:
    SoloRenderTest() : driver(engine), rig(engine)
    {
        engine.setDriverHost(&driver);
        engine.suspend();
        // Binary fractions: every mix of them is exact.
        const float levels[3] = {0.25f, 0.125f, 0.0625f};
        for (float level : levels)
        {
            auto* channel = new QEBAudioChannel(u"Audio", nullptr);
            rig.addChannel(channel).level = level;
            channels.push_back(channel);
        }
        rig.routeMainOutput(*channels[0], rig.getGroupBus());
        rig.routeMainOutput(*channels[1], rig.getGroupBus());
        engine.resumeLater();
        engine.prepare();
        rig.idle();
        engine.resume();
        driver.mix = rig.getStereoOutBus();

        // The routing as the channel model tells it to the manager (the
        // output channel registers itself).
        manager.addHandler(&rig.getGroup());
        for (QEBAudioChannel* channel : channels)
            manager.addHandler(channel);
        rig.getGroup().addInput(channels[0]);
        rig.getGroup().addInput(channels[1]);
        rig.getStereoOut().addInput(&rig.getGroup());
        rig.getStereoOut().addInput(channels[2]);
        QebProcessTimer::instance().setReference(static_cast<double>(Platform::monotonicNanoseconds()) * 1e-9,
                                                 0.0);
        started = driver.device.start(&driver);
    }
    ~SoloRenderTest() override
    {
        driver.device.stop();
        QebProcessTimer::instance().reset();
        manager.deactivateAllSolo();
        for (QEBAudioChannel* channel : channels)
        {
            manager.setMute(channel, false);
            manager.removeHandler(channel);
        }
        manager.removeHandler(&rig.getGroup());
    }

    // A block of "Stereo Out" once the mixer played a while in its state.
    SoloRenderBlock listen()
    {
        const int32 from = driver.count.load();
        EXPECT_TRUE(qebTestWaitFor([&] { return driver.count.load() >= from + 24; }, 30000));
        const SoloRenderDriver::Block& block = driver.blocks[static_cast<size_t>(driver.count.load() - 1)];
        SoloRenderBlock samples{};
        std::copy(block.samples[0], block.samples[0] + kSoloRenderBlock, samples.begin());
        std::copy(block.samples[1], block.samples[1] + kSoloRenderBlock, samples.begin() + kSoloRenderBlock);
        return samples;
    }
    // The same state set up by hand: the channels' own mutes, nothing soloed.
    SoloRenderBlock byHand(bool first, bool second, bool third)
    {
        const bool mutes[3] = {first, second, third};
        for (size_t i = 0; i < channels.size(); ++i)
            channels[i]->setMute(mutes[i]);
        return listen();
    }
    // Nothing but the bus's guard against denormals.
    static bool silent(const SoloRenderBlock& block)
    {
        return std::all_of(block.begin(), block.end(), [](float sample) { return std::fabs(sample) < 1e-6f; });
    }

    PSoloManager& manager = PSoloManager::instance();
    QebProcessRoot engine;
    SoloRenderDriver driver;
    QebTestMixerRig rig;
    std::vector<QEBAudioChannel*> channels;
    bool started = false;
};

TEST_F(SoloRenderTest, ASoloedChannelIsHeardAloneAndTheEndOfTheSoloBringsBackTheMutesOfBefore)
{
    ASSERT_TRUE(started);
    // The user muted the third channel before anything was soloed.
    manager.setMute(channels[2], true);
    const SoloRenderBlock before = listen();
    ASSERT_FALSE(silent(before));

    // Soloing the first channel: it sounds through the group it feeds; the
    // second (a source of the same group) and the third are silent.
    ASSERT_TRUE(manager.setSolo(channels[0], true, 1));
    EXPECT_TRUE(rig.getGroup().isSoloed());
    EXPECT_TRUE(rig.getStereoOut().isSoloed());
    EXPECT_TRUE(channels[1]->isMuted());
    const SoloRenderBlock soloed = listen();
    EXPECT_FALSE(silent(soloed));
    EXPECT_NE(soloed, before);

    // Ending the solo: exactly the mute of before, the third channel's.
    ASSERT_TRUE(manager.setSolo(channels[0], false, 1));
    const SoloRenderBlock after = listen();
    EXPECT_TRUE(channels[2]->isMuted());
    EXPECT_FALSE(channels[1]->isMuted());

    // The same states by hand, sample for sample.
    manager.setMute(channels[2], false);
    EXPECT_EQ(soloed, byHand(false, true, true));
    EXPECT_EQ(after, byHand(false, false, true));
    EXPECT_EQ(before, after);
    EXPECT_TRUE(silent(byHand(true, true, true)));
}

} // namespace
