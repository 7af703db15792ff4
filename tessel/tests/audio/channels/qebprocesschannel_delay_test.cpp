// Delay compensation from end to end: channels fed the same impulse meet
// sample-aligned at the bus they share, whatever latency their inserts add,
// through their main outputs, their sends and their listen taps; output
// delays never go below zero, and a plug-in's new latency is made good on the
// next idle pass.
#include "audio/buses/qebopbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/patchers/qebopoutputpatcher.h"

#include "tessel/tests/audio/channels/cprocrig.h"

#include "tessel/tests/audio/support/qebtestchannelunits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{

std::vector<QebOpBus*> gCprocDelayBuses;

QebOpBus* cprocDelayResolveBus(int32 busId)
{
    for (QebOpBus* bus : gCprocDelayBuses)
        if (bus->getBusId() == busId) return bus;
    return nullptr;
}

// Two channels with one insert slot each, both feeding one bus unit.
class CprocDelayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.root.addChild(&sink);
        QebProcessChannel::Layout layout;
        for (int32 i = 0; i < 2; ++i)
        {
            channels[i] = new QebProcessChannel(layout, &slots[i], nullptr, nullptr);
            rig.root.addChild(channels[i]);
            channels[i]->setSource(&sources[i]);
            slots[i].present[0] = true;
            channels[i]->insertMessage(0, QebProcessChannel::kInsertPluginSet);
            cprocRouteMain(*channels[i], &sink.bus);
        }
        rig.begin();
    }
    void TearDown() override
    {
        rig.root.suspend();
        for (QebProcessChannel* channel : channels)
        {
            channel->getMainOutputPatcher()->setOutputBus(nullptr);
            channel->collectDestinations();
            channel->setSource(nullptr);
        }
        rig.root.resume();
        for (QebProcessChannel* channel : channels)
            channel->releaseRef();
        rig.root.removeChild(&sink);
        rig.idle();
    }

    // A new latency for the plug-in of channel i, announced as the slot does.
    void setLatency(int32 i, int32 samples)
    {
        slots[i].effect(0).setDelay(samples);
        channels[i]->insertMessage(0, QebProcessChannel::kInsertLatencyChanged);
    }

    // Both sources play one impulse a little ahead; answers where it was sent.
    int64 playImpulse()
    {
        sink.forget();
        const int64 at = rig.position() + 4 * kCprocBlock + 17;
        for (CprocSourceBus& source : sources)
            source.impulseAt = at;
        rig.blocks(20);
        return at;
    }

    CprocRoot rig;
    CprocBusUnit sink;
    CprocSourceBus sources[2];
    CprocInserts slots[2] = {CprocInserts(1, 1), CprocInserts(1, 1)};
    QebProcessChannel* channels[2] = {};
};

} // namespace

TEST_F(CprocDelayTest, TwoChannelsMeetSampleAlignedAtTheirBusAndNoOutputDelayIsNegative)
{
    struct Case
    {
        int32 first;
        int32 second;
    };
    const Case cases[] = {{100, 0}, {0, 100}, {37, 250}, {0, 0}, {64, 64}, {1, 129}};
    for (const Case& c : cases)
    {
        setLatency(0, c.first);
        setLatency(1, c.second);
        rig.idle();
        ASSERT_FALSE(rig.root.isSuspended());
        EXPECT_EQ(channels[0]->getLatency(), c.first);
        EXPECT_EQ(channels[1]->getLatency(), c.second);

        const int32 slowest = std::max(c.first, c.second);
        EXPECT_EQ(channels[0]->getMainOutputPatcher()->getOutputDelay(), slowest - c.first);
        EXPECT_EQ(channels[1]->getMainOutputPatcher()->getOutputDelay(), slowest - c.second);

        const int64 at = playImpulse();
        const auto heard = sink.heard();
        ASSERT_EQ(heard.size(), 1u) << c.first << "/" << c.second << ": the two impulses arrive apart";
        EXPECT_EQ(heard[0].first, at + slowest);
        EXPECT_FLOAT_EQ(heard[0].second, 2.0f);
    }
}

TEST_F(CprocDelayTest, ANewPluginLatencyIsAlignedOnTheNextIdlePass)
{
    setLatency(0, 100);
    rig.idle();
    ASSERT_EQ(channels[1]->getMainOutputPatcher()->getOutputDelay(), 100);

    slots[0].effect(0).setDelay(300);
    channels[0]->insertMessage(0, QebProcessChannel::kInsertLatencyChanged);
    EXPECT_TRUE(rig.root.isSuspended()) << "the order is rebuilt on the idle pass";
    EXPECT_EQ(channels[1]->getMainOutputPatcher()->getOutputDelay(), 100);
    rig.idle();
    EXPECT_FALSE(rig.root.isSuspended());
    EXPECT_EQ(channels[1]->getMainOutputPatcher()->getOutputDelay(), 300);
    EXPECT_EQ(channels[0]->getMainOutputPatcher()->getOutputDelay(), 0);

    const int64 at = playImpulse();
    const auto heard = sink.heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, at + 300);

    // The same latency again asks for nothing.
    channels[0]->insertMessage(0, QebProcessChannel::kInsertLatencyChanged);
    EXPECT_FALSE(rig.root.isSuspended());
}

TEST_F(CprocDelayTest, OffsetsTellEveryOperatorTheDelayAheadOfIt)
{
    setLatency(0, 100);
    rig.idle();
    QebProcessChannel& slow = *channels[0];
    const double rate = rig.driver.rate;
    EXPECT_EQ(slow.getInputDelay(), 0);
    EXPECT_DOUBLE_EQ(slow.getInputSplitter()->getLatency(), 0.0);
    EXPECT_DOUBLE_EQ(slow.getPreSplitter()->getLatency(), 100.0 / rate) << "behind the plug-in";
    EXPECT_DOUBLE_EQ(slow.getMeterTime(), 100.0 / rate) << "the output meter lags by the plug-in";
    EXPECT_EQ(slow.getTotalDelay(), 0) << "its source has no latency of its own";

    // Excluded from the latency, the channel counts none and its operators
    // learn no offsets.
    rig.root.suspend();
    slow.setLatencyExcluded(true);
    EXPECT_EQ(slow.getLatency(), 0);
    slow.resetDelayCompensation();
    EXPECT_DOUBLE_EQ(slow.getPreSplitter()->getLatency(), 0.0);
    slow.setLatencyExcluded(false);
    rig.root.markOrderDirty();
    rig.root.resume();
    EXPECT_DOUBLE_EQ(slow.getPreSplitter()->getLatency(), 100.0 / rate);
}

// Linking a plug-in without latency or moving an EQ without latency only
// hands the chain's operators their offsets again; the block reads them, so
// a running channel learns them inside a change, never beside its block.
TEST_F(CprocDelayTest, ARunningChannelLearnsNewOffsetsOnlyInsideAChange)
{
    CprocInserts twoSlots(2, 2);
    CprocEffect eq(u"cproc eq");
    QebProcessChannel::Layout layout;
    rig.root.suspend();
    auto* third = new QebProcessChannel(layout, &twoSlots, &eq, nullptr);
    rig.root.addChild(third);
    CprocSourceBus thirdSource;
    third->setSource(&thirdSource);
    twoSlots.present[0] = true;
    third->insertMessage(0, QebProcessChannel::kInsertPluginSet);
    rig.root.resume();
    ASSERT_FALSE(third->isStopped());
    CprocEffect& first = twoSlots.effect(0);
    first.offsetsWhileRunning = 0;
    eq.offsetsWhileRunning = 0;

    twoSlots.present[1] = true;
    third->insertMessage(1, QebProcessChannel::kInsertPluginSet);
    ASSERT_FALSE(rig.root.isSuspended()) << "no latency changed: no new order";
    third->setEQPosition(0);
    ASSERT_FALSE(rig.root.isSuspended());
    EXPECT_EQ(first.offsetsWhileRunning, 0);
    EXPECT_EQ(twoSlots.effect(1).offsetsWhileRunning, 0);
    EXPECT_EQ(eq.offsetsWhileRunning, 0);
    EXPECT_FALSE(third->isStopped()) << "the change ends running";
    EXPECT_TRUE(third->process());

    rig.root.suspend();
    third->setSource(nullptr);
    rig.root.resume();
    third->releaseRef();
    rig.idle();
}

// The same two channels with their channel models: sends and listen taps
// meet aligned at their buses as the main outputs do.
class CprocDelayModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QEBBusValue::setResolver(&cprocDelayResolveBus);
        for (CprocBusUnit* unit : {&mainSink, &sendSink, &listenSink})
        {
            rig.root.addChild(unit);
            gCprocDelayBuses.push_back(&unit->bus);
        }
        for (int32 i = 0; i < 2; ++i)
        {
            models[i] = new QEBAudioChannel(i == 0 ? u"Audio 1" : u"Audio 2", nullptr);
            units[i] = dynamic_cast<QebProcessChannel*>(models[i]->getUnit());
            ASSERT_NE(units[i], nullptr);
            units[i]->setSource(&sources[i]);
        }
    }
    void TearDown() override
    {
        rig.root.suspend();
        for (QebProcessChannel* unit : units)
            if (unit)
            {
                unit->getMainOutputPatcher()->setOutputBus(nullptr);
                unit->collectDestinations();
                unit->setSource(nullptr);
            }
        rig.root.resume();
        for (QEBChannel* model : models)
            if (model) model->releaseRef();
        for (CprocBusUnit* unit : {&mainSink, &sendSink, &listenSink})
            rig.root.removeChild(unit);
        rig.idle();
        QEBBusValue::setResolver(nullptr);
        gCprocDelayBuses.clear();
    }

    static APluginSlot* insertAt(QEBChannel& model, int32 index)
    {
        return static_cast<APluginSlot*>(model.getInserts()->slotAt(index));
    }
    static ASendSlot* sendAt(QEBChannel& model, int32 index)
    {
        return static_cast<ASendSlot*>(model.getSends()->slotAt(index));
    }

    int64 playImpulse()
    {
        for (CprocBusUnit* unit : {&mainSink, &sendSink, &listenSink})
            unit->forget();
        const int64 at = rig.position() + 8 * kCprocBlock + 5;
        for (CprocSourceBus& source : sources)
            source.impulseAt = at;
        rig.blocks(24);
        return at;
    }

    CprocRoot rig;
    QebTestChannelUnits channelUnits{rig.root};
    CprocBusUnit mainSink;
    CprocBusUnit sendSink;
    CprocBusUnit listenSink;
    CprocSourceBus sources[2];
    QEBChannel* models[2] = {};
    QebProcessChannel* units[2] = {};
};

TEST_F(CprocDelayModelTest, SendsAndListenTapsMeetAlignedAsTheMainOutputsDo)
{
    auto* plugin = new CprocEffect(u"cproc slow plug-in");
    plugin->setDelay(100);
    insertAt(*models[0], 0)->setPlugin(nullptr, plugin);
    plugin->releaseRef();

    for (int32 i = 0; i < 2; ++i)
    {
        cprocRouteMain(*units[i], &mainSink.bus);
        for (int32 send : {0, 1})
        {
            sendAt(*models[i], send)->setPrePost(send);
            sendAt(*models[i], send)->setTargetBus(sendSink.bus.getBusId());
            sendAt(*models[i], send)->switchOn(true);
        }
        units[i]->connectListenBus(&listenSink.bus);
        units[i]->enableListen(true);
    }
    rig.begin();
    rig.idle();
    ASSERT_FALSE(rig.root.isSuspended());

    for (int32 i = 0; i < 2; ++i)
        for (const QebOpOutputPatcher* destination : units[i]->getDestinations())
            EXPECT_GE(destination->getOutputDelay(), 0);
    EXPECT_EQ(units[0]->getLatency(), 100);
    EXPECT_EQ(units[1]->getMainOutputPatcher()->getOutputDelay(), 100);

    const int64 at = playImpulse();
    struct Heard
    {
        const char* bus;
        const CprocBusUnit& unit;
        int32 impulses;
    };
    // Each channel sends pre- and post-fader into the one send bus: they
    // meet in one sample there too.
    const Heard buses[] = {{"main", mainSink, 1}, {"send", sendSink, 1}, {"listen", listenSink, 1}};
    for (const Heard& b : buses)
    {
        const auto heard = b.unit.heard();
        ASSERT_EQ(static_cast<int32>(heard.size()), b.impulses) << b.bus;
        EXPECT_EQ(heard[0].first, at + 100) << b.bus;
    }
}

// A channel without plug-ins rests once its delay lines have drained: a send
// held back to meet a slower channel's send drains longer than its main
// output, and the tail that stays in it must still reach its bus.
TEST_F(CprocDelayModelTest, ASilentChannelRestsOnlyAfterItsSendDelayHasDrained)
{
    auto* plugin = new CprocEffect(u"cproc slow plug-in");
    plugin->setDelay(100);
    insertAt(*models[0], 0)->setPlugin(nullptr, plugin);
    plugin->releaseRef();

    // The slow channel plays alone into the listen sink; both send into the
    // send sink; the quick channel's main output is alone at the main sink.
    cprocRouteMain(*units[0], &listenSink.bus);
    cprocRouteMain(*units[1], &mainSink.bus);
    for (QEBChannel* model : models)
    {
        sendAt(*model, 0)->setTargetBus(sendSink.bus.getBusId());
        sendAt(*model, 0)->switchOn(true);
    }
    rig.begin();
    rig.idle();
    ASSERT_FALSE(rig.root.isSuspended());

    QebProcessChannel& quick = *units[1];
    ASSERT_FALSE(quick.isAlwaysProcess());
    EXPECT_EQ(quick.getMainOutputPatcher()->getOutputDelay(), 0);
    int64 sendDelay = 0;
    for (const QebOpOutputPatcher* destination : quick.getDestinations())
        if (destination != quick.getMainOutputPatcher())
            sendDelay = std::max(sendDelay, destination->getOutputDelay());
    ASSERT_EQ(sendDelay, 100) << "the quick send waits for the slow one";
    EXPECT_GE(quick.getTailBlocks(), 100 / kCprocBlock + 1);

    // Only the quick channel plays, one impulse, then silence.
    for (CprocBusUnit* unit : {&mainSink, &sendSink, &listenSink})
        unit->forget();
    const int64 at = rig.position() + 8 * kCprocBlock + 5;
    sources[1].impulseAt = at;
    rig.blocks(24);
    const auto direct = mainSink.heard();
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0].first, at);
    const auto sent = sendSink.heard();
    ASSERT_EQ(sent.size(), 1u) << "the send's tail is lost when the channel rests too soon";
    EXPECT_EQ(sent[0].first, at + 100);
    EXPECT_TRUE(quick.isChainStopped()) << "drained, the channel rests";
}

// A group: the two channels feed a bus that a third channel reads, and that
// channel meets a fourth, direct one at the master bus. The group's input
// already lags by its slowest member, so the direct channel waits for that too.
TEST_F(CprocDelayTest, AChannelBehindAGroupMeetsADirectChannelAtTheMaster)
{
    rig.root.suspend();
    QebOpBus groupBus(u"cproc group bus");
    ASpeakerArrangement in(ASpeakerArrangement::kStereo);
    ASpeakerArrangement out(ASpeakerArrangement::kStereo);
    groupBus.setArrangement(in, out);
    QebProcessChannel::Layout layout;
    auto* group = new QebProcessChannel(layout, nullptr, nullptr, nullptr);
    rig.root.addChild(group);
    group->setSource(&groupBus);
    CprocSourceBus directSource;
    CprocInserts directSlots(1, 1);
    auto* direct = new QebProcessChannel(layout, &directSlots, nullptr, nullptr);
    rig.root.addChild(direct);
    direct->setSource(&directSource);
    rig.root.resume();
    for (QebProcessChannel* member : channels)
        cprocRouteMain(*member, &groupBus);
    cprocRouteMain(*group, &sink.bus);
    cprocRouteMain(*direct, &sink.bus);
    setLatency(0, 100);
    rig.idle();
    ASSERT_FALSE(rig.root.isSuspended());

    EXPECT_EQ(group->inputUnitCount(), 2);
    EXPECT_EQ(channels[1]->getMainOutputPatcher()->getOutputDelay(), 100) << "the members meet at the group";
    EXPECT_EQ(direct->getMainOutputPatcher()->getOutputDelay(), 100)
        << "the direct channel waits for the group";
    EXPECT_EQ(group->getMainOutputPatcher()->getOutputDelay(), 0);
    EXPECT_EQ(group->getTotalDelay(), 100);

    directSource.impulseAt = rig.position() + 4 * kCprocBlock + 17;
    const int64 at = playImpulse();
    const auto heard = sink.heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].first, at + 100);
    EXPECT_FLOAT_EQ(heard[0].second, 3.0f);

    rig.root.suspend();
    for (QebProcessChannel* unit : {group, direct, channels[0], channels[1]})
    {
        unit->getMainOutputPatcher()->setOutputBus(unit == group || unit == direct ? nullptr : &sink.bus);
        unit->collectDestinations();
    }
    group->setSource(nullptr);
    direct->setSource(nullptr);
    rig.root.resume();
    group->releaseRef();
    direct->releaseRef();
    rig.idle();
}

// A side chain meets the main signal where its plug-in sits: the channel
// feeding it waits for the latency in front of that plug-in.
TEST_F(CprocDelayTest, ASideChainIsBroughtToTheLatencyInFrontOfItsPlugin)
{
    rig.root.suspend();
    QebOpBus sideBus(u"cproc side bus");
    ASpeakerArrangement in(ASpeakerArrangement::kStereo);
    ASpeakerArrangement out(ASpeakerArrangement::kStereo);
    sideBus.setArrangement(in, out);
    CprocInserts twoSlots(2, 2);
    QebProcessChannel::Layout layout;
    auto* keyed = new QebProcessChannel(layout, &twoSlots, nullptr, nullptr);
    rig.root.addChild(keyed);
    CprocSourceBus keyedSource;
    keyed->setSource(&keyedSource);
    rig.root.resume();
    twoSlots.present[0] = twoSlots.present[1] = true;
    twoSlots.effect(0).setDelay(50);
    twoSlots.effect(1).setDelay(30);
    twoSlots.effect(1).setAuxBus(&sideBus);
    keyed->insertMessage(0, QebProcessChannel::kInsertPluginSet);
    keyed->insertMessage(1, QebProcessChannel::kInsertPluginSet);
    cprocRouteMain(*keyed, &sink.bus);
    cprocRouteMain(*channels[1], &sideBus);
    rig.idle();

    EXPECT_EQ(keyed->getLatency(), 80);
    EXPECT_EQ(keyed->inputUnitAt(keyed->inputUnitCount() - 1), channels[1]);
    EXPECT_EQ(sideBus.getLatencyTarget(), 50);
    EXPECT_EQ(channels[1]->getMainOutputPatcher()->getOutputDelay(), 50);
    EXPECT_EQ(channels[0]->getMainOutputPatcher()->getOutputDelay(), 80)
        << "the direct channel waits for the keyed one";

    rig.root.suspend();
    keyed->getMainOutputPatcher()->setOutputBus(nullptr);
    keyed->collectDestinations();
    channels[1]->getMainOutputPatcher()->setOutputBus(&sink.bus);
    channels[1]->collectDestinations();
    twoSlots.effect(1).setAuxBus(nullptr);
    keyed->setSource(nullptr);
    rig.root.resume();
    keyed->releaseRef();
    rig.idle();
}
