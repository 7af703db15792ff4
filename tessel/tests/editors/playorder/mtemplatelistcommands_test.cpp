// One-element list edits as undo steps: where undo puts an element back, and
// who releases it when a command goes.

#include "editors/playorder/mtemplatelistcommands.h"

#include "base/notify/fdependencies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Counts its live instances; all compare equal, so that only identity tells
// them apart.
struct Element : CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(Element, CmObject)
    explicit Element(char name, int* alive) : name(name), alive(alive) { ++*alive; }
    // A copy counts itself as well; without this its destructor would lower the count below the
    // number of live elements.
    Element(const Element& other) : CmObject(other), name(other.name), alive(other.alive) { ++*alive; }
    ~Element() override { --*alive; }
    // The name plays no part: an X equals an A, so a lookup by equality would hit the wrong
    // element.
    bool isEqual(const CmObject* other) const override { return other && other->isA("Element"); }
    char name;
    int* alive;
};

struct ListChanges : CmObject
{
    CM_DECLARE_CLASS_NO_RECORD(ListChanges, CmObject)
    ListChanges() = default;
    ListChanges(const ListChanges&) = default;
    void update(CmObject* /*sender*/, int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};

struct OwningList
{
    explicit OwningList(const char* names)
    {
        list.ownership = 1;
        for (const char* name = names; *name; ++name)
            list.append(new Element(*name, &alive));
    }
    std::string names() const
    {
        std::string text;
        for (int32 i = 0; i < list.count(); ++i)
            text += static_cast<Element*>(list.at(i))->name;
        return text;
    }
    CmObject* at(int32 index) const { return list.at(index); }

    // Declared ahead of the list because members are destroyed in reverse order: elements that go
    // with the list still count down through their pointer to this counter.
    int alive = 0;
    CmLinkedList list;
};

using RemoveCommand = MTemplateListRemoveCommand<CmLinkedList>;
using InsertCommand = MTemplateListInsertCommand<CmLinkedList>;
using AppendCommand = MTemplateListAppendCommand<CmLinkedList>;
using MoveCommand = MTemplateListMoveBeforeCommand<CmLinkedList>;

} // namespace

TEST(MTemplateListCommandsTest, RemoveAndUndoPutTheVeryElementBackInItsPlace)
{
    struct RemoveCase
    {
        int32 index;
        const char* after;
    };
    // Every element compares equal: undo must still hit the removed one's place.
    const RemoveCase cases[] = {{0, "BC"}, {1, "AC"}, {2, "AB"}};
    for (const RemoveCase& c : cases)
    {
        OwningList fixture("ABC");
        CmObject* element = fixture.at(c.index);
        ListChanges changes;
        fixture.list.addDependent(&changes);
        auto* remove = new RemoveCommand(&fixture.list, element);
        remove->doIt();
        // No processor drives the command here, so the test sets the state itself after doIt and
        // after undoIt.
        remove->setState(MCommand::kCommandDone);
        EXPECT_EQ(fixture.names(), c.after) << c.index;
        EXPECT_EQ(remove->getIndex(), c.index);
        EXPECT_EQ(fixture.alive, 3) << "the command keeps it alive";
        remove->undoIt();
        remove->setState(MCommand::kCommandUndone);
        EXPECT_EQ(fixture.names(), "ABC") << c.index;
        EXPECT_EQ(fixture.at(c.index), element) << c.index;
        // One notice for the removal and one for the reinsertion, both with code 1.
        EXPECT_EQ(changes.codes, (std::vector<int32>{1, 1}));
        remove->releaseRef();
        EXPECT_EQ(fixture.alive, 3) << "undone: the list holds it";
        // The listener lives on the stack and is destroyed before the fixture, so the list must
        // not keep it as a dependent.
        fixture.list.removeDependent(&changes);
    }
}

TEST(MTemplateListCommandsTest, DoneRemoveReleasesItsElementOnceWhenDiscarded)
{
    OwningList fixture("AB");
    auto* remove = new RemoveCommand(&fixture.list, fixture.at(1));
    remove->doIt();
    remove->setState(MCommand::kCommandDone);
    // A has stayed in the list and B is held by the command; releasing the command takes B with
    // it, which leaves 1.
    EXPECT_EQ(fixture.alive, 2);
    remove->releaseRef();
    EXPECT_EQ(fixture.alive, 1);

    // An element that is not in the list: the command fails and holds nothing.
    Element stranger('X', &fixture.alive);
    // The stranger equals A by isEqual, yet it is not in the list: the search goes by identity, so
    // it fails and A stays. The stranger lives on the stack, so the command must not release it.
    auto* missing = new RemoveCommand(&fixture.list, &stranger);
    missing->doIt();
    EXPECT_TRUE(missing->hasFailed());
    EXPECT_FALSE(missing->isUndoable());
    missing->releaseRef();
    EXPECT_EQ(fixture.names(), "A");
}

TEST(MTemplateListCommandsTest, InsertAtIndexUndoTakesItsOwnElementOut)
{
    OwningList fixture("ABC");
    auto* element = new Element('N', &fixture.alive);
    auto* insert = new InsertCommand(&fixture.list, element, 1);
    insert->doIt();
    insert->setState(MCommand::kCommandDone);
    EXPECT_EQ(fixture.names(), "ANBC");
    // Undo takes out the very element, though an equal one stands where it was.
    fixture.list.insertAt(1, new Element('E', &fixture.alive));
    // The list now reads A E N B C, with N pushed on to index 2. Removing whatever stands at the
    // stored index 1 would take out E.
    insert->undoIt();
    insert->setState(MCommand::kCommandUndone);
    EXPECT_EQ(fixture.names(), "AEBC");
    // Three from the fixture, plus E in the list, plus N held by the undone command.
    EXPECT_EQ(fixture.alive, 5);
    insert->releaseRef();
    EXPECT_EQ(fixture.alive, 4) << "undone and discarded: released";
}

TEST(MTemplateListCommandsTest, InsertsThatNeverEnterTheListReleaseTheirElement)
{
    OwningList fixture("AB");
    // Discarded without being done.
    auto* never = new InsertCommand(&fixture.list, new Element('N', &fixture.alive), 0);
    // The command took the element over when it was built: 2 are in the list and 1 is with the
    // command.
    EXPECT_EQ(fixture.alive, 3);
    never->releaseRef();
    EXPECT_EQ(fixture.alive, 2);

    // Refused: out of range; it fails, is not undoable, and leaks nothing.
    auto* refused = new InsertCommand(&fixture.list, new Element('R', &fixture.alive), 5);
    refused->doIt();
    // Setting the done state does not hand the element to the list: the insert failed, so the
    // command still holds R and releases it at its own end.
    refused->setState(MCommand::kCommandDone);
    EXPECT_TRUE(refused->hasFailed());
    EXPECT_FALSE(refused->isUndoable());
    EXPECT_EQ(fixture.names(), "AB");
    refused->undoIt(); // takes nothing out of the list
    EXPECT_EQ(fixture.names(), "AB");
    refused->releaseRef();
    EXPECT_EQ(fixture.alive, 2);

    // At the count: appended. Done and discarded: the list keeps it.
    auto* tail = new InsertCommand(&fixture.list, new Element('T', &fixture.alive), 2);
    tail->doIt();
    tail->setState(MCommand::kCommandDone);
    EXPECT_EQ(fixture.names(), "ABT");
    tail->releaseRef();
    EXPECT_EQ(fixture.alive, 3);
}

TEST(MTemplateListCommandsTest, AppendAndUndoAndRedo)
{
    OwningList fixture("A");
    auto* append = new AppendCommand(&fixture.list, new Element('Z', &fixture.alive));
    append->doIt();
    append->setState(MCommand::kCommandDone);
    EXPECT_EQ(fixture.names(), "AZ");
    append->undoIt();
    append->setState(MCommand::kCommandUndone);
    EXPECT_EQ(fixture.names(), "A");
    // Redo puts back the same Z that the command has held since the undo; together with A that
    // makes 2 alive at the end.
    append->redoIt();
    append->setState(MCommand::kCommandDone);
    EXPECT_EQ(fixture.names(), "AZ");
    append->releaseRef();
    EXPECT_EQ(fixture.alive, 2);
    EXPECT_TRUE(RemoveCommand(&fixture.list, nullptr).isA("MCommand"));
}

TEST(MTemplateListCommandsTest, MoveBeforeSwapsBackOnUndo)
{
    struct MoveCase
    {
        int32 element;
        int32 before; // -1: to the end
        const char* after;
    };
    // Moving A before C gives BACD: taking A out shifts C from index 2 to 1, and A goes in there.
    // Moving D to the end leaves the order as it is, and undo and redo have to cope with that as
    // well.
    const MoveCase cases[] = {{3, 0, "DABC"}, {0, 2, "BACD"}, {1, -1, "ACDB"}, {3, -1, "ABCD"}};
    for (const MoveCase& c : cases)
    {
        OwningList fixture("ABCD");
        auto* move = new MoveCommand(&fixture.list, fixture.at(c.element),
                                     c.before >= 0 ? fixture.at(c.before) : nullptr);
        move->doIt();
        EXPECT_EQ(fixture.names(), c.after) << c.element << " " << c.before;
        move->undoIt();
        EXPECT_EQ(fixture.names(), "ABCD") << c.element << " " << c.before;
        move->redoIt();
        EXPECT_EQ(fixture.names(), c.after) << c.element << " " << c.before;
        move->releaseRef();
        // A move changes no ownership: the command goes without releasing an element, so all 4
        // remain.
        EXPECT_EQ(fixture.alive, 4);
    }
}
