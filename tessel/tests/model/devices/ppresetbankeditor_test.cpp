// The patch bank editor: its layout, the "Enable Edit" switch and the preset
// editor it guards, the commands of the "Commands" and context menus, and the
// tree's renaming and deleting.

#include "model/devices/presets/ppresetbankeditor.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "base/values/uvalue.h"
#include "devicetesting.h"
#include "gui/controls/uoptionmenu.h"
#include "gui/controls/utextbutton.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/tree/gtree.h"
#include "gui/tree/gtreeselection.h"
#include "gui/tree/gtreeview.h"
#include "gui/tree/gtreeviewer.h"
#include "gui/values/umenuvalue.h"
#include "gui/views/uwindow.h"
#include "model/devices/presets/ppresetchoicevalue.h"
#include "platform/display/display.h"
#include "presettesting.h"

#include "gui/layout/useparatorview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DeviceTesting;
using namespace PresetTesting;
using Veltraxon::Rect;
using Veltraxon::String;

namespace
{

class BankEditorTestBank;

// A preset editor that counts its undos and closes.
class CountingPresetEditor : public PPresetEditController
{
public:
    using PPresetEditController::PPresetEditController;
    // An empty view is enough, since the tests only count what sits in the edit area.
    UView* createView(const URect& frame) override { return new UView(frame); }
    void close() override { ++closes; }
    // Counts and does nothing else. In particular it leaves the modified value alone, so a test
    // that finds this value reset knows that the reset came from elsewhere.
    void undoChanges() override { ++undos; }
    int32 undos = 0;
    int32 closes = 0;
};

// A bank that renames itself and its presets, removes and stores presets,
// makes sub-banks and preset editors, as a definition's bank does.
class BankEditorTestBank : public PPresetBank
{
public:
    // One flag governs renaming, removing, preset editors and sub-banks, so clearing it turns the
    // bank into a read-only one, even in the middle of a test.
    BankEditorTestBank(const char16* title, std::vector<std::u16string> names, bool editable = true)
        : PPresetBank(title, nullptr), names(std::move(names)), editable(editable)
    {
    }
    CmObject* clone() const override { return nullptr; }

    int32 getBankKind() override { return 0; }
    bool isRenamable() override { return editable; }
    int32 countPresets() override { return static_cast<int32>(names.size()); }
    const char16* getPresetName(int32 index) override
    {
        // The pointer leads into the stored string, so it must not be kept across a rename or a
        // store, both of which change the list.
        return index >= 0 && index < countPresets() ? names[size_t(index)].c_str() : nullptr;
    }
    int32 getCurrentPreset(PDeviceNode*) override { return 0; }
    bool canRenamePresets() override { return editable; }
    bool renamePreset(const char16* name, int32 index) override
    {
        if (!editable || index < 0 || index >= countPresets()) return false;
        names[size_t(index)] = name;
        return true;
    }
    bool canRemovePreset(int32) override { return editable; }
    FAttributes* getPresetObject(int32 index) override
    {
        // Makes a new object on each call and hands its reference to the caller.
        auto* object = new FAttributes;
        object->setInt("Index", index);
        return object;
    }
    // Counts what it is asked to remove but keeps the presets, so tests can check the request, and
    // the tree still lists them afterwards.
    bool removeMatchingPresets(CmContainer& container) override
    {
        removedCount += container.count();
        ++removeCalls;
        return true;
    }
    bool storePreset(CmObject* source, const char16*) override
    {
        // Only the pointer is noted, without a reference, so it serves for comparing with a live
        // object and not for use later.
        stored.push_back(source);
        // The requested name is ignored: a stored preset is always called "New", and tests look
        // for that name in the tree.
        names.push_back(u"New");
        return true;
    }
    PPresetEditController* createPresetEditor(int32 index) override
    {
        if (!editable) return nullptr;
        // A bare pointer that does not keep the editor alive. A test that reads it after the
        // selection has moved on must hold its own reference.
        lastEditor = new CountingPresetEditor(this, index);
        return lastEditor;
    }
    bool canCreateSubBanks() override { return editable; }
    PPresetBank* createSubBank(const char16* name, int32 where) override
    {
        // Every request is recorded with its position, so a test can tell a missing call from one
        // with wrong arguments.
        subBankCalls.push_back({name, where});
        auto* bank = new BankEditorTestBank(name, {}, true);
        // The tree takes over the new bank here; the pointer returned gives the caller no
        // reference of its own.
        addChild(bank);
        return bank;
    }

    std::vector<std::u16string> names;
    bool editable;
    int32 removedCount = 0;
    int32 removeCalls = 0;
    std::vector<CmObject*> stored;
    std::vector<std::pair<std::u16string, int32>> subBankCalls;
    CountingPresetEditor* lastEditor = nullptr;
};

// Answers to the class name of the MIDI definitions' banks, which this
// library cannot see.
class RomNamedBank : public BankEditorTestBank
{
public:
    using BankEditorTestBank::BankEditorTestBank;
    bool isA(const char* name) const override
    {
        // The null check comes first because a std::string must not be made from a null pointer.
        // Any other name is left to the base class, so the bank still counts as a preset bank.
        return (name && std::string(name) == "Midi::Device::RomBank") || BankEditorTestBank::isA(name);
    }
};

struct BankEditorChanges : CmObject
{
    void update(CmObject*, int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};

// Puts a node with a bank tree, the editor and a window on a headless display. Root holds R0 and
// R1, Folder A holds A0 and A1, Folder B holds B0.
class PresetBankEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The display has to be in place before the first window is made, and it is the last thing
        // taken away in TearDown.
        UPlatformDisplay::set(&display);
        node = new BankNode("Synth");
        root = new BankEditorTestBank(u"Root", {u"R0", u"R1"});
        folderA = new BankEditorTestBank(u"Folder A", {u"A0", u"A1"});
        folderB = new RomNamedBank(u"Folder B", {u"B0"});
        root->addChild(folderA);
        root->addChild(folderB);
        // The node takes over the root, so TearDown releases no bank. It comes before the
        // controller, which gets its banks through the node.
        node->setBank(root);
        controller = new PPresetBankEditController(node);
        window = new UWindow(Rect(0, 0, 600, 300), 0, u"Banks");
        content = controller->createMainView(Rect(0, 0, 600, 300));
        window->addView(content);
        window->show();
        // The runner reads folderName and confirm when it is called, so a test sets them just
        // before it runs the command.
        previousRunner = UCommonDialog::setTextRunner(
            [this](const char16* title, const char16* prompt, const char16* initial, String& out)
            {
                asked.push_back({title ? title : u"", prompt ? prompt : u""});
                // Checks on every prompt that the text field starts out empty.
                EXPECT_EQ(std::u16string(initial ? initial : u""), u"");
                // The text is filled in even when the answer is a cancel, so a cancelled prompt
                // shows that the answer counts and not the text.
                out.assign(folderName.c_str());
                return confirm;
            });
    }
    void TearDown() override
    {
        // The runner captures the fixture, so the former one goes back before the fixture is gone.
        UCommonDialog::setTextRunner(previousRunner);
        // The content is taken out of the window first and then released, since createMainView
        // left its reference with the test.
        window->removeView(content);
        content->releaseRef();
        window->hide();
        window->releaseRef();
        // The controller works on the node, so it goes first.
        controller->releaseRef();
        node->releaseRef();
        // Lets pending idle work finish while the display is still set.
        runIdle();
        UPlatformDisplay::set(nullptr);
    }

    GTreeViewer* viewer() const { return controller->getTreeView()->getTreeViewer(); }
    GTree* tree() const { return controller->getInformer()->getTree(); }

    // Searches depth first: an entry's title is compared before its contents, and the starting
    // entry itself is never compared. With equal names, the first one in tree order wins.
    GTreeEntry* find(GTreeEntry* from, const std::u16string& name)
    {
        // Entries are filled on demand, so a folder that was never opened would seem empty without
        // this call.
        tree()->fillEntry(from);
        for (GTreeEntry* sub = from->firstSubEntry(); sub; sub = sub->nextSibling())
        {
            const char16* text = controller->getInformer()->getTitle(sub->getDataObject());
            if (text && name == text) return sub;
            if (sub->isFolder())
                if (GTreeEntry* deeper = find(sub, name)) return deeper;
        }
        return nullptr;
    }
    GTreeEntry* entry(const std::u16string& name)
    {
        GTreeEntry* found = find(tree()->getRootEntry(), name);
        // A missing entry fails the test but does not stop it, so the caller may go on with null.
        EXPECT_NE(found, nullptr) << std::string(name.begin(), name.end());
        return found;
    }
    // The user selects the entries; the editor hears it in the idle pass.
    void select(std::vector<GTreeEntry*> entries)
    {
        // The first entry given gets the focus, and an empty list clears it.
        viewer()->setFocusEntry(entries.empty() ? nullptr : entries.front(), false, !entries.empty());
        GTreeSelection* selection = viewer()->getTreeSelection();
        // With notification off, the rebuilding stays silent. The informer is then told once by
        // hand, so the editor never sees a half-built selection.
        selection->setNotify(false);
        selection->removeAll();
        for (GTreeEntry* e : entries)
            selection->add(e);
        selection->setNotify(true);
        controller->getInformer()->selectionChanged(viewer());
        runIdle();
    }
    void enableEdit(bool on)
    {
        // Setting the value alone tells nobody; changed announces it, and the idle pass lets the
        // reactions finish before the test looks.
        controller->getEnableEdit()->setValue(on ? 1 : 0);
        controller->getEnableEdit()->changed(UValue::kChanged);
        runIdle();
    }
    std::vector<std::pair<int32, bool>> commandItems()
    {
        std::vector<std::pair<int32, bool>> items;
        // Fetched anew on every call, because the control's menu may have been replaced since the
        // last one.
        UMenu* menu = controller->getCommandsControl()->getMenuValue()->getMenu();
        for (int32 i = 0; i < menu->getItemCount(); ++i)
            items.push_back({menu->getItem(i)->getTag(), menu->getItem(i)->isEnabled()});
        return items;
    }

    // Declared first among the fields and therefore destroyed last, after everything that was
    // shown on it.
    Platform::HeadlessDisplay display;
    BankNode* node = nullptr;
    BankEditorTestBank* root = nullptr;
    BankEditorTestBank* folderA = nullptr;
    BankEditorTestBank* folderB = nullptr;
    PPresetBankEditController* controller = nullptr;
    UWindow* window = nullptr;
    UView* content = nullptr;
    UCommonDialog::TextRunner previousRunner;
    std::vector<std::pair<std::u16string, std::u16string>> asked;
    std::u16string folderName;
    bool confirm = true;
};

} // namespace

TEST_F(PresetBankEditorTest, TheLayoutOfBothPanes)
{
    String title;
    ASSERT_TRUE(controller->getTitle(title));
    EXPECT_EQ(text16(title), u"Patch Bank Editor");
    UView* left = controller->getTreeView()->getParent();
    ASSERT_NE(left, nullptr);
    // A third each side of the splitter, which takes a pixel from each pane.
    EXPECT_EQ(left->getFrameRect(), Rect(0, 0, 199, 300));
    // Frames are relative to the pane. The header takes the top 24 pixels, and the tree fills what
    // remains down to 300.
    EXPECT_EQ(controller->getTreeView()->getFrameRect(), Rect(0, 24, 199, 300));
    UOptionMenu* commands = controller->getCommandsControl();
    EXPECT_EQ(commands->getFrameRect().left, 5);
    EXPECT_EQ(commands->getFrameRect().right, 105);
    // Top and bottom add up to the header height of 24 when the space above equals the space
    // below.
    EXPECT_EQ(commands->getFrameRect().top + commands->getFrameRect().bottom, 24) << "centred in the header";
    EXPECT_FALSE(commands->isEnabled());
    EXPECT_EQ(controller->getEnableEdit()->getValue(), 0);

    UTextButton* undo = controller->getUndoButton();
    EXPECT_EQ(undo->getFrameRect(), Rect(1, 1, 81, 23));
    EXPECT_FALSE(undo->isEnabled());
    // Button and controller share one value object, so tests press "Undo" by changing that value.
    EXPECT_EQ(undo->getValue(), controller->getUndoValue());
    UView* right = controller->getEditArea()->getParent();
    // The splitter covers 199 to 201. The right pane begins after it and is 600 - 201 = 399 wide,
    // which is the width of the edit area below.
    EXPECT_EQ(right->getFrameRect(), Rect(201, 0, 600, 300));
    EXPECT_EQ(controller->getEditArea()->getFrameRect(), Rect(0, 24, 399, 300));

    // Moving the splitter resizes both panes and what fills them.
    USeparatorView* splitter = nullptr;
    // The controller gives no access to the splitter, so it is looked up by type among the views
    // beside the left pane.
    for (UView* view : left->getParent()->subViews())
        if (auto* separator = dynamic_cast<USeparatorView*>(view)) splitter = separator;
    ASSERT_NE(splitter, nullptr) << "a splitter between the panes";
    EXPECT_EQ(splitter->getBeforeView(0), left);
    EXPECT_EQ(splitter->getAfterView(0), right);
    // Moving by 40 gives 199 + 40 = 239 and 201 + 40 = 241. The edit area shrinks to 600 - 241 =
    // 359.
    splitter->moveBy(40, false);
    EXPECT_EQ(controller->getTreeView()->getFrameRect().right, 239);
    EXPECT_EQ(right->getFrameRect().left, 241);
    EXPECT_EQ(controller->getEditArea()->getFrameRect().right, 359);

    // Only the banks of the node that all rename make an editable tree.
    EXPECT_TRUE(controller->getInformer()->isEditable());
    EXPECT_EQ(controller->getInformer()->getOptions() & GTreeInformer::kReadOnly, 0u);
}

TEST_F(PresetBankEditorTest, ABankThatCannotBeRenamedMakesAReadOnlyTree)
{
    BankNode fixed("Fixed");
    fixed.setBank(new BankEditorTestBank(u"ROM", {u"P0"}, false));
    PDeviceBankInformer informer(&fixed);
    EXPECT_FALSE(informer.isEditable());
    // The three lowest option bits go together: all are set for a read-only tree and all are
    // cleared for an editable one.
    EXPECT_EQ(informer.getOptions() & 0x7u, 0x7u);
    // The informer itself obeys even for a fixed bank. The check whether the banks can be renamed
    // is made by the editor, as the second half shows.
    informer.setEditable(true);
    EXPECT_EQ(informer.getOptions() & 0x7u, 0u);
    informer.setEditable(false);
    EXPECT_EQ(informer.getOptions() & 0x7u, 0x7u);
    EXPECT_FALSE(informer.areBanksRenamable());

    // In the editor, "Enable Edit" does not open such a tree for editing.
    PPresetBankEditController fixedEditor(&fixed);
    UView* view = fixedEditor.createMainView(Rect(0, 0, 300, 200));
    EXPECT_EQ(fixedEditor.getInformer()->getOptions() & 0x7u, 0x7u);
    fixedEditor.getEnableEdit()->setValue(1);
    fixedEditor.getEnableEdit()->changed(UValue::kChanged);
    runIdle();
    // The switch still opens the commands menu; only the tree stays closed.
    EXPECT_TRUE(fixedEditor.getCommandsControl()->isEnabled());
    EXPECT_EQ(fixedEditor.getInformer()->getOptions() & 0x7u, 0x7u);
    // The view belongs to whoever asked for it, and here it goes before the editor, which lives
    // until the end of the test.
    view->releaseRef();
}

TEST_F(PresetBankEditorTest, SelectingAPresetOpensItsEditorAndAFolderEmptiesTheSide)
{
    select({entry(u"A1")});
    CountingPresetEditor* editor = folderA->lastEditor;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(controller->getPresetEditor(), editor);
    EXPECT_EQ(editor->getIndex(), 1);
    EXPECT_FALSE(editor->isEditable()) << "follows Enable Edit";
    EXPECT_EQ(controller->getEditArea()->countSubViews(), 1);
    EXPECT_FALSE(controller->getUndoButton()->isEnabled());

    // A change enables "Undo"; pressing it undoes.
    editor->getModified()->setValue(1);
    editor->getModified()->changed(UValue::kChanged);
    runIdle();
    EXPECT_TRUE(controller->getUndoButton()->isEnabled());
    controller->getUndoValue()->setValue(1);
    controller->getUndoValue()->changed(UValue::kChanged);
    runIdle();
    EXPECT_EQ(editor->undos, 1);

    // A folder: no editor, nothing on the right, "Undo" disabled.
    editor->addRef();
    select({entry(u"Folder B")});
    // The controller has let go of the editor by now, so the reference taken before the selection
    // is what keeps this counter readable.
    EXPECT_EQ(editor->closes, 1);
    editor->releaseRef();
    EXPECT_EQ(controller->getPresetEditor(), nullptr);
    EXPECT_EQ(controller->getEditArea()->countSubViews(), 0);
    EXPECT_FALSE(controller->getUndoButton()->isEnabled());
}

TEST_F(PresetBankEditorTest, SwitchingEditingOffUndoesPendingChanges)
{
    // Switched on before the selection, so the preset editor is opened while editing is already
    // allowed.
    enableEdit(true);
    EXPECT_TRUE(controller->getCommandsControl()->isEnabled());
    select({entry(u"R0")});
    CountingPresetEditor* editor = root->lastEditor;
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isEditable());
    editor->getModified()->setValue(1);
    editor->getModified()->changed(UValue::kChanged);
    runIdle();
    ASSERT_TRUE(controller->getUndoButton()->isEnabled());

    enableEdit(false);
    EXPECT_EQ(editor->undos, 1);
    // The counting editor's undoChanges does not touch this value, so the reset belongs to
    // switching editing off and not to the undo itself.
    EXPECT_EQ(editor->getModified()->getValue(), 0);
    EXPECT_FALSE(editor->isEditable());
    runIdle();
    EXPECT_FALSE(controller->getUndoButton()->isEnabled());
    EXPECT_FALSE(controller->getCommandsControl()->isEnabled());
    EXPECT_FALSE(controller->getInformer()->isEditable());
    // Off again without changes: nothing more to undo.
    editor->setEditable(false);
    // The modified value is already 0, so there is nothing pending and the count stays at 1.
    EXPECT_EQ(editor->undos, 1);
}

TEST_F(PresetBankEditorTest, TheCommandsMenuEnablesTheBankCommandsForOneEntryInABank)
{
    const struct
    {
        const char* what;
        std::vector<std::u16string> selected;
        bool enabled;
    } cases[] = {
        {"nothing", {}, false},
        {"a preset", {u"A0"}, true},
        {"a folder", {u"Folder A"}, true},
        {"two presets", {u"A0", u"A1"}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<GTreeEntry*> entries;
        for (const auto& name : c.selected)
            entries.push_back(entry(name));
        select(entries);
        // The order is fixed: "Create Bank", a separator with tag 0, then three bank commands that
        // need exactly one selected entry. Editing is still off here, so the items follow the
        // selection and the switch acts on the whole control.
        EXPECT_EQ(commandItems(),
                  (std::vector<std::pair<int32, bool>>{
                      {3000, true}, {0, true}, {3002, c.enabled}, {3003, c.enabled}, {3004, c.enabled}}));
    }
    UMenu* menu = controller->getCommandsControl()->getMenuValue()->getMenu();
    EXPECT_TRUE(menu->getItem(1)->isSeparator());
    EXPECT_EQ(text16(String(menu->getItem(0)->getTitle())), u"Create Bank");
    EXPECT_EQ(text16(String(menu->getItem(4)->getTitle())), u"Add Multiple Presets");
}

TEST_F(PresetBankEditorTest, EditingCommandsNeedEnableEdit)
{
    select({entry(u"Folder A")});
    // Offers the controller a menu that already has some items, then answers whether it took the
    // message and which tags it added. A separator is reported as -1.
    auto contextTags = [&](int32 itemsBefore)
    {
        auto* menu = new UMenu;
        for (int32 i = 0; i < itemsBefore; ++i)
            menu->addCommandItem(u"Other", 1, nullptr);
        FMessage message("ContextMenu");
        message.setObject("Menu", menu, 0);
        const bool handled = controller->notify(message);
        std::vector<int32> tags;
        for (int32 i = itemsBefore; i < menu->getItemCount(); ++i)
            tags.push_back(menu->getItem(i)->isSeparator() ? -1 : menu->getItem(i)->getTag());
        menu->releaseRef();
        return std::make_pair(handled, tags);
    };
    // Sends the message of a chosen menu item directly, so a tag can be tried that no menu offers.
    auto selectTag = [&](int32 tag)
    {
        FMessage message("MenuSelect");
        message.setInt("Tag", tag);
        return controller->notify(message);
    };

    // Off: no editing command and selections are ignored.
    EXPECT_EQ(contextTags(0), std::make_pair(false, std::vector<int32>{}));
    EXPECT_FALSE(selectTag(3003));
    EXPECT_TRUE(folderA->stored.empty());

    enableEdit(true);
    // The context menu lists the store command before the new folder, unlike the "Commands" menu,
    // where 3002 precedes 3003.
    EXPECT_EQ(contextTags(0), std::make_pair(true, std::vector<int32>{3003, 3002}));
    // A separator is added only when the menu had items before, so the menu never begins with one.
    EXPECT_EQ(contextTags(2), std::make_pair(true, std::vector<int32>{-1, 3003, 3002}));
    EXPECT_TRUE(selectTag(3003));
    ASSERT_EQ(folderA->stored.size(), 1u);
    // The device node itself is the source, which means that its present state is what the bank is
    // asked to store.
    EXPECT_EQ(folderA->stored[0], node);
    // With editing on, an unknown tag is also reported as handled, so true does not prove that a
    // command ran.
    EXPECT_TRUE(selectTag(9999));
    // A bank of a MIDI definition also offers "Add Multiple Presets", which
    // does nothing more here.
    select({entry(u"Folder B")});
    // Folder B answers to the class name of a MIDI bank, and this alone brings in 3004; Folder A
    // did not get it.
    EXPECT_EQ(contextTags(0), std::make_pair(true, std::vector<int32>{3003, 3004, 3002}));
    EXPECT_EQ(contextTags(1), std::make_pair(true, std::vector<int32>{-1, 3003, 3004, 3002}));
    EXPECT_TRUE(selectTag(3004));
    EXPECT_TRUE(folderB->stored.empty());
    // A preset inside a bank: nothing to add, but handled.
    select({entry(u"B0")});
    EXPECT_EQ(contextTags(0), std::make_pair(true, std::vector<int32>{}));
    // Two entries: the context menu is not handled.
    select({entry(u"A0"), entry(u"A1")});
    EXPECT_EQ(contextTags(0), std::make_pair(false, std::vector<int32>{}));
}

TEST_F(PresetBankEditorTest, NewFolderAsksForANameAndAnEmptyOneMakesNothing)
{
    enableEdit(true);
    select({entry(u"Folder A")});
    const struct
    {
        const char* what;
        std::u16string name;
        bool confirmed;
        // A running total over the rounds, since the bank's list of calls is not cleared between
        // them.
        size_t calls;
    } cases[] = {
        {"empty name", u"", true, 0},
        {"cancelled", u"Drums", false, 0},
        {"named", u"Drums", true, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        asked.clear();
        folderName = c.name;
        confirm = c.confirmed;
        FMessage message("MenuSelect");
        message.setInt("Tag", 3002);
        // True in every round: the command counts as handled even when the user cancels and no
        // folder is made.
        EXPECT_TRUE(controller->notify(message));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].first, u"Enter Folder Name");
        EXPECT_EQ(asked[0].second, u"Name");
        EXPECT_EQ(folderA->subBankCalls.size(), c.calls);
    }
    ASSERT_EQ(folderA->subBankCalls.size(), 1u);
    // The position -1 leaves the place to the bank, which adds the new folder at the end.
    EXPECT_EQ(folderA->subBankCalls[0], std::make_pair(std::u16string(u"Drums"), -1));
    GTreeEntry* folder = entry(u"Folder A");
    // The parent folder is opened as well, so the new one can be seen at once.
    EXPECT_TRUE(folder->hasFlags(GTreeEntry::kOpen));
    EXPECT_NE(find(folder, u"Drums"), nullptr);
}

TEST_F(PresetBankEditorTest, DeletingNeedsOneParentAndAnEditableTree)
{
    PDeviceBankInformer* informer = controller->getInformer();
    auto entries = [&](std::vector<std::u16string> names)
    {
        auto* list = new CmArray(0, 10);
        for (const auto& name : names)
            list->add(entry(name));
        return list;
    };
    const struct
    {
        const char* what;
        std::vector<std::u16string> names;
        bool editable;
        // The answer is 1 when a removal was carried out and -1 when nothing was touched.
        int32 answer;
        // Counts the preset objects handed to the bank and not the calls, so two presets removed
        // together give 2.
        int32 removedA;
        int32 removedB;
    } cases[] = {
        {"two folders", {u"A0", u"B0"}, true, -1, 0, 0},
        {"not editable", {u"A0"}, false, -1, 0, 0},
        {"a folder only", {u"Folder A"}, true, -1, 0, 0},
        {"two of one folder", {u"A0", u"A1"}, true, 1, 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folderA->removedCount = folderB->removedCount = 0;
        // Set on the informer directly, so the rule is tested without the "Enable Edit" switch.
        informer->setEditable(c.editable);
        CmArray* list = entries(c.names);
        EXPECT_EQ(informer->deleteEntries(*list), c.answer);
        list->releaseRef();
        EXPECT_EQ(folderA->removedCount, c.removedA);
        EXPECT_EQ(folderB->removedCount, c.removedB);
    }
}

TEST_F(PresetBankEditorTest, RenamingBanksAndPresets)
{
    PDeviceBankInformer* informer = controller->getInformer();
    BankEditorChanges changes;
    // Attached to the root although the renamed objects sit in or are its sub-banks: changes are
    // announced there.
    root->addDependent(&changes);
    GTreeEntry* preset = entry(u"A1");
    EXPECT_TRUE(informer->renameObject(preset, u"Lead"));
    EXPECT_EQ(folderA->names[1], u"Lead");
    // The entry fetched before the renaming still serves, because its title is read from the bank
    // and not kept in the entry.
    EXPECT_EQ(std::u16string(informer->getTitle(preset->getDataObject())), u"Lead");
    EXPECT_TRUE(informer->renameObject(entry(u"Folder B"), u"Pads"));
    EXPECT_EQ(text16(folderB->getTitle()), u"Pads");
    runIdle();
    // One code for each renaming, the preset first and the bank second; both have arrived after a
    // single idle pass.
    EXPECT_EQ(changes.codes, (std::vector<int32>{1, 1}));

    // A bank that refuses leaves everything as it was and announces nothing.
    changes.codes.clear();
    // Turned off in the bank and not in the tree, so the refusal comes from renamePreset itself.
    folderA->editable = false;
    EXPECT_FALSE(informer->renameObject(entry(u"A0"), u"Bass"));
    EXPECT_EQ(folderA->names[0], u"A0");
    EXPECT_FALSE(informer->renameObject(nullptr, u"X"));
    runIdle();
    EXPECT_TRUE(changes.codes.empty());
    // The recorder is a local, while the root lives on until TearDown, so it has to be detached
    // here.
    root->removeDependent(&changes);
}

TEST_F(PresetBankEditorTest, ChoosingFromTheCommandsMenuRunsTheCommand)
{
    enableEdit(true);
    select({entry(u"Folder B")});
    UMenu* menu = controller->getCommandsControl()->getMenuValue()->getMenu();
    ASSERT_NE(menu->findItem(3003), nullptr);
    // Selecting the item runs the command through the item's target, without a message made by the
    // test.
    EXPECT_TRUE(menu->findItem(3003)->select());
    ASSERT_EQ(folderB->stored.size(), 1u);
    EXPECT_EQ(folderB->stored[0], node);
    // The new preset shows in the opened folder.
    GTreeEntry* folder = entry(u"Folder B");
    EXPECT_TRUE(folder->hasFlags(GTreeEntry::kOpen));
    EXPECT_NE(find(folder, u"New"), nullptr);

    // "Create Bank" builds the menu anew.
    menu = controller->getCommandsControl()->getMenuValue()->getMenu();
    menu->findItem(3000)->select();
    // The menu is fetched again, because the pointer used for the selection may belong to the menu
    // that was replaced.
    EXPECT_NE(controller->getCommandsControl()->getMenuValue()->getMenu(), nullptr);
    // Four commands and the separator make 5, so the rebuilt menu has replaced the old items and
    // not added to them.
    EXPECT_EQ(controller->getCommandsControl()->getMenuValue()->getMenu()->getItemCount(), 5);
}

TEST_F(PresetBankEditorTest, AMenuKeptByTheControlOutlivesTheEditorHarmlessly)
{
    BankNode other("Other");
    other.setBank(new BankEditorTestBank(u"Banks", {u"P0"}));
    auto* editor = new PPresetBankEditController(&other);
    UView* view = editor->createMainView(Rect(0, 0, 300, 200));
    UMenu* menu = editor->getCommandsControl()->getMenuValue()->getMenu();
    // The extra reference lets the menu outlive the editor, as it does when something else still
    // holds it.
    menu->retain();
    editor->releaseRef();
    ASSERT_NE(menu->findItem(3000), nullptr);
    // The editor withdraws itself as target when it goes, so the item keeps no pointer to a
    // destroyed object.
    EXPECT_EQ(menu->findItem(3000)->getTarget(), nullptr);
    // Without a target the selection reaches nobody but still answers true.
    EXPECT_TRUE(menu->findItem(3000)->select());
    menu->releaseRef();
    view->releaseRef();
}

TEST_F(PresetBankEditorTest, TheTreesDeleteGoesThroughTheInformer)
{
    const struct
    {
        const char* what;
        std::vector<std::u16string> names;
        int32 removedA;
    } cases[] = {
        {"two folders: nothing", {u"A0", u"B0"}, 0},
        {"one folder", {u"A0", u"A1"}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folderA->removedCount = 0;
        // Looked up again in each round, because deleting refreshes the tree and earlier entry
        // pointers may no longer hold.
        std::vector<GTreeEntry*> entries;
        for (const auto& name : c.names)
            entries.push_back(entry(name));
        select(entries);
        // Takes the way of the user's delete: the viewer passes its selection to the informer,
        // whose rule of one common parent decides. A0 and B0 together remove nothing, A0 and A1
        // remove 2.
        viewer()->removeSelection(nullptr);
        EXPECT_EQ(folderA->removedCount, c.removedA);
        EXPECT_EQ(folderB->removedCount, 0);
        // The test bank keeps its presets: the refreshed tree still lists them.
        EXPECT_NE(find(tree()->getRootEntry(), u"A0"), nullptr);
    }
}
