// Real channel units under a running null device with worker threads, while
// the GUI thread keeps changing the graph: channels come and go, test
// plug-ins go in and out through their slots' messages, sends move between
// buses and between pre- and post-fader, channels freeze and thaw, the EQ
// moves. Every change is a unit's change bracket or a root suspension, so no
// block ever walks a half-linked chain; the sanitizer trees check the rest
// (no race, no allocation or lock inside a block).
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "base/components/fsharedlibrary.h"

#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"
#include "tessel/tests/audio/support/qebtestnulldriver.h"
#include "tessel/tests/audio/support/qebteststress.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{

std::atomic<int64> gCstressBroken{0};
std::atomic<int64> gCstressRan{0};

// Stops the device and the workers before the rig takes the graph apart,
// also when an assertion ends the test early.
struct CstressStopper
{
    ~CstressStopper()
    {
        root.suspend();
        driver.device.stop();
        root.setMultiprocessing(false);
    }
    QebProcessRoot& root;
    QebTestNullDriver& driver;
};

// The real channel unit, which also checks, in every block it runs, that its
// chain is linked both ways from the input splitter patcher to the main
// output patcher.
class CstressChannel : public QebProcessChannel
{
public:
    using QebProcessChannel::QebProcessChannel;

    static QebProcessUnit* make(QEBChannel& channel, const QebChannelDescription& description)
    {
        if (description.controlChannel) return QebProcessChannel::makeUnit(channel, description);
        auto* unit =
            new CstressChannel(&channel, channel.getInserts(), channel.getSends(), channel.getEQOperator(),
                               channel.getPannerOperator(), description.listenPoint,
                               description.recorderPoint, channel.getOutputs(), channel.getFoldbacks());
        if (QebProcessRoot* root = QebProcessRoot::instance()) root->addChild(unit);
        unit->setEQPosition(description.eqPosition);
        return unit;
    }

    bool process() QUIVRA_NONBLOCKING override
    {
        // Walked after the block, while the unit still holds its in-process
        // mark: a change bracket waits for the next block to clear it.
        if (!QebProcessChannel::process()) return false;
        QebOpPatcher* last = nullptr;
        int32 steps = 0;
        bool whole = true;
        for (QebOpPatcher* patcher = inputSplitterPatcher; patcher && steps < 64;
             patcher = patcher->getNext())
        {
            if (patcher->getPrevious() != last) whole = false;
            last = patcher;
            ++steps;
        }
        if (last != mainOutputPatcher) whole = false;
        if (!whole) gCstressBroken.fetch_add(1, std::memory_order_relaxed);
        gCstressRan.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
};

// A channel of the model whose description asks for the control variant.
class CstressControlChannel : public QEBChannel
{
public:
    explicit CstressControlChannel(const QebChannelDescription& description)
        : QEBChannel(kDisk, u"Talkback", nullptr, description)
    {
    }
};

} // namespace

TEST(QebProcessChannelStress, GraphChangesWhileTheDeviceRunsWithWorkers)
{
    constexpr auto kRounds = static_cast<int32>(qebTestStressCount(150));
    constexpr size_t kMostChannels = 6;
    gCstressBroken = 0;
    gCstressRan = 0;

    QebProcessRoot root;
    QebTestNullDriver driver(root, 64);
    root.setDriverHost(&driver);
    // Before the rig: frozen channels hold it until they go.
    QebOpTestEffect player(u"freeze player");
    QebTestMixerRig rig(root);
    CstressStopper stopper{root, driver};
    QEBChannel::setUnitFactory(&CstressChannel::make);
    for (int32 i = 0; i < 3; ++i)
        rig.addAudioChannel();
    // A control channel among them: its merger patcher is relinked by the
    // insert edits, and it may be the channel that goes.
    {
        QebChannelDescription description = QebChannelDescription::audio();
        description.controlChannel = true;
        root.suspend();
        rig.addChannel(new CstressControlChannel(description));
        root.resumeLater();
    }
    FProcessorInfo::setProcessorCountOverride(3);
    root.setPacing(QebMpPace::Mode::kShared);
    root.setMultiprocessing(true);
    FProcessorInfo::setProcessorCountOverride(0);
    root.prepare();
    rig.idle();
    root.resume();
    ASSERT_TRUE(driver.device.start(&driver));
    ASSERT_TRUE(qebTestWaitFor([&] { return gCstressRan.load() > 10; }));

    for (int32 round = 0; round < kRounds; ++round)
    {
        SCOPED_TRACE(round);
        // Channels come and go.
        if (rig.channelCount() < kMostChannels && round % 3 == 0) rig.addAudioChannel();
        if (rig.channelCount() > 2 && round % 7 == 6) rig.removeChannel(static_cast<size_t>(round) % 2);

        QEBChannel& channel = rig.channelAt(static_cast<size_t>(round) % rig.channelCount());
        QebProcessChannel& unit = QebTestMixerRig::unitOf(channel);

        // A test plug-in in or out of one insert.
        const int32 insert = round % 3;
        const bool has = static_cast<APluginSlot*>(channel.getInserts()->slotAt(insert))->hasPlugin();
        QebTestMixerRig::putPlugin(channel, insert, !has);

        // A send moves to the group or away, and between pre and post.
        ASendSlot* send = QebTestMixerRig::sendAt(channel, round % 2);
        send->setTargetBus(round % 4 < 2 ? rig.getGroupBusId() : 0);
        send->switchOn(true);
        send->setPrePost(round % 3 == 1 ? 1 : 0);

        // Freeze or thaw, and move the EQ.
        if (round % 5 == 2) unit.setFreezePlayer(unit.isFrozen() ? nullptr : &player, -1, -1);
        unit.setEQPosition(round % 4);

        // What the idle pass does after changes; then let blocks run.
        rig.idle();
        const int64 seen = gCstressRan.load();
        ASSERT_TRUE(qebTestWaitFor([&] { return gCstressRan.load() > seen + 2; }));
    }

    // After all that the channels still play into "Stereo Out".
    EXPECT_TRUE(qebTestWaitFor([&] { return QebTestMixerRig::takePeak(rig.getStereoOut()) > 0.0f; }));
    EXPECT_EQ(gCstressBroken.load(), 0);
    EXPECT_GT(gCstressRan.load(), kRounds);
    // Thaw before the player goes.
    for (size_t i = 0; i < rig.channelCount(); ++i)
        QebTestMixerRig::unitOf(rig.channelAt(i)).setFreezePlayer(nullptr, -1, -1);
}

// The rig itself, rendered offline: the channels' tone reaches "Stereo Out"
// through the main outputs, and the group only through sends.
TEST(QebProcessChannelStress, TheRigsChannelsReachTheGroupOnlyThroughSends)
{
    QebTestDriver driver(48000.0, 64);
    QebProcessRoot root;
    root.setDriverHost(&driver);
    QebTestMixerRig rig(root);
    QEBAudioChannel& channel = rig.addAudioChannel();
    QebTestMixerRig::putPlugin(channel, 0, true);
    QebTestMixerRig::activateEqBands(channel, QebOpEQ::kBandCount);
    root.setDisabled(true);
    root.prepare();
    rig.idle();
    root.resume();
    auto render = [&]
    {
        for (int32 block = 0; block < 8; ++block)
            root.processOffline();
    };

    render();
    EXPECT_GT(QebTestMixerRig::takePeak(channel), 0.0f);
    EXPECT_GT(QebTestMixerRig::takePeak(rig.getStereoOut()), 0.0f);
    EXPECT_EQ(QebTestMixerRig::takePeak(rig.getGroup()), 0.0f);

    QebTestMixerRig::sendAt(channel, 1)->setTargetBus(rig.getGroupBusId());
    QebTestMixerRig::sendAt(channel, 1)->switchOn(true);
    rig.idle();
    render();
    EXPECT_GT(QebTestMixerRig::takePeak(rig.getGroup()), 0.0f);
}
