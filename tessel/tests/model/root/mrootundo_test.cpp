// The project root with its edit history: recording macros that become one
// "Record" step at the next "Idle", and tracks removed for good together with
// the undo steps that refer to them.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "model/commands/mcommand.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"
#include "model/interfaces/iprojectedit.h"
#include "model/nodes/mlistnode.h"
#include "gui/application/gdocument.h"
#include "model/root/iproject.h"
#include "model/root/mroot.h"
#include "model/root/mrootupdater.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

using namespace ModelTesting;

namespace
{

// A track that arrives with a list node of its own as child, so a test can insert it without
// building one first.
class UndoTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(UndoTrack, TestTrack)

    UndoTrack() : TestTrack(nullptr)
    {
        // The node is born with one reference for its creator. It is given up only after
        // setChildNode, because dropping it earlier would destroy the node before the track has
        // it.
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
    // A copy would point at the same root, and the two destructors would release it twice.
    UndoRootFixture(const UndoRootFixture&) = delete;
    UndoRootFixture& operator=(const UndoRootFixture&) = delete;

    GActionProcessor* history() const { return root->getActionHistory(); }
    // A new track inserted by an undoable command of its own.
    UndoTrack* addTrackByCommand()
    {
        auto* track = new UndoTrack;
        auto* insert = new MInsertCommand(track, root->getChildNode());
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // method has to return the track. After execute the caller still has its own reference to
        // the command and gives it up; the returned track carries no extra reference.
        EXPECT_TRUE(MCommand::execute(insert, u"Add Track", root));
        insert->releaseRef();
        return track;
    }

    // Declared before the root, whose constructor takes its address. The destructor body releases
    // the root before members are torn down, so the document is still alive at that point.
    GDocument document;
    MRoot* root;
};

// A plug-in step that counts up when done and down when undone.
class UndoOutsideStep : public Veltraxon::IExternalCommand
{
public:
    // The counter is borrowed. Only execute, undo and redo touch it, so a step may outlive the
    // counter as long as it is merely released and not run again.
    explicit UndoOutsideStep(int32* value) : value(value) {}
    virtual ~UndoOutsideStep() = default;

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        if (Veltraxon::iidEqual(iid, Veltraxon::IExternalCommand::iid))
        {
            // The pointer handed out carries a reference that the caller has to release.
            addRef();
            *obj = static_cast<Veltraxon::IExternalCommand*>(this);
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++count); }
    uint32 release() override
    {
        // The result is kept in a local because the object may be gone after the next line, and
        // reading the member then would touch freed memory.
        const int32 left = --count;
        if (left == 0) delete this;
        return static_cast<uint32>(left);
    }
    tresult execute() override
    {
        ++*value;
        return Veltraxon::kResultOk;
    }
    tresult undo() override
    {
        --*value;
        return Veltraxon::kResultOk;
    }
    // Doing it again is the same as doing it once: execute, undo, redo takes a counter from 0 to
    // 1, 0 and back to 1.
    tresult redo() override { return execute(); }
    tresult collectObjects(Veltraxon::FUnknown*) override { return Veltraxon::kResultOk; }

    int32* value;
    // Starts at one for the creator, who calls release() after handing the step on.
    int32 count = 1;
};

// A storage participant that, when it offers follow-ups, records one step
// into every transaction it is given.
class UndoFollowUpParticipant : public Veltraxon::IProjectStorageNotification,
                                public Veltraxon::IProjectCommandHook
{
public:
    explicit UndoFollowUpParticipant(bool offers) : offers(offers) {}

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        // With offers false the hook stays hidden, so a caller that asks for it gets kNoInterface
        // and has nothing to offer commands to.
        if (offers && Veltraxon::iidEqual(iid, Veltraxon::IProjectCommandHook::iid))
        {
            *obj = static_cast<Veltraxon::IProjectCommandHook*>(this);
            return Veltraxon::kResultOk;
        }
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    // Counting is a dummy: the object lives on the test's stack, references do not prolong its
    // life, and release() must not delete it.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void projectWillSave(Veltraxon::IProject2*) override {}
    void offerCommand(Veltraxon::IProject2* project, Veltraxon::FUnknown* edit) override
    {
        // Counted before the checks, so a participant that records nothing still shows that it was
        // asked.
        ++offered;
        void* part = nullptr;
        if (!project || !edit ||
            edit->queryInterface(Veltraxon::IProjectEdit2::iid, &part) != Veltraxon::kResultOk)
            return;
        auto* transaction = static_cast<Veltraxon::IProjectEdit2*>(part);
        if (records)
        {
            auto* step = new UndoOutsideStep(&value);
            // The transaction needs a reference of its own to keep the step, since the creator's
            // is dropped right after.
            transaction->addExternalCommand(step);
            step->release();
        }
        // Pays back the reference that the successful queryInterface above returned.
        transaction->release();
    }

    bool offers;
    bool records = true;
    int32 offered = 0;
    int32 value = 0;
};

} // namespace

TEST(MRootUndoTest, RecordingMacroBecomesOneRecordStepAtIdle)
{
    // Two commands must give one step, and an empty recording must give none. Each pass builds a
    // fresh fixture, so the counts do not mix.
    for (int commands : {2, 0})
    {
        UndoRootFixture fixture;
        MDataNode* tracks = fixture.root->getChildNode();
        const int32 before = fixture.history()->countUndo();

        MMacroCommand* recording = fixture.root->getRecordMacro(true);
        ASSERT_NE(recording, nullptr);
        // Passing false only asks for a running recording and yields null when there is none. Each
        // successful call needs its own releaseRecordMacro, so two are due here.
        MMacroCommand* second = fixture.root->getRecordMacro(false);
        EXPECT_EQ(second, recording);
        for (int i = 0; i < commands; ++i)
        {
            auto* track = new UndoTrack;
            auto* insert = new MInsertCommand(track, tracks);
            // The command is carried out without an undo step of its own and then handed to the
            // macro together with the creator's reference, so no releaseRef follows.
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
        // The empty pass leaves no action in the new history, so there is no title to look at.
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
    // The count alone would not tell which of the two tracks survived.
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
    // The step stays because one of its two commands still has a living track; only the insert of
    // the doomed one is taken out, leaving 2 - 1 = 1.
    ASSERT_EQ(fixture.history()->countUndo(), 1);
    auto* kept =
        static_cast<MMacroCommand*>(fixture.history()->getLastAction()->getObject(MCommand::kCommandKey));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->countCommands(), 1);
    EXPECT_EQ(tracks->count(), 1);
    EXPECT_EQ(tracks->eventAt(0), other);
}

TEST(MRootUndoTest, FollowUpsOfParticipantsJoinTheCommandsUndoStep)
{
    UndoRootFixture fixture;
    UndoFollowUpParticipant silent(false), offering(true), idle(true);
    // This one exposes the hook but adds nothing, which separates being asked from contributing.
    idle.records = false;
    for (UndoFollowUpParticipant* participant : {&silent, &offering, &idle})
        fixture.root->addStorageParticipant(participant);
    const int32 before = fixture.history()->countUndo();

    UndoTrack* track = fixture.addTrackByCommand();
    EXPECT_EQ(silent.offered, 0);
    EXPECT_EQ(offering.offered, 1);
    EXPECT_EQ(idle.offered, 1);
    EXPECT_EQ(offering.value, 1);
    ASSERT_EQ(fixture.history()->countUndo(), before + 1);
    // The command was wrapped into a macro that holds the follow-up too.
    CmObject* held = fixture.history()->getLastAction()->getObject(MCommand::kCommandKey);
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->isA("MMacroCommand"));
    // The insert plus one follow-up from the offering participant makes 2; the other two add none.
    EXPECT_EQ(static_cast<MMacroCommand*>(held)->countCommands(), 2);

    // One undo reverts both parts: the counter drops from 1 to 0 and the track leaves the tree.
    // The track is still read afterwards, so the test depends on the undone step keeping it alive.
    fixture.history()->undo();
    EXPECT_EQ(offering.value, 0);
    EXPECT_EQ(track->getParentNode(), nullptr);
    fixture.history()->redo();
    EXPECT_EQ(offering.value, 1);
    EXPECT_EQ(track->getParentNode(), fixture.root->getChildNode());

    // A recording gets the follow-ups as it becomes its step.
    MMacroCommand* recording = fixture.root->getRecordMacro(true);
    auto* recorded = new UndoTrack;
    auto* insert = new MInsertCommand(recorded, fixture.root->getChildNode());
    MCommand::perform(insert);
    recording->add(insert);
    fixture.root->releaseRecordMacro(recording);
    FMessage idleMessage("Idle");
    fixture.root->notify(idleMessage);
    EXPECT_EQ(offering.value, 2);
    // The insert and one follow-up again. The macro is read after its release, which depends on
    // the new undo step holding it.
    EXPECT_EQ(recording->countCommands(), 2);
    fixture.history()->undo();
    EXPECT_EQ(offering.value, 1);

    // The fixture was declared first and is destroyed last, so the root would otherwise be left
    // with pointers to participants that no longer exist.
    for (UndoFollowUpParticipant* participant : {&silent, &offering, &idle})
        fixture.root->removeStorageParticipant(participant);
}
