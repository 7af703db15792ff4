// The instrument unit: its patchers, connected outputs reaching their buses
// and only those processed, a disabled or frozen plug-in, latency and delay
// compensation, the plug-in slot's change notices, and a block that
// allocates nothing.
#include "audio/units/qebprocesssynth.h"

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopfreezeplayer.h"
#include "audio/channels/aslot.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/patchers/qeboppatcher.h"
#include "audio/plugins/qebopinstrument.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/units/qebprocessbus.h"
#include "tessel/tests/audio/support/qebtestdriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// The driver's block length and the index of the last sample a destination reads both come from
// this, so the two cannot drift apart.
constexpr int32 kUnitsSynthBlock = 64;

// A bus in a unit of its own that keeps the last block it mixed.
class UnitsSynthDestination : public QebProcessBus
{
public:
    UnitsSynthDestination() : QebProcessBus(u"units synth destination")
    {
        auto* op = new QebOpBus(u"units synth bus", QebOpBus::kInstrument);
        ASpeakerArrangement input(ASpeakerArrangement::kStereo);
        ASpeakerArrangement output(ASpeakerArrangement::kStereo);
        op->setArrangement(input, output);
        adoptBus(op);
    }
    // While holding, the base class is not called, so mixed and last keep the values of the last
    // block that did run. A test that reads them must know whether the bus was holding.
    bool process() QUIVRA_NONBLOCKING override
    {
        // Holding, the bus leaves the instrument's blocks where they are.
        if (holding) return false;
        mixed = QebProcessBus::process();
        // Sample 63, the last of the 64, is kept for left and right. A channel without a buffer
        // leaves its old value in place.
        for (int32 c = 0; c < 2; ++c)
            if (const float* buffer = bus->outputBufferAt(0, c)) last[c] = buffer[kUnitsSynthBlock - 1];
        return mixed;
    }

    bool holding = false;
    bool mixed = false;
    float last[2] = {0.0f, 0.0f};
};

// An instrument that claims to be an external effect.
class UnitsSynthExternal : public QebOpInstrument
{
public:
    // The null check has to come before strcmp, which may not be given a null pointer. Other names
    // go to the base class, so the object still answers as an instrument too.
    bool isA(const char* name) const override
    {
        return (name && std::strcmp(name, "QebOpExternalEffect") == 0) || QebOpInstrument::isA(name);
    }
};

// A root at 48 kHz in small blocks that the test runs, with an instrument
// of `outputs` stereo outputs in its unit.
class UnitsSynthRig
{
public:
    // `made` (taken over) in place of a plain instrument.
    explicit UnitsSynthRig(int32 outputs = 16, QebOpInstrument* made = nullptr)
        : instrument(made ? made : new QebOpInstrument(outputs))
    {
        root.setDriverHost(&driver);
        synth = new QebProcessSynth(u"Synth", instrument);
        root.addChild(synth);
        // The loop variable is a reference to the pointer, so the assignment fills the array
        // itself. With a plain pointer the array would stay null and the destructor would call
        // releaseRef on null.
        for (auto*& destination : destinations)
        {
            destination = new UnitsSynthDestination;
            root.addChild(destination);
        }
    }
    // Resumes still queued are run first and the root is suspended after them, so the units are
    // released with the root stopped. A test that has released the synth itself must set synth to
    // null, or it would be released twice here.
    ~UnitsSynthRig()
    {
        root.flushPendingResumes();
        root.suspend();
        if (synth) synth->releaseRef();
        for (UnitsSynthDestination* destination : destinations)
            destination->releaseRef();
        instrument->releaseRef();
        root.removeAllChildren();
    }
    // The rig releases raw pointers in its destructor, so a copy would release the same objects a
    // second time.
    UnitsSynthRig(const UnitsSynthRig&) = delete;
    UnitsSynthRig& operator=(const UnitsSynthRig&) = delete;

    // Tests make their first connections before this call. Connections changed afterwards need a
    // flushPendingResumes of their own before the next blocks.
    void start()
    {
        root.prepare();
        root.flushPendingResumes();
        root.resume();
    }
    // Blocks run only when a test asks for them, so played and published counts can be compared
    // with exact numbers.
    void blocks(int32 count)
    {
        for (int32 i = 0; i < count; ++i)
            root.processAll();
    }

    // Members are destroyed in reverse order, so the root goes before the driver it was given in
    // the constructor.
    QebTestDriver driver{48000.0, kUnitsSynthBlock};
    QebProcessRoot root;
    QebOpInstrument* instrument;
    QebProcessSynth* synth = nullptr;
    UnitsSynthDestination* destinations[2] = {};
};

// A null node or a null text gives an empty string, so a missing patcher shows up as a failed
// comparison and not as a string built from a null pointer.
std::u16string unitsSynthName(const QebProcessNode* node)
{
    const char16* text = node ? node->getName().text16() : nullptr;
    return text ? std::u16string(text) : std::u16string();
}

} // namespace

TEST(UnitsSynth, MakesAPairOfPatchersPerOutputAndConnectsNone)
{
    UnitsSynthRig rig(3);
    QebProcessSynth& synth = *rig.synth;
    EXPECT_EQ(synth.getPlugin(), rig.instrument);
    EXPECT_EQ(rig.instrument->getParent(), &synth);
    ASSERT_EQ(synth.getOutputCount(), 3);
    for (int32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(unitsSynthName(synth.getSourcePatcher(i)), u"synth output source patcher");
        EXPECT_EQ(unitsSynthName(synth.getOutputPatcher(i)), u"synth output patcher");
        // Both patchers exist from construction, but the output patcher gets the synth as its
        // parent only once its output is connected.
        EXPECT_EQ(synth.getOutputPatcher(i)->getParent(), nullptr);
        EXPECT_EQ(synth.getOutputArrangement(i), rig.instrument->getOutputArrangement(i));
    }
    // With three outputs the valid indices are 0 to 2, so 3 is the first one past the end. The
    // refused connections pass a real bus, which leaves the index as the reason for the refusal.
    EXPECT_EQ(synth.getSourcePatcher(3), nullptr);
    EXPECT_EQ(synth.outputUnitCount(), 0);
    EXPECT_FALSE(synth.connectOutput(3, rig.destinations[0]->getBus()));
    EXPECT_FALSE(synth.connectOutput(-1, rig.destinations[0]->getBus()));
    // Index 0 is valid, so it is the null operator that is refused. A null bus in connectOutput is
    // different: it disconnects the output and succeeds.
    EXPECT_FALSE(synth.setOutputOperator(0, nullptr));
}

TEST(UnitsSynth, ConnectedOutputsReachTheirBusesAndOnlyTheyAreProcessed)
{
    UnitsSynthRig rig(16);
    QebProcessSynth& synth = *rig.synth;
    ASSERT_TRUE(synth.connectOutput(3, rig.destinations[0]->getBus()));
    ASSERT_TRUE(synth.connectOutput(10, rig.destinations[1]->getBus()));
    rig.start();

    // Output units are numbered by connection and not by output: outputs 3 and 10 appear as units
    // 0 and 1. Indices 2 and -1 are out of range and give null.
    EXPECT_EQ(synth.outputUnitCount(), 2);
    EXPECT_EQ(synth.outputUnitAt(0), rig.destinations[0]);
    EXPECT_EQ(synth.outputUnitAt(1), rig.destinations[1]);
    EXPECT_EQ(synth.outputUnitAt(2), nullptr);
    EXPECT_EQ(synth.outputUnitAt(-1), nullptr);
    EXPECT_EQ(rig.destinations[0]->inputUnitAt(0), &synth);

    {
        // The counter is created after start(), so the allocations of setting up stay out of the
        // count and only the four blocks are measured.
        QebTestAllocations allocations;
        rig.blocks(4);
        EXPECT_EQ(allocations.count(), 0);
    }
    // Four blocks give four plays although two outputs are connected: the instrument plays once
    // per block, not once per output.
    EXPECT_EQ(rig.instrument->getPlayedCount(), 4);
    for (int32 i = 0; i < 16; ++i)
    {
        SCOPED_TRACE(i);
        const bool connected = i == 3 || i == 10;
        EXPECT_EQ(synth.getOutputPatcher(i)->getPublishedCount() > 0, connected);
        EXPECT_EQ(synth.getOutputPatcher(i)->getParent() == &synth, connected);
        EXPECT_EQ(synth.getSourcePatcher(i)->getParent() == &synth, connected);
    }
    // Output n plays (n + 1) / 100 on both channels.
    for (int32 c = 0; c < 2; ++c)
    {
        // Output 3 gives 4 / 100 = 0.04 and output 10 gives 11 / 100 = 0.11. The values differ, so
        // swapped outputs would fail here.
        EXPECT_TRUE(rig.destinations[0]->mixed);
        EXPECT_FLOAT_EQ(rig.destinations[0]->last[c], 0.04f);
        EXPECT_FLOAT_EQ(rig.destinations[1]->last[c], 0.11f);
    }

    // A disconnected output leaves its bus and the order.
    ASSERT_TRUE(synth.connectOutput(3, nullptr));
    rig.root.flushPendingResumes();
    EXPECT_EQ(synth.outputUnitCount(), 1);
    // The remaining unit moves down: output 10 was unit 1 and is now unit 0, so an index must not
    // be kept across a disconnection.
    EXPECT_EQ(synth.outputUnitAt(0), rig.destinations[1]);
    EXPECT_EQ(rig.destinations[0]->getBus()->sourceCount(), 0);
    EXPECT_EQ(synth.getOutputPatcher(3)->getParent(), nullptr);
    rig.blocks(2);
    // mixed was true after the earlier blocks. Finding it false shows that the bus ran again and
    // had nothing to mix, not that it was skipped.
    EXPECT_FALSE(rig.destinations[0]->mixed);
    EXPECT_FLOAT_EQ(rig.destinations[1]->last[0], 0.11f);
}

TEST(UnitsSynth, ADisabledPluginWithoutFreezePlayerStoresThePositionAndAnswersTrue)
{
    UnitsSynthRig rig(2);
    QebProcessSynth& synth = *rig.synth;
    synth.connectOutput(0, rig.destinations[0]->getBus());
    rig.start();
    rig.blocks(3);
    // Both counts are taken after three enabled blocks. The direct call to process() below must
    // leave them as they are, while the stored position still follows the root.
    const uint32 published = synth.getOutputPatcher(0)->getPublishedCount();
    const int64 played = rig.instrument->getPlayedCount();

    rig.instrument->setEnabled(false);
    EXPECT_TRUE(synth.process());
    EXPECT_EQ(synth.getLastPosition(), rig.root.getCurrentPosition());
    EXPECT_EQ(rig.instrument->getPlayedCount(), played);
    EXPECT_EQ(synth.getOutputPatcher(0)->getPublishedCount(), published);
    EXPECT_EQ(synth.getLatency(), 0);
}

TEST(UnitsSynth, AFrozenInstrumentWithItsPluginOffPlaysItsOutputsThroughTheFreezePlayer)
{
    UnitsSynthRig rig(2);
    QebProcessSynth& synth = *rig.synth;
    synth.connectOutput(1, rig.destinations[0]->getBus());
    auto* player = new QebOpFreezePlayer(u"units freeze player");
    // The first argument is the output index, so only output 1, the connected one, gets the
    // player. Passing null for the player later thaws the same output.
    ASSERT_TRUE(synth.freeze(1, player));
    rig.start();
    EXPECT_TRUE(synth.isFrozen());
    EXPECT_EQ(synth.getOutputPatcher(1)->getSectionOperator(), player);
    EXPECT_EQ(player->findUnit(), &synth);

    rig.instrument->setEnabled(false);
    rig.blocks(3);
    // Over three blocks the instrument plays 0 times, yet output 1 publishes 3 times, so those
    // blocks come by way of the player.
    EXPECT_EQ(rig.instrument->getPlayedCount(), 0);
    EXPECT_EQ(synth.getOutputPatcher(1)->getPublishedCount(), 3u);

    // Thawed, the player leaves the output and a disabled plug-in plays nothing.
    ASSERT_TRUE(synth.freeze(1, nullptr));
    rig.root.flushPendingResumes();
    EXPECT_FALSE(synth.isFrozen());
    EXPECT_EQ(synth.getOutputPatcher(1)->getSectionOperator(), nullptr);
    const uint32 published = synth.getOutputPatcher(1)->getPublishedCount();
    rig.blocks(2);
    EXPECT_EQ(synth.getOutputPatcher(1)->getPublishedCount(), published);
    // This drops the test's own reference, and only after thawing has taken the player off the
    // output.
    player->releaseRef();
}

TEST(UnitsSynth, EachBusHoldsTheInstrumentBackToItsSlowestSource)
{
    UnitsSynthRig rig(2);
    QebProcessSynth& synth = *rig.synth;
    rig.instrument->setLatencySamples(100);
    synth.connectOutput(0, rig.destinations[0]->getBus());
    synth.connectOutput(1, rig.destinations[1]->getBus());
    EXPECT_EQ(synth.getLatency(), 100);
    EXPECT_EQ(synth.getLatencyTo(synth.getOutputPatcher(0)), 100);

    // A second source of the first bus arrives 300 samples late.
    class LateSource : public QebProcessUnit
    {
    public:
        explicit LateSource(QebOpBus* bus) : QebProcessUnit(u"units late source")
        {
            patcher = new QebOpOutputPatcher(u"units late patcher");
            addChild(patcher);
            patcher->setOutputBus(bus);
        }
        ~LateSource() override
        {
            // The constructor's steps are undone in reverse: the patcher leaves the bus, then the
            // unit, and only then is its reference dropped.
            patcher->setOutputBus(nullptr);
            removeChild(patcher);
            patcher->releaseRef();
        }
        // The answer is 300 whichever operator is asked about, which makes this the slowest source
        // of its bus.
        int64 getLatencyTo(QebOperator*) override { return 300; }
        QebOpOutputPatcher* patcher;
    };
    auto* late = new LateSource(rig.destinations[0]->getBus());
    rig.root.addChild(late);
    rig.root.markOrderDirty();
    rig.start();

    // Each bus is lined up with its own slowest source. On the first that is 300, so the
    // instrument waits 300 - 100 = 200 samples; on the second the instrument is the only source
    // and waits 0.
    EXPECT_EQ(synth.getOutputPatcher(0)->getOutputDelay(), 200);
    EXPECT_EQ(synth.getOutputPatcher(1)->getOutputDelay(), 0);
    synth.resetDelayCompensation();
    EXPECT_EQ(synth.getOutputPatcher(0)->getOutputDelay(), 0);

    // The late unit is still in the running order, so the root is stopped before it goes. The
    // resume queued here is run by the rig's destructor before it suspends the root for good.
    rig.root.suspend();
    late->releaseRef();
    rig.root.resumeLater();
}

TEST(UnitsSynth, OnlyAnEnabledExternalEffectCountsAsOne)
{
    struct Case
    {
        bool external;
        bool enabled;
        bool expected;
    };
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}})
    {
        QebOpInstrument* instrument = c.external ? new UnitsSynthExternal : new QebOpInstrument;
        instrument->setEnabled(c.enabled);
        auto* synth = new QebProcessSynth(u"Synth", instrument);
        // Being external is not enough: the second case is external but disabled and gives false.
        // The unit stands without a root here, so the answer does not depend on a running engine.
        EXPECT_EQ(synth->hasExternalEffect(), c.expected);
        synth->releaseRef();
        instrument->releaseRef();
    }
}

TEST(UnitsSynth, BufferSetCountsArePowersOfTwo)
{
    UnitsSynthRig rig(1);
    // The pairs run in this order on one unit. 2, 4 and 1 are taken as asked, while 3 and 0, both
    // asked when the count is 2, read back as 2.
    for (const auto& [asked, kept] :
         std::vector<std::pair<int32, int32>>{{2, 2}, {3, 2}, {0, 2}, {4, 4}, {1, 1}})
    {
        rig.synth->setBufferSetCount(asked);
        EXPECT_EQ(rig.synth->getBufferSetCount(), kept) << asked;
    }
    // The loop ends with a count of 1, so it is raised to 4 first; otherwise the reset to 1 would
    // change nothing that could be seen.
    rig.synth->setBufferSetCount(4);
    rig.synth->resetBufferSetCount();
    EXPECT_EQ(rig.synth->getBufferSetCount(), 1);
}

namespace
{

// A slot whose active state the test sets without telling anyone.
class UnitsSynthSlot : public APluginSlot
{
public:
    void setQuietly(bool state) { storeActive(state); }
};

} // namespace

TEST(UnitsSynth, SlotNoticesBracketAPluginEditAndReportANewLatency)
{
    UnitsSynthRig rig(1);
    QebProcessSynth& synth = *rig.synth;
    synth.connectOutput(0, rig.destinations[0]->getBus());
    rig.start();
    rig.blocks(1);
    auto* slot = new UnitsSynthSlot;

    // 1009 opens the bracket only when the slot and the plug-in disagree.
    struct Case
    {
        bool slotActive;
        bool pluginEnabled;
        bool opens;
    };
    // All four combinations are tried. With the slot off and the plug-in on, for example, the
    // notice opens the bracket and the unit waits. The closing notice is sent in each case and
    // must also be harmless when nothing was opened.
    for (const Case& c : {Case{true, true, false}, Case{false, false, false}, Case{false, true, true},
                          Case{true, false, true}})
    {
        slot->setQuietly(c.slotActive);
        rig.instrument->setEnabled(c.pluginEnabled);
        synth.update(slot, QebProcessSynth::kActiveSwitched);
        EXPECT_EQ(synth.isChangeOpen(), c.opens);
        EXPECT_EQ(synth.isWaiting(), c.opens);
        synth.update(slot, QebProcessSynth::kLatencyChanged);
        EXPECT_FALSE(synth.isChangeOpen());
        EXPECT_FALSE(synth.isWaiting());
    }
    // The last case left the plug-in disabled. It has to be on again, or the blocks below would
    // not raise the played count.
    rig.instrument->setEnabled(true);
    rig.root.flushPendingResumes();

    // 1007 ... 1010: the block does nothing meanwhile; a new latency asks
    // the root for a new order.
    for (int32 opening : {QebProcessSynth::kPluginRemoved, QebProcessSynth::kOperatorGoing})
    {
        SCOPED_TRACE(opening);
        // Each opening notice is tried with its own closing one: kPluginRemoved with
        // kLatencyChanged, kOperatorGoing with kOperatorAvailable.
        const int32 closing = opening == QebProcessSynth::kPluginRemoved
                                  ? QebProcessSynth::kLatencyChanged
                                  : QebProcessSynth::kOperatorAvailable;
        const int64 played = rig.instrument->getPlayedCount();
        synth.update(slot, opening);
        EXPECT_TRUE(synth.isWaiting());
        // The block lets go in time here, so holding this one unit is enough and the root keeps
        // running. process() answers false while held, unlike the true it gives for a disabled
        // plug-in.
        EXPECT_FALSE(synth.isChangeOnRoot());
        EXPECT_FALSE(synth.process());
        EXPECT_EQ(rig.instrument->getPlayedCount(), played);

        // Adding to the last reported value makes the latency new in both passes. A fixed number
        // would count as a change only in the first.
        rig.instrument->setLatencySamples(synth.getLastReportedLatency() + 32);
        synth.update(slot, closing);
        EXPECT_FALSE(synth.isWaiting());
        EXPECT_EQ(synth.getLastReportedLatency(), rig.instrument->getLatencySamples());
        EXPECT_TRUE(rig.root.isCompensationDirty());
        rig.root.flushPendingResumes();
        rig.blocks(1);
        // Exactly one more play shows that the closing notice let the block back in and that the
        // held call was not made up for later.
        EXPECT_EQ(rig.instrument->getPlayedCount(), played + 1);
    }

    // The same latency again asks for nothing.
    synth.update(slot, QebProcessSynth::kPluginRemoved);
    synth.update(slot, QebProcessSynth::kLatencyChanged);
    EXPECT_FALSE(rig.root.isCompensationDirty());
    EXPECT_EQ(rig.root.getPendingResumes(), 0);
    slot->releaseRef();
}

TEST(UnitsSynth, APluginEditTheBlockDoesNotLetGoOfIsMadeWithTheRootStopped)
{
    UnitsSynthRig rig(1);
    QebProcessSynth& synth = *rig.synth;
    synth.connectOutput(0, rig.destinations[0]->getBus());
    rig.destinations[0]->holding = true;
    rig.start();
    // The bus never takes the blocks: the unit stays in process, not idle,
    // and the bracket gives up after its second.
    rig.blocks(2);
    // These two conditions are what force the fallback. If the unit were idle, the bracket would
    // hold only the unit and the checks below would test the wrong path.
    ASSERT_TRUE(synth.isInProcess());
    ASSERT_FALSE(synth.destinationsIdle());

    synth.update(nullptr, QebProcessSynth::kPluginRemoved);
    EXPECT_TRUE(synth.isChangeOpen());
    EXPECT_TRUE(synth.isChangeOnRoot());
    EXPECT_TRUE(rig.root.isSuspended());
    // The bracket opened by kPluginRemoved is closed here by kOperatorAvailable, so the notices
    // need not come in matching pairs. The root runs again at once, without a flush.
    synth.update(nullptr, QebProcessSynth::kOperatorAvailable);
    EXPECT_FALSE(synth.isChangeOpen());
    EXPECT_FALSE(rig.root.isSuspended());
}

namespace
{

// An instrument that counts the buffer rebuilds made while its unit's block
// could be running: neither the root suspended nor the unit held.
class UnitsSynthWatchedInstrument : public QebOpInstrument
{
public:
    // A rebuild counts as unheld only when the instrument has both a unit and a root and neither
    // is stopping the block. The real rebuild follows in every case, so the instrument works as
    // usual.
    bool connectBuffers(ABufferPool* pool) override
    {
        const QebProcessUnit* unit = findUnit();
        if (unit && root && !root->isSuspended() && !unit->isWaiting()) ++unheld;
        return QebOpInstrument::connectBuffers(pool);
    }

    int32 unheld = 0;
};

} // namespace

TEST(UnitsSynth, ALatencyNoticeOutsideABracketRebuildsTheBuffersWithTheBlockHeld)
{
    auto* watched = new UnitsSynthWatchedInstrument;
    UnitsSynthRig rig(1, watched);
    QebProcessSynth& synth = *rig.synth;
    synth.connectOutput(0, rig.destinations[0]->getBus());
    rig.start();
    rig.blocks(1);
    auto* slot = new UnitsSynthSlot;
    slot->setQuietly(true);

    // The slot agrees with the plug-in, so 1009 holds nothing; the 1010 that
    // follows, and one that comes alone with a new latency, still rebuild
    // the buffers only while the block is kept out.
    watched->unheld = 0;
    synth.update(slot, QebProcessSynth::kActiveSwitched);
    EXPECT_FALSE(synth.isChangeOpen());
    synth.update(slot, QebProcessSynth::kLatencyChanged);
    watched->setLatencySamples(synth.getLastReportedLatency() + 16);
    synth.update(slot, QebProcessSynth::kLatencyChanged);
    EXPECT_EQ(watched->unheld, 0);
    EXPECT_FALSE(synth.isChangeOpen());
    EXPECT_FALSE(synth.isWaiting());
    // 16 is the absolute value: the last reported latency was 0 before the 16 samples were added.
    EXPECT_EQ(synth.getLastReportedLatency(), 16);
    EXPECT_TRUE(rig.root.isCompensationDirty());

    rig.root.flushPendingResumes();
    const int64 played = watched->getPlayedCount();
    rig.blocks(1);
    EXPECT_EQ(watched->getPlayedCount(), played + 1);
    slot->releaseRef();
}

TEST(UnitsSynth, AnInstrumentUnitGoingWhileTheEngineRunsLeavesItsOrderAndItsBuses)
{
    UnitsSynthRig rig(2);
    QebProcessSynth* synth = rig.synth;
    synth->connectOutput(0, rig.destinations[0]->getBus());
    synth->connectOutput(1, rig.destinations[1]->getBus());
    rig.start();
    rig.blocks(2);
    bool ordered = false;
    for (int32 i = 0; i < rig.root.getOrderCount(); ++i)
        ordered = ordered || rig.root.getOrderAt(i) == synth;
    // Without this check the later search of the order would pass even if the unit had never been
    // in it.
    ASSERT_TRUE(ordered);

    // Its owner lets it go with the engine running: the unit stops the
    // engine itself, and the next order runs the buses without it.
    const int32 resumesBefore = rig.root.getPendingResumes();
    synth->releaseRef();
    // The rig must not release the unit again. From here on the local pointer serves only as an
    // address to look for in the new order.
    rig.synth = nullptr;
    EXPECT_TRUE(rig.root.isSuspended());
    EXPECT_EQ(rig.root.getPendingResumes() - resumesBefore, 1);
    for (UnitsSynthDestination* destination : rig.destinations)
        EXPECT_EQ(destination->getBus()->sourceCount(), 0);
    rig.root.flushPendingResumes();
    EXPECT_FALSE(rig.root.isSuspended());
    for (int32 i = 0; i < rig.root.getOrderCount(); ++i)
        EXPECT_NE(rig.root.getOrderAt(i), synth);
    rig.blocks(1);
    EXPECT_FALSE(rig.destinations[0]->mixed);
}

TEST(UnitsSynth, AnInstrumentUnitGoingInsideAnEditThatStoppedTheRootLetsTheRootRunAgain)
{
    UnitsSynthRig rig(1);
    rig.synth->connectOutput(0, rig.destinations[0]->getBus());
    // As in the test of the stopped root, a bus that never takes its blocks makes the bracket
    // suspend the whole root.
    rig.destinations[0]->holding = true;
    rig.start();
    rig.blocks(2);

    // The plug-in goes (1007) and its unit with it, before any closing notice.
    rig.synth->update(nullptr, QebProcessSynth::kPluginRemoved);
    ASSERT_TRUE(rig.synth->isChangeOnRoot());
    // The unit goes with its bracket still open, so no closing notice can give back the suspension
    // it placed on the root. Its going has to do that.
    rig.synth->releaseRef();
    rig.synth = nullptr;
    rig.root.flushPendingResumes();
    EXPECT_FALSE(rig.root.isSuspended());
    // Suspensions are counted, so the count must be back at 0; one left over would keep the root
    // stopped after later, balanced calls.
    EXPECT_EQ(rig.root.getSuspendCount(), 0);
}
