// The lanes of a time editor, their frames and the editor's frame of views:
// the named values, the ruler element, the ruler unit, the active-lane
// lines, the work-area insets and the sizes of the frame's parts.
#include "tessel/tests/editors/timeedit/timeedittesting.h"

#include "base/values/uvalue.h"
#include "editors/timeedit/pnudgecontroller.h"
#include "editors/timescale/ptimescalevalues.h"
#include "gui/description/fviewnode.h"
#include "platform/graphics/surface.h"

using namespace TimeEditTesting;

namespace
{

// A lane with corner views, an overview strip, a tool bar and insets.
class FramedLane : public TestLane
{
public:
    // The lane's content is fixed at 0 to 1800 seconds; the tests vary just the two insets.
    FramedLane(int32 left, int32 right) : TestLane(0.0, 1800.0), left(left), right(right) {}
    int32 getInsetLeft() override { return left; }
    int32 getInsetRight() override { return right; }
    UView* createTopLeftView(const Veltraxon::Rect& r) override { return corner(r, topLeft); }
    UView* createBottomLeftView(const Veltraxon::Rect& r) override { return corner(r, bottomLeft); }
    UView* createTopRightView(const Veltraxon::Rect& r) override { return corner(r, topRight); }
    UView* createBottomRightView(const Veltraxon::Rect& r) override { return corner(r, bottomRight); }
    // Reports the strip as always shown, so the frame has one without its show value being
    // switched on.
    UView* createOverview(const Veltraxon::Rect& r, bool& alwaysShown) override
    {
        alwaysShown = true;
        overview = new UView(r);
        return overview;
    }
    // Carries the toolbar title, because the size test looks for the bar with findToolbar.
    UView* createToolbar(CmObject*) override
    {
        auto* bar = new UView(URect(0, 0, 100, 10));
        bar->setTitle(GEditController::kToolbarTitle);
        return bar;
    }
    // Keeps the new view in the given slot. A slot that is still null afterwards tells a test that
    // this corner was not asked for.
    UView* corner(const Veltraxon::Rect& r, UView*& slot)
    {
        slot = new UView(r);
        return slot;
    }
    int32 left;
    int32 right;
    UView* topLeft = nullptr;
    UView* bottomLeft = nullptr;
    UView* topRight = nullptr;
    UView* bottomRight = nullptr;
    UView* overview = nullptr;
};

class EditUnitTest : public EditorTest
{
protected:
    // Opens an editor on framed lanes. Flags and lanes are set before createMainView, which builds
    // the frame from them: the overview, the corners and the zoom preset button depend on what is
    // known by then. "Before Open" follows once the window is shown.
    void openFramed(int32 count, int32 left, int32 right, uint32 controllerFlags = 0)
    {
        controller = new PTimeEditController;
        controller->setStateFlags(controllerFlags);
        for (int32 i = 0; i < count; ++i)
        {
            auto* lane = new FramedLane(left, right);
            lanes.push_back(lane);
            // The same lane stands in both lists; this one gives access to the views that a
            // FramedLane records.
            framed.push_back(lane);
            controller->addUnit(lane);
        }
        window = new UWindow(URect(0, 0, kWidth, kHeight), u"editor");
        frame = controller->createMainView(URect(0, 0, kWidth, kHeight));
        window->addView(frame);
        window->show();
        FMessage message("Before Open");
        controller->notify(message);
    }
    // Finds the ruler unit by its flag, so its place among the lanes does not matter; null if
    // there is none. The cast is unchecked and relies on the fixture's units being
    // PEditUnitControllers.
    PEditUnitController* rulerUnit()
    {
        for (int32 i = 0; i < controller->countUnits(); ++i)
        {
            auto* unit = static_cast<PEditUnitController*>(controller->getUnitAt(i));
            if (unit->getUnitFlags() & PEditUnitController::kRulerUnit) return unit;
        }
        return nullptr;
    }
    // Borrowed pointers. A test that opens a second editor clears the list after close(), so that
    // index 0 means the new lane.
    std::vector<FramedLane*> framed;
};

} // namespace

TEST(EditUnit, TheEditingModeAndTheNudgeControllerAreOfferedByName)
{
    PEditUnitController unit;
    EXPECT_EQ(unit.findValue("editingMode"), unit.getEditingModeValue());
    // This unit stands alone, without an editor around it, and gives null for these two names.
    EXPECT_EQ(unit.findValue("autoScrollButton"), nullptr);
    EXPECT_EQ(unit.findValue("toolGroup"), nullptr);
    EXPECT_EQ(unit.findSubController("nudge"), PNudgeController::getInstance());
    unit.getEditingModeValue()->setValueAndUpdate(1);
    EXPECT_EQ(unit.getEditingMode(), 1);
    FMessage broadcast("Editor Broadcast");
    EXPECT_EQ(GCommandManager::ask(&unit, broadcast), 2);
}

TEST_F(EditUnitTest, TheTimeScaleElementBuildsAFramedRulerWithMenuAndGrid)
{
    open();
    FViewNode node(0, "TimeScale", "", URect(0, 0, 300, 20));
    UView* container = lanes[0]->createViewFromNode(&node);
    ASSERT_NE(container, nullptr);
    EXPECT_TRUE(container->isA("UFrame"));
    bool menu = false;
    for (UView* child : container->subViews())
        if (child->isA("PTimeScaleMenu")) menu = true;
    EXPECT_TRUE(menu);
    // The controller's ruler is now the one inside the element's frame; building another below
    // replaces it as the current one.
    PTimeScaleView* made = controller->getRuler();
    EXPECT_TRUE(made->hasViewerFlag(PTimeScaleView::kDrawsTicks));
    EXPECT_FALSE(made->hasViewerFlag(PTimeScaleView::kTransparent));
    EXPECT_FALSE(made->hasViewerFlag(PTimeScaleView::kNoRightClickMenu));
    container->releaseRef();
    // Bitmap fonts the skin lacks give the plain ruler.
    UView* second = controller->createRuler(URect(0, 0, 300, 20), 16 | 8);
    EXPECT_FALSE(second->isA("UFrame"));
    EXPECT_FALSE(controller->getRuler()->isA("PTimeScaleBitmapFontView"));
    EXPECT_TRUE(controller->getRuler()->hasViewerFlag(PTimeScaleView::kTransparent));
    EXPECT_FALSE(controller->getRuler()->hasViewerFlag(PTimeScaleView::kDrawsTicks));
    second->releaseRef();
    // An element of an unknown type yields no view, so there is nothing to release.
    FViewNode other(0, "Other", "", URect(0, 0, 10, 10));
    EXPECT_EQ(lanes[0]->createViewFromNode(&other), nullptr);
}

TEST_F(EditUnitTest, TheRulerUnitNeverBecomesActive)
{
    open();
    PEditUnitController* ruler = rulerUnit();
    ASSERT_NE(ruler, nullptr);
    // Remembered before the attempt, so the test sees both the refusal and that the active lane
    // stayed.
    GEditUnitController* active = controller->getActiveUnit();
    EXPECT_FALSE(ruler->makeActive());
    EXPECT_EQ(controller->getActiveUnit(), active);
}

TEST_F(EditUnitTest, ALaneWithoutContentLeavesTheScale)
{
    auto* editor = new PTimeEditController;
    editor->addUnit(new PEditUnitController);
    // The range 5 to 50 is set by hand. The plain unit has no content to offer, so the update must
    // leave both ends and not collapse or reset them.
    editor->getTimeScale()->setOrigin(seconds(5.0));
    editor->getTimeScale()->setEnd(seconds(50.0));
    editor->updateScaleRange();
    EXPECT_DOUBLE_EQ(editor->getTimeScale()->getOrigin().seconds(), 5.0);
    EXPECT_DOUBLE_EQ(editor->getTimeScale()->getEnd().seconds(), 50.0);
    editor->releaseRef();
}

TEST_F(EditUnitTest, OnlyTheActiveOfThreeLanesDrawsItsLines)
{
    // The mask drops the alpha byte, as it does for the pixels read below, so colours alone are
    // compared.
    const uint32 red = UColor::getStandardRGB(12) & 0xFFFFFF;
    // With two lanes no lane may draw the line although lane 1 is active; with three, lane 1 alone
    // does.
    for (int32 count : {2, 3})
    {
        open(count);
        controller->setActiveUnit(lanes[1]);
        Platform::Surface* surface = window->getBackBuffer();
        std::vector<uint32> tops;
        for (TestLane* lane : lanes)
        {
            UView* laneFrame = lane->getFrame();
            ASSERT_NE(laneFrame, nullptr);
            // Painted black before each lane draws, so a line left by the lane before is not read
            // as this one's.
            surface->fill(0xFF000000);
            laneFrame->draw(URect(0, 0, laneFrame->getWidth(), laneFrame->getHeight()));
            surface->flush();
            // A point on the top row of the lane's frame, where the line would be, converted to
            // the coordinates of the buffer.
            Veltraxon::Point corner(5, 0);
            laneFrame->localToGlobal(corner);
            tops.push_back(surface->getStraightPixel(corner.x, corner.y) & 0xFFFFFF);
        }
        for (size_t i = 0; i < tops.size(); ++i)
            EXPECT_EQ(tops[i] == red, count == 3 && i == 1) << count << " lanes, lane " << i;
        close();
    }
}

TEST_F(EditUnitTest, AWidthChangeRefreshesWithoutInsetsOutsideAParentWindow)
{
    open();
    UView* laneFrame = lanes[0]->getFrame();
    UView* work = view()->findAncestorOfType("UScrollView");
    ASSERT_NE(work, nullptr);
    // Moving the left edge by 30 with the right edge kept makes the work area 30 pixels narrower,
    // which is the width change under test.
    URect place(work->getFrameRect());
    place.left += 30;
    // The content shrank meanwhile: the refresh fits the view to it again.
    lanes[0]->end = 900.0;
    // Counts from here, so that what opening the window invalidated does not make the check pass.
    view()->invalidations = 0;
    laneFrame->setChildFrame(work, place, false);
    EXPECT_EQ(controller->getInsetLeft(), 0);
    EXPECT_GT(view()->invalidations, 0);
    EXPECT_DOUBLE_EQ(scale()->getEnd().seconds(), 900.0);
}

TEST_F(EditUnitTest, UnchangedInsetsChangeNothing)
{
    openFramed(1, 40, 20);
    // An inset of -1 keeps the present one, so this changes nothing, just like naming the present
    // 40 and 20. Both calls answer false.
    EXPECT_FALSE(controller->applyWorkAreaInsets(-1, -1, nullptr));
    EXPECT_FALSE(controller->applyWorkAreaInsets(40, 20, nullptr));
    UView* scrollBar = controller->getScrollBarArea();
    const int32 before = scrollBar->getFrameRect().left;
    EXPECT_TRUE(controller->applyWorkAreaInsets(60, -1, nullptr));
    EXPECT_EQ(controller->getInsetLeft(), 60);
    EXPECT_EQ(controller->getInsetRight(), 20);
    // The left inset grew from 40 to 60, so the scroll bar area starts 20 pixels further right.
    // The right inset was given as -1 and stays 20.
    EXPECT_EQ(scrollBar->getFrameRect().left, before + 20);
    EXPECT_EQ(framed[0]->topLeft->getFrameRect().right, 60);
}

TEST_F(EditUnitTest, TheFramesPartsHaveTheirSizes)
{
    openFramed(1, 40, 20, PTimeEditController::kZoomPresetButton);
    FramedLane& lane = *framed[0];
    EXPECT_EQ(controller->getRuler()->getHeight(), 20);
    ASSERT_NE(lane.overview, nullptr);
    EXPECT_EQ(lane.overview->getHeight(), 38);
    ASSERT_NE(controller->getZoomSlider(), nullptr);
    EXPECT_EQ(controller->getZoomSlider()->getWidth(), 80);
    UView* bar = controller->getScrollBarArea()->getFirstSubView();
    ASSERT_NE(bar, nullptr);
    // What the scroll bar leaves free of its area is the slider's 80 pixels plus 16 for the preset
    // button, which the flag passed to openFramed asks for.
    EXPECT_EQ(controller->getScrollBarArea()->getWidth() - bar->getWidth(), 80 + 16);
    ASSERT_NE(lane.topLeft, nullptr);
    ASSERT_NE(lane.bottomLeft, nullptr);
    EXPECT_EQ(lane.topLeft->getFrameRect().right, 40);
    ASSERT_NE(lane.topRight, nullptr);
    EXPECT_EQ(lane.topRight->getFrameRect().left, kWidth - 20);
    EXPECT_NE(GEditController::findToolbar(frame), nullptr);
    close();
    framed.clear();

    // A left inset of 0 leaves no room for corners on that side, so the lane is not asked for
    // them; the right inset of 10 brings both right corners.
    openFramed(1, 0, 10);
    EXPECT_EQ(framed[0]->topLeft, nullptr);
    EXPECT_EQ(framed[0]->bottomLeft, nullptr);
    EXPECT_NE(framed[0]->topRight, nullptr);
    EXPECT_NE(framed[0]->bottomRight, nullptr);
    close();
    framed.clear();

    // Each lane would offer a toolbar, but with two lanes the frame takes none.
    openFramed(2, 0, 10);
    EXPECT_EQ(GEditController::findToolbar(frame), nullptr);
}
