// A plug-in's edit transaction: its modes, the one undo step it records, the
// edits it offers, the plug-in's own commands inside it, and its identity.

#include "base/containers/cmarray.h"
#include "base/actions/gactionprocessor.h"
#include "base/notify/fhostclasses.h"
#include "base/notify/uhostlist.h"
#include "commands/commandtesting.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mreplacecommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mlistnode.h"
#include "gui/application/gdocument.h"
#include "model/project/pprojectedit.h"
#include "model/tracks/mtracklist.h"
#include "model/transfer/mtransfermatrix.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace CommandTesting;
using namespace ModelTesting;
using namespace Veltraxon;

namespace
{

// Edit methods that take every event, or refuse to insert one.
class M4objOpenMethods : public MEditMethods
{
public:
    // A null object is turned away before `isA` is asked, so callers may pass a failed lookup
    // straight in.
    bool canAccept(CmObject* object, MContext*) override { return object && object->isA("MEvent"); }
    bool canInsert(MContext*, MEvent*) override { return insertable; }
    // The factor of ten shows which edit methods were asked: an event 2.0 long answers 20.0 here,
    // while the default methods answer 2.0.
    double getLengthInContext(MContext*, MEvent* event, const CmContainer*) override { return event->getLength() * 10.0; }

    // This flag lives in the one instance that the open tracks of both fixtures share. A test that
    // sets it to false must set it back to true, or inserts in later tests are refused as well.
    bool insertable = true;
};

M4objOpenMethods& m4objOpenMethods()
{
    // Built on the first call and kept until the program ends, so the pointers handed out by
    // `getEditMethods` never dangle, whatever order the tracks are destroyed in.
    static M4objOpenMethods methods;
    return methods;
}

class M4objOpenTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(M4objOpenTrack, TestTrack)

    using TestTrack::TestTrack;
    M4objOpenTrack(const M4objOpenTrack& other) = default;
    MEditMethods* getEditMethods() const override { return &m4objOpenMethods(); }
};

// A plug-in's command: logs its calls and answers a chosen result; names
// the objects it is given as touched.
class M4objOutsideCommand : public IExternalCommand
{
public:
    // The log is borrowed and must outlive the command. That includes the time a history still
    // holds the command, because `undo` and `redo` write to the log too.
    M4objOutsideCommand(std::vector<std::string>* log, tresult answer) : log(log), answer(answer) {}
    virtual ~M4objOutsideCommand() = default;

    tresult queryInterface(const TUID iid, void** obj) override
    {
        // Both identifiers lead to the same pointer. The reference is added before the pointer is
        // handed out, so the caller owes one `release` for each successful query.
        if (iidEqual(iid, IExternalCommand::iid) || iidEqual(iid, FUnknown::iid))
        {
            addRef();
            *obj = static_cast<IExternalCommand*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return static_cast<uint32>(++count); }
    uint32 release() override
    {
        // The remaining count is copied to a local first, because `delete this` ends the life of
        // `count` and the return value is still needed afterwards.
        const int32 left = --count;
        if (left == 0) delete this;
        return static_cast<uint32>(left);
    }

    tresult execute() override
    {
        // The call is logged before the answer is given, so a command set up to fail still leaves
        // "execute" in the log. `undo` and `redo` ignore `answer` and succeed.
        log->push_back("execute");
        return answer;
    }
    tresult undo() override
    {
        log->push_back("undo");
        return kResultOk;
    }
    tresult redo() override
    {
        log->push_back("redo");
        return kResultOk;
    }
    // Asks the given object for its `IList` part and adds every pointer from `touches` to it,
    // without sorting out foreign ones. The query gave a reference on the list, which is released
    // at the end. A null list, or an object that is no list, answers kInvalidArgument and nothing
    // is added.
    tresult collectObjects(FUnknown* list) override
    {
        void* part = nullptr;
        if (!list || list->queryInterface(IList::iid, &part) != kResultOk) return kInvalidArgument;
        auto* objects = static_cast<IList*>(part);
        for (FUnknown* touched : touches)
            objects->add(touched);
        objects->release();
        return kResultOk;
    }

    std::vector<std::string>* log;
    tresult answer;
    // Plain borrowed pointers: the command neither adds nor releases references, so the test must
    // keep these objects alive for as long as they may be collected.
    std::vector<FUnknown*> touches;
    // Starts at 1 for whoever called `new`, and is public so that a test can see how many
    // references others have taken.
    int32 count = 1;
};

// Some other plug-in object: no command.
class M4objPlainUnknown : public FUnknown
{
public:
    // Refuses every identifier, even that of FUnknown, so code that depends on a query has to take
    // its failure path.
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The counts are constant and `release` never deletes, which lets the tests put these objects
    // on the stack.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
};

// A project whose top node is a track list with one open track holding one
// part (at 10 s) with its own node; edit contexts of the root, the track and
// the part; and a transaction.
struct M4objEditProject
{
    M4objEditProject()
    {
        // The batch is reached through a static call and so does not belong to one project.
        // Finishing it here and again in the destructor keeps one test's replacements from running
        // on into the next.
        MReplaceCommand::finishBatch();
        root->setChildNode(tracks);
        tracks->setRoot(root);
        Tree::insert(tracks, track);
        Tree::insert(trackNode, part);
        // The tree has to stand before the contexts are made. Each one is built from the context
        // above it, so times add up along the chain: local 3.0 in the part, which starts at 10.0,
        // is 13.0 in the project.
        rootContext = new MEditContext(root);
        trackContext = new MEditContext(*rootContext, track);
        partContext = new MEditContext(*trackContext, part);
    }
    ~M4objEditProject()
    {
        // The transaction goes first, then the contexts from the innermost outwards, then the
        // nodes and at last the root, so nothing is let go while a later entry still builds on it.
        // `track` and `part` have no release here: after `Tree::insert` they are left to the tree.
        edit->release();
        partContext->release();
        trackContext->release();
        rootContext->release();
        partNode->release();
        trackNode->release();
        tracks->release();
        root->release();
        MReplaceCommand::finishBatch();
    }
    // The fixture holds raw pointers that its destructor releases. A copy would release each of
    // them a second time.
    M4objEditProject(const M4objEditProject&) = delete;
    M4objEditProject& operator=(const M4objEditProject&) = delete;

    // The returned pointer is borrowed: the tree looks after the event, and callers do not release
    // it. The start is given in the track's time. Every event added here comes on top of the part,
    // so a track with two added events counts 3.
    TimedEvent* addToTrack(double start, double length)
    {
        auto* event = new TimedEvent(start, length);
        Tree::insert(trackNode, event);
        return event;
    }
    IProjectObject* project() const { return root->getObjectPart(); }
    int32 undoCount() const { return root->history->countUndo(); }

    // The initialisers run in the order of declaration, so `trackNode` and `partNode` must stay
    // above `track` and `part`, which take them as arguments. The three contexts have no
    // initialiser because they need the joined tree; the constructor body sets them.
    CommandRoot* root = new CommandRoot;
    MTrackList* tracks = new MTrackList(u"Tracks");
    MListNode* trackNode = new MListNode(u"Track");
    MListNode* partNode = new MListNode(u"Part");
    M4objOpenTrack* track = new M4objOpenTrack(trackNode);
    ContainerEvent* part = new ContainerEvent(10.0, 20.0, partNode);
    MEditContext* rootContext;
    MEditContext* trackContext;
    MEditContext* partContext;
    PProjectEdit* edit = new PProjectEdit;
};

// A track of a real project whose methods take every event.
class M4objCopyTrack : public TestTrack
{
    CM_DECLARE_CLASS_NO_RECORD(M4objCopyTrack, TestTrack)

    explicit M4objCopyTrack(const char16* name) : TestTrack(nullptr)
    {
        auto* node = new MListNode(name);
        setChildNode(node);
        // The track is now the holder of the node, so the reference from `new` is given up;
        // otherwise the node would outlive its track.
        node->releaseRef();
    }
    M4objCopyTrack(const M4objCopyTrack& other) = default;
    MEditMethods* getEditMethods() const override { return &m4objOpenMethods(); }
};

// A project of a document, with its history and tempo and signature tracks.
struct M4objCopyProject
{
    M4objCopyProject() : root(new MRoot(&document)) { MReplaceCommand::finishBatch(); }
    ~M4objCopyProject()
    {
        edit->release();
        // Recorded commands and waiting updates can refer to objects in the tree, so both are
        // cleared while the root is still there, and only then is the root released.
        root->getActionHistory()->clear();
        root->clearUpdateQueue();
        root->releaseRef();
        MReplaceCommand::finishBatch();
    }
    M4objCopyProject(const M4objCopyProject&) = delete;
    M4objCopyProject& operator=(const M4objCopyProject&) = delete;

    M4objCopyTrack* addTrack(const char16* name, std::initializer_list<double> starts)
    {
        auto* track = new M4objCopyTrack(name);
        // The checks here are EXPECT, not ASSERT: GoogleTest's fatal checks return without a value
        // and do not compile in a function that returns a pointer.
        EXPECT_TRUE(Tree::insert(root->getChildNode(), track));
        for (double start : starts)
            EXPECT_TRUE(Tree::insert(track->getChildNode(), new TimedEvent(start, 1.0)));
        return track;
    }

    // Declared before `root`, which is built with its address. Members are destroyed only after
    // the destructor body has run, so the document is still there when the root is released.
    GDocument document;
    MRoot* root;
    PProjectEdit* edit = new PProjectEdit;
};

// Gives the starts of all direct children in rising order, so comparisons do not depend on the
// order inside the node. For the track of M4objEditProject the part counts as well, which is why
// 10.0 turns up in its lists.
std::vector<double> m4objStarts(MDataNode* node)
{
    std::vector<double> starts;
    for (int32 i = 0; i < node->count(); ++i)
        starts.push_back(node->eventAt(i)->getStart());
    std::sort(starts.begin(), starts.end());
    return starts;
}

} // namespace

TEST(PProjectEdit, BothEditInterfacesAnswerOnePartOnTheObjectsCount)
{
    auto* edit = new PProjectEdit;
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(edit->queryInterface(IProjectEdit::iid, &first), kResultOk);
    ASSERT_EQ(edit->queryInterface(IProjectEdit2::iid, &second), kResultOk);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, static_cast<IProjectEdit2*>(edit));
    // One reference from `new` and one for each of the two queries make 3. The two releases below
    // go through the interface pointer and bring the same count back to 1.
    EXPECT_EQ(edit->getRefCount(), 3);
    static_cast<IProjectEdit2*>(first)->release();
    static_cast<IProjectEdit2*>(second)->release();

    // The root-object identifier answers the object itself, not the edit part.
    void* root = nullptr;
    // Unlike the two queries above, this one is not followed by a release, and the count is still
    // 1 at the end: the root-object identifier answers without adding a reference.
    ASSERT_EQ(static_cast<IProjectEdit2*>(edit)->queryInterface(CmObject::iid, &root), kResultOk);
    EXPECT_EQ(root, static_cast<CmObject*>(edit));
    EXPECT_NE(root, static_cast<void*>(static_cast<IProjectEdit2*>(edit)));
    EXPECT_EQ(PProjectEdit::fromUnknown(static_cast<IProjectEdit2*>(edit)), edit);

    EXPECT_STREQ(edit->className(), "PProjectEdit");
    EXPECT_TRUE(edit->isTypeOf("PProjectEdit"));
    EXPECT_TRUE(edit->isA("CmObject"));
    EXPECT_FALSE(edit->isA("MCommand"));
    EXPECT_EQ(edit->getRefCount(), 1);
    edit->release();
}

TEST(PProjectEdit, EveryRequestOfTheHostClassesMakesANewTransaction)
{
    // The registrars must have run before `getInstance` can find a class for an interface
    // identifier.
    FHostClasses::runRegistrars();
    for (const FUID* iid : {&IProjectEdit::iid, &IProjectEdit2::iid})
    {
        FUnknown* first = FHostClasses::getInstance(*iid);
        FUnknown* second = FHostClasses::getInstance(*iid);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        PProjectEdit* edit = PProjectEdit::fromUnknown(first);
        ASSERT_NE(edit, nullptr);
        // The caller gets the only reference, and `fromUnknown` adds none, so the single `release`
        // on each interface pointer below is enough to free the object.
        EXPECT_EQ(edit->getRefCount(), 1);
        EXPECT_EQ(edit->getMode(), PProjectEdit::kCollect);
        first->release();
        second->release();
    }
}

TEST(PProjectEdit, OnceCommandsWaitOnlyTheirModeOrPerformOnlyMayBeChosen)
{
    // Each row asks for `next` while a macro made in `startMode` is open. In the row {1, 2,
    // kResultOk, 2} the change is taken; in {1, 0, kInvalidArgument, 1} it is refused and the mode
    // stays 1. The last row shows that a number outside the modes is refused too.
    const struct
    {
        int32 startMode;
        int32 next;
        tresult answer;
        int32 modeAfter;
    } cases[] = {
        {0, 1, kInvalidArgument, 0}, {0, 2, kResultOk, 2},        {0, 0, kResultOk, 0},
        {1, 0, kInvalidArgument, 1}, {1, 2, kResultOk, 2},        {2, 0, kInvalidArgument, 2},
        {2, 1, kInvalidArgument, 2}, {0, 7, kInvalidArgument, 0},
    };
    for (const auto& entry : cases)
    {
        M4objEditProject project;
        ASSERT_EQ(project.edit->setMode(entry.startMode), kResultOk);
        // With `true` the macro is made if there is none, and that is what ties the transaction to
        // its mode. With `false` the call only looks and may answer null.
        project.edit->getMacro(true);
        EXPECT_EQ(project.edit->getStartMode(), entry.startMode);
        EXPECT_EQ(project.edit->setMode(entry.next), entry.answer) << entry.startMode << " -> " << entry.next;
        EXPECT_EQ(project.edit->getMode(), entry.modeAfter);
    }

    // Without a macro any mode is taken; after `endEdit` again.
    M4objEditProject project;
    EXPECT_EQ(project.edit->setMode(1), kResultOk);
    EXPECT_EQ(project.edit->setMode(0), kResultOk);
    project.edit->getMacro(true);
    // The macro is empty here. `endEdit` drops it without recording a step, which frees the choice
    // of mode again.
    project.edit->endEdit(project.project(), u"Nothing");
    EXPECT_EQ(project.edit->getMacro(false), nullptr);
    EXPECT_EQ(project.edit->setMode(1), kResultOk);
    EXPECT_EQ(project.undoCount(), 0);
}

TEST(PProjectEdit, CollectedCommandsRunAtTheEndAsOneUndoStep)
{
    M4objEditProject project;
    TimedEvent* a = project.addToTrack(1.0, 1.0);
    TimedEvent* b = project.addToTrack(3.0, 1.0);
    ASSERT_EQ(project.edit->removeObject(project.trackContext, a->getObjectPart()), kResultOk);
    ASSERT_EQ(project.edit->removeObject(project.trackContext, b->getObjectPart()), kResultOk);
    // Nothing happened yet.
    EXPECT_EQ(project.trackNode->count(), 3);

    // Both removals run only now: the count falls from 3 to 1, the part being what is left. The
    // undo below takes them back together.
    project.edit->endEdit(project.project(), u"Remove");
    EXPECT_EQ(project.trackNode->count(), 1);
    EXPECT_EQ(project.undoCount(), 1);
    project.root->history->undo();
    EXPECT_EQ(project.trackNode->count(), 3);

    // Switching to perform-only for a while keeps what was collected before.
    ASSERT_EQ(project.edit->removeObject(project.trackContext, a->getObjectPart()), kResultOk);
    ASSERT_EQ(project.edit->setMode(PProjectEdit::kPerformOnly), kResultOk);
    // Passing the transaction as the last argument makes the change go through it. In perform-only
    // mode the part is muted at once, while the removal collected earlier goes on waiting, so the
    // count stays 3.
    ASSERT_EQ(project.part->getObjectPart()->setMuted(project.trackContext, true,
                                                      static_cast<IProjectEdit2*>(project.edit)),
              kResultOk);
    EXPECT_TRUE(project.part->isMuted());
    EXPECT_EQ(project.trackNode->count(), 3);
    project.edit->endEdit(project.project(), u"Remove again");
    EXPECT_EQ(project.trackNode->count(), 2);
    // The first step was undone before, so only the new one can be undone now. The mute, made in
    // perform-only mode, adds no step of its own.
    EXPECT_EQ(project.undoCount(), 1);
}

TEST(PProjectEdit, PerformedCommandsBecomeOneUndoStepThatUndoesThemAll)
{
    M4objEditProject project;
    TimedEvent* a = project.addToTrack(1.0, 1.0);
    TimedEvent* b = project.addToTrack(3.0, 1.0);
    ASSERT_EQ(project.edit->setMode(PProjectEdit::kPerformAndCollect), kResultOk);
    ASSERT_EQ(project.edit->removeObject(project.trackContext, a->getObjectPart()), kResultOk);
    // In this mode each call acts before it returns: 3 children become 2 here and 1 after the next
    // removal.
    EXPECT_EQ(project.trackNode->count(), 2);
    ASSERT_EQ(project.edit->removeObject(project.trackContext, b->getObjectPart()), kResultOk);
    EXPECT_EQ(project.trackNode->count(), 1);
    // Muting the part through the project-object face joins the same step.
    ASSERT_EQ(project.part->getObjectPart()->setMuted(project.trackContext, true,
                                                      static_cast<IProjectEdit2*>(project.edit)),
              kResultOk);
    EXPECT_TRUE(project.part->isMuted());

    project.edit->endEdit(project.project(), u"Performed");
    // Two removals and the mute have run already; `endEdit` records them as one step instead of
    // three and does not change the project a second time.
    ASSERT_EQ(project.undoCount(), 1);
    // The root is told that a performed action arrives.
    EXPECT_NE(std::find(project.root->messages.begin(), project.root->messages.end(), "SetPerformed"),
              project.root->messages.end());

    project.root->history->undo();
    EXPECT_EQ(project.trackNode->count(), 3);
    EXPECT_FALSE(project.part->isMuted());
    project.root->history->redo();
    EXPECT_EQ(project.trackNode->count(), 1);
    EXPECT_TRUE(project.part->isMuted());
}

TEST(PProjectEdit, PerformOnlyChangesAtOnceAndRecordsNothing)
{
    M4objEditProject project;
    TimedEvent* a = project.addToTrack(1.0, 1.0);
    ASSERT_EQ(project.edit->setMode(PProjectEdit::kPerformOnly), kResultOk);
    ASSERT_EQ(project.edit->removeObject(project.trackContext, a->getObjectPart()), kResultOk);
    EXPECT_EQ(project.trackNode->count(), 1);
    // With nothing to collect, no macro is ever made, so `endEdit` finds nothing that it could
    // record.
    EXPECT_EQ(project.edit->getMacro(false), nullptr);
    project.edit->endEdit(project.project(), u"Gone");
    EXPECT_EQ(project.undoCount(), 0);
}

TEST(PProjectEdit, ObjectsGoWhereTheirKindBelongs)
{
    M4objEditProject project;
    // Both objects begin outside the tree with the test's own reference. The test keeps it through
    // inserting, moving and removing, and gives it back at the end, so the pointers stay valid for
    // the comparisons.
    auto* event = new TimedEvent(2.0, 1.0);
    auto* newTrack = new TestTrack(nullptr);
    M4objPlainUnknown plain;

    // A track needs a track list; an event a container that takes it.
    EXPECT_EQ(project.edit->insertObject(project.trackContext, newTrack->getObjectPart()), kInvalidArgument);
    EXPECT_EQ(project.edit->insertObject(project.rootContext, newTrack->getObjectPart()), kResultOk);
    EXPECT_EQ(project.edit->insertObject(project.trackContext, event->getObjectPart()), kResultOk);
    EXPECT_EQ(project.edit->removeObject(project.partContext, newTrack->getObjectPart()), kInvalidArgument);
    m4objOpenMethods().insertable = false;
    // The same event was taken by the same context a moment ago, so the refusal can come only from
    // `insertable`. The flag is set back at once because the checks below use the shared methods
    // again.
    EXPECT_EQ(project.edit->insertObject(project.trackContext, event->getObjectPart()), kInvalidArgument);
    m4objOpenMethods().insertable = true;
    // The root's own edit methods take nothing.
    EXPECT_EQ(project.edit->insertObject(project.rootContext, event->getObjectPart()), kInvalidArgument);

    // Missing or foreign arguments.
    EXPECT_EQ(project.edit->insertObject(nullptr, event->getObjectPart()), kInvalidArgument);
    EXPECT_EQ(project.edit->insertObject(project.trackContext, nullptr), kInvalidArgument);
    EXPECT_EQ(project.edit->insertObject(project.trackContext, reinterpret_cast<IProjectObject*>(&plain)),
              kInvalidArgument);
    // Two different refusals: here the object is a track but the context is not that of the track
    // list's owner; in the next call the context fits but the object is no track.
    EXPECT_EQ(project.edit->moveTrack(project.trackContext, project.track->getObjectPart(), 0),
              kInvalidArgument);
    EXPECT_EQ(project.edit->moveTrack(project.rootContext, event->getObjectPart(), 0), kInvalidArgument);
    // Only the track inserted at the root and the event inserted in the track were accepted. A
    // refused call leaves no command behind, not even an empty one.
    EXPECT_EQ(project.edit->getMacro(false)->countCommands(), 2);

    project.edit->endEdit(project.project(), u"Insert");
    ASSERT_EQ(project.tracks->count(), 2);
    EXPECT_EQ(project.tracks->eventAt(1), newTrack);
    EXPECT_EQ(m4objStarts(project.trackNode), (std::vector<double>{2.0, 10.0}));

    // Moving the new track before the first one, and removing it again.
    ASSERT_EQ(project.edit->moveTrack(project.rootContext, newTrack->getObjectPart(), 0), kResultOk);
    project.edit->endEdit(project.project(), u"Move track");
    EXPECT_EQ(project.tracks->eventAt(0), newTrack);
    ASSERT_EQ(project.edit->removeObject(project.rootContext, newTrack->getObjectPart()), kResultOk);
    project.edit->endEdit(project.project(), u"Remove track");
    EXPECT_EQ(project.tracks->count(), 1);
    // The same transaction serves three times: each `endEdit` closes one step, and the next edit
    // opens a new macro. Insert, move and remove make 3.
    EXPECT_EQ(project.undoCount(), 3);

    newTrack->release();
    event->release();
}

TEST(PProjectEdit, AMovedEventKeepsItsLocalStartInTheNewContext)
{
    M4objEditProject project;
    TimedEvent* event = project.addToTrack(3.0, 1.0);
    ASSERT_EQ(project.edit->moveObject(project.trackContext, project.partContext, event->getObjectPart()),
              kResultOk);
    EXPECT_EQ(project.edit->moveObject(nullptr, project.partContext, event->getObjectPart()),
              kInvalidArgument);
    EXPECT_EQ(project.edit->moveObject(project.trackContext, project.partContext, nullptr), kInvalidArgument);
    // One command: the preparer's macro.
    ASSERT_EQ(project.edit->getMacro(false)->countCommands(), 1);
    EXPECT_TRUE(project.edit->getMacro(false)->commandAt(0)->isTypeOf("MMacroCommand"));

    project.edit->endEdit(project.project(), u"Move");
    EXPECT_EQ(m4objStarts(project.partNode), std::vector<double>{3.0});
    EXPECT_EQ(event->getParentNode(), project.partNode);
    // Now 3 s into the part's content: 13 s in the project.
    EXPECT_DOUBLE_EQ(project.partContext->getEventStart(event), 13.0);
}

TEST(PProjectEdit, RemovingARangeLeavesAGapUnlessTimeIsRemovedToo)
{
    for (bool removeTime : {false, true})
    {
        M4objEditProject project;
        project.addToTrack(0.0, 1.0);
        project.addToTrack(2.0, 1.0);
        project.addToTrack(6.0, 1.0);
        // The second time is the end of the range, not its length: from 1.5 to 4.0 are 2.5
        // seconds. The event at 2.0 goes in both cases. If time is removed too, 6.0 becomes 3.5
        // and the part moves from 10.0 to 7.5; otherwise both stay where they are.
        ASSERT_EQ(project.edit->removeRange(project.project(), 1.5, 4.0, removeTime), kResultOk);
        project.edit->endEdit(project.project(), u"Remove range");
        EXPECT_EQ(project.undoCount(), 1);
        // The part at 10 s is later still.
        const std::vector<double> expected =
            removeTime ? std::vector<double>{0.0, 3.5, 7.5} : std::vector<double>{0.0, 6.0, 10.0};
        EXPECT_EQ(m4objStarts(project.trackNode), expected) << removeTime;
        project.root->history->undo();
        EXPECT_EQ(m4objStarts(project.trackNode), (std::vector<double>{0.0, 2.0, 6.0, 10.0}));
    }
    M4objEditProject project;
    EXPECT_EQ(project.edit->removeRange(nullptr, 0.0, 1.0, true), kInvalidArgument);
    // A track's project object is a valid object but not a project, and a range can be removed
    // only from a project.
    EXPECT_EQ(project.edit->removeRange(project.track->getObjectPart(), 0.0, 1.0, true), kInvalidArgument);
}

TEST(PProjectEdit, InsertedTimeMovesLaterEvents)
{
    M4objEditProject project;
    TimedEvent* early = project.addToTrack(1.0, 1.0);
    // Here the second number is a length: 2.0 seconds are put in at 5.0. The part moves from 10.0
    // to 12.0, while the event at 1.0 lies before that place and keeps its start. The refused call
    // that follows does not disturb the collected one.
    ASSERT_EQ(project.edit->insertTime(project.project(), 5.0, 2.0), kResultOk);
    EXPECT_EQ(project.edit->insertTime(nullptr, 5.0, 2.0), kInvalidArgument);
    project.edit->endEdit(project.project(), u"Insert time");
    EXPECT_EQ(early->getStart(), 1.0);
    EXPECT_EQ(project.part->getStart(), 12.0);
    project.root->history->undo();
    EXPECT_EQ(project.part->getStart(), 10.0);
}

TEST(PProjectEdit, PasteOptionsArePassedOnInTheTransfersBits)
{
    // Single bits come first, then combinations. 0x3F holds all six known bits, and their images
    // 0x1, 0x10, 0x80, 0x100, 0x800 and 0x1000 add up to 0x1991. Bits above these six are dropped:
    // 0x40 gives 0, and 0x41 gives just 0x1.
    const struct
    {
        int32 given;
        int32 passed;
    } cases[] = {
        {0x1, 0x1},     {0x2, 0x10},    {0x4, 0x80}, {0x8, 0x100}, {0x10, 0x800},
        {0x20, 0x1000}, {0x3F, 0x1991}, {0x40, 0},   {~0x3F, 0},   {0x41, 0x1},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(PProjectEdit::mapPasteOptions(entry.given), entry.passed) << std::hex << entry.given;
}

TEST(PProjectEdit, ACopiedRangePastesAsOneUndoStep)
{
    M4objCopyProject project;
    M4objCopyTrack* a = project.addTrack(u"A", {1.0, 3.0, 7.0});
    M4objCopyTrack* b = project.addTrack(u"B", {2.0});
    IProjectObject* copied = nullptr;
    // The range from 0.0 to 4.0 takes 1.0 and 3.0 from the first track and 2.0 from the second;
    // 7.0 lies outside. The result belongs to the caller, who releases it after the last paste.
    ASSERT_EQ(project.edit->copyRange(project.root->getObjectPart(), 0.0, 4.0, &copied), kResultOk);
    ASSERT_NE(copied, nullptr);
    auto* matrix = static_cast<MTransferMatrix*>(CmObject::castFromUnknown(copied, "MTransferMatrix"));
    ASSERT_NE(matrix, nullptr);
    // Still the one reference the caller was given, so `castFromUnknown` adds none and `matrix`
    // needs no release.
    EXPECT_EQ(matrix->getRefCount(), 1);

    const int32 before = project.root->getActionHistory()->countUndo();
    // The copied starts are moved by the paste position: 1.0 and 3.0 become 11.0 and 13.0, and 2.0
    // becomes 12.0.
    ASSERT_EQ(project.edit->pasteRange(project.root->getObjectPart(), copied, 10.0, 0), kResultOk);
    // The paste waits for the end of the transaction.
    EXPECT_EQ(m4objStarts(a->getChildNode()), (std::vector<double>{1.0, 3.0, 7.0}));
    project.edit->endEdit(project.root->getObjectPart(), u"Paste");
    EXPECT_EQ(m4objStarts(a->getChildNode()), (std::vector<double>{1.0, 3.0, 7.0, 11.0, 13.0}));
    EXPECT_EQ(m4objStarts(b->getChildNode()), (std::vector<double>{2.0, 12.0}));
    EXPECT_EQ(project.root->getActionHistory()->countUndo(), before + 1);
    project.root->getActionHistory()->undo();
    EXPECT_EQ(m4objStarts(a->getChildNode()), (std::vector<double>{1.0, 3.0, 7.0}));

    // The interface's 0x20 is "selected tracks only".
    b->setSelected(true);
    // The same copy is pasted a second time, so pasting does not use it up. Only the selected
    // track takes part: its 2.0 arrives at 22.0 and the other track stays unchanged.
    ASSERT_EQ(project.edit->pasteRange(project.root->getObjectPart(), copied, 20.0, 0x20), kResultOk);
    project.edit->endEdit(project.root->getObjectPart(), u"Paste");
    EXPECT_EQ(m4objStarts(a->getChildNode()), (std::vector<double>{1.0, 3.0, 7.0}));
    EXPECT_EQ(m4objStarts(b->getChildNode()), (std::vector<double>{2.0, 22.0}));
    copied->release();

    // A project without tracks gives nothing to copy.
    MRoot bare;
    // Reset first, because the pointer still names the released copy. The null check below then
    // proves that nothing was written.
    copied = nullptr;
    EXPECT_EQ(project.edit->copyRange(bare.getObjectPart(), 0.0, 4.0, &copied),
              IProjectEdit::kNothingProduced);
    EXPECT_EQ(copied, nullptr);
}

TEST(PProjectEdit, RangeCopiesNeedAProjectAndAPlaceForTheResult)
{
    M4objEditProject project;
    IProjectObject* result = nullptr;
    EXPECT_EQ(project.edit->copyRange(nullptr, 0.0, 1.0, &result), kInvalidArgument);
    EXPECT_EQ(project.edit->copyRange(project.project(), 0.0, 1.0, nullptr), kInvalidArgument);
    EXPECT_EQ(project.edit->pasteRange(nullptr, nullptr, 0.0, 0), kInvalidArgument);
    // Anything but a transfer matrix is refused.
    EXPECT_EQ(project.edit->pasteRange(project.project(), project.part->getObjectPart(), 0.0, 0),
              kInvalidArgument);
    // None of the refused calls opened a macro, so the transaction is as it was before them and
    // its mode can still be chosen freely.
    EXPECT_EQ(project.edit->getMacro(false), nullptr);
}

TEST(PProjectEdit, APluginsCommandRunsInsideTheTransaction)
{
    M4objEditProject project;
    std::vector<std::string> log;
    auto* outside = new M4objOutsideCommand(&log, kResultOk);
    ASSERT_EQ(project.edit->addExternalCommand(outside), kResultOk);
    // The command holds its own reference.
    EXPECT_EQ(outside->count, 2);
    project.edit->endEdit(project.project(), u"Plug-in");
    EXPECT_EQ(project.undoCount(), 1);
    project.root->history->undo();
    project.root->history->redo();
    EXPECT_EQ(log, (std::vector<std::string>{"execute", "undo", "redo"}));
    // The history still holds the recorded step and, with it, its own reference to the command.
    // The command therefore goes when the project does, and `log` is declared after the project
    // but is written only by calls made above.
    outside->release();

    M4objPlainUnknown plain;
    EXPECT_EQ(project.edit->addExternalCommand(&plain), kInvalidArgument);
    EXPECT_EQ(project.edit->addExternalCommand(nullptr), kInvalidArgument);
    EXPECT_EQ(project.edit->getMacro(false), nullptr);
}

TEST(PProjectEdit, AFailingPluginCommandIsNotKeptAndRollsItsMacroBack)
{
    M4objEditProject project;
    TimedEvent* a = project.addToTrack(1.0, 1.0);
    std::vector<std::string> log;
    auto* failing = new M4objOutsideCommand(&log, kResultFalse);
    ASSERT_EQ(project.edit->removeObject(project.trackContext, a->getObjectPart()), kResultOk);
    ASSERT_EQ(project.edit->addExternalCommand(failing), kResultOk);
    // The removal runs first, then the plug-in's command fails, and the macro takes the removal
    // back: the part and the event make 2 again. The failed command itself gets no undo call, so
    // its log holds "execute" alone.
    project.edit->endEdit(project.project(), u"Fails");
    // The removal before it was taken back and nothing was recorded.
    EXPECT_EQ(project.trackNode->count(), 2);
    EXPECT_EQ(project.undoCount(), 0);
    EXPECT_EQ(log, std::vector<std::string>{"execute"});

    // Performed at once, it is dropped and the step stays empty.
    ASSERT_EQ(project.edit->setMode(PProjectEdit::kPerformAndCollect), kResultOk);
    // The answer is kResultOk although the command fails while it runs: it says that the object
    // was a command, not that running it worked. The failure shows only in the missing macro.
    ASSERT_EQ(project.edit->addExternalCommand(failing), kResultOk);
    EXPECT_EQ(project.edit->getMacro(false), nullptr);
    project.edit->endEdit(project.project(), u"Fails");
    EXPECT_EQ(project.undoCount(), 0);

    // Alone, the command answers its failure to whoever runs it.
    ZolCommand command(failing);
    command.doIt();
    EXPECT_FALSE(command.isUndoable());
    EXPECT_TRUE(command.hasFailed());
    // The wrapper is still in scope here and keeps a reference of its own, so the plug-in's
    // command is freed only when the wrapper is destroyed.
    failing->release();
}

TEST(PProjectEdit, APluginCommandNamesTheEventsItTouches)
{
    FHostClasses::runRegistrars();
    std::vector<std::string> log;
    auto* outside = new M4objOutsideCommand(&log, kResultOk);
    auto* event = new TimedEvent;
    M4objPlainUnknown plain;
    // One object that is an event and one that answers no query: the foreign one must be passed
    // over without spoiling the result for the event.
    outside->touches = {event->getObjectPart(), &plain};
    ZolCommand command(outside);
    CmArray nodes(0, 4), events(0, 4);
    command.collectObjects(&nodes, &events);
    EXPECT_EQ(nodes.count(), 0);
    ASSERT_EQ(events.count(), 1);
    EXPECT_EQ(events.at(0), event);
    // The list let go of what it held.
    EXPECT_EQ(event->getRefCount(), 1);
    // Either kind of object may be unwanted: a null array for the events is accepted even though
    // the command names one.
    command.collectObjects(&nodes, nullptr);
    outside->release();
    event->release();
}

TEST(PProjectEdit, ACloneKeepsTheOpenTransactionAlive)
{
    M4objEditProject project;
    TimedEvent* a = project.addToTrack(1.0, 1.0);
    ASSERT_EQ(project.edit->setMode(PProjectEdit::kCollect), kResultOk);
    ASSERT_EQ(project.edit->removeObject(project.trackContext, a->getObjectPart()), kResultOk);
    auto* copy = static_cast<PProjectEdit*>(project.edit->clone());
    EXPECT_EQ(copy->getRefCount(), 1);
    // Original and copy hold the very same macro, not a copy of it. The start mode comes along
    // too, so the copy is bound by the commands already collected and refuses another mode.
    EXPECT_EQ(copy->getMacro(false), project.edit->getMacro(false));
    EXPECT_EQ(copy->getStartMode(), PProjectEdit::kCollect);
    EXPECT_EQ(copy->setMode(PProjectEdit::kPerformAndCollect), kInvalidArgument);

    project.edit->release();
    // The fixture's destructor releases `edit`, so the pointer is changed over to the copy; the
    // original was let go just above.
    project.edit = copy;
    copy->endEdit(project.project(), u"From the copy");
    EXPECT_EQ(project.trackNode->count(), 1);
    EXPECT_EQ(project.undoCount(), 1);
}

TEST(PProjectEdit, ANegativeIdentityFilterExcludesOnlyTheVeryObjects)
{
    // Events that are equal when their starts are.
    class M4objEqualByStart : public TimedEvent
    {
    public:
        using TimedEvent::TimedEvent;
        bool isEqual(const CmObject* other) const override
        {
            return other && other->isA("MEvent") && static_cast<const MEvent*>(other)->getStart() == start;
        }
    };
    auto* kept = new M4objEqualByStart(1.0, 1.0);
    auto* twin = new M4objEqualByStart(1.0, 1.0);
    CmArray excluded(0, 4);
    // The filter refers to the array and does not copy it: the event added below is excluded
    // although the filter was made while the array was empty.
    MNegativeIdentityFilter filter(excluded);
    EXPECT_TRUE(filter.accepts(kept));

    excluded.add(kept);
    // `contains` compares with `isEqual` and so finds the twin, which was never added. The filter
    // must compare addresses instead, or the twin would be excluded too.
    ASSERT_TRUE(excluded.contains(twin));
    EXPECT_FALSE(filter.accepts(kept));
    EXPECT_TRUE(filter.accepts(twin));
    excluded.removeAll();
    kept->release();
    twin->release();
}

TEST(PProjectEdit, AnEventsLengthInAContextAsksTheOwnersEditMethods)
{
    M4objEditProject project;
    TimedEvent* event = project.addToTrack(1.0, 2.0);
    // The track's methods answer ten times the length.
    EXPECT_DOUBLE_EQ(getEventLengthIn(project.trackContext, event, false), 20.0);
    // The part's are the default ones: the length in the context's domain.
    EXPECT_DOUBLE_EQ(getEventLengthIn(project.partContext, event, false), 2.0);
    // Without a context there is no owner to ask, and the length is 0.0.
    EXPECT_EQ(getEventLengthIn(nullptr, event, false), 0.0);
}
