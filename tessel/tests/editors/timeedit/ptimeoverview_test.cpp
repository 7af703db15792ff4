// The overview strip: its own time scale over the whole editor range, the
// frame of the visible range in its two looks, the hit zones and cursors,
// and the gestures (centring click, edge and move drags, a band dragged out
// in empty space), played on the headless display along scripted paths.

#include "tessel/tests/editors/timeedit/overviewtesting.h"

#include "base/notify/fdependencies.h"
#include "base/object/fclass.h"
#include "gui/graphics/ucursor.h"
#include "platform/graphics/surface.h"
#include "testsupport/referenceimage.h"
#include "transport/values/ttimevalue.h"

#include <functional>
#include <vector>

using namespace TimeEditTesting;
using namespace OverviewTesting;
using Veltraxon::Point;

namespace
{

// Runs a step on each idle pass of a tracking loop.
class OverviewTimeline : public CmObject
{
public:
    bool notify(FMessage& message) override
    {
        if (!message.isMessage("Idle")) return false;
        fakeNow += 10;
        ++passes;
        if (step) step(passes);
        return true;
    }
    std::function<void(int)> step;
    int passes = 0;
};

class OverviewTest : public EditorTest
{
protected:
    static constexpr double kEnd = 1800.0;

    void SetUp() override
    {
        EditorTest::SetUp();
        controller = new PTimeEditController;
        lane = new OverviewLane(0.0, kEnd);
        lanes.push_back(lane);
        controller->addUnit(lane);
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"editor");
        frame = controller->createMainView(URect(0, 0, kWidth, kHeight));
        window->addView(frame);
        window->show();
        FMessage message("Before Open");
        controller->notify(message);
        strip = lane->overview;
        ASSERT_NE(strip, nullptr);
        // The range came with the frame; the strip fits once it is sized.
        strip->fitToProject();
        ASSERT_TRUE(controller->setVisibleRange(seconds(300.0), seconds(900.0), true, false, 0));
        UController::instance().addIdleClient(&timeline);
        previousDelay = UController::getDragDelay();
        UController::setDragDelay(0);
    }
    void TearDown() override
    {
        UController::setDragDelay(previousDelay);
        UController::instance().removeIdleClient(&timeline);
        UController::instance().setMouseButtons(0);
        UController::instance().setCursor(nullptr, nullptr);
        EditorTest::TearDown();
    }

    int32 stripPixel(double time)
    {
        int32 x = 0;
        strip->timeToPixel(seconds(time), x);
        return x;
    }
    double stripTime(int32 x)
    {
        TTime t = seconds(0.0);
        strip->pixelToTime(x, t);
        return t.seconds();
    }
    double left() { return controller->getLeftTimeValue()->getTime().seconds(); }
    // The editor shows its range from a whole scroll pixel of its own scale.
    double pixel() { return scale()->getZoom(); }
    double right() { return controller->getRightTimeValue()->getTime().seconds(); }
    // The range shown, set on the controller's values as the editor would.
    void show(double from, double to)
    {
        controller->getLeftTimeValue()->setTime(seconds(from));
        controller->getRightTimeValue()->setTime(seconds(to));
        FDependencies::instance()->flushDeferred(nullptr);
    }
    Point global(Point local)
    {
        strip->localToGlobal(local);
        return local;
    }
    // Presses at `from`, moves along `path` one point an idle pass, then
    // releases. A press in empty space is a drag when it has a path, else a
    // click.
    void press(Point from, std::vector<Point> path)
    {
        constexpr uint32_t pointerKinds = Platform::eventKindBit(Platform::DisplayEventKind::kMotion) |
                                          Platform::eventKindBit(Platform::DisplayEventKind::kButtonPress) |
                                          Platform::eventKindBit(Platform::DisplayEventKind::kButtonRelease);
        Platform::DisplayEvent drained;
        while (display.waitForEvent(pointerKinds, 0, drained, true) == Platform::WaitResult::kEvent)
        {
        }
        Platform::DisplayEvent next;
        next.kind =
            path.empty() ? Platform::DisplayEventKind::kButtonRelease : Platform::DisplayEventKind::kMotion;
        display.postEvent(next);
        const Point start = global(from);
        display.setPointer(start.x, start.y, 1);
        UController::instance().setMouseButtons(1);
        timeline.passes = 0;
        timeline.step = [this, path, from](int pass)
        {
            const bool moving = pass <= static_cast<int>(path.size());
            const Point at =
                global(moving ? path[static_cast<size_t>(pass - 1)] : (path.empty() ? from : path.back()));
            display.setPointer(at.x, at.y, moving ? 1 : 0);
            if (!moving) UController::instance().setMouseButtons(0);
        };
        if (path.empty())
        {
            display.setPointer(start.x, start.y, 0);
            UController::instance().setMouseButtons(0);
        }
        strip->onMouseDown(from);
        timeline.step = nullptr;
        UController::instance().setMouseButtons(0);
    }
    int32 lower() { return strip->getHeight() - 4; }

    OverviewLane* lane = nullptr;
    PTimeOverview* strip = nullptr;
    OverviewTimeline timeline;
    int32 previousDelay = 0;
};

} // namespace

TEST_F(OverviewTest, HasAScaleOfItsOwnOverTheWholeEditorRangeAndRefitsWhenResized)
{
    EXPECT_EQ(controller->getUnitAt(0), lane);
    EXPECT_EQ(strip->getParent(), frame) << "added to the frame whatever the settings say";
    EXPECT_EQ(strip->getFrameRect().getHeight(), 38);
    PTimeScale* own = strip->getTimeScale();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, scale());
    EXPECT_DOUBLE_EQ(own->getOrigin().seconds(), 0.0);
    EXPECT_DOUBLE_EQ(own->getEnd().seconds(), kEnd);
    EXPECT_DOUBLE_EQ(own->getZoom(), kEnd / strip->getWidth());
    EXPECT_EQ(stripPixel(kEnd), strip->getWidth());

    // The editor's zoom is its own, and joining a unit keeps the strip's scale.
    const double editorZoom = scale()->getZoom();
    strip->setUnitController(lane);
    EXPECT_EQ(strip->getTimeScale(), own);
    EXPECT_DOUBLE_EQ(scale()->getZoom(), editorZoom);

    // Narrower: the whole project still fills it.
    strip->setFrameRect(URect(0, 0, 300, 38), true);
    EXPECT_DOUBLE_EQ(own->getZoom(), kEnd / 300.0);
    EXPECT_EQ(stripPixel(kEnd), 300);
    // No width: the zoom stays.
    strip->setFrameRect(URect(0, 0, 0, 38), true);
    EXPECT_DOUBLE_EQ(own->getZoom(), kEnd / 300.0);

    // The editor's range grown: the next range the strip hears refits it.
    strip->setFrameRect(URect(0, 0, 300, 38), true);
    lane->end = 2400.0;
    controller->updateScaleRange();
    show(100.0, 700.0);
    EXPECT_DOUBLE_EQ(own->getEnd().seconds(), 2400.0);
    EXPECT_DOUBLE_EQ(own->getZoom(), 2400.0 / 300.0);
}

TEST_F(OverviewTest, RedrawsWhenEitherEndOfTheEditorsRangeChanges)
{
    // A strip of its own that counts its immediate redraws.
    class CountingOverview : public PTimeOverview
    {
    public:
        using PTimeOverview::PTimeOverview;
        bool redrawRect(const Veltraxon::Rect& r) override
        {
            ++redraws;
            whole = URect(r) == URect(0, 0, getWidth(), getHeight());
            return PTimeOverview::redrawRect(r);
        }
        int32 redraws = 0;
        bool whole = false;
    };
    auto* counting = new CountingOverview(URect(0, 150, kWidth, 188), controller);
    window->addView(counting);
    counting->redraws = 0;
    controller->getRightTimeValue()->setTime(seconds(1000.0));
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_GE(counting->redraws, 1);
    EXPECT_TRUE(counting->whole);
    counting->redraws = 0;
    controller->getLeftTimeValue()->setTime(seconds(100.0));
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_GE(counting->redraws, 1);
    counting->redraws = 0;
    controller->getMouseTimeValue()->setTime(seconds(50.0));
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(counting->redraws, 0) << "another value of the editor";

    // A copy watches the same values with references of its own.
    auto* copy = static_cast<PTimeOverview*>(counting->clone());
    window->removeView(counting);
    counting->releaseRef();
    EXPECT_EQ(copy->getLeftTime(), controller->getLeftTimeValue());
    EXPECT_NE(copy->getTimeScale(), strip->getTimeScale());
    copy->releaseRef();
}

TEST_F(OverviewTest, DrawsTheRangeAsTwoOutlinesOrTwoLinesWhenNarrow)
{
    for (const Picture& picture : kPictures)
    {
        show(picture.left, picture.right);
        Platform::Surface* surface = window->getBackBuffer();
        surface->fill(0xFF000000);
        URect local;
        strip->getLocalRect(local);
        strip->draw(local);
        surface->flush();
        Platform::Image whole;
        ASSERT_TRUE(surface->toImage(whole));
        Platform::Image image;
        ASSERT_TRUE(crop(whole, *strip, image));
        EXPECT_EQ(QuivraTesting::compareWithReference(image, QUIVRA_EDITORS_TEST_DATA, picture.name), "");

        const uint32 outer = 0xFF000000 | UColor(18).getRGB();
        const uint32 inner = 0xFF000000 | UColor(19).getRGB();
        const int32 x1 = stripPixel(picture.left), x2 = stripPixel(picture.right);
        const int32 middle = strip->getHeight() / 2;
        if (x2 - x1 < 3)
        {
            EXPECT_EQ(image.getPixel(x1, middle), outer) << picture.name;
            EXPECT_EQ(image.getPixel(x1 + 1, middle), inner) << picture.name;
            EXPECT_NE(image.getPixel(x1 + 2, middle), inner) << picture.name;
            continue;
        }
        EXPECT_EQ(image.getPixel(x1, middle), outer) << picture.name;
        EXPECT_EQ(image.getPixel(x1 + 1, middle), inner) << picture.name;
        EXPECT_EQ(image.getPixel((x1 + x2) / 2, 0), outer) << picture.name;
        EXPECT_EQ(image.getPixel((x1 + x2) / 2, 1), inner) << picture.name;
        EXPECT_NE(image.getPixel((x1 + x2) / 2, middle), inner) << "only outlines: " << picture.name;
    }
}

TEST_F(OverviewTest, HitZonesAndCursorsOfWideAndNarrowRanges)
{
    struct Case
    {
        const char* what;
        double from;
        double to;
        int32 dx; // from the left edge
        bool upper;
        int32 mode;
    };
    // 1800 s over 615 pixels: 600 s are about 205 pixels, 40 s about 14.
    const Case cases[] = {
        {"wide, upper half inside", 300.0, 900.0, 100, true, PTimeOverview::kNone},
        {"wide, lower half inside", 300.0, 900.0, 100, false, PTimeOverview::kMove},
        {"wide, lower half at the left edge", 300.0, 900.0, 3, false, PTimeOverview::kLeftEdge},
        {"wide, lower half left of it", 300.0, 900.0, -50, false, PTimeOverview::kLeftEdge},
        {"wide, lower half right of it", 300.0, 900.0, 260, false, PTimeOverview::kRightEdge},
        {"wide, lower half at the right edge", 300.0, 900.0, 200, false, PTimeOverview::kRightEdge},
        {"narrow, upper half inside", 600.0, 640.0, 5, true, PTimeOverview::kMove},
        {"narrow, upper half 4 px left", 600.0, 640.0, -4, true, PTimeOverview::kMove},
        {"narrow, upper half 5 px left", 600.0, 640.0, -5, true, PTimeOverview::kNone},
        {"narrow, lower half in the middle: its left edge first", 600.0, 640.0, 7, false,
         PTimeOverview::kLeftEdge},
    };
    UController::instance().setCursor(nullptr, nullptr);
    UCursor* arrow = UController::instance().getCursor();
    for (const Case& c : cases)
    {
        show(c.from, c.to);
        const Point at(stripPixel(c.from) + c.dx, c.upper ? 2 : lower());
        int32 mode = 0;
        URect r;
        EXPECT_TRUE(strip->hitTest(at, mode, r));
        EXPECT_EQ(mode, c.mode) << c.what;

        strip->onMouseMove(at);
        const int32 expected = c.mode == PTimeOverview::kMove   ? UCursor::kMoveHand
                               : c.mode == PTimeOverview::kNone ? -1
                                                                : UCursor::kSizeHorizontal;
        UCursor* cursor = expected >= 0 ? UCursor::getCursor(expected) : nullptr;
        EXPECT_EQ(UController::instance().getCursor(), cursor ? cursor : arrow) << c.what;
        if (cursor) cursor->releaseRef();
    }
}

TEST_F(OverviewTest, AClickCentresTheRangeKeepingItsWidthWithinTheProject)
{
    struct Case
    {
        const char* what;
        int32 x;
        double left;
    };
    const Case cases[] = {
        {"in the middle", 400, -1.0},
        {"at the very start", 0, 0.0},
        {"near the end", 612, kEnd - 600.0},
    };
    for (const Case& c : cases)
    {
        show(300.0, 900.0);
        // In the upper half, beside a wide range: empty space.
        press(Point(c.x, 2), {});
        const double expectedLeft = c.left >= 0.0 ? c.left : stripTime(c.x) - 300.0;
        EXPECT_NEAR(left(), expectedLeft, pixel()) << c.what;
        EXPECT_NEAR(right() - left(), 600.0, pixel()) << c.what;
    }
}

TEST_F(OverviewTest, DraggedEdgesStopAtEachOtherAndTheMoveStaysInTheStrip)
{
    const int32 width = strip->getWidth();
    show(300.0, 900.0);
    const int32 x1 = stripPixel(300.0), x2 = stripPixel(900.0);

    // The left edge past the right one: it stops there.
    press(Point(x1 + 2, lower()), {Point(x1 + 40, lower()), Point(x2 - 1, lower()), Point(x2 + 60, lower())});
    EXPECT_NEAR(right(), stripTime(x2), pixel());
    EXPECT_NEAR(left(), stripTime(x2 - 1), pixel());

    // The right edge past the left one.
    show(300.0, 900.0);
    press(Point(x2 - 2, lower()), {Point(x1 + 1, lower()), Point(x1 - 80, lower())});
    EXPECT_NEAR(left(), stripTime(x1), pixel());
    EXPECT_NEAR(right(), stripTime(x1 + 1), pixel());

    // A press right of the range grabs the right edge at once.
    show(300.0, 900.0);
    press(Point(x2 + 30, lower()), {Point(x2 + 30, lower())});
    EXPECT_NEAR(right(), stripTime(x2 + 30), pixel());
    EXPECT_NEAR(left(), stripTime(x1), pixel());

    // Moved far right and far left: the width is kept, the ends stay.
    show(300.0, 900.0);
    const Point inside((x1 + x2) / 2, lower());
    press(inside, {Point(inside.x + 100, lower()), Point(inside.x + 2000, lower())});
    EXPECT_NEAR(right(), stripTime(width), pixel());
    EXPECT_NEAR(right() - left(), stripTime(x2) - stripTime(x1), pixel());
    const int32 movedLeft = stripPixel(left());
    press(Point(movedLeft + 50, lower()), {Point(-3000, lower())});
    EXPECT_NEAR(left(), 0.0, pixel());
    EXPECT_NEAR(right(), stripTime(x2) - stripTime(x1), pixel());

    // A narrow range is grabbed in the upper half too.
    show(600.0, 640.0);
    const int32 n1 = stripPixel(600.0);
    press(Point(n1 - 3, 2), {Point(n1 + 97, 2)});
    EXPECT_NEAR(left(), stripTime(n1 + 100), pixel());
    EXPECT_NEAR(right(), stripTime(stripPixel(640.0) + 100), pixel());
}

TEST_F(OverviewTest, ABandDraggedOutInEmptySpaceZoomsToItsSpan)
{
    show(300.0, 900.0);
    // Above a wide range: the pointer shows the default cursor, the press a band.
    UController::instance().setCursor(nullptr, nullptr);
    UCursor* arrow = UController::instance().getCursor();
    strip->onMouseMove(Point(200, lower()));
    EXPECT_NE(UController::instance().getCursor(), arrow);
    strip->onMouseMove(Point(120, 3));
    EXPECT_EQ(UController::instance().getCursor(), arrow);
    // The band starts one pixel wide at the press and its left edge follows
    // the pointer, flipping over to the right edge.
    press(Point(120, 3), {Point(180, 5), Point(330, 30)});
    EXPECT_NEAR(left(), stripTime(121), pixel());
    EXPECT_NEAR(right(), stripTime(330), pixel());

    show(300.0, 900.0);
    press(Point(400, 3), {Point(350, 3), Point(250, 3)});
    EXPECT_NEAR(left(), stripTime(250), pixel());
    EXPECT_NEAR(right(), stripTime(401), pixel());

    // Released where it began: the range stays.
    show(300.0, 900.0);
    press(Point(500, 3), {Point(500, 3)});
    EXPECT_NEAR(left(), 300.0, pixel());
    EXPECT_NEAR(right(), 900.0, pixel());
}

TEST_F(OverviewTest, MadeByClassNameItWatchesNothingAndIgnoresTheMouse)
{
    CmObject* made = FClassRegistry::instance()->createInstance("PTimeOverview");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("PTimeOverview"));
    auto* bare = static_cast<PTimeOverview*>(made);
    EXPECT_EQ(bare->getController(), nullptr);
    EXPECT_EQ(bare->getLeftTime(), nullptr);
    bare->fitToProject();
    EXPECT_FALSE(bare->onMouseDown(Point(3, 3)));
    int32 mode = 0;
    URect r;
    EXPECT_TRUE(bare->hitTest(Point(0, 0), mode, r));
    made->releaseRef();
}
