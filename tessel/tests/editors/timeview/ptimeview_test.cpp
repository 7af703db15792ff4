// The time view: its bands, the click that sets the mouse time, the wheel,
// the automatic selection and its throttle, the vertical zoom, the drawing
// order, and the cursor overlay it moves without redrawing itself.
#include "tessel/tests/editors/timeedit/timeedittesting.h"

#include "base/actions/gaction.h"
#include "base/notify/fdependencies.h"
#include "editors/timescale/ptimescalevalues.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/udrawport.h"
#include "gui/views/uscale.h"
#include "platform/graphics/surface.h"
#include "testsupport/referenceimage.h"
#include "transport/values/ttimevalue.h"

using namespace TimeEditTesting;
using Veltraxon::Point;
using Veltraxon::Rect;

namespace
{

class TimeViewTest : public EditorTest
{
protected:
    void TearDown() override
    {
        PTimeView::displayOptions = PTimeView::kDrawsGrid;
        PTimeView::setAutoSelectOn(false);
        PTimeView::cursorWidthChanged(2);
        EditorTest::TearDown();
    }
};

// A red child view.
class PaintedChild : public UView
{
public:
    explicit PaintedChild(const Veltraxon::Rect& frame) : UView(frame) {}
    bool draw(const Veltraxon::Rect&) override
    {
        UDrawPort port(this);
        port.setBrush(UBrush(UColor::fromRgb(0xC02020)));
        port.fillRect(URect(0, 0, getWidth(), getHeight()));
        return true;
    }
};

// Counts the notices of a selection.
class SelectionListener : public CmObject
{
public:
    void update(CmObject*, int32 code) override
    {
        if (code == 1) ++notices;
    }
    int32 notices = 0;
};

} // namespace

TEST(TimeViewBands, ANewViewDrawsNeitherCursorNorLine)
{
    PTimeView view(URect(0, 0, 100, 20));
    EXPECT_EQ(view.getCursorX(), -100000);
    EXPECT_EQ(view.getPositionLineX(), -100000);
    EXPECT_EQ(view.getTimeScale(), nullptr);
    TTime t;
    int32 x = 5;
    EXPECT_FALSE(view.timeToPixel(t, x));
    EXPECT_FALSE(view.fitWidthToTimeScale());
}

TEST(TimeViewBands, TheCursorWidthDecidesTheColumns)
{
    struct Case
    {
        int32 width;
        int32 first;
        int32 last;
    };
    for (const Case& c : {Case{1, 50, 50}, Case{2, 49, 50}, Case{3, 49, 51}, Case{4, 48, 51}})
    {
        int32 first = 0;
        int32 last = 0;
        PTimeView::bandColumns(50, c.width, first, last);
        EXPECT_EQ(first, c.first) << c.width;
        EXPECT_EQ(last, c.last) << c.width;
    }
    // A column far out saturates instead of overflowing.
    int32 first = 0;
    int32 last = 0;
    PTimeView::bandColumns(2147483647, 4, first, last);
    EXPECT_EQ(last, 2147483647);
}

TEST_F(TimeViewTest, TheSameCursorWidthRedrawsNothing)
{
    open();
    view()->invalidations = 0;
    PTimeView::cursorWidthChanged(PTimeView::getCursorWidth());
    EXPECT_EQ(view()->invalidations, 0);
    PTimeView::cursorWidthChanged(3);
    EXPECT_GT(view()->invalidations, 0);
    EXPECT_EQ(PTimeView::getCursorWidth(), 3);
}

TEST_F(TimeViewTest, AClickSetsTheMouseTimeNeverBeforeZero)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    controller->setMouseTimeEnabled(true);
    controller->setMouseTime(seconds(5.0));
    EXPECT_EQ(view()->getPositionLineX(), controller->getMouseTimePixel());
    view()->onMouseUp(Point(-20, 5));
    EXPECT_DOUBLE_EQ(controller->getMouseTime().seconds(), 0.0);
    EXPECT_EQ(view()->getPositionLineX(), 0);
    view()->onMouseUp(Point(100, 5));
    EXPECT_EQ(view()->getPositionLineX(), 100);
    // A click at the time it has asks the controller nothing.
    view()->setPositionLine(77, false);
    view()->onMouseUp(Point(100, 5));
    EXPECT_EQ(view()->getPositionLineX(), 77);
    // The view's sign bit keeps clicks from moving the mouse time.
    view()->setViewerFlag(PTimeView::kNoMouseTime, true);
    view()->onMouseUp(Point(200, 5));
    EXPECT_EQ(controller->getMouseTimePixel(), 100);
}

TEST_F(TimeViewTest, TheWheelScrollsByAFifthOfTheScrollView)
{
    lanesHeight = 1000;
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    UScrollView* scrollView = static_cast<UScrollView*>(view()->findAncestorOfType("UScrollView"));
    ASSERT_NE(scrollView, nullptr);
    UValue* horizontal = scrollView->getScrollValue(false);
    UValue* vertical = scrollView->getScrollValue(true);
    ASSERT_EQ(horizontal, controller->getScrollValue());
    ASSERT_NE(vertical, nullptr);
    horizontal->setValue(100);
    FMessage right("Wheel");
    right.setInt("Axis", 2);
    right.setInt("Distance", 3);
    EXPECT_EQ(GCommandManager::ask(view(), right), 1);
    EXPECT_EQ(horizontal->getValue(), 100 + 3 * (scrollView->getWidth() / 5));
    vertical->setValue(300);
    FMessage down("Wheel");
    down.setInt("Axis", 1);
    down.setInt("Distance", 1);
    EXPECT_EQ(GCommandManager::ask(view(), down), 1);
    EXPECT_EQ(vertical->getValue(), 300 - scrollView->getHeight() / 5);
    PTimeView::displayOptions |= PTimeView::kIgnoresWheel;
    const int32 kept = vertical->getValue();
    EXPECT_EQ(GCommandManager::ask(view(), down), 1);
    EXPECT_EQ(vertical->getValue(), kept);
}

TEST_F(TimeViewTest, AutomaticSelectionIsThrottledAndLeavesTheSameSelectionAlone)
{
    open();
    PTimeView::setAutoSelectOn(true);
    TestTimeView* v = view();
    v->setViewerFlag(PTimeView::kAutoSelects, true);
    GSelection* selection = v->getSelection();
    SelectionListener listener;
    selection->addDependent(&listener);
    CmObject first;
    CmObject second;
    v->hits = {&first};
    v->setCursorPosition(10, false);
    v->onIdle(fakeNow + 61);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_TRUE(selection->containsIdentical(&first));
    const int32 afterFirst = listener.notices;
    EXPECT_GT(afterFirst, 0);
    v->hits = {&second};
    v->setCursorPosition(11, false);
    v->onIdle(fakeNow + 61 + 30); // within 60 ms: not yet
    EXPECT_TRUE(selection->containsIdentical(&first));
    v->onIdle(fakeNow + 61 + 61);
    EXPECT_TRUE(selection->containsIdentical(&second));
    EXPECT_FALSE(selection->containsIdentical(&first));
    FDependencies::instance()->flushDeferred(nullptr);
    const int32 afterSecond = listener.notices;
    v->setCursorPosition(12, false);
    v->onIdle(fakeNow + 61 + 200);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(listener.notices, afterSecond); // the same objects: untouched
    EXPECT_TRUE(v->hasViewerFlag(PTimeView::kSelectionShown));
    EXPECT_TRUE(v->hideSelection());
    EXPECT_FALSE(v->hasViewerFlag(PTimeView::kSelectionShown));
    EXPECT_TRUE(v->showSelection(selection));
    EXPECT_TRUE(v->hasViewerFlag(PTimeView::kSelectionShown));
    selection->removeDependent(&listener);
    selection->removeAll();
}

TEST_F(TimeViewTest, AViewThatIsNotLiveSkipsItsIdleUpdatesUntilSwitchedOnAgain)
{
    open();
    PTimeView::setAutoSelectOn(true);
    TestTimeView* v = view();
    v->setViewerFlag(PTimeView::kAutoSelects, true);
    GSelection* selection = v->getSelection();
    CmObject hit;
    v->hits = {&hit};
    ASSERT_TRUE(v->isLive());
    const uint32 before = v->getViewerFlags();
    v->setLive(false);
    EXPECT_FALSE(v->isLive());
    EXPECT_EQ(v->getViewerFlags() & ~PTimeView::kLiveSuspended, before) << "the live bit is a bit of its own";
    v->setCursorPosition(10, false);
    v->onIdle(fakeNow + 61);
    EXPECT_FALSE(selection->containsIdentical(&hit));
    v->invalidations = 0;
    v->setLive(true);
    EXPECT_GT(v->invalidations, 0) << "switched on, the view is drawn again";
    v->onIdle(fakeNow + 61);
    EXPECT_TRUE(selection->containsIdentical(&hit));
    selection->removeAll();
}

TEST_F(TimeViewTest, AVerticalZoomNeverExceedsTheMaximum)
{
    open();
    auto* values = new UScale(1.0, 0.5, 2.0);
    view()->setValueScale(values);
    values->releaseRef();
    EXPECT_TRUE(view()->zoomValueRange(0, 10));
    EXPECT_DOUBLE_EQ(values->getZoom(), 2.0);
    UScale* saved = nullptr;
    ASSERT_TRUE(view()->saveValueZoom(saved));
    EXPECT_DOUBLE_EQ(saved->getZoom(), 2.0);
    values->setZoom(1.0);
    EXPECT_TRUE(view()->restoreValueZoom(saved));
    EXPECT_DOUBLE_EQ(values->getZoom(), 2.0);
    saved->releaseRef();
}

TEST_F(TimeViewTest, DrawingGoesBackgroundGridPositionLineCursor)
{
    // The picture: a white background, a yellow underlay band crossed by the
    // grid lines (every 100 px), a red child that covers the line at 100 px,
    // and the position line drawn over both at 100 px.
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(6.0), true, false, 0));
    controller->setMouseTimeEnabled(true);
    controller->setMouseTime(seconds(1.0));
    controller->showCursorTime(seconds(2.5));
    view()->underlay = true;
    view()->addView(new PaintedChild(URect(90, 30, 130, 60)));
    Platform::Surface* surface = window->getBackBuffer();
    surface->fill(0xFF000000);
    view()->draw(Rect(0, 0, 300, 100));
    surface->flush();
    Platform::Image picture;
    ASSERT_TRUE(surface->toImage(picture));
    EXPECT_EQ(QuivraTesting::compareWithReference(picture, QUIVRA_EDITORS_TEST_DATA, "timeview-drawing"), "");
    // The cursor is on the overlay, not in the picture.
    const UTransparentWindow* overlay = view()->getCursorOverlay().getOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->getLayer().isClear(Platform::PixelRect{0, 0, kWidth, kHeight}));
}

TEST_F(TimeViewTest, CursorsOfOneWindowShareTheOverlay)
{
    open(3);
    const UTransparentWindow* shared = view(0)->getCursorOverlay().getOverlay();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(view(1)->getCursorOverlay().getOverlay(), shared);
    EXPECT_EQ(view(2)->getCursorOverlay().getOverlay(), shared);
    const int32 overlays = PCursor::countSharedOverlays();
    view(1)->showCursor(false);
    EXPECT_EQ(view(1)->getCursorOverlay().getOverlay(), nullptr);
    EXPECT_EQ(view(0)->getCursorOverlay().getOverlay(), shared);
    EXPECT_EQ(PCursor::countSharedOverlays(), overlays);
}

TEST_F(TimeViewTest, CursorMovesDrawOnTheOverlayOnly)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    // The ruler's own cursor band stays off the overlay for this test.
    controller->getRuler()->showCursor(false);
    TestTimeView* v = view();
    PCursor& cursor = v->getCursorOverlay();
    v->draws = 0;
    const int32 drawnBefore = cursor.getDrawCount();
    for (int32 i = 0; i < 100; ++i)
        v->setCursorPosition(10 + i, true);
    EXPECT_EQ(v->draws, 0);
    EXPECT_EQ(cursor.getDrawCount(), drawnBefore + 100);
    // The same place again draws nothing.
    v->setCursorPosition(109, true);
    EXPECT_EQ(cursor.getDrawCount(), drawnBefore + 100);
    // Outside the visible part: nothing is drawn and the overlay is clear.
    v->setCursorPosition(-500, true);
    EXPECT_TRUE(cursor.getBand().isEmpty());
    UTransparentWindow* overlay = cursor.getOverlay();
    overlay->retain(); // looked at after the cursor let it go
    const Platform::Overlay& layer = overlay->getLayer();
    EXPECT_TRUE(layer.isClear(Platform::PixelRect{0, 0, kWidth, kHeight}));
    v->setCursorPosition(40, true);
    EXPECT_FALSE(layer.isClear(Platform::PixelRect{0, 0, kWidth, kHeight}));
    v->showCursor(false);
    EXPECT_TRUE(layer.isClear(Platform::PixelRect{0, 0, kWidth, kHeight}));
    EXPECT_EQ(PCursor::countSharedOverlays(), 0);
    overlay->releaseRef();
}

// A window manager sizes the window after the band was drawn: the overlay's
// layer is made anew, empty, for the new size, and the view's next drawing
// puts the band back at the same place, though the cursor did not move. In
// both directions: a wider (and taller) window and a narrower one.
TEST_F(TimeViewTest, TheCursorBandIsDrawnAgainAfterTheWindowIsResized)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    controller->getRuler()->showCursor(false);
    TestTimeView* v = view();
    PCursor& cursor = v->getCursorOverlay();
    v->setCursorPosition(40, true);
    const URect band = cursor.getBand();
    ASSERT_FALSE(band.isEmpty());
    const Platform::PixelRect pixels{band.left, band.top, band.getWidth(), band.getHeight()};
    for (const Point& size : {Point(kWidth + 80, kHeight + 30), Point(kWidth - 40, kHeight)})
    {
        SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
        window->setSize(size);
        v->draw(Rect(0, 0, v->getWidth(), v->getHeight()));
        const Platform::Overlay& layer = cursor.getOverlay()->getLayer();
        EXPECT_EQ(layer.getSurface().getWidth(), size.x);
        EXPECT_EQ(cursor.getBand(), band) << "the band stays where it was";
        EXPECT_FALSE(layer.isClear(pixels)) << "the band is on the new layer";
    }
}

// The overlay lies over the whole window. A panel that takes the place of
// the view (the pages shrink for the keyboard panel) must not keep the band
// where the view was: whether the view draws again at its new place or,
// with nothing of it to draw, the next idle pass finds it moved.
TEST_F(TimeViewTest, TheCursorBandLeavesNothingWhereItsViewWas)
{
    for (const bool redraw : {true, false})
    {
        SCOPED_TRACE(redraw ? "the view draws again" : "an idle pass");
        open();
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
        controller->getRuler()->showCursor(false);
        TestTimeView* v = view();
        PCursor& cursor = v->getCursorOverlay();
        v->setCursorPosition(40, true);
        const URect before = cursor.getBand();
        ASSERT_FALSE(before.isEmpty());
        const Platform::Overlay& layer = cursor.getOverlay()->getLayer();
        // The editor moves down by 60 pixels, as a lane does when another
        // part of the window takes its place.
        frame->setFrameRect(URect(0, 60, kWidth, kHeight + 60), false);
        if (redraw)
            v->draw(Rect(0, 0, v->getWidth(), v->getHeight()));
        else
            idleFor(20);
        const URect after = cursor.getBand();
        EXPECT_EQ(after.top, before.top + 60);
        EXPECT_FALSE(
            layer.isClear(Platform::PixelRect{after.left, after.top, after.getWidth(), after.getHeight()}));
        EXPECT_TRUE(layer.isClear(Platform::PixelRect{before.left, before.top, before.getWidth(), 60}))
            << "no band left where the view was";
        close();
    }
}

// The ruler's band follows an editor that moved without drawing at the
// controller's idle pass, as the lanes' bands do: also once the editor was
// taken out of its window and put back, which leaves the ruler in no unit.
TEST_F(TimeViewTest, TheRulersBandFollowsItsViewAtTheIdlePass)
{
    for (const bool putBack : {false, true})
    {
        SCOPED_TRACE(putBack ? "put back into its window" : "as built");
        open();
        ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
        if (putBack)
        {
            // The window hands its reference back, and takes it again.
            window->removeView(frame);
            window->addView(frame);
        }
        view()->showCursor(false);
        PTimeScaleView* ruler = controller->getRuler();
        ruler->setCursorPosition(40, true);
        PCursor& cursor = ruler->getCursorOverlay();
        const URect before = cursor.getBand();
        ASSERT_FALSE(before.isEmpty());
        ASSERT_LT(before.getHeight(), 60) << "the test moves the ruler by more than its band's height";
        const Platform::Overlay& layer = cursor.getOverlay()->getLayer();
        frame->setFrameRect(URect(0, 60, kWidth, kHeight + 60), false);
        idleFor(20);
        const URect after = cursor.getBand();
        EXPECT_EQ(after.top, before.top + 60);
        EXPECT_FALSE(
            layer.isClear(Platform::PixelRect{after.left, after.top, after.getWidth(), after.getHeight()}));
        EXPECT_TRUE(layer.isClear(
            Platform::PixelRect{before.left, before.top, before.getWidth(), before.getHeight()}))
            << "the ruler's band stayed where the ruler was";
        close();
    }
}

// The idle pass places again only a band that is drawn: a band its cursor
// took off the overlay stays off, however often the pass comes, until the
// view moves it again.
TEST_F(TimeViewTest, TheIdlePassBringsBackNoBandThatWasTakenOff)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    controller->getRuler()->showCursor(false);
    TestTimeView* v = view();
    PCursor& cursor = v->getCursorOverlay();
    v->setCursorPosition(40, true);
    const URect band = cursor.getBand();
    ASSERT_FALSE(band.isEmpty());
    const Platform::Overlay& layer = cursor.getOverlay()->getLayer();
    const Platform::PixelRect pixels{band.left, band.top, band.getWidth(), band.getHeight()};
    cursor.hide(URect());
    ASSERT_TRUE(layer.isClear(pixels));
    const int32 drawn = cursor.getDrawCount();
    for (int32 pass = 0; pass < 3; ++pass)
        idleFor(20);
    EXPECT_FALSE(cursor.isDrawn());
    EXPECT_EQ(cursor.getDrawCount(), drawn);
    EXPECT_TRUE(layer.isClear(pixels)) << "an idle pass drew the band again";
    // A move of the cursor draws it.
    v->setCursorPosition(45, true);
    EXPECT_TRUE(cursor.isDrawn());
    EXPECT_FALSE(cursor.getBand().isEmpty());
}

// The views of one window share the overlay. A lane that takes the place of
// another (the other goes, the window lays out anew) draws its band there
// first; the band the other left must go without taking the new one along.
TEST_F(TimeViewTest, ABandLeftBehindGoesWithoutTheBandDrawnOverIt)
{
    open(2);
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    controller->getRuler()->showCursor(false);
    const auto laneFrame = [&](int32 lane)
    {
        UView* in = view(lane);
        while (in && in->getParent() != frame)
            in = in->getParent();
        return in;
    };
    UView* first = laneFrame(0);
    UView* second = laneFrame(1);
    ASSERT_TRUE(first && second);
    view(0)->setCursorPosition(40, true);
    view(1)->setCursorPosition(40, true);
    const URect firstBand = view(0)->getCursorOverlay().getBand();
    ASSERT_FALSE(firstBand.isEmpty());
    // The second lane moves into the first one's place, the first out of sight.
    const URect firstPlace = first->getFrameRect();
    first->setFrameRect(URect(0, kHeight + 100, kWidth, kHeight + 150), false);
    second->setFrameRect(firstPlace, false);
    view(1)->draw(Rect(0, 0, view(1)->getWidth(), view(1)->getHeight()));
    const URect secondBand = view(1)->getCursorOverlay().getBand();
    ASSERT_EQ(secondBand.top, firstBand.top);
    view(0)->placeCursorAgain();
    EXPECT_TRUE(view(0)->getCursorOverlay().getBand().isEmpty());
    const Platform::Overlay& layer = view(1)->getCursorOverlay().getOverlay()->getLayer();
    EXPECT_FALSE(layer.isClear(
        Platform::PixelRect{secondBand.left, secondBand.top, secondBand.getWidth(), secondBand.getHeight()}))
        << "the second lane's band is still there";
    EXPECT_TRUE(
        layer.isClear(Platform::PixelRect{secondBand.left, secondBand.bottom, secondBand.getWidth(), 40}))
        << "nothing where the second lane was";
}

// Views in front of the time view (a sibling of one of its ancestors drawn
// after it, such as a viewer over the editor) keep the band out; a
// see-through view in front (a layer of marks over the whole window) and a
// plain container only where their children lie; the time view's own
// children are its content, which the band crosses.
TEST_F(TimeViewTest, TheCursorBandKeepsOutOfViewsInFront)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(60.0), true, false, 0));
    controller->getRuler()->showCursor(false);
    TestTimeView* v = view();
    PCursor& cursor = v->getCursorOverlay();
    v->addView(new PaintedChild(URect(20, 10, 60, 30)));
    v->setCursorPosition(40, true);
    const URect whole = cursor.getBand();
    ASSERT_FALSE(whole.isEmpty());
    const Platform::Overlay& layer = cursor.getOverlay()->getLayer();
    const auto clearAt = [&](int32 top, int32 bottom)
    { return layer.isClear(Platform::PixelRect{whole.left, top, whole.getWidth(), bottom - top}); };
    EXPECT_FALSE(clearAt(whole.top, whole.bottom)) << "over its own child";
    EXPECT_EQ(cursor.getBandParts().size(), 1u);

    // A panel opens over the middle of the band: the window draws what it
    // covers again, the time view among it.
    const int32 coverTop = whole.top + 20, coverBottom = whole.top + 50;
    auto* panel = new PaintedChild(URect(0, coverTop, 300, coverBottom));
    window->addView(panel);
    v->draw(Rect(0, 0, v->getWidth(), v->getHeight()));
    EXPECT_TRUE(clearAt(coverTop, coverBottom)) << "nothing over the panel";
    EXPECT_FALSE(clearAt(whole.top, coverTop));
    EXPECT_FALSE(clearAt(coverBottom, whole.bottom));
    EXPECT_EQ(cursor.getBandParts().size(), 2u);
    // The band moves along under it.
    v->setCursorPosition(45, true);
    EXPECT_TRUE(clearAt(coverTop, coverBottom));
    window->removeView(panel);
    panel->releaseRef();

    // A see-through layer over the whole window, with a panel inside it.
    auto* layerView = new PaintedChild(URect(0, 0, kWidth, kHeight));
    layerView->setSeeThrough(true);
    layerView->addView(new PaintedChild(URect(0, coverTop, 300, coverBottom)));
    window->addView(layerView);
    v->setCursorPosition(40, true);
    EXPECT_TRUE(clearAt(coverTop, coverBottom));
    EXPECT_FALSE(clearAt(whole.top, coverTop));
    EXPECT_FALSE(clearAt(coverBottom, whole.bottom));
    // A plain container in its place covers with the panel only.
    window->removeView(layerView);
    auto* container = new UView(URect(0, 0, kWidth, kHeight));
    container->addView(new PaintedChild(URect(0, coverTop, 300, coverBottom)));
    window->addView(container);
    v->setCursorPosition(42, true);
    EXPECT_TRUE(clearAt(coverTop, coverBottom));
    EXPECT_FALSE(clearAt(whole.top, coverTop));
    window->removeView(container);
    container->releaseRef();
    window->addView(layerView);
    // Not see-through, the layer covers all of the band.
    layerView->setSeeThrough(false);
    v->setCursorPosition(41, true);
    EXPECT_TRUE(cursor.getBand().isEmpty());
    EXPECT_TRUE(clearAt(whole.top, whole.bottom));
    window->removeView(layerView);
    layerView->releaseRef();
}

// A redraw at once (the mouse time's line moving, the locator span) draws
// outside the window's drawing: a panel in front of the view keeps its
// pixels, and the rest of the band is drawn.
TEST_F(TimeViewTest, AnImmediateRedrawLeavesViewsInFrontAlone)
{
    open();
    ASSERT_TRUE(controller->setVisibleRange(seconds(0.0), seconds(6.0), true, false, 0));
    controller->setMouseTimeEnabled(true);
    TestTimeView* v = view();
    URect visible;
    ASSERT_TRUE(v->getVisibleRect(visible));
    Point corner(0, 0);
    v->toWindowCoords(corner);
    // Over the upper half of the view's visible part.
    const URect cover(0, corner.y + visible.top, 300, corner.y + visible.top + visible.getHeight() / 2);
    window->addView(new PaintedChild(cover));
    Platform::Surface* surface = window->getBackBuffer();
    ASSERT_NE(surface, nullptr);
    // The window's first drawing, after which a view draws at once.
    window->invalidate();
    window->updateNow(true);
    ASSERT_FALSE(window->isDeferredDrawing());
    surface->flush();
    const uint32_t red = surface->getPixel(150, cover.top + 2);
    const uint32_t below = surface->getPixel(150, cover.bottom + 2);
    ASSERT_NE(red, below);
    // The mouse time's line goes to 1.5 s, 150 pixels in.
    v->draws = 0;
    controller->setMouseTime(seconds(1.5));
    ASSERT_GT(v->draws, 0);
    surface->flush();
    for (int32 x = 140; x < 160; ++x)
        for (int32 y = cover.top; y < cover.bottom; ++y)
            ASSERT_EQ(surface->getPixel(x, y), red) << x << ", " << y;
    int32 x = 0;
    ASSERT_TRUE(v->timeToPixel(seconds(1.5), x));
    EXPECT_NE(surface->getPixel(corner.x + x, cover.bottom + 2), below) << "the line below the panel";
}

TEST_F(TimeViewTest, MessagesAndTheirMissingAttributes)
{
    open();
    TestTimeView* v = view();
    FMessage scroll("Navigation Scroll");
    EXPECT_EQ(GCommandManager::ask(v, scroll), -1);

    auto* range = new TTime(seconds(0.0));
    FMessage snapRange("GetSnapRange");
    snapRange.setObject("Result", range, 1);
    EXPECT_EQ(GCommandManager::ask(v, snapRange), -1); // snapping is off
    controller->getSnapValue()->setValue(1);
    scale()->getSnapValue()->setValue(2); // 100 ms
    EXPECT_EQ(GCommandManager::ask(v, snapRange), 1);
    EXPECT_NEAR(range->seconds(), 0.1, 1e-12);
    FMessage noResult("GetSnapRange");
    EXPECT_EQ(GCommandManager::ask(v, noResult), -1);

    auto* zoomIn = new GAction("Zoom", "Zoom In Vertical");
    FMessage interpret("Interpret");
    interpret.setObject("Action", zoomIn, 1);
    EXPECT_EQ(GCommandManager::ask(v, interpret), -1); // no value scale
    auto* values = new UScale(1.0, 0.5, 2.0);
    v->setValueScale(values);
    values->releaseRef();
    UIntValue* zoom = values->getZoomValue();
    const float before = zoom->getNormalized();
    EXPECT_EQ(GCommandManager::ask(v, interpret), 1);
    EXPECT_NEAR(zoom->getNormalized(), std::min(1.0f, before + 0.05f), 0.011f);
    FMessage empty("Interpret");
    EXPECT_EQ(GCommandManager::ask(v, empty), 0);

    // A gesture on the value scale is a zoom gesture of the editor.
    FMessage begin("BeginEdit");
    begin.setObject("Scale", values, 0);
    EXPECT_EQ(GCommandManager::ask(v, begin), 1);
    EXPECT_TRUE(controller->getStateFlags() & PTimeEditController::kZooming);
    FMessage end("EndEdit");
    end.setObject("Scale", values, 0);
    GCommandManager::ask(v, end);
    EXPECT_FALSE(controller->getStateFlags() & PTimeEditController::kZooming);
}
