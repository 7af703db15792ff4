// The media attribute commands through an action history: each kind set,
// undone and redone; the previous entry given back exactly as it was (its
// kind, its width, or no entry at all); edits kept as separate steps; and
// the object references a command and its clone hold.

#include "media/browser/msetmediaattribcommand.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmarray.h"
#include "base/object/fclass.h"
#include "base/values/fattributevalue.h"
#include "model/nodes/mdatanode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace
{

// What the node holds under a name, as text: "none", "int 5", "float 0.1",
// "text abc", "object".
std::string entryOf(MDataNode& node, const char8* name)
{
    // A missing entry and an empty one must read differently: null here means the name is absent,
    // which is what an undo of a newly created entry has to bring back.
    FStringIDAttribute* entry = node.find(name);
    if (!entry) return "none";
    switch (entry->getKind())
    {
    case FAttributeValue::kInteger:
        return "int " + std::to_string(entry->getInt());
    case FAttributeValue::kFloat:
    {
        char buffer[64];
        // Seventeen significant digits tell any two doubles apart. A stored 0.1 prints as
        // 0.10000000000000001, but 0.1 that went through a 32-bit float prints as
        // 0.10000000149011612, so lost precision shows up in the text.
        std::snprintf(buffer, sizeof buffer, "float %.17g", entry->getFloat());
        return buffer;
    }
    case FAttributeValue::kText:
    {
        // A null text is read as "text " with nothing after it, still distinct from "none".
        const char8* text = entry->getString8();
        return std::string("text ") + (text ? text : "");
    }
    case FAttributeValue::kObject:
        return "object";
    default:
        return "other";
    }
}

// Uses the same format as entryOf, so an expected value that has no short exact decimal form, such
// as 0.1, can be compared as text.
std::string floatText(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "float %.17g", value);
    return buffer;
}

class MediaAttribCommandTest : public ::testing::Test
{
protected:
    void SetUp() override { node = new MDataNode; }
    void TearDown() override
    {
        // The steps refer to the node, which goes now.
        history().clear();
        node->releaseRef();
    }
    // Executes through the history (the action keeps the command); answers
    // whether it recorded the step.
    bool execute(MCommand* command)
    {
        // Takes over the caller's reference: pass a fresh command and do not release it again.
        // After the release below, the command lives on through the history alone.
        const bool recorded = MCommand::execute(command, u"Attribute", nullptr);
        command->releaseRef();
        return recorded;
    }
    // The history is global and outlives a test, which is why TearDown clears it and why step
    // counts are taken relative to a starting value.
    GActionProcessor& history() { return *MCommand::getGlobalHistory(); }

    MDataNode* node = nullptr;
};

// Each row places the user's entry, then runs do, undo, redo and undo on the same node, comparing
// kind and value as text after each step.
TEST_F(MediaAttribCommandTest, EachKindIsSetUndoneAndRedoneThroughTheHistory)
{
    const struct
    {
        const char* what;
        std::function<void(MDataNode&)> before; // the entry the user had
        std::function<MCommand*(MDataNode*)> make;
        std::string done;
        std::string undone;
    } cases[] = {
        {"integer over an integer", [](MDataNode& n) { n.setInt("Rating", 2); },
         [](MDataNode* n) { return new MSetMediaLongAttribCommand(n, "Rating", 5); }, "int 5", "int 2"},
        {"float over a float", [](MDataNode& n) { n.setFloat("Tempo", 120.5); },
         [](MDataNode* n) { return new MSetMediaFloatAttribCommand(n, "Tempo", 90.25f); }, "float 90.25",
         "float 120.5"},
        {"text over a text", [](MDataNode& n) { n.setString16("Comment", u"old"); },
         [](MDataNode* n) { return new MSetMediaStringAttribCommand(n, "Comment", u"new"); }, "text new",
         "text old"},
        // The edge cases of the format, inverted: undo gives back the user's data.
        {"an absent integer comes back absent", [](MDataNode&) {},
         [](MDataNode* n) { return new MSetMediaLongAttribCommand(n, "Rating", 5); }, "int 5", "none"},
        {"an absent float comes back absent", [](MDataNode&) {},
         [](MDataNode* n) { return new MSetMediaFloatAttribCommand(n, "Tempo", 1.5f); }, "float 1.5", "none"},
        {"an absent text comes back absent", [](MDataNode&) {},
         [](MDataNode* n) { return new MSetMediaStringAttribCommand(n, "Comment", u"x"); }, "text x", "none"},
        {"an integer beyond 32 bits comes back whole",
         [](MDataNode& n) { n.setInt("Frames", int64(0x123456789LL)); },
         [](MDataNode* n) { return new MSetMediaLongAttribCommand(n, "Frames", 7); }, "int 7",
         "int " + std::to_string(0x123456789LL)},
        {"a double comes back in double precision", [](MDataNode& n) { n.setFloat("Tempo", 0.1); },
         [](MDataNode* n) { return new MSetMediaFloatAttribCommand(n, "Tempo", 2.0f); }, "float 2",
         floatText(0.1)},
        {"a number stored as text comes back as text", [](MDataNode& n) { n.setString8("Rating", "42"); },
         [](MDataNode* n) { return new MSetMediaLongAttribCommand(n, "Rating", 3); }, "int 3", "text 42"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The last undo of a row leaves that row's old entry on the node. Without this, "int 2"
        // from the first row would still be there when the absent integer is tested, and its undo
        // would give "int 2" instead of "none".
        node->removeAttribute("Rating");
        node->removeAttribute("Tempo");
        node->removeAttribute("Comment");
        node->removeAttribute("Frames");
        c.before(*node);
        MCommand* command = c.make(node);
        const char8* name = static_cast<MSetMediaAttribCommand*>(command)->getAttributeName().text8();
        // Read before the command runs, so the undo is measured against what the node really held
        // and not just against the text in the table.
        const std::string original = entryOf(*node, name);
        ASSERT_TRUE(execute(command));
        EXPECT_EQ(entryOf(*node, name), c.done);
        ASSERT_TRUE(history().undo());
        EXPECT_EQ(entryOf(*node, name), c.undone);
        // Ties the table to the node: a row whose expected text does not match what its own setup
        // stored fails here.
        EXPECT_EQ(c.undone, original);
        ASSERT_TRUE(history().redo());
        EXPECT_EQ(entryOf(*node, name), c.done);
        // The second undo shows that the redo took the old entry in again; a command that saved it
        // just the first time would fail here.
        ASSERT_TRUE(history().undo());
        EXPECT_EQ(entryOf(*node, name), original);
    }
}

TEST_F(MediaAttribCommandTest, TheObjectCommandCreatesRemovesAndRestoresEntries)
{
    // The test keeps its own reference to both objects, so the pointers stay valid for comparison
    // while entries and steps come and go.
    auto* first = new CmObject;
    auto* second = new CmObject;
    // Absent: doing creates, undoing removes, redoing recreates with the same object.
    ASSERT_TRUE(execute(new MSetMediaObjAttribCommand(node, "Picture", first)));
    EXPECT_EQ(node->getObject("Picture"), first);
    ASSERT_TRUE(history().undo());
    EXPECT_EQ(entryOf(*node, "Picture"), "none");
    ASSERT_TRUE(history().redo());
    EXPECT_EQ(node->getObject("Picture"), first);
    // Another object replaces it; a null one removes it, and undo restores it.
    ASSERT_TRUE(execute(new MSetMediaObjAttribCommand(node, "Picture", second)));
    EXPECT_EQ(node->getObject("Picture"), second);
    ASSERT_TRUE(execute(new MSetMediaObjAttribCommand(node, "Picture", nullptr)));
    EXPECT_EQ(entryOf(*node, "Picture"), "none");
    // Three steps are recorded: first, second, removal. Undoing the removal brings back second,
    // and undoing the replacement brings back first; the creating step stays in the history for
    // TearDown to clear.
    ASSERT_TRUE(history().undo());
    EXPECT_EQ(node->getObject("Picture"), second);
    ASSERT_TRUE(history().undo());
    EXPECT_EQ(node->getObject("Picture"), first);
    node->removeAttribute("Picture");
    first->releaseRef();
    second->releaseRef();
}

TEST_F(MediaAttribCommandTest, TwoEditsAreTwoStepsAndNamesCreateTheCommands)
{
    // The two edits are counted from here, so the test does not depend on an empty history.
    const int32 before = history().countUndo();
    ASSERT_TRUE(execute(new MSetMediaLongAttribCommand(node, "Rating", 1)));
    ASSERT_TRUE(execute(new MSetMediaLongAttribCommand(node, "Rating", 2)));
    EXPECT_EQ(history().countUndo(), before + 2) << "never united";
    // Each step carries its own previous entry: undoing the 2 gives 1, and undoing the 1 gives no
    // entry. A united step would jump straight to "none".
    ASSERT_TRUE(history().undo());
    EXPECT_EQ(entryOf(*node, "Rating"), "int 1");
    ASSERT_TRUE(history().undo());
    EXPECT_EQ(entryOf(*node, "Rating"), "none");

    for (const char* name : {"MSetMediaLongAttribCommand", "MSetMediaFloatAttribCommand",
                             "MSetMediaStringAttribCommand", "MSetMediaObjAttribCommand"})
    {
        SCOPED_TRACE(name);
        // An instance made by name gets no constructor arguments, so it has neither node nor
        // attribute name, and doing it must cope with that.
        CmObject* made = FClassRegistry::instance()->createInstance(name);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->isA("MSetMediaAttribCommand"));
        EXPECT_TRUE(made->isA("MCommand"));
        // Without a node it changes nothing.
        static_cast<MCommand*>(made)->doIt();
        made->releaseRef();
    }
    CmArray nodes;
    // The node belongs to the fixture, so the array must not release it when it goes out of scope.
    nodes.ownership = 0;
    MSetMediaLongAttribCommand command(node, "Rating", 1);
    // The command was never done: the node it refers to is reported from construction on.
    command.collectObjects(&nodes, nullptr);
    ASSERT_EQ(nodes.count(), 1);
    EXPECT_EQ(nodes.at(0), node);
}

// Follows one object's reference count through every holder. A reference lost or given back twice
// shows as a wrong number at the step that caused it.
TEST_F(MediaAttribCommandTest, ACommandAndItsCloneEachReleaseOnlyTheirOwnReference)
{
    auto* object = new CmObject;
    auto* command = new MSetMediaObjAttribCommand(node, "Picture", object);
    // One reference for the test, one for the command.
    EXPECT_EQ(object->getRefCount(), 2);
    CmObject* copy = command->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(object->getRefCount(), 3) << "the clone holds its own";
    // Done, the node holds the object and the command nothing (no entry before).
    MCommand::perform(command);
    // The test, the node and the clone. The command's reference went over to the node, so the
    // total stays at 3, and releasing the command next changes nothing.
    EXPECT_EQ(object->getRefCount(), 3);
    command->releaseRef();
    EXPECT_EQ(object->getRefCount(), 3) << "the done command held nothing";
    copy->releaseRef();
    EXPECT_EQ(object->getRefCount(), 2) << "the clone let go of exactly its own";
    node->removeAttribute("Picture");
    // The node's entry held the last reference besides the test's own.
    EXPECT_EQ(object->getRefCount(), 1);
    object->releaseRef();
}

} // namespace
