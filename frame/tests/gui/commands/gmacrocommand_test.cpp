/*
 * Runs macros against the global GCommandManager and checks which steps fire, what execute()
 * answers and what lands in the undo history. The fixture registers a few "Steps" commands and a
 * StepHandler that receives their messages, notes each firing and answers from maps the test fills
 * beforehand. Steps marked as recording perform an edit in the fixture's GActionProcessor, so a
 * test can see whether a run became one undo group. Manager, controller and desktop are shared by
 * the whole process, so a test has to put back what it changes there. The later tests cover
 * creation rules, macro menus, and storing and restoring through FAttributes.
 */
#include "gui/commands/gmacrocommand.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/archive/fattributes.h"
#include "commands/commandtesting.h"
#include "frame/tests/gui/windows/windowtesting.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/menus/umenu.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace MacroTests
{

using CommandTesting::CategoryScope;

// Carries out the steps of the category "Steps": each answers as told, and
// one that records does so through the test's history, as an editor would.
class StepHandler : public CmObject
{
public:
    // Keeps only a reference to the history, which therefore has to outlive the handler. The
    // registration made here is taken back in the destructor.
    explicit StepHandler(GActionProcessor& history) : history(history)
    {
        GCommandManager::instance().addHandler(this);
    }
    ~StepHandler() override { GCommandManager::instance().removeHandler(this); }

    // Serves two roles: executor of the edits it records, through kExecute, and interpreter of the
    // "Steps" commands. Whatever belongs to neither is answered with false and leaves no trace in
    // the recorded vectors.
    bool notify(FMessage& message) override
    {
        if (message.isMessage(GAction::kExecute))
        {
            if (auto* action = static_cast<GAction*>(message.getObject(GAction::kActionKey)))
                action->setUndoable(true);
            return true;
        }
        // "CanInterpret" asks whether a command could run and "Interpret" runs it. Both carry the
        // command as an action, so they share the checks below.
        const bool interpret = message.isMessage("Interpret");
        if (!interpret && !message.isMessage("CanInterpret")) return false;
        CmObject* object = message.getObject("Action");
        // The object may be missing or of another class, so the class is checked before the cast
        // and a null action ends in the return below.
        auto* action = object && object->isA("GAction") ? static_cast<GAction*>(object) : nullptr;
        if (!action || !(action->getCategory() == "Steps")) return false;
        const std::string name = action->getName().text8();
        // A query returns before anything is noted, so calls of canExecute() never show up in
        // fired. The count() test makes 1 the default; reading the map directly would insert and
        // give 0 for an unknown name.
        if (!interpret) return GCommandManager::answer(message, canAnswer.count(name) ? canAnswer[name] : 1);
        fired.push_back(name);
        inAction.push_back(UController::instance().isActionInProgress());
        // The presence of the name decides here, not the bool stored with it.
        if (records.count(name))
        {
            auto* edit = new GAction("Edit", name.c_str());
            // With this handler as executor, performing the edit leads back into notify() with
            // kExecute, nested inside the step that is still running.
            edit->setExecutorPointer(this);
            history.perform(edit);
            // Gives back the reference from new; from here on the edit lives by whatever reference
            // the history took.
            edit->releaseRef();
        }
        // A step without an entry succeeds with 1. Tests use 0 and -1 for the other outcomes, and
        // -1 is the refusal that ends a macro run.
        return GCommandManager::answer(message, answers.count(name) ? answers[name] : 1);
    }

    GActionProcessor& history;
    std::vector<std::string> fired;
    std::vector<bool> inAction; // the user-action flag as each step ran
    std::map<std::string, int32> answers;
    std::map<std::string, int32> canAnswer;
    std::map<std::string, bool> records;
};

class MacroTest : public WindowTesting::WindowFixture
{
protected:
    // The manager's options are saved before the macro bit is set, because addMacro() gives null
    // without that bit. The five commands must exist before macroOf() looks them up.
    void SetUp() override
    {
        WindowFixture::SetUp();
        options = manager.getOptions();
        manager.setOptions(options | GCommandManager::kMacrosEnabled);
        for (const char8* name : {"A", "B", "C", "Quiet", "Zero"})
            manager.addCommand("Steps", name);
    }
    // The handler goes before the history because it refers to it. The categories are emptied and
    // the saved options put back so that the next test finds the shared manager without these
    // commands and macros.
    void TearDown() override
    {
        handler.reset();
        history->releaseRef();
        manager.removeCommands("Steps");
        manager.removeCommands("Macro");
        manager.removeCommands("Transport");
        manager.setOptions(options);
        WindowFixture::TearDown();
    }
    // Builds a macro from names of the "Steps" category, in the order given. addMacro() hands back
    // an existing macro of the same name, so a second call with one name would append to the first
    // macro.
    GMacroCommand* macroOf(const char8* name, std::initializer_list<const char8*> steps)
    {
        GMacroCommand* macro = manager.addMacro(name);
        for (const char8* step : steps)
            macro->addCommandObject(manager.findCommand("Steps", step));
        return macro;
    }

    GCommandManager& manager = GCommandManager::instance();
    uint32 options = 0;
    // Must stay declared before handler: members are initialised in order of declaration, and the
    // handler's initialiser dereferences this pointer.
    GActionProcessor* history = new GActionProcessor;
    std::unique_ptr<StepHandler> handler = std::make_unique<StepHandler>(*history);
};

// A records an edit and answers 1, B refuses with -1, and C is never reached although it would
// record. The run still answers 1 and leaves one history entry, the group "Macro"/"Three" with A's
// edit as its single sub-action.
TEST_F(MacroTest, AStepThatRefusesEndsTheRunAndWhatWasRecordedIsOneGroup)
{
    handler->records["A"] = true;
    handler->answers["B"] = -1;
    handler->records["C"] = true;
    GMacroCommand* macro = macroOf("Three", {"A", "B", "C"});
    EXPECT_EQ(macro->execute(), 1);
    EXPECT_EQ(handler->fired, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(history->countUndo(), 1);
    GAction* group = history->getUndoAction();
    EXPECT_TRUE(group->isAction("Macro", "Three"));
    EXPECT_EQ(group->countSubActions(), 1);
    EXPECT_TRUE(group->getSubAction(0)->isAction("Edit", "A"));
    // The group has to be closed even when a step refuses, or later edits would find it still
    // open.
    EXPECT_EQ(GActionProcessorBase::getOpenGroup(), nullptr);
    // One undo takes the macro back.
    EXPECT_TRUE(history->undo());
    EXPECT_EQ(history->countUndo(), 0);
}

// Trying both starting values tells restoring from clearing: a macro that simply set the flag to
// false afterwards would pass the first round and fail the second.
TEST_F(MacroTest, TheRunIsOneUserActionAndTheStateBeforeComesBack)
{
    GMacroCommand* macro = macroOf("Two", {"A", "B"});
    for (const bool before : {false, true})
    {
        handler->inAction.clear();
        UController::instance().setActionInProgress(before);
        macro->execute();
        EXPECT_EQ(handler->inAction, (std::vector<bool>{true, true})) << before;
        EXPECT_EQ(UController::instance().isActionInProgress(), before);
    }
    // The last round leaves the shared flag true, so it is put back by hand.
    UController::instance().setActionInProgress(false);
}

// "Quiet" answers 1 by default and "Zero" answers 0, and the run gives 0, the answer of the last
// step. With no edit recorded, no empty group may reach the history.
TEST_F(MacroTest, StepsThatRecordNothingLeaveNoActionAndGiveTheLastAnswer)
{
    handler->answers["Zero"] = 0;
    GMacroCommand* macro = macroOf("Quiet", {"Quiet", "Zero"});
    EXPECT_EQ(macro->execute(), 0);
    EXPECT_EQ(handler->fired, (std::vector<std::string>{"Quiet", "Zero"}));
    EXPECT_EQ(history->countUndo(), 0);
}

// The outer run fires A, then the inner macro's C and A. The three edits lie side by side in the
// group "Outer"; a nested group for the inner macro would make the count 2.
TEST_F(MacroTest, AMacroInsideAMacroAddsToTheOuterGroup)
{
    handler->records["A"] = true;
    handler->records["C"] = true;
    GMacroCommand* inner = macroOf("Inner", {"C", "A"});
    GMacroCommand* outer = macroOf("Outer", {"A"});
    outer->addCommandObject(inner);
    EXPECT_EQ(outer->execute(), 1);
    EXPECT_EQ(handler->fired, (std::vector<std::string>{"A", "C", "A"}));
    ASSERT_EQ(history->countUndo(), 1);
    GAction* group = history->getUndoAction();
    EXPECT_TRUE(group->isAction("Macro", "Outer"));
    EXPECT_EQ(group->countSubActions(), 3);
}

// "Loop" holds A, "Back" and itself, while "Back" holds B and "Loop". Running "Loop" fires A, then
// B through "Back"; both references to the macro already running do nothing, so the recursion ends
// and the last step answers 0.
TEST_F(MacroTest, AMacroThatHoldsItselfRunsItsStepsOnce)
{
    GMacroCommand* first = macroOf("Loop", {"A"});
    GMacroCommand* second = macroOf("Back", {"B"});
    first->addCommandObject(second);
    second->addCommandObject(first);
    first->addCommandObject(first);
    EXPECT_EQ(first->execute(), 0) << "the last step, itself, runs nothing";
    EXPECT_EQ(handler->fired, (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(first->canExecute(nullptr));
    // "Back" now starts with itself, followed by B and "Loop". The first step decides, and asking
    // a macro already being asked gives no yes, so the result is false although B would agree.
    second->insertCommand(second, 0);
    EXPECT_FALSE(second->canExecute(nullptr)) << "asking itself first decides nothing";
}

// The same macro is run with the dialog open and after its removal, so the change from 0 to 1
// comes from the dialog alone. A macro without steps answers 0 as well.
TEST_F(MacroTest, NothingRunsWhileAModalDialogIsOpenOrWithoutSteps)
{
    GMacroCommand* macro = macroOf("Blocked", {"A"});
    auto* dialog = new UWindow(URect(0, 0, 100, 100), u"modal");
    UDesktop::addWindow(dialog, UDesktop::kModalPlane);
    EXPECT_EQ(macro->execute(), 0);
    EXPECT_TRUE(handler->fired.empty());
    UDesktop::removeWindow(dialog); // the desktop's reference was the only one
    EXPECT_EQ(macro->execute(), 1);

    GMacroCommand* empty = manager.addMacro("Empty");
    EXPECT_FALSE(empty->canExecute(nullptr)) << "its menu item is disabled";
    EXPECT_EQ(empty->execute(), 0);
    handler->canAnswer["A"] = -1;
    EXPECT_FALSE(macro->canExecute(nullptr)) << "the first step decides";
}

// Removing a command drops each step that refers to it: {A, B, A} shrinks to {B}. Once the whole
// category is gone the macro itself remains, with no steps and nothing to run.
TEST_F(MacroTest, RemovingAStepsCommandTakesItOutOfTheMacros)
{
    GMacroCommand* macro = macroOf("Keeps", {"A", "B", "A"});
    manager.removeCommand("Steps", "A");
    EXPECT_EQ(macro->countSteps(), 1);
    EXPECT_EQ(macro->execute(), 1);
    EXPECT_EQ(handler->fired, (std::vector<std::string>{"B"}));
    manager.removeCommands("Steps");
    EXPECT_EQ(macro->countSteps(), 0);
    EXPECT_EQ(macro->execute(), 0);
}

// A plain command in the category "Macro" blocks a macro of that name, while asking for an
// existing macro returns the same object. addMacroWithKey() on the plain name makes no macro
// either, but still binds the key to the plain command and returns it.
TEST_F(MacroTest, TheManagerMakesMacrosOnlyWhereNoPlainCommandStands)
{
    manager.addCommand("Macro", "Plain");
    EXPECT_EQ(manager.addMacro("Plain"), nullptr);
    GMacroCommand* made = manager.addMacro("Made");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(manager.addMacro("Made"), made);
    EXPECT_TRUE(made->isA("GCommand"));
    GCommand* keyed = manager.addMacroWithKey("Keyed", UKeyCode(u'k', 0, UKeyCode::kCommand));
    ASSERT_NE(keyed, nullptr);
    // The binding was made with a small k and is found with a capital K, so the case of a letter
    // does not matter in the lookup.
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(u'K', 0, UKeyCode::kCommand))->getName(), "Keyed");
    EXPECT_EQ(manager.addMacroWithKey("Plain", UKeyCode(u'j', 0, UKeyCode::kCommand)),
              manager.findCommand("Macro", "Plain"));
    EXPECT_EQ(manager.findKeyCommand(UKeyCode(u'j', 0, UKeyCode::kCommand))->getName(), "Plain");
    EXPECT_FALSE(GCommandManager::isAllowedInMacro("Edit", "Undo"));
    EXPECT_FALSE(GCommandManager::isAllowedInMacro("Edit", "Redo"));
    EXPECT_TRUE(GCommandManager::isAllowedInMacro("Edit", "Copy"));

    manager.setOptions(manager.getOptions() & ~GCommandManager::kMacrosEnabled);
    EXPECT_EQ(manager.addMacro("Other"), nullptr);
    EXPECT_EQ(manager.createMacroMenu(), nullptr);
    manager.setOptions(manager.getOptions() | GCommandManager::kMacrosEnabled);
    manager.setLocked(true);
    EXPECT_EQ(manager.addMacro("Locked"), nullptr);
    // TearDown() restores the options but not the lock, so the lock is released here.
    manager.setLocked(false);
}

// The menu follows the manager while it exists: adding "Three" takes it from 2 items to 3, and
// removing "One" back to 2. After its release the manager no longer knows it, which is why
// removeMacroMenu() answers false at the end.
TEST_F(MacroTest, MacroMenusListTheMacrosWithTheirFirstKeyAndForgetAMenuThatGoes)
{
    macroOf("One", {"A"});
    manager.addMacroWithKey("Two", UKeyCode(u'w', 0, UKeyCode::kCommand));
    UMenu* menu = manager.createMacroMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getFlags() & 1024u, 1024u);
    ASSERT_EQ(menu->getItemCount(), 2);
    EXPECT_EQ(menu->getItem(0)->getTarget(), manager.findCommand("Macro", "One"));
    UKeyCode key;
    EXPECT_TRUE(menu->getItem(1)->getKeyCode(key));
    EXPECT_EQ(key.character, u'W') << "a letter shows in upper case";
    manager.addMacro("Three");
    EXPECT_EQ(menu->getItemCount(), 3) << "kept filled";
    manager.removeCommand("Macro", "One");
    EXPECT_EQ(menu->getItemCount(), 2);
    menu->release();
    // The manager forgot the menu: updating it again touches nothing.
    manager.addMacro("Four");
    EXPECT_FALSE(manager.removeMacroMenu(menu));
}

// ----- Stored macros ---------------------------------------------------------------

FAttributes* storedMacro(const char8* name,
                         std::initializer_list<std::pair<const char8*, const char8*>> steps)
{
    // Builds by hand the nesting restoreMacros() reads: "Macros" holds an entry with a "Name" and
    // a queue "Commands" of category and name pairs. Callers release only the returned list; the
    // inner objects are handed to their parents.
    auto* list = new FAttributes;
    auto* entry = new FAttributes;
    entry->setString("Name", name);
    for (const auto& [category, command] : steps)
    {
        auto* step = new FAttributes;
        step->setString("Category", category);
        step->setString("Name", command);
        entry->queueObject("Commands", step);
    }
    list->queueObject("Macros", entry);
    return list;
}

// The stored macro has two steps and the old one had one. Finding 2 steps rather than 3, and a
// single command in the category, shows a replacement and neither a merge nor a second macro
// beside it.
TEST_F(MacroTest, RestoringAMacroOfAnExistingNameReplacesIt)
{
    GMacroCommand* old = macroOf("Same", {"A"});
    manager.addKeyCommand("Macro", "Same", UKeyCode(u'm', 0, UKeyCode::kCommand));
    FAttributes* list = storedMacro("Same", {{"Steps", "B"}, {"Steps", "C"}});
    EXPECT_TRUE(manager.restoreMacros(*list));
    list->releaseRef();
    GCommand* now = manager.findCommand("Macro", "Same");
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, old);
    ASSERT_TRUE(now->isA("GMacroCommand"));
    EXPECT_EQ(static_cast<GMacroCommand*>(now)->countSteps(), 2);
    EXPECT_EQ(manager.findCategory("Macro")->countCommands(), 1);
    EXPECT_NE(manager.findKeyCommand(UKeyCode(u'm', 0, UKeyCode::kCommand)), nullptr)
        << "its binding stays until the categories bind again";
}

// Of the four stored steps only "Transport"/"Start" survives. The unusable ones are left out one
// by one without giving up the macro, so the good step between them is kept.
TEST_F(MacroTest, RestoredMacrosNeverHoldUndoRedoOrCommandsThatDoNotExist)
{
    manager.addCommand("Transport", "Start");
    FAttributes* list = storedMacro(
        "Mixed", {{"Edit", "Undo"}, {"Transport", "Start"}, {"Edit", "Redo"}, {"Nowhere", "Gone"}});
    manager.restoreMacros(*list);
    list->releaseRef();
    auto* macro = static_cast<GMacroCommand*>(manager.findCommand("Macro", "Mixed"));
    ASSERT_NE(macro, nullptr);
    ASSERT_EQ(macro->countSteps(), 1);
    EXPECT_TRUE(macro->getStep(0)->isCommand("Transport", "Start"));
}

// Two macros exist when storing, one of them with an empty name, and one is written. The category
// is emptied before restoring, so the macro found afterwards can only come from the stored
// attributes, with C still its second step.
TEST_F(MacroTest, StoredMacrosComeBackAsTheyWere)
{
    macroOf("Kept", {"A", "C"});
    manager.addMacro("");
    auto* stored = new FAttributes;
    manager.storeMacros(*stored);
    EXPECT_EQ(stored->getQueueCount("Macros"), 1) << "a macro without a name is not written";
    manager.removeCommands("Macro");
    manager.restoreMacros(*stored);
    stored->releaseRef();
    auto* macro = static_cast<GMacroCommand*>(manager.findCommand("Macro", "Kept"));
    ASSERT_NE(macro, nullptr);
    ASSERT_EQ(macro->countSteps(), 2);
    EXPECT_TRUE(macro->getStep(1)->isCommand("Steps", "C"));
}

} // namespace MacroTests
