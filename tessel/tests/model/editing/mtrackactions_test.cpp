// Range actions over the tracks of a project: which tracks are visited and
// edited, where a test-only walk and a failing real run stop, and that each
// action runs its own edit on every track it reaches.

#include "commands/commandtesting.h"

#include "model/automation/mautomationnode.h"
#include "model/automation/mparamevent.h"
#include "model/commands/mreplacecommand.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/mtrackactions.h"
#include "model/tracks/mtracklist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

using ActionSpans = std::vector<std::pair<double, double>>;

// Each pair holds start and end, not start and length: an event at 2.0 with length 2.0 reads {2.0,
// 4.0}. Sorting frees the expected lists from the order in which the node keeps its events.
ActionSpans actionSpansOf(MDataNode* node)
{
    ActionSpans all;
    for (int32 i = 0; i < node->count(); ++i)
    {
        MEvent* event = node->eventAt(i);
        all.push_back({event->getStart(), event->getStart() + event->getLength()});
    }
    std::sort(all.begin(), all.end());
    return all;
}

// Records the tracks offered and refuses the ones it is told to.
class RecordingTrackFilter : public MTrackFilter
{
public:
    bool accept(MEvent* track) override
    {
        // Noted before the refusal is looked up, so a refused track still shows in the list of
        // offered ones.
        offered.push_back(track);
        return std::find(refused.begin(), refused.end(), track) == refused.end();
    }
    std::vector<MEvent*> offered;
    std::vector<MEvent*> refused;
};

// A project whose tracks each hold the events given.
struct ActionProject
{
    // The batch is closed through a static call and belongs to no single project, so it is closed
    // at both ends of a test to keep one project's edits out of the next one's batch.
    ActionProject() { MReplaceCommand::finishBatch(); }
    ~ActionProject()
    {
        // Drops the reference each node got from new. This body runs before the members are
        // destroyed, so the tree with its tracks still stands here.
        for (MDataNode* node : nodes)
            node->releaseRef();
        MReplaceCommand::finishBatch();
    }
    // A copy would hold the same node pointers and release them a second time.
    ActionProject(const ActionProject&) = delete;
    ActionProject& operator=(const ActionProject&) = delete;

    // Without `into` the track goes to the top level. The insert is checked with EXPECT because
    // the ASSERT macros cannot be used in a function that returns a value; a failed insert is
    // reported and the work goes on.
    TestTrack* addTrack(const ActionSpans& events, MDataNode* into = nullptr)
    {
        auto* node = new MListNode(u"Track");
        nodes.push_back(node);
        auto* track = new TestTrack(node);
        EXPECT_TRUE(Tree::insert(into ? into : tree.top, track));
        // TimedEvent takes a length, so {3.0, 4.0} is inserted as start 3.0 with length 1.0.
        for (const auto& [start, end] : events)
            EXPECT_TRUE(Tree::insert(node, new TimedEvent(start, end - start)));
        return track;
    }

    CommandTree tree;
    std::vector<MDataNode*> nodes;
};

} // namespace

// In a test-only walk the two answers are separate: forEachTrack returns false because the walk
// was cut short, while action.result says that a track would change.
TEST(MTrackActions, TestOnlyStopsAtTheFirstTrackThatWouldChange)
{
    ActionProject p;
    TestTrack* before = p.addTrack({{0.0, 0.5}});
    TestTrack* changing = p.addTrack({{3.0, 4.0}});
    p.addTrack({{3.0, 4.0}});
    MCommandPreparer preparer(p.tree.root, nullptr, false);
    RecordingTrackFilter filter;
    // Time goes in at 1.0 and is 2.0 long. The first track ends at 0.5 and is passed over; the
    // second starts at 3.0 and would move, so the third is not even offered.
    MInsertTimeAction action(&preparer, 1.0, 2.0, true, &filter);
    EXPECT_FALSE(p.tree.root->forEachTrack(action, true, false));
    EXPECT_TRUE(action.result);
    EXPECT_EQ(filter.offered, (std::vector<MEvent*>{before, changing}));
    // Asking must leave nothing behind that a later perform or commit would carry out.
    EXPECT_TRUE(preparer.isEmpty());

    // Nothing after the span anywhere: the walk completes with false.
    ActionProject quiet;
    quiet.addTrack({{0.0, 0.5}});
    quiet.addTrack({});
    MInsertTimeAction asked(&preparer, 1.0, 2.0, true);
    EXPECT_TRUE(quiet.tree.root->forEachTrack(asked, true, false));
    EXPECT_FALSE(asked.result);
}

// Three tracks start with the same event, so a different outcome can come only from the lock or
// the refusal.
TEST(MTrackActions, ARealRunEditsEveryTrackButLockedAndRefusedOnes)
{
    ActionProject p;
    TestTrack* edited = p.addTrack({{3.0, 4.0}});
    TestTrack* locked = p.addTrack({{3.0, 4.0}});
    locked->setLockFlag(MEvent::kLocked, true);
    TestTrack* refused = p.addTrack({{3.0, 4.0}});
    // The automation of a locked track is still edited.
    auto* automation = new MAutomationNode(u"Automation");
    // The automation node is used again after its release below, so the track has to be holding a
    // reference of its own by then.
    locked->setAutomationNode(automation);
    automation->releaseRef();
    auto* laneNode = new MListNode(u"Lane");
    p.nodes.push_back(laneNode);
    auto* lane = new MAutomationTrackEvent(laneNode, nullptr);
    ASSERT_TRUE(Tree::insert(automation, lane));
    ASSERT_TRUE(Tree::insert(laneNode, new MParamEvent(3.0, 0.5f)));

    MCommandPreparer preparer(p.tree.root, nullptr, false);
    RecordingTrackFilter filter;
    filter.refused.push_back(refused);
    MInsertTimeAction action(&preparer, 1.0, 2.0, false, &filter);
    // Skipping a locked or refused track is no failure: the walk still completes with true.
    EXPECT_TRUE(p.tree.root->forEachTrack(action, true, false));
    EXPECT_TRUE(action.result);
    ASSERT_TRUE(preparer.performNow());
    // 3.0 plus the inserted 2.0 gives 5.0, and the length of 1.0 is kept.
    EXPECT_EQ(actionSpansOf(edited->getChildNode()), (ActionSpans{{5.0, 6.0}}));
    EXPECT_EQ(actionSpansOf(locked->getChildNode()), (ActionSpans{{3.0, 4.0}}));
    EXPECT_EQ(actionSpansOf(refused->getChildNode()), (ActionSpans{{3.0, 4.0}}));
    // The point moves; the curve holds its value across the inserted time.
    ASSERT_EQ(laneNode->count(), 3);
    // The inserted stretch runs from 1.0 to 3.0 and gets a point at both edges; the original point
    // moves from 3.0 to 5.0.
    EXPECT_EQ(laneNode->eventAt(0)->getStart(), 1.0);
    EXPECT_EQ(laneNode->eventAt(1)->getStart(), 3.0);
    EXPECT_EQ(laneNode->eventAt(2)->getStart(), 5.0);
}

TEST(MTrackActions, ARealRunStopsAtTheFirstTrackWhoseEditFails)
{
    ActionProject p;
    TestTrack* first = p.addTrack({{3.0, 4.0}});
    TestTrack* failing = p.addTrack({{3.0, 4.0}});
    // The lock is on the event, not on the track. A locked track would be skipped quietly, whereas
    // a position-locked event that has to move makes the edit of its track fail.
    failing->getChildNode()->eventAt(0)->setLockFlag(MEvent::kPositionLocked, true);
    TestTrack* last = p.addTrack({{3.0, 4.0}});
    MCommandPreparer preparer(p.tree.root, nullptr, false);
    MInsertTimeAction action(&preparer, 1.0, 2.0, false);
    // In a real run false means failure, and result is false with it; in a test-only run false
    // comes with a true result.
    EXPECT_FALSE(p.tree.root->forEachTrack(action, true, false));
    EXPECT_FALSE(action.result);
    ASSERT_TRUE(preparer.performNow());
    // What was prepared before the failure stays for the caller to decide on.
    EXPECT_EQ(actionSpansOf(first->getChildNode()), (ActionSpans{{5.0, 6.0}}));
    EXPECT_EQ(actionSpansOf(last->getChildNode()), (ActionSpans{{3.0, 4.0}}));
}

TEST(MTrackActions, EachActionRunsItsOwnEditOnTracksInsideFolders)
{
    struct Case
    {
        const char* label;
        // A plain function pointer is enough because the lambdas capture nothing. Each case needs
        // a factory, not a finished action, since the preparer exists only once the case's project
        // is built.
        std::unique_ptr<MTrackAction> (*make)(MCommandPreparer*);
        ActionSpans after;
    };
    // Every case works on an event from 1.0 to 5.0 with the span 2.0 to 3.0. Inserting pushes the
    // tail 2.0-5.0 to 3.0-6.0, deleting time pulls the tail 3.0-5.0 back to 2.0-4.0, deleting the
    // range leaves a gap, and splitting cuts at both edges and moves nothing.
    const Case cases[] = {
        {"insert time",
         [](MCommandPreparer* p) -> std::unique_ptr<MTrackAction>
         { return std::make_unique<MInsertTimeAction>(p, 2.0, 1.0, false); },
         {{1.0, 2.0}, {3.0, 6.0}}},
        {"delete time",
         [](MCommandPreparer* p) -> std::unique_ptr<MTrackAction>
         { return std::make_unique<MDeleteTimeAction>(p, 2.0, 1.0, false); },
         {{1.0, 2.0}, {2.0, 4.0}}},
        {"delete range",
         [](MCommandPreparer* p) -> std::unique_ptr<MTrackAction>
         { return std::make_unique<MDeleteRangeAction>(p, 2.0, 1.0, false); },
         {{1.0, 2.0}, {3.0, 5.0}}},
        {"split range",
         [](MCommandPreparer* p) -> std::unique_ptr<MTrackAction>
         { return std::make_unique<MSplitRangeAction>(p, 2.0, 1.0, false); },
         {{1.0, 2.0}, {2.0, 3.0}, {3.0, 5.0}}},
    };
    for (const Case& c : cases)
    {
        ActionProject p;
        TestTrack* plain = p.addTrack({{1.0, 5.0}});
        // A folder: its tracks are reached through its track list.
        auto* folderTracks = new MTrackList(u"Folder");
        p.nodes.push_back(folderTracks);
        // Built by hand because addTrack gives its track a plain list node, not a track list.
        auto* folder = new TestTrack(folderTracks);
        ASSERT_TRUE(Tree::insert(p.tree.top, folder));
        TestTrack* inner = p.addTrack({{1.0, 5.0}}, folderTracks);

        MCommandPreparer preparer(p.tree.root, nullptr, false);
        std::unique_ptr<MTrackAction> action = c.make(&preparer);
        EXPECT_TRUE(p.tree.root->forEachTrack(*action, true, false)) << c.label;
        EXPECT_TRUE(action->result) << c.label;
        ASSERT_TRUE(preparer.performNow());
        EXPECT_EQ(actionSpansOf(plain->getChildNode()), c.after) << c.label;
        EXPECT_EQ(actionSpansOf(inner->getChildNode()), c.after) << c.label;
        MReplaceCommand::finishBatch();
    }
}

// Uses commit where the other tests use performNow, so that the edit enters the history and can be
// undone.
TEST(MTrackActions, ACommittedRangeEditIsOneStepThatUndoesOnEveryTrack)
{
    ActionProject p;
    TestTrack* one = p.addTrack({{1.0, 5.0}, {6.0, 7.0}});
    TestTrack* two = p.addTrack({{0.0, 3.0}});
    MCommandPreparer preparer(p.tree.root, nullptr, false);
    MDeleteTimeAction action(&preparer, 2.0, 1.0, false);
    ASSERT_TRUE(p.tree.root->forEachTrack(action, true, false));
    ASSERT_TRUE(preparer.commit(u"Delete Time"));
    MReplaceCommand::finishBatch();
    // Two tracks were edited, yet there is one step to undo.
    EXPECT_EQ(p.tree.root->history->countUndo(), 1);
    // The span 2.0 to 3.0 goes: {1.0, 5.0} becomes two pieces that meet at 2.0, and {6.0, 7.0}
    // moves back by 1.0.
    EXPECT_EQ(actionSpansOf(one->getChildNode()), (ActionSpans{{1.0, 2.0}, {2.0, 4.0}, {5.0, 6.0}}));
    // This event ends exactly where the span ends, so no piece is left behind the cut.
    EXPECT_EQ(actionSpansOf(two->getChildNode()), (ActionSpans{{0.0, 2.0}}));

    ASSERT_TRUE(p.tree.root->history->undo());
    MReplaceCommand::finishBatch();
    // Undo has to join the two pieces into one event again, not just move them back.
    EXPECT_EQ(actionSpansOf(one->getChildNode()), (ActionSpans{{1.0, 5.0}, {6.0, 7.0}}));
    EXPECT_EQ(actionSpansOf(two->getChildNode()), (ActionSpans{{0.0, 3.0}}));

    ASSERT_TRUE(p.tree.root->history->redo());
    MReplaceCommand::finishBatch();
    EXPECT_EQ(actionSpansOf(one->getChildNode()), (ActionSpans{{1.0, 2.0}, {2.0, 4.0}, {5.0, 6.0}}));
    EXPECT_EQ(actionSpansOf(two->getChildNode()), (ActionSpans{{0.0, 2.0}}));
}
