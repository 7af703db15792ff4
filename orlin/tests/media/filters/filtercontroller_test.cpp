// The filter panel: the editor it makes for a method or a stored filter, the
// method switch carrying the name search into the detail search, the row
// buttons as rows come and go, the reset, the family search, and the
// notices a browser hears (the filter changed, deferred; the views changed).
// The panel's rows are built from the program skin's templates into a row
// container the GUI builder hands over, on a headless display.

#include "media/filters/filtercontroller.h"

#include "browser/browsertesting.h"
#include "filtertesting.h"

#include "media/filters/filtereditcontroller.h"
#include "media/filters/searchfiltercontroller.h"
#include "media/filters/valuematrixfiltercontroller.h"

#include "audio/media/filterdefaults.h"
#include "audio/media/mediafilter.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/strings/fstring.h"
#include "base/values/ustringlistvalue.h"
#include "gui/controls/uswitch.h"
#include "gui/layout/useparatorview.h"
#include "gui/skin/uiwizard.h"
#include "gui/views/ubaseview.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

using WzMedia::FilterController;
using WzMedia::FilterEditController;

// Row templates the editors build their rows from. SetUp loads them from the program skin and
// TearDown removes them by the same names, so a template added here is covered at both ends.
constexpr const char* kPanelRowTemplates[] = {"MultiAttributeFilter", "NameFilter", "ValueListFilter",
                                              "ValueMatrixFilter"};

// Holds one panel, a log of the change codes it sends, and at most one window built from it. A
// test usually calls buildPanel, acts through values or row buttons, lets deliver run the posted
// work, and then compares the rows, the filter's searches and the logged codes. Tests that need no
// window leave it null and work on the panel alone.
class FilterPanelTest : public BrowserTesting::BrowserDialogTest
{
protected:
    // The base set-up comes first, then the templates, since views are created from them by name.
    // The log is made last because it is constructed on the panel.
    void SetUp() override
    {
        BrowserDialogTest::SetUp();
        useProgramTemplates({std::begin(kPanelRowTemplates), std::end(kPanelRowTemplates)});
        panelTemplate = std::make_unique<QuivraTesting::SkinTemplate>(FilterTesting::kPanelTemplate,
                                                                      FilterTesting::kPanelTemplateSize,
                                                                      FilterTesting::kPanelTemplateBody);
        panel = FilterTesting::make<FilterController>("WzMedia::FilterController");
        log = new FilterTesting::ChangeLog(panel);
    }
    // Undoes the set-up in reverse: the window goes before the panel that is its controller, and
    // the log before the panel it was constructed on. The deliver call then runs what is still
    // posted while the templates exist.
    void TearDown() override
    {
        // Null when a test built no window or released it itself; such a test must clear the
        // pointer, or the reference would be given back twice.
        if (window) window->releaseRef();
        delete log;
        if (panel) panel->releaseRef();
        deliver();
        panelTemplate.reset();
        // Later tests build their editors without these rows.
        for (const char* name : kPanelRowTemplates)
            QuivraTesting::SkinTemplate::remove(name);
        BrowserDialogTest::TearDown();
    }
    // Replaces the panel within one test, in the same order as TearDown but with the templates
    // kept. It leaves window null and starts an empty log, so buildPanel can follow as in a new
    // test.
    void freshPanel()
    {
        if (window) window->releaseRef();
        window = nullptr;
        delete log;
        panel->releaseRef();
        deliver();
        panel = FilterTesting::make<FilterController>("WzMedia::FilterController");
        log = new FilterTesting::ChangeLog(panel);
    }
    // The GUI builds the panel's part; its posted set-up follows.
    void buildPanel(int32 method)
    {
        // The method is set before the view exists, so the posted set-up finds it and makes the
        // editor of that method. The checks below pin the two stages: the row container is there
        // at once, the editor after delivery.
        panel->setFilterMethod(method);
        window =
            UIWizard::instance()->createView(FilterTesting::kPanelTemplate, static_cast<IController*>(panel));
        ASSERT_NE(window, nullptr);
        ASSERT_NE(panel->getRowContainer(), nullptr) << "the builder handed the row container over";
        EXPECT_EQ(panel->getEditor(), nullptr) << "set up later, by the posted message";
        deliver();
        ASSERT_NE(panel->getEditor(), nullptr);
    }
    // Posted messages and deferred notices, as idle passes deliver them.
    static void deliver()
    {
        // Handling a message can defer a notice, and a notice can post a message in turn, so one
        // pass is not enough. Four rounds, messages first in each, let such short chains run out
        // before a test looks at the result.
        for (int i = 0; i < 4; ++i)
        {
            FMessenger::instance()->deliverMessages();
            FilterTesting::deliverNotices();
        }
    }
    // Counts since the log was last cleared. Tests clear the log after building, so that the codes
    // of the set-up are not counted with those of the step under test.
    int32 count(int32 code) const { return int32(std::count(log->codes.begin(), log->codes.end(), code)); }
    // A copy of the container's rows in their order, taken at the moment of the call. Clicks add
    // and remove rows, so call it again after each change. It needs a row container; tests that
    // have dropped theirs must not use it.
    std::vector<UView*> rows() const
    {
        std::vector<UView*> out;
        for (UView* row : panel->getRowContainer()->subViews())
            out.push_back(row);
        return out;
    }
    // A row's view has its editor as controller. The row is cast to UBaseView unchecked, so pass
    // views from the row container; the controller itself is cast by class name.
    static FilterEditController* editorOf(UView* row)
    {
        auto* view = static_cast<UBaseView*>(row);
        return static_cast<FilterEditController*>(
            CmObject::castFromUnknown(view->getController(), "WzMedia::FilterEditController"));
    }
    // Looks among the row's direct children for a switch whose value has the tag. Null means the
    // row has no such button at all, which differs from a button that exists but is hidden.
    static USwitch* button(UView* row, int32 tag)
    {
        for (UView* child : row->subViews())
            if (child->isA("USwitch") && static_cast<USwitch*>(child)->getValue()->getTag() == tag)
                return static_cast<USwitch*>(child);
        return nullptr;
    }
    // "" none, "a" append, "r" remove, "ra" both, per row.
    std::vector<std::string> shownButtons() const
    {
        // Remove is written before append, so a row with both reads "ra". A hidden button and a
        // missing one both leave their letter out; use button to tell them apart.
        std::vector<std::string> out;
        for (UView* row : rows())
        {
            std::string shown;
            USwitch* remove = button(row, FilterController::kRemoveTag);
            USwitch* append = button(row, FilterController::kAppendTag);
            if (remove && remove->isShown()) shown += "r";
            if (append && append->isShown()) shown += "a";
            out.push_back(shown);
        }
        return out;
    }
    // Pressed and released, as the switch edits its value.
    static void click(USwitch* control)
    {
        // A missing button fails the test here instead of crashing on the next line.
        ASSERT_NE(control, nullptr);
        // The action comes with the release, so both edits are needed. The value is edited
        // directly, which means a hidden button can be clicked too. Rows may have come or gone
        // when this returns, so fetch rows and buttons anew.
        control->getValue()->editValue(1);
        control->getValue()->editValue(0);
        deliver();
    }
    static void type(FilterEditController* editor, const char* name, const char16* text)
    {
        // Sets the text as one edit and delivers at once, so two calls give separate notices. To
        // see several edits gathered into one, a test has to call fromString itself.
        editor->findValue(name)->fromString(text);
        deliver();
    }
    // The panel's filter's search rows as "attributes:operator:text".
    std::vector<std::string> searches() const
    {
        // A search for "kick" with operator 5 and no attribute reads ":5:kick"; one on the file
        // name reads "FileName:5:kick". The text before the first colon is therefore empty when no
        // attribute is set.
        std::vector<std::string> out;
        auto* compound = static_cast<WzMedia::CompoundFilter*>(panel->getFilter());
        // Without a filter the condition fails at once and the list stays empty.
        for (int32 i = 0; compound && i < compound->countFilters(); ++i)
        {
            WzMedia::Filter* member = compound->getFilter(i);
            // The compound also holds members of other classes, such as the value matrix of the
            // category search; they have no search string and are passed over.
            if (!member->isA("WzMedia::MultiAttributeFilter")) continue;
            auto* search = static_cast<WzMedia::MultiAttributeFilter*>(member);
            std::string ids;
            // Several attributes are joined by commas, with none before the first: A and B give
            // "A,B".
            for (int32 a = 0; a < search->attributes.count(); ++a)
                ids += (a ? "," : "") + AttributeTesting::utf8(Veltraxon::String(
                                            *static_cast<CmString*>(search->attributes.at(a))));
            out.push_back(ids + ":" + std::to_string(search->op) + ":" +
                          AttributeTesting::utf8(search->searchString));
        }
        return out;
    }
    // Tests keep this pointer and compare it after a reset or a method switch, to see that the
    // same controller lives on and was not replaced by a new one in the same state.
    WzMedia::TypeFilterController* typeSwitches()
    {
        IController* found = panel->findSubController(WzMedia::TypeFilterController::kName);
        return static_cast<WzMedia::TypeFilterController*>(
            CmObject::castFromUnknown(found, "WzMedia::TypeFilterController"));
    }

    // Stays registered for the whole test, also across freshPanel, because each window is built
    // from it.
    std::unique_ptr<QuivraTesting::SkinTemplate> panelTemplate;
    // The fixture's own reference, given back in TearDown or freshPanel.
    FilterController* panel = nullptr;
    FilterTesting::ChangeLog* log = nullptr;
    // The test's reference to the built view. A test that releases it early sets it to null.
    UView* window = nullptr;
};

TEST_F(FilterPanelTest, TheMenuListsEveryMethodAndMethodNumbersAboveFourOrNegativeAreFour)
{
    // Pairs of the number given and the number the panel takes. 4 is the highest that stays as it
    // is; 5, 7 and -1 all end as 4.
    const std::pair<int32, int32> cases[] = {{0, 0}, {2, 2}, {4, 4}, {5, 4}, {7, 4}, {-1, 4}};
    for (const auto& [given, taken] : cases)
    {
        panel->setFilterMethod(given);
        EXPECT_EQ(panel->getFilterMethod(), taken) << given;
        EXPECT_EQ(panel->findValue("filterMethod")->getValue(), taken) << given;
    }
    // The menu's own notice finds the method unchanged: no editor is made.
    deliver();
    // No window was built, so no posted set-up has made an editor either.
    EXPECT_EQ(panel->getEditor(), nullptr);
    // The last pair, -1, left the method at 4, which has the category text.
    EXPECT_EQ(FilterTesting::text(panel->findValue("filterMethod")), "Category search");
    panel->setFilterMethod(0);
    EXPECT_EQ(FilterTesting::text(panel->findValue("filterMethod")), "Detail search");
    // The menu lists one entry per method, so its value is the method
    // number: the four category methods share one text.
    auto* menu = dynamic_cast<UStringListValue*>(panel->findValue("filterMethod"));
    ASSERT_NE(menu, nullptr);
    std::vector<std::string> entries;
    for (int32 i = 0; i < menu->count(); ++i)
    {
        Veltraxon::String entry(menu->getString(i));
        entry.toMultiByte();
        // A std::string cannot be made from a null pointer, so an entry without text becomes an
        // empty string.
        entries.push_back(entry.text8() ? entry.text8() : "");
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"Detail search", "Category search", "Category search",
                                                 "Category search", "Category search"}));
}

TEST_F(FilterPanelTest, CategorySearchWithoutFilterGetsTheCategoryEditorAndItsRows)
{
    buildPanel(1);
    EXPECT_STREQ(panel->getEditor()->className(), "WzMedia::CategoryFilterController");
    EXPECT_FALSE(panel->showsRowButtons());
    // Building the window and setting up the editor together give one notice, not one for each
    // step.
    EXPECT_EQ(count(FilterController::kViewsChanged), 1) << "the set of filter views changed";
    // The name search and the row of value columns; the type switches have
    // no row.
    std::vector<std::string> made;
    for (UView* row : rows())
        made.push_back(editorOf(row)->className());
    EXPECT_EQ(made, (std::vector<std::string>{"WzMedia::NameFilterController",
                                              "WzMedia::ValueMatrixFilterController"}));
    EXPECT_EQ(button(rows()[0], FilterController::kAppendTag), nullptr) << "category rows have no buttons";
    EXPECT_NE(typeSwitches(), nullptr);
    EXPECT_NE(panel->searchStringView(), nullptr);
    EXPECT_NE(panel->valueMatrixView(), nullptr);

    // currentFilter hands the caller a reference, given back below. The filter from getFilter, as
    // searches uses it, is not released.
    WzMedia::Filter* current = panel->currentFilter();
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(current->className(), "WzMedia::CategoryFilter");
    std::vector<std::string> members;
    auto* compound = static_cast<WzMedia::CompoundFilter*>(current);
    for (int32 i = 0; i < compound->countFilters(); ++i)
        members.push_back(compound->getFilter(i)->className());
    // Checks that the members are present without fixing their order, so another member beside
    // them does no harm.
    EXPECT_NE(std::find(members.begin(), members.end(), "WzMedia::MultiAttributeFilter"), members.end());
    EXPECT_NE(std::find(members.begin(), members.end(), "WzMedia::ValueMatrixFilter"), members.end());
    current->releaseRef();

    // An edit is a new filter, told once per event and later.
    log->codes.clear();
    // Two edits before any delivery: the panel announces one change, and the filter then holds the
    // last text, "kick", with nothing left of "ki".
    editorOf(rows()[0])->findValue("searchString")->fromString(u"ki");
    editorOf(rows()[0])->findValue("searchString")->fromString(u"kick");
    EXPECT_EQ(count(FilterController::kFilterChanged), 0) << "deferred";
    deliver();
    EXPECT_EQ(count(FilterController::kFilterChanged), 1);
    EXPECT_EQ(searches().front(), "FileName:5:kick");
}

TEST_F(FilterPanelTest, DetailSearchCarriesTheNameSearchAsOneContainsOnAnyAttribute)
{
    buildPanel(1);
    type(editorOf(rows()[0]), "searchString", u"kick");
    log->codes.clear();
    // Goes through the menu's value, as a user's choice would, and not through setFilterMethod.
    // The editor is therefore exchanged by the value's notice, during delivery.
    panel->findValue("filterMethod")->setValue(0);
    deliver();
    EXPECT_EQ(panel->getFilterMethod(), 0);
    EXPECT_STREQ(panel->getEditor()->className(), "WzMedia::AdvancedFilterController");
    EXPECT_STREQ(panel->getFilter()->className(), "WzMedia::AdvancedFilter");
    // The category search held "FileName:5:kick". Operator and text are carried over and the
    // attribute is dropped, which leaves ":5:kick".
    EXPECT_EQ(searches(), std::vector<std::string>{":5:kick"});
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(FilterTesting::text(editorOf(rows()[0])->findValue("searchString")), "kick");
    EXPECT_EQ(count(FilterController::kViewsChanged), 1);
    EXPECT_EQ(count(FilterController::kFilterChanged), 1);
    EXPECT_TRUE(panel->showsRowButtons());
    EXPECT_EQ(typeSwitches(), panel->findSubController("typeFilter")) << "the type switches moved along";

    // The defaults reach the editor of every method chosen later.
    auto* defaults = new WzMedia::FilterDefaults;
    // The panel must hold its own reference from here on, as the test gives its one back at once.
    // The pointer serves below for comparison alone.
    panel->setDefaults(defaults);
    defaults->releaseRef();
    EXPECT_NE(panel->getEditor()->getDefaults(), defaults) << "not handed to the editor there is";

    // A range row is not carried.
    auto* range = new WzMedia::AdvancedFilter;
    // A tempo search from 100 to 120, which has limits in place of a text. Operator, limits and
    // attribute are set before rebuild, and the finished search before the panel gets the filter.
    auto* tempo = new WzMedia::MultiAttributeFilter;
    tempo->op = WzMedia::MultiAttributeFilter::kRangeMode;
    tempo->lowerLimit = Variant(int64(100));
    tempo->upperLimit = Variant(int64(120));
    tempo->addAttribute("MusicalTempo");
    tempo->rebuild();
    // The search is handed to the compound and not released here; range is released once the panel
    // has it.
    range->addFilter(tempo);
    panel->setFilter(range, false);
    range->releaseRef();
    panel->findValue("filterMethod")->setValue(1);
    deliver();
    EXPECT_STREQ(panel->getEditor()->className(), "WzMedia::CategoryFilterController");
    // A carried search would show its text after the second colon, as "kick" did in the other
    // direction.
    EXPECT_EQ(searches(), std::vector<std::string>{"FileName:5:"}) << "only the empty name search";
    EXPECT_EQ(panel->getEditor()->getDefaults(), defaults);
    std::vector<FilterEditController*> matrices;
    // The value matrix editor sits below the category editor, so this shows that the defaults are
    // passed on to nested editors too.
    panel->collectSubEditorsWith(WzMedia::IValueMatrixFilterController::iid, matrices);
    ASSERT_EQ(matrices.size(), 1u);
    EXPECT_EQ(matrices.front()->getDefaults(), defaults);
}

TEST_F(FilterPanelTest, RowButtonsFollowTheRowsAndAppendStopsAtSix)
{
    buildPanel(0);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(shownButtons(), std::vector<std::string>{"a"}) << "the only row cannot be removed";
    // Appending makes the old row removable and moves the append button to the new last row, hence
    // "r" and then "ra".
    click(button(rows()[0], FilterController::kAppendTag));
    // The last row's append button lies over its remove button.
    EXPECT_EQ(shownButtons(), (std::vector<std::string>{"r", "ra"}));
    // The row's own layout places both buttons at its right edge.
    UView* second = rows()[1];
    EXPECT_EQ(button(second, FilterController::kAppendTag)->getFrameRect().left,
              second->getWidth() - FilterController::kButtonInset);
    EXPECT_EQ(button(second, FilterController::kRemoveTag)->getFrameRect().left,
              second->getWidth() - FilterController::kButtonInset);
    EXPECT_EQ(second->getFrameRect().top, rows()[0]->getFrameRect().bottom) << "stacked";

    // The append button is shown on the last row, so the loop presses that one and gains one row
    // per click, up to six.
    while (rows().size() < 6)
        click(button(rows().back(), FilterController::kAppendTag));
    // The sixth row still shows its append button; the limit lies in what the press does, not in
    // whether the button is there.
    EXPECT_EQ(shownButtons(), (std::vector<std::string>{"r", "r", "r", "r", "r", "ra"}));
    click(button(rows().back(), FilterController::kAppendTag));
    EXPECT_EQ(rows().size(), 6u) << "a seventh row is not made";

    // Pressing does nothing until the release.
    USwitch* append = button(rows().back(), FilterController::kAppendTag);
    append->getValue()->editValue(1);
    deliver();
    EXPECT_EQ(rows().size(), 6u);
    append->getValue()->editValue(0);
    deliver();
}

TEST_F(FilterPanelTest, RemovingARowRebuildsTheFilterWithoutItsConditions)
{
    buildPanel(0);
    click(button(rows()[0], FilterController::kAppendTag));
    click(button(rows()[1], FilterController::kAppendTag));
    ASSERT_EQ(rows().size(), 3u);
    // Three different texts, so that the searches left over tell which row went and whether the
    // others kept their order.
    const char16* texts[] = {u"kick", u"snare", u"hat"};
    for (int32 i = 0; i < 3; ++i)
        type(editorOf(rows()[size_t(i)]), "searchString", texts[i]);
    EXPECT_EQ(searches(), (std::vector<std::string>{":5:kick", ":5:snare", ":5:hat"}));
    log->codes.clear();

    // The remove button's value reads 0 and posts the removal on release.
    USwitch* remove = button(rows()[1], FilterController::kRemoveTag);
    EXPECT_EQ(remove->getValue()->getValue(), 0);
    // The value takes the press but does not keep it: it still reads 0, and the row count is
    // unchanged until the release has been delivered.
    remove->getValue()->editValue(1);
    EXPECT_EQ(remove->getValue()->getValue(), 0);
    EXPECT_EQ(rows().size(), 3u);
    remove->getValue()->editValue(0);
    EXPECT_EQ(rows().size(), 3u) << "delivered later";
    deliver();
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(searches(), (std::vector<std::string>{":5:kick", ":5:hat"}));
    EXPECT_EQ(count(FilterController::kFilterChanged), 1);
    EXPECT_EQ(shownButtons(), (std::vector<std::string>{"r", "ra"}));
    EXPECT_EQ(rows()[1]->getFrameRect().top, rows()[0]->getFrameRect().bottom) << "closed up";

    // With the first of two rows gone, "hat" is the only row. It loses its remove button, since a
    // panel always keeps one row.
    click(button(rows()[0], FilterController::kRemoveTag));
    EXPECT_EQ(shownButtons(), std::vector<std::string>{"a"});
    EXPECT_EQ(searches(), std::vector<std::string>{":5:hat"});
}

TEST_F(FilterPanelTest, ResetClearsSearchRowsAndNameFieldsButKeepsTheTypeSwitches)
{
    struct Case
    {
        int32 method;
        const char* editorClass;
    };
    // The reset must give the same result for both kinds of editor. Each pass starts with a new
    // panel, so neither rows nor logged codes reach the next one.
    for (const Case& each :
         {Case{0, "WzMedia::AdvancedFilterController"}, Case{1, "WzMedia::CategoryFilterController"}})
    {
        SCOPED_TRACE(each.method);
        freshPanel();
        buildPanel(each.method);
        type(editorOf(rows()[0]), "searchString", u"kick");
        WzMedia::TypeFilterController* types = typeSwitches();
        ASSERT_NE(types, nullptr);
        // One switch off and one on: a reset that set both alike would be seen in one of them.
        types->findValue("Audio")->setValue(0);
        types->findValue("Midi")->setValue(1);
        deliver();
        log->codes.clear();

        panel->findValue("resetFilter")->setValue(1);
        deliver();
        EXPECT_STREQ(panel->getEditor()->className(), each.editorClass);
        EXPECT_EQ(FilterTesting::text(editorOf(rows()[0])->findValue("searchString")), "");
        // The two methods leave different searches behind after a reset, so the check is just that
        // the typed text is in none of them.
        for (const std::string& search : searches())
            EXPECT_EQ(search.find("kick"), std::string::npos) << search;
        EXPECT_EQ(typeSwitches(), types) << "the same switches";
        EXPECT_EQ(types->findValue("Audio")->getValue(), 0);
        EXPECT_EQ(types->findValue("Midi")->getValue(), 1);
        EXPECT_EQ(count(FilterController::kViewsChanged), 1);
        EXPECT_EQ(count(FilterController::kFilterChanged), 1);
        panel->findValue("resetFilter")->setValue(0);
        deliver();
    }
}

TEST_F(FilterPanelTest, FamilySearchIsOneEqualitySearchAndTheTypesRestrictNothing)
{
    buildPanel(1);
    WzMedia::TypeFilterController* types = typeSwitches();
    // Switched on first, so that the empty type filter further down shows searchFor turning it off
    // and not a state it was in anyway.
    types->findValue("Midi")->setValue(1);
    deliver();
    log->codes.clear();

    // Unlike the menu, this call exchanges filter and editor before it returns. The views notice
    // is sent at once as well, while the filter notice waits for delivery.
    panel->searchFor("MediaFamily", Veltraxon::String(u"Drum Kit"));
    EXPECT_EQ(panel->getFilterMethod(), 0);
    EXPECT_EQ(panel->findValue("filterMethod")->getValue(), 0);
    EXPECT_STREQ(panel->getFilter()->className(), "WzMedia::AdvancedFilter");
    EXPECT_STREQ(panel->getEditor()->className(), "WzMedia::AdvancedFilterController");
    // Operator 0 asks for equality, where the typed name searches use 5, contains. The search from
    // before is replaced, not joined.
    EXPECT_EQ(searches(), std::vector<std::string>{"MediaFamily:0:Drum Kit"});
    EXPECT_EQ(count(FilterController::kViewsChanged), 1);
    EXPECT_EQ(count(FilterController::kFilterChanged), 0) << "deferred";
    deliver();
    EXPECT_EQ(count(FilterController::kFilterChanged), 1);
    EXPECT_EQ(panel->getFilterMethod(), 0) << "the menu's notice changes nothing";

    // Every switch off: an empty type filter, which lets every medium
    // through.
    EXPECT_EQ(typeSwitches(), types);
    // createFilter returns a new reference, given back below.
    WzMedia::Filter* typeFilter = types->createFilter();
    ASSERT_NE(typeFilter, nullptr);
    EXPECT_EQ(static_cast<WzMedia::TypeFilter*>(typeFilter)->types.count(), 0);
    typeFilter->releaseRef();
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(FilterTesting::text(editorOf(rows()[0])->findValue("searchString")), "Drum Kit");
}

TEST_F(FilterPanelTest, AStoredFilterChoosesItsEditorAndAForeignOneGetsTheDetailSearch)
{
    auto* stored = new WzMedia::CategoryFilter;
    // Set against the filter that follows: method 0 alone would give the detail search, so the
    // category editor can come from the filter's class alone.
    panel->setFilterMethod(0);
    panel->setFilter(stored, true);
    stored->releaseRef();
    EXPECT_STREQ(panel->getEditor()->className(), "WzMedia::CategoryFilterController")
        << "the filter's class wins";
    // Counted before any delivery: the editor is exchanged inside setFilter, and the change of the
    // filter is still waiting.
    EXPECT_EQ(count(FilterController::kViewsChanged), 1);
    EXPECT_EQ(count(FilterController::kFilterChanged), 0);
    deliver();
    // Announced once delivered. The new editor's value columns fill their
    // lists as their values come in; one that changes a column's values in a
    // later round of the delivery (a slower machine, values another test's
    // database left to read) announces the editor's filter again, rightly.
    EXPECT_GE(count(FilterController::kFilterChanged), 1);

    // The plain compound class belongs to neither of the two editors, so the panel falls back on
    // the detail search.
    auto* foreign = new WzMedia::CompoundFilter;
    panel->setFilter(foreign, false);
    foreign->releaseRef();
    EXPECT_STREQ(panel->getEditor()->className(), "WzMedia::AdvancedFilterController");
    EXPECT_EQ(panel->getEditor()->countSubEditors(), 2)
        << "the type switches and the one row it always shows";
}

TEST_F(FilterPanelTest, WithoutRowContainerEditsStillMakeFiltersAndAppendIsIgnored)
{
    buildPanel(0);
    // Kept before the panel forgets it. The window still owns the view, so the test can go on
    // reaching the row through this pointer.
    UView* container = panel->getRowContainer();
    // A view outside the container is no reason to forget it.
    UView elsewhere(URect(0, 0, 10, 10));
    FMessage unrelated("Reset State");
    unrelated.setObject("Parent", &elsewhere, 0);
    // The answer is 0 for a view that does not hold the container and 2 for the window that does;
    // the second makes the panel drop its pointer.
    EXPECT_EQ(panel->dispatchMessage(unrelated), 0);
    EXPECT_EQ(panel->getRowContainer(), container);
    FMessage reset("Reset State");
    reset.setObject("Parent", window, 0);
    EXPECT_EQ(panel->dispatchMessage(reset), 2);
    EXPECT_EQ(panel->getRowContainer(), nullptr);

    // Read from the container directly, because rows asks the panel, which no longer has one.
    FilterEditController* row = editorOf(container->getFirstSubView());
    USwitch* append = button(container->getFirstSubView(), FilterController::kAppendTag);
    click(append);
    EXPECT_EQ(container->countSubViews(), 1);
    // The editor is still joined to the panel though its container is forgotten, so an edit
    // reaches the filter as before.
    type(row, "searchString", u"kick");
    EXPECT_EQ(searches(), std::vector<std::string>{":5:kick"});
}

TEST_F(FilterPanelTest, AWindowClosedWithoutResetTakesTheRowContainerAlong)
{
    buildPanel(0);
    window->releaseRef();
    // Keeps TearDown from releasing the window a second time.
    window = nullptr;
    EXPECT_EQ(panel->getRowContainer(), nullptr);
    // What the rows did still works, without rows.
    panel->findValue("resetFilter")->setValue(1);
    deliver();
    panel->searchFor("MediaFamily", Veltraxon::String(u"Drum Kit"));
    deliver();
    // The search is read from the filter alone, as there are no rows to ask. It shows that reset
    // and family search do not depend on the container.
    EXPECT_EQ(searches(), std::vector<std::string>{"MediaFamily:0:Drum Kit"});
}

TEST_F(FilterPanelTest, TheRowsHeightMovesTheSeparatorOfTheLayoutView)
{
    // The browser's list and filter view: the panel's part above, the list
    // below, the separator third.
    panel->setFilterMethod(0);
    // Not done by buildPanel, which would deliver the posted set-up at once. Here the layout view
    // has to be in place before the first row is made.
    window =
        UIWizard::instance()->createView(FilterTesting::kPanelTemplate, static_cast<IController*>(panel));
    ASSERT_NE(window, nullptr);
    auto* layout = new UView(URect(0, 0, 440, 500));
    // One reference for the layout, which is given back after removeView, and one for TearDown.
    window->retain(); // the test's own besides the layout's
    layout->addView(window);
    auto* list = new UView(URect(0, 205, 440, 500));
    layout->addView(list);
    auto* separator = new USeparatorView(window, list, USeparatorView::kHorizontal);
    // Fills the five units between the panel's part, which ends at 200, and the list, which starts
    // at 205.
    separator->setFrameRect(URect(0, 200, 440, 205), false);
    layout->addView(separator);
    panel->setLayoutView(layout);
    deliver();
    ASSERT_EQ(rows().size(), 1u);
    const int32 rowHeight = rows()[0]->getFrameRect().getHeight();
    EXPECT_EQ(panel->getRowContainer()->getFrameRect().getHeight(), rowHeight) << "as high as its rows";
    // Taken after the first row is in, so the moves below are measured from a panel with one row.
    const int32 top = separator->getFrameRect().top;

    click(button(rows()[0], FilterController::kAppendTag));
    // The separator follows the change in the rows' height: one row more moves it down by one row
    // height, and the removal brings it back to top.
    EXPECT_EQ(separator->getFrameRect().top, top + rowHeight);
    click(button(rows()[0], FilterController::kRemoveTag));
    EXPECT_EQ(separator->getFrameRect().top, top);
    EXPECT_EQ(panel->getRowContainer()->getFrameRect().getHeight(), rowHeight);
    // Again: the second change starts from the first's height.
    click(button(rows()[0], FilterController::kAppendTag));
    click(button(rows()[1], FilterController::kAppendTag));
    // From one row to three is two row heights; the removal after it leaves two rows and so one
    // row height.
    EXPECT_EQ(separator->getFrameRect().top, top + 2 * rowHeight);
    click(button(rows()[0], FilterController::kRemoveTag));
    EXPECT_EQ(separator->getFrameRect().top, top + rowHeight);

    // The layout view going first leaves the panel nothing to move.
    layout->removeView(window);
    window->releaseRef(); // the layout's
    layout->releaseRef();
    EXPECT_EQ(panel->getLayoutView(), nullptr);
    // Two rows are left, so the first row's append button is hidden; click edits its value all the
    // same and a third row comes, with no layout to adjust.
    click(button(rows()[0], FilterController::kAppendTag));
    EXPECT_EQ(rows().size(), 3u);
}

} // namespace
