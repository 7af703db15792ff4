// The key command editor's macro part: a new macro made once and renamed in
// place (the command tree follows at once), steps added after the focused
// step or at the end, Undo and Redo refused, steps and macros deleted with
// the focus moving on, and the part shown and hidden with the dialog
// growing and shrinking (hidden again, "Show Macros", when reopened).

#include "gui/preferences/gcommandeditcontroller.h"

#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/gmacrocommand.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/preferences/gmacrocommandinformer.h"
#include "gui/schemes/uscheme.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "testsupport/settingstesting.h"
#include "testsupport/skintemplate.h"

#include "frame/tests/gui/commands/keycommandmacroskin.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace KeyCommandMacroTests
{

using Rows = std::vector<std::string>;

// A null text gives an empty string, so a missing title shows up as a failed comparison instead of
// a crash. The result is a std::string of its own, because the local copy that holds the converted
// bytes ends with the call.
std::string macroTestNarrow(const char16* text)
{
    Veltraxon::String copy(text ? text : u"");
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

// The presenter is a plain function with nowhere to keep state, so the texts it is given are
// collected here in the order shown. SetUp empties the list, and a test that checks alerts case by
// case has to empty it again before each case.
std::vector<std::string> gMacroTestAlerts;
// Answers at once with 1, so a refused command cannot leave the test waiting on an alert.
int32 answerMacroTestAlert(const FAlertRequest& request)
{
    gMacroTestAlerts.push_back(macroTestNarrow(request.text));
    return 1;
}

// A manager of its own with macros on; the command tree and the macro tree
// as the skin makes them, in a shown window.
class KeyCommandMacros : public QuivraTesting::SettingsFolderTest
{
protected:
    // The base fixture goes first and the display is set before any window is made. The controller
    // comes last, when the manager already holds its options and commands. No views exist yet: a
    // test first adds its macros and then calls open().
    void SetUp() override
    {
        QuivraTesting::SettingsFolderTest::SetUp();
        UPlatformDisplay::set(&display);
        // The presenter is shared by the whole process, so the earlier one is kept for TearDown to
        // put back.
        previousAlert = UAlert::setPresenter(&answerMacroTestAlert);
        gMacroTestAlerts.clear();
        // The last command is static state too. It is blanked here and again in TearDown, so that
        // no test sees what another one left.
        GCommand::lastCommand().assign(GCommand());
        manager = new GCommandManager;
        // Clears the persist bit and sets the macro bit while leaving the other options as they
        // were.
        manager->setOptions((manager->getOptions() & ~GCommandManager::kPersist) | GCommandManager::kMacrosEnabled);
        for (const char8* name : {"Undo", "Redo", "Copy"})
            manager->createCommand("Edit", name);
        manager->createCommand("Transport", "Start");
        manager->createCommand("Transport", "Stop");
        controller = new GCommandEditController(manager, "KeyCommands");
    }
    // Undoes SetUp in reverse: views, window, controller, manager, then the shared statics, and
    // the base fixture last. The null checks let it run after a SetUp that stopped early, and for
    // tests that never called open().
    void TearDown() override
    {
        if (window)
        {
            // As the dialog closes: the controller lets go of the views first.
            FMessage closing("Before Close");
            controller->receiveMessage(closing);
            window->release();
        }
        if (controller) controller->releaseRef();
        if (manager) manager->releaseRef();
        UAlert::setPresenter(previousAlert);
        GCommand::lastCommand().assign(GCommand());
        UPlatformDisplay::set(nullptr);
        QuivraTesting::SettingsFolderTest::TearDown();
    }
    // Made before the views: the trees show them from the start.
    GMacroCommand* macro(const char8* name, std::initializer_list<const char8*> steps)
    {
        GMacroCommand* made = manager->addMacro(name);
        for (const char8* step : steps)
        {
            // "Edit/Copy" has its slash at 4, which gives the category "Edit" and the name "Copy".
            // Text without a slash would be taken whole for both.
            const std::string text(step);
            const size_t slash = text.find('/');
            // The command found is passed on unchecked, so a step must name a command that already
            // exists. A macro used as a step has to be made before the macro that holds it.
            made->addCommandObject(manager->findCommand(text.substr(0, slash).c_str(), text.substr(slash + 1).c_str()));
        }
        return made;
    }
    // Makes both trees through the controller's createView, by the names the nodes carry, and
    // sends "Before Open" only once the views sit in a shown window. A failed assertion in here
    // leaves this function only; the test that called it goes on.
    void open()
    {
        window = new UWindow(URect(0, 0, 600, 300), 0, u"Key Commands");
        FViewNode commandNode(0, "commandTree", nullptr, URect(0, 0, 280, 280));
        FViewNode macroNode(0, "macroView", nullptr, URect(300, 0, 580, 280));
        for (FViewNode* node : {&commandNode, &macroNode})
        {
            UView* view = controller->createView(node->getName().c_str(), node);
            ASSERT_NE(view, nullptr);
            window->addView(view);
        }
        window->show();
        FMessage opening("Before Open");
        controller->receiveMessage(opening);
    }
    // Null until open() has made the macro view, which one test uses to open the window just once.
    // The helpers below that go through the tree need open() first.
    GTreeViewer* macroViewer() const { return controller->getMacroViewer(); }
    GTree* macroTree() const { return macroViewer()->getTree(); }
    // The macro tree below its root, steps indented; an open macro shows its
    // steps.
    Rows macroRows() const
    {
        // Walks two levels only: a macro that is itself a step is listed by its title, without its
        // own steps. With Intro holding Edit/Copy the rows are "Intro" and " Edit - Copy".
        Rows out;
        GMacroCommandInformer* informer = controller->getMacroInformer();
        GTreeEntry* root = macroTree()->getRootEntry();
        for (GTreeEntry* entry = root->firstSubEntry(); entry; entry = entry->nextSibling())
        {
            out.push_back(macroTestNarrow(informer->getTitle(entry->getDataObject())));
            for (GTreeEntry* step = entry->firstSubEntry(); step; step = step->nextSibling())
                out.push_back(" " + macroTestNarrow(informer->getTitle(step->getDataObject())));
        }
        return out;
    }
    // The steps the macro holds, as "category/name".
    static Rows stepsOf(GMacroCommand* made)
    {
        // Read from the macro and not from the tree, so that comparing it with macroRows() or the
        // entries shows whether the two agree.
        Rows out;
        for (int32 i = 0; i < made->countSteps(); ++i)
            out.push_back(macroTestNarrow(Veltraxon::String(made->getStep(i)->getCategory()).text16()) + "/" +
                          macroTestNarrow(Veltraxon::String(made->getStep(i)->getName()).text16()));
        return out;
    }
    // Finds the entry by the identity of its data object, among the top entries only, and gives
    // null for a macro the tree does not show. Tests ask again after each press instead of keeping
    // the pointer, since a rebuild replaces the entries.
    GTreeEntry* macroEntry(GMacroCommand* made) const
    {
        for (GTreeEntry* entry = macroTree()->getRootEntry()->firstSubEntry(); entry; entry = entry->nextSibling())
            if (entry->getDataObject() == made) return entry;
        return nullptr;
    }
    // Opens the macro as a side effect before it picks the step. A test that needs the macro
    // closed must therefore close it after its last call to this.
    GTreeEntry* stepEntry(GMacroCommand* made, int32 index) const
    {
        GTreeEntry* entry = macroEntry(made);
        if (!entry) return nullptr;
        macroTree()->setOpen(entry, true);
        return entry->subEntryAt(index);
    }
    // A null entry fails here and leaves the focus where it was, so a later press would act on the
    // earlier entry.
    void focus(GTreeEntry* entry)
    {
        ASSERT_NE(entry, nullptr);
        macroViewer()->setCurrentFolder(entry, false);
    }
    // Gives the command behind the focused entry, whether a macro or a step. The result is null
    // with no focus, no data object or an object of another kind; the isA check is what makes the
    // cast valid.
    GCommand* focused() const
    {
        GTreeEntry* entry = macroViewer()->getFocusEntry();
        return entry && entry->getDataObject() && entry->getDataObject()->isA("GCommand")
                   ? static_cast<GCommand*>(entry->getDataObject())
                   : nullptr;
    }
    // Works a button through its value, as the tag finds it. The value is put back to 0 first, so
    // that a second press of the same button is again a change from 0 to 1.
    void press(int32 tag)
    {
        UValue* value = controller->valueOfTag(tag);
        ASSERT_NE(value, nullptr) << tag;
        value->setValue(0);
        value->editValue(1);
    }
    // A manager without a "Macro" category counts as having no macros, so this can be asked before
    // the first one is made.
    int32 countMacros() const
    {
        GCommandCategory* macros = manager->findCategory("Macro");
        return macros ? macros->countCommands() : 0;
    }
    // The titles of the command tree's "Macro" category, in its order.
    Rows commandTreeMacros() const
    {
        // Empty both when the tree shows no "Macro" category and when the category has no entries;
        // a test cannot tell the two apart by this.
        Rows out;
        GTree* tree = controller->getCommandViewer()->getTree();
        GTreeEntry* category = tree->findEntry(manager->findCategory("Macro"));
        if (!category) return out;
        for (GTreeEntry* entry = category->firstSubEntry(); entry; entry = entry->nextSibling())
            out.push_back(macroTestNarrow(controller->getCommandInformer()->getTitle(entry->getDataObject())));
        return out;
    }

    // A member, so that it outlives every window of the test. TearDown takes it out of
    // UPlatformDisplay before it is destroyed.
    Platform::HeadlessDisplay display;
    UAlert::Presenter previousAlert = nullptr;
    GCommandManager* manager = nullptr;
    GCommandEditController* controller = nullptr;
    // Set by open() alone. The dialog tests leave it null, and TearDown then skips the closing
    // message.
    UWindow* window = nullptr;
};

TEST_F(KeyCommandMacros, ANewMacroIsMadeOnceRenamedInPlaceAndTheCommandTreeFollowsAtOnce)
{
    GMacroCommand* intro = macro("Intro", {"Edit/Copy"});
    open();
    press(GCommandEditController::kNewMacro);
    // The lookup by the default name both proves that the macro was added and gives the pointer
    // that the rest of the test follows through the rename.
    GMacroCommand* made = static_cast<GMacroCommand*>(manager->findCommand("Macro", "New Command"));
    ASSERT_NE(made, nullptr);
    // Intro and the new one.
    EXPECT_EQ(countMacros(), 2);
    EXPECT_EQ(focused(), made) << "the new macro is the current entry";
    EXPECT_EQ(macroViewer()->getTreeSelection()->count(), 1);
    ASSERT_NE(macroViewer()->getEditControl(), nullptr) << "and its name is being edited";
    EXPECT_EQ(macroViewer()->getEditEntry(), macroEntry(made));
    EXPECT_EQ(commandTreeMacros(), (Rows{"Intro", "New Command"}));

    UView* edit = macroViewer()->getEditControl();
    // Typed without clearing the field first. The title must come out as exactly "Aria", so the
    // typing has to replace the whole of "New Command".
    for (char16 c : std::u16string(u"Aria"))
        edit->onKeyDown(UKeyCode(c, 0, 0));
    edit->onKeyDown(UKeyCode(0, UKeyCode::kReturn, 0));
    // Nothing else in the test runs the message queue, so what Return left there is delivered by
    // hand before the results are checked.
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(macroTestNarrow(made->getTitle().text16()), "Aria");
    EXPECT_EQ(manager->findCommand("Macro", "Aria"), made) << "the name too";
    EXPECT_EQ(commandTreeMacros(), (Rows{"Aria", "Intro"})) << "resorted under its new title";

    // An empty macro waits to be filled: no second one.
    press(GCommandEditController::kNewMacro);
    EXPECT_EQ(countMacros(), 2);
    // The name is free again after the rename, so a second macro would have turned up under it.
    EXPECT_EQ(manager->findCommand("Macro", "New Command"), nullptr);
    EXPECT_NE(intro, nullptr);
}

TEST_F(KeyCommandMacros, ANewCommandWithStepsIsReusedAndRenamed)
{
    // Unlike the empty macro of the test above, this one has a step. It is its name, the one a new
    // macro would get, that makes the button take it up again.
    GMacroCommand* reused = macro("New Command", {"Transport/Start"});
    open();
    press(GCommandEditController::kNewMacro);
    EXPECT_EQ(countMacros(), 1);
    // Reuse keeps the steps; the macro is not emptied for its new start.
    EXPECT_EQ(stepsOf(reused), (Rows{"Transport/Start"}));
    EXPECT_EQ(focused(), reused);
    EXPECT_NE(macroViewer()->getEditControl(), nullptr);
}

TEST_F(KeyCommandMacros, NoMacroWhileMacrosAreOffOrTheManagerIsLocked)
{
    open();
    for (bool locked : {false, true})
    {
        // Each pass leaves a single reason to refuse: first macros off with the manager unlocked,
        // then macros on with it locked.
        manager->setOptions(locked ? (manager->getOptions() | GCommandManager::kMacrosEnabled)
                                   : (manager->getOptions() & ~GCommandManager::kMacrosEnabled));
        manager->setLocked(locked);
        press(GCommandEditController::kNewMacro);
        EXPECT_EQ(countMacros(), 0) << locked;
        EXPECT_TRUE(controller->isModified()) << "the trees were rebuilt";
    }
    // Unlocked again so that TearDown meets the manager as SetUp left it in this respect.
    manager->setLocked(false);
}

TEST_F(KeyCommandMacros, StepsGoAfterTheFocusedStepOrAtTheEndOfTheFocusedMacro)
{
    GMacroCommand* intro = macro("Intro", {"Edit/Copy", "Transport/Stop"});
    open();
    // The starting point for the check after the press: opening the trees and building the macros
    // beforehand do not count as a change.
    EXPECT_FALSE(controller->isModified());
    controller->selectCommand("Transport", "Start");
    focus(stepEntry(intro, 0));
    press(GCommandEditController::kAddToMacro);
    // Step 0 was focused, so Start goes in at 1 and Stop moves from 1 to 2.
    EXPECT_EQ(stepsOf(intro), (Rows{"Edit/Copy", "Transport/Start", "Transport/Stop"}));
    EXPECT_TRUE(controller->isModified());
    EXPECT_EQ(macroViewer()->getFocusEntry(), stepEntry(intro, 1)) << "the new step is current";
    EXPECT_EQ(macroRows(), (Rows{"Intro", " Edit - Copy", " Transport - Start", " Transport - Stop"}));

    // The last step focused: after it, which is the end.
    focus(stepEntry(intro, 2));
    controller->selectCommand("Edit", "Copy");
    press(GCommandEditController::kAddToMacro);
    // Copy may stand in a macro twice; adding does not look for a step that is already there.
    EXPECT_EQ(stepsOf(intro), (Rows{"Edit/Copy", "Transport/Start", "Transport/Stop", "Edit/Copy"}));
    EXPECT_EQ(macroViewer()->getFocusEntry(), stepEntry(intro, 3)) << "inserted, so current";

    // The closed macro focused: appended, and the macro opens.
    macroTree()->setOpen(macroEntry(intro), false);
    focus(macroEntry(intro));
    controller->selectCommand("Transport", "Stop");
    press(GCommandEditController::kAddToMacro);
    EXPECT_EQ(stepsOf(intro).back(), "Transport/Stop");
    EXPECT_EQ(intro->countSteps(), 5);
    EXPECT_TRUE(macroEntry(intro)->hasFlags(GTreeEntry::kOpen));
    // Two steps at the start and three added make five, and the reopened entry must show all of
    // them, the newest included.
    EXPECT_EQ(macroEntry(intro)->countSubEntries(false), 5);
}

TEST_F(KeyCommandMacros, UndoRedoTheMacroItselfAndNothingSelectedAddNothing)
{
    GMacroCommand* intro = macro("Intro", {"Edit/Copy"});
    GMacroCommand* outro = macro("Outro", {"Transport/Stop", "Transport/Start"});
    open();
    // `message` tells the two kinds of refusal apart: Undo and Redo raise an alert, while adding a
    // macro to itself is passed over in silence.
    const struct
    {
        const char* why;
        const char8* category;
        const char8* name;
        bool message;
    } cases[] = {
        {"Undo", "Edit", "Undo", true},
        {"Redo", "Edit", "Redo", true},
        {"the macro itself", "Macro", "Intro", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.why);
        gMacroTestAlerts.clear();
        controller->selectCommand(c.category, c.name);
        // Makes sure that a command really is selected. Otherwise the press would add nothing for
        // the wrong reason and the case would still pass.
        ASSERT_NE(controller->getSelectedCommand(), nullptr);
        focus(macroEntry(intro));
        press(GCommandEditController::kAddToMacro);
        EXPECT_EQ(stepsOf(intro), (Rows{"Edit/Copy"}));
        EXPECT_EQ(gMacroTestAlerts,
                  c.message ? Rows{"This command is not allowed to be used in a macro!"} : Rows{});
        EXPECT_FALSE(controller->isModified());
    }
    // Another macro is a step like any command.
    controller->selectCommand("Macro", "Outro");
    // The last pass of the loop left the focus on Intro, so Outro is appended there.
    press(GCommandEditController::kAddToMacro);
    EXPECT_EQ(stepsOf(intro), (Rows{"Edit/Copy", "Macro/Outro"}));
    // A category selected, or nothing focused in the macro tree: nothing.
    controller->selectCommand("Edit", "Copy");
    focus(macroEntry(outro));
    GTreeViewer* commands = controller->getCommandViewer();
    // Moves the command tree's focus from Copy to the "Edit" category entry, which holds no
    // command to add. Outro stays focused on the macro side, so only the selection can be the
    // reason that nothing is added.
    commands->setFocusEntry(commands->getTree()->findEntry(manager->findCategory("Edit")), false, false);
    press(GCommandEditController::kAddToMacro);
    EXPECT_EQ(outro->countSteps(), 2);
}

TEST_F(KeyCommandMacros, DeletingAStepMovesTheFocusToTheNextThePreviousOrTheMacro)
{
    GMacroCommand* intro = macro("Intro", {"Edit/Copy", "Transport/Start", "Transport/Stop"});
    open();
    focus(stepEntry(intro, 1));
    press(GCommandEditController::kDeleteMacro);
    EXPECT_EQ(stepsOf(intro), (Rows{"Edit/Copy", "Transport/Stop"}));
    EXPECT_TRUE(controller->isModified());
    // With step 1 of three gone, Stop moves up from 2 to 1, so the next step now has the index of
    // the deleted one.
    EXPECT_EQ(macroViewer()->getFocusEntry(), stepEntry(intro, 1)) << "the next step";
    EXPECT_EQ(focused(), manager->findCommand("Transport", "Stop"));

    // No focus() in between: this press and the next delete whatever the one before left focused,
    // first Stop and then Copy.
    press(GCommandEditController::kDeleteMacro);
    EXPECT_EQ(stepsOf(intro), (Rows{"Edit/Copy"}));
    EXPECT_EQ(macroViewer()->getFocusEntry(), stepEntry(intro, 0)) << "no next: the previous";

    press(GCommandEditController::kDeleteMacro);
    EXPECT_TRUE(stepsOf(intro).empty());
    EXPECT_EQ(focused(), intro) << "no sibling: the macro";
    EXPECT_EQ(macroRows(), (Rows{"Intro"}));
}

TEST_F(KeyCommandMacros, DeletingOneOfTwoEqualStepsRemovesTheOneShown)
{
    // Steps 0 and 2 are the same command, so the command alone cannot say which one is meant.
    // Deleting 0 must leave Start, Copy, and deleting 2 must leave Copy, Start; removing the first
    // match in both cases would fail the second.
    const struct
    {
        int32 deleted;
        Rows left;
    } cases[] = {
        {0, {"Transport/Start", "Edit/Copy"}},
        {2, {"Edit/Copy", "Transport/Start"}},
    };
    for (const auto& c : cases)
    {
        GMacroCommand* twice = macro("Twice", {"Edit/Copy", "Transport/Start", "Edit/Copy"});
        // The first pass opens the window after the macro is made. The second makes its macro with
        // the views already there, so the trees have to be rebuilt before its entry can be found.
        if (!controller->getMacroViewer()) open();
        controller->rebuildTrees();
        focus(stepEntry(twice, c.deleted));
        press(GCommandEditController::kDeleteMacro);
        EXPECT_EQ(stepsOf(twice), c.left) << c.deleted;
        // What the tree shows is what the macro holds.
        Rows shown;
        for (GTreeEntry* step = macroEntry(twice)->firstSubEntry(); step; step = step->nextSibling())
        {
            auto* command = static_cast<GCommand*>(step->getDataObject());
            shown.push_back(macroTestNarrow(Veltraxon::String(command->getCategory()).text16()) + "/" +
                            macroTestNarrow(Veltraxon::String(command->getName()).text16()));
        }
        EXPECT_EQ(shown, c.left) << c.deleted;
        // Frees the name for the next pass, which builds the macro afresh with all three steps.
        manager->removeCommand("Macro", "Twice");
    }
}

TEST_F(KeyCommandMacros, DeletingAMacroRemovesItFromTheCategoryAndBothTrees)
{
    GMacroCommand* intro = macro("Intro", {"Edit/Copy"});
    GMacroCommand* outro = macro("Outro", {});
    open();
    EXPECT_EQ(commandTreeMacros(), (Rows{"Intro", "Outro"}));
    focus(macroEntry(intro));
    press(GCommandEditController::kDeleteMacro);
    EXPECT_EQ(manager->findCommand("Macro", "Intro"), nullptr);
    EXPECT_EQ(countMacros(), 1);
    // The rows come from the tree after the rebuild, so both the removed macro and its step must
    // be gone.
    EXPECT_EQ(macroRows(), (Rows{"Outro"}));
    EXPECT_EQ(commandTreeMacros(), (Rows{"Outro"}));
    EXPECT_TRUE(controller->isModified());
    EXPECT_EQ(focused(), outro) << "the next macro, also after the trees were rebuilt";
    // The last one: the focus falls back to the root, and nothing is left.
    press(GCommandEditController::kDeleteMacro);
    EXPECT_EQ(countMacros(), 0);
    EXPECT_TRUE(macroRows().empty());
    // The root stands in as the focus when no macro is left, which is not the same as no focus at
    // all, tried at the end of this test.
    EXPECT_EQ(macroViewer()->getFocusEntry(), macroTree()->getRootEntry());
    // A new macro after the rebuilds (whose entries went) becomes current.
    press(GCommandEditController::kNewMacro);
    GCommand* made = manager->findCommand("Macro", "New Command");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(focused(), made);
    // Nothing focused at all: nothing happens.
    macroViewer()->setFocusEntry(nullptr, false, false);
    press(GCommandEditController::kDeleteMacro);
    // The macro made just above is still there, so the press deleted nothing.
    EXPECT_EQ(countMacros(), 1);
}

// ---------------------------------------------------------------------------
// The macro part of the dialog

class KeyCommandMacroDialog : public KeyCommandMacros
{
protected:
    void SetUp() override
    {
        KeyCommandMacros::SetUp();
        // Made after the base SetUp and kept until TearDown, so that it is there for each dialog a
        // test runs.
        skin = new QuivraTesting::SkinTemplate("KeyCommands", KeyCommandMacroSkin::kAttributes,
                                               KeyCommandMacroSkin::kBody);
    }
    void TearDown() override
    {
        // Cleared here as well as in run(), so that no runner outlasts the test whose locals it
        // refers to.
        UModalDialog::setRunner(nullptr);
        delete skin;
        KeyCommandMacros::TearDown();
    }
    static int32 gap()
    {
        // Uses the dialogs' own scheme if one is set and the default otherwise, so that the
        // expected heights follow the scheme's margin instead of a fixed number.
        UScheme* scheme = UModalDialog::getScheme() ? UModalDialog::getScheme() : UScheme::getDefault();
        return scheme->getMetric(UScheme::kMargin);
    }
    // A missing view reads "-", which fails the comparison with a title instead of crashing.
    static std::string titleOf(UView* view) { return view ? macroTestNarrow(view->getTitle().text16()) : "-"; }
    // Runs a new editor's dialog; `play` acts inside it.
    void run(const std::function<void(GCommandEditController&, UModalDialog&)>& play)
    {
        // A fresh controller for each run, on the fixture's manager and not its controller. What a
        // second run finds changed can thus come only from what outlives an editor, such as the
        // stored size.
        auto* editor = new GCommandEditController(manager, "KeyCommands");
        // The runner stands in for the modal loop: it is called with the dialog on show, and
        // `play` does its work before the dialog closes. Capturing by reference holds because the
        // runner is taken out again before this function returns.
        UModalDialog::setRunner(
            [&](UModalDialog& shown)
            {
                play(*editor, shown);
                shown.close(); // as Cancel does: "Before Close" lets go of the views
                return UModalDialog::kCancelTag;
            });
        editor->runDialog(GCommandEditController::kDialogStyle, u"Key Commands");
        UModalDialog::setRunner(nullptr);
        // Released only after runDialog has returned, since `play` and the closing of the dialog
        // still use the editor.
        editor->releaseRef();
    }
    QuivraTesting::SkinTemplate* skin = nullptr;
};

TEST_F(KeyCommandMacroDialog, ShowingAndHidingGrowsAndShrinksTheDialogAndReopeningStartsHidden)
{
    // Counts the dialogs that really ran. Without it the test would pass if the runner were never
    // called, as all other checks are inside the two lambdas.
    int32 runs = 0;
    // Carried from the first run into the second, to compare the reopened height with it.
    int32 firstHeight = 0;
    run(
        [&](GCommandEditController& editor, UModalDialog& dialog)
        {
            ++runs;
            UView* part = editor.getMacroControls();
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->getParent(), nullptr) << "hidden at the start";
            EXPECT_EQ(titleOf(editor.getShowMacrosButton()), "Show Macros");
            // The dialog's own button row, as a child of the window.
            UView* cancel = dialog.getButtonRow();
            ASSERT_NE(cancel, nullptr);
            // Climbs from the button row to the ancestor directly below the dialog, whose top is
            // measured in the dialog and so moves when the dialog grows.
            while (cancel->getParent() && cancel->getParent() != &dialog)
                cancel = cancel->getParent();
            const int32 height = dialog.getHeight();
            firstHeight = height;
            const int32 cancelTop = cancel->getFrameRect().top;
            // The part's height (as the hidden part has followed the window)
            // and the gap.
            const int32 room = part->getFrameRect().getHeight() + gap();
            EXPECT_GE(room, KeyCommandMacroSkin::kPartHeight + gap());

            editor.findValue("showMacros")->editValue(1);
            EXPECT_EQ(part->getParent(), editor.getMacroControlsParent());
            // Showing adds exactly the part and one margin: a part 100 high with a margin of 10
            // would take a dialog of 300 to 410, and hiding it must bring back 300.
            EXPECT_EQ(dialog.getHeight(), height + room);
            EXPECT_EQ(cancel->getFrameRect().top, cancelTop + room) << "the dialog's button moves down once";
            EXPECT_EQ(titleOf(editor.getShowMacrosButton()), "Hide Macros");
            EXPECT_NE(editor.getMacroViewer(), nullptr);

            editor.findValue("showMacros")->editValue(0);
            EXPECT_EQ(part->getParent(), nullptr);
            EXPECT_EQ(dialog.getHeight(), height);
            // Back to the exact start, so showing and hiding repeatedly cannot make the button row
            // drift.
            EXPECT_EQ(cancel->getFrameRect().top, cancelTop);
            EXPECT_EQ(titleOf(editor.getShowMacrosButton()), "Show Macros");

            // Left shown when the dialog closes.
            editor.findValue("showMacros")->editValue(1);
            EXPECT_NE(part->getParent(), nullptr);
        });
    run(
        [&](GCommandEditController& editor, UModalDialog& dialog)
        {
            ++runs;
            ASSERT_NE(editor.getMacroControls(), nullptr);
            EXPECT_EQ(editor.getMacroControls()->getParent(), nullptr) << "reopened hidden";
            // The first dialog closed while it was taller by `room`. Had that height been stored
            // as it was, this one would open too tall with the part hidden.
            EXPECT_EQ(dialog.getHeight(), firstHeight) << "the stored size holds no shown part";
            EXPECT_EQ(titleOf(editor.getShowMacrosButton()), "Show Macros");
        });
    EXPECT_EQ(runs, 2);
}

} // namespace KeyCommandMacroTests
