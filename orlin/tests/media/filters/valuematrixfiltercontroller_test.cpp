// The category search's row of value columns: how many columns it makes and
// which attribute each starts with, the row's layout with collapsed
// columns, a category column's selection limiting its entry column, and
// bringing a medium's category into view. The columns are built from the
// program skin's templates on a headless display.

#include "media/filters/valuematrixfiltercontroller.h"

#include "browser/browsertesting.h"
#include "filtertesting.h"
#include "statistics/statisticstesting.h"

#include "media/attributes/mediadefaults.h"
#include "media/attributes/valuelisthandler.h"
#include "media/filters/valuelistfiltercontroller.h"

#include "audio/media/fcategorytree.h"
#include "audio/media/filterdefaults.h"
#include "audio/media/pmedium.h"
#include "audio/media/valuelistfilter.h"
#include "audio/media/valuematrixfilter.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/strings/fstring.h"
#include "base/values/cmvariant.h"
#include "base/values/ustringlistvalue.h"
#include "gui/layout/urowcolumn.h"
#include "gui/views/umatrixview.h"
#include "testsupport/skintemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

using WzMedia::ValueListFilterController;
using WzMedia::ValueMatrixContainer;
using WzMedia::ValueMatrixFilterController;

// Same order as the first five columns the test without defaults expects. The test with defaults
// uses the same five ids in a different order, so it can tell the defaults' order from this one.
constexpr const char* kMatrixOffered[] = {"MusicalCategory", "MusicalInstrument", "MusicalStyle",
                                          "MusicalSubStyle", "MusicalCharacter"};

// Holds one controller per test and builds the shared state it reads: the category tree and the
// media defaults are reached through instance(), so what one test puts there would otherwise meet
// the next one. Tests call makeMatrix() first; columnAt(), columnIds() and makeContainer() go
// through `matrix` and need it set.
class ValueMatrixTest : public BrowserTesting::BrowserDialogTest
{
protected:
    void SetUp() override
    {
        BrowserDialogTest::SetUp();
        // Two categories of our own, whatever the program's vocabulary holds.
        FCategoryTree::destroy();
        UNode* root = FCategoryTree::instance().getRoot();
        // Each entry sits under one category, and the instrument test relies on that: with Strings
        // selected just Violin may remain, with Brass added Horn and Trumpet return.
        const std::pair<const char16*, std::vector<const char16*>> vocabulary[] = {
            {u"Brass", {u"Horn", u"Trumpet"}}, {u"Strings", {u"Violin"}}};
        for (const auto& [name, entries] : vocabulary)
        {
            // A node is told its parent when constructed and is still added to it by addChild();
            // both links are set here. Nothing in the test deletes the nodes, they are left to the
            // tree.
            auto* category = new CategoryNode(Veltraxon::String(name), root);
            root->addChild(category);
            for (const char16* entry : entries)
                category->addChild(new TypeNode(Veltraxon::String(entry), category));
        }
        // The pop-ups offer five of the six standard attributes: the root key
        // column has nothing to show.
        for (const char* id : kMatrixOffered)
            WzMedia::MediaDefaults::instance().addFilterAttribute(id);
        WzMedia::MediaDefaults::instance().removeFilterAttribute("MusicalRootKey");
        // Delivers what the changes above may have queued before a controller exists, so that a
        // test's change log or columns do not pick it up later.
        FilterTesting::deliverNotices();
        useProgramTemplates({"ValueListFilter", "ValueMatrixFilter"});
    }
    void TearDown() override
    {
        // Null when a test has already released its controller. The release comes before the tree
        // and the templates go away, because the controller's columns were built on both.
        if (matrix) matrix->releaseRef();
        FilterTesting::deliverNotices();
        FCategoryTree::destroy();
        // Later tests build their editors without these rows.
        for (const char* name : {"ValueListFilter", "ValueMatrixFilter"})
            QuivraTesting::SkinTemplate::remove(name);
        BrowserDialogTest::TearDown();
    }
    // Leaves a controller with its columns built. The defaults must be set before setFilter(),
    // since that call makes the columns and takes their number and order from the defaults; a null
    // filter is enough to make them. An earlier `matrix` is overwritten without being released, so
    // a test that calls this repeatedly releases the old one itself.
    ValueMatrixFilterController* makeMatrix(WzMedia::FilterDefaults* defaults = nullptr)
    {
        matrix = FilterTesting::make<ValueMatrixFilterController>("WzMedia::ValueMatrixFilterController");
        if (defaults) matrix->setDefaults(defaults);
        matrix->setFilter(nullptr);
        FilterTesting::deliverNotices();
        return matrix;
    }
    // The cast is unchecked: it relies on the matrix having value list controllers as its
    // sub-editors, and the caller keeps `at` below countSubEditors().
    ValueListFilterController* columnAt(int32 at) const
    {
        return static_cast<ValueListFilterController*>(matrix->getSubEditor(at));
    }
    // Read by position, so a column without an attribute shows up as an empty string in its place
    // instead of shortening the list.
    std::vector<std::string> columnIds() const
    {
        std::vector<std::string> ids;
        for (int32 i = 0; i < matrix->countSubEditors(); ++i)
            ids.push_back(columnAt(i)->getAttributeId());
        return ids;
    }
    // Feeds the values through the column's own handler, then delivers the notices so that the
    // rows are there when the caller reads or selects them.
    static void fill(ValueListFilterController& column, const std::vector<const char16*>& values)
    {
        for (const char16* each : values)
            column.getValueHandler()->addValuesOf(Variant(each));
        FilterTesting::deliverNotices();
    }
    // The texts as the rows show them, in row order and after limiting: a value filled in as
    // "Brass|Horn" reads "Horn" here.
    static std::vector<std::string> shownValues(ValueListFilterController& column)
    {
        std::vector<std::string> out;
        for (int32 row = 0; row < column.countValues(); ++row)
        {
            Veltraxon::String text;
            column.valueAt(row)->toString(text);
            out.push_back(AttributeTesting::utf8(text));
        }
        return out;
    }
    // The row of columns as the template builds it; held by the test.
    ValueMatrixContainer* makeContainer(int32 width, int32 height)
    {
        auto* node =
            static_cast<UView*>(matrix->createView(ValueMatrixFilterController::kContainerName, nullptr));
        EXPECT_NE(node, nullptr);
        // Setting the frame makes the container divide its width, so the spans a test reads follow
        // from this size and not from the one in the template.
        node->setFrameRect(URect(0, 0, width, height), false);
        return static_cast<ValueMatrixContainer*>(node);
    }
    // Left edge and width of each view in the row, which is the container's first subview. At
    // width 905 the list starts {0, 174}, {175, 174}.
    static std::vector<std::pair<int32, int32>> columnSpans(ValueMatrixContainer& container)
    {
        std::vector<std::pair<int32, int32>> out;
        for (UView* column : container.getFirstSubView()->subViews())
            out.emplace_back(column->getFrameRect().left, column->getFrameRect().getWidth());
        return out;
    }

    // Carries the one reference the fixture holds, given up in TearDown. A test that releases it
    // early must set it back to null, or it would be released twice.
    ValueMatrixFilterController* matrix = nullptr;
};

// An attribute that is not offered keeps its column, with an empty id and a dash, so positions do
// not shift. The second half takes the filter built from these columns through storing and
// restoring.
TEST_F(ValueMatrixTest, WithoutDefaultsSixStandardColumnsAnUnofferedOneShowsADash)
{
    makeMatrix();
    EXPECT_EQ(columnIds(), (std::vector<std::string>{"MusicalCategory", "MusicalInstrument", "MusicalStyle",
                                                     "MusicalSubStyle", "MusicalCharacter", ""}));
    EXPECT_EQ(FilterTesting::text(columnAt(0)->getAttributeList()), "Category");
    EXPECT_EQ(FilterTesting::text(columnAt(5)->getAttributeList()), "-");
    EXPECT_FALSE(columnAt(5)->hasChosenAttribute());
    {
        // Offered, the last column shows the root key.
        WzMedia::MediaDefaults::instance().addFilterAttribute("MusicalRootKey");
        FilterTesting::deliverNotices();
        // A second controller, made after the attribute became available, because the columns pick
        // their attributes when setFilter() builds them. `matrix` is left alone for the checks
        // that follow.
        auto* offered =
            FilterTesting::make<ValueMatrixFilterController>("WzMedia::ValueMatrixFilterController");
        offered->setFilter(nullptr);
        FilterTesting::deliverNotices();
        ASSERT_EQ(offered->countSubEditors(), 6);
        EXPECT_EQ(static_cast<ValueListFilterController*>(offered->getSubEditor(5))->getAttributeId(),
                  "MusicalRootKey");
        offered->releaseRef();
        // The offered attributes outlive this block, so the sixth one is withdrawn again.
        WzMedia::MediaDefaults::instance().removeFilterAttribute("MusicalRootKey");
        FilterTesting::deliverNotices();
    }
    for (int32 i = 0; i < 6; ++i)
    {
        EXPECT_EQ(columnAt(i)->getIndex(), i);
        EXPECT_EQ(columnAt(i)->getMaxCount(), 6) << "the outer columns know they are outer";
    }

    // Its filter: all columns must hold, stored as a plain compound under
    // its own name.
    WzMedia::Filter* filter = matrix->createFilter();
    // createFilter() hands over a reference, released at the end of the test. `compound` is the
    // same object under another type and has no reference of its own.
    ASSERT_NE(filter, nullptr);
    EXPECT_STREQ(filter->className(), "WzMedia::ValueMatrixFilter");
    auto* compound = static_cast<WzMedia::CompoundFilter*>(filter);
    EXPECT_EQ(compound->type, WzMedia::CompoundFilter::kAllOf);
    // The dash column contributes a filter as well: six filters, although just five columns have
    // an attribute.
    EXPECT_EQ(compound->countFilters(), 6);
    EXPECT_TRUE(compound->getFilter(0)->isA("WzMedia::ValueListFilter"));
    FAttributes stored;
    ASSERT_TRUE(filter->storeAttributes(stored));
    auto* restored = FilterTesting::make<WzMedia::ValueMatrixFilter>("WzMedia::ValueMatrixFilter");
    // Checked before restoreAttributes(), so the type can only come from construction by name, not
    // from the stored attributes.
    EXPECT_EQ(restored->type, WzMedia::CompoundFilter::kAllOf) << "made by name it requires all";
    ASSERT_TRUE(restored->restoreAttributes(stored));
    EXPECT_EQ(restored->countFilters(), 6);
    restored->releaseRef();
    filter->releaseRef();
}

TEST_F(ValueMatrixTest, DefaultsCategoriesGiveTheirNumberOfColumnsInTheirOrder)
{
    const std::vector<const char*> order = {"MusicalStyle", "MusicalCharacter", "MusicalCategory",
                                            "MusicalSubStyle", "MusicalInstrument"};
    auto* ids = new CmArray(0, 5);
    ids->ownership = 1;
    // The strings are passed on with the reference they were created with and are not released
    // here, unlike `rock` further down, which is released once it has been added.
    for (const char* id : order)
        ids->add(new CmString(id));
    auto* defaults = new WzMedia::FilterDefaults;
    defaults->setCategories(ids);
    ids->releaseRef();
    makeMatrix(defaults);
    // Released only after makeMatrix() has built the columns from it.
    defaults->releaseRef();
    EXPECT_EQ(columnIds(), std::vector<std::string>(order.begin(), order.end()));
    // The count the columns are told follows the defaults, five here, and not the standard six.
    EXPECT_EQ(columnAt(4)->getMaxCount(), 5);

    // A stored filter's columns come back as stored, and a second showing
    // makes no more columns.
    auto* stored = new WzMedia::ValueMatrixFilter;
    auto* styles = new WzMedia::ValueListFilter;
    styles->attribId.assign("MusicalStyle");
    auto* rock = new CmVariant(u"Rock");
    styles->addValue(rock);
    rock->releaseRef();
    stored->addFilter(styles);
    EXPECT_TRUE(matrix->setFilter(stored));
    stored->releaseRef();
    // The stored filter holds a single entry, yet the five columns stay: setting a filter on a
    // built matrix fills existing columns instead of matching their number to it.
    EXPECT_EQ(matrix->countSubEditors(), 5);
    EXPECT_EQ(columnAt(0)->getAttributeId(), "MusicalStyle");
    // This column was never filled, so there is no row "Rock" to select yet and the value is kept
    // as pending.
    EXPECT_EQ(columnAt(0)->getPendingValues().count(), 1) << "the value waits for the column's list";

    // A filter of another kind is not this editor's.
    auto* other = new WzMedia::CategoryFilter;
    EXPECT_FALSE(matrix->setFilter(other));
    other->releaseRef();
}

// Each open column gets (width - gaps - 30 per strip) / open columns, rounded down, with the
// remainder left unused. With strips alone there is no open column to divide by: at 400 the row
// takes 6 x 30 + 5 = 185 and the rest stays empty.
TEST_F(ValueMatrixTest, CollapsedColumnsAreStripsAndTheOthersShareTheRest)
{
    // 6 columns with 1 pixel between them; the root key column is a strip.
    struct Case
    {
        int32 width;
        std::vector<int32> dashed; // columns set to "-" besides the root key
        // Expected widths from left to right; the left edges are worked out from them below.
        std::vector<int32> widths;
    };
    const Case cases[] = {
        // 905 - 5 = 900; 900 - 30 = 870 over 5.
        {905, {}, {174, 174, 174, 174, 174, 30}},
        // 607 - 5 - 2 x 30 = 542 over 4 is 135, 2 pixels left free.
        {607, {1}, {135, 30, 135, 135, 135, 30}},
        // Every column a strip: nothing is divided.
        {400, {0, 1, 2, 3, 4}, {30, 30, 30, 30, 30, 30}},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.width);
        makeMatrix();
        // Entry 0 of the attribute list is the dash. It is chosen before the container exists, so
        // the row is built with the strips already in place; changing a shown row is tested
        // separately.
        for (int32 at : each.dashed)
            columnAt(at)->getAttributeList()->setValue(0);
        FilterTesting::deliverNotices();
        ValueMatrixContainer* container = makeContainer(each.width, 240);
        std::vector<std::pair<int32, int32>> expected;
        int32 left = 0;
        for (int32 width : each.widths)
        {
            expected.emplace_back(left, width);
            // The 1 is the gap. For 905 the edges come to 0, 175, 350, 525, 700 and 875, and the
            // last strip ends at 875 + 30 = 905.
            left += width + 1;
        }
        EXPECT_EQ(columnSpans(*container), expected);
        for (UView* column : container->getFirstSubView()->subViews())
            EXPECT_EQ(column->getFrameRect().getHeight(), 240);
        container->releaseRef();
        matrix->releaseRef();
        // The next round assigns a new controller, but after the last one TearDown would release
        // this pointer again if it were not cleared.
        matrix = nullptr;
    }
}

TEST_F(ValueMatrixTest, OtherViewsInTheRowKeepTheirWidth)
{
    makeMatrix();
    ValueMatrixContainer* container = makeContainer(905, 240);
    auto* row = static_cast<URowColumn*>(container->getFirstSubView());
    row->addView(new UView(URect(0, 0, 49, 20)));
    // The new size makes the container divide again, now with a seventh view in the row and
    // therefore six gaps.
    container->setFrameRect(URect(0, 0, 1001, 300), false);
    // 1001 - 6 gaps - 49 - 30 = 916 over 5 is 183, 1 pixel left free.
    std::vector<std::pair<int32, int32>> expected;
    int32 left = 0;
    for (int32 width : {183, 183, 183, 183, 183, 30, 49})
    {
        expected.emplace_back(left, width);
        left += width + 1;
    }
    EXPECT_EQ(columnSpans(*container), expected);
    // 5 x 183 + 30 + 49 + 6 gaps = 1000, one less than the container's 1001.
    EXPECT_EQ(row->getFrameRect(), URect(0, 0, 1000, 300))
        << "the row spans its columns; the pixel stays free";
    EXPECT_EQ(row->getSubView(6)->getFrameRect().getHeight(), 20) << "its height too is its own";
    container->releaseRef();
}

TEST_F(ValueMatrixTest, ChoosingADashLaterCollapsesTheColumnInTheShownRow)
{
    makeMatrix();
    ValueMatrixContainer* container = makeContainer(905, 240);
    ASSERT_EQ(columnSpans(*container)[2].second, 174);
    // Starts logging after the columns are built, so that just the changes made from here on are
    // counted.
    FilterTesting::ChangeLog log(matrix);
    columnAt(2)->getAttributeList()->fromString(u"-");
    FilterTesting::deliverNotices();
    // No frame was set in between: the chosen dash alone has to make the shown row divide again.
    EXPECT_EQ(columnSpans(*container)[2].second, 30);
    // The column's attribute is part of the filter: the panel hears it changed.
    EXPECT_GE(std::count(log.codes.begin(), log.codes.end(), 1), 1);
    // Two strips now, so 840 pixels over 4 columns: the open ones grow from 174 to 210.
    EXPECT_EQ(columnSpans(*container)[0].second, (900 - 60) / 4);
    // And back.
    columnAt(2)->getAttributeList()->fromString(u"Style");
    FilterTesting::deliverNotices();
    EXPECT_EQ(columnSpans(*container)[2].second, 174);
    EXPECT_EQ(matrix->countSubEditors(), 6) << "refreshed values remove no column";

    EXPECT_EQ(container->getFirstColumn(), container->getFirstSubView()->getFirstSubView());
    // Not the column's outer view as getFirstColumn() gives it, but the matrix client inside its
    // value view.
    UView* list = matrix->firstColumnView();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list, columnAt(0)->getValueView()->getMatrixClient());

    // The GUI resetting a view that holds the row: the editor forgets it.
    UView outer(URect(0, 0, 905, 240));
    outer.addView(container);
    FMessage reset("Reset State");
    // The message names the outer view, not the container, so the editor has to recognise that its
    // row lies inside it.
    reset.setObject("Parent", &outer, 0);
    EXPECT_EQ(matrix->dispatchMessage(reset), 2);
    EXPECT_EQ(matrix->getContainer(), nullptr);
    EXPECT_EQ(matrix->firstColumnView(), nullptr);
    // `outer` lives on the stack and is destroyed at the end of the test, so the container is
    // taken out first and then released through the test's own reference.
    outer.removeView(container);
    container->releaseRef();
}

TEST_F(ValueMatrixTest, ARowGoingFirstIsForgotten)
{
    makeMatrix();
    ValueMatrixContainer* container = makeContainer(905, 240);
    EXPECT_EQ(matrix->getContainer(), container);
    container->releaseRef();
    // The test's release ends the row, so the editor's pointer does not keep it alive and has to
    // be cleared when the row goes.
    EXPECT_EQ(matrix->getContainer(), nullptr);
    EXPECT_EQ(matrix->firstColumnView(), nullptr);
    WzMedia::PMedium* medium =
        StatisticsTesting::medium("/m/a.wav", {{"MusicalCategory", Variant(u"Brass")}});
    // No expectation follows; the call just has to return with neither a container nor a column
    // view present.
    matrix->focusValueOf(medium->getInfo()); // nothing to show it in
    medium->release();
}

TEST_F(ValueMatrixTest, SelectedCategoriesLimitTheInstrumentColumn)
{
    makeMatrix();
    ValueMatrixContainer* container = makeContainer(905, 240);
    ValueListFilterController* categories = columnAt(0);
    ValueListFilterController* instruments = columnAt(1);
    fill(*categories, {u"Brass", u"Strings"});
    // The part before the bar names the category and is what the limiting goes by; the rows show
    // the part after it.
    fill(*instruments, {u"Brass|Horn", u"Brass|Trumpet", u"Strings|Violin"});
    ASSERT_EQ(shownValues(*instruments), (std::vector<std::string>{"Horn", "Trumpet", "Violin"}));
    FilterTesting::ChangeLog log(matrix);

    categories->getValueView()->selectRow(1); // Strings
    FilterTesting::deliverNotices();
    EXPECT_EQ(shownValues(*instruments), std::vector<std::string>{"Violin"});
    // Exactly one: limiting the instrument column as a consequence must not be reported as a
    // second change.
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), 1), 1) << "the filter changed";

    // selectRow() adds to the selection, so Strings stays selected and both categories count.
    categories->getValueView()->selectRow(0); // and Brass
    FilterTesting::deliverNotices();
    EXPECT_EQ(shownValues(*instruments), (std::vector<std::string>{"Horn", "Trumpet", "Violin"}));

    categories->getValueView()->deselectRow(0);
    categories->getValueView()->deselectRow(1);
    FilterTesting::deliverNotices();
    EXPECT_EQ(shownValues(*instruments), (std::vector<std::string>{"Horn", "Trumpet", "Violin"}))
        << "nothing selected shows every entry";
    EXPECT_EQ(matrix->countSubEditors(), 6);

    // A selection in a column without entry column changes the filter too.
    log.codes.clear();
    instruments->getValueView()->selectRow(0);
    FilterTesting::deliverNotices();
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), 1), 1);
    // Limiting runs one way: choosing an instrument leaves the category column's rows as they
    // were.
    EXPECT_EQ(shownValues(*categories), (std::vector<std::string>{"Brass", "Strings"}));
    container->releaseRef();
}

TEST_F(ValueMatrixTest, FocusValueOfMakesTheCategoryCurrentWithoutSelectingIt)
{
    makeMatrix();
    ValueMatrixContainer* container = makeContainer(905, 240);
    ValueListFilterController* categories = columnAt(0);
    std::vector<std::u16string> names;
    // The letter counts tens and the digit units, so alphabetical order equals creation order:
    // number 30 is "Category D0" and lands in row 30.
    for (int32 i = 0; i < 40; ++i)
        names.push_back(u"Category " + std::u16string(1, char16(u'A' + i / 10)) + char16(u'0' + i % 10));
    std::vector<const char16*> values;
    // Pointers are taken only once `names` is complete, because a growing vector moves its strings
    // and would leave earlier pointers dangling.
    for (const std::u16string& each : names)
        values.push_back(each.c_str());
    fill(*categories, values);
    UMatrixView* view = categories->getValueView();
    ASSERT_EQ(view->getRowCount(), 40);
    const int32 before = view->getScrollValue(true)->getValue();
    // Empties the record of dirty rows, so that the later call returns just what focusing caused.
    view->takeDirtyRows();

    void* face = nullptr;
    // Called through the interface this time. The query adds a reference, which
    // matrixFace->release() gives back at the end.
    ASSERT_EQ(matrix->queryInterface(WzMedia::IValueMatrixFilterController::iid, &face),
              Veltraxon::kResultOk);
    auto* matrixFace = static_cast<WzMedia::IValueMatrixFilterController*>(face);
    WzMedia::PMedium* medium =
        StatisticsTesting::medium("/m/a.wav", {{"MusicalCategory", Variant(names[30].c_str())}});
    matrixFace->focusValueOf(medium->getInfo());
    EXPECT_EQ(view->getFocusRow(), 30);
    EXPECT_EQ(view->firstSelectedRow(), -1) << "current, not selected";
    EXPECT_GT(view->getScrollValue(true)->getValue(), before) << "scrolled down to it";
    const std::vector<int32> redrawn = view->takeDirtyRows();
    EXPECT_NE(std::find(redrawn.begin(), redrawn.end(), 30), redrawn.end()) << "drawn as current";

    // The column keeps the value: when it selects again (new values), the
    // row becomes current again.
    view->setFocusRow(0);
    categories->applySelection();
    EXPECT_EQ(view->getFocusRow(), 30);
    EXPECT_EQ(view->firstSelectedRow(), -1);

    // A medium without a category changes nothing.
    WzMedia::PMedium* bare = StatisticsTesting::medium("/m/b.wav", {});
    matrixFace->focusValueOf(bare->getInfo());
    // Still 30: a missing category neither clears the current row nor moves it to the top.
    EXPECT_EQ(view->getFocusRow(), 30);
    bare->release();
    medium->release();
    matrixFace->release();
    container->releaseRef();
}

} // namespace
