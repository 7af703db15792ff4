// What plug-ins see of an event: kind tests, attributes keyed by text, reads
// through a context and edits that go straight to the event or into an edit
// transaction.

#include "base/actions/gactionprocessor.h"
#include "base/strings/variant.h"
#include "commands/commandtesting.h"
#include "model/access/maccessor.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mmovecommand.h"
#include "model/commands/msizecommand.h"
#include "model/contexts/mcontext.h"
#include "model/nodes/mlistnode.h"
#include "model/project/pprojectedit.h"
#include "support/modeltesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CommandTesting;
using namespace ModelTesting;
using namespace Veltraxon;

namespace
{

// The summary content of a folder: plug-ins may read it, never change it.
class M4objFolderDataEvent : public TimedEvent
{
    CM_DECLARE_CLASS_NO_RECORD(M4objFolderDataEvent, TimedEvent)

    using TimedEvent::TimedEvent;
    M4objFolderDataEvent(const M4objFolderDataEvent& other) = default;
    // This answer alone turns the event into one that refuses changes. The class is otherwise a
    // plain TimedEvent.
    bool isFolderData() const override { return true; }
};

// A context of some other implementation: no place in this project.
class M4objForeignContext : public IProjectContext
{
public:
    // Refuses every interface, including the one that would identify an edit context, and clears
    // the output so that the caller is not left with a stale pointer.
    tresult queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The counts are constant because the tests create this object on the stack. Nothing may
    // delete it through release.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    IProjectContext* createChildContext(IProjectObject*) override { return nullptr; }
    IProjectContext* getParentContext() override { return nullptr; }
    IProjectObject2* getOwnerObject() override { return nullptr; }
    double secondsToPpq(double) override { return 0.0; }
    double ppqToSeconds(double) override { return 0.0; }
};

// A project with one track holding one part (at 10 s, no offset) with one
// event (local start 1 s, length 2 s), and an edit context down to the part.
struct M4objPartProject
{
    M4objPartProject()
        : trackNode(new MListNode(u"Track")), partNode(new MListNode(u"Part")),
          track(new TestTrack(trackNode)), part(new ContainerEvent(10.0, 20.0, partNode)),
          event(new TimedEvent(1.0, 2.0))
    {
        // The tree is built from the top down, and the contexts follow the same path: each child
        // context takes its parent context and the event to step into. A time seen through
        // partContext therefore includes the part's start of 10 s.
        Tree::insert(tree.top, track);
        Tree::insert(trackNode, part);
        Tree::insert(partNode, event);
        rootContext = new MEditContext(tree.root);
        trackContext = new MEditContext(*rootContext, track);
        partContext = new MEditContext(*trackContext, part);
    }
    ~M4objPartProject()
    {
        // Contexts are released from the innermost outwards, then the two node references kept
        // since creation. The track, part and event are not released here, as they were put into
        // the tree. The tree member itself is destroyed after this body has run.
        partContext->release();
        trackContext->release();
        rootContext->release();
        partNode->release();
        trackNode->release();
    }
    // The destructor releases raw pointers, so a copied fixture would release them a second time.
    M4objPartProject(const M4objPartProject&) = delete;
    M4objPartProject& operator=(const M4objPartProject&) = delete;

    IProjectObject2* object() const { return event->getObjectPart(); }
    IProjectContext* context() const { return partContext; }

    CommandTree tree;
    // Members are initialised in the order of declaration, not in that of the initialiser list.
    // The nodes must stay above the track and part, whose constructors take them.
    MListNode* trackNode;
    MListNode* partNode;
    TestTrack* track;
    ContainerEvent* part;
    TimedEvent* event;
    MEditContext* rootContext;
    MEditContext* trackContext;
    MEditContext* partContext;
};

// A transaction in a mode, with its reference released at the end.
struct M4objEdit
{
    // The transaction is created by the member's default initialiser, which runs before this body,
    // so edit can already be used here.
    explicit M4objEdit(int32 mode) { edit->setMode(mode); }
    ~M4objEdit() { edit->release(); }
    M4objEdit(const M4objEdit&) = delete;
    M4objEdit& operator=(const M4objEdit&) = delete;

    // The setters take a plain FUnknown and have to query it for the transaction. Going through
    // IProjectEdit2 fixes which base the pointer comes from.
    FUnknown* unknown() const { return static_cast<IProjectEdit2*>(edit); }
    int32 collected() const
    {
        // There is no macro until a command has been collected, so null counts as 0 commands.
        MMacroCommand* macro = edit->getMacro(false);
        return macro ? macro->countCommands() : 0;
    }

    PProjectEdit* edit = new PProjectEdit;
};

} // namespace

TEST(MEventProjectObject, AttributeKeysBecomeIdentifiersOutsideTheProgramsOwn)
{
    // Keys of exactly four bytes are packed with the first byte lowest, then 0x5A is added to each
    // byte: "abcd" is 0x64636261, plus 0x5A5A5A5A gives 0xBEBDBCBB. Other lengths are hashed: "ab"
    // gives 97 + 5000 = 5097, then 5097 * 4 + 98 + 5000 = 25486. An empty key never enters the
    // loop and stays 0.
    const struct
    {
        const char8* key;
        uint32 id;
    } cases[] = {
        {"abcd", 0xBEBDBCBBu},
        {"Vert", 3469524912u},
        {"ab", 25486u},
        {"abc", 107043u},
        {"", 0u},
        // Bytes above 0x7F count unsigned: packed as they stand.
        {"\xE9"
         "abc",
         0x636261E9u + 0x5A5A5A5Au},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(MEvent::attributeKeyToId(entry.key), entry.id) << entry.key;
    // The hash of a longer key, step by step.
    uint32 hash = 0;
    // Unsigned arithmetic may wrap for longer keys, and the wrapped value is the identifier. The
    // cast to uint8 keeps a high byte from being added as a negative number.
    for (char8 c : std::string("abcde"))
        hash = hash * 4 + static_cast<uint8>(c) + 5000;
    EXPECT_EQ(MEvent::attributeKeyToId("abcde"), hash);

    // A program identifier such as 'Colr' is never hit by the same key.
    EXPECT_NE(MEvent::attributeKeyToId("Colr"), MEvent::kColorId);
    // Names that differ only after a high byte keep apart.
    EXPECT_NE(MEvent::attributeKeyToId("\xE9"
                                       "abc"),
              MEvent::attributeKeyToId("\xE9"
                                       "xyz"));
    // The literals are split because a hex escape swallows the hex digits after it: written in one
    // piece, the b and c would become part of the escape.
    EXPECT_NE(MEvent::attributeKeyToId("a\xFF"
                                       "bc"),
              MEvent::attributeKeyToId("a\xFF"
                                       "cb"));
    // A null key is treated like the empty one.
    EXPECT_EQ(MEvent::attributeKeyToId(nullptr), 0u);
}

TEST(MEventProjectObject, KindTestsIgnoreCaseAndKnowOnlyTracksAndParts)
{
    // The whole word has to match: "tracks" fails on a part and "clip" fails on a track. The timed
    // event is neither kind, and a null kind answers false without being read.
    M4objPartProject project;
    const struct
    {
        MEvent* event;
        const char8* kind;
        bool answer;
    } cases[] = {
        {project.track, "TRACK", true}, {project.track, "Track", true},  {project.track, "part", false},
        {project.part, "PART", true},   {project.part, "track", false},  {project.event, "track", false},
        {project.track, "clip", false}, {project.part, "tracks", false}, {project.track, nullptr, false},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(entry.event->getObjectPart()->isKindOf(entry.kind), entry.answer)
            << entry.event->className() << " " << (entry.kind ? entry.kind : "null");
}

TEST(MEventProjectObject, AttributesOfEveryTypeComeBackAsStored)
{
    auto* event = new TimedEvent(0.0, 1.0);
    IProjectObject2* object = event->getObjectPart();
    // No storage until a value is stored.
    EXPECT_EQ(object->hasAttribute("Gain"), kResultFalse);
    EXPECT_EQ(event->getArray(), nullptr);

    // The creator's reference to held is kept to the end of the test, so its count can be read
    // even after the list has let go of it.
    auto* held = new TimedEvent(5.0, 1.0);
    // The variant takes no reference of its own: with objectValue still alive, the count checked
    // below is 2, the creator's and the list's.
    Variant integer(int64{-7}), number(2.5), text8("eight"), text16(u"sixteen"), objectValue(held);
    ASSERT_EQ(object->setAttribute("Int", integer, true), kResultOk);
    ASSERT_EQ(object->setAttribute("Float", number, true), kResultOk);
    ASSERT_EQ(object->setAttribute("Text", text8, true), kResultOk);
    ASSERT_EQ(object->setAttribute("Wide", text16, true), kResultOk);
    ASSERT_EQ(object->setAttribute("Obj", objectValue, true), kResultOk);
    ASSERT_NE(event->getArray(), nullptr);
    // The list holds its own reference to the object.
    EXPECT_EQ(held->getRefCount(), 2);

    // Starts with a different integer, so reading -7 shows that the value was overwritten. The
    // same variant then receives the other kinds, and each read has to replace the kind as well as
    // the value.
    Variant out(int64{99});
    ASSERT_EQ(object->getAttribute("Int", out), kResultOk);
    EXPECT_EQ(out.getKind(), Variant::kInteger);
    // The casts here and the unary plus further down hand the assertion macros a copy of the field
    // instead of a reference to it.
    EXPECT_EQ(int64(out.intValue), -7);
    ASSERT_EQ(object->getAttribute("Float", out), kResultOk);
    EXPECT_EQ(out.getKind(), Variant::kFloat);
    EXPECT_EQ(double(out.floatValue), 2.5);
    ASSERT_EQ(object->getAttribute("Text", out), kResultOk);
    ASSERT_EQ(out.getKind(), Variant::kString8);
    EXPECT_STREQ((+out.string8), "eight");
    ASSERT_EQ(object->getAttribute("Wide", out), kResultOk);
    ASSERT_EQ(out.getKind(), Variant::kString16);
    EXPECT_EQ(std::u16string((+out.string16)), u"sixteen");
    ASSERT_EQ(object->getAttribute("Obj", out), kResultOk);
    EXPECT_EQ(out.getKind(), Variant::kObject);
    // The object comes back as an interface pointer, so it is cast back to the event before the
    // addresses are compared.
    EXPECT_EQ(CmObject::castFromUnknown((+out.object), "MEvent"), held);
    // Emptied before the reference count of held is checked again, so that this variant has no
    // part in the result.
    out.clear();

    // Absent keys and their code; the entry sits under the key's identifier.
    EXPECT_EQ(object->getAttribute("None", out), kResultFalse);
    EXPECT_EQ(object->hasAttribute("Int"), kResultOk);
    EXPECT_NE(event->find(MEvent::attributeKeyToId("Int")), nullptr);

    // Storing a null object removes the entry and its reference.
    Variant nothing(static_cast<FUnknown*>(nullptr));
    EXPECT_EQ(object->setAttribute("Obj", nothing, true), kResultOk);
    EXPECT_EQ(object->hasAttribute("Obj"), kResultFalse);
    EXPECT_EQ(held->getRefCount(), 1);

    // An unknown type stores nothing.
    Variant empty;
    // An empty variant is not the same as a null object: the null object has a kind and means
    // removal, which succeeds, while a variant without a kind is turned down.
    EXPECT_EQ(object->setAttribute("Empty", empty, true), IProjectObject::kNotImplemented);
    EXPECT_EQ(object->hasAttribute("Empty"), kResultFalse);

    EXPECT_EQ(object->removeAttribute("Int"), kResultOk);
    // The second removal finds no entry and says so with kResultFalse, which is not an error code.
    EXPECT_EQ(object->removeAttribute("Int"), kResultFalse);
    EXPECT_EQ(object->hasAttribute("Int"), kResultFalse);

    held->release();
    event->release();
}

TEST(MEventProjectObject, OnlyPersistentAttributesGoIntoFilesAndCopies)
{
    auto* event = new TimedEvent(0.0, 1.0);
    Variant value(int64{1});
    event->getObjectPart()->setAttribute("Kept", value, true);
    event->getObjectPart()->setAttribute("Temp", value, false);
    // An attribute stored as not persistent carries both flags, so the second check compares with
    // the full mask. One flag alone would not pass.
    const uint16 entryFlags = FAttributeValue::kEntryFlag1 | FAttributeValue::kEntryFlag2;
    EXPECT_EQ(event->find(MEvent::attributeKeyToId("Kept"))->getFlags() & entryFlags, 0);
    EXPECT_EQ(event->find(MEvent::attributeKeyToId("Temp"))->getFlags() & entryFlags, entryFlags);

    // Cloning leaves out the flagged entry, so a copy has "Kept" but not "Temp".
    auto* copy = static_cast<MEvent*>(event->clone());
    EXPECT_EQ(copy->getObjectPart()->hasAttribute("Kept"), kResultOk);
    EXPECT_EQ(copy->getObjectPart()->hasAttribute("Temp"), kResultFalse);
    copy->release();
    event->release();
}

TEST(MEventProjectObject, FolderDataRefusesEveryChange)
{
    M4objPartProject project;
    auto* summary = new M4objFolderDataEvent(0.0, 4.0);
    // Written straight into the event's own list, past the interface that refuses changes. Without
    // this entry the failed removal below would prove nothing, since removing an absent key also
    // answers kResultFalse.
    summary->setInt(MEvent::attributeKeyToId("Kept"), 1);
    IProjectObject2* object = summary->getObjectPart();
    // The calls below alternate between this transaction and none, because the refusal has to come
    // before either route is taken.
    M4objEdit edit(PProjectEdit::kCollect);
    Variant value(int64{3});

    EXPECT_EQ(object->setAttribute("New", value, true), kResultFalse);
    EXPECT_EQ(object->removeAttribute("Kept"), kResultFalse);
    EXPECT_EQ(object->setName(project.context(), u"x", edit.unknown()), kResultFalse);
    EXPECT_EQ(object->setMuted(project.context(), true, nullptr), kResultFalse);
    EXPECT_EQ(object->setPriority(project.context(), 2, edit.unknown()), kResultFalse);
    EXPECT_EQ(object->setVertical(project.context(), 2, nullptr), kResultFalse);
    EXPECT_EQ(object->setStart(project.context(), 12.0, nullptr), kResultFalse);
    EXPECT_EQ(object->setLength(project.context(), 1.0, edit.unknown()), kResultFalse);
    EXPECT_EQ(object->setEnd(project.context(), 1.0, nullptr), kResultFalse);
    EXPECT_EQ(object->setOffset(project.context(), 1.0, nullptr), kResultFalse);
    EXPECT_EQ(object->setColor(project.context(), 0x123456, nullptr), kResultFalse);

    EXPECT_EQ(object->hasAttribute("New"), kResultFalse);
    EXPECT_EQ(object->hasAttribute("Kept"), kResultOk);
    EXPECT_FALSE(summary->isMuted());
    EXPECT_EQ(summary->start, 0.0);
    // A refused edit must not leave a command behind, or the end of the transaction would still
    // carry it out.
    EXPECT_EQ(edit.collected(), 0);
    summary->release();
}

TEST(MEventProjectObject, MuteGoesStraightToTheEventOrWaitsForTheTransaction)
{
    // Without a transaction and in perform-only mode: muted at once, no command.
    for (bool withEdit : {false, true})
    {
        // A new project for each pass: an event already muted by the first pass would make the
        // second pass succeed without doing anything.
        M4objPartProject project;
        M4objEdit edit(PProjectEdit::kPerformOnly);
        EXPECT_EQ(project.object()->setMuted(project.context(), true, withEdit ? edit.unknown() : nullptr),
                  kResultOk);
        EXPECT_TRUE(project.event->isMuted());
        // In this mode the transaction never creates a macro, and the history stays empty, so the
        // mute cannot be undone.
        EXPECT_EQ(edit.edit->getMacro(false), nullptr);
        EXPECT_EQ(project.tree.root->history->countUndo(), 0);
    }

    // Collecting: one command, the flag waits for the end of the transaction.
    M4objPartProject project;
    M4objEdit edit(PProjectEdit::kCollect);
    EXPECT_EQ(project.object()->setMuted(project.context(), true, edit.unknown()), kResultOk);
    EXPECT_FALSE(project.event->isMuted());
    ASSERT_EQ(edit.collected(), 1);
    EXPECT_TRUE(edit.edit->getMacro(false)->commandAt(0)->isA("MMuteCommand"));

    // Asking for the state the event already has adds nothing: the mute
    // command would flip it on undo.
    EXPECT_EQ(project.object()->setMuted(project.context(), false, edit.unknown()), kResultOk);
    EXPECT_EQ(edit.collected(), 1);

    // Runs the collected macro on the root and records it as a single undo step, whatever number
    // of commands it holds.
    edit.edit->endEdit(project.tree.root->getObjectPart(), u"Mute");
    EXPECT_TRUE(project.event->isMuted());
    EXPECT_EQ(project.tree.root->history->countUndo(), 1);
    project.tree.root->history->undo();
    EXPECT_FALSE(project.event->isMuted());

    // A transaction needs an edit context to find the node.
    M4objForeignContext foreign;
    // The undo above left the event unmuted, so muting is a real change here and cannot be
    // answered early as already done.
    EXPECT_EQ(project.object()->setMuted(&foreign, true, edit.unknown()), kInvalidArgument);
    EXPECT_EQ(project.object()->setMuted(nullptr, true, edit.unknown()), kInvalidArgument);
    // Ending the transaction took the macro away, so the count starts from 0 again and the two
    // refused calls add nothing to it.
    EXPECT_EQ(edit.collected(), 0);
}

TEST(MEventProjectObject, EachValueEditMakesItsOwnCommandForTheEventsNode)
{
    M4objPartProject project;
    M4objEdit edit(PProjectEdit::kCollect);
    IProjectObject2* object = project.object();
    // The move records the priority and vertical the event has when it is
    // made, so it comes first.
    ASSERT_EQ(object->setStart(project.context(), 12.0, edit.unknown()), kResultOk);
    ASSERT_EQ(object->setLength(project.context(), 4.0, edit.unknown()), kResultOk);
    ASSERT_EQ(object->setOffset(project.context(), 0.5, edit.unknown()), kResultOk);
    ASSERT_EQ(object->setName(project.context(), u"Lead", edit.unknown()), kResultOk);
    ASSERT_EQ(object->setPriority(project.context(), 4, edit.unknown()), kResultOk);
    ASSERT_EQ(object->setVertical(project.context(), 60, edit.unknown()), kResultOk);
    ASSERT_EQ(object->setColor(project.context(), 0x336699, edit.unknown()), kResultOk);

    MMacroCommand* macro = edit.edit->getMacro(false);
    ASSERT_EQ(macro->countCommands(), 7);
    // In the order of the calls above, since the macro keeps its commands in the order they were
    // added.
    const char* classes[] = {"MMoveInsideCommand", "MLengthCommand",   "MOffsetCommand", "MRenameCommand",
                             "MPriorityCommand",   "MVerticalCommand", "MColorCommand"};
    for (int32 i = 0; i < 7; ++i)
        EXPECT_TRUE(macro->commandAt(i)->isTypeOf(classes[i])) << classes[i];
    // Nothing changed yet.
    EXPECT_EQ(project.event->priority, 0);
    // Still the local start from the fixture.
    EXPECT_EQ(project.event->start, 1.0);

    auto* move = static_cast<MMoveInsideCommand*>(macro->commandAt(0));
    EXPECT_EQ(move->getEvent(), project.event);
    // The command gets the node that holds the event, which is the part's content. The event has
    // no node of its own.
    EXPECT_EQ(move->getNode(), project.partNode);
    auto* length = static_cast<MSizeCommand*>(macro->commandAt(1));
    EXPECT_EQ(length->getNode(), project.partNode);
    // Length and offset commands share one base class, and the bits under kSizeBits tell which
    // value is written. The mask hides the other flags.
    EXPECT_EQ(length->getFlags() & MSizeCommand::kSizeBits, MSizeCommand::kSizeLength);
    auto* offset = static_cast<MSizeCommand*>(macro->commandAt(2));
    EXPECT_EQ(offset->getFlags() & MSizeCommand::kSizeBits, MSizeCommand::kSizeOffset);

    edit.edit->endEdit(project.tree.root->getObjectPart(), u"Edit");
    EXPECT_EQ(project.event->priority, 4);
    EXPECT_EQ(project.event->vertical, 60);
    // 12 s global is 2 s into the part's content.
    EXPECT_DOUBLE_EQ(project.event->start, 2.0);
    EXPECT_DOUBLE_EQ(project.event->length, 4.0);
    EXPECT_DOUBLE_EQ(project.event->offset, 0.5);
    int32 color = 0;
    EXPECT_EQ(object->getColor(&color), kResultOk);
    EXPECT_EQ(color, 0x336699);
}

TEST(MEventProjectObject, TimesAreReadAndWrittenGloballyThroughTheContext)
{
    M4objPartProject project;
    IProjectObject2* object = project.object();
    // The offset moves neither start nor end. With the part at 10 s and a local start of 1 s, the
    // global start is 11, and the length of 2 puts the end at 13.
    project.event->offset = 0.25;
    EXPECT_DOUBLE_EQ(object->getStart(project.context()), 11.0);
    EXPECT_DOUBLE_EQ(object->getLength(project.context()), 2.0);
    EXPECT_DOUBLE_EQ(object->getEnd(project.context()), 13.0);
    EXPECT_DOUBLE_EQ(object->getOffset(project.context()), 0.25);

    // Without a context of this project every read answers -1.
    M4objForeignContext foreign;
    for (IProjectContext* context :
         {static_cast<IProjectContext*>(&foreign), static_cast<IProjectContext*>(nullptr)})
    {
        EXPECT_EQ(object->getStart(context), -1.0);
        EXPECT_EQ(object->getLength(context), -1.0);
        EXPECT_EQ(object->getEnd(context), -1.0);
        EXPECT_EQ(object->getOffset(context), -1.0);
        // A write needs the context even without a transaction, because the global time cannot be
        // turned into a local one without it.
        EXPECT_EQ(object->setStart(context, 1.0, nullptr), kInvalidArgument);
    }

    // Direct writes: start, then an end measured from the new start.
    EXPECT_EQ(object->setStart(project.context(), 14.0, nullptr), kResultOk);
    EXPECT_DOUBLE_EQ(project.event->start, 4.0);
    // The length becomes 17 - 14 = 3. Measured from the former start at 11 it would be 6, so the
    // order of these two calls matters.
    EXPECT_EQ(object->setEnd(project.context(), 17.0, nullptr), kResultOk);
    EXPECT_DOUBLE_EQ(project.event->length, 3.0);
    EXPECT_EQ(object->setLength(project.context(), 1.5, nullptr), kResultOk);
    EXPECT_DOUBLE_EQ(project.event->length, 1.5);
    EXPECT_EQ(object->setOffset(project.context(), 0.75, nullptr), kResultOk);
    EXPECT_DOUBLE_EQ(project.event->offset, 0.75);
}

TEST(MEventProjectObject, ColourIsReadFromTheEventAndSetDirectly)
{
    M4objPartProject project;
    IProjectObject2* object = project.object();
    // Changed nodes wait in the root's queue, with their pending bits.
    project.tree.root->queues = true;
    // An arbitrary value, to show that a failed read leaves the caller's variable alone.
    int32 color = -5;
    EXPECT_EQ(object->getColor(&color), kResultFalse);
    EXPECT_EQ(color, -5);

    // Setting a colour removes the colour index, so an event does not keep an index beside a
    // colour that contradicts it.
    project.event->setInt(MEvent::kColorIndexId, 3);
    // The value does not fit a positive int32 and is stored as a negative number. The comparison
    // below goes back to unsigned to show that the top byte survives too.
    EXPECT_EQ(object->setColor(project.context(), static_cast<int32>(0xFF102030u), nullptr), kResultOk);
    EXPECT_EQ(project.event->find(MEvent::kColorIndexId), nullptr);
    EXPECT_EQ(object->getColor(&color), kResultOk);
    EXPECT_EQ(static_cast<uint32>(color), 0xFF102030u);
    EXPECT_NE(project.partNode->getFlags() & MDataNode::kChangeContent, 0u);
    // The event has no node, so its change is reported on the node that holds it, and that node is
    // queued once.
    EXPECT_EQ(project.tree.root->queued, std::vector<MDataNode*>{project.partNode});
    EXPECT_EQ(object->getColor(nullptr), kInvalidArgument);
    // Empties the queue before the fixture gives up the nodes.
    project.tree.root->drainQueue();
}

TEST(MEventProjectObject, SelectingChangesTheNodeOnlyWhenTheStateChanges)
{
    M4objPartProject project;
    IProjectObject2* object = project.object();
    project.tree.root->queues = true;
    // A new event is not selected, so this call succeeds but marks no node and queues nothing.
    EXPECT_EQ(object->setSelected(project.context(), false), kResultOk);
    EXPECT_EQ(project.partNode->getFlags(), 0u);
    EXPECT_TRUE(project.tree.root->queued.empty());

    EXPECT_EQ(object->setSelected(project.context(), true), kResultOk);
    EXPECT_TRUE(object->isSelected());
    EXPECT_NE(project.partNode->getFlags() & MDataNode::kChangeContent, 0u);
    EXPECT_EQ(project.tree.root->queued, std::vector<MDataNode*>{project.partNode});
    // Drained so that the last check of the queue sees only what the call without a context adds.
    project.tree.root->drainQueue();

    // Without an edit context the event still changes.
    EXPECT_EQ(object->setSelected(nullptr, false), kResultOk);
    EXPECT_FALSE(project.event->isSelected());
    EXPECT_TRUE(project.tree.root->queued.empty());
}

TEST(MEventProjectObject, ChangeFlagsOfTheContentAreReportedInThePluginsBits)
{
    M4objPartProject project;
    const struct
    {
        // The bits are mapped one by one and not shifted: 0x1 becomes 16 and 0x4 becomes 1, so 0x5
        // is reported as 17. 0x20 and 0x40 have no counterpart and are dropped, and 0x1F yields
        // the full 31.
        uint32 node;
        int32 reported;
    } cases[] = {
        {0x1, 16}, {0x2, 8}, {0x4, 1}, {0x8, 2}, {0x10, 4}, {0x20, 0}, {0x40, 0}, {0x1F, 31}, {0x5, 17},
    };
    for (const auto& entry : cases)
    {
        // Cleared first, so that bits from the previous row cannot add to this one.
        project.partNode->clearFlags(~0u);
        project.partNode->setFlags(entry.node);
        EXPECT_EQ(project.part->getObjectPart()->getChangeFlags(), entry.reported) << entry.node;
    }
    // The bits are those of the event's own content, not of its holder.
    EXPECT_EQ(project.event->getObjectPart()->getChangeFlags(), 0);
    project.partNode->clearFlags(~0u);
}

TEST(MEventProjectObject, PropertiesAnswerTheLockAndEditState)
{
    M4objPartProject project;
    auto* event = project.event;
    IProjectObject2* object = project.object();
    const struct
    {
        // Properties 0 to 2 and 8 are true when their flag is raised. Properties 4 to 7 ask what
        // is allowed while their flags forbid it, so the answer is inverted: no flag gives true,
        // kNotSizable makes property 4 false. Numbers outside the range, such as 9 and -1, answer
        // false.
        uint32 flags;
        int32 property;
        bool answer;
    } cases[] = {
        {0, 0, false},
        {MEvent::kLocked, 0, true},
        {MEvent::kPositionLocked, 1, true},
        {MEvent::kSizeLocked, 1, false},
        {MEvent::kSizeLocked, 2, true},
        {0, 4, true},
        {MEvent::kNotSizable, 4, false},
        {0, 5, true},
        {MEvent::kNotRemovable, 5, false},
        {0, 6, true},
        {MEvent::kNotMutable, 6, false},
        {0, 7, true},
        {MEvent::kNotRecordable, 7, false},
        {MEvent::kRecording, 8, true},
        {0, 8, false},
        {MEvent::kLocked, 9, false},
        {MEvent::kLocked, -1, false},
    };
    for (const auto& entry : cases)
    {
        // Brings the one shared event back to no locks and everything allowed, so that a row sees
        // just the flags it raises.
        event->setLockFlag(MEvent::kPositionLocked | MEvent::kSizeLocked | MEvent::kLocked, false);
        event->setSizable(true);
        event->setRemovable(true);
        event->setMutable(true);
        event->setRecordable(true);
        event->setRecording(false);
        event->raise(entry.flags);
        EXPECT_EQ(object->getProperty(entry.property), entry.answer) << entry.flags << " " << entry.property;
    }

    // Bulk editing is a state of the root that holds the event's content.
    EXPECT_FALSE(project.tree.root->getObjectPart()->getProperty(3));
    EXPECT_FALSE(project.part->getObjectPart()->getProperty(3));
    project.tree.root->setBulkEdit(true);
    EXPECT_TRUE(project.part->getObjectPart()->getProperty(3));
    // The event has no content and so no root to ask, even though its parent part answers true at
    // this moment.
    EXPECT_FALSE(object->getProperty(3));
    project.tree.root->setBulkEdit(false);
}

TEST(MEventProjectObject, TheTreeIsWalkedThroughIteratorsAndParents)
{
    M4objPartProject project;
    // The iterator belongs to the caller, who releases it. The objects it hands out are not
    // released here.
    IProjectIterator* iterator = project.part->getObjectPart()->createIterator();
    ASSERT_NE(iterator, nullptr);
    EXPECT_EQ(iterator->countObjects(), 1);
    EXPECT_EQ(iterator->nextObject(), project.object());
    EXPECT_TRUE(iterator->isDone());
    iterator->release();
    // No content means no iterator at all, not an empty one, so callers have to check for null.
    EXPECT_EQ(project.object()->createIterator(), nullptr);

    // The parent is the event whose content holds this one. The node in between is not visible to
    // plug-ins.
    EXPECT_EQ(project.object()->getParent(), project.part->getObjectPart());
    EXPECT_EQ(project.part->getObjectPart()->getParent(), project.track->getObjectPart());
    auto* loose = new TimedEvent;
    EXPECT_EQ(loose->getObjectPart()->getParent(), nullptr);
    loose->release();

    EXPECT_EQ(std::u16string(project.part->getObjectPart()->getName()), u"Part");
    // The name comes from the content node, so an event without one answers null and not an empty
    // string.
    EXPECT_EQ(project.object()->getName(), nullptr);
}

TEST(MEventProjectObject, DuplicatesAreNewEventsForTheCaller)
{
    M4objPartProject project;
    // A value other than the default, so that finding it in the copy shows it was carried over.
    project.event->priority = 3;
    IProjectObject* copy = project.object()->duplicate(0);
    ASSERT_NE(copy, nullptr);
    MEvent* copied = MEvent::fromObject(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, project.event);
    // The one reference is the caller's, and the release through the interface below gives it
    // back.
    EXPECT_EQ(copied->getRefCount(), 1);
    EXPECT_EQ(copied->getPriority(), 3);
    copy->release();

    // Level 1 copies only events without content; unknown levels copy nothing.
    EXPECT_EQ(project.part->getObjectPart()->duplicate(1), nullptr);
    EXPECT_EQ(project.object()->duplicate(7), nullptr);
}
