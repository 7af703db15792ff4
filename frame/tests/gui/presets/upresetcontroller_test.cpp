/*
 * Drives the preset controller, its hook, option menu, view and organize dialog without a user:
 * text prompts, alerts, popups and modal dialogs are answered by runners that the tests install.
 * The fixture makes a list of one factory and three user presets, and a UPresetListValue over it
 * holds the index of the current one. The other objects work on that value, so an edit in one
 * place is checked by reading the list or the value. The runners, scheme, controller and preset
 * pool are shared, so tests put back what they change. The last two tests use a list kept in a
 * folder and one found by name in the pool.
 */
#include "gui/presets/upresetcontroller.h"

#include "base/containers/cmarray.h"
#include "base/strings/fstring.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/fcontrolnodes.h"
#include "gui/description/flogicnodes.h"
#include "gui/description/fviewnode.h"
#include "gui/dialogs/ualert.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"
#include "gui/presets/uorganizepresetsdialog.h"
#include "gui/prompt/ucommondialog.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ustringlist.h"
#include "storage/xml/fxmlattribute.h"

#include "presettesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

using Veltraxon::String;

namespace
{

// Keeps a text; applying records it.
class TextStorage : public Veltraxon::IPresetStorage
{
public:
    // The storage is a member of the fixture, so it does no reference counting: addRef and release
    // return a constant and never delete it.
    tresult queryInterface(const Veltraxon::TUID, void**) override { return Veltraxon::kNoInterface; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    // Makes a new object on each call, as a store command needs one that the list can keep.
    CmObject* createPresetObject(CmObject*) override { return new CmString(u"made"); }
    bool applyPresetObject(CmObject*, CmObject* preset) override
    {
        ++applied;
        (void)preset;
        return true;
    }
    int32 applied = 0;
};

// The text runner installed in SetUp captures nothing, so it reaches the running test's data
// through these two globals. The pointer is valid from SetUp to TearDown.
std::vector<std::u16string>* gPrompts = nullptr;
// The text the next prompts answer with. Empty stands for a cancelled prompt, so a test has to set
// it before the edit that asks for a name.
std::u16string gTyped;

class PresetControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gPrompts = &prompts;
        gTyped.clear();
        // Replaces the text prompt for the whole program and returns the one before, which
        // TearDown puts back.
        previousRunner = UCommonDialog::setTextRunner(
            [](const char16* title, const char16*, const char16* initial, String& out)
            {
                // Records title and suggested text as one string, such as "Type In Preset
                // Name|Yours", so a single comparison covers both.
                gPrompts->emplace_back(std::u16string(title ? title : u"") + u"|" +
                                       (initial ? initial : u""));
                // The prompt is recorded before this exit, so a cancelled prompt still counts as
                // one that was shown.
                if (gTyped.empty()) return false;
                out.assign(gTyped.c_str());
                return true;
            });
        previousAlert = UAlert::setPresenter([](const UAlert::Request&) { return 2; }); // "Cancel"
        // Indices 0 to 3 are Factory, Mine, Yours and Theirs. The third argument is false just for
        // Factory, which the tests expect to be protected from removing and renaming; the others
        // are user presets.
        list = new FPresetList(u"Controller Presets");
        list->addPreset(new CmString(u"0"), u"Factory", false, -1);
        list->addPreset(new CmString(u"1"), u"Mine", true, -1);
        list->addPreset(new CmString(u"2"), u"Yours", true, -1);
        list->addPreset(new CmString(u"3"), u"Theirs", true, -1);
    }
    void TearDown() override
    {
        // Puts the shared runners back before the pointer is cleared, so no prompt can reach the
        // fixture's texts through a null pointer.
        list->releaseRef();
        UCommonDialog::setTextRunner(previousRunner);
        UAlert::setPresenter(previousAlert);
        gPrompts = nullptr;
    }
    // Reads the names anew from the list, in index order, so a comparison covers order and count
    // as well.
    std::vector<std::u16string> names() const
    {
        std::vector<std::u16string> out;
        for (int32 i = 0; i < list->count(); ++i)
            out.emplace_back(list->getName(i));
        return out;
    }

    std::vector<std::u16string> prompts;
    UCommonDialog::TextRunner previousRunner;
    UAlert::Presenter previousAlert = nullptr;
    FPresetList* list = nullptr;
    TextStorage storage;
};

} // namespace

TEST_F(PresetControllerTest, TheControllerNamesItsValuesAndRunsTheCommandsOnEdits)
{
    auto* value = new UPresetListValue(nullptr, list, &storage);
    auto* controller = new UPresetController(value);
    EXPECT_EQ(controller->findValue("preset list"), value);
    UValue* store = controller->findValue("store preset");
    ASSERT_NE(store, nullptr);
    // Asking twice gives the same object, so a control that fetched the value earlier and one that
    // fetches it now share it.
    EXPECT_EQ(controller->findValue("store preset"), store);
    EXPECT_EQ(controller->getValue("store preset"), store);
    // The names must match exactly: other capitals, a part of a name, an empty name and a trailing
    // space all find nothing.
    for (const char* other : {"Store Preset", "preset", "", "remove preset "})
        EXPECT_EQ(controller->findValue(other), nullptr) << other;

    UValue* remove = controller->findValue("remove preset");
    // Selects "Mine"; the commands work on the preset that is current in the value.
    value->setValue(1);
    // An edit to 0 is a button going up and runs nothing; the edit to 1 removes the preset.
    remove->editValue(0);
    EXPECT_EQ(list->count(), 4);
    remove->editValue(1);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Factory", u"Yours", u"Theirs"}));
    // The removed preset was the current one. The value doesn't slide on to "Yours", which now has
    // index 1, but holds no preset.
    EXPECT_EQ(value->getValue(), UPresetListValue::kNoPreset);

    // After the removal index 1 is "Yours", so that is the one renamed, in its place.
    value->setValue(1);
    gTyped = u"Renamed";
    controller->findValue("rename preset")->editValue(1);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Factory", u"Renamed", u"Theirs"}));

    // Storing asks for a name too and puts the new preset at the end of the list.
    gTyped = u"Stored";
    store->editValue(1);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Factory", u"Renamed", u"Theirs", u"Stored"}));
    // Ends the value as well as the controller; the test doesn't release the value separately,
    // unlike the tests that make it without a controller.
    controller->releaseRef();
}

TEST_F(PresetControllerTest, TheHookPutsTheCommandsBehindThePresets)
{
    auto* value = new UPresetListValue(nullptr, list, &storage);
    auto* hook = new UPresetControllerHook(value);
    // The value keeps the hook, so the test can drop its own reference right away and the commands
    // still work below.
    value->addHook(static_cast<Veltraxon::IPresetValueHook*>(hook));
    hook->releaseRef();
    const char16* expected[] = {u"~-~", u"Store Preset", u"Remove Preset", u"Rename Preset"};
    // The presets take 0 to 3, so the four extra entries start at 4: separator 4, store 5, remove
    // 6 and rename 7. They would move if the list had another length.
    for (int32 entry = 4; entry <= 7; ++entry)
    {
        String text;
        value->valueToString(entry, text);
        EXPECT_EQ(text, expected[entry - 4]) << entry;
    }
    EXPECT_EQ(value->getMax(), 7);
    // Makes "Yours" current, then picks Rename as a menu would. The prompt offers the current
    // name, gets no text and so renames nothing, and the value returns to 2 instead of staying on
    // a command.
    value->setValue(2);
    value->setValue(7);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], u"Type In Preset Name|Yours");
    EXPECT_EQ(value->getValue(), 2);
    // The separator does nothing.
    value->setValue(4);
    // No second prompt and still four presets: picking entry 4 ran no command.
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_EQ(list->count(), 4);
    value->releaseRef();
}

TEST_F(PresetControllerTest, ThePresetControlIsAnOptionMenuStyledByTheNode)
{
    auto* value = new UPresetListValue(nullptr, list, &storage);
    auto* controller = new UPresetController(value);
    struct Case
    {
        const char* what;
        const char* name;
        int32 kind;
        std::vector<std::pair<const char*, const char*>> properties;
        const char* style;
        bool made;
        int32 expected;
    };
    // Each expected style is a sum. A plain node gives 1 | 0x10000; "invisible" adds 0x400000 and
    // "hidefirst" adds 0x800000, where "1", "yes" and "true" switch on and "0" doesn't. A control
    // node takes its bits from the style text instead of the 1, but keeps 0x10000.
    const Case cases[] = {
        {"plain view", "preset control", FViewNode::kView, {}, nullptr, true, 1 | 0x10000},
        {"properties",
         "preset control",
         FViewNode::kView,
         {{"invisible", "1"}, {"hidefirst", "0"}},
         nullptr,
         true,
         1 | 0x10000 | 0x400000},
        {"both properties",
         "preset control",
         FViewNode::kView,
         {{"invisible", "yes"}, {"hidefirst", "true"}},
         nullptr,
         true,
         1 | 0x10000 | 0x400000 | 0x800000},
        {"control style",
         "preset control",
         FViewNode::kControl,
         {},
         "led transparent",
         true,
         0x220 | 0x10000},
        {"another name", "preset list", FViewNode::kView, {}, nullptr, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Makes the node class that fits the case, since the style text is read from a control
        // node and the properties from a plain view node.
        FViewNode* node = c.kind == FViewNode::kControl ? new FControlNode : new FViewNode;
        node->setName(c.name);
        node->setSize(5, 6, 90, 20);
        if (c.style)
        {
            auto* name = new FXmlAttribute("name", c.name);
            auto* style = new FXmlAttribute("style", c.style);
            CmArray attributes;
            attributes.add(name);
            attributes.add(style);
            node->setAttributes(attributes);
            // Empties the array before the test gives up its references, so it holds no pointers
            // to attributes that may be gone.
            attributes.removeAll();
            name->releaseRef();
            style->releaseRef();
        }
        for (const auto& [key, text] : c.properties)
        {
            auto* property = new FPropertyNode;
            property->setName(key);
            property->setData(text);
            // The node takes over the property, which the test doesn't release.
            node->addChild(property);
        }
        UView* view = controller->createView(c.name, node);
        // Just the name "preset control" makes a view. For another name the result is null, and
        // the checks below are skipped.
        ASSERT_EQ(view != nullptr, c.made);
        if (view)
        {
            ASSERT_TRUE(view->isA("UPresetOptionMenu"));
            auto* menu = static_cast<UPresetOptionMenu*>(view);
            EXPECT_EQ(menu->getStyle(), c.expected);
            EXPECT_EQ(menu->getValue(), value);
            // The node holds position and size, the frame holds edges: 5 + 90 = 95 and 6 + 20 =
            // 26.
            EXPECT_EQ(view->getFrameRect(), URect(5, 6, 95, 26));
            view->releaseRef();
        }
        delete node;
    }
    controller->releaseRef();
}

TEST_F(PresetControllerTest, TheOptionMenuRenamesOnADoubleClickAndPopsSubListsAsSubmenus)
{
    auto* value = new UPresetListValue(nullptr, list, &storage);
    auto* menu = new UPresetOptionMenu(URect(0, 0, 88, 20), value, 0);
    UController& controller = UController::instance();
    // The double click state belongs to the shared controller, so it is kept here and put back at
    // the end.
    const int32 previousState = controller.getDoubleClickState();
    std::vector<int32> checked;
    int32 pops = 0;
    auto previousPopup = UMenu::setPopupRunner(
        [&](UMenu& shown, const UPoint&)
        {
            ++pops;
            // Goes through the leaves, so a checked entry is found inside a submenu too. Returning
            // -1 picks nothing and leaves the value alone.
            for (int32 i = 0; i < shown.getLeafCount(); ++i)
                if (shown.getLeafItem(i)->isChecked()) checked.push_back(shown.getLeafItem(i)->getTag());
            return -1;
        });

    // A double click on the factory preset is handled but asks for no name.
    value->setValue(0);
    controller.setDoubleClickState(2);
    EXPECT_TRUE(menu->onMouseDown(Veltraxon::Point(10, 10)));
    EXPECT_TRUE(prompts.empty()) << "a factory preset";
    value->setValue(2);
    // Set again before each click, so that it counts as a double click whatever the one before has
    // left.
    controller.setDoubleClickState(2);
    EXPECT_TRUE(menu->onMouseDown(Veltraxon::Point(10, 10)));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0], u"Type In Preset Name|Yours");
    // A double click outside the control is no rename.
    const int32 popsBefore = pops;
    controller.setDoubleClickState(2);
    // The menu is 88 wide, so x = 200 lies outside. The click then pops the menu like a single one
    // instead of asking for a name.
    menu->onMouseDown(Veltraxon::Point(200, 10));
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_EQ(pops, popsBefore + 1);

    // Presets in sub-lists are numbered on after the top level: 0 to 3 are the fixture's own, so
    // "Deeper" is 4.
    FPresetList* sub = list->addSubList(u"More");
    sub->addPreset(new CmString(u"4"), u"Deeper", true, -1);
    value->setValue(4);
    controller.setDoubleClickState(0);
    // Drops what the earlier popup recorded, so the next check sees this one alone.
    checked.clear();
    EXPECT_TRUE(menu->onMouseDown(Veltraxon::Point(10, 10)));
    // The leaf's tag is the preset's index in the whole list, not its place in the submenu, and no
    // other leaf is checked.
    EXPECT_EQ(checked, std::vector<int32>{4});

    // The runner refers to local variables, so it has to be gone before the test returns.
    UMenu::setPopupRunner(previousPopup);
    controller.setDoubleClickState(previousState);
    menu->releaseRef();
    value->releaseRef();
}

TEST_F(PresetControllerTest, ThePresetViewIsSizedByTheMetricsAndItsButtonsStoreAndRemove)
{
    UScheme* scheme = UScheme::getDefault();
    // The default scheme is shared by all views; its first four metrics are kept here and written
    // back at the end.
    const int32 kept[4] = {scheme->getMetric(0), scheme->getMetric(1), scheme->getMetric(2),
                           scheme->getMetric(3)};
    scheme->setMetric(0, 4);
    scheme->setMetric(1, 20);
    scheme->setMetric(3, 22);
    EXPECT_EQ(UPresetView::preferredWidth(true), 264);
    // Sideways the height is twice the 20 of metric 1 plus the gap of 4 from metric 0, so 44.
    // Upright it is 22 + 40 + 4 + 34 = 100, where 22 comes from metric 3.
    EXPECT_EQ(UPresetView::preferredHeight(true), 20 + 4 + 20);
    EXPECT_EQ(UPresetView::preferredWidth(false), 100);
    EXPECT_EQ(UPresetView::preferredHeight(false), 22 + 2 * 20 + 4 + 34);

    auto* value = new UPresetListValue(nullptr, list, &storage);
    // The rectangle gives just the top left corner; its size of 1 by 1 gives way to the preferred
    // 264 by 44.
    auto* view = new UPresetView(URect(30, 40, 31, 41), value, true);
    EXPECT_EQ(view->getFrameRect(), URect(30, 40, 30 + 264, 40 + 44));
    ASSERT_NE(view->getOptionMenu(), nullptr);
    EXPECT_EQ(view->getOptionMenu()->getValue(), value);
    // From the left: a margin of 4, the menu 88 wide up to 92, a gap of 4, then two buttons 78
    // wide with another gap of 4 between them. The last one ends at 256, 8 short of the full 264.
    EXPECT_EQ(view->getOptionMenu()->getFrameRect(), URect(4, 0, 92, 20));
    ASSERT_NE(view->getStoreButton(), nullptr);
    EXPECT_EQ(view->getStoreButton()->getFrameRect(), URect(96, 0, 174, 20));
    EXPECT_EQ(view->getRemoveButton()->getFrameRect(), URect(178, 0, 256, 20));

    // The button getters return a type without getValue, so the cast reaches the value that a
    // press would edit.
    auto* storeValue = static_cast<UControl*>(view->getStoreButton())->getValue();
    auto* removeValue = static_cast<UControl*>(view->getRemoveButton())->getValue();
    // Index 3 is "Theirs", the last preset, which the remove button takes out before the store
    // button adds a new one in its place.
    value->setValue(3);
    removeValue->editValue(1);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Factory", u"Mine", u"Yours"}));
    gTyped = u"Added";
    storeValue->editValue(1);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Factory", u"Mine", u"Yours", u"Added"}));
    // The view goes first and the test then releases the value itself, so handing the value to a
    // view doesn't give away the caller's reference.
    view->releaseRef();
    value->releaseRef();

    // Vertical: buttons at the bottom, the menu above them.
    auto* vertical = new UPresetView(URect(0, 0, 0, 0), static_cast<UPresetListValue*>(nullptr), false);
    EXPECT_EQ(vertical->getWidth(), 100);
    const URect storeRect = vertical->getStoreButton()->getFrameRect();
    const URect removeRect = vertical->getRemoveButton()->getFrameRect();
    const URect menuRect = vertical->getOptionMenu()->getFrameRect();
    // Checked from the bottom up: remove button, gap of 4, store button, gap of 4, menu.
    EXPECT_EQ(removeRect.top - storeRect.bottom, 4);
    EXPECT_EQ(storeRect.top - menuRect.bottom, 4);
    EXPECT_EQ(menuRect.getHeight(), 22);
    EXPECT_EQ(storeRect.getHeight(), 20);
    vertical->releaseRef();
    for (int32 m : {0, 1, 2, 3})
        scheme->setMetric(m, kept[m]);
}

// The dialog edits its own rows, and the list changes when it is closed with OK. The factory cases
// show that its row can be neither deleted nor renamed, even though OK is pressed.
TEST_F(PresetControllerTest, TheOrganizeDialogWorksOnACopyThatOKWritesBack)
{
    struct Case
    {
        const char* what;
        // Rows are deleted one after the other, so they are listed from the highest down: deleting
        // row 2 leaves row 1 where it was.
        std::vector<int32> deleted;
        int32 renamed; // -1 none
        int32 answer;  // 1 OK, -1 Cancel
        std::vector<std::u16string> after;
    };
    const Case cases[] = {
        {"cancel", {2, 1}, 3, -1, {u"Factory", u"Mine", u"Yours", u"Theirs"}},
        {"a factory row stays", {2, 0}, -1, 1, {u"Factory", u"Mine", u"Theirs"}},
        {"rename and OK", {}, 1, 1, {u"Factory", u"Typed", u"Yours", u"Theirs"}},
        {"renaming a factory preset", {}, 0, 1, {u"Factory", u"Mine", u"Yours", u"Theirs"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets its own copy of the full list, since an OK would otherwise change what
        // the next case starts with.
        FPresetList* own = static_cast<FPresetList*>(list->clone());
        auto* dialog = new UOrganizePresetsDialog(own);
        ASSERT_NE(dialog->getRows(), nullptr);
        EXPECT_EQ(dialog->getRows()->getCount(), 4);
        std::vector<std::u16string> rowsShown;
        // Takes the place of the modal loop: run calls it with the open dialog, it presses the
        // buttons, and its return value becomes the answer.
        UModalDialog::Runner kept = UModalDialog::setRunner(
            [&](UModalDialog& shown)
            {
                auto& organizer = static_cast<UOrganizePresetsDialog&>(shown);
                UStringList* rows = organizer.getRows();
                // Renaming comes before deleting, so the row numbers still refer to the untouched
                // list.
                if (c.renamed >= 0)
                {
                    rows->deselectAll();
                    rows->selectRow(c.renamed);
                    gTyped = u"Typed";
                    organizer.getButtonValue(UOrganizePresetsDialog::kRenameTag)->editValue(1);
                }
                for (int32 row : c.deleted)
                {
                    rows->deselectAll();
                    rows->selectRow(row);
                    organizer.getButtonValue(UOrganizePresetsDialog::kDeleteTag)->editValue(1);
                }
                // Reads the rows while the dialog is open, as the user would last see them.
                for (int32 r = 0; r < rows->getCount(); ++r)
                    rowsShown.emplace_back(rows->getString(r).text16());
                return c.answer;
            });
        // run reports true for the answer 1 and false for -1.
        EXPECT_EQ(dialog->run(), c.answer == 1);
        UModalDialog::setRunner(kept);
        std::vector<std::u16string> after;
        for (int32 i = 0; i < own->count(); ++i)
            after.emplace_back(own->getName(i));
        EXPECT_EQ(after, c.after);
        if (c.answer == 1)
        {
            // After an OK the rows and the list must agree. After a cancel they differ, since the
            // rows had been edited and the list was not, so no comparison is made.
            EXPECT_EQ(rowsShown, c.after);
        }
        // The dialog doesn't take over the list, so the test releases both.
        dialog->releaseRef();
        own->releaseRef();
    }
}

TEST_F(PresetControllerTest, ForAFolderListTheDialogActsOnTheFilesAtOnceEvenWhenCancelled)
{
    QuivraTesting::TempFolder temp("organize");
    const std::filesystem::path folder = temp.get() / "My Curves";
    std::filesystem::create_directories(folder);
    auto* files = new FFilePresetList(PresetTesting::pathOf(folder, FPath::kFolder), nullptr);
    // Each preset added becomes a file of its own, named after it, such as "Alpha.xml". A result
    // below 0 would mean it was not added.
    for (const char16* name : {u"Alpha", u"Beta", u"Gamma"})
        ASSERT_GE(files->addPreset(new CmString(name), name, true), 0);
    auto* dialog = new UOrganizePresetsDialog(files);
    UModalDialog::Runner kept = UModalDialog::setRunner(
        [](UModalDialog& shown)
        {
            auto& organizer = static_cast<UOrganizePresetsDialog&>(shown);
            // Row 1 is "Beta". With it gone the rows are Alpha and Gamma, so row 0 is still Alpha
            // and is renamed to "Omega".
            organizer.getRows()->selectRow(1);
            organizer.getButtonValue(UOrganizePresetsDialog::kDeleteTag)->editValue(1);
            organizer.getRows()->selectRow(0);
            gTyped = u"Omega";
            organizer.getButtonValue(UOrganizePresetsDialog::kRenameTag)->editValue(1);
            // Answers with Cancel on purpose: the file changes have already happened and are not
            // undone.
            return -1;
        });
    EXPECT_FALSE(dialog->run());
    UModalDialog::setRunner(kept);
    dialog->releaseRef();
    // The rename leaves no file under the old name; Alpha's content now lives in "Omega.xml".
    EXPECT_FALSE(std::filesystem::exists(folder / "Alpha.xml"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Beta.xml"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Gamma.xml"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Omega.xml"));
    // A second list over the same folder has to read the names from the disk, so this checks the
    // files and not what the first list remembers.
    auto* reread = new FFilePresetList(PresetTesting::pathOf(folder, FPath::kFolder), nullptr);
    EXPECT_EQ(PresetTesting::namesOf(*reread), (std::vector<std::string>{"Gamma", "Omega"}));
    reread->releaseRef();
    files->releaseRef();
}

TEST_F(PresetControllerTest, AViewOverAPoolListShowsTheTargetInObjectMode)
{
    FPresetPool& pool = FPresetPool::instance();
    auto* target = new CmString(u"state");
    // This form takes a target object and a list name instead of a value: the view makes its own
    // value and has the pool provide the list.
    auto* view = new UPresetView(URect(0, 0, 0, 0), target, "view test presets", true);
    // Looks the list up without making one, so a result proves that the view's constructor did.
    FPresetList* made = pool.findExistingList("view test presets");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind(), 0);
    UValue* shown = view->getOptionMenu()->getValue();
    ASSERT_NE(shown, nullptr);
    ASSERT_TRUE(shown->isA("UPresetListValue"));
    auto* presets = static_cast<UPresetListValue*>(shown);
    // The value works on the pool's own list, not a copy, so what is stored through the view is
    // seen by others using that name.
    EXPECT_EQ(presets->getList(), made);
    EXPECT_EQ(presets->getTarget(), target);
    EXPECT_EQ(presets->getMode(), UPresetListValue::kObjectMode);
    // Storing keeps a clone of the target.
    gTyped = u"Kept";
    static_cast<UControl*>(view->getStoreButton())->getValue()->editValue(1);
    ASSERT_EQ(made->count(), 1);
    // A different object with equal content: later changes to the target can't reach the stored
    // preset.
    ASSERT_NE(made->getObject(0), target);
    EXPECT_TRUE(made->getObject(0)->isEqual(target));
    view->releaseRef();
    target->releaseRef();
    // The list stays in the shared pool after the view is gone, so it is removed by name; true
    // confirms that it was still there.
    EXPECT_TRUE(pool.removeList("view test presets"));
}
