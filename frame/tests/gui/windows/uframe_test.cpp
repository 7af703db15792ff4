/*
 * Checks how a frame's kind number decides its content rectangle, its handling of clicks and the
 * wheel, and whose background brush it uses. The content rectangle is worked out from the frame's
 * size, the kind and the title, and follows when the title or the content size changes. Layout and
 * brush tests need only frames; the click test also sets up a window on a headless display and
 * sends mouse positions down through it.
 */
#include "gui/windows/uframe.h"

#include "base/messages/fmessage.h"
#include "gui/graphics/ufont.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/uwindow.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

class Button : public UView
{
public:
    using UView::UView;
    int32 clicks = 0;
    bool onMouseDown(const Point&) override
    {
        clicks++;
        return true;
    }
};

// Measured with the default scheme's font 1, so the expected rectangles follow the font in use
// instead of a fixed number.
int32 titleHeight(const char16* title)
{
    UFont font = UScheme::getDefault()->getFont(1);
    Rect bounds;
    font.getStringRect(title, bounds);
    return bounds.getHeight();
}

} // namespace

TEST(Frame, KindsLayOutTheirContent)
{
    // All frames are 200 by 100. Kinds -1 and -3 leave the whole area, the others take 2 from each
    // side, and a titled 2 or 3 starts its content at the title's height plus 4. Kinds 0 and 17
    // have a title too, yet their top stays at 2.
    const struct
    {
        int32 kind;
        const char16* title;
        URect content;
    } cases[] = {
        {-1, u"T", URect(0, 0, 200, 100)},
        {-3, u"", URect(0, 0, 200, 100)},
        {-2, u"T", URect(2, 2, 198, 98)},
        {2, u"", URect(2, 2, 198, 98)},
        {17, u"T", URect(2, 2, 198, 98)},
        {0, u"T", URect(2, 2, 198, 98)},
        {2, u"Group", URect(2, titleHeight(u"Group") + 4, 198, 98)},
        {3, u"Group", URect(2, titleHeight(u"Group") + 4, 198, 98)},
    };
    for (const auto& c : cases)
    {
        UFrame frame(URect(10, 10, 210, 110), c.kind, c.title);
        EXPECT_EQ(frame.getSizeRect(), c.content) << c.kind;
    }
    // A height of zero would mean that the titled rows had been compared with an unmeasured title.
    ASSERT_GT(titleHeight(u"Group"), 0);
}

TEST(Frame, ANewTitleLaysOutAgain)
{
    UFrame frame(URect(0, 0, 200, 100), 2, u"");
    EXPECT_EQ(frame.getSizeRect().top, 2);
    frame.setTitle(u"Group");
    EXPECT_EQ(frame.getSizeRect().top, titleHeight(u"Group") + 4);
}

TEST(Frame, KindMinusFiveSwallowsClicksAndMinusSixTheWheel)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    auto* window = new UWindow(Rect(0, 0, 400, 200), u"frames");
    auto* swallowing = new UFrame(URect(0, 0, 200, 100), -5, u"");
    auto* button = new Button(Rect(10, 10, 50, 30));
    swallowing->addView(button);
    auto* plain = new UFrame(URect(200, 0, 400, 100), -2, u"");
    auto* inside = new Button(Rect(10, 10, 50, 30));
    plain->addView(inside);
    window->addView(swallowing);
    window->addView(plain);
    window->show();

    // Lies inside the first button (10 to 50 across, 10 to 30 down). The click is reported as
    // handled although the button never sees it.
    EXPECT_TRUE(window->onMouseDown(Point(20, 15)));
    EXPECT_EQ(button->clicks, 0) << "a click reached a view below a swallowing frame";
    // The second frame starts at 200, so 220 is 20 within it and hits its button.
    EXPECT_TRUE(window->onMouseDown(Point(220, 15)));
    EXPECT_EQ(inside->clicks, 1);

    FMessage wheel("Wheel");
    UFrame wheelFrame(URect(0, 0, 10, 10), -6, u"");
    EXPECT_TRUE(wheelFrame.notify(wheel));
    EXPECT_FALSE(plain->notify(wheel));
    window->hide();
    window->releaseRef();
    UPlatformDisplay::set(nullptr);
}

TEST(Frame, SetContentSizeGrowsTheFrameByTheDifferenceAndTheSameSizeChangesNothing)
{
    UFrame frame(URect(10, 20, 110, 80), -2, u"");
    // The content of a 100 by 60 frame of kind -2 is already 96 by 56, so nothing may move.
    frame.setContentSize(URect(0, 0, 96, 56), false);
    EXPECT_EQ(frame.getFrameRect(), (URect{10, 20, 110, 80}));
    // The content becomes 150 by 100, which is 54 wider and 44 higher: right 110 + 54 = 164,
    // bottom 80 + 44 = 124. The 5, 5 origin of the given rectangle does not move the frame.
    frame.setContentSize(URect(5, 5, 155, 105), true);
    EXPECT_EQ(frame.getFrameRect(), (URect{10, 20, 164, 124}));
    EXPECT_EQ(frame.getSizeRect().getWidth(), 150);
}

TEST(Frame, NegativeKindsUseTheirOwnBrushOthersTheParents)
{
    UFrame parent(URect(0, 0, 300, 300), -1, u"");
    parent.setBackgroundBrush(UBrush(UColor(1, 2, 3)));
    auto* own = new UFrame(URect(0, 0, 100, 100), -2, u"");
    own->setBackgroundBrush(UBrush(UColor(9, 9, 9)));
    auto* scheme = new UFrame(URect(0, 0, 100, 100), 2, u"");
    // Asking twice must give the same brush object, since the later checks compare pointers.
    EXPECT_EQ(scheme->getBackgroundBrush(), scheme->getBackgroundBrush());
    // Taken before the frame gets a parent; afterwards the same call answers the parent's brush.
    UBrush* alone = scheme->getBackgroundBrush();
    parent.addView(own);
    parent.addView(scheme);
    EXPECT_NE(own->getBackgroundBrush(), parent.getBackgroundBrush());
    EXPECT_EQ(scheme->getBackgroundBrush(), parent.getBackgroundBrush());
    EXPECT_NE(alone, parent.getBackgroundBrush()) << "without a parent the frame's own brush";
    // The parent is a local, so its children are taken out before it is destroyed.
    parent.removeAllViews();
}
