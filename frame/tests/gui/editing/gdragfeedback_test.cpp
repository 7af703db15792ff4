/*
 * Checks what a drag shows over a viewer by reading back the overlay's pixels and the positions
 * and rectangles the feedback reports. A test builds a GDragFeedback from a viewer and a pack and
 * calls show, move and hide itself; for the held axis, drag events set the feedback up instead.
 * The position is the outline's origin plus the origin offset, so a press at (50, 70) on a part at
 * (40, 60, 80, 80) gives the position (40, 70) and still an outline at (40, 60). The feedbacks
 * built here live in an inner block, so they are gone before their pack is.
 */
#include "gui/editing/gdragfeedback.h"

#include "frame/tests/gui/editing/dragtesting.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"

#include <gtest/gtest.h>

#include <vector>

namespace DragFeedbackTests
{

using namespace DragTesting;
using Veltraxon::Point;
using Veltraxon::Rect;

// Lets a test hand `position` itself to computePosition.
class ProbeFeedback : public GDragFeedback
{
public:
    using GDragFeedback::GDragFeedback;
    bool computeIntoPosition(UDragPack* pack, const UPoint& global)
    {
        // The output and the remembered position are one object here, so the old value is
        // overwritten by the call that should be compared with it.
        return computePosition(pack, global, position);
    }
};

// The viewer lies at (0, 0) of its window: viewer and layer coordinates agree.
class FeedbackTest : public DragFixture
{
protected:
    // Answers 0 when the overlay has no window, so a missing layer reads the same as a clear one.
    // The top byte is the alpha: 0xFF000000 is opaque black, and 0 is no ink at all.
    static uint32 pixel(GDragFeedback& feedback, int32 x, int32 y)
    {
        UTransparentWindow* layer = feedback.getOverlay().getWindow();
        return layer ? layer->getLayer().getSurface().getStraightPixel(x, y) : 0;
    }
    // The pixels with any ink in the rectangle.
    static int32 inked(GDragFeedback& feedback, const Rect& area)
    {
        int32 n = 0;
        // Right and bottom are exclusive: Rect(40, 60, 130, 61) is one row of 90 pixels. An empty
        // rectangle counts 0.
        for (int32 y = area.top; y < area.bottom; ++y)
            for (int32 x = area.left; x < area.right; ++x)
                n += (pixel(feedback, x, y) >> 24) != 0;
        return n;
    }
    // Every inked pixel of the rectangle is black.
    static bool allBlack(GDragFeedback& feedback, const Rect& area)
    {
        // Transparent pixels are skipped, so an area without ink passes as well; the tests pair
        // this with a count of the ink.
        for (int32 y = area.top; y < area.bottom; ++y)
            for (int32 x = area.left; x < area.right; ++x)
                if (const uint32 p = pixel(feedback, x, y); (p >> 24) != 0 && (p & 0xFFFFFF) != 0)
                    return false;
        return true;
    }
    // Feedback and drag events take global points, while the tests think in viewer coordinates.
    UPoint globalPoint(const Point& local)
    {
        const Point p = global(local);
        return UPoint(p.x, p.y);
    }
    // The label box for a mouse point, by the rules: font 5, 5 pixels more
    // on each side, left at x + 5, bottom at y - 3.
    static URect labelBox(const std::u16string& text, const Point& mouse)
    {
        UFont font(UScheme::getDefault()->getFont(5));
        Rect measured;
        font.getStringRect(text.c_str(), measured);
        // For a mouse at (50, 70) the box begins at x 55 and ends at y 67. The 10 added to the
        // width are the two side margins; the height is the text's own.
        const int32 left = mouse.x + 5, bottom = mouse.y - 3;
        return URect(left, bottom - measured.getHeight(), left + measured.getWidth() + 10, bottom);
    }
};

TEST_F(FeedbackTest, BeforeTheMouseMovesTheDottedOutlineLiesOnTheSelection)
{
    struct Case
    {
        int32 snap;
        Point press;
    };
    // Only snap and press vary. The expected outline stays on the selection's bounds wherever it
    // was grabbed: (55, 73) is 15 right of and 13 below the corner, (120, 85) is 80 and 25.
    for (const Case& c : {Case{0, Point(50, 70)}, Case{10, Point(55, 73)}, Case{0, Point(120, 85)}})
    {
        SCOPED_TRACE(std::to_string(c.snap) + " " + pointText(c.press));
        dragViewer->snap = c.snap;
        dragViewer->select({"a", "b"}); // bounds (40, 60, 130, 90)
        UDragPack* pack = startOwnDrag(c.press);
        {
            Platform::Surface* back = window->getBackBuffer();
            ASSERT_NE(back, nullptr);
            // The row under the coming top edge is saved before show and compared afterwards: the
            // outline must go to the overlay and leave the window's own back buffer alone.
            std::vector<uint32> row;
            for (int32 x = 40; x < 130; ++x)
                row.push_back(back->getPixel(x, 60));
            GDragFeedback feedback(dragViewer, pack);
            feedback.show(pack, dragViewer);
            for (int32 x = 40; x < 130; ++x)
                ASSERT_EQ(back->getPixel(x, 60), row[size_t(x - 40)]) << "drawn into the window at " << x;
            const UPoint& at = feedback.getPosition();
            const UPoint& offset = feedback.getOriginOffset();
            EXPECT_EQ(Point(at.x - offset.x, at.y - offset.y), Point(40, 60));
            EXPECT_EQ(feedback.getDrawnRect(), URect(40, 60, 130, 90));
            // Dotted: the top edge has ink and gaps, all of it black.
            const int32 top = inked(feedback, Rect(40, 60, 130, 61));
            // The row is 90 pixels wide, so a count below 90 proves gaps and one above 10 proves
            // ink, without tying the test to a dot pattern.
            EXPECT_GT(top, 10);
            EXPECT_LT(top, 90);
            EXPECT_TRUE(allBlack(feedback, Rect(0, 0, 300, 200)));
            EXPECT_GT(inked(feedback, Rect(129, 60, 130, 90)), 5) << "the right edge at right - 1";
            EXPECT_GT(inked(feedback, Rect(40, 89, 130, 90)), 10) << "the bottom edge at bottom - 1";
            EXPECT_GT(inked(feedback, Rect(40, 60, 41, 90)), 5) << "the left edge";
            // The bounds are half-open: row 90 and column 130 are the first ones outside, and ink
            // there would mean an edge drawn one pixel too far.
            EXPECT_EQ(inked(feedback, Rect(39, 59, 131, 60)), 0);
            EXPECT_EQ(inked(feedback, Rect(130, 59, 131, 91)), 0);
            EXPECT_EQ(inked(feedback, Rect(39, 90, 131, 91)), 0);
            EXPECT_EQ(inked(feedback, Rect(41, 61, 129, 89)), 0) << "only the outline";
            feedback.hide(pack, dragViewer);
            EXPECT_EQ(inked(feedback, Rect(0, 0, 300, 200)), 0) << "hidden";
        }
        // Released only after the block has destroyed the feedback that was built on this pack.
        pack->release();
    }
}

TEST_F(FeedbackTest, TheOutlineHasThePacksSizeAndATopAboveTheViewerIsDrawnAtZero)
{
    // With this flag the height within the grabbed part counts too. Without it the position's y is
    // the mouse's own, as in the label test, where a press at y 70 asks about y 70.
    dragViewer->setViewerFlags(GViewer::kFreeVertical);
    dragViewer->select({"a"}); // (40, 60, 80, 80), grabbed at (10, 10)
    UDragPack* pack = startOwnDrag(Point(50, 70));
    {
        GDragFeedback feedback(dragViewer, pack);
        feedback.show(pack, dragViewer);
        // The mouse at (150, 5) less the grab of (10, 10) gives (140, -5), a position above the
        // viewer.
        feedback.move(pack, dragViewer, globalPoint(Point(150, 5)));
        EXPECT_EQ(feedback.getPosition(), UPoint(140, -5));
        URect outline;
        // Draw writes the rectangle it used into outline. The top moves from -5 to 0 and the
        // height stays 20, so the result ends at 20 and not at 15.
        feedback.draw(pack, outline, false);
        EXPECT_EQ(outline, URect(140, 0, 180, 20));
        EXPECT_GT(inked(feedback, Rect(140, 0, 180, 1)), 10);
        EXPECT_EQ(inked(feedback, Rect(0, 0, 139, 200)), 0) << "the old place is clear";
    }
    pack->release();
}

TEST_F(FeedbackTest, TheLabelStandsAboveAndRightOfTheMouseAndAnEmptyOneDrawsNothing)
{
    dragViewer->select({"a"});
    dragViewer->givesLabel = true;
    struct Case
    {
        // An empty text must leave neither a box nor a frame, and must not widen the drawn
        // rectangle.
        std::u16string text;
        bool box;
    };
    for (const Case& c : {Case{u"Bar 12", true}, Case{u"", false}})
    {
        SCOPED_TRACE(c.box ? "label" : "empty label");
        dragViewer->label = c.text;
        UDragPack* pack = startOwnDrag(Point(50, 70));
        {
            GDragFeedback feedback(dragViewer, pack);
            feedback.show(pack, dragViewer);
            // Built from the full text in both cases, so that the empty label is checked at the
            // very place where a box would stand.
            const URect box = labelBox(u"Bar 12", Point(50, 70));
            EXPECT_EQ(dragViewer->labelAsked, Point(40, 70)) << "asked for the position";
            // The drawn rectangle is the outline alone, or the smallest one holding outline and
            // label. A later move has to clear both, so the label must be counted in.
            URect expected(40, 60, 80, 80);
            if (c.box) expected.join(box);
            EXPECT_EQ(feedback.getDrawnRect(), expected);
            const int32 middle = (box.top + box.bottom) / 2;
            if (c.box)
            {
                // Two pixels in is past the frame but still within the 5 pixel margin before the
                // text, so plain fill is expected.
                EXPECT_EQ(pixel(feedback, box.left + 2, middle), 0xFFFFFFFFu) << "filled white";
                EXPECT_EQ(pixel(feedback, box.left, middle), 0xFF000000u) << "framed";
                EXPECT_EQ(pixel(feedback, box.left - 1, middle) >> 24, 0u);
                int32 dark = 0;
                // The loop starts inside the frame so that its black pixels are not counted as
                // text. The threshold of 0x80 lets softened glyph edges be lighter than black.
                for (int32 y = box.top + 1; y < box.bottom - 1; ++y)
                    for (int32 x = box.left + 2; x < box.right - 2; ++x)
                        dark += (pixel(feedback, x, y) >> 24) != 0 && (pixel(feedback, x, y) & 0xFF) < 0x80;
                EXPECT_GT(dark, 10) << "the text in black";
            }
            else
            {
                // Where the box would be, above the outline's top row.
                ASSERT_LT(box.top, 60);
                // The box reaches down to y 67 and so overlaps the outline, which begins at 60.
                // Only the rows above 60 can show that no label was drawn, and the check before
                // makes sure there are such rows.
                EXPECT_EQ(inked(feedback, Rect(box.left, box.top, box.right, 60)), 0);
            }

            // A move takes the label along with the mouse.
            feedback.move(pack, dragViewer, globalPoint(Point(150, 150)));
            // For the mouse at (150, 150) the outline starts 10 to the left and 10 above, as it
            // did at the press, which gives (140, 140, 180, 160).
            const URect moved = labelBox(u"Bar 12", Point(150, 150));
            URect after(140, 140, 180, 160);
            if (c.box) after.join(moved);
            EXPECT_EQ(feedback.getDrawnRect(), after);
            EXPECT_EQ(inked(feedback, box), 0) << "the old label is gone";
        }
        pack->release();
    }
}

TEST_F(FeedbackTest, AMoveRestoresOnlyTheOldAndNewAreasWithinTheVisiblePart)
{
    dragViewer->select({"a"}); // grabbed 10 across
    UDragPack* pack = startOwnDrag(Point(50, 70));
    {
        GDragFeedback feedback(dragViewer, pack);
        feedback.show(pack, dragViewer);
        // Marks of somebody else on the same layer.
        auto mark = [&](UView* on, const Rect& r)
        {
            // The port is taken for one mark and released at once, before the feedback draws on
            // the same overlay again.
            UDrawPort* port = feedback.getOverlay().getDrawPort(on);
            port->setBrush(UBrush(UColor(uint32(0xFF0000))));
            port->fillRect(r);
            port->release();
        };
        // The outline goes from (40, 60, 80, 80) to (280, 60, 320, 80), so the join is (40, 60,
        // 320, 80), cut at the viewer's right edge, 300. This mark lies within it and is wiped;
        // the second lies below it, the third right of 300, and both must survive.
        mark(dragViewer, Rect(150, 64, 154, 68));   // between the old and the new outline
        mark(dragViewer, Rect(250, 150, 254, 154)); // away from both
        mark(window, Rect(310, 64, 314, 68));       // beyond the viewer, inside the join
        feedback.move(pack, dragViewer, globalPoint(Point(290, 70)));
        EXPECT_EQ(feedback.getPosition(), UPoint(280, 70));
        // The full outline would end at 320; the reported one stops at 300, so the next restore
        // stays within the viewer too.
        EXPECT_EQ(feedback.getDrawnRect(), URect(280, 60, 300, 80)) << "limited to the visible part";
        EXPECT_EQ(inked(feedback, Rect(40, 60, 81, 81)), 0) << "the old outline went";
        EXPECT_EQ(inked(feedback, Rect(150, 64, 154, 68)), 0) << "the join was restored";
        EXPECT_EQ(pixel(feedback, 251, 151), 0xFFFF0000u) << "outside the join";
        EXPECT_EQ(pixel(feedback, 311, 65), 0xFFFF0000u) << "outside the visible part";
        EXPECT_GT(inked(feedback, Rect(280, 60, 300, 61)), 5);
        EXPECT_EQ(inked(feedback, Rect(300, 60, 301, 80)), 0) << "nothing drawn past the viewer";
    }
    pack->release();
}

TEST_F(FeedbackTest, ComputingIntoThePositionItselfAnswersFalse)
{
    dragViewer->select({"a"});
    UDragPack* pack = startOwnDrag(Point(50, 70));
    {
        ProbeFeedback feedback(dragViewer, pack);
        EXPECT_EQ(feedback.getPosition(), UPoint(40, 70));
        // The position changes from (40, 70) to (80, 110), yet the answer is false, because the
        // comparison sees the value just written. Callers that need the answer must pass a
        // variable of their own.
        EXPECT_FALSE(feedback.computeIntoPosition(pack, globalPoint(Point(90, 110))));
        EXPECT_EQ(feedback.getPosition(), UPoint(80, 110)) << "written all the same";
        UPoint out;
        // The answer tells whether the result differs from the position held, now (80, 110). The
        // same mouse point gives false, and one pixel more on either axis gives true.
        EXPECT_FALSE(feedback.computePosition(pack, globalPoint(Point(90, 110)), out));
        EXPECT_TRUE(feedback.computePosition(pack, globalPoint(Point(91, 110)), out));
        EXPECT_TRUE(feedback.computePosition(pack, globalPoint(Point(90, 111)), out));
        EXPECT_EQ(out, UPoint(80, 111));
    }
    pack->release();
}

TEST_F(FeedbackTest, TheHeldAxisKeepsTheStartColumnOrRow)
{
    struct Case
    {
        Point first;  // decides the axis
        Point second; // asked of the feedback directly, unconstrained
        uint32 held;
        UPoint position;
    };
    // From the press at (50, 70) the first point goes 100 across and 10 down, so the vertical is
    // held and y stays 70. In the other case it goes 10 across and 80 down, so x stays 40 while y
    // follows to 160.
    for (const Case& c : {Case{Point(150, 80), Point(200, 150), UDragPack::kHoldVertical, UPoint(190, 70)},
                          Case{Point(60, 150), Point(200, 160), UDragPack::kHoldHorizontal, UPoint(40, 160)}})
    {
        SCOPED_TRACE(pointText(c.first));
        dragViewer->select({"a"});
        UDragPack* pack = startOwnDrag(Point(50, 70), 0x1);
        // The pack hands out its platform drag as const, but the mouse must be placed in it before
        // the enter event is sent.
        auto* drag = const_cast<UPlatformDrag*>(pack->getPlatformDrag());
        drag->mouse = globalPoint(Point(50, 70));
        UDragEvents::enter(window, drag);
        auto* feedback = dynamic_cast<GDragFeedback*>(pack->getFeedback());
        ASSERT_NE(feedback, nullptr);
        // The key goes down after enter and before the first move, the one that decides the axis.
        // The controller is one shared instance, so the modifiers are cleared again below.
        UController::instance().setModifiers(UController::kCommand);
        UDragEvents::within(window, globalPoint(c.first));
        EXPECT_EQ(pack->getFlags() & (UDragPack::kHoldVertical | UDragPack::kHoldHorizontal), c.held);
        UPoint out;
        feedback->computePosition(pack, globalPoint(c.second), out);
        EXPECT_EQ(out, c.position);
        UController::instance().setModifiers(0);
        UDragEvents::leave(window, UPoint(-1, -1));
        pack->release();
    }
}

TEST_F(FeedbackTest, ADragFromElsewhereIsOutlinedWithTheViewersSizeAtTheMouse)
{
    dragViewer->outline = URect(0, 0, 30, 12);
    // A plain pack with no drag of the viewer's own behind it. It is a local outside the inner
    // block, so it outlives the feedback and needs no release call.
    UDragPack pack;
    {
        GDragFeedback feedback(dragViewer, &pack);
        // With nothing grabbed, the offset is the size of the viewer's outline, 30 by 12, and the
        // grab is zero.
        EXPECT_EQ(feedback.getOriginOffset(), UPoint(30, 12));
        EXPECT_EQ(feedback.getGrabOffset(), UPoint(0, 0));
        // No show came before: a move alone must draw the outline, here from the mouse at (100,
        // 100) to (130, 112).
        feedback.move(&pack, dragViewer, globalPoint(Point(100, 100)));
        EXPECT_EQ(feedback.getDrawnRect(), URect(100, 100, 130, 112));
        EXPECT_GT(inked(feedback, Rect(100, 100, 130, 101)), 5);
        feedback.hide(&pack, dragViewer);
        EXPECT_EQ(inked(feedback, Rect(0, 0, 300, 200)), 0);
    }
}

TEST_F(FeedbackTest, TheCrossHairFollowsTheDropPositionWhenAsked)
{
    dragViewer->select({"a"});
    for (bool asked : {false, true})
    {
        SCOPED_TRACE(asked);
        UDragPack* pack = startOwnDrag(Point(50, 70));
        {
            GDragFeedback feedback(dragViewer, pack);
            // Set before show, which already has to place the cross hair.
            if (asked) feedback.setFlags(GDragFeedback::kShowCrossHair);
            feedback.show(pack, dragViewer);
            Point at;
            EXPECT_EQ(dragViewer->getCrossHairPosition(at), asked);
            feedback.move(pack, dragViewer, globalPoint(Point(120, 90)));
            if (asked)
            {
                ASSERT_TRUE(dragViewer->getCrossHairPosition(at));
                // The cross hair marks the drop position, not the mouse: 120 less the grab of 10
                // is 110.
                EXPECT_EQ(at, Point(110, 90));
            }
            feedback.hide(pack, dragViewer);
            // Hide must take the cross hair away from the viewer, whether or not one was asked
            // for.
            EXPECT_FALSE(dragViewer->getCrossHairPosition(at));
        }
        pack->release();
    }
}

} // namespace DragFeedbackTests
