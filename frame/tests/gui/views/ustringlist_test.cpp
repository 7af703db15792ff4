/*
 * Checks the string lists, the list box and the string list panel: how rows, selection and sort
 * order follow the entries, how frame and column sizes come about, and how a pick travels to a
 * value and back. Tests of plain list state build the list on the stack, while those that draw,
 * size a column or follow a value add a heap object to the fixture's window. The scheme's row
 * height is shared by all lists, so the test that changes it puts it back.
 */
#include "gui/views/ustringlist.h"

#include "base/notify/fhostclasses.h"
#include "base/strings/utranslator.h"
#include "gui/graphics/udibitmap.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "testsupport/translationtesting.h"

#include "scrolltesting.h"

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

// Copies the characters into a standard string, so that EXPECT_EQ compares contents.
std::u16string text(const Veltraxon::String& s)
{
    return std::u16string(s.text16());
}

class StringListTest : public ScrollTesting::ScrollFixture
{
};

TEST_F(StringListTest, TheSelectionStartsEmptyAndStaysWithinTheEntries)
{
    UStringList list(Rect(0, 0, 200, 200), 0);
    EXPECT_EQ(list.getSelection(), -1);
    for (const char16* t : {u"one", u"two", u"three"})
        list.addString(t);
    const struct
    {
        // An index past the end lands on the last entry, 7 becoming 2 in a list of three, and a
        // negative one clears the selection to -1.
        int32 set, got;
    } cases[] = {{1, 1}, {7, 2}, {-5, -1}, {0, 0}};
    for (const auto& c : cases)
    {
        list.setSelection(c.set);
        EXPECT_EQ(list.getSelection(), c.got) << c.set;
    }
    list.selectRow(2);
    EXPECT_EQ(list.getSelection(), 2);
    list.removeAt(2);
    // Removing the selected entry clears the selection; it doesn't pass to a neighbour.
    EXPECT_EQ(list.getSelection(), -1);
    // Selects again so that removeAll has a selection to clear.
    list.setSelection(1);
    list.removeAll();
    EXPECT_EQ(list.getSelection(), -1);
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(list.getRowCount(), 0);
}

TEST_F(StringListTest, InsertingPastTheEndDoesNothing)
{
    UStringList list(Rect(0, 0, 200, 200), 0);
    list.addString(u"a");
    EXPECT_FALSE(list.insertString(5, u"x"));
    EXPECT_EQ(list.getCount(), 1);
    // An index equal to the count is still valid and appends. With the insertion at 0 after it,
    // the order becomes c, a, b.
    EXPECT_TRUE(list.insertString(1, u"b"));
    EXPECT_TRUE(list.insertString(0, u"c"));
    EXPECT_EQ(text(list.getString(0)), u"c");
    EXPECT_EQ(text(list.getString(2)), u"b");
    EXPECT_TRUE(list.getString(9).isEmpty());
    EXPECT_EQ(list.getRowCount(), 3);
}

TEST_F(StringListTest, TheFrameIsCutToWholeRowsEvenWithoutARowHeight)
{
    UScheme* scheme = UScheme::getDefault();
    const int32 before = scheme->getMetric(UScheme::kListRowHeight);
    for (int32 height : {16, 0})
    {
        // Set before the list is built, because the frame is expected to be cut already when the
        // constructor returns.
        scheme->setMetric(UScheme::kListRowHeight, height);
        UStringList list(Rect(0, 0, 100, 105), 0);
        // A height of 0 counts as 1, which also keeps the remainder below from dividing by zero.
        // With 16 the frame is 105 - 9 = 96, six whole rows; with 1 it stays 105.
        const int32 row = std::max(height, 1);
        EXPECT_EQ(list.getFrameRect().getHeight(), 105 - 105 % row) << height;
        EXPECT_EQ(list.getRowHeight(), row);
    }
    // The EXPECT checks above don't leave the function when they fail, so the old height is
    // restored even then.
    scheme->setMetric(UScheme::kListRowHeight, before);
}

TEST_F(StringListTest, ATranslatedListSortsByTranslationAndAnswersKeys)
{
    QuivraTesting::ScopedTranslation translation;
    UTranslator* translator = translation.get();
    ASSERT_NE(translator, nullptr);
    // The translations sort opposite to their keys: Apple comes before Zebra, so b must precede a.
    // An order by key would give a first.
    translation.add(u"b", u"Apple");
    translation.add(u"a", u"Zebra");
    UStringList list(Rect(0, 0, 200, 200), 0, UStringList::kTranslated);
    list.addStringSorted(u"a");
    list.addStringSorted(u"b");
    EXPECT_EQ(text(list.getString(0)), u"b");
    EXPECT_EQ(text(list.getString(1)), u"a");
}

TEST_F(StringListTest, KeysStayWithTheirEntriesAcrossRemovalsAndReadds)
{
    UStringListWithTranslation list(Rect(0, 0, 200, 200), 0);
    list.addString(u"Gamma", false, u"g");
    list.addString(u"Alpha", false, u"a");
    list.addString(u"Beta", false, u"b");
    // The second argument picks the text with true and the key with false. Entries are sorted as
    // they are added, so Gamma, Alpha, Beta become Alpha, Beta, Gamma and the keys must follow as
    // a, b, g.
    EXPECT_EQ(std::u16string(list.getString(0, true)), u"Alpha");
    EXPECT_EQ(std::u16string(list.getString(0, false)), u"a");
    EXPECT_EQ(std::u16string(list.getString(2, false)), u"g");
    list.removeAt(0);
    EXPECT_EQ(std::u16string(list.getString(0, false)), u"b");
    list.removeAll();
    // Added in unsorted order after the list was emptied, so a key left over from the first round
    // or not moved along with its text would show up here.
    list.addString(u"Delta", false, u"d");
    list.addString(u"Beta", false, u"b");
    EXPECT_EQ(std::u16string(list.getString(1, false)), u"d");
    EXPECT_EQ(std::u16string(list.getString(0, false)), u"b");
    // Out of range gives a null pointer, so it is compared directly; building a std::u16string
    // from null is undefined.
    EXPECT_EQ(list.getString(5, false), nullptr);
}

TEST_F(StringListTest, TheColumnWidensOnlyWithAHorizontalBar)
{
    // Both lists get the same long entry. Without the bar the column keeps the list's width of
    // 100; with it the column grows past that.
    for (uint64 style : {uint64(0), uint64(UScrollView::kHorizontalBar)})
    {
        auto* list = new UStringList(Rect(0, 0, 100, 100), style, 0, u"Name");
        window->addView(list);
        ASSERT_NE(list->getColumnList(), nullptr);
        list->addString(u"A rather long entry that is wider than a hundred pixels");
        const int32 width = list->getColumnList()->totalVisibleWidth();
        if (style)
            EXPECT_GT(width, 100);
        else
            EXPECT_EQ(width, 100);
    }
}

TEST_F(StringListTest, ASeparatorEntryDrawsALineNotItsText)
{
    auto* list = new UStringList(Rect(0, 0, 120, 64), 0);
    window->addView(list);
    list->addString(u"~-~");
    list->addString(u"Text");
    UDIBitmap* image = list->createSnapshot(false, 1, 1);
    ASSERT_NE(image, nullptr);
    const int32 row = list->getRowHeight();
    // The alpha test matters: a fully transparent pixel may have zero in its colour bytes as well
    // and would otherwise pass for a dark one.
    auto dark = [&](int32 x, int32 y)
    {
        const uint8* p = image->getPixel(x, y);
        // Alpha first, then red, green and blue.
        return p[0] != 0 && p[1] < 0x80 && p[2] < 0x80 && p[3] < 0x80;
    };
    // The line across the first row's middle, from edge to edge.
    EXPECT_TRUE(dark(2, row / 2));
    // Near the right edge of the 120 wide list, too far across for three characters of text
    // starting at the left.
    EXPECT_TRUE(dark(110, row / 2));
    // Three pixels higher must be light, which tells a thin line from a filled row.
    EXPECT_FALSE(dark(110, row / 2 - 3));
    image->releaseRef();
}

TEST_F(StringListTest, AListBoxShowsTheRangeAndAPickSetsTheValueWithoutAFullRedraw)
{
    auto* value = new UIntValue(3, 7);
    // The redraw counts are read straight after each change with no event loop in between, so the
    // value has to notify at once.
    value->setImmediateNotify(true);
    auto* box = new UListBox(URect(0, 0, 150, 120), 0, nullptr, value);
    window->addView(box);
    UMatrixView* view = box->getMatrixView();
    ASSERT_NE(view, nullptr);
    // The range 3 to 7 includes both ends, giving five rows. A row stands for the minimum plus its
    // index: row 2 is 5, and the value 4 is row 1.
    EXPECT_EQ(view->getRowCount(), 5);
    const int32 before = box->getFullRedraws();
    ASSERT_NE(view->getDefinition(), nullptr);
    EXPECT_TRUE(view->getDefinition()->onSelectRow(2));
    EXPECT_EQ(value->getValue(), 5);
    // A pick in the box changes the value without a full redraw, whereas the same kind of change
    // made from outside costs exactly one.
    EXPECT_EQ(box->getFullRedraws(), before);
    EXPECT_EQ(view->getFirstSelectedRow(), 2);
    // From outside the value redraws the box.
    value->setValue(4);
    EXPECT_EQ(box->getFullRedraws(), before + 1);
    EXPECT_EQ(view->getFirstSelectedRow(), 1);
    value->releaseRef();
}

TEST_F(StringListTest, ThePanelComesThroughTheHostClassesAndOpensOnce)
{
    // Runs first so that the panel's class is registered when getInstance looks for it.
    FHostClasses::runRegistrars();
    Veltraxon::FUnknown* made = FHostClasses::getInstance(Veltraxon::IStringListPanel::iid);
    ASSERT_NE(made, nullptr);
    Veltraxon::IStringListPanel* panel = nullptr;
    ASSERT_EQ(made->queryInterface(Veltraxon::IStringListPanel::iid, reinterpret_cast<void**>(&panel)),
              Veltraxon::kResultOk);
    // A successful queryInterface hands out a reference of its own, so the panel stays alive
    // through the second pointer.
    made->release();
    EXPECT_EQ(panel->show(true), UStringListPanel::kNotOpened);
    EXPECT_EQ(panel->addString(u"x"), UStringListPanel::kNotOpened);
    EXPECT_EQ(panel->removeAll(), UStringListPanel::kNotOpened);
    // Before opening, the other calls answer kNotOpened, but the count is plainly 0, so a caller
    // can't tell an unopened panel from an empty one by it.
    EXPECT_EQ(panel->getCount(), 0);
    EXPECT_EQ(panel->open(u"Report"), Veltraxon::kResultOk);
    EXPECT_EQ(panel->open(u"Report"), UStringListPanel::kAlreadyDone);
    EXPECT_EQ(panel->addString(u"one"), Veltraxon::kResultOk);
    EXPECT_EQ(panel->getCount(), 1);
    // The window and list are reached through the concrete class; the cast holds only while the
    // registered class is UStringListPanel.
    auto* object = static_cast<UStringListPanel*>(panel);
    ASSERT_NE(object->getWindow(), nullptr);
    EXPECT_EQ(object->getWindow()->getFrameRect().getWidth(), 500);
    // Requires each of the bits in 0xD2 and leaves the other style bits open.
    EXPECT_EQ(object->getWindow()->getStyle() & 0xD2, 0xD2);
    EXPECT_EQ(object->getList()->getListStyle(), 0);
    // The qualified call reads the style of the matrix view base even if a derived class has its
    // own getStyle; it is separate from the list style, which is 0.
    EXPECT_EQ(object->getList()->UMatrixView::getStyle(), 19u);
    EXPECT_EQ(panel->removeAll(), Veltraxon::kResultOk);
    EXPECT_EQ(panel->getCount(), 0);
    panel->release();
}

} // namespace
