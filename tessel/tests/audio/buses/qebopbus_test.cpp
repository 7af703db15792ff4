// The bus: mixing the sources that have a block for its position, child
// buses adding onto the parent's speakers, the source list, identifiers,
// storage in attributes and the older binary form, delay compensation and
// the walks over the channels routed to it.

#include "audio/buffers/abufferpool.h"
#include "audio/buses/qebopbus.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/streams/fmemorystream.h"
#include "base/strings/fstring.h"
#include "base/values/fattributevalue.h"

#include "ebustestsource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Converts a copy, since toMultiByte changes the string it is called on. A null text becomes an
// empty one, because std::string must not be built from a null pointer.
std::string ebusText(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte();
    return copy.text8() ? copy.text8() : "";
}

// Keeps the identifier counter as it was: tests move it.
class EbusCounterGuard
{
public:
    // Declared first in a test, the guard is destroyed last, after the buses made there have drawn
    // their identifiers. The destructor also runs when an ASSERT leaves the test early.
    EbusCounterGuard() : saved(QebOpBus::getNextBusId()) {}
    ~EbusCounterGuard() { QebOpBus::setNextBusId(saved); }

private:
    int32 saved;
};

// A root with its silence and discard buffers and a block size, buses
// hanging below it with their buffers connected from a pool.
class EbusBusTest : public ::testing::Test
{
protected:
    void SetUp() override { root.prepare(); }
    void TearDown() override
    {
        // The order matters: the root lets go of the buses, then the fixture's references are
        // released, and the sources are deleted last. The buses hold plain pointers to their
        // sources and still reach through them when they go away.
        root.removeAllChildren();
        for (QebOpBus* bus : buses)
            bus->releaseRef();
        for (QebOperator* source : ownedSources)
            delete source;
    }

    // The fixture keeps the reference that came with new and releases it in TearDown, so a test
    // that releases a bus itself must also take it out of the list.
    QebOpBus* makeBus(int32 type = ASpeakerArrangement::kStereo)
    {
        auto* bus = new QebOpBus(u"test bus");
        ASpeakerArrangement arrangement(type);
        bus->setArrangement(arrangement, arrangement);
        root.addChild(bus);
        buses.push_back(bus);
        return bus;
    }
    // The source's blocks are as long as the root's, which is what a bus reads from them. The
    // fixture owns the source; adding it to a bus does not change that.
    EbusScriptedSource* makeSource(int32 channels, int32 sets = 1)
    {
        auto* source = new EbusScriptedSource(channels, root.getBlockSize(), sets);
        ownedSources.push_back(source);
        return source;
    }
    // Buffers are connected twice: once while the pool's assignment is open, and again after
    // settle, so that the bus ends up with the buffers the pool settled on. Call this after
    // sources, children and arrangements are in place, and before anything touches the output
    // buffers.
    void connect(QebOpBus* bus)
    {
        pool.beginAssignment(root.getBlockSize());
        bus->connectBuffers(&pool);
        pool.settle();
        bus->connectBuffers(&pool);
    }
    // Gives the outputs a known value, so that a test can tell buffers left alone from buffers
    // zeroed or written.
    void fill(QebOpBus* bus, float value)
    {
        for (int32 c = 0; c < bus->getMainOutputChannels(); ++c)
            std::fill(bus->outputBufferAt(0, c), bus->outputBufferAt(0, c) + root.getBlockSize(), value);
    }
    // Every sample of the channel equals `value`.
    bool holds(QebOpBus* bus, int32 channel, float value)
    {
        const float* buffer = bus->outputBufferAt(0, channel);
        // Exact comparison is sound here, as the tests use small whole numbers, which floats hold
        // and add without rounding.
        for (int32 i = 0; i < root.getBlockSize(); ++i)
            if (buffer[i] != value) return false;
        return true;
    }
    int64 position() const { return root.getEnginePosition(); }

    QebProcessRoot root;
    ABufferPool pool;
    std::vector<QebOpBus*> buses;
    std::vector<QebOperator*> ownedSources;
};

} // namespace

// Covers what process does to the outputs and what it returns: untouched with no block, zeroed
// when there is a child bus to add onto them, copied from the first source, summed from the second
// on.
TEST_F(EbusBusTest, ABlockMixesTheSourcesThatHaveOneForThePosition)
{
    struct Case
    {
        const char* what;
        std::vector<int64> positions; // one source per entry; kNothing records nothing
        bool withChild;
        bool result;
        float left; // expected sample on channel 0 (channel 1 adds 1 per source that gave it)
        float right;
    };
    // Sources record value 1 (channel 0) and 2 (channel 1); the buffers start at 7.
    const int64 now = 0;
    // Stands for a source that records nothing. It differs from the position of the test, so the
    // check of consumed blocks below expects none from such a source.
    const int64 kNothing = INT64_MIN;
    const std::vector<Case> cases = {
        {"no source has a block", {now + 64, kNothing}, false, false, 7.0f, 7.0f},
        {"no block, but a child bus", {now + 64}, true, false, 0.0f, 0.0f},
        {"one source is copied", {now}, false, true, 1.0f, 2.0f},
        {"two sources are summed", {now, now}, false, true, 2.0f, 4.0f},
        {"a stale and a matching source", {now - 64, now}, false, true, 1.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        // Each case has its own bus and sources; the earlier ones stay below the root until
        // TearDown but are not processed again.
        QebOpBus* bus = makeBus();
        std::vector<EbusScriptedSource*> sources;
        for (int64 at : c.positions)
        {
            EbusScriptedSource* source = makeSource(2);
            if (at != kNothing) source->record(0, at, 1.0f);
            bus->addSource(source);
            sources.push_back(source);
        }
        // The child has no source, so its presence alone makes the parent clear its buffers: 7
        // becomes 0 although process still returns false.
        if (c.withChild) bus->createChildBus(u"child", ASpeakerArrangement(ASpeakerArrangement::kMono));
        connect(bus);
        fill(bus, 7.0f);
        // The positions in the table are built around 0, so the results would mean nothing if the
        // root stood elsewhere.
        ASSERT_EQ(position(), now);
        EXPECT_EQ(bus->process(), c.result) << c.what;
        EXPECT_TRUE(holds(bus, 0, c.left)) << c.what << ": " << bus->outputBufferAt(0, 0)[0];
        EXPECT_TRUE(holds(bus, 1, c.right)) << c.what << ": " << bus->outputBufferAt(0, 1)[0];
        // A block is taken once, and only from a source that had one for this position; a stale or
        // future block stays with its source.
        for (size_t i = 0; i < sources.size(); ++i)
            EXPECT_EQ(sources[i]->consumed, c.positions[i] == now ? 1 : 0) << c.what << " source " << i;
    }
}

TEST_F(EbusBusTest, AChannelTheSourceDoesNotUseIsLeftOutOfTheMix)
{
    QebOpBus* bus = makeBus();
    EbusScriptedSource* both = makeSource(2);
    EbusScriptedSource* leftOnly = makeSource(2);
    // The first source gives 1 and 2, the second 10 and 11 with its right channel marked unused.
    // Left is 1 + 10 = 11; right stays 2, where counting the unused channel would give 13.
    both->record(0, position(), 1.0f);
    leftOnly->record(0, position(), 10.0f);
    leftOnly->used[1] = 0;
    bus->addSource(both);
    bus->addSource(leftOnly);
    connect(bus);
    EXPECT_TRUE(bus->process());
    EXPECT_TRUE(holds(bus, 0, 11.0f));
    EXPECT_TRUE(holds(bus, 1, 2.0f));

    // A source whose only used channels are unused writes nothing: the
    // buffers stay, and its block still counts as taken.
    QebOpBus* quiet = makeBus();
    EbusScriptedSource* none = makeSource(2);
    none->record(0, position(), 5.0f);
    none->used = {0, 0};
    quiet->addSource(none);
    connect(quiet);
    fill(quiet, 3.0f);
    // The result tells whether anything was mixed, not whether a block was taken: here it is false
    // and the source's block is consumed all the same.
    EXPECT_FALSE(quiet->process());
    EXPECT_TRUE(holds(quiet, 0, 3.0f));
    EXPECT_EQ(none->consumed, 1);
}

// The match is in set 2, not in the first, so the test also shows that the set number found by the
// source is the one its samples are read from.
TEST_F(EbusBusTest, TheBlockIsTakenFromTheBufferSetThatHoldsThePosition)
{
    QebOpBus* bus = makeBus(ASpeakerArrangement::kMono);
    EbusScriptedSource* source = makeSource(1, 4);
    source->record(0, position() - 128, 1.0f);
    source->record(1, position() - 64, 2.0f);
    source->record(2, position(), 3.0f);
    source->record(3, position() + 64, 4.0f);
    bus->addSource(source);
    connect(bus);
    EXPECT_TRUE(bus->process());
    EXPECT_TRUE(holds(bus, 0, 3.0f));
}

TEST_F(EbusBusTest, TheSourceListKeepsOneEntryPerSource)
{
    QebOpBus* bus = makeBus();
    EbusScriptedSource* a = makeSource(2);
    EbusScriptedSource* b = makeSource(2);
    EbusScriptedSource* stranger = makeSource(2);
    // addSource returns 0 for a source that was new and otherwise its place in the list counted
    // from 1, so adding b again gives 2 and a gives 1. removeSource returns the same kind of
    // number for what it removed, and 0 for a source not in the list.
    EXPECT_EQ(bus->addSource(a), 0);
    EXPECT_EQ(bus->addSource(b), 0);
    EXPECT_EQ(bus->addSource(b), 2);
    EXPECT_EQ(bus->addSource(a), 1);
    EXPECT_EQ(bus->ownSourceCount(), 2);
    EXPECT_EQ(bus->removeSource(stranger), 0);
    EXPECT_EQ(bus->ownSourceCount(), 2);
    EXPECT_EQ(bus->removeSource(a), 1);
    EXPECT_EQ(bus->ownSourceCount(), 1);
    // Removing a closes the gap: b moves from index 1 to index 0.
    EXPECT_EQ(bus->ownSourceAt(0), b);

    // Sources of children count, and are found past the bus's own.
    QebOpBus* child = bus->createChildBus(u"child", ASpeakerArrangement(ASpeakerArrangement::kStereo));
    child->addSource(a);
    child->addSource(stranger);
    EXPECT_EQ(bus->sourceCount(), 3);
    // The list is filled with operators but sourceAtIndex hands out the bus-source base. The cast
    // picks that base of the test's object, whose address can differ from the operator's.
    EXPECT_EQ(bus->sourceAtIndex(0), static_cast<QebBusSource*>(b));
    EXPECT_EQ(bus->sourceAtIndex(1), static_cast<QebBusSource*>(a));
    EXPECT_EQ(bus->sourceAtIndex(2), static_cast<QebBusSource*>(stranger));
    EXPECT_EQ(bus->sourceAtIndex(3), nullptr);
    EXPECT_EQ(bus->sourceAtIndex(-1), nullptr);

    // A source without the bus-source face is held but never asked.
    QebOperator plain(u"plain");
    // It is new to the child, hence 0, and takes a place in the list, but the lookup at index 3
    // still gives null.
    EXPECT_EQ(child->addSource(&plain), 0);
    EXPECT_EQ(bus->sourceAtIndex(3), nullptr);
    connect(bus);
    bus->process();
    // The operator lives on the stack and would be gone before the child, so it has to be taken
    // out of the list here. It was the third entry, after a and stranger.
    EXPECT_EQ(child->removeSource(&plain), 3);
}

TEST_F(EbusBusTest, AnArrangementOfTheSameSpeakersChangesNothing)
{
    QebOpBus* bus = makeBus(ASpeakerArrangement::kStereo);
    // The address of the output connection shows whether the bus rebuilt it. Further down it is
    // only compared, not read, as the connection may be gone by then.
    QebConnectionArrangement* before = bus->getOutput(0);
    ASpeakerArrangement left;
    left.addSpeaker(1);
    ASpeakerArrangement right;
    right.addSpeaker(2);
    // The two arguments are joined: speaker 1 from one and speaker 2 from the other make the
    // stereo set the bus already has. The call succeeds and leaves the connection in place.
    EXPECT_TRUE(bus->setArrangement(left, right));
    EXPECT_EQ(bus->getOutput(0), before);

    ASpeakerArrangement surround(ASpeakerArrangement::k51);
    ASpeakerArrangement empty;
    // With an empty second argument the union is the surround set, and both the input and the
    // output side get it.
    EXPECT_TRUE(bus->setArrangement(surround, empty));
    EXPECT_NE(bus->getOutput(0), before);
    EXPECT_EQ(bus->getMainOutputChannels(), 6);
    EXPECT_TRUE(bus->getInputArrangement(0)->isSameAs(surround));
    EXPECT_TRUE(bus->getOutputArrangement(0)->isSameAs(surround));

    // The mix tables follow the new channel count.
    EbusScriptedSource* source = makeSource(6);
    source->record(0, position(), 1.0f);
    bus->addSource(source);
    connect(bus);
    EXPECT_TRUE(bus->process());
    // Channel c carries 1 + c, so channel 5 must hold 6. That channel did not exist while the bus
    // was stereo.
    EXPECT_TRUE(holds(bus, 5, 6.0f));
}

TEST(EbusBusIdentifiers, RestoringAndRetiringMoveTheCounterAsStored)
{
    EbusCounterGuard guard;
    struct Case
    {
        int32 counter;
        int32 stored;
        int32 counterAfter;
    };
    // The counter moves to one past the stored identifier, unless it is already beyond that: 5
    // over 5 gives 6, 4 over 5 leaves 5. A negative identifier does not move it. Of 2000005 only
    // the 5 counts, so the counter goes from 3 to 6, while 999999 counts in full.
    const Case cases[] = {
        {3, 2000005, 6}, {10, 7, 10}, {3, -12, 3}, {5, 5, 6}, {5, 4, 5}, {1, 999999, 1000000},
    };
    for (const Case& c : cases)
    {
        QebOpBus::setNextBusId(c.counter);
        QebOpBus bus;
        EXPECT_EQ(bus.getBusId(), c.counter);
        // The constructor has just drawn an identifier and moved the counter on, so it is set back
        // for the restore to start from the value in the table.
        QebOpBus::setNextBusId(c.counter);
        FAttributes stored;
        stored.setInt("Bus UID", c.stored);
        bus.restoreAttributes(stored);
        EXPECT_EQ(bus.getBusId(), c.stored);
        EXPECT_EQ(QebOpBus::getNextBusId(), c.counterAfter) << c.stored << " over " << c.counter;
    }

    // Retiring turns a positive identifier negative. One that is already negative, or zero, stays
    // as it is, so retiring twice is the same as retiring once.
    const std::pair<int32, int32> retired[] = {{12, -12}, {-12, -12}, {0, 0}};
    for (auto [id, after] : retired)
    {
        QebOpBus bus;
        bus.setBusId(id);
        bus.retireBusId();
        EXPECT_EQ(bus.getBusId(), after) << id;
    }

    // A new bus takes the counter's value and then moves it on, so two buses get 40 and 41 and
    // leave 42.
    QebOpBus::setNextBusId(40);
    QebOpBus first;
    QebOpBus second;
    EXPECT_EQ(first.getBusId(), 40);
    EXPECT_EQ(second.getBusId(), 41);
    EXPECT_EQ(QebOpBus::getNextBusId(), 42);
}

TEST_F(EbusBusTest, AChildBusAddsItsSourcesOntoTheParentsSpeakers)
{
    QebOpBus* bus = makeBus(ASpeakerArrangement::k51);
    bus->setBusTag(5);
    // Asked for speakers the parent lacks, the child gets the common ones.
    ASpeakerArrangement wide;
    wide.addSpeaker(2);   // right
    wide.addSpeaker(3);   // centre
    wide.addSpeaker(-40); // an unnamed speaker the parent lacks
    QebOpBus* child = bus->createChildBus(u"child", wide);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->isA("QebOpChildBus"));
    EXPECT_EQ(child->getBusKind(), bus->getBusKind());
    // Three speakers were asked for and two are shared with the parent, so the child has two
    // channels: 0 for right and 1 for centre.
    EXPECT_EQ(child->getMainOutputChannels(), 2);
    EXPECT_EQ(child->getOutputArrangement(0)->findSpeaker(-40), -1);
    EXPECT_EQ(bus->childBusCount(), 1);
    EXPECT_EQ(bus->childBusAt(0), child);
    EXPECT_EQ(bus->childBusAt(1), nullptr);
    EXPECT_TRUE(bus->containsBus(child));
    // A bus counts as containing itself; the relation does not run upwards from child to parent.
    EXPECT_TRUE(bus->containsBus(bus));
    EXPECT_FALSE(child->containsBus(bus));

    EbusScriptedSource* parentSource = makeSource(6);
    parentSource->record(0, position(), 1.0f); // channel c carries 1 + c
    EbusScriptedSource* childSource = makeSource(2);
    childSource->record(0, position(), 100.0f); // right 100, centre 101
    bus->addSource(parentSource);
    child->addSource(childSource);
    connect(bus);
    // The parent's channel numbers are looked up rather than assumed, since the child's channels 0
    // and 1 map to whatever places these speakers have in the parent.
    const int32 right = bus->getOutputArrangement(0)->findSpeaker(2);
    const int32 centre = bus->getOutputArrangement(0)->findSpeaker(3);
    // The child has no mix buffers of its own: its outputs are the parent's, and its sources add
    // straight into them. The parent must therefore write its own sources first, or it would
    // overwrite the child's share.
    EXPECT_EQ(child->outputBufferAt(0, 0), bus->outputBufferAt(0, right));
    EXPECT_EQ(child->outputBufferAt(0, 1), bus->outputBufferAt(0, centre));

    EXPECT_TRUE(bus->process());
    EXPECT_TRUE(holds(bus, 0, 1.0f));
    // The parent's source gives 1 + right on this channel and the child's source gives 100 on top.
    EXPECT_TRUE(holds(bus, right, 1.0f + right + 100.0f));
    EXPECT_TRUE(holds(bus, centre, 1.0f + centre + 101.0f));
    EXPECT_EQ(childSource->consumed, 1);

    // Only the child has a block: the parent zeroes, the child adds.
    parentSource->record(0, position() + 64, 1.0f);
    // The child's source still answers for this position, because consuming a scripted block only
    // counts it.
    EXPECT_TRUE(bus->process());
    EXPECT_TRUE(holds(bus, 0, 0.0f));
    // Had the parent not zeroed the buffers, the sum of the previous call would still be in here.
    EXPECT_TRUE(holds(bus, right, 100.0f));

    bus->removeChildBus(child);
    EXPECT_EQ(bus->childBusCount(), 0);
    // The child must leave both the list of child buses and the general list of children.
    EXPECT_EQ(bus->getChildCount(), 0);
}

TEST_F(EbusBusTest, AChildWithoutAParentBusWritesTheDiscardBufferUnused)
{
    // Made directly rather than through createChildBus, so it has a root above it but no bus whose
    // speakers it could write to.
    auto* orphan = new QebOpChildBus(u"orphan");
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    orphan->setArrangement(stereo, stereo);
    root.addChild(orphan);
    buses.push_back(orphan);
    EbusScriptedSource* source = makeSource(2);
    source->record(0, position(), 1.0f);
    orphan->addSource(source);
    connect(orphan);
    for (int32 c = 0; c < 2; ++c)
    {
        // Both channels share the root's one discard buffer, so its contents mean nothing and the
        // outputs are reported as unused.
        EXPECT_EQ(orphan->outputBufferAt(0, c), root.getDiscardBuffer()) << c;
        EXPECT_FALSE(orphan->isOutputUsedAt(0, c)) << c;
    }
    // Processing goes on as usual, so the block is taken from the source even though its samples
    // go nowhere.
    EXPECT_TRUE(orphan->process());
    EXPECT_EQ(source->consumed, 1);
}

TEST_F(EbusBusTest, StartAndStopTellTheSourcesOnlyWhileEnabled)
{
    QebOpBus* bus = makeBus();
    EbusScriptedSource* source = makeSource(2);
    bus->addSource(source);
    QebOpBus* child = bus->createChildBus(u"child", ASpeakerArrangement(ASpeakerArrangement::kStereo));
    EbusScriptedSource* childSource = makeSource(2);
    child->addSource(childSource);
    // The scripted source counts starts and stops in one number: a start makes it 1 and the stop
    // after it 2. The child's source is told through the parent.
    bus->start();
    EXPECT_EQ(source->runCount, 1);
    EXPECT_EQ(childSource->runCount, 1);
    bus->stop();
    EXPECT_EQ(source->runCount, 2);
    // Only the parent is disabled, yet the child's source hears nothing either, as the call stops
    // at the parent.
    bus->setEnabled(false);
    bus->start();
    bus->stop();
    EXPECT_EQ(source->runCount, 2);
    EXPECT_EQ(childSource->runCount, 2);
}

TEST_F(EbusBusTest, OutputsClearAndReportSignalAboveAThreshold)
{
    QebOpBus* bus = makeBus();
    connect(bus);
    fill(bus, 0.0f);
    EXPECT_FALSE(bus->hasSignalAbove(0.0f));
    // A negative sample, inside the block and on the second channel: a check that looked at signed
    // values or at the first channel alone would miss it.
    bus->outputBufferAt(0, 1)[17] = -0.5f;
    EXPECT_TRUE(bus->hasSignalAbove(0.25f));
    // The comparison is strict: a magnitude of exactly 0.5 is not above 0.5, just as silence is
    // not above 0.
    EXPECT_FALSE(bus->hasSignalAbove(0.5f));
    bus->clearOutputs();
    EXPECT_TRUE(holds(bus, 1, 0.0f));
}

TEST_F(EbusBusTest, CompensationTakesTheLargestLatencyAndHandsTheTargetDown)
{
    QebOpBus* bus = makeBus();
    EbusScriptedSource* slow = makeSource(2);
    EbusScriptedSource* fast = makeSource(2);
    slow->pathLatency = 300;
    fast->pathLatency = 20;
    bus->addSource(slow);
    bus->addSource(fast);
    QebOpBus* child = bus->createChildBus(u"child", ASpeakerArrangement(ASpeakerArrangement::kStereo));
    EbusScriptedSource* childSource = makeSource(2);
    childSource->pathLatency = 500;
    child->addSource(childSource);
    // The largest path wins, wherever it is: 300 and 20 on the bus itself, 500 on the child.
    // Without the child's source it falls back to 300.
    EXPECT_EQ(bus->getRequiredLatency(), 500);
    child->removeSource(childSource);
    EXPECT_EQ(bus->getRequiredLatency(), 300);

    QebCompensationContext context;
    context.latency = 400;
    // The target goes to each source whatever its own latency, and on to the child bus.
    bus->applyLatencyTarget(context);
    EXPECT_EQ(bus->getLatencyTarget(), 400);
    EXPECT_EQ(slow->target, 400);
    EXPECT_EQ(fast->target, 400);
    EXPECT_EQ(child->getLatencyTarget(), 400);
    // The target is counted in samples, while getLatency answers in seconds.
    EXPECT_DOUBLE_EQ(bus->getLatency(), 400.0 / root.getSampleRate());
    // The stored target counts once the paths are shorter again.
    slow->pathLatency = 10;
    // The paths now need only 10 and 20 samples, but the target of 400 set before is larger and is
    // still what the bus asks for.
    EXPECT_EQ(bus->getRequiredLatency(), 400);

    // The reset reaches the child as well, whose target had been set through the parent.
    bus->resetLatencyTarget();
    EXPECT_DOUBLE_EQ(bus->getLatency(), 0.0);
    EXPECT_DOUBLE_EQ(child->getLatency(), 0.0);
}

TEST_F(EbusBusTest, AttributesAreWrittenInOrderAndRestoreTheBus)
{
    // Restoring identifier 77 moves the shared counter, which the guard puts back.
    EbusCounterGuard guard;
    auto* bus = new QebOpBus(u"Group 1", QebOpBus::kGroup);
    // This bus is not below the root; it is listed only so that TearDown releases it.
    buses.push_back(bus);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    bus->setArrangement(stereo, stereo);
    bus->setBusId(77);
    bus->createChildBus(u"left child", ASpeakerArrangement(ASpeakerArrangement::kMono));

    FAttributes stored;
    ASSERT_TRUE(bus->storeAttributes(stored));
    std::vector<std::string> keys;
    for (int32 i = 0; i < stored.getEntries()->count(); ++i)
    {
        // A copy of the key is converted, so the stored attribute keeps its own form.
        FString key = static_cast<FStringIDAttribute*>(stored.getEntries()->at(i))->getKey();
        key.toMultiByte();
        keys.push_back(key.text8());
    }
    const std::vector<std::string> expected = {"Name",          "Bus UID", "Bus Type", "Input Arrangement",
                                               "Output Arrangement", "Child Bus"};
    // The vectors are compared entry by entry, so the order of the keys is checked along with
    // their names.
    EXPECT_EQ(keys, expected);

    QebOpBus restored;
    restored.restoreAttributes(stored);
    EXPECT_EQ(ebusText(restored.getName()), std::string("Group 1"));
    EXPECT_EQ(restored.getBusId(), 77);
    EXPECT_EQ(restored.getBusKind(), QebOpBus::kGroup);
    EXPECT_TRUE(restored.getOutputArrangement(0)->isSameAs(stereo));
    // The lines below use the child without a check, so the test has to stop if it was not
    // restored.
    ASSERT_EQ(restored.childBusCount(), 1);
    EXPECT_EQ(ebusText(restored.childBusAt(0)->getName()), std::string("left child"));
    EXPECT_EQ(restored.childBusAt(0)->getMainOutputChannels(), 1);

    // The older name key, and defaults for what is missing.
    FAttributes older;
    older.setString("DeviceNode Name", "Old Bus");
    // This bus starts with a kind, an identifier of its own and a child, so that each default
    // below is a real change. Restoring replaces the whole state: what the attributes lack becomes
    // 0, plain or empty instead of keeping its old value.
    QebOpBus fromOlder(u"before", QebOpBus::kGroup);
    fromOlder.createChildBus(u"gone", stereo);
    fromOlder.restoreAttributes(older);
    EXPECT_EQ(ebusText(fromOlder.getName()), std::string("Old Bus"));
    EXPECT_EQ(fromOlder.getBusId(), 0);
    EXPECT_EQ(fromOlder.getBusKind(), QebOpBus::kPlain);
    EXPECT_EQ(fromOlder.getMainOutputChannels(), 0);
    EXPECT_EQ(fromOlder.childBusCount(), 0);
}

TEST_F(EbusBusTest, ARestoredChildWithSpeakersTheParentLacksIsDropped)
{
    // A mono parent with two stored children: a mono one that fits, and a
    // stereo one whose right speaker the parent lacks.
    FAttributes stored;
    stored.setString("Name", "mono bus");
    auto* mono = new ASpeakerArrangement(ASpeakerArrangement::kMono);
    stored.storeObject("Input Arrangement", mono);
    stored.storeObject("Output Arrangement", mono);
    // The stereo child is stored between two mono ones, so the count of 2 shows that loading goes
    // on past the dropped child and still takes the last.
    for (int32 type : {ASpeakerArrangement::kMono, ASpeakerArrangement::kStereo, ASpeakerArrangement::kMono})
    {
        auto* child = new FAttributes;
        auto* arrangement = new ASpeakerArrangement(type);
        child->storeObject("Input Arrangement", arrangement);
        child->storeObject("Output Arrangement", arrangement);
        stored.queueObject("Child Bus", child);
        arrangement->releaseRef();
    }
    // The attributes hold their own reference to the arrangement stored under both keys, so the
    // test can give up its one before the restore reads it.
    mono->releaseRef();
    QebOpBus bus;
    bus.restoreAttributes(stored);
    EXPECT_EQ(bus.childBusCount(), 2);
    for (int32 i = 0; i < bus.childBusCount(); ++i)
        EXPECT_EQ(bus.childBusAt(i)->getMainOutputChannels(), 1) << i;
}

namespace
{

// Written right after the bus. Reading it back intact shows that the load took exactly the bytes
// that belong to the bus, neither fewer nor more.
constexpr int32 kEbusSentinel = 0x5EA1;

} // namespace

TEST(EbusBusBinary, TheFormatByteDecidesWhatFollowsIt)
{
    EbusCounterGuard guard;
    struct Case
    {
        const char* what;
        std::vector<uint8> after; // the bytes from the format byte on
        bool embedded;            // an archived object follows the format byte
    };
    // Format 1 is followed by an object, formats from 2 up by a flag byte, and a flag that is not
    // 0 by four more bytes; 0 is treated like 2. As a signed byte 0xF0 is -16, and the child count
    // comes straight after it. A wrong choice shifts what follows: with the flag set, the four
    // extra bytes would be taken for the child count.
    const std::vector<Case> cases = {
        {"1: one embedded object", {1}, true},
        {"0 then a flag of 0 counts as 2", {0, 0}, false},
        {"0 then a flag of 1 counts as 2: an int32 follows", {0, 1, 0xAA, 0xBB, 0xCC, 0xDD}, false},
        {"2 with the flag clear", {2, 0}, false},
        {"127 with the flag set", {127, 3, 1, 2, 3, 4}, false},
        {"a negative byte has nothing after it", {0xF0}, false},
    };
    for (const Case& c : cases)
    {
        FMemoryStream stream;
        // Outlives the writer, which keeps what it wrote until it ends.
        ASpeakerArrangement archived(ASpeakerArrangement::k51);
        {
            FNewArchive writer(&stream, true);
            ebusWriteHead(writer, EbusBinaryBus());
            // These bytes go to the stream directly, between things written through the archive,
            // so they land exactly behind the name.
            for (uint8 byte : c.after)
                stream.writeUInt8(byte);
            if (c.embedded) writer.writeObject(&archived);
            stream.writeInt32(0); // no children
            stream.writeInt32(kEbusSentinel);
        }
        stream.seek(0, 0);
        FNewArchive reader(&stream, false);
        QebOpBus bus;
        EXPECT_TRUE(bus.readBinary(reader)) << c.what;
        int32 sentinel = 0;
        EXPECT_TRUE(stream.readInt32(sentinel)) << c.what;
        EXPECT_EQ(sentinel, kEbusSentinel) << c.what;
        EXPECT_EQ(bus.getBusId(), 9) << c.what;
        EXPECT_EQ(bus.getBusKind(), QebOpBus::kGroup) << c.what;
        EXPECT_EQ(ebusText(bus.getName()), std::string("binary bus")) << c.what;
        // The stereo arrangement of the head stands in each case. The embedded object of the first
        // case has six speakers; it is read past and does not replace the bus's own.
        EXPECT_EQ(bus.getMainOutputChannels(), 2) << c.what;
    }
}

TEST(EbusBusBinary, ChildrenAreReadAndACutChildFailsTheLoad)
{
    EbusCounterGuard guard;
    for (bool cut : {false, true})
    {
        // The bus made below takes 3. The children's stored identifiers, 1 and 2, are behind the
        // counter by the time they are read, so they do not move it.
        QebOpBus::setNextBusId(3);
        FMemoryStream stream;
        {
            FNewArchive writer(&stream, true);
            EbusBinaryBus parent;
            parent.id = 2000005;
            // Two children are announced in both runs; they follow the parent in the stream, one
            // after the other.
            ebusWriteBus(writer, parent, 2);
            EbusBinaryBus first;
            first.id = 1;
            first.arrangementType = ASpeakerArrangement::kMono;
            first.name = u"first child";
            ebusWriteBus(writer, first, 0);
            EbusBinaryBus second;
            second.id = 2;
            second.name = u"second child";
            ebusWriteHead(writer, second);
            // In the cut run the stream ends right after the second child's name, before its
            // format byte. That child has been made by then, which is why the counter ends at 8 in
            // both runs.
            if (!cut)
            {
                stream.writeUInt8(2);
                stream.writeUInt8(0);
                stream.writeInt32(0);
            }
        }
        stream.seek(0, 0);
        FNewArchive reader(&stream, false);
        QebOpBus bus;
        EXPECT_EQ(bus.readBinary(reader), !cut);
        // The stored 2000005 moved the counter to 6; the children made took 6 and 7.
        EXPECT_EQ(QebOpBus::getNextBusId(), 8);
        // After a failed load the test expects nothing about the children the bus is left with.
        if (cut) continue;
        ASSERT_EQ(bus.childBusCount(), 2);
        EXPECT_EQ(ebusText(bus.childBusAt(0)->getName()), std::string("first child"));
        EXPECT_EQ(ebusText(bus.childBusAt(1)->getName()), std::string("second child"));
        EXPECT_EQ(bus.childBusAt(0)->getMainOutputChannels(), 1);
        EXPECT_EQ(bus.childBusAt(1)->getMainOutputChannels(), 2);
    }
}

TEST(EbusBusBinary, NestingBeyondAFewLevelsFailsInsteadOfRecursing)
{
    EbusCounterGuard guard;
    // Depth counts the levels below the top bus: 3 means four buses in a chain and must load, 200
    // is past the limit.
    for (int32 depth : {3, 200})
    {
        FMemoryStream stream;
        {
            FNewArchive writer(&stream, true);
            // Since children follow their parent in the stream, writing the buses one after
            // another, each announcing one child, nests them. The last announces none.
            for (int32 level = 0; level <= depth; ++level)
            {
                EbusBinaryBus nested;
                nested.id = level + 1;
                nested.arrangementType = ASpeakerArrangement::kMono;
                ebusWriteBus(writer, nested, level < depth ? 1 : 0);
            }
        }
        stream.seek(0, 0);
        FNewArchive reader(&stream, false);
        QebOpBus bus;
        // The stream is complete at both depths, so the failure at 200 comes from the nesting and
        // not from missing data.
        EXPECT_EQ(bus.readBinary(reader), depth == 3) << depth;
        if (depth == 3)
        {
            ASSERT_EQ(bus.childBusCount(), 1);
            ASSERT_EQ(bus.childBusAt(0)->childBusCount(), 1);
        }
    }
}


TEST_F(EbusBusTest, TheRouteWalksVisitEachChannelRoutedToTheBusOrItsChildren)
{
    QebOpBus* bus = makeBus();
    QebOpBus* child = bus->createChildBus(u"child", ASpeakerArrangement(ASpeakerArrangement::kStereo));
    QebOpBus* other = makeBus();
    // The unit stands above both sources, and the walks reach it through them. It is local to the
    // test, so it takes the sources off itself before the fixture deletes them.
    EbusRouteUnit unit;
    EbusScriptedSource* mainOut = makeSource(2);
    EbusScriptedSource* send = makeSource(2);
    unit.addChild(mainOut);
    unit.addChild(send);
    // One source feeds the bus and one its child, both from the same unit. The calls expected
    // below appear once, so a unit with several sources is visited a single time.
    bus->addSource(mainOut);
    child->addSource(send);
    unit.sourceBus = child;
    unit.mainBus = bus;
    unit.listenBus = other;
    // Send 0 goes to another bus and output 0 to none, so both must be skipped; a slot that leads
    // to the child counts as one that leads to the bus.
    unit.slots[IQebChannelRoutes::kSends] = {other, child, bus};
    unit.slots[IQebChannelRoutes::kOutputs] = {nullptr, bus};
    unit.slots[IQebChannelRoutes::kFoldbacks] = {child};

    bus->clearRoutesToBus();
    const std::vector<std::string> cleared = {"clear output", "clear send 1", "clear send 2", "clear output 1",
                                              "clear foldback 0"};
    EXPECT_EQ(unit.calls, cleared);

    unit.calls.clear();
    // Listening went to another bus during the clear, so no listen call was expected there. Now it
    // goes to the child, and the refresh has to set it again.
    unit.listenBus = child;
    bus->refreshRoutesToBus();
    // The order is part of the check: input and main output, then the sends, then listening, and
    // the output slots last. Sends are touched, while output slots have their destination
    // refreshed.
    const std::vector<std::string> refreshed = {"touch input", "touch output", "touch send 1", "touch send 2",
                                                "listen again", "refresh output 1"};
    EXPECT_EQ(unit.calls, refreshed);

    // Only the unit of a source of the bus is visited: the other bus has none here.
    unit.calls.clear();
    // Send 0 does lead to this bus, but the walk starts from a bus's sources, and it has none.
    other->clearRoutesToBus();
    EXPECT_TRUE(unit.calls.empty());

    // A bus that goes away clears the routes to it.
    unit.calls.clear();
    // The root lets go first, the fixture's list must forget the bus so that TearDown does not
    // release it again, and then the last reference goes. The unit and the sources are still alive
    // at that point, as the walk needs them.
    root.removeChild(bus);
    buses.erase(std::find(buses.begin(), buses.end(), bus));
    bus->releaseRef();
    // (The child goes first and clears the routes to itself.)
    EXPECT_NE(std::find(unit.calls.begin(), unit.calls.end(), "clear output"), unit.calls.end());
    // Foldback 0 leads to the child, so this call shows that the routes to the child are cleared
    // along with the parent's.
    EXPECT_NE(std::find(unit.calls.begin(), unit.calls.end(), "clear foldback 0"), unit.calls.end());
}
