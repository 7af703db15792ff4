// The macro command: running, dropping and rolling back sub-commands, uniting,
// describing, wrapping an action's command, taking commands out and
// compacting a recording.

#include "commands/commandtesting.h"

#include "base/containers/cmlinkedlist.h"
#include "base/actions/gactionprocessor.h"
#include "model/commands/minsertcommand.h"
#include "model/commands/mmacrocommand.h"

#include <gtest/gtest.h>

using namespace CommandTesting;
using namespace ModelTesting;

namespace
{

// Narrows 16-bit text to plain characters so that an expectation can compare and print it. A null
// pointer from text16() gives an empty string, and the loop ends at the first zero. The cast keeps
// one byte per character, so expected texts have to stay within ASCII.
std::string macroText(const FString& text)
{
    std::string out;
    if (const char16* c = text.text16())
        for (; *c; ++c)
            out += static_cast<char>(*c);
    return out;
}

// Step b runs but reports no change, so the macro drops it: three commands go in, a and c stay,
// and the value ends at 2. Undo must walk the survivors backwards and redo must walk them
// forwards, without running b again.
TEST(MMacroCommandRun, DropsWhatChangedNothingAndUndoesInReverse)
{
    CommandTree tree;
    Journal journal;
    int value = 0;
    auto* macro = new MMacroCommand;
    macro->add(new StepCommand("a", &journal, &value));
    macro->add(new StepCommand("b", &journal, &value, StepCommand::kNoChange));
    macro->add(new StepCommand("c", &journal, &value));

    EXPECT_TRUE(MCommand::execute(macro, u"Edit", tree.root));
    EXPECT_EQ(macro->countCommands(), 2);
    EXPECT_EQ(static_cast<StepCommand*>(macro->commandAt(1))->name, "c");
    EXPECT_EQ(macro->commandAt(1)->getState(), MCommand::kCommandDone);
    EXPECT_EQ(value, 2);

    // Execution has already written its own entries, so the journal is emptied before each
    // direction to compare that direction alone.
    journal.clear();
    tree.root->history->undo();
    EXPECT_EQ(journal, (Journal{"undo c", "undo a"}));
    EXPECT_EQ(macro->commandAt(0)->getState(), MCommand::kCommandUndone);
    journal.clear();
    tree.root->history->redo();
    EXPECT_EQ(journal, (Journal{"do a", "do c"}));
    EXPECT_EQ(value, 2);
    // This gives back the reference that came from new. The history holds one of its own for as
    // long as it keeps the entry.
    macro->releaseRef();
}

// Step c logs its run and then fails, so it is not undone itself. The inner macro undoes b and
// passes the failure on, and the outer one then undoes a. The value goes 0, 1, 2, 1, 0, and d
// never starts.
TEST(MMacroCommandRun, AFailureRollsBackWhatRanBeforeAlsoInEnclosingMacros)
{
    CommandTree tree;
    Journal journal;
    int value = 0;
    auto* inner = new MMacroCommand;
    inner->add(new StepCommand("b", &journal, &value));
    inner->add(new StepCommand("c", &journal, &value, StepCommand::kFails));
    auto* outer = new MMacroCommand;
    outer->add(new StepCommand("a", &journal, &value));
    outer->add(inner);
    outer->add(new StepCommand("d", &journal, &value));

    EXPECT_FALSE(MCommand::execute(outer, nullptr, tree.root));
    EXPECT_EQ(journal, (Journal{"do a", "do b", "do c", "undo b", "undo a"}));
    EXPECT_EQ(value, 0);
    // A macro that failed also lets go of its sub-commands, so nothing is left that an undo could
    // run, and the history gets no entry for it.
    EXPECT_TRUE(outer->isEmpty());
    EXPECT_TRUE(outer->hasFailed());
    EXPECT_FALSE(outer->isUndoable());
    EXPECT_EQ(tree.root->history->countUndo(), 0);
    outer->releaseRef();

    // Having nothing to run counts as no change, not as a failure, so neither flag is set.
    // executeIfNotEmpty answers false for such a macro.
    auto* empty = new MMacroCommand;
    MCommand::perform(empty);
    EXPECT_FALSE(empty->isUndoable());
    EXPECT_FALSE(empty->hasFailed());
    EXPECT_FALSE(MMacroCommand::executeIfNotEmpty(empty, nullptr, tree.root));
    empty->releaseRef();
}

// A macro of step commands of the given classes ('s' step, 'o' other), each
// uniting as told.
MMacroCommand* macroOf(const char* classes, bool unite)
{
    auto* macro = new MMacroCommand;
    for (const char* c = classes; *c; ++c)
    {
        // Both kinds get the same name and no journal, so two commands in a case differ by class
        // alone. The caller owns the returned macro, and the macro owns the steps handed to add.
        StepCommand* command = *c == 'o' ? new OtherStepCommand("x", nullptr) : new StepCommand("x", nullptr);
        command->unites = unite;
        macro->add(command);
    }
    return macro;
}

// Two macros unite only if they hold equally many sub-commands, the classes agree position by
// position, and each pair agrees to unite. "ss" with "sss" fails on the count, "ss" with "so" on
// the second class, and "ss" with "ss" on the steps' own refusal. Two empty macros have no pair
// that could object, so they unite.
TEST(MMacroCommandUnite, UnitesPairwiseOnlyWithTheSameShapeAndClasses)
{
    struct Case
    {
        const char* mine;
        const char* newer;
        bool unite;
        bool united;
    };
    const Case cases[] = {
        {"ss", "ss", true, true},   {"so", "so", true, true},  {"ss", "sss", true, false},
        {"ss", "so", true, false},  {"ss", "ss", false, false}, {"", "", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mine << " / " << c.newer << " " << c.unite);
        MMacroCommand* mine = macroOf(c.mine, c.unite);
        MMacroCommand* newer = macroOf(c.newer, c.unite);
        EXPECT_EQ(mine->uniteWith(newer), c.united);
        mine->releaseRef();
        newer->releaseRef();
    }
    MMacroCommand* macro = macroOf("s", true);
    auto* single = new StepCommand("x", nullptr);
    // A command that is not a macro is refused, even though its class is that of the macro's only
    // sub-command.
    EXPECT_FALSE(macro->uniteWith(single));
    single->releaseRef();
    macro->releaseRef();
}

// Command 1 touches E1, and commands 2 to 12 each touch their own event and E1 again. That makes
// twelve different events, of which eleven are written and the twelfth only turns into the closing
// dots. If the repeats of E1 counted, the cut would come much earlier.
TEST(MMacroCommandDescribe, StopsAtTheEleventhEventAndMarksTheCut)
{
    std::vector<NamedEvent*> events;
    auto* macro = new MMacroCommand;
    for (int i = 1; i <= 12; ++i)
    {
        std::u16string name = u"E";
        // The digits come as plain characters and are widened one by one, because the event's name
        // is 16-bit text.
        for (char c : std::to_string(i))
            name += static_cast<char16>(c);
        // The vector keeps the references from new. They are given back at the end of the test,
        // after the macros whose commands point to these events.
        events.push_back(new NamedEvent(name.c_str()));
        auto* command = new StepCommand("x", nullptr);
        command->touchedEvents.push_back(events.back());
        // A repeat of an event already named counts once.
        if (i > 1) command->touchedEvents.push_back(events.front());
        macro->add(command);
    }
    CmString text(u"");
    EXPECT_TRUE(macro->getDescription(text));
    EXPECT_EQ(macroText(text), "Ev: E1, Ev: E2, Ev: E3, Ev: E4, Ev: E5, Ev: E6, Ev: E7, Ev: E8, Ev: E9, "
                               "Ev: E10, Ev: E11 ...");

    // Nested macros write their own text first; an empty macro has none.
    auto* outer = new MMacroCommand;
    auto* nested = new MMacroCommand;
    auto* inNested = new StepCommand("x", nullptr);
    inNested->touchedEvents.push_back(events[0]);
    nested->add(inNested);
    outer->add(nested);
    auto* direct = new StepCommand("x", nullptr);
    direct->touchedEvents.push_back(events[1]);
    outer->add(direct);
    CmString nestedText(u"");
    EXPECT_TRUE(outer->getDescription(nestedText));
    // Commas separate events within one macro only. A list that was not cut ends in a space, so
    // the nested text "Ev: E1 " and the outer macro's own "Ev: E2 " join without further
    // punctuation.
    EXPECT_EQ(macroText(nestedText), "Ev: E1 Ev: E2 ");

    auto* empty = new MMacroCommand;
    CmString none(u"");
    EXPECT_FALSE(empty->getDescription(none));
    empty->releaseRef();
    outer->releaseRef();
    macro->releaseRef();
    for (NamedEvent* event : events)
        event->releaseRef();
}

// The node is reported three times, twice by one command and once from the nested macro, and the
// event twice. Each must still appear once in its list, so the check for duplicates has to reach
// across nesting levels.
TEST(MMacroCommandObjects, CollectsEachObjectOnceAndFindsKindsAndCommands)
{
    CommandTree tree;
    auto* event = new NamedEvent(u"A");
    auto* first = new StepCommand("a", nullptr);
    first->touchedNodes = {tree.top, tree.top};
    first->touchedEvents = {event};
    auto* second = new OtherStepCommand("b", nullptr);
    second->touchedNodes = {tree.top};
    second->touchedEvents = {event};
    auto* nested = new MMacroCommand;
    nested->add(second);
    auto* macro = new MMacroCommand;
    macro->add(first);
    macro->add(nested);

    CmLinkedList nodes;
    CmLinkedList events;
    macro->collectObjects(&nodes, &events);
    EXPECT_EQ(nodes.count(), 1);
    EXPECT_EQ(events.count(), 1);
    CmLinkedList onlyEvents;
    // A null list means that this kind of object is not wanted; the other list is filled as
    // before.
    macro->collectObjects(nullptr, &onlyEvents);
    EXPECT_EQ(onlyEvents.count(), 1);

    EXPECT_TRUE(macro->containsKind("OtherStepCommand"));
    EXPECT_TRUE(macro->containsKind("MMacroCommand"));
    // Kinds follow inheritance in one direction: an OtherStepCommand counts as a StepCommand, but
    // a plain StepCommand is no OtherStepCommand.
    EXPECT_FALSE(first->containsKind("OtherStepCommand"));
    CmLinkedList steps;
    EXPECT_TRUE(macro->collectKind("StepCommand", &steps));
    // One step lies directly in the macro and the other, of the derived class, in the nested one.
    EXPECT_EQ(steps.count(), 2);
    CmLinkedList macros;
    EXPECT_TRUE(macro->collectKind("MMacroCommand", &macros));
    // The macro that is asked counts itself as well as the nested one.
    EXPECT_EQ(macros.count(), 2);
    CmLinkedList none;
    EXPECT_FALSE(macro->collectKind("MInsertCommand", &none));

    EXPECT_TRUE(macro->containsCommand(second));
    // The command is found and removed one level down. The nested macro stays in place although it
    // is now empty, unlike in extractCommandsTouching, which takes emptied macros out too.
    EXPECT_TRUE(macro->removeCommand(second));
    EXPECT_FALSE(macro->containsCommand(second));
    EXPECT_FALSE(macro->removeCommand(second));
    EXPECT_EQ(nested->countCommands(), 0);

    // Setting the state of a macro passes it on to its sub-commands, so that the whole group
    // agrees on whether it is done or undone.
    macro->setState(MCommand::kCommandUndone);
    EXPECT_EQ(first->getState(), MCommand::kCommandUndone);
    EXPECT_EQ(nested->getState(), MCommand::kCommandUndone);
    macro->releaseRef();
    event->releaseRef();
}

// Extraction looks into nested macros and removes every command that reports the given event or
// node. Here the event matches one direct and one nested command, while the command that touches
// only tree.top stays.
TEST(MMacroCommandObjects, ExtractsTheCommandsTouchingAnEventOrNode)
{
    CommandTree tree;
    auto* node = new MListNode(u"n");
    auto* event = new NamedEvent(u"A");
    auto* touching = new StepCommand("touching", nullptr);
    touching->touchedEvents = {event};
    auto* other = new StepCommand("other", nullptr);
    other->touchedNodes = {tree.top};
    auto* nestedTouching = new StepCommand("nested", nullptr);
    nestedTouching->touchedNodes = {node};
    nestedTouching->touchedEvents = {event};
    auto* nested = new MMacroCommand;
    nested->add(nestedTouching);
    auto* macro = new MMacroCommand;
    macro->add(touching);
    macro->add(other);
    macro->add(nested);

    CmLinkedList out;
    // The extracted commands pass to this list, which is why the test releases none of them
    // itself.
    out.ownership = 1;
    EXPECT_TRUE(macro->extractCommandsTouching(nullptr, event, &out));
    EXPECT_EQ(macro->countCommands(), 1);
    EXPECT_EQ(macro->commandAt(0), other);
    // The command and the emptied nested macro that held the other one.
    ASSERT_EQ(out.count(), 3);
    // The order is that of the walk: a nested command comes before the macro that became empty by
    // losing it.
    EXPECT_EQ(out.at(0), touching);
    EXPECT_EQ(out.at(1), nestedTouching);
    EXPECT_EQ(out.at(2), nested);
    // The only command that touched this node left in the first extraction, so nothing matches
    // now. The output list may be null, in which case matching commands are just taken out.
    EXPECT_FALSE(macro->extractCommandsTouching(node, nullptr, nullptr));
    EXPECT_TRUE(macro->extractCommandsTouching(tree.top, nullptr, nullptr));
    EXPECT_TRUE(macro->isEmpty());
    macro->releaseRef();
    event->releaseRef();
    node->releaseRef();
}

// On a macro that has not run, addPerformed neither runs the command nor takes over its reference,
// so the caller still has to release it. On a done macro it runs the command at once and always
// takes the reference over, whether the command is kept or not.
TEST(MMacroCommandPerformed, AddPerformedKeepsOnlyWhatChangedAndOnlyOnADoneMacro)
{
    Journal journal;
    int value = 0;
    auto* macro = new MMacroCommand;
    auto* waiting = new StepCommand("waiting", &journal, &value);
    macro->addPerformed(waiting);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(waiting->getRefCount(), 1);
    waiting->releaseRef();

    // Performing the empty macro brings it into the done state that addPerformed asks for.
    MCommand::perform(macro);
    auto* idle = new StepCommand("idle", &journal, &value, StepCommand::kNoChange);
    // The extra reference keeps the idle command alive for the check. Of the two, addPerformed
    // gives one back when it drops the command, which leaves 1.
    idle->retain();
    macro->addPerformed(idle);
    EXPECT_EQ(idle->getRefCount(), 1);
    EXPECT_TRUE(macro->isEmpty());
    idle->releaseRef();

    auto* change = new StepCommand("change", &journal, &value);
    macro->addPerformed(change);
    EXPECT_EQ(macro->countCommands(), 1);
    EXPECT_EQ(change->getState(), MCommand::kCommandDone);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(journal, (Journal{"do idle", "do change"}));
    macro->releaseRef();
}

// Building a macro from an action puts the macro in the place of the action's command and makes
// that command its first sub-command, but only once the command is done.
TEST(MMacroCommandPerformed, WrapsTheDoneCommandOfAnActionInItsPlace)
{
    auto* command = new StepCommand("a", nullptr);
    auto* action = new GAction("Edit", "Command");
    MCommand::attachToAction(command, action, nullptr, nullptr);

    // Not done yet: an empty macro the action does not know.
    auto* early = new MMacroCommand(action);
    EXPECT_TRUE(early->isEmpty());
    EXPECT_EQ(early->getState(), MCommand::kCommandNew);
    EXPECT_EQ(action->getObject(MCommand::kCommandKey), command);
    early->releaseRef();

    MCommand::perform(command);
    // The flag is cleared by hand to show that the macro takes over whether the wrapped command
    // can be undone, instead of assuming it can.
    command->clearFlags(MCommand::kCommandUndoable);
    auto* macro = new MMacroCommand(action);
    EXPECT_EQ(action->getObject(MCommand::kCommandKey), macro);
    // The action holds the macro's only reference, so releasing the action below also ends the
    // macro, and with it the macro's hold on the command. The command's count therefore falls from
    // 2 to 1.
    EXPECT_EQ(macro->getRefCount(), 1);
    EXPECT_EQ(macro->getState(), MCommand::kCommandDone);
    EXPECT_FALSE(macro->isUndoable());
    ASSERT_EQ(macro->countCommands(), 1);
    EXPECT_EQ(macro->commandAt(0), command);
    // The caller's and the macro's references.
    EXPECT_EQ(command->getRefCount(), 2);
    action->releaseRef();
    EXPECT_EQ(command->getRefCount(), 1);
    command->releaseRef();
}

// The failed flag and the second reference are set up so that a mistake would show: flags left at
// their defaults would differ, and a copied count would read 2 instead of 1. Sub-commands are
// cloned too, not shared.
TEST(MMacroCommandClone, CopiesStateFlagsAndSubCommandsWithACountOfItsOwn)
{
    Journal journal;
    auto* macro = new MMacroCommand;
    macro->add(new StepCommand("a", &journal));
    MCommand::perform(macro);
    macro->setFlags(MCommand::kCommandFailed);
    macro->retain();

    auto* copy = static_cast<MMacroCommand*>(macro->clone());
    EXPECT_STREQ(copy->className(), "MMacroCommand");
    EXPECT_EQ(copy->getRefCount(), 1);
    EXPECT_EQ(copy->getState(), macro->getState());
    EXPECT_EQ(copy->getFlags(), macro->getFlags());
    ASSERT_EQ(copy->countCommands(), 1);
    EXPECT_NE(copy->commandAt(0), macro->commandAt(0));
    EXPECT_EQ(copy->commandAt(0)->getState(), MCommand::kCommandDone);
    copy->releaseRef();
    macro->releaseRef();
    macro->releaseRef();
}

// An event inserted, sized and removed again within one recording leaves
// nothing; a move between two nodes stays.
struct CompactTree
{
    // The members are initialised before this body runs, so the nodes can already be given the
    // tree's root. Through it a command on either node finds the history.
    CompactTree()
    {
        first->setRoot(tree.root);
        second->setRoot(tree.root);
    }
    // This body runs before the tree member is destroyed, so the nodes go while their root still
    // exists.
    ~CompactTree()
    {
        first->releaseRef();
        second->releaseRef();
    }
    CommandTree tree;
    MListNode* first = new MListNode(u"first");
    MListNode* second = new MListNode(u"second");
};

// Inserting X, sizing it and removing it from the same node cancel out, and the step between them
// goes because it touches X. With nothing left the history drops its entry and its reference, so
// the macro's count is 1.
TEST(MMacroCommandCompact, AnInsertionTakenBackLeavesAnEmptyMacroAndNoHistoryEntry)
{
    CompactTree t;
    auto* event = new NamedEvent(u"X");
    // One reference goes with the event to the commands and the other remains the test's own,
    // which is why the count must end at 1.
    event->retain();
    auto* sized = new StepCommand("size", nullptr);
    sized->touchedNodes = {t.first};
    sized->touchedEvents = {event};
    auto* unrelated = new StepCommand("unrelated", nullptr);
    unrelated->touchedNodes = {t.first};
    auto* macro = new MMacroCommand;
    macro->add(new MInsertCommand(event, t.first));
    macro->add(sized);
    macro->add(new MRemoveCommand(event, t.first));
    ASSERT_TRUE(MCommand::execute(macro, u"Record", t.tree.root));
    EXPECT_EQ(macro->countCommands(), 3);

    macro->compact();
    EXPECT_TRUE(macro->isEmpty());
    EXPECT_EQ(t.tree.root->history->countUndo(), 0);
    EXPECT_EQ(macro->getRefCount(), 1);
    EXPECT_EQ(event->getRefCount(), 1);
    macro->releaseRef();
    event->releaseRef();

    // Compaction of a macro that keeps something leaves the history alone;
    // emptied nested macros go.
    auto* again = new NamedEvent(u"Y");
    auto* inserting = new MMacroCommand;
    inserting->add(new MInsertCommand(again, t.first));
    auto* removing = new MMacroCommand;
    again->retain();
    removing->add(new MRemoveCommand(again, t.first));
    auto* outer = new MMacroCommand;
    outer->add(inserting);
    outer->add(removing);
    outer->add(unrelated);
    ASSERT_TRUE(MCommand::execute(outer, nullptr, t.tree.root));
    // From here on only the history's reference keeps the macro alive, so the calls below depend
    // on the entry staying there.
    outer->releaseRef();
    again->releaseRef();
    outer->compact();
    ASSERT_EQ(outer->countCommands(), 1);
    // This step touches the same node as the cancelled pair but not the event, so sharing a node
    // is not enough to be removed. It moves to position 0 because both nested macros were emptied
    // and taken out.
    EXPECT_EQ(outer->commandAt(0), unrelated);
    EXPECT_EQ(t.tree.root->history->countUndo(), 1);
}

// A removal followed by an insertion elsewhere has a lasting effect. Cancelling the two because
// they name one event would lose the move, and undo could no longer bring the event back to the
// second node.
TEST(MMacroCommandCompact, KeepsAnInsertionAndARemovalInTwoNodes)
{
    CompactTree t;
    auto* event = new NamedEvent(u"X");
    ASSERT_TRUE(Tree::insert(t.second, event));
    auto* macro = new MMacroCommand;
    macro->add(new MRemoveCommand(event, t.second));
    event->retain();
    macro->add(new MInsertCommand(event, t.first));
    ASSERT_TRUE(MCommand::execute(macro, u"Move", t.tree.root));
    macro->releaseRef();
    macro->compact();
    EXPECT_EQ(macro->countCommands(), 2);
    EXPECT_EQ(event->getParentNode(), t.first);
    EXPECT_EQ(t.tree.root->history->countUndo(), 1);

    t.tree.root->history->undo();
    EXPECT_EQ(event->getParentNode(), t.second);
}

// A record asks its command for the objects it touches and keeps the last of each kind, so of
// tree.top and node it keeps node. A record created as cancelled keeps neither a node nor an
// event.
TEST(MCItemRecord, KeepsTheLastNodeAndEventReported)
{
    CommandTree tree;
    auto* node = new MListNode(u"n");
    auto* event = new NamedEvent(u"A");
    auto* command = new StepCommand("a", nullptr);
    command->touchedNodes = {tree.top, node};
    command->touchedEvents = {event};
    auto* macro = new MMacroCommand;

    MCItem item(macro, command, true, false);
    EXPECT_EQ(item.node, node);
    EXPECT_EQ(item.event, event);
    EXPECT_TRUE(item.isInsert);
    EXPECT_FALSE(item.cancelled);
    MCItem skipped(macro, command, false, true);
    EXPECT_EQ(skipped.node, nullptr);
    EXPECT_EQ(skipped.event, nullptr);

    macro->releaseRef();
    command->releaseRef();
    event->releaseRef();
    node->releaseRef();
}

} // namespace
