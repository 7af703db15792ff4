/*
 * Drives the key command editor's controller through gtest without a real window, with a headless
 * display and recorded alerts in place of the user. The fixture builds a small command manager, a
 * controller on top of it and the dialog's views, and the tests then press values by tag, type
 * keys and move the tree's focus. Results are read back from three sides: the manager's bindings,
 * the texts in the key list and the text values. A test normally calls open() first, since the
 * "Before Open" message connects the views and selects the last command. Alert answers, the last
 * command and the runners for dialogs are global state, so each change to them has to be undone
 * for the next test.
 */
#include "gui/preferences/gcommandeditcontroller.h"

#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/gkeycommandsets.h"
#include "gui/commands/gmacrocommand.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/description/fviewnode.h"
#include "base/files/fnpath.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/umodaldialog.h"
#include "gui/files/ufileselector.h"
#include "gui/preferences/ukeycodeedit.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/upresetcontroller.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/ustringlist.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"
#include "testsupport/settingstesting.h"
#include "testsupport/skintemplate.h"

#include "frame/tests/gui/commands/keycommandeditorskin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace KeyCommandEditorTests
{

using Keys = std::vector<std::string>;

// Works on a copy because toMultiByte converts the string in place and the argument is const. Code
// page 65001 is UTF-8, and a string without 8-bit text comes back as "" so that std::string never
// gets a null pointer.
std::string editorNarrow(const Veltraxon::String& text)
{
    Veltraxon::String copy(text);
    copy.toMultiByte(65001);
    return copy.text8() ? copy.text8() : "";
}

// Null counts as the empty string, so an absent text can be compared like any other.
std::string editorNarrow(const char16* text)
{
    return editorNarrow(Veltraxon::String(text ? text : u""));
}

// Reads the spelling that editorKeysOf writes, both passing false for the flag. These are the
// "Command+C" forms; the editor's own texts show the same key as "Ctrl+C", so expected values
// differ by where they are read.
UKeyCode editorKey(const char16* text)
{
    return UKeyCode::fromString(text, false);
}

// Asks the manager and not the dialog, so it shows whether a change really reached the bindings.
// The order is the manager's, and a caller that compares several keys has to sort them. A command
// without keys gives an empty list.
Keys editorKeysOf(GCommandManager& manager, const char8* category, const char8* name)
{
    std::vector<GKeyCommand*> bindings;
    manager.findKeyCommands(category, name, bindings);
    Keys keys;
    for (GKeyCommand* binding : bindings)
    {
        Veltraxon::String text;
        binding->getKey().toString(text, false);
        keys.push_back(editorNarrow(text));
    }
    return keys;
}

struct EditorAlert
{
    std::string text;
    std::string button1;
};
// Filled by answerEditorAlert and emptied in SetUp. A test that checks for one question after an
// earlier one must clear it first or count on from there.
std::vector<EditorAlert> gEditorAlerts;
// The button every alert is answered with: 1 is the named action such as "Remove", 2 is the cancel
// the tests use to see that nothing changes.
int32 gEditorAnswer = 1;
// Stands in for the alert box. It stores the request's texts before answering, and returns at
// once, so a question in the middle of a button press does not stop the test.
int32 answerEditorAlert(const FAlertRequest& request)
{
    gEditorAlerts.push_back({editorNarrow(request.text), editorNarrow(request.button1)});
    return gEditorAnswer;
}

// A manager of its own with three categories and the editor's views made as
// the skin would make them (held here instead of by a window).
class KeyCommandEditor : public QuivraTesting::SettingsFolderTest
{
protected:
    // The display is set before the controller makes any view, and the alert presenter that was in
    // place is kept for TearDown.
    void SetUp() override
    {
        QuivraTesting::SettingsFolderTest::SetUp();
        UPlatformDisplay::set(&display);
        previousAlert = UAlert::setPresenter(&answerEditorAlert);
        gEditorAlerts.clear();
        gEditorAnswer = 1;
        // The last command is shared by all controllers and decides what open() selects. Emptying
        // it makes a test start without a selection unless it sets one itself.
        GCommand::lastCommand().assign(GCommand());
        manager = new GCommandManager;
        // Clears this one bit and keeps the other options. The "ok" value still writes the key
        // file with the bit cleared, as OnlyOkWritesTheKeyCommandsAndAChangedRunUpdatesTheMenus
        // expects.
        manager->setOptions(manager->getOptions() & ~GCommandManager::kPersist);
        // Eight commands in three categories, so a full tree has 11 entries plus the root. Several
        // titles differ from the names on purpose of the checks: "Requantize" is titled "Quantize
        // Again" and so comes before "Quantize", titled "Quantize Notes". A null key means a
        // command without a default key.
        add("Edit", "Copy", u"Copy", u"Command+C");
        add("Edit", "Paste", u"Paste", u"Command+V");
        add("Edit", "Undo", u"Undo", nullptr);
        add("Transport", "Quantize", u"Quantize Notes", u"Command+Q");
        add("Transport", "Requantize", u"Quantize Again", nullptr);
        add("Transport", "Start", u"Start", u"Command+1");
        add("Zoom", "In", u"Magnify", nullptr);
        add("Zoom", "Out", u"Shrink", nullptr);
        controller = new GCommandEditController(manager, "KeyCommands");
    }
    // The controller goes first, then the views, and the manager last, because the tree's entries
    // have the manager's commands as their data objects. The globals are put back before the base
    // class ends the settings folder.
    void TearDown() override
    {
        if (controller) controller->releaseRef();
        for (UView* view : views)
            view->releaseRef();
        if (manager) manager->releaseRef();
        UAlert::setPresenter(previousAlert);
        GCommand::lastCommand().assign(GCommand());
        UPlatformDisplay::set(nullptr);
        QuivraTesting::SettingsFolderTest::TearDown();
    }
    // A key given here is a default: resetting brings it back. A key bound later with
    // manager->addKeyCommand is not, and a reset drops it. The reset tests rest on this
    // difference.
    void add(const char8* category, const char8* name, const char16* title, const char16* key)
    {
        manager->createCommand(category, name, nullptr, title);
        if (key) manager->addCommandWithKey(category, name, editorKey(key));
    }
    // The views of the dialog, then the dialog's opening.
    void open(std::initializer_list<const char8*> names = {"commandTree", "keyList", "keyInput"})
    {
        // Each view made here is recorded in views, which gives TearDown the reference to release.
        // The ASSERT leaves only this helper when a view is missing, not the test that called it,
        // so the test runs on after the failure.
        for (const char8* name : names)
        {
            UView* view = controller->createView(name, nullptr);
            ASSERT_NE(view, nullptr) << name;
            views.push_back(view);
        }
        FMessage opening("Before Open");
        // The opening message is answered with 0, unlike "Before Close", which the controller
        // answers with 1.
        EXPECT_EQ(controller->receiveMessage(opening), 0);
    }
    GTreeViewer* viewer() const { return controller->getCommandViewer(); }
    GTree* tree() const { return viewer() ? viewer()->getTree() : nullptr; }
    // Finds the entry by the command object it carries. Call it again after anything that rebuilds
    // the tree, since the rebuilt tree has new entries and an old pointer is no longer one of
    // them. Null if the command is unknown or there is no tree yet.
    GTreeEntry* entryOf(const char8* category, const char8* name) const
    {
        GCommand* command = manager->findCommand(category, name);
        return command && tree() ? tree()->findEntry(command) : nullptr;
    }
    // Categories are entries too, with the category object as their data, so the same lookup works
    // for them.
    GTreeEntry* categoryEntry(const char8* category) const
    {
        GCommandCategory* found = manager->findCategory(category);
        return found && tree() ? tree()->findEntry(found) : nullptr;
    }
    void select(const char8* category, const char8* name) { controller->selectCommand(category, name); }
    // Gives "Category/Name" with the internal names, not the titles: "Zoom/Out" for the command
    // shown as "Shrink". It is empty when nothing or a category is selected.
    std::string selected() const
    {
        GCommand* command = controller->getSelectedCommand();
        return command ? editorNarrow(command->getCategory()) + "/" + editorNarrow(command->getName()) : "";
    }
    // Reads the rows as the user sees them, so the keys are in the "Ctrl+..." form and in row
    // order.
    Keys shownKeys() const
    {
        Keys keys;
        for (int32 row = 0; row < controller->getKeyList()->getCount(); ++row)
            keys.push_back(editorNarrow(controller->getKeyList()->getString(row)));
        return keys;
    }
    // Puts the key into the key field as a key press would. It binds nothing; that takes
    // kAssignKeyCommand afterwards.
    void type(const char16* key) { controller->getKeyInput()->onKeyDown(editorKey(key)); }
    // Sets the value to 0 first, so that an edit to 1 starts from the same state even when an
    // earlier press left it at 1. The edit is what the controller acts on. Switches such as the
    // storage filter use number to turn on with 1 and off with 0.
    void press(int32 tag, int32 number = 1)
    {
        UValue* value = controller->valueOfTag(tag);
        ASSERT_NE(value, nullptr) << tag;
        value->setValue(0);
        value->editValue(number);
    }
    // setString fills in the text and signalEdit announces it as a finished input, which starts
    // the search. The cast is unchecked and relies on this tag belonging to a UStringValue.
    void searchFor(const char16* text)
    {
        auto* value = static_cast<UStringValue*>(controller->valueOfTag(GCommandEditController::kSearchText));
        value->setString(text);
        value->signalEdit();
    }
    // The text beside the key field: "Category - Title" of the command that has the typed key, or
    // empty.
    std::string assigned() const
    {
        auto* value = static_cast<UStringValue*>(controller->valueOfTag(GCommandEditController::kAssignedCommand));
        return editorNarrow(value->getString());
    }

    // A member, so it lives as long as the fixture while UPlatformDisplay holds a pointer to it.
    // TearDown takes that pointer back before the member is destroyed.
    Platform::HeadlessDisplay display;
    UAlert::Presenter previousAlert = nullptr;
    GCommandManager* manager = nullptr;
    GCommandEditController* controller = nullptr;
    // Holds one reference for each view, in the place of the window that would own them in the
    // running dialog.
    std::vector<UView*> views;
};

// ---------------------------------------------------------------------------
// Values and identity

TEST_F(KeyCommandEditor, EveryValueHasItsNameTagAndKind)
{
    // One row for each value the constructor makes; text tells a UStringValue from the other
    // kinds. The tags skip 10015, which belongs to the key list's own selection value.
    const struct
    {
        const char8* name;
        int32 tag;
        bool text;
    } table[] = {{"ok", 1, false},
                 {"resetAll", 10000, false},
                 {"expandAll", 10001, false},
                 {"collapseAll", 10002, false},
                 {"assignedCommand", 10003, true},
                 {"findCommandFromKey", 10004, false},
                 {"removeKeyCommand", 10005, false},
                 {"assignKeyCommand", 10006, false},
                 {"resetCurrent", 10007, false},
                 {"searchText", 10008, true},
                 {"search", 10009, false},
                 {"storageFilter", 10010, false},
                 {"importKeyFile", 10011, false},
                 {"storeAlternateSet", 10012, false},
                 {"deleteAlternateSet", 10013, false},
                 {"loadAlternateSet", 10014, false},
                 {"showMacros", 10016, false},
                 {"newMacro", 10017, false},
                 {"deleteMacro", 10018, false},
                 {"addToMacro", 10019, false}};
    for (const auto& row : table)
    {
        UValue* value = controller->findValue(row.name);
        ASSERT_NE(value, nullptr) << row.name;
        EXPECT_EQ(value->getTag(), row.tag) << row.name;
        EXPECT_EQ(value->isA("UStringValue"), row.text) << row.name;
        EXPECT_EQ(value->getOwner(), controller) << row.name;
        // Name and tag must lead to the same object, as the skin refers to values by name and the
        // controls are found by tag.
        EXPECT_EQ(controller->valueOfTag(row.tag), value) << row.name;
    }
    // The table has 20 rows with different tags, so a count of 20 also proves that no further
    // value exists.
    EXPECT_EQ(controller->getValues().countValues(), 20);
    EXPECT_EQ(controller->getValues().findValueByTag(10015), nullptr) << "the key list's target tag only";
    EXPECT_EQ(controller->getValues().findValueByTag(10020), nullptr);
    EXPECT_EQ(controller->findValue("cancel"), nullptr);

    // The key list reports its selection under 10015, and nothing follows.
    open();
    EXPECT_EQ(controller->getKeyList()->getSelectionValue().getTag(), 10015);
    EXPECT_EQ(controller->getKeyList()->getSelectionValue().getOwner(), controller);
}

TEST_F(KeyCommandEditor, IsADialogControllerAndThePresetStorage)
{
    EXPECT_TRUE(controller->isA("GCommandEditController"));
    EXPECT_TRUE(controller->isA("UDialogController"));
    EXPECT_TRUE(controller->isA("CmObject"));
    EXPECT_STREQ(controller->getTemplateName(), "KeyCommands");
    EXPECT_EQ(&controller->getCommandManager(), manager);
    // queryInterface hands out a reference of its own, which the release() below pays back;
    // without it the controller would outlive TearDown.
    void* storage = nullptr;
    ASSERT_EQ(controller->queryInterface(Veltraxon::IPresetStorage::iid, &storage), Veltraxon::kResultOk);
    // The cast matters: with several base classes the interface's address may differ from the
    // object's, so comparing with the plain controller pointer could fail for a correct result.
    EXPECT_EQ(storage, static_cast<Veltraxon::IPresetStorage*>(controller));
    controller->release();

    // The registry's form works on the global manager.
    auto* plain = new GCommandEditController;
    EXPECT_EQ(&plain->getCommandManager(), &GCommandManager::instance());
    EXPECT_EQ(plain->getTemplateName(), nullptr);
    EXPECT_EQ(plain->getValues().countValues(), 20);
    plain->releaseRef();

    // A copy has values of its own with the same settings.
    static_cast<UStringValue*>(controller->findValue("searchText"))->setString(u"copy me");
    // The clone comes with its own reference. It shares the manager but not the values, and those
    // values must name the copy as owner, or an edit in the copy would be reported to the first
    // controller.
    auto* copy = static_cast<GCommandEditController*>(controller->clone());
    auto* copied = static_cast<UStringValue*>(copy->findValue("searchText"));
    EXPECT_NE(copied, controller->findValue("searchText"));
    EXPECT_EQ(editorNarrow(copied->getString()), "copy me");
    EXPECT_EQ(copied->getOwner(), copy);
    EXPECT_EQ(&copy->getCommandManager(), manager);
    copy->releaseRef();
}

// ---------------------------------------------------------------------------
// The command tree

TEST_F(KeyCommandEditor, TheTreeShowsCategoriesWithTheirCommandsAndTheKeysOfEach)
{
    open();
    ASSERT_NE(tree(), nullptr);
    GCommandInformer* informer = controller->getCommandInformer();
    ASSERT_NE(informer, nullptr);
    // The informer describes entries by their data objects, so it has to work on the manager that
    // is the root entry's data.
    EXPECT_EQ(informer->commandManager, manager);
    EXPECT_EQ(tree()->getRootEntry()->getDataObject(), manager);
    EXPECT_TRUE(tree()->getFlags() & GTree::kSortEntries);
    EXPECT_TRUE(informer->getFlags() & GCommandInformer::kHideStoreColumn);
    EXPECT_TRUE(viewer()->getOptions() & GTreeViewerBase::kHideRoot);

    // Categories sorted by title, their commands too.
    std::vector<std::string> rows;
    // A deep walk gives each category directly before its commands. The root is part of the walk
    // and is left out by hand.
    GTreeIterator walk(tree(), GTreeIterator::kChildren | GTreeIterator::kDeep);
    while (GTreeEntry* entry = walk.next())
        if (entry != tree()->getRootEntry()) rows.push_back(editorNarrow(informer->getTitle(entry->getDataObject())));
    // "Quantize Again" before "Quantize Notes" is what tells sorting by title from sorting by
    // name, where "Quantize" would precede "Requantize".
    EXPECT_EQ(rows, (std::vector<std::string>{"Edit", "Copy", "Paste", "Undo", "Transport", "Quantize Again",
                                              "Quantize Notes", "Start", "Zoom", "Magnify", "Shrink"}));
    EXPECT_TRUE(informer->isFolder(manager, nullptr));
    EXPECT_TRUE(informer->isFolder(manager->findCategory("Zoom"), nullptr));
    EXPECT_FALSE(informer->isFolder(manager->findCommand("Zoom", "In"), nullptr));
    // An object that is neither manager, category nor command has no title, and the answer is null
    // rather than an empty string.
    EXPECT_EQ(informer->getTitle(controller), nullptr);

    // Keys: all of a command's, joined.
    manager->addKeyCommand("Edit", "Copy", editorKey(u"Command+Shift+C"));
    // The two bindings are joined with "; ", and Command is shown as "Ctrl". The text is made from
    // the manager at the call, so the key added just above is already in it.
    EXPECT_EQ(editorNarrow(informer->keysText(manager->findCommand("Edit", "Copy"))), "Ctrl+C; Ctrl+Shift+C");
    EXPECT_EQ(editorNarrow(informer->keysText(manager->findCommand("Edit", "Undo"))), "");
}

TEST_F(KeyCommandEditor, TheStorageFilterShowsTheStoreColumnWithLines)
{
    open();
    // Gives each column as its name and least width, such as "Keys 50". The column list is fetched
    // again at every call because switching the filter changes the columns.
    auto columns = [&]
    {
        std::vector<std::string> out;
        UColumnList* list = viewer()->getColumnList();
        for (int32 i = 0; list && i < list->countColumns(); ++i)
        {
            UColumn* column = list->columnAt(i);
            out.push_back(editorNarrow(column->getName()) + " " + std::to_string(column->getMinWidth()));
        }
        return out;
    };
    EXPECT_EQ(columns(), (std::vector<std::string>{"Commands 50", "Keys 50"}));
    UColumnList* before = viewer()->getColumnList();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->columnAt(0)->getWidth(), 150);
    EXPECT_EQ(before->columnAt(1)->getWidth(), 120);

    press(GCommandEditController::kStorageFilter, 1);
    EXPECT_TRUE(controller->isStorageFilterOn());
    EXPECT_EQ(columns(), (std::vector<std::string>{"Commands 50", "Keys 50", "Store 20"}));
    UColumnList* list = viewer()->getColumnList();
    EXPECT_FALSE(list->hasFlag(UColumnList::columnsMovable));
    // The title's width depends on how the text is measured, so just the fixed part can be
    // checked: more than 11 means the title added something.
    EXPECT_GT(list->columnAt(2)->getWidth(), 11) << "its title's width and 11";
    // Compares with the whole mask, since a test for non-zero would pass with one of the two bits
    // missing.
    EXPECT_EQ(viewer()->getOptions() & 0xC0u, 0xC0u);

    press(GCommandEditController::kStorageFilter, 0);
    EXPECT_FALSE(controller->isStorageFilterOn());
    EXPECT_EQ(columns(), (std::vector<std::string>{"Commands 50", "Keys 50"}));
    EXPECT_EQ(viewer()->getOptions() & 0xC0u, 0u);
}

TEST_F(KeyCommandEditor, AClickInTheStoreColumnMarksEverythingBelowAndWithAModifierTheWholeTree)
{
    open();
    press(GCommandEditController::kStorageFilter, 1);
    GCommandInformer* informer = controller->getCommandInformer();
    auto marked = [&](GTreeEntry* entry) { return entry->hasFlags(GCommandInformer::kStoreMark); };
    GTreeEntry* edit = categoryEntry("Edit");
    ASSERT_NE(edit, nullptr);
    // A click in the keys column is not the informer's to handle: it returns false and marks
    // nothing.
    EXPECT_FALSE(informer->onCellClick(edit, URect(), GCommandInformer::kKeysColumn, viewer(), 0));

    // Clicking a category passes its new mark to the commands below it, while other branches stay
    // as they were.
    ASSERT_TRUE(informer->onCellClick(edit, URect(), GCommandInformer::kStoreColumn, viewer(), 0));
    EXPECT_TRUE(marked(edit));
    EXPECT_TRUE(marked(entryOf("Edit", "Copy")) && marked(entryOf("Edit", "Paste")) && marked(entryOf("Edit", "Undo")));
    EXPECT_FALSE(marked(entryOf("Zoom", "In")));
    EXPECT_FALSE(marked(categoryEntry("Zoom")));

    // A command alone; then its category clears all of them again.
    ASSERT_TRUE(informer->onCellClick(entryOf("Zoom", "In"), URect(), GCommandInformer::kStoreColumn, viewer(), 0));
    EXPECT_TRUE(marked(entryOf("Zoom", "In")));
    EXPECT_FALSE(marked(entryOf("Zoom", "Out")));
    // The category is marked from the first click, so this one turns the mark off for it and its
    // commands. The mark set on "In" in the other category must survive.
    ASSERT_TRUE(informer->onCellClick(edit, URect(), GCommandInformer::kStoreColumn, viewer(), 0));
    EXPECT_FALSE(marked(edit) || marked(entryOf("Edit", "Copy")));
    EXPECT_TRUE(marked(entryOf("Zoom", "In")));

    // The modifiers are global state in UController and are cleared right after the click, or
    // later clicks in other tests would act on the whole tree too.
    UController::instance().setModifiers(UKeyCode::kShift);
    ASSERT_TRUE(informer->onCellClick(entryOf("Transport", "Start"), URect(), GCommandInformer::kStoreColumn,
                                      viewer(), 0));
    UController::instance().setModifiers(0);
    GTreeIterator walk(tree(), GTreeIterator::kChildren | GTreeIterator::kDeep);
    int32 entries = 0;
    while (GTreeEntry* entry = walk.next())
    {
        if (entry == tree()->getRootEntry()) continue;
        ++entries;
        // "In" was marked before and "Start" was not. Every entry now has the mark, so the click
        // gives the whole tree the new state of the clicked entry and does not flip each one.
        EXPECT_TRUE(marked(entry)) << editorNarrow(informer->getTitle(entry->getDataObject()));
    }
    // 3 categories and 8 commands; the count guards against a walk that ends early and so checks
    // nothing.
    EXPECT_EQ(entries, 11);
}

// ---------------------------------------------------------------------------
// Opening, selecting and closing

TEST_F(KeyCommandEditor, OpeningSelectsTheLastCommandAndClosingRemembersTheSelection)
{
    // Must be set before open(), which reads it while handling "Before Open".
    GCommand last("Transport", "Start");
    GCommand::lastCommand().assign(last);
    open();
    EXPECT_EQ(selected(), "Transport/Start");
    EXPECT_EQ(shownKeys(), Keys{"Ctrl+1"});
    EXPECT_EQ(controller->getKeyList()->getSelection(), 0);
    // The root, 3 categories and 8 commands make 12. The entries are there although no category
    // was opened by hand, which searching and selecting depend on.
    EXPECT_EQ(tree()->countEntries(GTreeIterator::kChildren | GTreeIterator::kDeep), 12) << "filled completely";

    // The viewer's selection change reaches the key list.
    viewer()->setFocusEntry(entryOf("Edit", "Paste"), true, true);
    EXPECT_EQ(selected(), "Edit/Paste");
    EXPECT_EQ(shownKeys(), Keys{"Ctrl+V"});
    viewer()->setFocusEntry(categoryEntry("Zoom"), true, true);
    EXPECT_EQ(selected(), "") << "a category is no command";
    EXPECT_EQ(shownKeys(), Keys{});

    viewer()->setFocusEntry(entryOf("Zoom", "Out"), true, true);
    FMessage closing("Before Close");
    // Closing copies the selected command, title included, into the last command, so the next
    // opening can return to it.
    EXPECT_EQ(controller->receiveMessage(closing), 1);
    EXPECT_EQ(editorNarrow(GCommand::lastCommand().getCategory()), "Zoom");
    EXPECT_EQ(editorNarrow(GCommand::lastCommand().getName()), "Out");
    EXPECT_EQ(editorNarrow(GCommand::lastCommand().getTitle()), "Shrink");

    // Detached: the viewer and the key field no longer reach the controller.
    viewer()->setFocusEntry(entryOf("Edit", "Copy"), true, true);
    // "Out" has no keys, so the list was empty before this focus change. Were the viewer still
    // connected, the list would now show "Ctrl+C".
    EXPECT_EQ(shownKeys(), Keys{});
    type(u"Command+C");
    // The key typed belongs to "Copy", so a connected field would give "Edit - Copy" here.
    EXPECT_EQ(assigned(), "");

    // Without a last command nothing is selected; an unknown one neither.
    auto* second = new GCommandEditController(manager, "KeyCommands");
    GCommand::lastCommand().assign(GCommand("Nowhere", "Nothing"));
    // This view belongs to the second controller and is not put into views, so the test releases
    // it itself, after its controller as in TearDown.
    UView* view = second->createView("commandTree", nullptr);
    FMessage again("Before Open");
    second->receiveMessage(again);
    EXPECT_EQ(second->getSelectedCommand(), nullptr);
    second->releaseRef();
    view->releaseRef();
}

TEST_F(KeyCommandEditor, ExpandAllAndCollapseAllOpenAndCloseEveryCategory)
{
    open();
    // The two presses follow each other on the same tree, so collapsing is checked on categories
    // that are known to be open.
    press(GCommandEditController::kExpandAll);
    for (const char8* name : {"Edit", "Transport", "Zoom"})
        EXPECT_TRUE(categoryEntry(name)->hasFlags(GTreeEntry::kOpen)) << name;
    press(GCommandEditController::kCollapseAll);
    for (const char8* name : {"Edit", "Transport", "Zoom"})
        EXPECT_FALSE(categoryEntry(name)->hasFlags(GTreeEntry::kOpen)) << name;
}

// ---------------------------------------------------------------------------
// Keys

TEST_F(KeyCommandEditor, AssigningAKeyAsksOnlyWhenAnotherCommandHasIt)
{
    open();
    select("Edit", "Paste");
    // The rows run in order on one manager, and each starts with the keys the row before it left.
    // After the third row "Paste" has C and V and "Copy" has none, so the fourth ends with three
    // keys. Moving a row changes what the later ones must expect.
    const struct
    {
        const char16* key;
        int32 answer;
        const char* question;
        Keys paste;
        Keys copy;
    } table[] = {
        // The command's own key: nothing happens and nothing is asked.
        {u"Command+V", 1, "", {"Command+V"}, {"Command+C"}},
        // Another command's key, cancelled: both keep theirs.
        {u"Command+C", 2, "\"Ctrl+C\" is already used as key command by \"Edit->Copy\".\nDo you want to reassign "
                          "this existing key command?",
         {"Command+V"}, {"Command+C"}},
        // ... assigned: the key moves.
        {u"Command+C", 1, "\"Ctrl+C\" is already used as key command by \"Edit->Copy\".\nDo you want to reassign "
                          "this existing key command?",
         {"Command+C", "Command+V"}, {}},
        // A free key: added without a question.
        {u"Command+Shift+P", 1, "", {"Command+C", "Command+Shift+P", "Command+V"}, {}},
    };
    for (const auto& row : table)
    {
        // Cleared for each row, so that a question left from the row before is not taken for this
        // one's.
        gEditorAlerts.clear();
        gEditorAnswer = row.answer;
        type(row.key);
        press(GCommandEditController::kAssignKeyCommand);
        // No question is turned into "", which lets the table state both cases in one column.
        const std::string asked = gEditorAlerts.empty() ? "" : gEditorAlerts.front().text;
        EXPECT_EQ(asked, row.question) << editorNarrow(row.key);
        if (!gEditorAlerts.empty())
        {
            EXPECT_EQ(gEditorAlerts.front().button1, "Assign");
        }
        EXPECT_LE(gEditorAlerts.size(), 1u);
        Keys paste = editorKeysOf(*manager, "Edit", "Paste");
        // The moved key is bound later than "Command+V", so the manager's order need not be the
        // table's. Sorted as text, "Command+C" comes before "Command+Shift+P" and that before
        // "Command+V".
        std::sort(paste.begin(), paste.end());
        EXPECT_EQ(paste, row.paste) << editorNarrow(row.key);
        EXPECT_EQ(editorKeysOf(*manager, "Edit", "Copy"), row.copy) << editorNarrow(row.key);
    }
    // The list was last filled by an assignment, not by a new selection, so it must have been
    // refreshed after the binding changed.
    EXPECT_EQ(shownKeys().size(), 3u) << "the list follows";
    EXPECT_TRUE(controller->isModified());
}

TEST_F(KeyCommandEditor, AssigningNeedsAKeyAndASelectedCommand)
{
    open();
    // Each needed part is left out in turn: first both, then the key, then the command. None of
    // these may mark the dialog as modified or ask anything.
    press(GCommandEditController::kAssignKeyCommand);
    EXPECT_FALSE(controller->isModified()) << "nothing selected, no key";
    select("Zoom", "In");
    press(GCommandEditController::kAssignKeyCommand);
    EXPECT_EQ(editorKeysOf(*manager, "Zoom", "In"), Keys{}) << "an empty key field";
    EXPECT_FALSE(controller->isModified());
    // Focusing a category takes the command selection away, so there is a key in the field but no
    // command to give it to.
    viewer()->setFocusEntry(categoryEntry("Zoom"), true, true);
    type(u"Command+Z");
    press(GCommandEditController::kAssignKeyCommand);
    EXPECT_EQ(manager->findKeyCommand(editorKey(u"Command+Z")), nullptr) << "a category takes no key";
    EXPECT_TRUE(gEditorAlerts.empty());
}

TEST_F(KeyCommandEditor, RemovingAKeyAsksAndEmptiesTheKeyFieldThatShowsIt)
{
    open();
    // Bound directly in the manager, before the selection below; selecting the command is what
    // brings the new key into the list.
    manager->addKeyCommand("Edit", "Copy", editorKey(u"Command+Shift+C"));
    select("Edit", "Copy");
    ASSERT_EQ(shownKeys(), (Keys{"Ctrl+C", "Ctrl+Shift+C"}));
    // Row 1 is "Ctrl+Shift+C". Removal works on the selected row, while the key typed next just
    // makes the field show the same key.
    controller->getKeyList()->setSelection(1);
    type(u"Command+Shift+C");
    EXPECT_EQ(assigned(), "Edit - Copy");

    // Cancelling must leave the bindings, the list and the modified state alone. The alert stays
    // recorded, but its count is not checked again until the list is cleared further down.
    gEditorAnswer = 2;
    press(GCommandEditController::kRemoveKeyCommand);
    ASSERT_EQ(gEditorAlerts.size(), 1u);
    EXPECT_EQ(gEditorAlerts[0].text, "Do you want to remove this key command\n\"Ctrl+Shift+C\" ?");
    EXPECT_EQ(gEditorAlerts[0].button1, "Remove");
    EXPECT_EQ(editorKeysOf(*manager, "Edit", "Copy").size(), 2u) << "cancelled";
    EXPECT_FALSE(controller->isModified());

    gEditorAnswer = 1;
    press(GCommandEditController::kRemoveKeyCommand);
    EXPECT_EQ(editorKeysOf(*manager, "Edit", "Copy"), Keys{"Command+C"});
    EXPECT_EQ(shownKeys(), Keys{"Ctrl+C"});
    EXPECT_TRUE(controller->isModified());
    // The field showed the removed key, so it is emptied. Otherwise it would keep naming "Edit -
    // Copy" for a key that command no longer has.
    Veltraxon::String field;
    controller->getKeyInput()->getText(field);
    EXPECT_EQ(editorNarrow(field), "");
    EXPECT_EQ(assigned(), "") << "the field announced its change";

    // A key field that shows another key keeps it.
    controller->getKeyList()->setSelection(0);
    // "Command+1" belongs to "Start". Removing "Ctrl+C" has nothing to do with it, so the field
    // keeps its text, and "Copy" ends without keys.
    type(u"Command+1");
    press(GCommandEditController::kRemoveKeyCommand);
    controller->getKeyInput()->getText(field);
    EXPECT_EQ(editorNarrow(field), "Ctrl+1");
    EXPECT_EQ(editorKeysOf(*manager, "Edit", "Copy"), Keys{});

    // No row selected: no question.
    gEditorAlerts.clear();
    // Row -1 means no selection. The alerts were cleared first, so an empty list proves that this
    // press asked nothing.
    controller->getKeyList()->setSelection(-1);
    press(GCommandEditController::kRemoveKeyCommand);
    EXPECT_TRUE(gEditorAlerts.empty());
}

TEST_F(KeyCommandEditor, ResetCurrentGivesExactlyTheDefaultKeysTakingThemFromOthers)
{
    open();
    // Builds a state in which the default key is elsewhere: Command+C moves from "Copy" to
    // "Paste", and "Copy" gets Command+K. The reset has to drop K, take C back from "Paste" and
    // leave its Command+V.
    manager->removeKeyCommand(editorKey(u"Command+C"));
    manager->addKeyCommand("Edit", "Paste", editorKey(u"Command+C"));
    manager->addKeyCommand("Edit", "Copy", editorKey(u"Command+K"));
    select("Edit", "Copy");
    press(GCommandEditController::kResetCurrent);
    EXPECT_EQ(editorKeysOf(*manager, "Edit", "Copy"), Keys{"Command+C"});
    EXPECT_EQ(editorKeysOf(*manager, "Edit", "Paste"), Keys{"Command+V"});
    EXPECT_EQ(shownKeys(), Keys{"Ctrl+C"});
    EXPECT_TRUE(controller->isModified());

    // A command without defaults ends without keys.
    manager->addKeyCommand("Zoom", "In", editorKey(u"Command+I"));
    select("Zoom", "In");
    press(GCommandEditController::kResetCurrent);
    EXPECT_EQ(editorKeysOf(*manager, "Zoom", "In"), Keys{});
}

TEST_F(KeyCommandEditor, ResetAllAsksFirst)
{
    open();
    // One default removed and one extra key added, so that a reset has both to restore and to
    // delete. After the cancelled question the removed key must still be missing.
    manager->removeKeyCommandsOf("Edit", "Copy");
    manager->addKeyCommand("Zoom", "Out", editorKey(u"Command+O"));
    gEditorAnswer = 2;
    press(GCommandEditController::kResetAll);
    ASSERT_EQ(gEditorAlerts.size(), 1u);
    EXPECT_EQ(gEditorAlerts[0].text, "Do you want to reset all key commands?");
    EXPECT_EQ(gEditorAlerts[0].button1, "Reset All");
    EXPECT_EQ(editorKeysOf(*manager, "Edit", "Copy"), Keys{});
    EXPECT_FALSE(controller->isModified());
    gEditorAnswer = 1;
    // Both directions are checked after the confirmed reset: "Copy" has its default again and the
    // extra key of "Out" is gone.
    press(GCommandEditController::kResetAll);
    EXPECT_EQ(editorKeysOf(*manager, "Edit", "Copy"), Keys{"Command+C"});
    EXPECT_EQ(editorKeysOf(*manager, "Zoom", "Out"), Keys{});
    EXPECT_TRUE(controller->isModified());
}

TEST_F(KeyCommandEditor, TheKeyFieldNamesTheCommandOfItsKeyAndFindsIt)
{
    open();
    select("Zoom", "In");
    press(GCommandEditController::kFindCommandFromKey);
    EXPECT_EQ(selected(), "Zoom/In") << "an empty key field finds nothing";

    type(u"Command+Q");
    // The text is made of the titles, so it reads "Quantize Notes", while the selection below is
    // reported by the name "Quantize".
    EXPECT_EQ(assigned(), "Transport - Quantize Notes");
    press(GCommandEditController::kFindCommandFromKey);
    EXPECT_EQ(selected(), "Transport/Quantize");
    EXPECT_EQ(shownKeys(), Keys{"Ctrl+Q"});

    type(u"Command+8");
    EXPECT_EQ(assigned(), "") << "no command uses it";
    press(GCommandEditController::kFindCommandFromKey);
    // A free key clears the text, but finding by it leaves the selection where the last successful
    // search put it.
    EXPECT_EQ(selected(), "Transport/Quantize");

    // A key bound to a command the manager does not know shows nothing.
    manager->addPendingKeyCommand(new GKeyCommand("Gone", "Away", editorKey(u"Command+7")));
    // The pending binding has a key but no command behind it, so there is no title to show even
    // though the key is taken.
    type(u"Command+7");
    EXPECT_EQ(assigned(), "");
}

TEST_F(KeyCommandEditor, SearchFindsTheNextCommandWhoseTitleOrCategoryMatchesAndWrapsOnce)
{
    open();
    // The search follows the tree's order: Copy, Paste, Undo, Requantize, Quantize, Start, In,
    // Out. From "Quantize" the text "quant" passes Start, In and Out, begins again at Copy and
    // stops at "Requantize". Case is ignored, and a match on the category counts for each of its
    // commands.
    const struct
    {
        const char16* text;
        const char* startAt; // "" no selection
        const char* found;
    } table[] = {
        {u"quant", "", "Transport/Requantize"},                // "Quantize Again" sorts first
        {u"quant", "Transport/Requantize", "Transport/Quantize"}, // after the selection
        {u"quant", "Transport/Quantize", "Transport/Requantize"}, // wraps around once
        {u"*notes", "", "Transport/Quantize"},                 // a star kept, one added
        {u"zoo", "", "Zoom/In"},                               // the category's first command
        {u"ZOOM", "Zoom/In", "Zoom/Out"},                      // the category anew after the start
        {u"ZOOM", "Zoom/Out", "Zoom/In"},                      // wrapped back to its first
        {u"nothing like it", "Edit/Paste", "Edit/Paste"},      // no result: the selection stays
        {u"", "Edit/Copy", "Edit/Copy"},                       // an empty text does nothing
    };
    for (const auto& row : table)
    {
        // An empty startAt means no selection at all, which makes the search begin at the first
        // command.
        if (*row.startAt)
        {
            const std::string at(row.startAt);
            // "Zoom/In" is cut at position 4 into "Zoom" and "In". The temporary strings live
            // until the call ends, so their c_str() pointers are valid for select.
            const size_t slash = at.find('/');
            select(at.substr(0, slash).c_str(), at.substr(slash + 1).c_str());
        }
        else
            viewer()->setFocusEntry(nullptr, true, false);
        searchFor(row.text);
        EXPECT_EQ(selected(), row.found) << editorNarrow(row.text) << " from " << row.startAt;
    }
    // "search" searches again from the selection.
    select("Transport", "Requantize");
    // The last table row left an empty text in the value, and pressing "search" uses whatever text
    // is there.
    press(GCommandEditController::kSearch);
    EXPECT_EQ(selected(), "Transport/Requantize") << "the empty text left in the value does nothing";
    searchFor(u"shrink");
    EXPECT_EQ(selected(), "Zoom/Out");
    press(GCommandEditController::kSearch);
    // "shrink" matches one command, so the search from it goes round once and comes back to it
    // instead of losing the selection.
    EXPECT_EQ(selected(), "Zoom/Out");
}

// ---------------------------------------------------------------------------
// Storing: presets and the storage filter

TEST_F(KeyCommandEditor, WithTheFilterOnlyMarkedCommandsAndMacrosAreStored)
{
    // Macros are enabled and added before open(), so that the tree built there has a "Macro"
    // category whose entries can be marked.
    manager->setOptions(manager->getOptions() | GCommandManager::kMacrosEnabled);
    GMacroCommand* macro = manager->addMacro("Twice", u"Twice");
    ASSERT_NE(macro, nullptr);
    macro->addCommandObject(manager->findCommand("Edit", "Copy"));
    // Never marked; it is there to show that the filter leaves unmarked macros out.
    manager->addMacro("Other", u"Other");
    manager->addKeyCommand("Macro", "Twice", editorKey(u"Command+2"));
    open();

    // Filter off: everything.
    auto* all = static_cast<FAttributes*>(controller->createPresetObject(nullptr));
    ASSERT_NE(all, nullptr);
    int32 categories = 0;
    // A list is rewound before it is read. nextObject gives null at the end, and each record it
    // returns carries a reference that the loop has to release.
    all->rewindList("Categories");
    while (FAttributes* record = all->nextObject("Categories"))
    {
        ++categories;
        record->releaseRef();
    }
    // Edit, Transport and Zoom, and Macro as the fourth.
    EXPECT_EQ(categories, 4);
    all->releaseRef();

    press(GCommandEditController::kStorageFilter, 1);
    // With nothing marked the two ways of storing say so differently: the preset object is null,
    // storeKeyCommands returns false. A caller has to check this before using the result.
    EXPECT_EQ(controller->createPresetObject(nullptr), nullptr) << "nothing marked: no preset";
    FAttributes empty;
    EXPECT_FALSE(controller->storeKeyCommands(empty));

    for (GTreeEntry* entry : {entryOf("Edit", "Copy"), entryOf("Edit", "Undo"), entryOf("Zoom", "Out"),
                              entryOf("Macro", "Twice")})
    {
        ASSERT_NE(entry, nullptr);
        entry->setFlags(GCommandInformer::kStoreMark, true);
    }
    categoryEntry("Transport")->setFlags(GCommandInformer::kStoreMark, true); // a category alone is nothing
    auto* marked = static_cast<FAttributes*>(controller->createPresetObject(nullptr));
    ASSERT_NE(marked, nullptr);
    std::vector<std::string> stored;
    marked->rewindList("Categories");
    while (FAttributes* record = marked->nextObject("Categories"))
    {
        Veltraxon::String name;
        record->getString("Name", name);
        std::string line = editorNarrow(name) + ":";
        // The key is written only for commands that have one: "Undo" and "Out" are stored by name
        // alone. Stored keys have the "Command+..." spelling and not the one shown in the list.
        while (FAttributes* command = record->nextObject("Commands"))
        {
            Veltraxon::String commandName;
            command->getString("Name", commandName);
            Veltraxon::String key;
            line += " " + editorNarrow(commandName);
            if (command->getString("Key", key)) line += "=" + editorNarrow(key);
            command->releaseRef();
        }
        stored.push_back(line);
        record->releaseRef();
    }
    // The marks alone decide: "Transport" was marked as a category without any marked command and
    // gets no record, and "Paste" and "In" are absent from theirs.
    EXPECT_EQ(stored, (std::vector<std::string>{"Edit: Copy=Command+C Undo", "Macro: Twice=Command+2", "Zoom: Out"}));
    std::vector<std::string> macros;
    marked->rewindList("Macros");
    while (FAttributes* record = marked->nextObject("Macros"))
    {
        Veltraxon::String name;
        record->getString("Name", name);
        macros.push_back(editorNarrow(name));
        record->releaseRef();
    }
    EXPECT_EQ(macros, std::vector<std::string>{"Twice"}) << "only the marked macro";

    // What was stored reads back: the marked commands get their keys again.
    manager->removeKeyCommandsOf("Edit", "Copy");
    // Gives the stored key to another command, so reading back has to take it away there. "Paste"
    // is not in the preset; it loses Command+C to "Copy" and keeps its own Command+V.
    manager->addKeyCommand("Edit", "Paste", editorKey(u"Command+C"));
    // The result is false although the keys are applied, so it can't be read as a failure. The
    // bindings and isModified() tell what happened.
    EXPECT_FALSE(controller->applyPresetObject(nullptr, marked));
    EXPECT_EQ(editorKeysOf(*manager, "Edit", "Copy"), Keys{"Command+C"});
    EXPECT_EQ(editorKeysOf(*manager, "Edit", "Paste"), Keys{"Command+V"});
    EXPECT_TRUE(controller->isModified());
    marked->releaseRef();
}

TEST_F(KeyCommandEditor, ThePresetSubControllerIsMadeOnceOverTheKeyCommandsList)
{
    EXPECT_EQ(controller->getSubController("Other"), nullptr);
    EXPECT_EQ(controller->queryValue("Other"), nullptr);
    // Made at the first request and kept by the controller, which is why the second call gives the
    // same pointer and the test releases nothing.
    IController* first = controller->getSubController("Preset");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(controller->getSubController("Preset"), first);
    ASSERT_NE(controller->getPresetController(), nullptr);
    UPresetListValue* value = controller->getPresetController()->getPresetValue();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(editorNarrow(value->getList()->getName()), "KeyCommands");

    // The wizard's query: the controller keeps its sub-controller.
    EXPECT_EQ(controller->queryValue("Preset"), controller->getPresetController());

    // Applying an object that is no attribute list changes nothing.
    open();
    // A successful apply returns false as well, so isModified() is the check that tells the two
    // cases apart.
    EXPECT_FALSE(controller->applyPresetObject(nullptr, manager));
    EXPECT_FALSE(controller->isModified());
}

// ---------------------------------------------------------------------------
// Closing and what the manager hears

TEST_F(KeyCommandEditor, OnlyOkWritesTheKeyCommandsAndAChangedRunUpdatesTheMenus)
{
    // Looks for a file in the settings folder whose name starts with "Key Commands"; rfind with
    // position 0 matches at the start only.
    const auto written = [&]
    {
        for (const auto& file : std::filesystem::directory_iterator(settings))
            if (file.path().filename().string().rfind("Key Commands", 0) == 0) return true;
        return false;
    };
    open();
    press(GCommandEditController::kResetAll, 0);
    // Both presses set and edit the value to 0. Neither may act: a reset would have asked, and OK
    // would have written the file.
    press(GCommandEditController::kOk, 0);
    EXPECT_FALSE(written()) << "a change to 0 is no press";
    press(GCommandEditController::kOk);
    EXPECT_TRUE(written());

    // A macro menu follows the manager's macros only after a changed run.
    manager->setOptions(manager->getOptions() | GCommandManager::kMacrosEnabled);
    GMacroCommand* macro = manager->addMacro("Late", u"Late");
    UMenu* menu = manager->createMacroMenu();
    ASSERT_EQ(menu->getItemCount(), 1);
    const auto shown = [&] { return editorNarrow(menu->getItem(0)->getTitle()); };
    // The title is changed on the macro itself, and the menu keeps the old one until it is told to
    // rebuild.
    macro->setTitle(u"Renamed");
    auto* unchanged = new GCommandEditController(manager, "KeyCommands");
    // Releases the last reference. The end of the controller is the moment when a changed run
    // updates the menus, and an unmodified one must leave them.
    unchanged->releaseRef();
    EXPECT_EQ(shown(), "Late") << "nothing changed in the dialog";
    auto* changed = new GCommandEditController(manager, "KeyCommands");
    // A refresh alone marks the controller as modified, so it stands for a change without touching
    // any key.
    changed->refresh(false);
    EXPECT_TRUE(changed->isModified());
    changed->releaseRef();
    EXPECT_EQ(shown(), "Renamed");
    // The menu is taken out of the manager before its reference is given up, so the manager does
    // not keep a menu that is gone.
    manager->removeMacroMenu(menu);
    menu->releaseRef();
}

TEST_F(KeyCommandEditor, TheKeyCommandsCommandClosesTheDialogAndOtherMessagesPass)
{
    FMessage other("Something");
    EXPECT_EQ(controller->receiveMessage(other), 0);
    auto* action = new GAction("File", "Key Commands");
    FMessage interpret("Interpret");
    // The last argument differs by who keeps the object: objects made for the message are passed
    // with 1 and not released here, while the window in the size test is passed with 0 and
    // released by the test.
    interpret.setObject("Action", action, 1);
    EXPECT_EQ(controller->receiveMessage(interpret), 1);
    auto* otherAction = new GAction("File", "Preferences");
    // Same category, other name: both parts have to match before the dialog takes the message as
    // its own.
    FMessage notOurs("Interpret");
    notOurs.setObject("Action", otherAction, 1);
    EXPECT_EQ(controller->receiveMessage(notOurs), 0);
}

TEST_F(KeyCommandEditor, AWindowSizeChangeFitsTheHiddenMacroPartAsTheAttachmentSays)
{
    // The controller recognises the part by the node's name "macroControls", as it would when the
    // skin's template is built.
    FViewNode node(0, "macroControls", nullptr, URect(0, 0, 10, 10));
    // Detached, with the reference the controller holds while it is.
    auto* part = new UView(Veltraxon::Rect(10, 20, 110, 70));
    controller->viewCreated(part, &node);
    ASSERT_EQ(controller->getMacroControls(), part);
    auto* window = new UWindow(Veltraxon::Rect(0, 0, 300, 200), u"editor");
    auto* content = new UView(Veltraxon::Rect(0, 0, 300, 200));
    window->addView(content);
    // The window grows from 270 x 190 to 300 x 200, so by 30 and 10. With the right edge alone the
    // part moves from 10..110 to 40..140; with left and right it stretches to 10..140. The bottom
    // works the same way with 10, and no attachment leaves the frame alone.
    const struct
    {
        uint16 attachment;
        URect expected;
    } table[] = {
        {0, URect(10, 20, 110, 70)},
        {UView::kAttachRight, URect(40, 20, 140, 70)},
        {UView::kAttachLeft | UView::kAttachRight, URect(10, 20, 140, 70)},
        {UView::kAttachBottom, URect(10, 30, 110, 80)},
        {UView::kAttachTop | UView::kAttachBottom, URect(10, 20, 110, 80)},
        {UView::kAttachAll, URect(10, 20, 140, 80)},
    };
    for (const auto& row : table)
    {
        // The frame is put back for each row, or the growth of one row would add to the next.
        part->setFrameRect(URect(10, 20, 110, 70), false);
        // The attachment is set on the window's content and not on the hidden part, which has no
        // parent here to follow.
        content->setAttachment(row.attachment);
        FMessage sized("MsgWindowSized");
        sized.setObject("Window", window, 0);
        sized.setObject("OldSize", new URect(0, 0, 270, 190), 1);
        EXPECT_EQ(controller->receiveMessage(sized), 1);
        EXPECT_EQ(part->getFrameRect(), row.expected) << row.attachment;
    }
    // In the view tree the part follows its parent by itself.
    content->addView(part);
    part->setFrameRect(URect(10, 20, 110, 70), false);
    content->setAttachment(UView::kAttachAll);
    FMessage sized("MsgWindowSized");
    sized.setObject("Window", window, 0);
    sized.setObject("OldSize", new URect(0, 0, 270, 190), 1);
    EXPECT_EQ(controller->receiveMessage(sized), 1);
    // With the part in a parent the handler leaves it alone, though this attachment gave (10, 20,
    // 140, 80) before. Moving it here as well would apply the growth twice.
    EXPECT_EQ(part->getFrameRect(), URect(10, 20, 110, 70));
    // Closing forgets the part; the window has it.
    FMessage closing("Before Close");
    EXPECT_EQ(controller->receiveMessage(closing), 1);
    EXPECT_EQ(controller->getMacroControls(), nullptr);
    window->releaseRef();
}

// ---------------------------------------------------------------------------
// The skin's template built with the controller

TEST_F(KeyCommandEditor, TheTemplateBuildsTheCustomViewsAndTheMacroPartOnlyWithMacros)
{
    // Has to stand before the first createView(), which looks the template up by the name the
    // controllers are made with.
    QuivraTesting::SkinTemplate skin("KeyCommands", KeyCommandEditorSkin::kAttributes, KeyCommandEditorSkin::kBody);
    for (bool macros : {false, true})
    {
        // The option is set before the controller is made and built, because
        // testCondition("macroCommands") reads it to decide whether the template's macro part is
        // made.
        manager->setOptions(macros ? (manager->getOptions() | GCommandManager::kMacrosEnabled)
                                   : (manager->getOptions() & ~GCommandManager::kMacrosEnabled));
        auto* built = new GCommandEditController(manager, "KeyCommands");
        EXPECT_EQ(built->testCondition("macroCommands"), macros);
        EXPECT_FALSE(built->testCondition("other"));
        UView* view = built->createView();
        ASSERT_NE(view, nullptr);
        EXPECT_NE(built->getCommandTreeView(), nullptr);
        EXPECT_NE(built->getKeyList(), nullptr);
        EXPECT_NE(built->getKeyInput(), nullptr);
        EXPECT_NE(built->getAltKeySetList(), nullptr);
        EXPECT_NE(built->getPresetController(), nullptr) << "the Preset controller element";
        // Without macros these stay null, so code that uses the macro views must allow for that.
        // The tree, key list and key field exist in both cases.
        EXPECT_EQ(built->getMacroTreeView() != nullptr, macros);
        EXPECT_EQ(built->getShowMacrosButton() != nullptr, macros);
        EXPECT_EQ(built->getMacroControls() != nullptr, macros);
        if (macros)
        {
            EXPECT_NE(built->getMacroControlsParent(), nullptr) << "recorded when the build ended";
            EXPECT_NE(built->getMacroInformer(), nullptr);
        }
        // The key field reaches the controller once built.
        built->getKeyInput()->onKeyDown(editorKey(u"Command+V"));
        EXPECT_EQ(editorNarrow(static_cast<UStringValue*>(built->findValue("assignedCommand"))->getString()),
                  "Edit - Paste");
        FMessage closing("Before Close");
        // The controller is told of the closing before it is released, which lets it disconnect
        // from the views while they still exist. The view goes last.
        built->receiveMessage(closing);
        built->releaseRef();
        view->releaseRef();
    }
}

} // namespace KeyCommandEditorTests

namespace KeyCommandEditorTests
{

// The whole way: the command manager runs the skin's dialog (the modal run
// played by the test), which opens on the last command; a key typed into
// the field and the "Assign" and "OK" buttons bind it and write the file.
TEST_F(KeyCommandEditor, TheManagerRunsTheSkinsDialogAndOkSavesTheAssignedKey)
{
    QuivraTesting::SkinTemplate skin("KeyCommands", KeyCommandEditorSkin::kAttributes, KeyCommandEditorSkin::kBody);
    // The manager's dialog works on the global instance here and not on the fixture's, so what is
    // added must be removed at the end.
    GCommandManager& global = GCommandManager::instance();
    global.addCommand("EditorRun", "Go", u"Go Somewhere");
    global.addCommand("EditorRun", "Stay", u"Stay Here");
    GCommand::lastCommand().assign(GCommand("EditorRun", "Go"));
    std::string openedOn;
    std::string title;
    int32 runs = 0;
    // The runner takes the place of the modal loop: it is called with the finished dialog and its
    // return ends the run. It captures locals by reference, so it has to be cleared before the
    // test returns.
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            ++runs;
            title = editorNarrow(shown.getTitle());
            auto* editor = dynamic_cast<GCommandEditController*>(shown.getControllerInterface());
            // Leaving early keeps the test from using a null controller or field. openedOn then
            // stays empty and no key is bound, so the checks after the run report it.
            if (!editor || !editor->getKeyInput()) return 0;
            GCommand* selectedCommand = editor->getSelectedCommand();
            openedOn = selectedCommand ? editorNarrow(selectedCommand->getName()) : "";
            editor->getKeyInput()->onKeyDown(editorKey(u"Command+Shift+G"));
            // The order counts: OK writes the file, so the key must be assigned before it.
            for (int32 tag : {int32(GCommandEditController::kAssignKeyCommand), int32(GCommandEditController::kOk)})
            {
                UControl* button = UDialogController::findControl(&shown, tag);
                EXPECT_NE(button, nullptr) << tag;
                // Goes through the value of the button found in the dialog, which also proves that
                // the skin's buttons are connected to the controller's values.
                if (button && button->getValue()) button->getValue()->editValue(1);
            }
            return 0;
        });
    global.showKeyCommandDialog(nullptr);
    UModalDialog::setRunner(nullptr);
    // The dialog keeps its place and size for the next run: not the next test's.
    FDefaultPool::instance()->removeDefaults("KeyCommands");
    // Checked outside the runner, because a dialog that never ran would skip every check made
    // inside it.
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(title, "Key Commands");
    EXPECT_EQ(openedOn, "Go") << "the last command";
    EXPECT_EQ(editorKeysOf(global, "EditorRun", "Go"), Keys{"Command+Shift+G"});
    EXPECT_EQ(editorNarrow(GCommand::lastCommand().getName()), "Go") << "closing remembered the selection";
    bool written = false;
    for (const auto& file : std::filesystem::directory_iterator(settings))
        written = written || file.path().filename().string().rfind("Key Commands", 0) == 0;
    EXPECT_TRUE(written) << "OK writes the key commands";
    // Removes the category with both commands and so keeps the global manager free of them for
    // other tests.
    global.removeCommands("EditorRun");
}

} // namespace KeyCommandEditorTests

namespace KeyCommandEditorTests
{

// Path of the file the selector pretends was chosen, in UTF-8. Empty means that the user
// cancelled.
std::string gEditorImportChoice;
void answerEditorImport(const UFileSelector::Request&, UFileSelector::Answer& answer)
{
    if (!gEditorImportChoice.empty())
    {
        Veltraxon::String path;
        // Converted to wide text before text16() is asked for, as the path object is made from
        // that form.
        path.fromUtf8(gEditorImportChoice.c_str());
        path.toWideString();
        answer.paths.add(new FNPath(path.text16(), FPath::kFile));
    }
}

// The dialog's buttons for the alternative key sets and the import: the list
// is read when the dialog opens, a typed name stores a set (the filter's
// marks decide what goes in), the selected row loads or deletes one, and
// every change reaches the tree and the key list.
TEST_F(KeyCommandEditor, TheSetAndImportButtonsActOnTheManagerAndTheLists)
{
    // Stored before open(), since the list of sets is read then. It holds the fixture's untouched
    // keys and stays to the end, which shows that deleting hits only the selected set.
    auto* behind = new FAttributes;
    manager->storeAttributes(*behind);
    ASSERT_TRUE(GKeyCommandSets::store("Earlier", *behind));
    behind->releaseRef();
    open({"commandTree", "keyList", "keyInput", "altKeySetList"});
    UStringList* sets = controller->getAltKeySetList();
    ASSERT_EQ(sets->getCount(), 1) << "read at the opening";

    std::string typed;
    // Replaces the prompt for a name: an empty typed acts as cancel, any other text is handed back
    // as the input. It refers to the local typed, so the old runner must be back before the test
    // ends.
    const UCommonDialog::TextRunner previousText = UCommonDialog::setTextRunner(
        [&](const char16*, const char16*, const char16*, Veltraxon::String& out)
        {
            if (typed.empty()) return false;
            out.fromUtf8(typed.c_str());
            return true;
        });
    typed = "Mine";
    manager->addKeyCommand("Zoom", "In", editorKey(u"Command+I"));
    press(GCommandEditController::kStoreAlternateSet);
    ASSERT_EQ(sets->getCount(), 2);
    EXPECT_EQ(editorNarrow(sets->getString(1)), "Mine");

    // With the filter on and nothing marked, nothing is written.
    press(GCommandEditController::kStorageFilter, 1);
    typed = "Nothing";
    // A name is given, so it is the empty result of the filter that stops the store and not a
    // cancelled prompt.
    press(GCommandEditController::kStoreAlternateSet);
    EXPECT_EQ(sets->getCount(), 2);
    EXPECT_EQ(GKeyCommandSets::list(), (std::vector<std::string>{"Earlier", "Mine"}));
    press(GCommandEditController::kStorageFilter, 0);

    // Loading the selected row's set brings its keys back and shows them.
    select("Zoom", "In");
    manager->removeKeyCommandsOf("Zoom", "In");
    // The key was removed directly in the manager, which does not change the list by itself; this
    // call reads the selection's keys again.
    controller->showKeysOfSelection();
    ASSERT_EQ(shownKeys(), Keys{});
    // Storing a set and changing the manager from outside do not count as modifications by the
    // dialog, so the flag set below comes from loading.
    EXPECT_FALSE(controller->isModified());
    // Row 1 is "Mine". The row stays selected after loading, and the deletion below works on it.
    sets->setSelection(1);
    press(GCommandEditController::kLoadAlternateSet);
    EXPECT_EQ(editorKeysOf(*manager, "Zoom", "In"), Keys{"Command+I"});
    EXPECT_EQ(shownKeys(), Keys{"Ctrl+I"}) << "the selection outlives the rebuilt tree";
    EXPECT_TRUE(controller->isModified());

    // Deleting asks first.
    gEditorAnswer = 2;
    press(GCommandEditController::kDeleteAlternateSet);
    // A count of one also shows that neither storing nor loading asked anything.
    ASSERT_EQ(gEditorAlerts.size(), 1u);
    EXPECT_EQ(gEditorAlerts[0].text, "Do you want to remove this key command set?");
    EXPECT_EQ(sets->getCount(), 2);
    gEditorAnswer = 1;
    press(GCommandEditController::kDeleteAlternateSet);
    EXPECT_EQ(GKeyCommandSets::list(), std::vector<std::string>{"Earlier"});
    EXPECT_EQ(sets->getCount(), 1);
    UCommonDialog::setTextRunner(previousText);

    // The import reads the chosen file and the key list follows.
    const UFileSelector::Runner previousRunner = UFileSelector::setRunner(&answerEditorImport);
    // Written to the temporary folder, outside the settings, so that it is read just because the
    // selector names it.
    gEditorImportChoice = (temp.get() / "chosen.key").string();
    {
        // The inner block closes the stream, so the whole file is on disk before the import opens
        // it.
        std::ofstream file(gEditorImportChoice, std::ios::binary);
        // After the two header lines, each line has category, command name and key in quotes. The
        // key here differs from the one bound now, so an import that did nothing would be seen.
        file << "# Key Commands File\n# Version: 1.1\n\"Zoom\" \"In\" \"Command+Shift+I\"\n";
    }
    press(GCommandEditController::kImportKeyFile);
    EXPECT_EQ(editorKeysOf(*manager, "Zoom", "In"), Keys{"Command+Shift+I"});
    EXPECT_EQ(shownKeys(), Keys{"Ctrl+Shift+I"});
    gEditorImportChoice.clear();
    UFileSelector::setRunner(previousRunner);
}

} // namespace KeyCommandEditorTests

namespace KeyCommandEditorTests
{

// A rebuilt tree (after a reset, a preset, a set or an import) keeps the
// selection, and every command is reachable again by selecting and searching.
TEST_F(KeyCommandEditor, ARebuiltTreeKeepsTheSelectionAndStaysComplete)
{
    open();
    select("Zoom", "In");
    // Kept for the comparison of addresses below and not used as an entry again, since the reset
    // rebuilds the tree.
    GTreeEntry* before = entryOf("Zoom", "In");
    press(GCommandEditController::kResetAll);
    EXPECT_NE(entryOf("Zoom", "In"), before) << "new entries";
    // The entries are new, so the selection must have been found again by the command and not by
    // the entry.
    EXPECT_EQ(selected(), "Zoom/In");
    select("Edit", "Copy");
    EXPECT_EQ(selected(), "Edit/Copy");
    EXPECT_EQ(shownKeys(), Keys{"Ctrl+C"});
    controller->refresh(true);
    // A second rebuild followed by a search from "Edit/Copy" to the last category: it succeeds
    // only if the commands in between and at the end are in the new tree.
    searchFor(u"shrink");
    EXPECT_EQ(selected(), "Zoom/Out");
}

} // namespace KeyCommandEditorTests

namespace KeyCommandEditorTests
{

// The command that opens the editor, fired while it runs, closes it.
TEST_F(KeyCommandEditor, TheKeyCommandsCommandFiredWhileTheDialogRunsClosesIt)
{
    QuivraTesting::SkinTemplate skin("KeyCommands", KeyCommandEditorSkin::kAttributes, KeyCommandEditorSkin::kBody);
    GCommandManager& global = GCommandManager::instance();
    // The global manager may have this command already. It is removed at the end only if this test
    // brought it in.
    const bool had = global.findCommand("File", "Key Commands") != nullptr;
    GCommand* command = global.addCommand("File", "Key Commands");
    ASSERT_NE(command, nullptr);
    bool closed = false;
    UModalDialog::setRunner(
        [&](UModalDialog& shown)
        {
            // Fired from within the run, as a key press or menu would do it, so it has to reach
            // the controller of the open dialog.
            command->execute();
            closed = shown.isDisposed();
            // Closes the dialog by hand if the command did not, so that a failure shows in the
            // check below and leaves no open dialog behind.
            if (!closed) shown.close();
            return 0;
        });
    global.showKeyCommandDialog(nullptr);
    UModalDialog::setRunner(nullptr);
    // Running the dialog stores its place and size under this name, and they would otherwise carry
    // over to a later run.
    FDefaultPool::instance()->removeDefaults("KeyCommands");
    EXPECT_TRUE(closed);
    if (!had) global.removeCommand("File", "Key Commands");
}

} // namespace KeyCommandEditorTests
