// Range edits of one container: inserting time, deleting time, deleting a
// range, cropping and splitting, in linear and in musical tracks, and their
// test-only answers. Prepared commands are run straight from the preparer's
// macro and the track's events read back.

#include "commands/commandtesting.h"

#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/mpostcommands.h"
#include "model/commands/mreplacecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/editing/mtimerangepair.h"
#include "model/events/mvirtualgroup.h"
#include "model/tracks/mtracklist.h"
#include "support/tempotesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

using RangeSpans = std::vector<std::pair<double, double>>;

// An event whose copies cannot be made, so that it cannot be split.
class RangeUnsplittableEvent : public TimedEvent
{
    CM_DECLARE_CLASS_NO_RECORD(RangeUnsplittableEvent, TimedEvent)

    using TimedEvent::TimedEvent;
    RangeUnsplittableEvent(const RangeUnsplittableEvent& other) = default;
    // Answers null for every level, so an edit that needs a second piece of this event gets none.
    // The tests use it to see which edits then leave the event and which remove it.
    MEvent* duplicate(int32 /*level*/) override { return nullptr; }
};

// Edit methods of a folder that say every event below it is selected.
class RangeSelectingFolderMethods : public MEditMethods
{
public:
    // Ignores its arguments, so the answer does not depend on the event's own selected flag.
    bool isSelectedViaFolder(MEvent* /*owner*/, MEvent* /*event*/, MContext* /*context*/) override
    {
        return true;
    }
};

class RangeSelectingFolder : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(RangeSelectingFolder, TestTrack)

    using TestTrack::TestTrack;
    RangeSelectingFolder(const RangeSelectingFolder& other) = default;
    MEditMethods* getEditMethods() const override
    {
        // One instance serves every folder of this class. It holds no state, and being static it
        // outlives the folders that hand out its address.
        static RangeSelectingFolderMethods methods;
        return &methods;
    }
};

// One track in a project with a tempo change (120 bpm up to 2 s, 60 after),
// its node linear or musical, and a context of it.
struct RangeTrack
{
    explicit RangeTrack(bool musical = false)
    {
        // finishBatch() is static, so its state is shared by all tests. Calling it here and in the
        // destructor keeps a batch of one test from running into the next.
        MReplaceCommand::finishBatch();
        tree.root->tempo = tempo.tempoTrack();
        tree.root->signature = tempo.signatureTrack();
        // Done before any event is added, so the numbers given to add() are in the node's own
        // units from the start: seconds when linear, ticks when musical.
        if (musical) trackNode->setDomain(tempo.musical());
        EXPECT_TRUE(Tree::insert(tree.top, track));
        rootContext = new MContext(tree.root);
        context = new MContext(*rootContext, track);
    }
    ~RangeTrack()
    {
        // The track's context was built on the root context and is released first. The node's
        // reference from new is dropped here too, whereas the track itself was handed to the tree
        // and gets no release.
        context->releaseRef();
        rootContext->releaseRef();
        trackNode->releaseRef();
        MReplaceCommand::finishBatch();
    }
    // The destructor releases raw pointers, so a copied fixture would release them twice.
    RangeTrack(const RangeTrack&) = delete;
    RangeTrack& operator=(const RangeTrack&) = delete;

    // Takes a start and a length, while spans() reports start and end: add(1.0, 4.0) reads back as
    // 1..5. The template parameter lets a test put in an event class of its own. A test that looks
    // at an event after an edit has taken it out of the node must make sure that something still
    // holds a reference.
    template <class Event = TimedEvent>
    Event* add(double start, double length)
    {
        auto* event = new Event(start, length);
        EXPECT_TRUE(Tree::insert(trackNode, event));
        return event;
    }
    PointEvent* addPoint(double start)
    {
        auto* event = new PointEvent(start);
        EXPECT_TRUE(Tree::insert(trackNode, event));
        return event;
    }
    // Local (start, end) of every event, sorted.
    RangeSpans spans() const
    {
        // Sorting by start and then by end makes the result independent of the order inside the
        // node, so pieces with equal starts compare reliably. A point event shows up with equal
        // start and end.
        RangeSpans all;
        for (int32 i = 0; i < trackNode->count(); ++i)
        {
            MEvent* event = trackNode->eventAt(i);
            all.push_back({event->getStart(), event->getStart() + event->getLength()});
        }
        std::sort(all.begin(), all.end());
        return all;
    }
    // Turns start and length into start and end, tied to the track's context. The times are
    // seconds even for a musical track, as the insert time test with ticks shows.
    MTimeRangePair span(double start, double length) const { return {start, start + length, context}; }

    CommandTree tree;
    TempoMap tempo;
    // Members are initialised in the order they are declared, and the track takes the node, so the
    // node has to stay above it.
    MListNode* trackNode = new MListNode(u"Track");
    TestTrack* track = new TestTrack(trackNode);
    MContext* rootContext;
    MContext* context;
};

// Runs what was prepared, main commands and post commands in order.
void runRangePrepared(MCommandPreparer& preparer)
{
    // The main commands have to run first, since a post command closes gaps that exist only after
    // the removal. An empty preparer is not asked for its macro, and getPostMacro(false) may
    // answer null.
    if (!preparer.isEmpty()) MCommand::perform(preparer.getMacro());
    if (MMacroCommand* post = preparer.getPostMacro(false)) MCommand::perform(post);
}

// Lists the classes of the main commands in the order they would run. Post commands are left out,
// so a test about shuffle mode has to look at the post macro itself.
std::vector<std::string> rangeCommandClasses(MCommandPreparer& preparer)
{
    std::vector<std::string> names;
    if (preparer.isEmpty()) return names;
    MMacroCommand* macro = preparer.getMacro();
    for (int32 i = 0; i < macro->countCommands(); ++i)
        names.push_back(macro->commandAt(i)->className());
    return names;
}

MEditMethods& rangeMethods()
{
    return MEditMethods::getDefault();
}

} // namespace

TEST(MRangeEdits, ASpanWithoutLengthPreparesNothing)
{
    RangeTrack t;
    t.add(0.0, 4.0);
    // The last argument switches shuffle mode on or off. The event 0..4 contains position 1, so
    // the false answers below come from the length and not from a lack of events.
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    for (bool testOnly : {false, true})
        for (double length : {0.0, -1.0})
        {
            EXPECT_FALSE(rangeMethods().insertTime(&preparer, t.context, t.span(1.0, length), testOnly, false,
                                                   nullptr, 0));
            EXPECT_FALSE(
                rangeMethods().deleteTime(&preparer, t.context, 1.0, length, testOnly, false, nullptr, 0));
            EXPECT_FALSE(
                rangeMethods().deleteRange(&preparer, t.context, 1.0, length, testOnly, nullptr, false));
            EXPECT_FALSE(rangeMethods().cropRange(&preparer, t.context, 1.0, length, testOnly, nullptr));
        }
    // A split needs no length, but not a negative one.
    EXPECT_FALSE(rangeMethods().splitRange(&preparer, t.context, 1.0, -1.0, false, false, nullptr));
    EXPECT_TRUE(preparer.isEmpty());
}

TEST(MRangeEditsInsertTime, TestOnlyTellsWhetherAnEventWouldMoveAndPreparesNothing)
{
    struct Case
    {
        const char* label;
        RangeSpans events;
        bool answer;
    };
    // The span is 1..3. An event that ends exactly at 1.0 does not count as moving, while one that
    // merely reaches across 1.0 does.
    const Case cases[] = {
        {"all end before the start", {{0.0, 0.5}, {0.5, 1.0}}, false},
        {"one after the start", {{0.0, 0.5}, {3.0, 4.0}}, true},
        {"one across the start", {{0.5, 2.0}}, true},
        {"none", {}, false},
    };
    for (const Case& c : cases)
    {
        RangeTrack t;
        for (const auto& [start, end] : c.events)
            t.add(start, end - start);
        MCommandPreparer preparer(t.tree.root, nullptr, false);
        EXPECT_EQ(rangeMethods().insertTime(&preparer, t.context, t.span(1.0, 2.0), true, false, nullptr, 0),
                  c.answer)
            << c.label;
        EXPECT_TRUE(preparer.isEmpty()) << c.label;
    }
}

TEST(MRangeEditsInsertTime, LaterEventsMoveByTheSpanInTheTrackOwnUnits)
{
    // Two seconds inserted at 1 s; an event at 3 s moves to 5 s. In ticks the
    // span is 960 (1 s at 120 bpm) to 2400 (3 s, 60 bpm after 2 s): 1440.
    struct Case
    {
        bool musical;
        bool keepLocalDistance;
        double before;
        double after;
    };
    // Linear, the event moves from 3 to 3 + 2 = 5. Musical, it moves from 2400 to 2400 + 1440 =
    // 3840, which is at 6 s: 1920 ticks lie before the tempo change at 2 s and the other 1920 take
    // 4 s at 480 per second. The distance is therefore kept in ticks, not in seconds, and
    // keepLocalDistance makes no difference in these cases.
    const Case cases[] = {
        {false, false, 3.0, 5.0},
        {false, true, 3.0, 5.0},
        {true, false, 2400.0, 3840.0},
        {true, true, 2400.0, 3840.0},
    };
    for (const Case& c : cases)
    {
        RangeTrack t(c.musical);
        TimedEvent* early = t.add(0.0, c.musical ? 480.0 : 0.5);
        TimedEvent* later = t.add(c.before, c.musical ? 480.0 : 1.0);
        MCommandPreparer preparer(t.tree.root, nullptr, false);
        ASSERT_TRUE(rangeMethods().insertTime(&preparer, t.context, t.span(1.0, 2.0), false,
                                              c.keepLocalDistance, nullptr, 0));
        // One move command is enough. The early event ends at 0.5 s, before the span, and needs
        // none.
        EXPECT_EQ(rangeCommandClasses(preparer), std::vector<std::string>{"MMoveInsideCommand"});
        runRangePrepared(preparer);
        // Compared with a tolerance because the musical distance comes out of a conversion through
        // the tempo map.
        EXPECT_NEAR(later->getStart(), c.after, 1e-6) << c.musical << c.keepLocalDistance;
        EXPECT_EQ(early->getStart(), 0.0);
    }
}

TEST(MRangeEditsInsertTime, AnEventAcrossTheStartIsSplitAndItsTailMovedBehindTheSpan)
{
    RangeTrack t;
    // The event 0.5..1.5 is cut at 1.0. The head stays as 0.5..1.0 and the tail 1.0..1.5 moves by
    // 2 to 3.0..3.5.
    TimedEvent* across = t.add(0.5, 1.0);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    ASSERT_TRUE(rangeMethods().insertTime(&preparer, t.context, t.span(1.0, 2.0), false, false, nullptr, 0));
    // The split command also places the tail, so no move command follows it. This check must come
    // before the cast below, which relies on the class.
    ASSERT_EQ(rangeCommandClasses(preparer), std::vector<std::string>{"MSplitCommand"});
    EXPECT_TRUE(static_cast<MReplaceCommand*>(preparer.getMacro()->commandAt(0))->isStructural());
    // The split takes the original event out of its node. The extra reference keeps it alive so
    // that its parent can be checked afterwards.
    across->retain();
    runRangePrepared(preparer);
    EXPECT_EQ(t.spans(), (RangeSpans{{0.5, 1.0}, {3.0, 3.5}}));
    EXPECT_EQ(across->getParentNode(), nullptr);
    across->releaseRef();
}

TEST(MRangeEditsInsertTime, LocksStopTheEditAndAnUnsplittableEventStays)
{
    {
        // A locked event across the insert position stops the real edit and the test-only one
        // alike, so the test-only answer can be relied on to predict the edit here.
        RangeTrack t;
        t.add(0.5, 1.0)->setLockFlag(MEvent::kLocked, true);
        MCommandPreparer preparer(t.tree.root, nullptr, false);
        EXPECT_FALSE(
            rangeMethods().insertTime(&preparer, t.context, t.span(1.0, 2.0), false, false, nullptr, 0));
        EXPECT_FALSE(
            rangeMethods().insertTime(&preparer, t.context, t.span(1.0, 2.0), true, false, nullptr, 0));
    }
    {
        RangeTrack t;
        // This event lies wholly behind the insert position and would only have to move, so a
        // position lock is enough to stop the edit.
        t.add(3.0, 1.0)->setLockFlag(MEvent::kPositionLocked, true);
        MCommandPreparer preparer(t.tree.root, nullptr, false);
        EXPECT_FALSE(
            rangeMethods().insertTime(&preparer, t.context, t.span(1.0, 2.0), false, false, nullptr, 0));
    }
    {
        // Not even a split command: one without pieces would remove the event.
        RangeTrack t;
        t.add<RangeUnsplittableEvent>(0.5, 1.0);
        TimedEvent* later = t.add(4.0, 1.0);
        MCommandPreparer preparer(t.tree.root, nullptr, false);
        // The edit still succeeds for the later event, which goes from 4 to 6. The unsplittable
        // one keeps 0.5..1.5 although the insert position lies inside it.
        EXPECT_TRUE(
            rangeMethods().insertTime(&preparer, t.context, t.span(1.0, 2.0), false, false, nullptr, 0));
        EXPECT_EQ(rangeCommandClasses(preparer), std::vector<std::string>{"MMoveInsideCommand"});
        runRangePrepared(preparer);
        EXPECT_EQ(t.spans(), (RangeSpans{{0.5, 1.5}, {6.0, 7.0}}));
        EXPECT_EQ(later->getStart(), 6.0);
    }
}

TEST(MRangeEditsDeleteTime, TheMiddleOfAnEventGoesAndLaterEventsCloseUp)
{
    RangeTrack t;
    t.add(1.0, 4.0);
    t.add(6.0, 1.0);
    t.add(0.0, 0.5);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    // Deletes 2..3. The event 1..5 leaves 1..2 and 3..5, and the second piece closes up to 2..4.
    // The event 6..7 becomes 5..6, and 0..0.5 lies before the span and is not touched.
    ASSERT_TRUE(rangeMethods().deleteTime(&preparer, t.context, 2.0, 1.0, false, false, nullptr, 0));
    runRangePrepared(preparer);
    // The head stays, the tail moves to the span's start, the later event by the length.
    EXPECT_EQ(t.spans(), (RangeSpans{{0.0, 0.5}, {1.0, 2.0}, {2.0, 4.0}, {5.0, 6.0}}));
}

TEST(MRangeEditsDeleteTime, EventsReachingIntoTheSpanLoseThatPartAndFixedEventsStay)
{
    RangeTrack t;
    t.add(1.0, 1.5); // ends inside the span
    t.add(2.5, 2.0); // begins inside the span
    TimedEvent* fixed = t.add(5.0, 1.0);
    // An event that may not be removed does not close up either: it stays at 5..6 instead of
    // moving to 4..5.
    fixed->setRemovable(false);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    // The test-only call answers without preparing anything, which is why the same preparer can
    // serve the real edit right after it.
    EXPECT_TRUE(rangeMethods().deleteTime(&preparer, t.context, 2.0, 1.0, true, false, nullptr, 0));
    EXPECT_TRUE(preparer.isEmpty());
    ASSERT_TRUE(rangeMethods().deleteTime(&preparer, t.context, 2.0, 1.0, false, false, nullptr, 0));
    runRangePrepared(preparer);
    // The event 1..2.5 loses its end and becomes 1..2. The event 2.5..4.5 loses its first half
    // second, and the remaining 3..4.5 closes up by 1 to 2..3.5.
    EXPECT_EQ(t.spans(), (RangeSpans{{1.0, 2.0}, {2.0, 3.5}, {5.0, 6.0}}));
}

TEST(MRangeEditsDeleteRange, TheMiddleOfAnEventGoesAndAGapStays)
{
    RangeTrack t;
    t.add(1.0, 4.0);
    t.add(6.0, 1.0);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    // Deletes 2..3 without closing up: 1..5 leaves 1..2 and 3..5, and 6..7 stays where it is.
    // Without shuffle mode there is no post macro at all.
    ASSERT_TRUE(rangeMethods().deleteRange(&preparer, t.context, 2.0, 1.0, false, nullptr, false));
    EXPECT_EQ(preparer.getPostMacro(false), nullptr);
    runRangePrepared(preparer);
    EXPECT_EQ(t.spans(), (RangeSpans{{1.0, 2.0}, {3.0, 5.0}, {6.0, 7.0}}));
}

TEST(MRangeEditsDeleteRange, InShuffleModeOnePostCommandClosesTheGapAndShuffleIsRestored)
{
    RangeTrack t;
    t.add(1.0, 4.0);
    MCommandPreparer preparer(t.tree.root, nullptr, true);
    ASSERT_TRUE(rangeMethods().deleteRange(&preparer, t.context, 2.0, 1.0, false, nullptr, false));
    // The replace command is prepared as a plain edit, yet the preparer must come back in shuffle
    // mode, or later edits prepared with it would leave gaps.
    EXPECT_TRUE(preparer.isShuffle());
    MMacroCommand* post = preparer.getPostMacro(false);
    ASSERT_NE(post, nullptr);
    ASSERT_EQ(post->countCommands(), 1);
    ASSERT_TRUE(post->commandAt(0)->isA("MShuffleMoveVCommand"));
    // The post command works on a node, not on single events. The class check above has to come
    // first because the cast itself tests nothing.
    EXPECT_EQ(static_cast<MShuffleMoveVCommand*>(post->commandAt(0))->getNode(), t.trackNode);
    // The removal itself is no shuffle edit.
    EXPECT_EQ(rangeCommandClasses(preparer), std::vector<std::string>{"MReplaceCommand"});
}

TEST(MRangeEditsDeleteRange, TestOnlyAndTheEventsThatAreLeftAlone)
{
    RangeTrack t;
    t.add(0.0, 1.0);
    t.add(4.0, 1.0);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    // Nothing in [2, 3): false; touching the span's start is not inside it.
    EXPECT_FALSE(rangeMethods().deleteRange(&preparer, t.context, 1.0, 2.0, true, nullptr, false));
    // Lies in the span from 1.5 on, but is passed over for as long as it is recording.
    TimedEvent* recording = t.add(1.5, 2.0);
    recording->setRecording(true);
    EXPECT_FALSE(rangeMethods().deleteRange(&preparer, t.context, 1.0, 2.0, true, nullptr, false));
    // Reaches into the span from 0.5 to 1.5, so it alone decides the two answers below, which
    // differ only in the last argument.
    TimedEvent* positionLocked = t.add(0.5, 1.0);
    positionLocked->setLockFlag(MEvent::kPositionLocked, true);
    // Forced, position-locked events are skipped; otherwise it is removable.
    EXPECT_FALSE(rangeMethods().deleteRange(&preparer, t.context, 1.0, 2.0, true, nullptr, true));
    EXPECT_TRUE(rangeMethods().deleteRange(&preparer, t.context, 1.0, 2.0, true, nullptr, false));
    EXPECT_TRUE(preparer.isEmpty());
    recording->setRecording(false);
}

TEST(MRangeEditsDeleteRange, AnEventThatCannotBeSplitStaysWhole)
{
    RangeTrack t;
    t.add<RangeUnsplittableEvent>(1.0, 4.0);
    t.add<RangeUnsplittableEvent>(2.5, 2.0);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    // The answer is true although nothing gets prepared: events were found in the span, but
    // neither could be cut. A caller has to ask isEmpty() to learn whether there is anything to
    // run.
    ASSERT_TRUE(rangeMethods().deleteRange(&preparer, t.context, 2.0, 1.0, false, nullptr, false));
    EXPECT_TRUE(preparer.isEmpty());
    EXPECT_EQ(t.spans(), (RangeSpans{{1.0, 5.0}, {2.5, 4.5}}));
}

TEST(MRangeEditsDeleteRange, PointEventsOnEitherEndGoAndTheShuffleGapCloses)
{
    RangeTrack t;
    t.add(1.0, 4.0);
    t.addPoint(2.0);
    t.addPoint(3.0);
    t.addPoint(3.5);
    t.add(2.2, 0.5);
    // The span is 2..3 in shuffle mode. Points on both edges are removed, even the one exactly at
    // 3.0, and so is 2.2..2.7 inside it.
    MCommandPreparer preparer(t.tree.root, nullptr, true);
    ASSERT_TRUE(rangeMethods().deleteRange(&preparer, t.context, 2.0, 1.0, false, nullptr, false));
    // performNow() has to run the post command as well. Without it the tail would stay at 3..5 and
    // the last point at 3.5.
    ASSERT_TRUE(preparer.performNow());
    // Head and tail of the long event closed up; the point after the span
    // moved with it.
    EXPECT_EQ(t.spans(), (RangeSpans{{1.0, 2.0}, {2.0, 4.0}, {2.5, 2.5}}));
}

TEST(MRangeEditsDeleteTime, EventsInsideTheSpanAreRemoved)
{
    RangeTrack t;
    t.add(2.2, 0.5);
    t.addPoint(2.0);
    t.add(4.0, 1.0);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    // Closing up is part of deleting time and does not need shuffle mode: 4..5 becomes 3..4, and
    // both events inside 2..3 are gone.
    ASSERT_TRUE(rangeMethods().deleteTime(&preparer, t.context, 2.0, 1.0, false, false, nullptr, 0));
    ASSERT_TRUE(preparer.performNow());
    EXPECT_EQ(t.spans(), (RangeSpans{{3.0, 4.0}}));
}

TEST(MRangeEditsCrop, EventsAreCutBackToTheSpanAndNoneIsRemoved)
{
    RangeTrack t;
    t.add(0.0, 1.0); // wholly before
    t.add(1.0, 2.0); // across the start
    t.add(2.5, 1.0); // inside
    t.add(3.5, 2.0); // across the end
    t.add(1.5, 4.0); // over both ends
    t.add(6.0, 1.0); // after
    TimedEvent* sizeLocked = t.add(1.2, 4.0);
    sizeLocked->setLockFlag(MEvent::kSizeLocked, true);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    // Crops to 2..4. The event 1..3 becomes 2..3, 3.5..5.5 becomes 3.5..4, and 1.5..5.5 becomes
    // 2..4. Events wholly outside stay as they are instead of being removed, and the size lock
    // keeps 1.2..5.2 whole.
    ASSERT_TRUE(rangeMethods().cropRange(&preparer, t.context, 2.0, 2.0, false, nullptr));
    ASSERT_TRUE(preparer.performNow());
    EXPECT_EQ(
        t.spans(),
        (RangeSpans{{0.0, 1.0}, {1.2, 5.2}, {2.0, 3.0}, {2.0, 4.0}, {2.5, 3.5}, {3.5, 4.0}, {6.0, 7.0}}));
}

TEST(MRangeEditsCrop, TestOnlyCountsTouchingEvents)
{
    struct Case
    {
        const char* label;
        double start;
        double length;
        bool answer;
    };
    // The two edges of 2..4 count differently: an event that ends exactly at 2.0 is reported, one
    // that begins exactly at 4.0 is not.
    const Case cases[] = {
        {"ends on the span start", 0.0, 2.0, true},
        {"before the span", 0.0, 1.0, false},
        {"inside", 2.5, 0.5, true},
        {"begins on the span end", 4.0, 1.0, false},
    };
    for (const Case& c : cases)
    {
        RangeTrack t;
        t.add(c.start, c.length);
        MCommandPreparer preparer(t.tree.root, nullptr, false);
        EXPECT_EQ(rangeMethods().cropRange(&preparer, t.context, 2.0, 2.0, true, nullptr), c.answer)
            << c.label;
        EXPECT_TRUE(preparer.isEmpty()) << c.label;
    }
}

TEST(MRangeEditsSplit, AtOnePositionOnlyEventsStrictlyContainingItAreSplit)
{
    RangeTrack t;
    t.add(1.0, 2.0); // contains 2
    t.add(2.0, 1.0); // begins there
    t.add(0.0, 2.0); // ends there
    t.addPoint(2.0);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    // A length of 0 means one cut at 2.0. Events that merely begin or end there are not cut, since
    // that would leave an empty piece.
    ASSERT_TRUE(rangeMethods().splitRange(&preparer, t.context, 2.0, 0.0, false, false, nullptr));
    EXPECT_EQ(rangeCommandClasses(preparer), std::vector<std::string>{"MSplitCommand"});
    ASSERT_TRUE(preparer.performNow());
    // Only 1..3 was cut. One of the two 2..3 spans is its right piece, the other is the event that
    // began at 2.0 all along.
    EXPECT_EQ(t.spans(), (RangeSpans{{0.0, 2.0}, {1.0, 2.0}, {2.0, 2.0}, {2.0, 3.0}, {2.0, 3.0}}));
}

TEST(MRangeEditsSplit, ASpanCutsAtBothEdgesAndLocksAndPointsAreLeft)
{
    RangeTrack t;
    t.add(1.0, 4.0); // over both edges: three pieces
    t.add(3.5, 1.0); // across the end
    t.add(1.0, 1.5)->setLockFlag(MEvent::kLocked, true);
    t.addPoint(4.0);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    EXPECT_TRUE(rangeMethods().splitRange(&preparer, t.context, 2.0, 2.0, true, false, nullptr));
    EXPECT_TRUE(preparer.isEmpty());
    // Cuts at 2.0 and 4.0. The event 1..5 becomes 1..2, 2..4 and 4..5, and 3.5..4.5 becomes two
    // pieces. The locked 1..2.5 stays whole although 2.0 lies inside it, and with the point that
    // makes seven spans.
    ASSERT_TRUE(rangeMethods().splitRange(&preparer, t.context, 2.0, 2.0, false, false, nullptr));
    ASSERT_TRUE(preparer.performNow());
    EXPECT_EQ(
        t.spans(),
        (RangeSpans{{1.0, 2.0}, {1.0, 2.5}, {2.0, 4.0}, {3.5, 4.0}, {4.0, 4.0}, {4.0, 4.5}, {4.0, 5.0}}));
}

TEST(MRangeEditsSplit, SelectedOnlyLeavesUnselectedEvents)
{
    RangeTrack t;
    TimedEvent* chosen = t.add(1.0, 2.0);
    chosen->setSelected(true);
    t.add(1.5, 2.0);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    // The second flag limits the split to selected events. The event 1.5..3.5 also contains 2.0
    // but is not selected, so it stays whole.
    ASSERT_TRUE(rangeMethods().splitRange(&preparer, t.context, 2.0, 0.0, false, true, nullptr));
    ASSERT_TRUE(preparer.performNow());
    EXPECT_EQ(t.spans(), (RangeSpans{{1.0, 2.0}, {1.5, 3.5}, {2.0, 3.0}}));
}

// Only one member is selected, but cutting it alone would leave its group half cut. The other
// member is therefore split at the same position, 1.5..2.5 into 1.5..2 and 2..2.5, even though the
// call asks for selected events only.
TEST(MRangeEditsSplit, UnselectedMembersOfACutGroupAreCutWithIt)
{
    RangeTrack t;
    TimedEvent* cut = t.add(1.0, 2.0);
    cut->setSelected(true);
    TimedEvent* member = t.add(1.5, 1.0);
    TimedEvent* loose = t.add(1.2, 2.0);
    MVirtualGroupEvent* group = t.tree.root->createVirtualGroup(u"group");
    ASSERT_TRUE(group->getGroup()->insertEvent(cut));
    ASSERT_TRUE(group->getGroup()->insertEvent(member));
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    ASSERT_TRUE(rangeMethods().splitRange(&preparer, t.context, 2.0, 0.0, false, true, nullptr));
    // One split command for each member of the group, and none for the loose event.
    EXPECT_EQ(rangeCommandClasses(preparer), (std::vector<std::string>{"MSplitCommand", "MSplitCommand"}));
    ASSERT_TRUE(preparer.commit(u"Split"));
    MReplaceCommand::finishBatch();
    // The unselected event outside the group stays whole.
    EXPECT_EQ(t.spans(), (RangeSpans{{1.0, 2.0}, {1.2, 3.2}, {1.5, 2.0}, {2.0, 2.5}, {2.0, 3.0}}));
    EXPECT_EQ(loose->getParentNode(), t.trackNode);
    // Left pieces in one group, right pieces in another.
    std::vector<MVirtualGroupEvent*> leftGroups;
    std::vector<MVirtualGroupEvent*> rightGroups;
    for (int32 i = 0; i < t.trackNode->count(); ++i)
    {
        MEvent* piece = t.trackNode->eventAt(i);
        if (piece == loose) continue;
        (piece->getStart() < 2.0 ? leftGroups : rightGroups)
            .push_back(t.tree.root->findVirtualGroupOf(piece));
    }
    // Both sizes are asserted first because the checks below index into the vectors.
    ASSERT_EQ(leftGroups.size(), 2u);
    ASSERT_EQ(rightGroups.size(), 2u);
    // Two ungrouped pieces would both give null and compare equal, so null has to be ruled out
    // before the comparison.
    EXPECT_NE(leftGroups[0], nullptr);
    EXPECT_EQ(leftGroups[0], leftGroups[1]);
    EXPECT_NE(rightGroups[0], nullptr);
    EXPECT_EQ(rightGroups[0], rightGroups[1]);
    EXPECT_NE(leftGroups[0], rightGroups[0]);
}

// The event is not selected itself, so with a plain folder the split leaves it alone. The folder's
// edit methods can only be found through the chain of contexts, which therefore runs from the root
// through the folder to the track.
TEST(MRangeEditsSplit, AFolderAboveTheTrackCanSelectItsEvents)
{
    for (bool selecting : {true, false})
    {
        Tree tree;
        auto* folderTracks = new MTrackList(u"Folder");
        TestTrack* folder = selecting ? new RangeSelectingFolder(folderTracks) : new TestTrack(folderTracks);
        ASSERT_TRUE(Tree::insert(tree.top, folder));
        auto* trackNode = new MListNode(u"Track");
        ASSERT_TRUE(Tree::insert(folderTracks, new TestTrack(trackNode)));
        ASSERT_TRUE(Tree::insert(trackNode, new TimedEvent(1.0, 2.0)));
        MContext root(tree.root);
        MContext inFolder(root, folder);
        MContext inTrack(inFolder, folderTracks->eventAt(0));

        MCommandPreparer preparer(tree.root, nullptr, false);
        // Answers true for both folders, so only isEmpty() tells whether the event was taken as
        // selected.
        ASSERT_TRUE(rangeMethods().splitRange(&preparer, &inTrack, 2.0, 0.0, false, true, nullptr));
        EXPECT_EQ(preparer.isEmpty(), !selecting) << selecting;
        folderTracks->releaseRef();
        trackNode->releaseRef();
    }
}

TEST(MRangeEditsDeleteTime, AnEventReachingIntoTheSpanThatCannotBeSplitGoes)
{
    // Unlike a deleted range, deleted time cannot leave it where it was.
    RangeTrack t;
    t.add<RangeUnsplittableEvent>(1.0, 4.0);
    t.add<RangeUnsplittableEvent>(2.5, 2.0);
    t.add(6.0, 1.0);
    MCommandPreparer preparer(t.tree.root, nullptr, false);
    // Compare the deleted range with the same two events, where both stay whole. Here 1..5 and
    // 2.5..4.5 are removed entirely, and 6..7 still closes up to 5..6.
    ASSERT_TRUE(rangeMethods().deleteTime(&preparer, t.context, 2.0, 1.0, false, false, nullptr, 0));
    ASSERT_TRUE(preparer.performNow());
    EXPECT_EQ(t.spans(), (RangeSpans{{5.0, 6.0}}));
}

TEST(MRangeEditsGroups, PiecesOfGroupedEventsKeepTheirSideTogetherAndUndoRestoresTheGroup)
{
    struct Case
    {
        const char* edit;
        bool deleteTime;
        RangeSpans heads;
        RangeSpans tails;
    };
    // The events 1..5 and 1.5..4 lose 2..3. What remains behind the span is 3..5 and 3..4.
    // Deleting time moves both back by 1, deleting a range leaves them there. The heads are the
    // same either way.
    const Case cases[] = {
        {"delete time", true, {{1.0, 2.0}, {1.5, 2.0}}, {{2.0, 3.0}, {2.0, 4.0}}},
        {"delete range", false, {{1.0, 2.0}, {1.5, 2.0}}, {{3.0, 4.0}, {3.0, 5.0}}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.edit);
        RangeTrack t;
        TimedEvent* first = t.add(1.0, 4.0);
        TimedEvent* second = t.add(1.5, 2.5);
        MVirtualGroupEvent* group = t.tree.root->createVirtualGroup(u"group");
        ASSERT_TRUE(group->getGroup()->insertEvent(first));
        ASSERT_TRUE(group->getGroup()->insertEvent(second));

        MCommandPreparer preparer(t.tree.root, nullptr, false);
        ASSERT_TRUE(test.deleteTime
                        ? rangeMethods().deleteTime(&preparer, t.context, 2.0, 1.0, false, false, nullptr, 0)
                        : rangeMethods().deleteRange(&preparer, t.context, 2.0, 1.0, false, nullptr, false));
        // Kept so that the same macro can be undone further down. The preparer stays in scope
        // until then.
        MMacroCommand* macro = preparer.getMacro();
        runRangePrepared(preparer);
        MReplaceCommand::finishBatch();

        RangeSpans heads;
        RangeSpans tails;
        std::vector<MVirtualGroupEvent*> headGroups;
        std::vector<MVirtualGroupEvent*> tailGroups;
        for (int32 i = 0; i < t.trackNode->count(); ++i)
        {
            MEvent* piece = t.trackNode->eventAt(i);
            // Works for both edits, since tails start at 2.0 after deleting time and at 3.0 after
            // deleting a range.
            const bool head = piece->getStart() < 2.0;
            (head ? heads : tails).push_back({piece->getStart(), piece->getStart() + piece->getLength()});
            (head ? headGroups : tailGroups).push_back(t.tree.root->findVirtualGroupOf(piece));
        }
        std::sort(heads.begin(), heads.end());
        std::sort(tails.begin(), tails.end());
        EXPECT_EQ(heads, test.heads);
        EXPECT_EQ(tails, test.tails);
        ASSERT_EQ(headGroups.size(), 2u);
        ASSERT_EQ(tailGroups.size(), 2u);
        EXPECT_NE(headGroups[0], nullptr);
        EXPECT_EQ(headGroups[0], headGroups[1]);
        EXPECT_NE(tailGroups[0], nullptr);
        EXPECT_EQ(tailGroups[0], tailGroups[1]);
        EXPECT_NE(headGroups[0], tailGroups[0]);
        // The original has left the group; its pieces are grouped in its place.
        EXPECT_EQ(t.tree.root->findVirtualGroupOf(first), nullptr);

        // Undo has to bring back the original events in the very same group object, not in a new
        // one with equal contents. The count of 2 shows that no piece is left behind in it.
        MCommand::performUndo(macro);
        MReplaceCommand::finishBatch();
        EXPECT_EQ(t.spans(), (RangeSpans{{1.0, 5.0}, {1.5, 4.0}}));
        EXPECT_EQ(t.tree.root->findVirtualGroupOf(first), group);
        EXPECT_EQ(t.tree.root->findVirtualGroupOf(second), group);
        EXPECT_EQ(group->getGroup()->count(), 2);
    }
}
