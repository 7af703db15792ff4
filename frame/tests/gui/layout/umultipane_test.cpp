/*
 * Checks how two kinds of tabbed container choose, size and hit-test their tabs. A fixture puts
 * titled panes into a window, and the tests then feed keys, clicks and removals straight into the
 * containers' methods. Expected tab widths come from the same title measurement instead of fixed
 * pixel numbers, so they follow the font in use. A bound integer value plays two parts: its
 * maximum grows with the panes, and its number can choose the pane shown on attaching.
 */
#include "gui/layout/umultipane.h"
#include "gui/layout/utabview.h"

#include "base/values/uvalue.h"
#include "gui/commands/ukeycode.h"

#include "../views/scrolltesting.h"

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

class TabsTest : public ScrollTesting::ScrollFixture
{
protected:
    UView* titled(const char16* title) { return new UView(Rect(0, 0, 100, 60), title); }
    UMultiPane* addPane(int32 style, int32 width, std::vector<const char16*> titles)
    {
        auto* pane = new UMultiPane(Rect(0, 0, width, 150), style);
        window->addView(pane);
        for (const char16* title : titles)
            pane->addView(titled(title));
        return pane;
    }
    int32 widest(std::vector<const char16*> titles)
    {
        int32 w = 0;
        for (const char16* t : titles)
            w = std::max(w, UTabTitles::measure(t, true));
        return w;
    }
};

// With three panes the index goes 0, 1, 2 and back to 0 in three presses, and adding Shift steps
// from 0 back to 2. Without the command modifier the same key is reported as unhandled.
TEST_F(TabsTest, ThePanesSwitchByCommandTabBothWays)
{
    UMultiPane* pane = addPane(UMultiPane::kTabsBottom, 300, {u"A", u"B", u"C"});
    EXPECT_EQ(pane->getActivePane(), 0);
    EXPECT_EQ(pane->getFirstSubView(), pane->getPane(0));
    EXPECT_EQ(pane->countSubViews(), 1);
    EXPECT_TRUE(pane->onKeyDown(UKeyCode(0, 2, UKeyCode::kCommand)));
    EXPECT_EQ(pane->getActivePane(), 1);
    EXPECT_TRUE(pane->onKeyDown(UKeyCode(0, 2, UKeyCode::kCommand)));
    EXPECT_TRUE(pane->onKeyDown(UKeyCode(0, 2, UKeyCode::kCommand)));
    EXPECT_EQ(pane->getActivePane(), 0);
    EXPECT_TRUE(pane->onKeyDown(UKeyCode(0, 2, UKeyCode::kCommand | UKeyCode::kShift)));
    EXPECT_EQ(pane->getActivePane(), 2);
    EXPECT_FALSE(pane->onKeyDown(UKeyCode(0, 2, 0)));

    // Without panes the key is left alone.
    auto* empty = new UMultiPane(Rect(0, 0, 100, 100), 0);
    window->addView(empty);
    EXPECT_FALSE(empty->onKeyDown(UKeyCode(0, 2, UKeyCode::kCommand)));
}

// The value is bound before the panes arrive: its range of 0..1 has to grow to 0..3 for four
// panes, while its setting of 1 survives and picks the pane.
TEST_F(TabsTest, RespectingTheValueShowsNothingUntilAttachedAndItsMaximumGrows)
{
    auto* value = new UIntValue(0, 1);
    value->setValue(1);
    auto* pane = new UMultiPane(Rect(0, 0, 300, 150), UMultiPane::kRespectValue);
    pane->setValue(value);
    for (const char16* title : {u"A", u"B", u"C", u"D"})
        pane->addView(titled(title));
    EXPECT_EQ(pane->countSubViews(), 0);
    EXPECT_EQ(value->getMax(), 3);
    window->addView(pane);
    pane->attached(window);
    EXPECT_EQ(pane->getActivePane(), 1);
    EXPECT_EQ(pane->getFirstSubView(), pane->getPane(1));
    // A disabled value swallows clicks.
    value->setEnabled(false);
    const URect& area = pane->getTabArea();
    // The tab area is given in the coordinates of the size rect, but onMouseDown() counts from the
    // view's own corner, so the origin is subtracted. The point lies in the first tab, so an
    // enabled value would have let pane 0 come up.
    EXPECT_TRUE(pane->onMouseDown(
        Point(area.left + 2 - pane->getSizeRect().left, area.top + 2 - pane->getSizeRect().top)));
    EXPECT_EQ(pane->getActivePane(), 1);
    value->releaseRef();
}

TEST_F(TabsTest, TabsAreTheWidestTitlePlus18OrAShareOfTheWidth)
{
    const std::vector<const char16*> titles{u"Inserts", u"Sends", u"Equalizer"};
    const int32 w = widest(titles);
    UMultiPane* wide = addPane(UMultiPane::kTabsBottom, 1000, titles);
    EXPECT_EQ(wide->getTabWidth(), w + 18);
    // One pixel less than three full tabs need, so each gets a third by integer division: with w =
    // 60 that is 233 / 3 = 77 instead of 78.
    UMultiPane* narrow = addPane(UMultiPane::kTabsBottom, 3 * (w + 18) - 1, titles);
    EXPECT_EQ(narrow->getTabWidth(), (3 * (w + 18) - 1) / 3);
    UMultiPane* fixed = new UMultiPane(Rect(0, 0, 1000, 150), 0);
    // A width set by hand wins over measuring, even when it is set before the first pane exists.
    fixed->setTabWidth(90);
    window->addView(fixed);
    fixed->addView(titled(u"x"));
    EXPECT_EQ(fixed->getTabWidth(), 90);
}

TEST_F(TabsTest, RemovingThePaneOnShowShowsTheFirstAndClicksPickTabs)
{
    UMultiPane* pane = addPane(UMultiPane::kTabsBottom, 400, {u"A", u"B", u"C"});
    const URect area = pane->getTabArea();
    const int32 tab = pane->getTabWidth();
    const Point origin(pane->getSizeRect().left, pane->getSizeRect().top);
    auto click = [&](int32 x) { return pane->onMouseDown(Point(x - origin.x, area.top + 2 - origin.y)); };
    // One pixel beyond two tab widths is just inside the third tab; one beyond three is past the
    // last tab and stays unhandled.
    EXPECT_TRUE(click(area.left + 2 * tab + 1));
    EXPECT_EQ(pane->getActivePane(), 2);
    EXPECT_FALSE(click(area.left + 3 * tab + 1));
    UView* shown = pane->getPane(2);
    // The result is false although the pane does go: two are left and pane 0 has taken over. The
    // removed view's reference is then the test's to release.
    EXPECT_FALSE(pane->removeView(shown));
    EXPECT_EQ(pane->getActivePane(), 0);
    EXPECT_EQ(pane->countPanes(), 2);
    shown->releaseRef();
}

// The first width just holds three full tabs. The second is 20 short, which costs each tab 7: with
// w = 60, 214 / 3 = 71 instead of 78.
TEST_F(TabsTest, TheTabViewSharesItsWidthAndFollowsTheValue)
{
    const std::vector<const char16*> titles{u"Track", u"Mixer Inspector", u"Notes"};
    const int32 w = widest(titles);
    for (int32 width : {3 * (w + 18), 3 * (w + 18) - 20})
    {
        auto* tabs = new UTabView(Rect(0, 0, width, 30), 0);
        window->addView(tabs);
        for (const char16* title : titles)
            tabs->addView(titled(title));
        EXPECT_EQ(tabs->getTabWidth(), std::min(w + 18, width / 3)) << width;
        EXPECT_EQ(tabs->getActivePane(), 0);
        // Right of the last tab: not handled.
        EXPECT_FALSE(tabs->onMouseDown(Point(3 * tabs->getTabWidth() + 1, 5)));
        EXPECT_TRUE(tabs->onMouseDown(Point(tabs->getTabWidth() + 1, 5)));
        EXPECT_EQ(tabs->getActivePane(), 1);
    }
    auto* fixed = new UTabView(Rect(0, 0, 500, 30), 0);
    fixed->setTabWidth(90);
    window->addView(fixed);
    fixed->addView(titled(u"A very long title indeed"));
    EXPECT_EQ(fixed->getTabWidth(), 90);
}

TEST_F(TabsTest, TheTabViewsValueGrowsAndSelectsOnAttachWithItsStyle)
{
    auto* value = new UIntValue(0, 0);
    auto* tabs = new UTabView(Rect(0, 0, 300, 30), 0);
    tabs->setValue(value);
    for (const char16* title : {u"A", u"B", u"C"})
        tabs->addView(titled(title));
    EXPECT_EQ(value->getMax(), 2);
    EXPECT_EQ(tabs->getActivePane(), 0);

    auto* chosen = new UIntValue(0, 2);
    chosen->setValue(2);
    auto* selected = new UTabView(Rect(0, 0, 300, 30), UTabView::kValueSelects);
    for (const char16* title : {u"A", u"B", u"C"})
        selected->addView(titled(title));
    selected->setValue(chosen);
    window->addView(selected);
    selected->attached(window);
    EXPECT_EQ(selected->getActivePane(), 2);
    // A disabled value swallows clicks; an index beyond the tabs draws.
    chosen->setEnabled(false);
    EXPECT_TRUE(selected->onMouseDown(Point(1, 5)));
    EXPECT_EQ(selected->getActivePane(), 2);
    // Only 0 to 2 exist, so 7 matches no tab. Nothing is asserted from here on; the two draws just
    // have to get through.
    selected->setActivePane(7);
    window->addView(tabs);
    tabs->invalidate();
    window->drawNow(true);
    selected->invalidate();
    window->drawNow(true);
    value->releaseRef();
    chosen->releaseRef();
}

} // namespace
