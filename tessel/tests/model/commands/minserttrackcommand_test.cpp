// The track commands: inserting at an index, removing and putting back at the
// old place, moving and moving back, renumbering, attaching to the engine,
// and refusing a node that is no track list.

#include "commands/commandtesting.h"

#include "base/messages/fmessenger.h"
#include "model/commands/minserttrackcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/tracks/mtracklist.h"

#include <gtest/gtest.h>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

// A track named after its content node that counts its attachments.
class CountedTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(CountedTrack, TestTrack)

    explicit CountedTrack(const char16* name) : TestTrack(new MListNode(name))
    {
        // The base class has its own hold on the node by now, so the reference from creating it is
        // given up and the node lives as long as the track.
        getChildNode()->releaseRef();
    }
    CountedTrack(const CountedTrack& other) = default;
    ~CountedTrack() override
    {
        // A track attached in an active project can still have messages waiting. They are
        // cancelled before the object goes, or they would be delivered to a destroyed track; the
        // messenger itself may not exist.
        if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    }

    // Called when a track enters the active project, so the counter shows how often a command
    // attached it.
    bool refreshContent() override
    {
        ++attached;
        return true;
    }
    // The counterpart, called when the track leaves the active project.
    bool invalidateContexts() override
    {
        ++detached;
        return true;
    }

    int attached = 0;
    int detached = 0;
};

// A project whose track list holds the tracks named by the letters given.
struct TrackProject
{
    // The track list takes the place of the root's original child node, so the commands work on a
    // real track list under the same root. One track is made for each letter, in order.
    explicit TrackProject(const char* names = "ABC")
    {
        tree.root->setChildNode(tracks);
        tracks->setRoot(tree.root);
        for (const char* c = names; *c; ++c)
            add(tracks, *c);
        // Changed nodes wait in the queue, so their change bits can be read.
        tree.root->queues = true;
    }
    ~TrackProject()
    {
        tracks->releaseRef();
        // Puts back the child node that the constructor replaced before the tree itself is
        // destroyed.
        tree.root->setChildNode(tree.top);
    }

    // The list takes over the new track's first reference. The returned pointer is borrowed, and a
    // test that needs the track after its removal must retain it.
    CountedTrack* add(MTrackList* list, char name)
    {
        const char16 text[2] = {static_cast<char16>(name), 0};
        auto* track = new CountedTrack(text);
        MAccessor* accessor = list->createAccessor(MAccessor::kWrite);
        accessor->insert(track);
        accessor->releaseRef();
        return track;
    }

    CountedTrack* at(int32 index) const { return static_cast<CountedTrack*>(tracks->eventAt(index)); }

    // Reduces a list to the first letter of each name, so an order can be compared as a short
    // string. Without an argument it reads the project's own list.
    std::string order(MDataNode* list = nullptr) const
    {
        std::string names;
        MDataNode* walked = list ? list : tracks;
        for (int32 i = 0; i < walked->count(); ++i)
            names += static_cast<char>(walked->eventAt(i)->getName()[0]);
        return names;
    }

    CommandTree tree;
    MTrackList* tracks = new MTrackList(u"Tracks");
};

// An index of 0 to 2 puts the new track before the one now there: 1 turns "ABC" into "ADBC". An
// index equal to the count, beyond it or negative appends.
TEST(MInsertTrackCommandRun, InsertsBeforeTheTrackAtTheIndexOrAppends)
{
    struct Case
    {
        int32 index;
        const char* order;
    };
    const Case cases[] = {{0, "DABC"}, {1, "ADBC"}, {2, "ABDC"}, {3, "ABCD"}, {9, "ABCD"}, {-1, "ABCD"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        TrackProject p;
        auto* track = new CountedTrack(u"D");
        auto* command = new MInsertTrackCommand(track, p.tracks, c.index);
        ASSERT_TRUE(MCommand::execute(command, nullptr, p.tree.root));
        command->releaseRef();
        EXPECT_EQ(p.order(), c.order);
        EXPECT_EQ(p.tree.root->renumbered, 1);
        p.tree.root->history->undo();
        EXPECT_EQ(p.order(), "ABC");
        p.tree.root->history->redo();
        EXPECT_EQ(p.order(), c.order);
        // The undo and the redo together add one renumbering to the one from the first run.
        EXPECT_EQ(p.tree.root->renumbered, 2);
    }
}

// The renaming happens once although the command is performed twice, and it does not depend on the
// project being active. Attachments do: two for the two runs and one detachment for the undo
// between them.
TEST(MInsertTrackCommandRun, AUniqueNameOnceAndAttachmentOnlyInTheActiveProject)
{
    for (const bool active : {false, true})
    {
        SCOPED_TRACE(active);
        TrackProject p;
        p.tree.root->active = active;
        auto* track = new CountedTrack(u"A");
        track->retain();
        auto* command = new MInsertTrackCommand(track, p.tracks, 0);
        command->setFlags(MInsertTrackCommand::kUniqueName);
        MCommand::perform(command);
        MCommand::undoIfDone(command);
        MCommand::perform(command);
        EXPECT_EQ(p.tree.root->renamed, 1);
        EXPECT_EQ(track->getChildNode()->getName(), u"A 02");
        EXPECT_EQ(track->attached, active ? 2 : 0);
        EXPECT_EQ(track->detached, active ? 1 : 0);
        FMessenger* messenger = FMessenger::instance();
        ASSERT_NE(messenger, nullptr);
        // Attaching leaves messages for the track waiting in the messenger; in an inactive project
        // there are none.
        EXPECT_EQ(messenger->hasMessages(track), active);
        command->releaseRef();
        track->releaseRef();
    }
}

// A wrong kind of node counts as a failure, not just as a command with nothing to undo. The macro
// then takes back the step that already ran, answers false and is marked as failed itself.
TEST(MInsertTrackCommandRun, ANodeThatIsNoTrackListFailsTheEnclosingMacro)
{
    TrackProject p;
    auto* plain = new MListNode(u"plain");
    plain->setRoot(p.tree.root);
    Journal journal;
    int value = 0;
    auto* macro = new MMacroCommand;
    macro->add(new StepCommand("before", &journal, &value));
    auto* track = new CountedTrack(u"X");
    track->retain();
    auto* insert = new MInsertTrackCommand(track, plain, 0);
    // The macro takes over the first reference when the command is added. This second one lets the
    // test read the command's state and release it after the macro is gone.
    insert->retain();
    macro->add(insert);

    EXPECT_FALSE(MCommand::execute(macro, nullptr, p.tree.root));
    EXPECT_TRUE(insert->hasFailed());
    EXPECT_FALSE(insert->isUndoable());
    EXPECT_TRUE(macro->hasFailed());
    EXPECT_EQ(journal, (Journal{"do before", "undo before"}));
    EXPECT_EQ(plain->count(), 0);
    EXPECT_EQ(track->getParentNode(), nullptr);
    macro->releaseRef();
    insert->releaseRef();
    // The command that never inserted gave its reference back.
    EXPECT_EQ(track->getRefCount(), 1);
    track->releaseRef();
    plain->releaseRef();
}

// The command learns the index when it runs, so it is -1 before and the track's real place
// afterwards. Undo depends on that value to restore "ABC" for the first, middle and last track
// alike.
TEST(MRemoveTrackCommandRun, UndoPutsTheTrackBackAtItsPlace)
{
    struct Case
    {
        int32 index;
        const char* removed;
    };
    const Case cases[] = {{0, "BC"}, {1, "AC"}, {2, "AB"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        TrackProject p;
        CountedTrack* track = p.at(c.index);
        auto* command = new MRemoveTrackCommand(track, p.tracks);
        EXPECT_EQ(command->getIndex(), -1);
        ASSERT_TRUE(MCommand::execute(command, nullptr, p.tree.root));
        EXPECT_EQ(command->getIndex(), c.index);
        EXPECT_EQ(p.order(), c.removed);
        EXPECT_TRUE(p.tracks->getFlags() & MDataNode::kChangeMembers);
        p.tree.root->history->undo();
        EXPECT_EQ(p.order(), "ABC");
        EXPECT_EQ(p.at(c.index), track);
        EXPECT_EQ(p.tree.root->renumbered, 1);
        command->releaseRef();
    }
}

// The list's reference passes to the command on removal: with the test's own the count stays at 2,
// and releasing the command makes it 1.
TEST(MRemoveTrackCommandRun, HoldsTheTrackOnlyWhileItIsRemovedAndDetachesIt)
{
    TrackProject p;
    p.tree.root->active = true;
    CountedTrack* track = p.at(1);
    track->retain();
    auto* command = new MRemoveTrackCommand(track, p.tracks);
    MCommand::perform(command);
    EXPECT_EQ(track->detached, 1);
    EXPECT_EQ(track->getRefCount(), 2);
    command->releaseRef();
    EXPECT_EQ(track->getRefCount(), 1);

    // Not in the list: neither undoable nor holding anything.
    auto* again = new MRemoveTrackCommand(track, p.tracks);
    MCommand::perform(again);
    EXPECT_FALSE(again->isUndoable());
    EXPECT_FALSE(again->getFlags() & MCommand::kCommandOwnsObjects);
    again->releaseRef();
    EXPECT_EQ(track->getRefCount(), 1);
    track->releaseRef();

    // After an undo the list holds the track again. The command must not release it then, so the
    // track is still first in the list when the command is gone.
    CountedTrack* kept = p.at(0);
    auto* undone = new MRemoveTrackCommand(kept, p.tracks);
    MCommand::perform(undone);
    MCommand::undoIfDone(undone);
    EXPECT_EQ(kept->attached, 1);
    undone->releaseRef();
    EXPECT_EQ(p.at(0), kept);
}

// The target index is counted after the track has been taken out: moving A to 1 leaves "BC" and
// gives "BAC". An index past the end appends, and a move to the same place still counts as carried
// out.
TEST(MMoveTrackCommandRun, MovesAndUndoesToTheOldIndex)
{
    struct Case
    {
        int32 from;
        int32 to;
        const char* moved;
    };
    const Case cases[] = {{2, 0, "CAB"}, {0, 1, "BAC"}, {0, 9, "BCA"}, {1, 1, "ABC"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        TrackProject p;
        CountedTrack* track = p.at(c.from);
        auto* command = new MMoveTrackCommand(track, p.tracks, c.to);
        ASSERT_TRUE(MCommand::execute(command, nullptr, p.tree.root));
        EXPECT_EQ(p.order(), c.moved);
        // After the run the command holds the index the track came from, which is the target of
        // the next undo.
        EXPECT_EQ(command->getIndex(), c.from);
        p.tree.root->history->undo();
        EXPECT_EQ(p.order(), "ABC");
        EXPECT_EQ(p.at(c.from), track);
        p.tree.root->history->redo();
        EXPECT_EQ(p.order(), c.moved);
        // Running, undoing and redoing each renumber once, since each of them puts the track into
        // a list.
        EXPECT_EQ(p.tree.root->renumbered, 3);
        // The list holds the sole reference; a move lets the track change place without the
        // command keeping one.
        EXPECT_EQ(track->getRefCount(), 1);
        command->releaseRef();
    }
}

// The command exchanges its list and index with the track's former place on each run, so undo is
// the same move in the other direction. It names the project's list after the move and the folder
// after the undo.
TEST(MMoveTrackCommandRun, MovesIntoAnotherListAndBack)
{
    TrackProject p;
    auto* folder = new MTrackList(u"Folder");
    folder->setRoot(p.tree.root);
    p.add(folder, 'X');
    CountedTrack* track = p.at(1);
    auto* command = new MMoveTrackCommand(track, folder, 0);
    MCommand::perform(command);
    EXPECT_EQ(p.order(), "AC");
    EXPECT_EQ(p.order(folder), "BX");
    EXPECT_EQ(command->getTrackList(), p.tracks);
    EXPECT_TRUE(folder->getFlags() & MDataNode::kChangeMembers);
    MCommand::undoIfDone(command);
    EXPECT_EQ(p.order(), "ABC");
    EXPECT_EQ(p.order(folder), "X");
    EXPECT_EQ(command->getTrackList(), folder);

    CmLinkedList nodes;
    CmLinkedList events;
    command->collectObjects(&nodes, &events);
    // The node reported is the list the command names at this moment, which after the undo is the
    // folder and not the list holding the track.
    EXPECT_EQ(nodes.at(0), folder);
    EXPECT_EQ(events.at(0), track);
    command->releaseRef();

    // A track in no list cannot be moved.
    auto* loose = new CountedTrack(u"L");
    // There is no old place to return to, so the command is not undoable. It takes no reference
    // either, and the test releases the loose track itself.
    auto* nowhere = new MMoveTrackCommand(loose, folder, 0);
    MCommand::perform(nowhere);
    EXPECT_FALSE(nowhere->isUndoable());
    nowhere->releaseRef();
    loose->releaseRef();
    folder->releaseRef();
}

} // namespace
