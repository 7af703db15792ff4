// The command protocol: performing directly, executing through a history,
// the history's messages and their answers, descriptions and the marking of
// changed node trees.

#include "commands/commandtesting.h"

#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "model/access/maccessor.h"

#include <gtest/gtest.h>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

// Each char16 is cut to one char, so the result is faithful for plain ASCII text such as the names
// used in these tests. A null text pointer gives an empty string.
std::string narrowText(const FString& text)
{
    std::string out;
    if (const char16* c = text.text16())
        for (; *c; ++c)
            out += static_cast<char>(*c);
    return out;
}

// Sends a history message about the action to its command.
int32 sendToCommand(MCommand* command, const char8* name, GAction* action, GAction* previous = nullptr,
                    CmObject* string = nullptr)
{
    // The previous action and the string are attached only when given. The cases that expect -1 or
    // 0 for a missing object depend on the key being absent from the message, not present with a
    // null value.
    FMessage message(name);
    message.setObject("Action", action, 0);
    if (previous) message.setObject("PrevAction", previous, 0);
    if (string) message.setObject("String", string, 0);
    return command->handleMessage(message);
}

// A new action holding the command (one reference of its own).
GAction* actionHolding(MCommand* command)
{
    // Uses the same category and name that execute() gives its own action. The caller owns the
    // returned action and releases it separately from the command, because the action keeps the
    // command alive with a reference of its own.
    auto* action = new GAction("Edit", "Command");
    MCommand::attachToAction(command, action, nullptr, nullptr);
    return action;
}

// Walks the states new, done, undone. undoIfDone answers true from the done state alone: it
// refuses the new command, takes back the performed one, and refuses again once it is undone.
TEST(MCommandDirect, PerformThenUndoIfDoneOnceOnly)
{
    Journal journal;
    int value = 0;
    auto* command = new StepCommand("a", &journal, &value);
    EXPECT_EQ(command->getState(), MCommand::kCommandNew);
    EXPECT_EQ(command->getFlags(), MCommand::kCommandOwnsObjects | MCommand::kCommandUndoable);
    EXPECT_FALSE(MCommand::undoIfDone(command));

    MCommand::perform(command);
    EXPECT_EQ(command->getState(), MCommand::kCommandDone);
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(MCommand::undoIfDone(command));
    EXPECT_EQ(command->getState(), MCommand::kCommandUndone);
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(MCommand::undoIfDone(command));
    // Three calls to undoIfDone left a single "undo a", so the two refused calls never reached the
    // step itself.
    EXPECT_EQ(journal, (Journal{"do a", "undo a"}));

    // An undone command can be performed again, which takes the value from 0 to 1, and performUndo
    // then brings it back to 0 and to the undone state.
    MCommand::perform(command);
    MCommand::performUndo(command);
    EXPECT_EQ(command->getState(), MCommand::kCommandUndone);
    EXPECT_EQ(value, 0);
    command->releaseRef();
}

// The root owns the history here: execute() wraps the command in an action, the history runs it,
// and each later undo or redo comes back to the command as a message sent to the action's target.
TEST(MCommandHistory, ExecuteThroughTheRootRunsUndoesAndRedoes)
{
    CommandTree tree;
    Journal journal;
    int value = 0;
    auto* command = new StepCommand("a", &journal, &value);

    // The caller keeps its reference; the action holds one of its own.
    EXPECT_TRUE(MCommand::execute(command, u"Move", tree.root));
    // One reference is the caller's and one is the action's. A caller that forgets its own release
    // would keep the command alive after the history has dropped it.
    EXPECT_EQ(command->getRefCount(), 2);
    GActionProcessor* history = tree.root->history;
    GAction* action = history->getLastAction();
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isAction("Edit", "Command"));
    EXPECT_EQ(action->getTitle(), u"Move");
    EXPECT_TRUE(action->isUndoable());
    // The root is the target, so it sees each message before the command does; that is why its log
    // can be compared below.
    EXPECT_EQ(action->getTarget(), tree.root);
    EXPECT_EQ(action->getObject(MCommand::kCommandKey), command);
    EXPECT_EQ(command->getState(), MCommand::kCommandDone);
    EXPECT_EQ(value, 1);

    // The messages reach the command through the root.
    history->undo();
    EXPECT_EQ(command->getState(), MCommand::kCommandUndone);
    EXPECT_EQ(value, 0);
    history->redo();
    EXPECT_EQ(command->getState(), MCommand::kCommandDone);
    EXPECT_EQ(value, 1);
    // Running for the first time is a message too, so the log starts with "Execute" and not with
    // "Undo".
    EXPECT_EQ(tree.root->messages, (std::vector<std::string>{"Execute", "Undo", "Redo"}));

    // Clearing drops the action together with its reference, so the count falls from 2 to 1 and
    // the last release is the caller's.
    history->clear();
    EXPECT_EQ(command->getRefCount(), 1);
    command->releaseRef();
}

// The step does run, as the journal shows, but a command that reports no change makes execute()
// answer false and leaves nothing to undo. The count of 1 proves that the discarded action gave
// its reference back.
TEST(MCommandHistory, ACommandThatChangesNothingLeavesNoEntryAndGoesWithItsAction)
{
    CommandTree tree;
    Journal journal;
    auto* command = new StepCommand("idle", &journal, nullptr, StepCommand::kNoChange);
    EXPECT_FALSE(MCommand::execute(command, nullptr, tree.root));
    EXPECT_EQ(tree.root->history->countUndo(), 0);
    EXPECT_EQ(command->getRefCount(), 1);
    EXPECT_EQ(journal, (Journal{"do idle"}));
    command->releaseRef();
}

// The global history is shared by the whole process, so entries are counted relative to what was
// there before instead of from zero.
TEST(MCommandHistory, WithoutARootTheGlobalHistoryTakesTheCommandWithItselfAsTarget)
{
    GActionProcessor* global = MCommand::getGlobalHistory();
    ASSERT_EQ(global, &GActionProcessor::getDefault());
    const int32 before = global->countUndo();
    int value = 0;
    auto* command = new StepCommand("a", nullptr, &value);
    EXPECT_TRUE(MCommand::execute(command, nullptr, nullptr));
    GAction* action = global->getLastAction();
    ASSERT_NE(action, nullptr);
    // With no root to pass messages on, the command is its own target and receives undo and redo
    // directly.
    EXPECT_EQ(action->getTarget(), command);
    EXPECT_EQ(global->countUndo(), before + 1);
    global->undo();
    EXPECT_EQ(value, 0);
    // Undoing leaves the action in the history, where a redo could still reach it. It has to be
    // taken out here, because the command writes to a local variable that ends with this test and
    // the history lives on.
    EXPECT_TRUE(global->removeAction(action));
    EXPECT_EQ(command->getRefCount(), 1);
    command->releaseRef();
}

// Both runs leave a done command and an entry with the given title. The flag decides only whether
// the root is sent "SetPerformed"; "Execute" is not sent in either run.
TEST(MCommandHistory, PushPerformedRecordsAndTellsTheRootOnlyWhenAsked)
{
    for (const bool sendPerformed : {false, true})
    {
        SCOPED_TRACE(sendPerformed);
        CommandTree tree;
        auto* command = new StepCommand("done", nullptr);
        EXPECT_TRUE(MCommand::pushPerformed(command, u"Record", tree.root, sendPerformed));
        EXPECT_EQ(command->getState(), MCommand::kCommandDone);
        GAction* action = tree.root->history->getLastAction();
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->getTitle(), u"Record");
        EXPECT_EQ(tree.root->messages,
                  sendPerformed ? std::vector<std::string>{"SetPerformed"} : std::vector<std::string>{});
        command->releaseRef();
    }
}

// The newer command gets the message and must find a previous action, a command in it and an equal
// class before the older command is asked. The answer is 1 only when all of these hold and the
// older one agrees.
TEST(MCommandMessages, UniteActionsAnswersOneOnlyForTheSameClassThatAgrees)
{
    struct Case
    {
        const char* label;
        bool previousOfOtherClass;
        bool previousHasCommand;
        bool withPrevious;
        bool unites;
        int32 answer;
    };
    const Case cases[] = {
        {"same class, agrees", false, true, true, true, 1},
        {"same class, refuses", false, true, true, false, 0},
        {"other class, would agree", true, true, true, true, 0},
        {"previous without command", false, false, true, true, 0},
        {"no previous action", false, true, false, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Journal journal;
        StepCommand* previous = c.previousOfOtherClass ? new OtherStepCommand("old", &journal)
                                                       : new StepCommand("old", &journal);
        // Set on the older command, since its consent is what decides the answer.
        previous->unites = c.unites;
        GAction* previousAction = new GAction("Edit", "Command");
        if (c.previousHasCommand) MCommand::attachToAction(previous, previousAction, nullptr, nullptr);
        auto* newer = new StepCommand("new", &journal);
        GAction* action = actionHolding(newer);

        EXPECT_EQ(sendToCommand(newer, "UniteActions", action, c.withPrevious ? previousAction : nullptr),
                  c.answer);
        // The journal separates a refusal from a question never put. "same class, refuses" answers
        // 0 with one entry, while "other class, would agree" answers 0 with none, so the class is
        // compared before the command is asked.
        const bool asked = !c.previousOfOtherClass && c.previousHasCommand && c.withPrevious;
        EXPECT_EQ(journal.size(), asked ? 1u : 0u);

        // Actions and commands are released one by one because each action holds a separate
        // reference. The previous action is released even when it was never sent or never given a
        // command.
        action->releaseRef();
        newer->releaseRef();
        previousAction->releaseRef();
        previous->releaseRef();
    }
}

// The answers fall into three groups: 1 when the message was carried out, 0 when the name is
// unknown, and -1 when a description was asked for but there was no string to fill or nothing to
// say.
TEST(MCommandMessages, DescriptionOtherMessagesAndTheBooleanAnswer)
{
    auto* event = new NamedEvent(u"C");
    auto* command = new StepCommand("a", nullptr);
    GAction* action = actionHolding(command);
    auto* text = new CmString;

    EXPECT_EQ(sendToCommand(command, "Get Action Description", action), -1);
    // Nothing to describe.
    EXPECT_EQ(sendToCommand(command, "Get Action Description", action, nullptr, text), -1);
    command->touchedEvents.push_back(event);
    EXPECT_EQ(sendToCommand(command, "Get Action Description", action, nullptr, text), 1);
    EXPECT_EQ(narrowText(*text), "Ev: C ");
    EXPECT_EQ(sendToCommand(command, "Something Else", action), 0);

    FMessage withoutString("Get Action Description");
    // The numeric answer here is -1, which plain C++ conversion would turn into true. notify()
    // must therefore map it to false explicitly.
    EXPECT_FALSE(command->notify(withoutString));
    FMessage execute("Execute");
    execute.setObject("Action", action, 0);
    EXPECT_TRUE(command->notify(execute));
    // Carrying out "Execute" also marks the action as undoable, which is how a history can tell
    // that it is worth keeping.
    EXPECT_TRUE(action->isUndoable());

    text->releaseRef();
    action->releaseRef();
    command->releaseRef();
    event->releaseRef();
}

// A part with its own node, and a track in the project's track list.
struct DescribedTree
{
    // The track is inserted into the top node, while the part is linked to its own node but sits
    // in no parent. Names must therefore be found from the owner of a node, not from its place in
    // the tree.
    DescribedTree()
    {
        track->setChildNode(trackNode);
        Tree::insert(tree.top, track);
        part->setChildNode(partNode);
        partNode->setRoot(tree.root);
        trackNode->setRoot(tree.root);
    }
    // The track is missing from this list because inserting it handed its first reference to the
    // top node. The body runs before the member tree is destroyed, so the nodes are let go while
    // their root still exists.
    ~DescribedTree()
    {
        trackNode->releaseRef();
        part->releaseRef();
        partNode->releaseRef();
        loose->releaseRef();
        plain->releaseRef();
    }

    CommandTree tree;
    MListNode* trackNode = new MListNode(u"A");
    TestTrack* track = new TestTrack;
    MListNode* partNode = new MListNode(u"P");
    ContainerEvent* part = new ContainerEvent(0.0, 4.0);
    MListNode* loose = new MListNode(u"L");
    NamedEvent* plain = new NamedEvent(u"C");
};

// The prefix follows the owner: "Tr: " for a track, "Pt: " for a part, "Ev: " for another event,
// and none for a node without an owner. Items in one list are parted by ", ", the node list ends
// with " - " and the event list with a single space.
TEST(MCommandDescription, NamesNodesAndEventsWithTheirPrefixesAndSeparators)
{
    DescribedTree t;
    auto* ownedByEvent = new MListNode(u"E");
    auto* holder = new ContainerEvent(0.0, 1.0, ownedByEvent);
    // With this cleared, a container counts as an ordinary event, so its node is described as "Ev:
    // E - " and not with the part prefix.
    holder->part = false;

    struct Case
    {
        const char* label;
        std::vector<MDataNode*> nodes;
        std::vector<MEvent*> events;
        const char* text;
    };
    // A track gives the same text whether it is passed as an event or through its node. In the
    // last case the top node is skipped without leaving a separator, so the result is "Pt: P - "
    // with no comma in front.
    const Case cases[] = {
        {"a track and an event", {}, {t.track, t.plain}, "Tr: A, Ev: C "},
        {"a part's node and an event", {t.partNode}, {t.plain}, "Pt: P - Ev: C "},
        {"the part itself", {}, {t.part}, "Pt: P "},
        {"a track's node, a loose node", {t.trackNode, t.loose}, {}, "Tr: A, L - "},
        {"an event's node", {ownedByEvent}, {}, "Ev: E - "},
        {"the track list says nothing", {t.tree.top, t.partNode}, {}, "Pt: P - "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        CmLinkedList nodes;
        CmLinkedList events;
        for (MDataNode* node : c.nodes)
            nodes.add(node);
        for (MEvent* event : c.events)
            events.add(event);
        CmString out(u"");
        MCommand::describeObjects(out, nodes, events);
        EXPECT_EQ(narrowText(out), c.text);
    }

    // Text already there stays.
    CmLinkedList events;
    // The empty node list adds no " - " of its own, so the event follows directly after the text
    // that was there.
    events.add(t.plain);
    CmString out(u">");
    MCommand::describeObjects(out, CmLinkedList(), events);
    EXPECT_EQ(narrowText(out), ">Ev: C ");
    holder->releaseRef();
    ownedByEvent->releaseRef();
}

// The inner track's node lies inside the folder's node, so the description climbs to the enclosing
// folder track and gives "Tr: Folder - "; the name "Inner" does not appear.
TEST(MCommandDescription, ATrackInAFolderIsNamedAfterTheFolder)
{
    CommandTree tree;
    auto* folderNode = new MListNode(u"Folder");
    auto* folder = new TestTrack(folderNode);
    Tree::insert(tree.top, folder);
    folderNode->setRoot(tree.root);
    auto* innerNode = new MListNode(u"Inner");
    auto* inner = new TestTrack(innerNode);
    Tree::insert(folderNode, inner);

    CmLinkedList nodes;
    nodes.add(innerNode);
    CmString out(u"");
    MCommand::describeObjects(out, nodes, CmLinkedList());
    EXPECT_EQ(narrowText(out), "Tr: Folder - ");
    innerNode->releaseRef();
    folderNode->releaseRef();
}

// The walk goes down through the content of each container and stops a node's loop at the first
// event that has none. The timed event stands before the third container, so that container's node
// stays unmarked.
TEST(MCommandTreeMarks, MarksTheNodeAndDescendsUntilTheFirstEventWithoutContent)
{
    CommandTree tree;
    tree.root->activated = true;
    tree.root->queues = true;
    auto* first = new MListNode(u"first");
    auto* inner = new MListNode(u"inner");
    auto* third = new MListNode(u"third");
    first->setRoot(tree.root);
    inner->setRoot(tree.root);
    third->setRoot(tree.root);
    Tree::insert(tree.top, new ContainerEvent(0.0, 1.0, first));
    Tree::insert(first, new ContainerEvent(0.0, 1.0, inner));
    Tree::insert(tree.top, new TimedEvent(1.0, 1.0));
    Tree::insert(tree.top, new ContainerEvent(2.0, 1.0, third));
    // Building the tree may itself leave change bits and queue entries. Both are cleared so that
    // what is read below comes from the marking alone.
    for (MDataNode* node : {static_cast<MDataNode*>(tree.top), static_cast<MDataNode*>(first),
                            static_cast<MDataNode*>(inner), static_cast<MDataNode*>(third)})
        node->clearFlags(0xFFFF);
    tree.root->queued.clear();

    MCommand::markNodeTreeChanged(tree.top);
    EXPECT_TRUE(tree.top->getFlags() & 0x8);
    EXPECT_TRUE(first->getFlags() & 0x8);
    EXPECT_TRUE(inner->getFlags() & 0x8);
    EXPECT_FALSE(third->getFlags() & 0x8);
    // Parents are announced before their content, depth first: top, then first, then inner.
    EXPECT_EQ(tree.root->queued, (std::vector<MDataNode*>{tree.top, first, inner}));

    // Null is accepted by both calls and does nothing, so callers may pass a missing node or
    // event.
    MCommand::markNodeTreeChanged(nullptr);
    MCommand::markEventTreeChanged(nullptr);
    // The update pass lets go of what the announcements collected.
    tree.root->drainQueue();
    first->releaseRef();
    inner->releaseRef();
    third->releaseRef();
}

} // namespace
