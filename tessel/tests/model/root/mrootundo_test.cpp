// The project root with its edit history: recording macros that become one
// "Record" step at the next "Idle", and tracks removed for good together with
// the undo steps that refer to them.

#include "base/guistubs/gaction.h"
#include "base/guistubs/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "model/commands/mcommand.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/nodes/mlistnode.h"
#include "model/project/parrangement.h"
#include "model/root/mroot.h"
#include "model/root/mrootupdater.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

using namespace ModelTesting;

namespace
{

class UndoTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(UndoTrack, TestTrack)

    UndoTrack() : TestTrack(nullptr)
    {
        auto* node = new MListNode(u"Track");
        setChildNode(node);
        node->releaseRef();
    }
    UndoTrack(const UndoTrack& other) = default;
};

struct UndoRootFixture
{
    UndoRootFixture() : root(new MRoot(&document)) { root->markActivated(); }
    // Finishing the queued nodes lets go of the contexts they keep for
    // announcing their changes, which hold the root.
    ~UndoRootFixture()
    {
        root->clearUpdateQueue();
        root->releaseRef();
    }
    UndoRootFixture(const UndoRootFixture&) = delete;
    UndoRootFixture& operator=(const UndoRootFixture&) = delete;

    GActionProcessor* history() const { return root->getActionHistory(); }
    // A new track inserted by an undoable command of its own.
    UndoTrack* addTrackByCommand()
    {
        auto* track = new UndoTrack;
        auto* insert = new MInsertCommand(track, root->getChildNode());
        EXPECT_TRUE(MCommand::execute(insert, u"Add Track", root));
        insert->releaseRef();
        return track;
    }

    PArrangement document;
    MRoot* root;
};

} // namespace

TEST(MRootUndoTest, RecordingMacroBecomesOneRecordStepAtIdle)
{
    for (int commands : {2, 0})
    {
        UndoRootFixture fixture;
        MDataNode* tracks = fixture.root->getChildNode();
        const int32 before = fixture.history()->countUndo();

        MMacroCommand* recording = fixture.root->getRecordMacro(true);
        ASSERT_NE(recording, nullptr);
        MMacroCommand* second = fixture.root->getRecordMacro(false);
        EXPECT_EQ(second, recording);
        for (int i = 0; i < commands; ++i)
        {
            auto* track = new UndoTrack;
            auto* insert = new MInsertCommand(track, tracks);
            MCommand::perform(insert);
            recording->add(insert);
        }
        fixture.root->releaseRecordMacro(second);
        // Still held: nothing waits yet.
        EXPECT_EQ(fixture.root->getUpdater()->countRecordedMacros(), 0);
        fixture.root->releaseRecordMacro(recording);
        EXPECT_EQ(fixture.root->getUpdater()->countRecordedMacros(), commands > 0 ? 1 : 0);
        EXPECT_EQ(fixture.root->getRecordMacro(false), nullptr);

        FMessage idle("Idle");
        EXPECT_TRUE(fixture.root->notify(idle));
        EXPECT_EQ(fixture.history()->countUndo(), before + (commands > 0 ? 1 : 0));
        if (commands > 0)
        {
            const FString& title = fixture.history()->getLastAction()->getTitle();
            EXPECT_TRUE(title == u"Record");
        }
        EXPECT_EQ(fixture.root->getUpdater()->countRecordedMacros(), 0);
    }
}

TEST(MRootUndoTest, DestroyingATrackRemovesTheStepsThatMadeIt)
{
    UndoRootFixture fixture;
    UndoTrack* kept = fixture.addTrackByCommand();
    UndoTrack* doomed = fixture.addTrackByCommand();
    ASSERT_EQ(fixture.history()->countUndo(), 2);

    CmLinkedList tracks;
    tracks.ownership = 0;
    tracks.add(doomed);
    fixture.root->destroyTracks(tracks);
    EXPECT_EQ(fixture.history()->countUndo(), 1);
    EXPECT_EQ(fixture.root->getChildNode()->count(), 1);
    EXPECT_EQ(fixture.root->getChildNode()->eventAt(0), kept);
}

TEST(MRootUndoTest, DestroyingATrackTrimsAMacroStepThatHoldsOthers)
{
    UndoRootFixture fixture;
    MDataNode* tracks = fixture.root->getChildNode();
    auto* doomed = new UndoTrack;
    auto* other = new UndoTrack;
    auto* macro = new MMacroCommand;
    macro->add(new MInsertCommand(doomed, tracks));
    macro->add(new MInsertCommand(other, tracks));
    ASSERT_TRUE(MCommand::execute(macro, u"Add Tracks", fixture.root));
    macro->releaseRef();
    ASSERT_EQ(fixture.history()->countUndo(), 1);
    ASSERT_EQ(tracks->count(), 2);

    CmLinkedList doomedTracks;
    doomedTracks.ownership = 0;
    doomedTracks.add(doomed);
    fixture.root->destroyTracks(doomedTracks);
    ASSERT_EQ(fixture.history()->countUndo(), 1);
    auto* kept = static_cast<MMacroCommand*>(fixture.history()->getLastAction()->getObject(MCommand::kCommandKey));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->countCommands(), 1);
    EXPECT_EQ(tracks->count(), 1);
    EXPECT_EQ(tracks->eventAt(0), other);
}
