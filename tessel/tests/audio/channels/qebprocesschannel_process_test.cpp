// One block of a channel unit: skipping a silent source past its tail,
// waking on one sample of signal, the silence flags its plug-ins get, the
// waiting unit, buffer sets, a frozen chain, metering, the scheduling answers
// and the preference of the silence flags. A block allocates nothing.
#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/values/uvalue.h"
#include "model/automation/iautomationcurve.h"
#include "model/devices/nodes/idevice.h"

#include "tessel/tests/audio/channels/cprocrig.h"

#include "tessel/tests/audio/support/qebtestchannelunits.h"
#include "tessel/tests/audio/support/qebtestlanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <vector>

namespace
{

// A root with one channel of three pre-fader insert slots, an EQ and a
// source bus; nothing is routed until a test routes it.
class CprocChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QebProcessChannel::Layout layout;
        layout.sendCount = 1;
        layout.hasListen = true;
        channel = new QebProcessChannel(layout, &slots, &eq, nullptr);
        rig.root.addChild(channel);
        channel->setSource(&source);
    }
    void TearDown() override
    {
        rig.root.suspend();
        channel->getMainOutputPatcher()->setOutputBus(nullptr);
        channel->setSource(nullptr);
        rig.root.resume();
        channel->releaseRef();
        rig.idle();
        QebProcessChannel::silenceFlagsEnabled = true;
    }

    void putIn(int32 index, int32 delay = 0)
    {
        slots.present[static_cast<size_t>(index)] = true;
        slots.effect(index).setDelay(delay);
        channel->insertMessage(index, QebProcessChannel::kInsertPluginSet);
    }

    CprocRoot rig;
    CprocInserts slots{3, 3};
    CprocEffect eq{u"cproc eq"};
    CprocSourceBus source;
    QebProcessChannel* channel = nullptr;
};

} // namespace

TEST_F(CprocChannelTest, ASilentSourcePastTheTailSkipsTheChainAndOneSampleAboveTheThresholdWakesIt)
{
    EXPECT_EQ(std::bit_cast<uint32>(QebProcessChannel::kSilenceThreshold), 0x2EDBE6FFu);
    rig.begin();
    ASSERT_FALSE(channel->isStopped());
    EXPECT_FALSE(channel->isAlwaysProcess());
    EXPECT_EQ(channel->getTailBlocks(), 0);

    EXPECT_FALSE(channel->process()) << "silent with no tail: nothing to drain";
    EXPECT_TRUE(channel->isChainStopped());
    EXPECT_EQ(eq.processed.load(), 0) << "the chain is not touched";
    EXPECT_EQ(eq.finishes.load(), 1) << "its plug-ins rest once";
    EXPECT_EQ(source.processed.load(), 1) << "the source is still asked for signal";
    EXPECT_FALSE(channel->process());
    EXPECT_EQ(eq.finishes.load(), 1);
    EXPECT_EQ(eq.processed.load(), 0);

    const float justAbove = std::nextafter(QebProcessChannel::kSilenceThreshold, 1.0f);
    struct Case
    {
        float level;
        bool signal;
    };
    const Case cases[] = {
        {QebProcessChannel::kSilenceThreshold, false},
        {justAbove, true},
        {-justAbove, true},
        {0.0f, false},
    };
    for (const Case& c : cases)
    {
        source.level = c.level;
        const int64 before = eq.processed.load();
        EXPECT_EQ(channel->process(), c.signal) << c.level;
        EXPECT_EQ(eq.processed.load() - before, c.signal ? 1 : 0) << c.level;
        EXPECT_EQ(channel->isChainStopped(), !c.signal) << c.level;
    }
    EXPECT_EQ(eq.restarts.load(), 1);
    EXPECT_EQ(eq.finishes.load(), 2);
}

// A fader, input gain or mute set while the chain rests after silence is
// heard at once in the block whose signal wakes it, as the export's prepared
// chain hears it; ramping from the gains the chain rested at faded the start
// of the first take played after a fader move.
TEST_F(CprocChannelTest, GainsSetWhileTheChainRestsHoldFromTheFirstSampleThatWakesIt)
{
    struct Case
    {
        const char* what;
        float inputFactor;
        float fader;
        bool muted;
        float heard;
    };
    const Case cases[] = {
        {"fader", 1.0f, 0.25f, false, 0.125f},
        {"input gain", 0.5f, 1.0f, false, 0.25f},
        {"both", 0.5f, 0.25f, false, 0.0625f},
        {"mute", 1.0f, 1.0f, true, 0.0f},
    };
    // Routed, so that the fader writes its thru output.
    CprocBusUnit sink;
    rig.root.addChild(&sink);
    cprocRouteMain(*channel, &sink.bus);
    rig.begin();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Back to unity while resting, then the case's gains while resting.
        source.level = 0.0f;
        ASSERT_FALSE(channel->process());
        ASSERT_TRUE(channel->isChainStopped());
        channel->setInputFactor(1.0f);
        channel->setFaderGain(1.0f);
        channel->setMuted(false);
        source.level = 0.5f;
        ASSERT_TRUE(channel->process());
        ASSERT_EQ(channel->getPreSplitter()->outputBufferAt(0, 0)[0], 0.5f) << "heard at unity";
        source.level = 0.0f;
        ASSERT_FALSE(channel->process());
        ASSERT_TRUE(channel->isChainStopped());

        channel->setInputFactor(c.inputFactor);
        channel->setFaderGain(c.fader);
        channel->setMuted(c.muted);
        source.level = 0.5f;
        ASSERT_TRUE(channel->process());
        EXPECT_EQ(channel->getPreSplitter()->outputBufferAt(0, 0)[0], c.heard);
    }

    rig.root.suspend();
    channel->getMainOutputPatcher()->setOutputBus(nullptr);
    channel->collectDestinations();
    rig.root.resume();
    rig.root.removeChild(&sink);
    rig.idle();
}

TEST_F(CprocChannelTest, TailBlocksFollowTheOutputDelayAndAnActiveInsertProcessesAlways)
{
    struct Case
    {
        int64 outputDelay;
        int32 tail;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {63, 1}, {64, 2}, {200, 4}};
    rig.begin();
    for (const Case& c : cases)
    {
        rig.root.suspend();
        channel->getMainOutputPatcher()->setOutputDelay(c.outputDelay);
        rig.root.resume();
        EXPECT_EQ(channel->getTailBlocks(), c.tail) << c.outputDelay;
        EXPECT_FALSE(channel->isAlwaysProcess());
    }

    // With a tail of 4 the silent source still runs the chain four times.
    int32 ran = 0;
    for (int32 i = 0; i < 8; ++i)
        if (channel->process()) ++ran;
    EXPECT_EQ(ran, 4);
    EXPECT_EQ(channel->getSilentBlocks(), 4);

    putIn(1);
    EXPECT_TRUE(channel->isAlwaysProcess());
    EXPECT_EQ(channel->getTailBlocks(), 0);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_TRUE(channel->process()) << i;
    EXPECT_EQ(slots.effect(1).processed.load(), 3);

    slots.active[1] = false;
    channel->insertMessage(1, QebProcessChannel::kInsertActiveSwitched);
    EXPECT_FALSE(channel->isAlwaysProcess()) << "an inactive insert lets the channel rest again";
}

TEST_F(CprocChannelTest, SilenceIsHandedToThePluginsOnlyWhileTheFlagsAreOnAndTheInputIsSilent)
{
    putIn(0);
    putIn(2);
    rig.begin();
    const uint64 stereo = 0b11;
    struct Case
    {
        bool flags;
        float level;
        uint64 first;
        uint64 second;
    };
    const Case cases[] = {
        {true, 0.0f, stereo, stereo},
        {true, 0.5f, 0, 0},
        {false, 0.0f, 0, 0},
        {true, 0.0f, stereo, stereo},
    };
    for (const Case& c : cases)
    {
        QebProcessChannel::silenceFlagsEnabled = c.flags;
        source.level = c.level;
        const int64 before = slots.effect(0).processed.load();
        EXPECT_TRUE(channel->process());
        EXPECT_EQ(slots.effect(0).processed.load(), before + 1) << "silent or not, the plug-in runs";
        EXPECT_EQ(slots.effect(0).lastInputFlags.load(), c.first) << c.flags << " " << c.level;
        EXPECT_EQ(slots.effect(2).lastInputFlags.load(), c.second) << c.flags << " " << c.level;
    }

    // A plug-in that does not report a silent output ends the handing on behind it.
    QebProcessChannel::silenceFlagsEnabled = true;
    source.level = 0.0f;
    slots.effect(0).neverSilent = true;
    EXPECT_TRUE(channel->process());
    EXPECT_EQ(slots.effect(0).lastInputFlags.load(), stereo);
    EXPECT_EQ(slots.effect(2).lastInputFlags.load(), 0u);
}

TEST_F(CprocChannelTest, AWaitingUnitAnswersFalseAndStillRecordsItsPosition)
{
    rig.begin();
    source.level = 1.0f;
    EXPECT_EQ(channel->getLastPosition(), -kCprocBlock) << "start sets it one block back";
    rig.blocks(3);
    const int64 position = rig.root.getCurrentPosition();
    ASSERT_TRUE(channel->beginChange());
    const int64 before = eq.processed.load();
    EXPECT_FALSE(channel->process());
    EXPECT_EQ(channel->getLastPosition(), position);
    EXPECT_EQ(eq.processed.load(), before);
    EXPECT_FALSE(channel->isInProcess()) << "nothing to consume: the mark falls at once";
    channel->endChange();
    EXPECT_TRUE(channel->process());
}

TEST_F(CprocChannelTest, TheBufferSetAdvancesOnlyWhileADestinationHoldsTheLastBlock)
{
    source.level = 1.0f;
    rig.begin();
    rig.root.suspend();
    channel->setBufferSetCount(4);
    rig.root.resume();
    EXPECT_EQ(channel->getBufferSetCount(), 4);
    for (int32 i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(channel->destinationsConsumed());
        EXPECT_TRUE(channel->process());
        EXPECT_EQ(channel->getCurrentBufferSet(), 0) << "no destination, no other set";
    }

    // A bus that never takes a block: every block goes to the next set.
    QebOpBus bus(u"cproc idle bus");
    ASpeakerArrangement in(ASpeakerArrangement::kStereo);
    ASpeakerArrangement out(ASpeakerArrangement::kStereo);
    bus.setArrangement(in, out);
    cprocRouteMain(*channel, &bus);
    rig.idle();
    bus.start();
    ASSERT_EQ(channel->outputUnitCount(), 1);
    EXPECT_EQ(channel->getBufferSetCount(), 4);
    std::vector<int32> sets;
    for (int32 i = 0; i < 6; ++i)
    {
        EXPECT_TRUE(channel->process());
        sets.push_back(channel->getCurrentBufferSet());
    }
    EXPECT_EQ(sets, (std::vector<int32>{0, 1, 2, 3, 0, 1}));
    EXPECT_FALSE(channel->destinationsConsumed());
    EXPECT_FALSE(channel->destinationsIdle());

    bus.stop();
    rig.root.suspend();
    channel->resetBufferSetCount();
    EXPECT_EQ(channel->getBufferSetCount(), 1);
    cprocRouteMain(*channel, nullptr);
    rig.root.resume();
}

// The block picks the next set by masking with the count less one: only a
// power of two keeps that inside the sets there are.
TEST_F(CprocChannelTest, ABufferSetCountThatIsNoPowerOfTwoIsRefused)
{
    rig.begin();
    rig.root.suspend();
    channel->setBufferSetCount(2);
    for (const int32 count : {0, -1, -4, 3, 6})
    {
        channel->setBufferSetCount(count);
        EXPECT_EQ(channel->getBufferSetCount(), 2) << count;
    }
    channel->setBufferSetCount(8);
    EXPECT_EQ(channel->getBufferSetCount(), 8);
    channel->resetBufferSetCount();
    EXPECT_EQ(channel->getBufferSetCount(), 1);
    rig.root.resume();
}

TEST_F(CprocChannelTest, AFrozenChannelRunsOnlyFromItsFreezePlayerAndMetersItsPostSplitter)
{
    putIn(0);
    putIn(2);
    channel->setEQPosition(0);
    CprocEffect player(u"cproc freeze player");
    channel->setFreezePlayer(&player, 0, -1);
    ASSERT_TRUE(channel->isFrozen());
    rig.begin();
    source.level = 1.0f;
    const int64 sourceBefore = source.processed.load();

    for (int32 i = 0; i < 3; ++i)
        EXPECT_TRUE(channel->process());
    EXPECT_EQ(player.processed.load(), 3);
    EXPECT_EQ(source.processed.load(), sourceBefore) << "the source is not processed";
    // The freeze patcher follows the last pre-fader insert: everything before it rests.
    EXPECT_EQ(slots.effect(0).processed.load(), 0);
    EXPECT_EQ(slots.effect(2).processed.load(), 0);
    EXPECT_EQ(eq.processed.load(), 0);

    EXPECT_EQ(channel->getMeterSource(), QebProcessChannel::kMeterInput);
    EXPECT_TRUE(channel->getPostSplitter()->isMetering());
    EXPECT_FALSE(channel->getInputSplitter()->isMetering());
    EXPECT_EQ(channel->inputUnitCount(), 0) << "a frozen channel reads no source";

    rig.root.suspend();
    channel->setFreezePlayer(nullptr, -1, -1);
    rig.root.resume();
    rig.idle();
}

TEST_F(CprocChannelTest, MeterPeaksComeFromTheSplitterOfTheMeterSourceAndAreTakenOnce)
{
    rig.begin();
    source.level = -0.5f;
    struct Case
    {
        int32 kind;
        int32 copied;
    };
    const Case cases[] = {{QebProcessChannel::kMeterInput, 2},
                          {QebProcessChannel::kMeterPost, 2},
                          {QebProcessChannel::kMeterOutput, 2},
                          {QebProcessChannel::kMeterNone, 0}};
    for (const Case& c : cases)
    {
        channel->setMeterSource(c.kind);
        EXPECT_TRUE(channel->process());
        float peaks[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        EXPECT_EQ(channel->takeMeterPeaks(peaks, 4), c.copied) << c.kind;
        for (int32 i = 0; i < c.copied; ++i)
            EXPECT_FLOAT_EQ(peaks[i], 0.5f) << c.kind << " " << i;
        EXPECT_EQ(peaks[c.copied], -1.0f) << "nothing past the channels";
        if (c.copied == 0) continue;
        EXPECT_EQ(channel->takeMeterPeaks(peaks, 1), 1) << "a short array takes what fits";
        EXPECT_EQ(peaks[0], 0.0f) << "taking clears the peaks";
    }
    EXPECT_EQ(channel->getMeterTime(), 0.0) << "unmetered";
}

TEST_F(CprocChannelTest, StartAndStopReachTheSourceAndTheChainAndADisabledChannelStaysStopped)
{
    putIn(1);
    rig.begin();
    CprocEffect& plugin = slots.effect(1);
    const int32 starts = plugin.starts;
    rig.root.suspend();
    EXPECT_TRUE(channel->isStopped());
    EXPECT_TRUE(channel->isChainStopped());
    EXPECT_EQ(plugin.stops, 1);
    rig.root.resume();
    EXPECT_FALSE(channel->isStopped());
    EXPECT_FALSE(channel->isChainStopped());
    EXPECT_EQ(plugin.starts, starts + 1);
    EXPECT_EQ(channel->getLastPosition(), -kCprocBlock);

    rig.root.suspend();
    channel->setEnabled(false);
    rig.root.resume();
    EXPECT_TRUE(channel->isStopped()) << "a disabled channel stays stopped";
    rig.root.suspend();
    channel->setEnabled(true);
    rig.root.resume();
    EXPECT_FALSE(channel->isStopped());
}

// Resting in a silent block only lets the plug-ins finish; a stop of the
// engine while the channel rests must still stop them, so that every start
// of the chain follows a stop.
TEST_F(CprocChannelTest, AStopWhileTheChainRestsStillStopsItsPluginsSoStartsAndStopsPair)
{
    rig.begin();
    const int32 starts = eq.starts;
    const int32 stops = eq.stops;
    EXPECT_FALSE(channel->process()) << "silent: the chain rests";
    ASSERT_TRUE(channel->isChainStopped());
    ASSERT_EQ(eq.finishes.load(), 1);

    rig.root.suspend();
    EXPECT_EQ(eq.stops, stops + 1) << "the stop reaches the resting plug-in";
    rig.root.resume();
    EXPECT_EQ(eq.starts, starts + 1);
    EXPECT_EQ(eq.starts - eq.stops, starts - stops) << "starts and stops stay paired";

    // A rest followed by signal wakes the chain in the block; a later stop
    // is then an ordinary one.
    EXPECT_FALSE(channel->process());
    source.level = 1.0f;
    EXPECT_TRUE(channel->process());
    rig.root.suspend();
    rig.root.resume();
    EXPECT_EQ(eq.starts - eq.stops, starts - stops);
}

// Channel A's main output feeds the bus that channel B reads; a plug-in of
// B takes a side chain from a bus that channel C feeds.
TEST_F(CprocChannelTest, InputsAreTheWritersOfTheSourceAndSideChainBusesAndOutputsTheUnitsOfTheDestinations)
{
    CprocBusUnit sink;
    rig.root.addChild(&sink);
    QebProcessChannel::Layout layout;
    auto* writer = new QebProcessChannel(layout, nullptr, nullptr, nullptr);
    auto* sideWriter = new QebProcessChannel(layout, nullptr, nullptr, nullptr);
    rig.root.addChild(writer);
    rig.root.addChild(sideWriter);
    QebOpBus sideBus(u"cproc side bus");
    ASpeakerArrangement in(ASpeakerArrangement::kStereo);
    ASpeakerArrangement out(ASpeakerArrangement::kStereo);
    sideBus.setArrangement(in, out);

    cprocRouteMain(*writer, &source);
    cprocRouteMain(*sideWriter, &sideBus);
    slots.effect(1).setAuxBus(&sideBus);
    putIn(1);
    cprocRouteMain(*channel, &sink.bus);
    rig.begin();

    EXPECT_EQ(channel->inputUnitCount(), 2);
    EXPECT_EQ(channel->inputUnitAt(0), writer);
    EXPECT_EQ(channel->inputUnitAt(1), sideWriter);
    EXPECT_EQ(channel->inputUnitAt(2), nullptr);
    EXPECT_EQ(channel->inputUnitAt(-1), nullptr);
    EXPECT_EQ(channel->outputUnitCount(), 1);
    EXPECT_EQ(channel->outputUnitAt(0), &sink);
    EXPECT_EQ(channel->outputUnitAt(1), nullptr);
    EXPECT_EQ(writer->outputUnitAt(0), channel) << "the unit that holds the bus it feeds";
    EXPECT_TRUE(sink.dependsOn(channel));
    EXPECT_FALSE(channel->hasExternalEffect()) << "slots without a model hold no devices";

    rig.root.suspend();
    for (QebProcessChannel* other : {writer, sideWriter})
    {
        other->getMainOutputPatcher()->setOutputBus(nullptr);
        other->collectDestinations();
    }
    channel->getMainOutputPatcher()->setOutputBus(nullptr);
    channel->collectDestinations();
    slots.effect(1).setAuxBus(nullptr);
    rig.root.resume();
    writer->releaseRef();
    sideWriter->releaseRef();
    rig.root.removeChild(&sink);
    rig.idle();
}

// The realtime tree checks the marked code itself; here the allocation hooks
// count what one thread allocates while blocks run in every state.
TEST_F(CprocChannelTest, NoBlockAllocates)
{
    CprocBusUnit sink;
    rig.root.addChild(&sink);
    putIn(0, 100);
    cprocRouteMain(*channel, &sink.bus);
    rig.begin();
    rig.blocks(2);

    QebTestAllocations allocations;
    source.level = 1.0f;
    rig.blocks(4);
    source.level = 0.0f;
    QebProcessChannel::silenceFlagsEnabled = true;
    rig.blocks(4);
    slots.active[0] = false;
    rig.blocks(4);
    source.level = 0.25f;
    rig.blocks(4);
    EXPECT_EQ(allocations.count(), 0);

    rig.root.suspend();
    channel->getMainOutputPatcher()->setOutputBus(nullptr);
    channel->collectDestinations();
    rig.root.resume();
    rig.root.removeChild(&sink);
    rig.idle();
}

TEST(CprocPreferences, TheSilenceFlagsSwitchIsAddedOnlyWhenThereIsAPreferenceManager)
{
    ASSERT_EQ(GPreferenceManager::instance(), nullptr);
    EXPECT_TRUE(QebProcessChannel::addPreferences());
    EXPECT_TRUE(QebProcessChannel::silenceFlagsEnabled) << "without a manager the default stays on";

    auto* manager = new GPreferenceManager;
    GPreferenceManager::setInstance(manager);
    EXPECT_TRUE(QebProcessChannel::addPreferences());
    GPreferenceManager::setInstance(nullptr);
    const char16* path[] = {u"QEB", u"Plug-ins", u"Activate Silence Flags", nullptr};
    auto* preference = dynamic_cast<GPrefBoolValue*>(manager->findPreference(path));
    ASSERT_NE(preference, nullptr);
    EXPECT_TRUE(preference->getDefaultsGroup() == u"QEB");
    EXPECT_TRUE(preference->getDefaultsKey() == u"ActivateSilenceFlags");
    EXPECT_TRUE(preference->getState());
    // The live value writes the flag.
    preference->getValue()->setValue(0);
    EXPECT_FALSE(QebProcessChannel::silenceFlagsEnabled) << "the switch is bound to the flag";
    preference->getValue()->setValue(1);
    EXPECT_TRUE(QebProcessChannel::silenceFlagsEnabled);
    manager->releaseRef();
}

namespace
{

QebOpBus* gCprocAutomationBus = nullptr;

QebOpBus* cprocAutomationResolveBus(int32 busId)
{
    return gCprocAutomationBus && gCprocAutomationBus->getBusId() == busId ? gCprocAutomationBus : nullptr;
}

} // namespace

// The channel model's automation runs over the block at the pre splitter's
// time, and each splitter advances the level automation of its own sends;
// a block skipped as silent advances none of them.
TEST(CprocAutomation, ABlockAdvancesTheChannelAndSendAutomationOverItsOwnTimeRange)
{
    CprocRoot rig;
    QebTestChannelUnits channelUnits(rig.root);
    QEBBusValue::setResolver(&cprocAutomationResolveBus);
    CprocBusUnit sink;
    rig.root.addChild(&sink);
    QebOpBus& bus = sink.bus;
    gCprocAutomationBus = &bus;

    auto* model = new QEBAudioChannel(u"Audio 1", nullptr);
    auto* unit = dynamic_cast<QebProcessChannel*>(model->getUnit());
    ASSERT_NE(unit, nullptr);
    CprocSourceBus source;
    unit->setSource(&source);
    auto* pre = static_cast<ASendSlot*>(model->getSends()->slotAt(0));
    auto* post = static_cast<ASendSlot*>(model->getSends()->slotAt(1));
    pre->setPrePost(1);
    pre->setTargetBus(bus.getBusId());
    post->setTargetBus(bus.getBusId());
    rig.begin();
    rig.idle();

    source.level = 1.0f;
    model->getAutomation().setActive(false);
    EXPECT_TRUE(unit->process());
    EXPECT_EQ(model->getAutomation().getPassCount(), 0) << "inactive";

    model->getAutomation().setActive(true);
    rig.blocks(3);
    const int64 passes = model->getAutomation().getPassCount();
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(pre->getAutomationPasses(), 3);
    EXPECT_EQ(post->getAutomationPasses(), 3);
    const double start = model->getAutomation().getLastStart();
    const double expected = unit->getPreSplitter()->getLatency() +
                            static_cast<double>(rig.root.getCurrentPosition()) / rig.driver.rate;
    EXPECT_DOUBLE_EQ(start, expected);
    EXPECT_DOUBLE_EQ(model->getAutomation().getLastEnd() - start, kCprocBlock / rig.driver.rate);

    source.level = 0.0f;
    rig.blocks(2);
    EXPECT_EQ(model->getAutomation().getPassCount(), passes) << "a silent channel at rest automates nothing";

    rig.root.suspend();
    unit->setSource(nullptr);
    rig.root.resume();
    model->releaseRef();
    rig.root.removeChild(&sink);
    rig.idle();
    gCprocAutomationBus = nullptr;
    QEBBusValue::setResolver(nullptr);
}

namespace
{

// A lane list with nothing on it: enough for playback to be there.
using CprocEmptyLanes = QebTestLaneList;

} // namespace

// The unit's flag of whether its blocks play automation follows each of the
// three things that make it play, set and cleared in every order, and a
// block plays (the send's level automation advances) exactly while it is up.
TEST(CprocAutomation, TheUnitsPlayingFlagFollowsTheSwitchTheChannelsLinkAndTheEqsLink)
{
    CprocRoot rig;
    QebTestChannelUnits channelUnits(rig.root);
    QEBBusValue::setResolver(&cprocAutomationResolveBus);
    CprocBusUnit sink;
    rig.root.addChild(&sink);
    gCprocAutomationBus = &sink.bus;

    auto* model = new QEBAudioChannel(u"Audio 1", nullptr);
    auto* unit = dynamic_cast<QebProcessChannel*>(model->getUnit());
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(model->getEQ(), nullptr);
    CprocSourceBus source;
    source.level = 1.0f;
    unit->setSource(&source);
    auto* send = static_cast<ASendSlot*>(model->getSends()->slotAt(0));
    send->setTargetBus(sink.bus.getBusId());
    rig.begin();
    rig.idle();

    CprocEmptyLanes channelLanes;
    CprocEmptyLanes eqLanes;
    PDeviceNode* eq = model->getEQ();
    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool plays;
    };
    const Step steps[] = {
        {"nothing yet", [] {}, false},
        {"switch on", [&] { model->getAutomation().setActive(true); }, true},
        {"channel link as well", [&] { model->setAutomationLink(&channelLanes); }, true},
        {"switch off, link stays", [&] { model->getAutomation().setActive(false); }, true},
        {"EQ link as well", [&] { eq->setAutomationLink(&eqLanes); }, true},
        {"channel link cleared, EQ's stays", [&] { model->setAutomationLink(nullptr); }, true},
        {"EQ link cleared", [&] { eq->setAutomationLink(nullptr); }, false},
        {"EQ link alone", [&] { eq->setAutomationLink(&eqLanes); }, true},
        {"switch on beside it", [&] { model->getAutomation().setActive(true); }, true},
        {"EQ link cleared, switch stays", [&] { eq->setAutomationLink(nullptr); }, true},
        {"switch off", [&] { model->getAutomation().setActive(false); }, false},
        {"channel link alone", [&] { model->setAutomationLink(&channelLanes); }, true},
        {"channel link cleared", [&] { model->setAutomationLink(nullptr); }, false},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(unit->playsAutomation(), step.plays);
        EXPECT_EQ(unit->playsAutomation(),
                  model->getAutomation().isActive() || model->hasAutomationPlayback())
            << "the flag is what the block used to look up";
        const int64 before = send->getAutomationPasses();
        rig.blocks(2);
        EXPECT_EQ(send->getAutomationPasses() - before, step.plays ? 2 : 0);
    }

    // A unit whose channel goes plays nothing, whatever the channel had.
    model->getAutomation().setActive(true);
    ASSERT_TRUE(unit->playsAutomation());
    unit->addRef();
    rig.root.suspend();
    unit->setSource(nullptr);
    rig.root.resume();
    model->releaseRef();
    EXPECT_FALSE(unit->playsAutomation());
    unit->releaseRef();
    rig.root.removeChild(&sink);
    rig.idle();
    gCprocAutomationBus = nullptr;
    QEBBusValue::setResolver(nullptr);
}
