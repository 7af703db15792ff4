// Adding and removing a view while the window makes room: the views beyond
// it move, each ancestor (and the window) grows or shrinks by the view's
// size and the gap, and nobody's attachment moves a view a second time.

#include "gui/views/uview.h"

#include "gui/graphics/uplatformdisplay.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

namespace ViewGrowingTests
{

using Veltraxon::Rect;

// root 200 x 300: a container with a top view, the part and a view below,
// and a button under the container.
struct GrowingLayout
{
    // The views nest by addView, and each child's frame is in its parent's coordinates: part lies
    // at 60 in the container, which is 70 in the root.
    explicit GrowingLayout(UView* root) : root(root)
    {
        container = new UView(Rect(10, 10, 190, 200));
        container->setAttachment(UView::kAttachAll);
        root->addView(container);
        top = new UView(Rect(0, 0, 180, 50));
        // Attached on all sides, so a layout pass over the container's loss of 56 would squeeze
        // this view from 50 high to -6; the frame checks would show it.
        top->setAttachment(UView::kAttachAll);
        container->addView(top);
        part = new UView(Rect(0, 60, 180, 110));
        part->setAttachment(UView::kAttachLeft | UView::kAttachBottom);
        container->addView(part);
        below = new UView(Rect(0, 120, 180, 150));
        below->setAttachment(UView::kAttachBottom);
        container->addView(below);
        button = new UView(Rect(10, 210, 60, 230));
        // The button sits outside the container and tests the step above it: it has to follow the
        // container's lower edge, once.
        button->setAttachment(UView::kAttachBottom | UView::kAttachRight);
        root->addView(button);
    }
    // rootHeight is the height before the part was removed, in both checks. The frames here are
    // the ones the constructor set, so a round trip must lose or gain nothing.
    void expectShown(int32 rootHeight) const
    {
        EXPECT_EQ(part->getParent(), container);
        EXPECT_EQ(part->getFrameRect(), URect(0, 60, 180, 110));
        EXPECT_EQ(top->getFrameRect(), URect(0, 0, 180, 50));
        EXPECT_EQ(below->getFrameRect(), URect(0, 120, 180, 150));
        EXPECT_EQ(container->getFrameRect(), URect(10, 10, 190, 200));
        EXPECT_EQ(button->getFrameRect(), URect(10, 210, 60, 230));
        EXPECT_EQ(root->getHeight(), rootHeight);
        EXPECT_EQ(root->getWidth(), 200);
    }
    // Hidden with the gap 6: everything beyond the part 56 higher.
    void expectHidden(int32 rootHeight) const
    {
        EXPECT_EQ(part->getParent(), nullptr);
        EXPECT_EQ(top->getFrameRect(), URect(0, 0, 180, 50));
        // The part is 50 high and the gap 6, so 120 - 56 = 64. The layout's own spacing is 10,
        // which leaves 64 - 50 = 14 between top and below.
        EXPECT_EQ(below->getFrameRect(), URect(0, 64, 180, 94));
        EXPECT_EQ(container->getFrameRect(), URect(10, 10, 190, 144));
        // 210 - 56 = 154. Had the bottom attachment acted on the shorter root as well, the button
        // would stand at 98.
        EXPECT_EQ(button->getFrameRect(), URect(10, 154, 60, 174));
        EXPECT_EQ(root->getHeight(), rootHeight - 56);
        EXPECT_EQ(root->getWidth(), 200);
    }

    UView* root;
    UView* container;
    UView* top;
    UView* part;
    UView* below;
    UView* button;
};

TEST(ViewGrowing, ARemovedPartClosesItsRoomUpToTheTopAndComesBackInPlace)
{
    UView root(Rect(0, 0, 200, 300));
    GrowingLayout layout(&root);
    ASSERT_TRUE(UView::removeViewShrinking(layout.container, layout.part, 6, 1));
    layout.expectHidden(300);
    // A refused call must leave the layout alone: a second shrink by 56 here would make
    // expectShown(300) fail after the part is added back.
    EXPECT_FALSE(UView::removeViewShrinking(layout.container, layout.part, 6, 1)) << "not a child any more";
    ASSERT_TRUE(UView::addViewGrowing(layout.container, layout.part, 6, 1)); // the reference goes back
    layout.expectShown(300);
    EXPECT_FALSE(UView::addViewGrowing(layout.container, layout.part, 6, 1)) << "it has a parent";
    EXPECT_FALSE(UView::addViewGrowing(nullptr, layout.part, 6, 1));
    EXPECT_FALSE(UView::removeViewShrinking(&root, layout.part, 6, 1)) << "another parent's child";
}

TEST(ViewGrowing, ModeZeroMakesRoomSideways)
{
    UView root(Rect(0, 0, 300, 100));
    auto* left = new UView(Rect(0, 0, 90, 100));
    auto* part = new UView(Rect(100, 0, 150, 100));
    auto* right = new UView(Rect(160, 0, 200, 100));
    root.addView(left);
    root.addView(part);
    root.addView(right);
    // The part's width and the gap make 60, so right goes from 160 to 100 and the root from 300 to
    // 240. The root loses that amount and is not fitted to its content, which ended at 200.
    ASSERT_TRUE(UView::removeViewShrinking(&root, part, 10, 0));
    EXPECT_EQ(right->getFrameRect(), URect(100, 0, 140, 100));
    EXPECT_EQ(left->getFrameRect(), URect(0, 0, 90, 100));
    EXPECT_EQ(root.getWidth(), 240);
    EXPECT_EQ(root.getHeight(), 100);
    ASSERT_TRUE(UView::addViewGrowing(&root, part, 10, 0));
    EXPECT_EQ(right->getFrameRect(), URect(160, 0, 200, 100));
    EXPECT_EQ(root.getWidth(), 300);
}

TEST(ViewGrowing, AShownWindowChangesItsSizeAndTheAttachmentsDoNotMoveAnythingAgain)
{
    Platform::HeadlessDisplay display;
    // The display is set before the window is made and taken away after the window's release,
    // since the window's platform window lives on it.
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(URect(0, 0, 200, 300), 0, u"Growing");
    GrowingLayout layout(window);
    window->show();
    ASSERT_TRUE(window->hasPlatformWindow());
    // The height is read from the shown window, so both checks are relative to what it really has.
    const int32 height = window->getHeight();
    ASSERT_TRUE(UView::removeViewShrinking(layout.container, layout.part, 6, 1));
    layout.expectHidden(height);
    ASSERT_TRUE(UView::addViewGrowing(layout.container, layout.part, 6, 1));
    layout.expectShown(height);
    // The window's own resize still lays its children out.
    window->setSize(Veltraxon::Point(window->getFrameRect().getWidth(), window->getFrameRect().getHeight() + 20));
    // 20 pixels more height move the bottom-attached button from 210 to 230; the width is
    // unchanged, so its right attachment leaves it at 10.
    EXPECT_EQ(layout.button->getFrameRect(), URect(10, 230, 60, 250));
    window->release();
    UPlatformDisplay::set(nullptr);
}

} // namespace ViewGrowingTests
