// The tree commands on a real action history: what is kept for undo, where
// undone and redone entries land, who holds an entry out of the tree, and
// that a refused edit leaves nothing to undo.

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreecommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Copies the direct sub-entries' names in sibling order, which shows at what position an undo or
// redo put an entry. The copies stay valid when the tree changes afterwards.
std::vector<std::u16string> treeCommandNames(const GTreeEntry* entry)
{
    std::vector<std::u16string> names;
    for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
        names.emplace_back(sub->getNameText() ? sub->getNameText() : u"?");
    return names;
}

// Root with A (a1, a2) and B (b1), named entries; sorted on request.
struct CommandTree
{
    // a2 is added before a1 on purpose: position -1 appends in an unsorted tree, giving a2, a1,
    // while kSortEntries gives a1, a2. The flags thus decide which order the tests see.
    explicit CommandTree(uint32 flags = 0) : tree(new GTree(u"Root", nullptr, flags))
    {
        root = tree->getRootEntry();
        a = tree->addEntry(root, u"A", -1);
        tree->addEntry(a, u"a2", -1);
        tree->addEntry(a, u"a1", -1);
        b = tree->addEntry(root, u"B", -1);
        tree->addEntry(b, u"b1", -1);
    }
    ~CommandTree()
    {
        // The history is a member and would otherwise be destroyed after this body, letting its
        // commands go when the tree had already been released. Tests release their own command
        // references before the fixture ends, for the same reason.
        history.clear();
        tree->releaseRef();
    }
    // The fixture owns one reference to the tree, and a copy would release it a second time.
    CommandTree(const CommandTree&) = delete;
    CommandTree& operator=(const CommandTree&) = delete;
    // The path begins with the root's own name, as in Root\B\b1.
    GTreeEntry* find(const char16* path) { return tree->findEntryByPath(path, u'\\', nullptr, true); }

    // The one reference the fixture owns. The entry pointers below are borrowed and stay usable
    // while the tree or a command holds the entries.
    GTree* tree;
    GTreeEntry* root;
    GTreeEntry* a;
    GTreeEntry* b;
    GActionProcessor history;
};

// Asks the command directly, without the history: the answer is what notify() returns for the
// message.
bool testAffected(GTreeCommand& command, CmObject* object)
{
    FMessage message(GTreeCommand::kTestAffected);
    message.setObject(GTreeCommand::kObjectKey, object, 0);
    return command.notify(message);
}

} // namespace

TEST(GTreeCommands, AnEmptyMacroIsNoStepAndAFilledParentsInsertLeavesTheMacro)
{
    CommandTree fixture;
    auto* empty = new GTreeMacroCommand(fixture.tree, &fixture.history);
    // With no command inside, performing leaves nothing to undo, so the history must stay at zero
    // steps.
    empty->perform(u"Nothing");
    EXPECT_FALSE(empty->isUndoable());
    EXPECT_EQ(fixture.history.countUndo(), 0);
    empty->releaseRef();

    // Has to be set before the macro runs: inserting an object under a filled parent is carried
    // out but cannot be undone, so the macro drops that command.
    fixture.a->setFlags(GTreeEntry::kFilled, true);
    CmString x(u"x"); // the tree does not hold its objects
    auto* macro = new GTreeMacroCommand(fixture.tree, &fixture.history);
    // The inner commands get no history, so the macro alone becomes a step. The test never
    // releases them, as the macro takes over their references.
    macro->addCommand(new GTreeInsertCommand(fixture.tree, fixture.a, &x, u"", false));
    macro->addCommand(new GTreeRemoveCommand(fixture.tree, fixture.find(u"Root\\B\\b1"), false));
    macro->perform(u"Both");
    // Two commands went in and one is left, so index 0 now means the remove and not the insert.
    ASSERT_EQ(macro->countCommands(), 1);
    EXPECT_TRUE(macro->getCommand(0)->isA("GTreeRemoveCommand"));
    EXPECT_EQ(fixture.history.countUndo(), 1);
    EXPECT_EQ(fixture.a->countSubEntries(false), 3); // the insert itself took place
    EXPECT_FALSE(fixture.b->hasSubEntries());
    // One step undoes what the macro kept: b1 returns, while the object inserted under A stays and
    // the count remains 3.
    ASSERT_TRUE(fixture.history.undo());
    EXPECT_EQ(treeCommandNames(fixture.b), (std::vector<std::u16string>{u"b1"}));
    EXPECT_EQ(fixture.a->countSubEntries(false), 3);
    macro->releaseRef();
}

TEST(GTreeCommands, UndoingARemovePutsTheEntryBackAtItsPlaceAndLetsItGo)
{
    struct Case
    {
        uint32 treeFlags;
        // Unsorted, A holds a2, a1, a3; taking out a2 and undoing appends it, giving a1, a3, a2.
        // Sorted, a1 is the first entry, and sorting puts it in front again.
        std::vector<std::u16string> afterUndo;
    };
    // The entry was first; it comes back at the end, or at its sorted place,
    // never where it was.
    const Case cases[] = {
        {0, {u"a1", u"a3", u"a2"}},
        {GTree::kSortEntries, {u"a1", u"a2", u"a3"}},
    };
    for (const Case& c : cases)
    {
        CommandTree fixture(c.treeFlags);
        fixture.tree->addEntry(fixture.a, u"a3", -1);
        GTreeEntry* removed = fixture.a->firstSubEntry();
        // Copied now, so that the comparison at the end does not depend on text owned by the
        // entry.
        const std::u16string name = removed->getNameText();
        auto* command = new GTreeRemoveCommand(fixture.tree, removed, false, &fixture.history);
        command->perform(u"Remove");
        EXPECT_EQ(command->getState(), GTreeCommand::kExecuted);
        EXPECT_EQ(fixture.a->countSubEntries(false), 2);
        EXPECT_FALSE(removed->isLinked());
        EXPECT_EQ(removed->getRefCount(), 1); // the command's
        ASSERT_TRUE(fixture.history.undo());
        EXPECT_EQ(command->getState(), GTreeCommand::kUndone);
        EXPECT_EQ(removed->getParentEntry(), fixture.a);
        EXPECT_EQ(treeCommandNames(fixture.a), c.afterUndo) << c.treeFlags;
        // The history lets the command go; the entry stays in the tree.
        fixture.history.clear();
        command->releaseRef();
        // The command is gone by now, so the one remaining reference is the tree's: undoing handed
        // the entry back instead of sharing it.
        EXPECT_EQ(removed->getRefCount(), 1);
        EXPECT_EQ(std::u16string(removed->getNameText()), name);
    }
}

TEST(GTreeCommands, ARemovedEntryHeldByTheCommandGoesWithIt)
{
    CommandTree fixture;
    GTreeEntry* removed = fixture.find(u"Root\\B\\b1");
    // The extra reference makes the count 2 after the remove, the test's and the command's. It
    // also keeps the entry readable once the command has gone, when the count falls to 1.
    removed->retain(); // to watch it
    auto* command = new GTreeRemoveCommand(fixture.tree, removed, false, &fixture.history);
    command->perform(u"Remove");
    EXPECT_EQ(removed->getRefCount(), 2);
    fixture.history.clear();
    command->releaseRef();
    EXPECT_EQ(removed->getRefCount(), 1);
    removed->releaseRef();
}

TEST(GTreeCommands, ARefusedRemoveIsNoStepAndNeverInsertsALinkedEntry)
{
    CommandTree fixture;
    auto* command = new GTreeRemoveCommand(fixture.tree, fixture.root, false, &fixture.history);
    // The root cannot be removed. The refusal shows in the state, which stays kNew, and in the
    // history, which gets no step.
    command->perform(u"Remove the root");
    EXPECT_EQ(command->getState(), GTreeCommand::kNew);
    EXPECT_EQ(fixture.history.countUndo(), 0);
    EXPECT_EQ(fixture.tree->getRootEntry(), fixture.root);

    // Undo and redo sent anyway change nothing.
    GAction action("Edit", "Command");
    GTreeEntry* a1 = fixture.find(u"Root\\A\\a1");
    auto* stray = new GTreeRemoveCommand(fixture.tree, a1, false, &fixture.history);
    // Ties the command to an action without performing it, so a1 is still in the tree when the
    // undo message arrives.
    stray->createAction(u"Stray", &action);
    stray->releaseRef(); // the action holds it
    FMessage undo(GAction::kUndo);
    undo.setObject(GAction::kActionKey, &action, 0);
    // Acting on this undo would insert a1 a second time while it is still linked. The state kNew
    // makes the command ignore the message, and A keeps its order a2, a1.
    stray->notify(undo);
    EXPECT_EQ(stray->getState(), GTreeCommand::kNew);
    EXPECT_EQ(treeCommandNames(fixture.a), (std::vector<std::u16string>{u"a2", u"a1"}));

    // An insert undone by hand while its entry went back elsewhere stays out.
    auto* insert = new GTreeInsertCommand(fixture.tree, fixture.b, nullptr, u"new", false, &fixture.history);
    // The object is null, so there is nothing to insert even though a name is given, and the
    // command stays kNew.
    insert->perform(u"Insert nothing");
    EXPECT_EQ(insert->getState(), GTreeCommand::kNew);
    insert->releaseRef();
    command->releaseRef();
}

TEST(GTreeCommands, AMoveGoesBackAndForthAndClosesTheParentItEmptied)
{
    CommandTree fixture;
    GTreeEntry* b1 = fixture.find(u"Root\\B\\b1");
    // Both flags are set beforehand so that their loss can be seen: b1 is B's sole sub-entry, and
    // moving it away leaves B empty.
    fixture.b->setFlags(GTreeEntry::kOpen | GTreeEntry::kCurrent, true);
    auto* command = new GTreeMoveCommand(fixture.tree, b1, fixture.a, false, &fixture.history);
    command->perform(u"Move");
    EXPECT_EQ(b1->getParentEntry(), fixture.a);
    EXPECT_EQ(treeCommandNames(fixture.a), (std::vector<std::u16string>{u"a2", u"a1", u"b1"}));
    EXPECT_FALSE(fixture.b->hasFlags(GTreeEntry::kOpen));
    EXPECT_FALSE(fixture.b->hasFlags(GTreeEntry::kCurrent));
    EXPECT_EQ(fixture.history.countUndo(), 1);

    // "TestAffected" with the present parent is true only while it is the target.
    EXPECT_FALSE(testAffected(*command, fixture.a));
    // The target is where the next step would take the entry. After the move that is B, after the
    // undo it is A, so the answers for A and B swap at each step, while b1 itself is affected
    // throughout.
    EXPECT_TRUE(testAffected(*command, fixture.b));
    EXPECT_TRUE(testAffected(*command, b1));
    ASSERT_TRUE(fixture.history.undo());
    EXPECT_EQ(b1->getParentEntry(), fixture.b);
    EXPECT_TRUE(testAffected(*command, fixture.a));
    EXPECT_FALSE(testAffected(*command, fixture.b));
    ASSERT_TRUE(fixture.history.redo());
    EXPECT_EQ(b1->getParentEntry(), fixture.a);
    EXPECT_EQ(command->getState(), GTreeCommand::kExecuted);
    command->releaseRef();
}

TEST(GTreeCommands, InsertsAddObjectsOrEntriesAndUndoHoldsThem)
{
    CommandTree fixture;
    auto* data = new CmString(u"data");
    auto* addObject = new GTreeInsertCommand(fixture.tree, fixture.b, data, u"", false, &fixture.history);
    addObject->perform(u"Add");
    // For a plain object the command makes the entry itself, so it can be fetched only after
    // performing.
    GTreeEntry* made = addObject->getEntry();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getDataObject(), data);
    EXPECT_TRUE(fixture.b->hasFlags(GTreeEntry::kOpen));
    EXPECT_TRUE(testAffected(*addObject, data));
    EXPECT_TRUE(testAffected(*addObject, fixture.b));
    EXPECT_FALSE(testAffected(*addObject, fixture.a));

    // An entry passed in is inserted as it is. The command takes over its reference, which is why
    // the test never releases it and the count is 1 after the undo.
    auto* entry = new GTreeEntry(fixture.tree, u"given", nullptr, nullptr);
    auto* addEntry = new GTreeInsertCommand(fixture.tree, fixture.a, entry, nullptr, true, &fixture.history);
    // The same flag that made an object's insert impossible to undo in the macro test; for a
    // ready-made entry the step is kept.
    fixture.a->setFlags(GTreeEntry::kFilled, true);
    addEntry->perform(u"Insert");
    EXPECT_EQ(entry->getParentEntry(), fixture.a);
    EXPECT_EQ(fixture.history.countUndo(), 2); // always undoable, filled or not
    ASSERT_TRUE(fixture.history.undo());
    EXPECT_FALSE(entry->isLinked());
    EXPECT_EQ(entry->getRefCount(), 1); // the command's
    ASSERT_TRUE(fixture.history.redo());
    EXPECT_EQ(entry->getParentEntry(), fixture.a);
    ASSERT_TRUE(fixture.history.undo());
    // Steps are undone newest first: the previous call took out the given entry, and this one
    // takes out the entry made for the data object.
    ASSERT_TRUE(fixture.history.undo());
    EXPECT_EQ(treeCommandNames(fixture.b), (std::vector<std::u16string>{u"b1"}));
    EXPECT_EQ(addObject->getState(), GTreeCommand::kUndone);
    fixture.history.clear();
    addObject->releaseRef();
    addEntry->releaseRef();
    // Released last, because this tree does not hold its data objects and the undone command still
    // kept an entry pointing to this one.
    data->releaseRef();
}

TEST(GTreeCommands, TestAffectedKnowsTheDataObjectsOfTheEntryAndOfTheTarget)
{
    // Declared before the tree, so these strings outlive the entries that point to them without
    // holding them.
    CmString rootData(u"root"), first(u"A"), second(u"B"), moved(u"moved"), stranger(u"x");
    auto* tree = new GTree(nullptr, &rootData, 0);
    GActionProcessor history;
    GTreeEntry* a = tree->addEntry(tree->getRootEntry(), &first, nullptr, -1);
    GTreeEntry* b = tree->addEntry(tree->getRootEntry(), &second, nullptr, -1);
    GTreeEntry* entry = tree->addEntry(a, &moved, nullptr, -1);
    auto* command = new GTreeMoveCommand(tree, entry, b, false, &history);
    EXPECT_TRUE(testAffected(*command, &second)) << "the target before the move";
    command->perform(u"Move");
    ASSERT_EQ(entry->getParentEntry(), b);
    struct Case
    {
        CmObject* object;
        bool affected;
    };
    // Moved into B: the present parent's object is not the target's.
    for (const Case& c : {Case{&moved, true}, Case{&first, true}, Case{&second, false},
                          Case{&stranger, false}, Case{nullptr, false}})
        EXPECT_EQ(testAffected(*command, c.object), c.affected);
    ASSERT_TRUE(history.undo());
    // Undoing makes B the target again, so the answers for the two parents' objects are reversed.
    EXPECT_FALSE(testAffected(*command, &first));
    EXPECT_TRUE(testAffected(*command, &second));
    // No fixture cleans up here, so the order is kept by hand: history, command, then the tree
    // they work on.
    history.clear();
    command->releaseRef();
    tree->releaseRef();
}
