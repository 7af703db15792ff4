// The arranger track: the play order it answers in seconds, its track class,
// its stored forms, and play order across its removal and return.

#include "playordertesting.h"

#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/components/fcomponentregistry.h"
#include "base/streams/fmemorystream.h"
#include "model/commands/minsertcommand.h"

#include <gtest/gtest.h>

#include <string>

using namespace PlayOrderTesting;

namespace
{

// A null pointer becomes an empty string, so a missing name shows up as a failed comparison
// instead of a read through null.
std::u16string textOf(const char16* text)
{
    return text ? std::u16string(text) : std::u16string();
}

class ArrangerTrackTest : public ArrangerFixture
{
};

} // namespace

TEST_F(ArrangerTrackTest, TrackClassMakesANamedTrackWithOneActiveChain)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    ASSERT_NE(registry, nullptr);
    // A parent object is required: with null the registry answers null.
    EXPECT_EQ(registry->createComponent(nullptr, "Track Class", "Arranger"), nullptr);
    CmObject* made = registry->createComponent(static_cast<CmObject*>(root), "Track Class", "Arranger");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("MPlayRangeTrackEvent"));
    auto* fresh = static_cast<MPlayRangeTrackEvent*>(made);
    EXPECT_EQ(textOf(fresh->getName()), u"Arranger Track");
    ASSERT_EQ(fresh->getChains().count(), 1);
    ASSERT_NE(fresh->getActiveChain(), nullptr);
    // The active chain is the very object in the list, not a copy, so an edit through either
    // pointer reaches the same chain.
    EXPECT_EQ(fresh->getActiveChain(), fresh->getChains().at(0));
    EXPECT_EQ(textOf(fresh->getActiveChain()->getName()), u"Arranger Chain 1");
    EXPECT_TRUE(fresh->isKindOf("PlayOrder"));
    // The kind is matched without regard to case.
    EXPECT_TRUE(fresh->isKindOf("PLAYORDER"));
    EXPECT_FALSE(fresh->isKindOf("transpose"));
    made->releaseRef();

    // The model finds the play order of the project's arranger track.
    EXPECT_EQ(root->getPlayOrder(), static_cast<IPlayOrder*>(track));
}

TEST_F(ArrangerTrackTest, PlayOrderOnKeyHasItsFirstCharacterInTheLowestByte)
{
    // The other tests use the constant by name and would not notice another byte order; the
    // literal pins the number itself.
    EXPECT_EQ(MPlayRangeTrackEvent::kPlayOrderOnId, 0x4E4F6F70u);
}

TEST_F(ArrangerTrackTest, AnswersStepsAndRangesInSeconds)
{
    MPlayRangeEvent* a = addRange(u"A", 0.0, 4.0);
    MPlayRangeEvent* b = addRange(u"B", 10.0, 2.0);
    MPlayRangeEvent* empty = addRange(u"C", 20.0, 0.0);
    // Items are given as range, repeats, flags. They unroll into 3 + 2 + 1 = 6 steps: 0 to 2 play
    // A, 3 and 4 play B, 5 plays C.
    setChain({{a, 3}, {b, 2, MPlayRangeListItem::kItemPauseAfterRepeats}, {empty, 1, 1}});

    EXPECT_EQ(track->getCount(IPlayOrder::kCountSteps), 6);
    EXPECT_EQ(track->getCount(IPlayOrder::kCountEvents), 3);
    EXPECT_EQ(track->getCount(7), 0);
    // A pausing item stops after its last pass: for B that is step 4, not step 3. The repeats are
    // the item's whole count, not what is left, so steps 3 and 4 both answer 2.
    struct StepCase
    {
        int32 step;
        double start, end;
        bool endless, stop;
        int32 repeats;
    };
    // Steps beyond the last are taken modulo the step count; an empty range
    // reaches the engine 0.25 s long.
    const StepCase steps[] = {
        {0, 0.0, 4.0, false, false, 3},   {2, 0.0, 4.0, false, false, 3},   {3, 10.0, 12.0, false, false, 2},
        {4, 10.0, 12.0, false, true, 2},  {5, 20.0, 20.25, true, false, 1}, {8, 0.0, 4.0, false, false, 3},
        {10, 10.0, 12.0, false, true, 2},
    };
    // Step 8 wraps to 8 mod 6 = 2, a pass of A; step 10 wraps to 4, the last pass of B, and so it
    // is a stop step again.
    for (const StepCase& c : steps)
    {
        // No expected time is negative, so a call that leaves an output unwritten fails here.
        double start = -1.0, end = -1.0;
        track->getStepRange(c.step, start, end);
        EXPECT_DOUBLE_EQ(start, c.start) << c.step;
        EXPECT_DOUBLE_EQ(end, c.end) << c.step;
        EXPECT_DOUBLE_EQ(track->getStepStart(c.step), c.start) << c.step;
        EXPECT_EQ(track->isEndlessStep(c.step), c.endless) << c.step;
        EXPECT_EQ(track->isStopStep(c.step), c.stop) << c.step;
        EXPECT_EQ(track->getStepRepeats(c.step), c.repeats) << c.step;
    }
    EXPECT_DOUBLE_EQ(track->getStepEnd(5), 20.0); // the plain end is not lengthened

    double start = -1.0, end = -1.0;
    track->getEventRange(2, start, end);
    EXPECT_DOUBLE_EQ(end - start, 0.25);
    // An index outside the three ranges still yields a usable range, 0 to 2 s. B is 2 s long too,
    // but the start of 0.0 shows that this is not B.
    track->getEventRange(-1, start, end);
    EXPECT_DOUBLE_EQ(start, 0.0);
    EXPECT_DOUBLE_EQ(end, 2.0);
    EXPECT_DOUBLE_EQ(track->getEventStart(-1), 0.0);
    EXPECT_DOUBLE_EQ(track->getEventEnd(-1), 2.0);
    EXPECT_DOUBLE_EQ(track->getEventEnd(3), 2.0);
    EXPECT_DOUBLE_EQ(track->getEventStart(1), 10.0);
    EXPECT_TRUE(track->isValidEvent(2));
    EXPECT_FALSE(track->isValidEvent(3));
    // 12 + 4 + 0 = 16 s: the empty range counts with its own length, not with the 0.25 s handed to
    // the engine, and its endless step adds nothing.
    EXPECT_DOUBLE_EQ(track->getChainDuration(), 3 * 4.0 + 2 * 2.0 + 0.0);
}

// A range exists here, but no chain item plays it: being active depends on the chain, not on the
// ranges.
TEST_F(ArrangerTrackTest, EmptyActiveChainIsInactiveAndTheEngineMapsNothing)
{
    addRange(u"A", 0.0, 4.0);
    EXPECT_FALSE(track->isActive());
    EXPECT_EQ(track->getCount(IPlayOrder::kCountSteps), 0);
    double start = -1.0, end = -1.0;
    track->getStepRange(0, start, end);
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(end, 0.0);
    // An engine can be had even for an empty chain; it then passes time through unchanged, 5.0 s
    // in and 5.0 s out.
    TPlayOrderTrackEngine* engine = chainEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->isMapping());
    EXPECT_DOUBLE_EQ(engine->toProjectTime(5.0, TTimeDomain::secondsDomain), 5.0);

    // No active chain at all: the same.
    track->setActiveChain(nullptr);
    EXPECT_FALSE(track->isActive());
    EXPECT_EQ(track->getCount(IPlayOrder::kCountSteps), 0);
    EXPECT_EQ(track->getChainDuration(), 0.0);
}

// getEngine answers for the track that enabled the engine; any other track gets null and must not
// be able to switch it off.
TEST_F(ArrangerTrackTest, EngineBelongsToTheTrackThatInstalledIt)
{
    EXPECT_EQ(track->getEngine(), nullptr);
    EXPECT_EQ(track->getChainPosition(), 0);
    track->enableEngine(true);
    TPlayOrderTrackEngine* engine = track->getEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(root->getIntOrZero(MPlayRangeTrackEvent::kPlayOrderOnId), 1);
    track->enableEngine(true); // already on: the same engine
    EXPECT_EQ(track->getEngine(), engine);

    // Another track's engine is not this track's.
    MPlayRangeTrackEvent other(root, u"Other");
    EXPECT_EQ(other.getEngine(), nullptr);
    // This track has installed nothing, so disabling it must leave the running engine in place.
    other.enableEngine(false);
    EXPECT_EQ(track->getEngine(), engine);

    track->enableEngine(false);
    EXPECT_EQ(track->getEngine(), nullptr);
    EXPECT_EQ(root->getIntOrZero(MPlayRangeTrackEvent::kPlayOrderOnId), 0);
}

// Both forms keep the ranges, the chains with items that play the node's own
// ranges, and which chain is active.
TEST_F(ArrangerTrackTest, StoredFormsKeepRangesChainsAndTheActiveChain)
{
    MPlayRangeEvent* a = addRange(u"A", 0.0, 4.0);
    MPlayRangeEvent* b = addRange(u"B", 10.0, 2.0);
    setChain({{a, 2}, {b, 1, MPlayRangeListItem::kItemRepeatForever}});
    auto* second = new MPlayOrderList(u"Second");
    second->append(new MPlayRangeListItem(b, 3));
    track->getChains().append(second);
    // The second chain is made active on purpose: a restore that lost the index would fall back to
    // the first chain, and the check would catch it.
    track->setActiveChain(second);

    // A failed ASSERT in here returns from the lambda alone; the test then still releases the
    // restored object and goes on to the other stored form.
    auto check = [](MPlayRangeTrackEvent* back)
    {
        ASSERT_EQ(back->countRanges(), 2);
        EXPECT_EQ(textOf(back->rangeAt(1)->getName()), u"B");
        ASSERT_EQ(back->getChains().count(), 2);
        auto* first = static_cast<MPlayOrderList*>(back->getChains().at(0));
        EXPECT_EQ(textOf(first->getName()), u"Arranger Chain 1");
        ASSERT_EQ(first->count(), 2);
        EXPECT_EQ(first->itemAt(1)->getItemFlags(), MPlayRangeListItem::kItemRepeatForever);
        EXPECT_EQ(back->getActiveChain(), back->getChains().at(1));
        // The items play the ranges of the node, not copies of them.
        EXPECT_EQ(first->itemAt(0)->getEvent(), back->rangeAt(0));
        // The second chain refers to B as well, so one restored range has to serve the items of
        // both chains.
        EXPECT_EQ(back->getActiveChain()->itemAt(0)->getEvent(), back->rangeAt(1));
    };
    {
        FMemoryStream stream;
        {
            FNewArchive writer(&stream, true);
            ASSERT_TRUE(writer.writeObject(track, true));
        }
        stream.rewind();
        FNewArchive reader(&stream, false);
        CmObject* back = reader.readObject("MPlayRangeTrackEvent", true);
        ASSERT_NE(back, nullptr);
        check(static_cast<MPlayRangeTrackEvent*>(back));
        back->releaseRef();
    }
    {
        FAttributes list;
        ASSERT_TRUE(track->storeAttributes(list));
        auto* back = new MPlayRangeTrackEvent;
        ASSERT_TRUE(back->restoreAttributes(list));
        check(back);
        back->releaseRef();
    }
}

TEST_F(ArrangerTrackTest, StoredActiveIndexMissingPicksTheFirstOutOfRangeNone)
{
    auto* second = new MPlayOrderList(u"Second");
    track->getChains().append(second);
    struct IndexCase
    {
        bool stored;
        int32 index;
        int32 expected; // -1: no active chain
    };
    // With two chains the valid indexes are 0 and 1. Index 2 is one past the end and gives no
    // active chain; it is not clamped to the last one.
    const IndexCase cases[] = {{false, 0, 0}, {true, 1, 1}, {true, 2, -1}, {true, -1, -1}};
    for (const IndexCase& c : cases)
    {
        FAttributes list;
        list.addListObject("PO ListBase", track->getChains().at(0), false);
        list.addListObject("PO ListBase", second, false);
        if (c.stored) list.setInt("PO ActiveList Index", c.index);
        auto* back = new MPlayRangeTrackEvent;
        back->restoreAttributes(list);
        ASSERT_EQ(back->getChains().count(), 2);
        CmObject* expected = c.expected >= 0 ? back->getChains().at(c.expected) : nullptr;
        EXPECT_EQ(back->getActiveChain(), expected) << c.index;
        back->releaseRef();
    }
}

// Removing the track while it plays in chain mode stops the transport,
// switches play order off and starts again; undoing brings play order back
// with a new engine at the start of step 0.
TEST_F(ArrangerTrackTest, RemovalWhilePlayingSwitchesPlayOrderOffAndUndoBack)
{
    // A begins at 2.0 s, not at 0, so that a locate to the start of step 0 can be told from one to
    // the start of the project.
    MPlayRangeEvent* a = addRange(u"A", 2.0, 4.0);
    MPlayRangeEvent* b = addRange(u"B", 10.0, 2.0);
    setChain({{a, 1}, {b, 1}});
    TPlayOrderTrackEngine* engine = chainEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 2.0);
    play();
    runIdle();
    runUntil(5.0);
    listener.events.clear();

    auto* remove = new MRemoveCommand(track, root->getChildNode());
    ASSERT_TRUE(MCommand::execute(remove, u"Delete", root));
    // The test gives up its reference here; the action history can still undo the command further
    // down.
    remove->releaseRef();
    EXPECT_EQ(track->getEngine(), nullptr);
    EXPECT_EQ(root->getIntOrZero(MPlayRangeTrackEvent::kPlayOrderOnId), 0);
    EXPECT_EQ(root->getPlayOrder(), nullptr);
    tick();
    EXPECT_EQ(listener.count("stop"), 1);
    EXPECT_EQ(listener.count("start"), 1);
    // The transport is left wanting to play: the removal interrupts playback but does not end it.
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);

    // Stopped: undoing locates to the start of step 0.
    transport->stop();
    tick();
    root->getActionHistory()->undo();
    // The engine is fetched again because the pointer from before the removal must not be used any
    // more: switching play order off gave that engine up.
    TPlayOrderTrackEngine* back = track->getEngine();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getMode(), TPlayOrderEngine::kModeChain);
    EXPECT_EQ(back->getCurrentStep(), 0);
    EXPECT_EQ(track->getChainPosition(), 0);
    EXPECT_EQ(root->getIntOrZero(MPlayRangeTrackEvent::kPlayOrderOnId), 1);
    tick();
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 2.0);
}
