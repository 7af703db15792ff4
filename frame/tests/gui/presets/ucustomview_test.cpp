// Customisable views: the stored setup, the menu, variants, presets, the
// extended and nomenu styles, the setup dialog's buttons, and the items
// built from real templates in a shown window.

#include "gui/presets/ucustomview.h"

#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utf8text.h"
#include "base/values/uvalue.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/presets/fpresetlist.h"
#include "gui/presets/fpresetpool.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// A controller whose messages the view sends are recorded.
class ViewController : public FController
{
public:
    // The name is copied into a string, so the record doesn't depend on the message still existing
    // when a test looks at it later.
    tresult handleMessage(FMessage* message) override
    {
        heard.push_back(message->getName());
        return 0;
    }
    std::vector<std::string> heard;
};

// Builds what a setup keeps for one item. "Hidden" is written just for hidden items, so a missing
// key means visible, the same form that storeSetup is checked for below. Callers hand the new list
// to setObject with 1 as the last argument and don't release it themselves.
FAttributes* entry(int32 order, bool hidden)
{
    auto* list = new FAttributes;
    list->setInt("Order", order);
    if (hidden) list->setInt("Hidden", 1);
    return list;
}

class CustomViewTest : public testing::Test
{
protected:
    // The display is installed before a test makes a view or window. The two templates differ in
    // size, 40 by 20 against 120 by 50, so a test can tell from a view's width which template was
    // built.
    void SetUp() override
    {
        UPlatformDisplay::set(&display);
        item = std::make_unique<QuivraTesting::SkinTemplate>("CustomItem", "size='0,0,40,20'",
                                                             "<view name='Body' size='0,0,40,20'/>");
        wide = std::make_unique<QuivraTesting::SkinTemplate>("WideItem", "size='0,0,120,50'",
                                                             "<view name='Body' size='0,0,120,50'/>");
    }
    // Drops the references the test still holds. A test that has given up its own reference to the
    // view must set the pointer to null, or it would be released twice here. Clearing the popup
    // runner matters because a test's runner may capture its local variables.
    void TearDown() override
    {
        UMenu::setPopupRunner(nullptr);
        if (view) view->releaseRef();
        if (settings) settings->releaseRef();
        item.reset();
        wide.reset();
        UPlatformDisplay::set(nullptr);
    }
    // Items A, B and C of the "CustomItem" template, named in a group of
    // their own.
    void makeSettings(const char8* name, uint16 flags = 0)
    {
        // Overwrites the pointer without releasing what it held, so a test that calls this in a
        // loop has to release the previous settings first.
        settings = new UCustomViewSettings(name, u"Custom");
        settings->setFlags(flags);
        for (const char8* each : {"A", "B", "C"})
        {
            auto* made = new UCustomSettingsItem(each, Veltraxon::String(each).text16(), "", 0);
            // The template each item is built from; without a variant, the three items therefore
            // give three views 40 wide.
            made->alternative = Veltraxon::String("CustomItem");
            settings->addItem(made);
        }
    }
    // Spells the current item order, with "-" after a hidden item: "BC-A" is B, then a hidden C,
    // then A.
    std::string order() const
    {
        std::string out;
        for (int32 i = 0; i < settings->countItems(); ++i)
        {
            out += utf8Of(settings->getItem(i)->name);
            if (settings->getItem(i)->isHidden()) out += "-";
        }
        return out;
    }
    // The menu's entries: title and tag, "*" for a check mark, "!" when disabled.
    std::vector<std::string> menuEntries()
    {
        // Each call makes a new menu that belongs to the caller, so it shows the settings as they
        // are now and has to be released below.
        UMenu* menu = settings->createMenu();
        std::vector<std::string> out;
        for (int32 i = 0; i < menu->getItemCount(); ++i)
        {
            UCommandMenuItem* entry = menu->getItem(i);
            if (entry->isSeparator()) continue;
            // A visible item in third place reads "A 3*", a hidden one in second place "C 2".
            out.push_back(utf8Of(entry->getTitle()) + " " + std::to_string(entry->getTag()) +
                          (entry->isChecked() ? "*" : "") + (entry->isEnabled() ? "" : "!"));
        }
        menu->releaseRef();
        return out;
    }

    // A member, so it lives until after TearDown has taken it out of UPlatformDisplay.
    Platform::HeadlessDisplay display;
    std::unique_ptr<QuivraTesting::SkinTemplate> item;
    std::unique_ptr<QuivraTesting::SkinTemplate> wide;
    // Owned by the fixture once set; null means there is nothing for TearDown to release.
    UCustomViewSettings* settings = nullptr;
    UCustomView* view = nullptr;
};

TEST_F(CustomViewTest, AStoredSetupReordersHidesAndTheMenuFollows)
{
    makeSettings("CustomTestOrder");
    FAttributes setup;
    // The orders are zero-based target places: B goes to 0, C to 1 and A to 2, which gives B, C,
    // A. C is also hidden, hence "BC-A".
    setup.setObject("A", entry(2, false), 1);
    setup.setObject("B", entry(0, false), 1);
    setup.setObject("C", entry(1, true), 1);
    settings->applySetup(setup);
    EXPECT_EQ(order(), "BC-A");
    // Item tags are places counted from 1 in the new order, not fixed numbers per item: A was
    // first and now has tag 3. The hidden C stays in the menu without a check mark, so it can be
    // shown again.
    EXPECT_EQ(menuEntries(),
              (std::vector<std::string>{"B 1*", "C 2", "A 3*", "Show All 1001", "Default 2001"}));
}

// Every case hides A and asks for an order that can't be used. The expected "A-BC" proves both
// halves: the places stay as they were, yet the hidden flag is still taken over.
TEST_F(CustomViewTest, InvalidSetupsApplyOnlyTheHiddenFlags)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char8*, int32>> orders; // -1: no "Order"
        bool fixedB;
        std::string after;
    };
    // With three items the usable orders are 0 to 2, each once. The cases break this by a
    // duplicate, a value too large, a negative one, a missing entry or a missing key. In the fixed
    // case the orders themselves are a valid permutation, but B would move from place 1 to 0.
    const std::vector<Case> cases = {
        {"two items at order 0", {{"A", 0}, {"B", 0}, {"C", 2}}, false, "A-BC"},
        {"a fixed item moved", {{"A", 1}, {"B", 0}, {"C", 2}}, true, "A-BC"},
        {"an order beyond the items", {{"A", 2000000000}, {"B", 0}, {"C", 1}}, false, "A-BC"},
        {"a negative order", {{"A", -5}, {"B", 0}, {"C", 1}}, false, "A-BC"},
        {"an entry missing", {{"A", 1}, {"B", 0}}, false, "A-BC"},
        {"a missing order", {{"A", -1}, {"B", 0}, {"C", 1}}, false, "A-BC"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        // Each case starts from fresh settings, since the flags set by the case before would
        // otherwise carry over. The last ones are left to TearDown.
        if (settings) settings->releaseRef();
        makeSettings("CustomTestInvalid");
        // Index 1 is B, because makeSettings adds the items in the order A, B, C.
        if (test.fixedB) settings->getItem(1)->flags |= UCustomSettingsItem::kFixed;
        FAttributes setup;
        for (const auto& [name, orderOf] : test.orders)
        {
            // The marker -1 makes an entry with no "Order" at all, which is a different case from
            // the stored negative order -5.
            auto* list = orderOf == -1 ? new FAttributes : entry(orderOf, false);
            if (std::string(name) == "A") list->setInt("Hidden", 1);
            setup.setObject(name, list, 1);
        }
        settings->applySetup(setup);
        EXPECT_EQ(order(), test.after);
    }
}

TEST_F(CustomViewTest, StoringWritesEachItemsOrderAndTheHiddenOnes)
{
    makeSettings("CustomTestStore");
    // Hides B without moving it, so it must be stored with order 1 and the hidden mark, while A
    // and C keep 0 and 2 without one.
    settings->getItem(1)->setHidden(true);
    FAttributes setup;
    settings->storeSetup(setup);
    struct Expected
    {
        const char8* name;
        int32 order;
        bool hidden;
    };
    for (const Expected& expected :
         {Expected{"A", 0, false}, Expected{"B", 1, true}, Expected{"C", 2, false}})
    {
        SCOPED_TRACE(expected.name);
        FAttributes* list = setup.getSubAttributes(expected.name);
        ASSERT_NE(list, nullptr);
        // Starts at -1, which is no valid place, so a value that was never read can't pass for
        // order 0.
        int32 orderOf = -1, hidden = 0;
        EXPECT_TRUE(list->getInt("Order", orderOf));
        EXPECT_EQ(orderOf, expected.order);
        // getInt tells whether the key exists, so this checks that visible items have no "Hidden"
        // key, rather than one set to 0.
        EXPECT_EQ(list->getInt("Hidden", hidden), expected.hidden);
    }
}

// Follows one view through its life: the setup is read from the defaults pool when the window is
// shown, menu commands change it, and the view's end writes it back under the same key.
TEST_F(CustomViewTest, AShownViewLoadsItsSetupBuildsVariantsAndStoresOnItsWay)
{
    makeSettings("CustomTestShown");
    for (const char8* each : {"One", "Two"})
    {
        auto* variant = new UCustomSettingsItem(each, Veltraxon::String(each).text16(), "",
                                                UCustomSettingsItem::kVariant);
        // The two variants use templates of different size, so the view's own size shows which of
        // them is active.
        variant->alternative = Veltraxon::String(std::string(each) == "Two" ? "WideItem" : "CustomItem");
        settings->addVariant(variant);
    }
    auto* stored = new FAttributes;
    stored->setObject("A", entry(0, false), 1);
    stored->setObject("B", entry(1, false), 1);
    stored->setObject("C", entry(2, false), 1);
    // Variants count from 0 here, so 1 picks "Two", which is built from "WideItem".
    stored->setInt("Variant", 1);
    // The key is the settings' name plus "Setup". It has to be in place before the window is
    // shown, because that is when the view loads it.
    FDefaultPool::instance()->setObject("CustomTestShown", "Setup", stored);

    auto* controller = new ViewController;
    auto* window = new UWindow(Veltraxon::Rect(0, 0, 400, 200), u"custom");
    view = new UCustomView(settings, controller, URect(0, 0, 10, 10));
    // The test now has two references: one goes to the window with addView, the other keeps the
    // view usable after it has left the window.
    view->retain();
    window->addView(view);
    // Adding the view to a window that isn't shown yet doesn't load the setup; showing it does.
    EXPECT_TRUE(view->isSetupPending());
    window->show();
    EXPECT_FALSE(view->isSetupPending());
    EXPECT_EQ(view->countSubViews(), 1) << "the second variant alone";
    // The view was made 10 by 10 and takes the size of "WideItem", 120 by 50.
    EXPECT_EQ(view->getWidth(), 120);
    EXPECT_EQ(view->getHeight(), 50);
    // While a variant is shown no item has a check mark, though none is hidden. Variant tags
    // follow on from Show All at 1001, so "Two" at index 1 has 1003.
    EXPECT_EQ(menuEntries(), (std::vector<std::string>{"A 1", "B 2", "C 3", "Show All 1001", "Default 2001",
                                                       "One 1002", "Two 1003*"}));
    // Back to the items: three views side by side.
    settings->executeMenuCommand(UCustomViewSettings::kShowAllTag);
    EXPECT_EQ(view->countSubViews(), 3);
    // Three items 40 wide lie at 0, 40 and 80.
    EXPECT_EQ(view->getSubView(2)->getFrameRect().left, 80);
    EXPECT_NE(std::find(controller->heard.begin(), controller->heard.end(), "Reset State"),
              controller->heard.end());

    // The last visible item cannot be hidden from the menu.
    settings->executeMenuCommand(1);
    settings->executeMenuCommand(2);
    EXPECT_EQ(order(), "A-B-C");
    settings->executeMenuCommand(3);
    EXPECT_EQ(order(), "A-B-C") << "the only visible item stays";

    // Removing the view gives the window's reference back to the caller. The first release drops
    // that one, and the later one drops the test's own, which ends the view and makes it store its
    // setup.
    window->removeView(view);
    view->releaseRef(); // the window's reference, handed back
    window->hide();
    window->releaseRef();
    view->releaseRef();
    // Keeps TearDown from releasing the view again.
    view = nullptr;
    auto* saved = static_cast<FAttributes*>(
        FDefaultPool::instance()->getObject("CustomTestShown", "Setup", "FAttributes"));
    ASSERT_NE(saved, nullptr) << "the view stores the setup when it goes";
    int32 hidden = 0;
    // A was hidden by the menu command and not in the setup put into the pool at the start, so
    // finding the key proves that the pool holds the newly stored state.
    EXPECT_TRUE(saved->getSubAttributes("A")->getInt("Hidden", hidden));
    controller->releaseRef();
}

TEST_F(CustomViewTest, WithoutItemsTheFirstVariantShowsAndPresetsListTwentyOne)
{
    settings = new UCustomViewSettings("CustomTestPresets", u"Custom");
    auto* variant = new UCustomSettingsItem("Only", u"Only", "", UCustomSettingsItem::kVariant);
    variant->alternative = Veltraxon::String("WideItem");
    settings->addVariant(variant);
    // Sets no variant as chosen. As there are no items to show instead, showing the view has to
    // fall back to variant 0.
    settings->setVariantIndex(-1);
    auto* controller = new ViewController;
    auto* window = new UWindow(Veltraxon::Rect(0, 0, 400, 200), u"custom");
    view = new UCustomView(settings, controller, URect(0, 0, 10, 10));
    view->retain();
    window->addView(view);
    window->show();
    EXPECT_EQ(settings->getVariant(), 0);
    EXPECT_EQ(view->countSubViews(), 1);

    // The presets are found by the settings' own name, so what is added to this list turns up in
    // the menu of these settings.
    FPresetList* presets = FPresetPool::instance().getList(Veltraxon::String("CustomTestPresets"), false);
    // Adds more presets than the menu takes: of the 30, the first 21 get entries, with tags from
    // 2002 to 2002 + 20 = 2022.
    for (int32 i = 0; i < 30; ++i)
    {
        Veltraxon::String name;
        name.printf(u"Preset %d", i);
        presets->addPreset(settings->createPresetData(), name.text16(), true);
    }
    std::vector<int32> tags;
    UMenu* menu = settings->createMenu();
    for (int32 i = 0; i < menu->getItemCount(); ++i)
        if (menu->getItem(i)->getTag() >= UCustomViewSettings::kFirstPresetTag)
            tags.push_back(menu->getItem(i)->getTag());
    menu->releaseRef();
    ASSERT_EQ(tags.size(), 21u);
    EXPECT_EQ(tags.front(), 2002);
    EXPECT_EQ(tags.back(), 2022);
    // The pool is shared by the whole program, so the list is taken out again and can't show up in
    // later tests.
    FPresetPool::instance().removeList(Veltraxon::String("CustomTestPresets"));

    // The view gets the window's reference back and drops it; the test's own reference stays for
    // TearDown, so the pointer isn't cleared here.
    window->removeView(view);
    view->releaseRef(); // the window's reference, handed back
    window->hide();
    window->releaseRef();
    controller->releaseRef();
}

TEST_F(CustomViewTest, ExtendedMovesTheMenuToTheContextMenuAndNomenuRemovesIt)
{
    struct Case
    {
        uint16 flags;
        bool submenu;
    };
    // The flags combine: extended alone adds the submenu, extended with nomenu adds nothing, and a
    // plain view adds nothing to the context menu either.
    for (const Case& test :
         {Case{UCustomViewSettings::kExtended, true},
          Case{UCustomViewSettings::kExtended | UCustomViewSettings::kNoMenu, false}, Case{0, false}})
    {
        SCOPED_TRACE(test.flags);
        // The view goes before the settings it was built on, as in TearDown.
        if (view) view->releaseRef();
        if (settings) settings->releaseRef();
        makeSettings("CustomTestExtended", test.flags);
        view = new UCustomView(settings, nullptr, URect(0, 0, 100, 20));
        EXPECT_EQ((view->getFlags() & 0x8) != 0, !(test.flags & UCustomViewSettings::kExtended))
            << "an extended view leaves right clicks to the window";
        // Passed with 0 as the last argument, and the test releases the menu itself at the end of
        // the round.
        auto* context = new UMenu;
        FMessage message("ContextMenu");
        message.setObject("Menu", context, 0);
        // Asks the view itself, as a window would when it gathers a context menu; the view adds to
        // the menu carried by the message.
        const int32 answer = GCommandManager::ask(view, message);
        EXPECT_EQ(context->getItemCount() == 1, test.submenu);
        if (test.submenu)
        {
            EXPECT_EQ(answer, 2) << "the window goes on asking the parents";
            EXPECT_EQ(utf8Of(context->getItem(0)->getTitle()), "Customize View");
        }
        context->releaseRef();
    }
}

TEST_F(CustomViewTest, ARightClickPopsTheMenuUnlessOptionAndCommandAreHeld)
{
    makeSettings("CustomTestClick");
    auto* controller = new ViewController;
    view = new UCustomView(settings, controller, URect(0, 0, 100, 20));
    int32 shows = 0;
    // Counts the popups instead of showing them. Returning -1 chooses no entry, so the settings
    // stay unchanged.
    UMenu::setPopupRunner(
        [&](UMenu&, const UPoint&)
        {
            ++shows;
            return -1;
        });
    UController& ui = UController::instance();
    ui.setClickButtons(4);
    EXPECT_TRUE(view->onMouseDown(Veltraxon::Point(5, 5)));
    EXPECT_EQ(shows, 1);
    // With both modifiers held the same click must not pop the menu, so the count stays at 1.
    ui.setModifiers(UController::kOption | UController::kCommand);
    view->onMouseDown(Veltraxon::Point(5, 5));
    EXPECT_EQ(shows, 1) << "ordinary mouse handling";
    // The controller is one shared object, so the buttons and modifiers are set back for the tests
    // that follow.
    ui.setModifiers(0);
    ui.setClickButtons(0);
    controller->releaseRef();
}

TEST_F(CustomViewTest, TheSetupDialogMovesTheSelectedRowsUpAndHidesTheLastVisibleItem)
{
    settings = new UCustomViewSettings("CustomTestDialog", u"Custom");
    for (const char8* each : {"A", "B", "C", "D"})
    {
        auto* made = new UCustomSettingsItem(each, Veltraxon::String(each).text16(), "", 0);
        made->alternative = Veltraxon::String("CustomItem");
        settings->addItem(made);
    }
    auto* dialog = new UCustomSettingsDlgController("CustomViewSetup", settings);
    // The nodes carry the names by which the dialog decides which list to create, the visible or
    // the hidden items.
    FViewNode visibleNode(FViewNode::kView, "visibleItems", "view", URect(0, 0, 100, 100));
    FViewNode hiddenNode(FViewNode::kView, "hiddenItems", "view", URect(0, 0, 100, 100));
    UView* visible = dialog->createView("visibleItems", &visibleNode);
    UView* hidden = dialog->createView("hiddenItems", &hiddenNode);
    ASSERT_NE(visible, nullptr);
    UMatrixView* list = dialog->getVisibleList();
    EXPECT_EQ(list->getRowCount(), 4);
    list->deselectAll();
    // Rows 2 and 3 are C and D. One press moves the pair up past B, turning A, B, C, D into A, C,
    // D, B, and the selection moves along to rows 1 and 2.
    list->selectRow(2);
    list->selectRow(3);
    // The buttons are values looked up by name; editing one to 1 is what a press does.
    dialog->findValue("moveUp")->editValue(1);
    EXPECT_EQ(order(), "ACDB");
    EXPECT_TRUE(list->isRowSelected(1) && list->isRowSelected(2)) << "the moved rows stay selected";
    EXPECT_FALSE(list->isRowSelected(3));

    // Through the dialog even the last visible item can be hidden.
    list->deselectAll();
    // Hiding all four rows at once changes no places: the order stays A, C, D, B, each now hidden,
    // and all four appear in the other list.
    for (int32 row = 0; row < 4; ++row)
        list->selectRow(row);
    dialog->findValue("hideItems")->editValue(1);
    EXPECT_EQ(order(), "A-C-D-B-");
    EXPECT_EQ(dialog->getHiddenList()->getRowCount(), 4);
    visible->releaseRef();
    hidden->releaseRef();
    dialog->releaseRef();
}

TEST_F(CustomViewTest, TheDescriptionsElementsMakeTheSettings)
{
    QuivraTesting::SkinTemplate holder("CustomHolder", "size='0,0,10,10'", "");
    UIWizard::instance()->parseText(
        "<skin><customsettings name='DescribedCustom' title='Described' style='vertical sizewindow'>"
        "<customitem name='First' title='First' style='fixed'/>"
        "<customitem name='Second' title='Second' style='hidden' group='3' alternative='CustomItem'/>"
        "<customitem name='Wide' title='Wide' style='variant'/>"
        "</customsettings></skin>");
    // Gives the caller a reference, which is released below, or null for an unknown name. The
    // result is a plain CmObject, so it has to be cast before use.
    CmObject* made = UGuiDescription::getCustomSettings("DescribedCustom");
    ASSERT_NE(made, nullptr) << "the description makes settings through the custom views";
    auto* described = static_cast<UCustomViewSettings*>(made);
    // Items and variants are counted apart: "First" and "Second" make two items, and "Wide" with
    // its variant style goes to the other list.
    EXPECT_EQ(described->countItems(), 2);
    EXPECT_EQ(described->countVariants(), 1);
    // The words in the style text are joined as flags, so two words give exactly these two bits.
    EXPECT_EQ(described->getFlags(), UCustomViewSettings::kVertical | UCustomViewSettings::kSizeWindow);
    EXPECT_TRUE(described->getItem(0)->isFixed());
    EXPECT_TRUE(described->getItem(1)->isHidden());
    EXPECT_EQ(described->getItem(1)->group, 3);
    EXPECT_EQ(utf8Of(described->getItem(1)->alternative), "CustomItem");
    described->releaseRef();
    EXPECT_EQ(UGuiDescription::getCustomSettings("NoSuchSettings"), nullptr);
}

} // namespace
