// The output patcher as the end of a chain: its bus, its arrangement, the
// buffers it answers with, the output delay and the compensation.
#include "outpharness.h"

#include "audio/operators/qebopdelay.h"
#include "base/object/fclass.h"
#include "tessel/tests/audio/support/qeboptesteffect.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// The speakers of a stereo arrangement.
constexpr int32 kOutpLeft = 1;
constexpr int32 kOutpRight = 2;

// Counts the routing rebuilds an output patcher makes.
class OutpCountingPatcher : public QebOpOutputPatcher
{
public:
    using QebOpOutputPatcher::QebOpOutputPatcher;
    // Overrides the virtual call and then runs the base version, so the routing is still really
    // rebuilt and only the number of rebuilds is observed.
    void rebuildRouting() override
    {
        ++rebuilds;
        QebOpOutputPatcher::rebuildRouting();
    }
    // Public so that a test can set it back to 0 after its setup and count only the rebuilds of
    // the call it looks at.
    int32 rebuilds = 0;
};

// A bus that offers input buffers of its own and says which pin was asked.
class OutpOfferingBus : public QebOpBus
{
public:
    OutpOfferingBus() : QebOpBus(u"offering bus") {}
    // Answers a buffer for the right speaker and null for every other one, so a test can tell an
    // answer passed on from the bus from a fixed one. The pin is noted before the speaker is
    // looked at, so a null answer records it too.
    float* getInputBuffer(int32 pin, const ASpeakerProperty& speaker) const override
    {
        askedPin = pin;
        return speaker.getType() == kOutpRight ? offered : nullptr;
    }
    bool isInputUsed(int32 pin, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING override
    {
        askedPin = pin;
        return speaker.getType() == kOutpRight;
    }
    // Mutable because the const query hands it out as a writable pointer.
    mutable float offered[4] = {};
    // Holds the pin of the latest query of either kind; -1 means none since the start or since a
    // test reset it.
    mutable int32 askedPin = -1;
};

// Gives the bus the same type on both sides, so a patcher that follows it can be checked against
// one type for its input and its output.
void outpMakeBus(QebOpBus& bus, int32 type)
{
    ASpeakerArrangement input(type);
    ASpeakerArrangement output(type);
    bus.setArrangement(input, output);
}

// A missing arrangement compares as different, so the expectation fails instead of following a
// null pointer.
bool outpSameArrangement(const ASpeakerArrangement* arrangement, int32 type)
{
    return arrangement && arrangement->isSameAs(ASpeakerArrangement(type));
}

} // namespace

TEST(OutpPatcher, SettingTheBusMovesThePatcherBetweenTheBusesSources)
{
    QebOpBus first(u"first");
    QebOpBus second(u"second");
    outpMakeBus(first, ASpeakerArrangement::kStereo);
    outpMakeBus(second, ASpeakerArrangement::k51);
    {
        // The patcher lives in an inner scope so that it is destroyed while both buses still exist
        // and the second one can be asked about its sources afterwards.
        QebOpOutputPatcher patcher(u"output patcher");
        patcher.setOutputBus(&first);
        EXPECT_EQ(first.ownSourceCount(), 1);
        EXPECT_EQ(first.ownSourceAt(0), &patcher);
        EXPECT_TRUE(outpSameArrangement(patcher.getInputArrangement(0), ASpeakerArrangement::kStereo));
        EXPECT_TRUE(outpSameArrangement(patcher.getOutputArrangement(0), ASpeakerArrangement::kStereo));

        // Goes straight from one bus to the other without a null in between: the call itself has
        // to take the patcher off the first bus, whose source count would otherwise stay at 1.
        patcher.setOutputBus(&second);
        EXPECT_EQ(first.ownSourceCount(), 0);
        EXPECT_EQ(second.ownSourceCount(), 1);
        EXPECT_EQ(patcher.getOutputBus(), &second);
        EXPECT_TRUE(outpSameArrangement(patcher.getInputArrangement(0), ASpeakerArrangement::k51));
    }
    EXPECT_EQ(second.ownSourceCount(), 0) << "a destroyed patcher leaves its bus";
}

TEST(OutpPatcher, WithABusTheArrangementFollowsTheBusAndWithoutOneThePreviousPatcher)
{
    QebOpBus bus(u"bus");
    outpMakeBus(bus, ASpeakerArrangement::kStereo);
    QebOpPatcher previous(u"previous patcher");
    // Mono differs from both the stereo of the bus and the 5.1 asked for below, so each expected
    // arrangement can have come from one place only.
    previous.setOutputArrangement(0, ASpeakerArrangement(ASpeakerArrangement::kMono));
    QebOpOutputPatcher patcher(u"output patcher");
    patcher.setPrevious(&previous);

    patcher.setOutputBus(&bus);
    // The call still answers true although 5.1 is not taken over, so the result does not tell
    // whether the arrangement changed.
    EXPECT_TRUE(patcher.applyArrangement(ASpeakerArrangement(ASpeakerArrangement::k51), true));
    EXPECT_TRUE(outpSameArrangement(patcher.getInputArrangement(0), ASpeakerArrangement::kStereo))
        << "the chain's arrangement is ignored while the bus is set";

    // Dropping the bus picks the arrangement anew at once: the mono output of the previous patcher
    // replaces the stereo left from the bus, without a call to applyArrangement.
    patcher.setOutputBus(nullptr);
    EXPECT_EQ(bus.ownSourceCount(), 0);
    EXPECT_TRUE(outpSameArrangement(patcher.getInputArrangement(0), ASpeakerArrangement::kMono));
    EXPECT_TRUE(patcher.applyArrangement(ASpeakerArrangement(ASpeakerArrangement::k51), true));
    EXPECT_TRUE(outpSameArrangement(patcher.getInputArrangement(0), ASpeakerArrangement::k51));
    EXPECT_TRUE(outpSameArrangement(patcher.getOutputArrangement(0), ASpeakerArrangement::k51));

    QebOpOutputPatcher alone(u"alone");
    alone.setOutputBus(nullptr);
    // With nothing to follow, the input arrangement is an empty one, not a null pointer.
    EXPECT_EQ(alone.getInputArrangement(0)->getSpeakerCount(), 0) << "neither bus nor previous patcher";
    patcher.setPrevious(nullptr);
}

TEST(OutpPatcher, ResetRoutingLeavesTheBus)
{
    QebOpBus bus(u"bus");
    outpMakeBus(bus, ASpeakerArrangement::kStereo);
    QebOpOutputPatcher patcher(u"output patcher");
    patcher.setOutputBus(&bus);
    patcher.resetRouting();
    EXPECT_EQ(patcher.getOutputBus(), nullptr);
    EXPECT_EQ(bus.ownSourceCount(), 0);
}

// A bus that goes before its sources (a plain one, or a child its parent
// drops) leaves them without a bus, not with a pointer to freed memory.
TEST(OutpPatcher, ABusThatGoesFirstLeavesItsPatchersWithoutABus)
{
    // Both patchers are declared outside the block and so outlive the bus and its child, the
    // reverse of the usual order in these tests.
    QebOpOutputPatcher patcher(u"output patcher");
    QebOpOutputPatcher childSource(u"child source");
    {
        QebOpBus bus(u"bus");
        outpMakeBus(bus, ASpeakerArrangement::kStereo);
        patcher.setOutputBus(&bus);
        ASpeakerArrangement left(ASpeakerArrangement::kStereo);
        QebOpBus* child = bus.createChildBus(u"child", left);
        childSource.setOutputBus(child);
        ASSERT_EQ(child->ownSourceCount(), 1);
    }
    EXPECT_EQ(patcher.getOutputBus(), nullptr);
    EXPECT_EQ(childSource.getOutputBus(), nullptr);
    // With the bus gone the queries fall back to the answers of a patcher that never had one:
    // unused, and no buffer.
    EXPECT_FALSE(patcher.isInputUsed(0, ASpeakerProperty(kOutpLeft)));
    EXPECT_EQ(patcher.getInputBuffer(0, ASpeakerProperty(kOutpLeft)), nullptr);
}

TEST(OutpPatcher, TheEndOfTheChainTakesNoNextPatcherAndNoOutputRecord)
{
    QebOpOutputPatcher patcher(u"output patcher");
    // Gives the patcher a left speaker first, so that the refused record below is not merely down
    // to a speaker it lacks.
    patcher.applyArrangement(ASpeakerArrangement(ASpeakerArrangement::kStereo), false);
    QebOpPatcher other(u"other");
    patcher.setNext(&other);
    EXPECT_EQ(patcher.getNext(), nullptr);
    const ASpeakerProperty left(kOutpLeft);
    patcher.addOutputConnection(left, &other, 0, left);
    const QebRoutingList* records = patcher.getOutputConnections(left);
    // No list and an empty list both count as no record.
    EXPECT_TRUE(!records || records->empty());
}

TEST(OutpPatcher, InputBuffersAndUseComeFromTheBusAtItsFirstPin)
{
    OutpOfferingBus bus;
    outpMakeBus(bus, ASpeakerArrangement::kStereo);
    QebOpOutputPatcher patcher(u"output patcher");
    const ASpeakerProperty left(kOutpLeft);
    const ASpeakerProperty right(kOutpRight);
    EXPECT_EQ(patcher.getInputBuffer(0, right), nullptr);
    EXPECT_FALSE(patcher.isInputUsed(0, right));

    patcher.setOutputBus(&bus);
    // The patcher is asked for pin 3, yet the bus sees pin 0: the caller's pin is not passed on.
    EXPECT_EQ(patcher.getInputBuffer(3, right), bus.offered);
    EXPECT_EQ(bus.askedPin, 0);
    EXPECT_EQ(patcher.getInputBuffer(0, left), nullptr);
    // Clears the pin noted by the buffer queries; otherwise the 0 checked next could be left over
    // from them and prove nothing about isInputUsed.
    bus.askedPin = -1;
    EXPECT_TRUE(patcher.isInputUsed(2, right));
    EXPECT_EQ(bus.askedPin, 0);
    EXPECT_FALSE(patcher.isInputUsed(0, left));
    patcher.setOutputBus(nullptr);
}

// What setOutputDelay does from each starting point.
TEST(OutpPatcher, OnlyMakingOrDroppingTheOutputDelayRebuildsTheRouting)
{
    // The initial delay is set first, then the request; delayAfter and rebuilds describe the
    // request alone. Going from 100 to 50 expects a delay of 50 and no rebuild, while going from
    // 100 to -5 expects 0 and one rebuild, just as a request of 0 does.
    struct Case
    {
        int64 initial;
        int64 request;
        int64 delayAfter;
        int32 rebuilds;
    };
    const Case cases[] = {
        {0, 0, 0, 0},                       // nothing to drop
        {0, -5, 0, 0},    {0, 100, 100, 1}, // made
        {100, 50, 50, 0},                   // a new length only
        {100, 0, 0, 1},                     // dropped
        {100, -5, 0, 1},
    };
    for (const Case& test : cases)
    {
        OutpRigOf<OutpCountingPatcher> rig;
        OutpCountingPatcher& patcher = rig.patcher;
        patcher.setOutputDelay(test.initial);
        // Kept only to compare addresses. In the cases that drop the delay this pointer must not
        // be followed afterwards.
        QebOpDelay* before = patcher.getOutputDelayOperator();
        // Making the initial delay of 100 already counts one rebuild, so the counter starts again
        // here.
        patcher.rebuilds = 0;

        patcher.setOutputDelay(test.request);
        EXPECT_EQ(patcher.getOutputDelay(), test.delayAfter) << test.initial << " -> " << test.request;
        EXPECT_EQ(patcher.rebuilds, test.rebuilds) << test.initial << " -> " << test.request;
        QebOpDelay* delay = patcher.getOutputDelayOperator();
        // The operator exists exactly while the delay is above zero; a delay of 0 is no operator
        // at all, not one of length 0.
        EXPECT_EQ(delay != nullptr, test.delayAfter > 0);
        if (before && delay)
        {
            EXPECT_EQ(before, delay) << "a length change keeps the delay";
        }
        // The checks below run for 0 to 100 and for 100 to 50, so a delay must be fully set up
        // when made and stay so when only its length changes.
        if (!delay) continue;
        EXPECT_EQ(std::u16string(delay->getName().text16()), u"patcher output delay");
        EXPECT_EQ(delay->getParent(), &patcher);
        EXPECT_EQ(delay->getBlockSize(), kOutpBlock);
        EXPECT_TRUE(outpSameArrangement(delay->getInputArrangement(0), ASpeakerArrangement::kStereo));
    }
}

TEST(OutpPatcher, CompensationBringsThePathToTheBussTargetAndNeverBelowZero)
{
    OutpRig rig;
    QebOpOutputPatcher& patcher = rig.patcher;
    OutpLatencyUnit& unit = rig.holder;
    unit.latencyTo = 100;
    EXPECT_EQ(patcher.getPathLatency(), 100);

    QebCompensationContext context;
    context.latency = 300;
    unit.compensations = 0;
    // The compensation is the target less the path's own latency: 300 - 100 = 200.
    patcher.applyLatencyTarget(context);
    EXPECT_EQ(patcher.getCompensation(), 200);
    EXPECT_EQ(unit.compensations, 1);
    EXPECT_EQ(unit.handed.latency, 300) << "the target goes on to the unit";

    // The output delay is made, changed and dropped while the root is suspended; the resume at the
    // end of the test pairs with this.
    rig.root.suspend();
    patcher.applyCompensation(0);
    EXPECT_EQ(patcher.getOutputDelay(), 200);
    EXPECT_TRUE(rig.root.isCompensationDirty()) << "the units are sorted again";
    // The argument is an offset on the compensation: 200 - 150 = 50. The next call gives 200 - 500
    // = -300, which is held at 0 and drops the delay operator.
    patcher.applyCompensation(-150);
    EXPECT_EQ(patcher.getOutputDelay(), 50);
    patcher.applyCompensation(-500);
    EXPECT_EQ(patcher.getOutputDelay(), 0);
    EXPECT_EQ(patcher.getOutputDelayOperator(), nullptr);

    // The own latency is asked once, until a reset makes it unknown again.
    const int32 asked = unit.latencyQuestions;
    // The unit now reports 250, but the patcher goes on using the 100 it knows, so the
    // compensation stays 200; asking again would give 300 - 250 = 50.
    unit.latencyTo = 250;
    patcher.applyLatencyTarget(context);
    EXPECT_EQ(patcher.getCompensation(), 200);
    EXPECT_EQ(unit.latencyQuestions, asked);

    // The stored compensation is still 200 after the offset of -500, so an offset of 0 brings the
    // full delay back.
    patcher.applyCompensation(0);
    ASSERT_EQ(patcher.getOutputDelay(), 200);
    // Forgets the own latency and drops both the compensation and the delay, so the next target
    // asks the unit again and arrives at 300 - 250 = 50.
    patcher.resetCompensation();
    EXPECT_FALSE(patcher.isOwnLatencyKnown());
    EXPECT_EQ(patcher.getCompensation(), 0);
    EXPECT_EQ(patcher.getOutputDelay(), 0);
    patcher.applyLatencyTarget(context);
    EXPECT_EQ(patcher.getCompensation(), 50);

    // A target below the path's own latency asks for no delay.
    context.latency = 10;
    // 10 - 250 = -240 is held at 0.
    patcher.applyLatencyTarget(context);
    EXPECT_EQ(patcher.getCompensation(), 0);
    rig.root.resume();
}

TEST(OutpPatcher, WithoutAUnitNothingIsCompensated)
{
    QebOpOutputPatcher patcher(u"output patcher");
    // This 0 stands for an unknown latency. Taken as a real one, the target of 300 would give a
    // compensation of 300, but it stays 0 and the own latency stays unknown.
    EXPECT_EQ(patcher.getPathLatency(), 0);
    QebCompensationContext context;
    context.latency = 300;
    patcher.applyLatencyTarget(context);
    EXPECT_EQ(patcher.getCompensation(), 0);
    EXPECT_FALSE(patcher.isOwnLatencyKnown());
    // Even a positive offset makes no delay when there is no unit.
    patcher.applyCompensation(400);
    EXPECT_EQ(patcher.getOutputDelay(), 0);
}

TEST(OutpPatcher, TheRegistryMakesBothKindsByNameAndCopiesKeepArrangementAndRouting)
{
    for (const char* kind : {"QebOpOutputPatcher", "QebOpOutputSplitterPatcher"})
    {
        CmObject* made = FClassRegistry::instance()->createInstance(kind);
        ASSERT_NE(made, nullptr) << kind;
        EXPECT_TRUE(made->isTypeOf(kind));
        EXPECT_TRUE(made->isA("QebOpPatcher"));
        // The cast fits both kinds because the splitter patcher derives from the output patcher,
        // as the class records checked below also say. Made by class name alone, the object has an
        // empty name.
        EXPECT_EQ(static_cast<QebOpOutputPatcher*>(made)->getName().length(), 0);
        // The test holds the reference it got from createInstance and has to release it; the same
        // goes for the clone below.
        made->releaseRef();
    }
    EXPECT_STREQ(QebOpOutputSplitterPatcher::classRecord.getParent()->getName(), "QebOpOutputPatcher");
    EXPECT_STREQ(QebOpOutputPatcher::classRecord.getParent()->getName(), "QebOpPatcher");

    QebOpPatcher previous(u"previous");
    previous.setOutputArrangement(0, ASpeakerArrangement(ASpeakerArrangement::kStereo));
    QebOpOutputSplitterPatcher patcher(u"main output patcher");
    patcher.setPrevious(&previous);
    patcher.applyArrangement(ASpeakerArrangement(ASpeakerArrangement::kStereo), false);
    const ASpeakerProperty left(kOutpLeft);
    const ASpeakerProperty right(kOutpRight);
    // Feeds the right speaker from the left one of the previous patcher, so a copy that merely
    // paired equal speakers would fail the peerSpeaker check.
    patcher.addInputConnection(right, &previous, 0, left);

    CmObject* copy = patcher.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isTypeOf("QebOpOutputSplitterPatcher"));
    auto* copied = static_cast<QebOpOutputSplitterPatcher*>(copy);
    EXPECT_TRUE(outpSameArrangement(copied->getInputArrangement(0), ASpeakerArrangement::kStereo));
    const QebRoutingList* original = patcher.getInputConnections(right);
    const QebRoutingList* records = copied->getInputConnections(right);
    ASSERT_TRUE(original && records);
    ASSERT_EQ(records->size(), original->size());
    for (size_t i = 0; i < records->size(); ++i)
    {
        // The records are separate objects, but they point to the same peer: the patcher on the
        // other side is shared, not copied.
        EXPECT_EQ((*records)[i]->peer, (*original)[i]->peer);
        EXPECT_EQ((*records)[i]->peerSpeaker, (*original)[i]->peerSpeaker);
        EXPECT_NE((*records)[i].get(), (*original)[i].get()) << "the copy owns its records";
    }
    // The copy is not linked into the chain, even though its records name the previous patcher as
    // their peer.
    EXPECT_EQ(copied->getPrevious(), nullptr);
    copy->releaseRef();
    patcher.setPrevious(nullptr);
}

// The bus asks its sources for their path latencies and hands the largest
// back as the target: each source is then delayed by what its path lacks.
TEST(OutpPatcher, EverySourceOfABusIsCompensatedToTheSlowestPath)
{
    OutpRig fast;
    OutpRig slow;
    fast.holder.latencyTo = 100;
    slow.holder.latencyTo = 250;
    QebOpBus bus(u"bus");
    outpMakeBus(bus, ASpeakerArrangement::kStereo);
    fast.patcher.setOutputBus(&bus);
    slow.patcher.setOutputBus(&bus);
    // The bus needs the largest path latency of its sources: the larger of 100 and 250.
    EXPECT_EQ(bus.getRequiredLatency(), 250);

    QebCompensationContext context;
    context.latency = bus.getRequiredLatency();
    bus.applyLatencyTarget(context);
    // 250 - 100 = 150 for the fast path and 250 - 250 = 0 for the slow one, so both arrive after
    // 250.
    EXPECT_EQ(fast.patcher.getCompensation(), 150);
    EXPECT_EQ(slow.patcher.getCompensation(), 0);

    // Each rig has a root of its own, so both are suspended before the delays change.
    fast.root.suspend();
    slow.root.suspend();
    fast.patcher.applyCompensation(0);
    slow.patcher.applyCompensation(0);
    EXPECT_EQ(fast.patcher.getOutputDelay(), 150);
    EXPECT_EQ(slow.patcher.getOutputDelay(), 0);
    // The bus is declared after the rigs and is therefore destroyed before their patchers, which
    // leave it here first.
    fast.patcher.setOutputBus(nullptr);
    slow.patcher.setOutputBus(nullptr);
    fast.root.resume();
    slow.root.resume();
}
