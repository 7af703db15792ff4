/*
 * Places one or two children in a 200 x 100 align view and compares the frames they end up with.
 * The flags passed to the constructor choose the placement, and adding a child, resizing the view
 * or changing the child's frame through the view applies them again. With the two-child flags the
 * second child takes the space beside or below the first, until a third child stops the layout.
 */
#include "gui/layout/ualignview.h"

#include "base/strings/fstring.h"

#include <gtest/gtest.h>

namespace AlignTesting
{

using R = Veltraxon::Rect;

TEST(AlignViewTest, TheFirstChildIsPlacedByTheFlags)
{
    struct Case
    {
        const char* what;
        uint32 flags;
        R child;
        R expected;
        bool shown;
    };
    // The numbers follow from the 200 x 100 view: a 40 wide child is centred at (200 - 40) / 2 =
    // 80, a 250 wide one at (200 - 250) / 2 = -25.
    const Case cases[] = {
        {"centred", UAlignView::kHorizontalCenter | UAlignView::kVerticalCenter, R(0, 0, 40, 20),
         R(80, 40, 120, 60), true},
        {"right and bottom", UAlignView::kRight | UAlignView::kBottom, R(5, 5, 45, 25), R(160, 80, 200, 100),
         true},
        {"centring wins over the edge", UAlignView::kHorizontalCenter | UAlignView::kRight, R(0, 7, 40, 27),
         R(80, 7, 120, 27), true},
        {"no flag keeps the child's place", 0, R(5, 6, 45, 26), R(5, 6, 45, 26), true},
        {"wider than the view: a negative x", UAlignView::kHorizontalCenter, R(0, 0, 250, 20),
         R(-25, 0, 225, 20), true},
        {"and hidden with 0x10", UAlignView::kHorizontalCenter | UAlignView::kHideOutside, R(0, 0, 250, 20),
         R(-25, 0, 225, 20), false},
        {"shown while it fits", UAlignView::kRight | UAlignView::kHideOutside, R(0, 0, 50, 20),
         R(150, 0, 200, 20), true},
    };
    for (const Case& c : cases)
    {
        UAlignView view(R(0, 0, 200, 100), c.flags, nullptr);
        auto* child = new UView(c.child);
        view.addView(child);
        EXPECT_EQ(child->getFrameRect(), c.expected) << c.what;
        EXPECT_EQ(child->isShown(), c.shown) << c.what;
    }
}

TEST(AlignViewTest, ResizingAndAChildsOwnSizeChangeAlignAgain)
{
    auto* view = new UAlignView(R(0, 0, 200, 100), UAlignView::kRight);
    auto* child = new UView(R(0, 0, 50, 20));
    view->addView(child);
    EXPECT_EQ(child->getFrameRect().left, 150) << "the first child goes to the right edge at once";
    view->setFrameRect(R(0, 0, 300, 100), false);
    EXPECT_EQ(child->getFrameRect().left, 250);
    // The new size goes in through the view, which keeps the right edge at 300: left becomes 300 -
    // 80 = 220.
    view->setChildFrame(child, R(0, 0, 80, 20), false);
    EXPECT_EQ(child->getFrameRect(), R(220, 0, 300, 20));
    view->release();
}

TEST(AlignViewTest, TwoChildModeStacksTheSecondBesideOrBelowTheFirst)
{
    struct Case
    {
        uint32 flags;
        R expected;
    };
    // The first child is 60 x 30, so the second starts at x = 60, at y = 30 or at both, and
    // reaches to the view's far corner.
    const Case cases[] = {{UAlignView::kSecondRight, R(60, 0, 200, 100)},
                          {UAlignView::kSecondBelow, R(0, 30, 200, 100)},
                          {UAlignView::kSecondRight | UAlignView::kSecondBelow, R(60, 30, 200, 100)}};
    for (const Case& c : cases)
    {
        UAlignView view(R(0, 0, 200, 100), c.flags, nullptr);
        auto* first = new UView(R(0, 0, 60, 30));
        auto* second = new UView(R(1, 1, 2, 2));
        view.addView(first);
        view.addView(second);
        EXPECT_EQ(second->getFrameRect(), c.expected) << c.flags;
        EXPECT_EQ(first->getFrameRect(), R(0, 0, 60, 30));
        // A third child: nothing moves any more.
        auto* third = new UView(R(3, 3, 4, 4));
        view.addView(third);
        second->setFrameRect(R(1, 1, 2, 2), false);
        // The resize would stretch the second child again if the two-child layout still ran with
        // three children.
        view.setFrameRect(R(0, 0, 300, 150), false);
        EXPECT_EQ(second->getFrameRect(), R(1, 1, 2, 2)) << c.flags;
        EXPECT_EQ(third->getFrameRect(), R(3, 3, 4, 4)) << c.flags;
    }
}

TEST(AlignViewTest, TheNameIsKeptAsItsHash)
{
    UAlignView named(R(0, 0, 10, 10), 0, "buttons");
    EXPECT_EQ(named.getNameHash(), CmString::hash("buttons", 0xFFFFFFFF));
    // 0 is what an unnamed view reports, so a real name must not hash to it.
    EXPECT_NE(named.getNameHash(), 0u);
    UAlignView unnamed(R(0, 0, 10, 10), UAlignView::kRight);
    EXPECT_EQ(unnamed.getNameHash(), 0u);
    EXPECT_EQ(unnamed.getAlignment(), UAlignView::kRight);
}

} // namespace AlignTesting
