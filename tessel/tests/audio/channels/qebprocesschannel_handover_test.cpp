// Offline on one thread the channels that hand every block to a bus at once
// share one set of buffers, and the buses take each block as it is recorded:
// "Stereo Out" and a group bus then mix what they mix when every channel
// keeps buffers of its own and every bus sums in its own block, to the bit.

#include "audio/buffers/abufferpool.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "base/components/fsharedlibrary.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

constexpr int32 kHandBlocks = 24;
constexpr int32 kHandChannels = 6;
// The last two channels play into the group bus.
constexpr int32 kHandGrouped = 2;

// Every block's samples of "Stereo Out" and of the group bus, and which
// channel units borrowed buffers at the end.
struct HandRun
{
    std::vector<float> samples;
    std::vector<bool> borrowed;
    bool groupBorrowed = false;
    bool stereoOutBorrowed = false;
    // Whether the first two channels' sources wrote the same buffer.
    bool sourcesShared = false;
};

HandRun handRender(bool handOver)
{
    QebTestDriver driver(48000.0, 64);
    QebProcessRoot root;
    root.setDriverHost(&driver);
    root.setHandOver(handOver);
    HandRun run;
    {
        QebTestMixerRig rig(root);
        root.suspend();
        std::vector<QEBChannel*> channels;
        std::vector<QebTestToneBus*> tones;
        for (int32 i = 0; i < kHandChannels; ++i)
        {
            auto* made = new QEBAudioChannel(u"Audio", nullptr);
            tones.push_back(&rig.addChannel(made));
            channels.push_back(made);
            // Levels and gains of their own, so that a sum in another order
            // or a block read from the wrong channel shows.
            tones.back()->level = 0.03125f * static_cast<float>(i + 1) + 0.001f * static_cast<float>(i);
            QebTestMixerRig::unitOf(*made).setFaderGain(0.5f + 0.0937f * static_cast<float>(i));
        }
        root.resumeLater();
        for (int32 i = kHandChannels - kHandGrouped; i < kHandChannels; ++i)
            rig.routeMainOutput(*channels[static_cast<size_t>(i)], rig.getGroupBus());
        root.setDisabled(true);
        root.prepare();
        rig.idle();
        root.resume();

        for (int32 b = 0; b < kHandBlocks; ++b)
        {
            // A channel muted for a while, another falling silent for good
            // (its chain stops once the tail has passed), one grouped
            // channel silent in between.
            QebTestMixerRig::unitOf(*channels[1]).setMuted(b >= 5 && b < 12);
            if (b == 8) tones[2]->level = 0.0f;
            tones[kHandChannels - 1]->level =
                b >= 10 && b < 14 ? 0.0f : 0.2f + 0.01f * static_cast<float>(b % 3);
            root.processOffline();
            for (const QebOperator* bus :
                 std::initializer_list<const QebOperator*>{rig.getStereoOutBus(), rig.getGroupBus()})
                for (int32 c = 0; c < bus->getMainOutputChannels(); ++c)
                {
                    const float* written = bus->outputBufferAt(0, c);
                    run.samples.insert(run.samples.end(), written, written + root.getBlockSize());
                }
        }
        for (QEBChannel* channel : channels)
            run.borrowed.push_back(QebTestMixerRig::unitOf(*channel).borrowsBuffers());
        run.groupBorrowed = QebTestMixerRig::unitOf(rig.getGroup()).borrowsBuffers();
        run.stereoOutBorrowed = QebTestMixerRig::unitOf(rig.getStereoOut()).borrowsBuffers();
        run.sourcesShared = tones[0]->outputBufferAt(0, 0) == tones[1]->outputBufferAt(0, 0);
        root.suspend();
    }
    return run;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

} // namespace

TEST(QebProcessChannelHandOver, ChannelsSharingBuffersMixWhatChannelsWithTheirOwnMix)
{
    const HandRun shared = handRender(true);
    const HandRun own = handRender(false);
    ASSERT_EQ(shared.samples.size(), own.samples.size());
    EXPECT_TRUE(sameBits(shared.samples, own.samples));
    // Not silence: the comparison compares something.
    bool sounding = false;
    for (float sample : own.samples)
        sounding = sounding || sample != 0.0f;
    EXPECT_TRUE(sounding);

    // The channels straight into "Stereo Out" and those into the group bus
    // borrow; the group and "Stereo Out" keep their own, where the sums lie.
    for (int32 i = 0; i < kHandChannels; ++i)
    {
        EXPECT_TRUE(shared.borrowed[static_cast<size_t>(i)]) << "channel " << i;
        EXPECT_FALSE(own.borrowed[static_cast<size_t>(i)]) << "channel " << i;
    }
    EXPECT_TRUE(shared.sourcesShared);
    EXPECT_FALSE(own.sourcesShared);
    EXPECT_FALSE(shared.groupBorrowed);
    EXPECT_FALSE(shared.stereoOutBorrowed);
}

TEST(QebProcessChannelHandOver, LiveAndThreadedRootsKeepEveryChannelsBuffersItsOwn)
{
    for (const bool offline : {false, true})
    {
        SCOPED_TRACE(offline ? "offline on two threads" : "live on one thread");
        QebTestDriver driver(48000.0, 64);
        QebProcessRoot root;
        root.setDriverHost(&driver);
        {
            QebTestMixerRig rig(root);
            QEBAudioChannel& first = rig.addAudioChannel();
            QEBAudioChannel& second = rig.addAudioChannel();
            if (offline)
            {
                FProcessorInfo::setProcessorCountOverride(2);
                root.setMultiprocessing(true);
                FProcessorInfo::setProcessorCountOverride(0);
                root.setDisabled(true);
            }
            root.prepare();
            rig.idle();
            root.resume();
            if (offline)
            {
                ASSERT_GE(root.getThreadCount(), 2);
                root.processOffline();
            }
            EXPECT_FALSE(QebTestMixerRig::unitOf(first).borrowsBuffers());
            EXPECT_FALSE(QebTestMixerRig::unitOf(second).borrowsBuffers());
            EXPECT_EQ(root.getHandOverGeneration(), 0u);
            root.suspend();
            root.setMultiprocessing(false);
        }
    }
}

TEST(QebProcessChannelHandOver, AChannelLeavingTheRootGivesBackWhatItBorrowed)
{
    QebTestDriver driver(48000.0, 64);
    QebProcessRoot root;
    root.setDriverHost(&driver);
    QebTestMixerRig rig(root);
    QEBAudioChannel& first = rig.addAudioChannel();
    rig.addAudioChannel();
    root.setDisabled(true);
    root.prepare();
    rig.idle();
    root.resume();
    QebProcessChannel& unit = QebTestMixerRig::unitOf(first);
    ASSERT_TRUE(unit.borrowsBuffers());
    ASSERT_NE(root.getHandOverBuffers(), nullptr);
    EXPECT_GT(root.getHandOverBuffers()->getBufferCount(), 0);
    unit.addRef();
    root.suspend();
    root.removeChild(&unit);
    EXPECT_FALSE(unit.borrowsBuffers());
    root.addChild(&unit);
    root.resume();
    unit.releaseRef();
}
