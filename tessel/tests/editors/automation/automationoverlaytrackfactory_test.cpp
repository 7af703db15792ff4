/*
 * Checks a track factory that answers views by index: 0 gives the plain track view, 1 nothing, 2
 * and 3 an overlay that stacks that view and an automation lane view, with the track in front for
 * 2 and the lane for 3. The first tests drive the factory through these indices and watch
 * references, parents and the automation's read and write switches. The later ones take the
 * overlay from the factory and test its drawing, pointer routing and selection. Reference counts
 * tie the steps together: createView hands out one reference, addView takes one over and
 * removeView gives it back.
 */
#include "automationoverlaytesting.h"

#include "editors/automation/autotrackeditunitfactory.h"
#include "editors/timescale/ptimescale.h"
#include "gui/views/uwindow.h"
#include "model/automation/mparamevent.h"
#include "model/project/ieditunit.h"
#include "platform/graphics/surface.h"

using namespace AutomationOverlayTesting;

namespace
{

// The view behind an edit unit the factory answered.
UView* overlayUnitView(Veltraxon::IEditUnit* unit)
{
    // The cast crosses from the edit unit interface to the view side of the same object. It takes
    // no reference, so the caller still owes the unit its release; a null unit or one that is no
    // view gives null.
    return unit ? dynamic_cast<UView*>(unit) : nullptr;
}

TEST(EditUnitFactories, TheBaseAndTheOverlayBaseAnswerAsTheirColumns)
{
    // A plain TEST has no fixture whose SetUp would run the initializers, so they are run here
    // before the first class name is asked for.
    FInitializer::runAll();
    EditUnitFactory base;
    EXPECT_TRUE(base.isA("EditUnitFactory"));
    TestOverlayFactory overlay(nullptr);
    AutoTrackEditUnitFactory lane(nullptr);
    EXPECT_TRUE(overlay.isA("AutomationOverlayTrackFactory"));
    EXPECT_TRUE(overlay.isA("EditUnitFactory"));
    EXPECT_TRUE(lane.isA("EditUnitFactory"));
    // The range reaches one below and one above the indices 0 to 3, so out of range values are
    // asked for as well. Index 0 alone has a view here, yet the base's createView still answers
    // null for it.
    for (int32 index = -1; index <= 4; ++index)
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(base.createView(index, nullptr), nullptr);
        EXPECT_EQ(base.hasView(index), index == 0);
        // Without a track the overlay base has no automation for 2 and 3.
        EXPECT_EQ(overlay.hasView(index), index == 0);
        // The lane factory keeps the base's answer.
        EXPECT_EQ(lane.hasView(index), index == 0);
    }
    EXPECT_EQ(base.getView(), nullptr);
    EXPECT_EQ(base.createControls(), nullptr);
    EXPECT_EQ(overlay.getView(), nullptr);
    EXPECT_EQ(overlay.createControls(), nullptr) << "inherited from the base";
}

// Covers the ownership rules of the plain view: one view per factory, one more reference per
// request.
TEST_F(OverlayTest, IndexZeroKeepsOneTrackViewAndIndexOneAsksForNothing)
{
    TestOverlayFactory factory(addTrack(true));
    // Index 1 is asked for before any view exists, so a view made by mistake would show in the
    // counter and in getView.
    EXPECT_EQ(factory.createView(1, parent), nullptr);
    EXPECT_EQ(factory.made, 0) << "index 1 makes no view";
    EXPECT_EQ(factory.getView(), nullptr);

    Veltraxon::IEditUnit* first = factory.createView(0, parent);
    ASSERT_NE(first, nullptr);
    UView* view = overlayUnitView(first);
    ASSERT_NE(view, nullptr);
    // The count is taken relative to this point, so the test does not depend on how many
    // references the factory keeps for itself. The second createView makes it afterFirst + 1 and
    // getView afterFirst + 2.
    const int32 afterFirst = view->getRefCount();
    Veltraxon::IEditUnit* second = factory.createView(0, parent);
    EXPECT_EQ(second, first);
    EXPECT_EQ(view->getRefCount(), afterFirst + 1) << "one reference more per call";
    EXPECT_EQ(factory.made, 1);
    UView* shown = factory.getView();
    EXPECT_EQ(shown, view);
    EXPECT_EQ(view->getRefCount(), afterFirst + 2);
    shown->releaseRef();
    // Index 1 on a factory with a view answers null and keeps the view.
    EXPECT_EQ(factory.createView(1, parent), nullptr);
    EXPECT_EQ(factory.peekTrackView(), view);
    // Pays back the two createView calls; the reference from getView is already released above.
    first->release();
    second->release();
    // Asking for the plain view leaves the automation's switches alone.
    EXPECT_FALSE(deviceOf(factory.getTrack())->isReadEnabled());
}

// An overlay needs a lane, and each case takes away another thing the lane depends on. The request
// then falls back to the plain view instead of failing.
TEST_F(OverlayTest, WithoutALaneToAppendTheOverlayIndicesGiveThePlainTrackView)
{
    struct Case
    {
        const char* what;
        bool automation;
        bool device;
        std::vector<int32> tags;
    };
    const Case cases[] = {
        {"no automation node", false, false, {}},
        {"a device without parameters", true, true, {}},
        {"no device and nothing appended", true, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestOverlayFactory factory(addTrack(c.automation, c.device, c.tags));
        EXPECT_FALSE(factory.hasView(2));
        EXPECT_FALSE(factory.hasView(3));
        EXPECT_TRUE(factory.hasView(0));
        // Both overlay indices run on the same factory, so the count of 1 after the loop shows
        // that the second request reuses the view of the first.
        for (int32 index : {3, 2})
        {
            Veltraxon::IEditUnit* unit = factory.createView(index, parent);
            ASSERT_NE(unit, nullptr);
            EXPECT_EQ(overlayUnitView(unit), factory.peekTrackView());
            EXPECT_EQ(factory.peekOverlay(), nullptr);
            EXPECT_EQ(overlayLaneOf(factory.peekController()), nullptr);
            unit->release();
        }
        EXPECT_EQ(factory.made, 1);
    }
    // A track view that cannot be made gives nothing.
    TestOverlayFactory failing(addTrack(false));
    // From here createTrackView still counts the call but returns null. The track has no
    // automation node, so index 3 has only the plain view to fall back on, and that one is missing
    // too.
    failing.failing = true;
    EXPECT_EQ(failing.createView(3, parent), nullptr);
    EXPECT_EQ(failing.createView(0, parent), nullptr);
}

// Follows one track view through its whole round: in an event area, inside an overlay, out again,
// and inside a second overlay.
TEST_F(OverlayTest, TheOverlayStacksTrackAndLaneAndSwapsTheirLayersInPlace)
{
    MTrackEvent* track = addTrack(true);
    TestOverlayFactory factory(track);
    ASSERT_NE(factory.peekController(), nullptr) << "the track's controller is a track controller";
    EXPECT_TRUE(factory.hasView(2));
    OverlayDevice* device = deviceOf(track);
    // Both switches start off, so finding them on later proves that createView turned them on.
    device->setWriteEnable(false, false);
    device->setReadEnable(false, false);

    // The plain row first, held by the event area as a child.
    Veltraxon::IEditUnit* plain = factory.createView(0, parent);
    ASSERT_NE(plain, nullptr);
    MTimeView* trackView = factory.peekTrackView();
    auto* area = new UView(URect(0, 0, 400, 200));
    // addView takes over a reference, so the area gets one of its own here. The one from
    // createView is then released separately through the unit.
    trackView->retain();
    ASSERT_TRUE(area->addView(trackView));
    plain->release();

    // The track view is still a child of the area at this point. The factory has to detach it
    // there before it can stack it in the overlay.
    Veltraxon::IEditUnit* unit = factory.createView(3, parent);
    ASSERT_NE(unit, nullptr);
    MOverlayTimeView* overlay = factory.peekOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlayUnitView(unit), overlay);
    EXPECT_EQ(area->countSubViews(), 0) << "the track view left the area";
    EXPECT_EQ(overlay->getFrameRect(), URect(0, 30, 400, 54)) << "the track view's frame";
    ASSERT_EQ(overlay->countSubViews(), 2);
    EXPECT_EQ(overlay->getSubView(0), trackView);
    ASSERT_TRUE(overlay->getSubView(1)->isA("PAutoTrackView"));
    auto* laneView = static_cast<PAutoTrackView*>(overlay->getSubView(1));
    // The lane already exists by now; the call must answer that same lane rather than append a
    // second one, which the comparison with the lane view's lane shows.
    MAutomationTrackEvent* lane = track->getAutomationNode()->appendTrackEvent(false);
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(laneView->getLane(), lane);
    EXPECT_EQ(lane->getTag(), 1025) << "the device's default parameter";
    EXPECT_EQ(overlayLaneOf(factory.peekController()), lane);
    // The overlay took over the row's place, so its children start at its own origin: the row from
    // 30 to 54 becomes 0 to 24 in each child, the same height of 24.
    for (UView* child : {static_cast<UView*>(trackView), static_cast<UView*>(laneView)})
    {
        EXPECT_EQ(child->getFrameRect(), URect(0, 0, 400, 24));
        EXPECT_EQ(child->getAttachment(), UView::kAttachTop | UView::kAttachBottom);
    }
    EXPECT_TRUE(laneView->isOverlay());
    EXPECT_TRUE(device->isReadEnabled());
    EXPECT_TRUE(device->isWriteEnabled()) << "the automation in front writes";

    struct Layers
    {
        int32 index;
        bool laneInFront;
        bool writes;
    };
    // The first step repeats the state already reached, which must change nothing. The next two
    // swap the layers there and back. Reading stays on throughout, while writing follows the lane:
    // on for 3, off for 2.
    for (const Layers step : {Layers{3, true, true}, Layers{2, false, false}, Layers{3, true, true}})
    {
        SCOPED_TRACE(step.index);
        Veltraxon::IEditUnit* again = factory.createView(step.index, parent);
        EXPECT_EQ(factory.peekOverlay(), overlay) << "the same overlay";
        EXPECT_EQ(overlay->countSubViews(), 2);
        EXPECT_EQ(overlay->getFrontView(), step.laneInFront ? static_cast<MTimeView*>(laneView) : trackView);
        EXPECT_EQ(laneView->hasViewerFlag(MOverlayTimeView::kActive), step.laneInFront);
        EXPECT_EQ(laneView->isBackgroundOverlay(), !step.laneInFront);
        EXPECT_EQ(trackView->hasViewerFlag(MOverlayTimeView::kActive), !step.laneInFront);
        EXPECT_TRUE(laneView->isOverlay());
        EXPECT_TRUE(device->isReadEnabled());
        EXPECT_EQ(device->isWriteEnabled(), step.writes);
        UView* shown = factory.getView();
        EXPECT_EQ(shown, overlay);
        shown->releaseRef();
        again->release();
    }

    // The area keeps the container a while; index 0 takes the track view out.
    overlay->retain();
    Veltraxon::IEditUnit* back = factory.createView(0, parent);
    EXPECT_EQ(overlayUnitView(back), trackView);
    EXPECT_EQ(factory.peekOverlay(), nullptr);
    EXPECT_EQ(overlayLaneOf(factory.peekController()), nullptr) << "the overlay lane is cleared";
    EXPECT_EQ(trackView->getParent(), nullptr) << "free to go back into the area";
    EXPECT_EQ(overlay->countSubViews(), 1) << "only the lane view is left in it";
    // getView adds a reference even when used inside a comparison; the next line releases it
    // through trackView, which is the same object.
    EXPECT_EQ(factory.getView(), trackView);
    trackView->releaseRef();
    EXPECT_EQ(factory.made, 1) << "the track view is made once";
    back->release();
    overlay->releaseRef();
    unit->release();
    area->releaseRef();

    // Asked again, a new overlay is built around the same track view.
    Veltraxon::IEditUnit* rebuilt = factory.createView(2, parent);
    ASSERT_NE(factory.peekOverlay(), nullptr);
    EXPECT_EQ(factory.peekOverlay()->getSubView(0), trackView);
    EXPECT_EQ(factory.peekOverlay()->getFrontView(), trackView);
    EXPECT_FALSE(device->isWriteEnabled());
    rebuilt->release();
}

// Uses a shown window, because a view moved between parents could keep the right place in the tree
// and still end up hidden or undrawn.
TEST_F(OverlayTest, RowsSwappedInAShownWindowStayShownAndDrawn)
{
    // The event area of a shown window holds the plain row, as the track
    // list does; the factory swaps it for the overlay and back.
    MTrackEvent* track = addTrack(true);
    TestOverlayFactory factory(track);
    auto* window = new UWindow(URect(0, 0, 400, 100), u"rows");
    auto* area = new UView(URect(0, 0, 400, 100));
    window->addView(area);
    window->show();
    // Swaps the area's single row for the view at the index. The old row leaves the area before
    // the factory is asked, since the factory may stack that very view in an overlay. Its
    // reference, handed back by removeView, is released last, so the view stays alive while the
    // new row is fetched and added. On the first call the area is empty and there is nothing to
    // remove.
    const auto swapRow = [&](int32 index)
    {
        UView* before = area->countSubViews() ? area->getSubView(0) : nullptr;
        if (before) area->removeView(before);
        Veltraxon::IEditUnit* unit = factory.createView(index, parent);
        UView* row = overlayUnitView(unit);
        if (row) area->addView(row); // the unit's reference is the area's now
        if (before) before->releaseRef();
        return row;
    };
    UView* plain = swapRow(0);
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->isVisible());
    UView* stacked = swapRow(3);
    ASSERT_EQ(stacked, factory.peekOverlay());
    EXPECT_TRUE(stacked->isVisible());
    for (int32 i = 0; i < 2; ++i)
        EXPECT_TRUE(factory.peekOverlay()->getSubView(i)->isVisible()) << "child " << i;
    // The point's 40 lies in the row from 30 to 54, so it is 10 down inside the overlay. Child 1
    // is the lane view, which index 3 puts in front.
    EXPECT_EQ(window->findViewAt(Veltraxon::Point(10, 40), true), factory.peekOverlay()->getSubView(1))
        << "the lane in front takes the pointer";
    UView* back = swapRow(0);
    EXPECT_EQ(back, plain);
    EXPECT_TRUE(plain->isVisible());
    EXPECT_EQ(plain->getParent(), area);
    // The buffer gets a colour unlike the track's fill, so a match can come only from drawing. The
    // pixel at row 10 lies outside the 30 to 54 frame the track view was made with and inside the
    // 0 to 24 frame it had in the overlay. The mask drops the alpha byte before the comparison.
    window->getBackBuffer()->fill(0xFF010203);
    window->draw(URect(0, 0, 400, 100));
    window->getBackBuffer()->flush();
    EXPECT_EQ(window->getBackBuffer()->getStraightPixel(100, 10) & 0xFFFFFF, FilledTrackView::kFill);
    window->hide();
    window->releaseRef();
}

// With no device to carry the read and write switches, the factory must set them on the node's
// first automation track.
TEST_F(OverlayTest, WithoutADeviceTheFirstAutomationTrackIsSwitched)
{
    MTrackEvent* track = addTrack(true, false);
    MAutomationTrackEvent* lane = appendLane(track, 7);
    MAutomationTrack* first = track->getAutomationNode()->getTrack(0);
    ASSERT_NE(first, nullptr);
    // Reading is turned off beforehand, so that the loop sees the factory turn it on.
    first->setRead(false);
    TestOverlayFactory factory(track);
    EXPECT_TRUE(factory.hasView(3)) << "the lane appended by hand";
    for (const auto& [index, writes] : {std::pair{3, true}, std::pair{2, false}})
    {
        SCOPED_TRACE(index);
        Veltraxon::IEditUnit* unit = factory.createView(index, parent);
        ASSERT_NE(factory.peekOverlay(), nullptr);
        // The cast relies on the overlay's child order: the track view is child 0 and the lane
        // view child 1.
        auto* laneView = static_cast<PAutoTrackView*>(factory.peekOverlay()->getSubView(1));
        EXPECT_EQ(laneView->getLane(), lane);
        EXPECT_TRUE(first->isRead());
        EXPECT_EQ(first->isWrite(), writes);
        unit->release();
    }
}

// ---------------------------------------------------------------------------
// The container

TEST_F(OverlayTest, TheLaneIsDrawnOverTheTrackWithHandlesOnlyInFront)
{
    MTrackEvent* track = addTrack(true);
    TestOverlayFactory factory(track);
    Veltraxon::IEditUnit* unit = factory.createView(2, parent);
    MOverlayTimeView* overlay = factory.peekOverlay();
    ASSERT_NE(overlay, nullptr);
    auto* laneView = static_cast<PAutoTrackView*>(overlay->getSubView(1));
    MAutomationTrackEvent* lane = laneView->getLane();
    // Two points at half the range, 1 s and 3 s: columns 20 and 60, row 12.
    MAccessor* points = lane->getPointList()->createAccessor(MAccessor::kWrite);
    for (double seconds : {1.0, 3.0})
        EXPECT_TRUE(points->insert(new MParamEvent(seconds, 0.5f, false)));
    points->release();
    auto* scale = new PTimeScale;
    // The zoom is seconds per pixel: 1 s / 0.05 gives column 20 and 3 s / 0.05 column 60. The
    // value 0.5 falls in the middle of the 24 rows, at row 12.
    scale->setZoom(0.05);
    overlay->setTimeScale(scale);
    scale->releaseRef();
    EXPECT_EQ(laneView->getTimeScale(), scale) << "the scale reaches every child";
    EXPECT_EQ(factory.peekTrackView()->getTimeScale(), scale);

    auto* window = new UWindow(URect(0, 0, 400, 60), u"overlay");
    // Moves the overlay from row 30 to the window's origin, so the pixel positions below are the
    // same in window and overlay coordinates.
    overlay->setFrameRect(URect(0, 0, 400, 24), false);
    overlay->retain();
    window->addView(overlay);
    window->show();
    // Repaints the whole window for each pixel asked for, over a background that is neither the
    // track's fill nor black, so nothing from an earlier layer order is left in the answer.
    const auto pixelAt = [&](int32 x, int32 y)
    {
        window->getBackBuffer()->fill(0xFF010203);
        window->draw(URect(0, 0, 400, 60));
        window->getBackBuffer()->flush();
        return window->getBackBuffer()->getStraightPixel(x, y) & 0xFFFFFF;
    };
    struct Case
    {
        int32 index;
        bool handles;
    };
    for (const Case c : {Case{2, false}, Case{3, true}})
    {
        SCOPED_TRACE(c.index);
        Veltraxon::IEditUnit* again = factory.createView(c.index, parent);
        // Column 100 is right of the last point and row 4 is eight rows above the curve, so the
        // track's fill must be visible here. Column 40 on row 12 is halfway between the two
        // points, on the line itself.
        EXPECT_EQ(pixelAt(100, 4), FilledTrackView::kFill) << "the track shows through the lane";
        EXPECT_NE(pixelAt(40, 12), FilledTrackView::kFill) << "the curve lies on top";
        // A handle's corner, off the line.
        EXPECT_EQ(pixelAt(19, 10), c.handles ? 0x000000u : FilledTrackView::kFill);
        again->release();
    }
    window->hide();
    window->removeView(overlay);
    overlay->releaseRef();
    window->releaseRef();
    unit->release();
}

// Separates two ideas that are easy to mix up: the last child is drawn on top, but the front view
// is the one that is asked and gets the input.
TEST_F(OverlayTest, TheFrontViewTakesThePointerAndTheQueriesWhereverItLies)
{
    MTrackEvent* track = addTrack(true);
    TestOverlayFactory factory(track);
    Veltraxon::IEditUnit* unit = factory.createView(2, parent);
    MOverlayTimeView* overlay = factory.peekOverlay();
    ASSERT_NE(overlay, nullptr);
    MTimeView* trackView = factory.peekTrackView();
    auto* laneView = static_cast<PAutoTrackView*>(overlay->getSubView(1));

    // The lane view lies on top, yet the track in front takes the pointer.
    auto* window = new UWindow(URect(0, 0, 400, 100), u"overlay");
    overlay->retain();
    ASSERT_TRUE(window->addView(overlay));
    window->show();
    EXPECT_EQ(overlay->findViewAt(Veltraxon::Point(10, 10), false), trackView);
    EXPECT_EQ(overlay->findViewAt(Veltraxon::Point(10, 10), true), trackView);
    Veltraxon::IEditUnit* swapped = factory.createView(3, parent);
    EXPECT_EQ(overlay->findViewAt(Veltraxon::Point(10, 10), true), laneView);
    swapped->release();

    // Without an override the last child is in front; an override that is no
    // longer a child is not used.
    overlay->setFrontView(nullptr);
    EXPECT_EQ(overlay->getFrontView(), laneView);
    // A view of the same track that was never added to the overlay. The overlay must check its
    // children and fall back to the last one, the lane view.
    auto* stranger = new PTrackView(track, parent);
    overlay->setFrontView(stranger);
    EXPECT_EQ(overlay->getFrontView(), laneView);
    stranger->releaseRef();
    overlay->setFrontView(trackView);

    // Flags reach the front view; the activity also the container.
    overlay->setActive(false);
    EXPECT_FALSE(trackView->hasViewerFlag(MOverlayTimeView::kActive));
    EXPECT_FALSE(overlay->hasViewerFlag(MOverlayTimeView::kActive));
    overlay->setActive(true);
    EXPECT_TRUE(trackView->hasViewerFlag(MOverlayTimeView::kActive));
    EXPECT_TRUE(overlay->hasViewerFlag(MOverlayTimeView::kActive));
    overlay->setFrontFlagA(true);
    overlay->setFrontFlagB(true);
    EXPECT_TRUE(trackView->hasViewerFlag(MOverlayTimeView::kFrontFlagA));
    EXPECT_TRUE(trackView->hasViewerFlag(MOverlayTimeView::kFrontFlagB));
    EXPECT_FALSE(laneView->hasViewerFlag(MOverlayTimeView::kFrontFlagA));

    // The highlight test is the front view's.
    EXPECT_FALSE(overlay->showsTransposedPitches());
    // The flag is set on the track view alone, so the overlay's answer has to change when the lane
    // view comes to the front.
    trackView->setViewerFlag(MTimeView::kTransposedValues, true);
    EXPECT_TRUE(overlay->showsTransposedPitches());
    EXPECT_TRUE(overlay->isTransposedDisplay());
    overlay->setFrontView(laneView);
    EXPECT_FALSE(overlay->showsTransposedPitches());
    overlay->setFrontView(trackView);

    // Mouse moves go to the front view only, in its coordinates.
    auto* filled = static_cast<FilledTrackView*>(trackView);
    // The track view sits at the overlay's origin, so the point (30, 7) arrives unchanged. The
    // true result is the one FilledTrackView returns.
    EXPECT_TRUE(overlay->onMouseMove(Veltraxon::Point(30, 7)));
    EXPECT_EQ(filled->moves, 1);
    EXPECT_EQ(filled->lastMove.x, 30);
    EXPECT_EQ(filled->lastMove.y, 7);
    overlay->setFrontView(laneView);
    overlay->onMouseMove(Veltraxon::Point(31, 7));
    EXPECT_EQ(filled->moves, 1) << "the view behind hears no move";
    overlay->setFrontView(trackView);

    // A notice reaches every child, the one behind as well.
    overlay->setFrontView(laneView);
    overlay->update(track, FilledTrackView::kCountedNotice);
    EXPECT_EQ(static_cast<FilledTrackView*>(trackView)->heard, 1);
    overlay->setFrontView(trackView);

    // The edit unit's queries land on the front view.
    EXPECT_EQ(overlay->getTimeView(), trackView);
    EXPECT_EQ(overlay->getFirstContext(), trackView->getFirstContext());
    overlay->setFrontView(laneView);
    EXPECT_EQ(overlay->getTimeView(), laneView);
    EXPECT_EQ(overlay->getFirstContext(), laneView->getFirstContext());
    // The two contexts must differ, otherwise the comparisons above would hold even if the overlay
    // asked the wrong child.
    EXPECT_NE(laneView->getFirstContext(), trackView->getFirstContext());
    window->hide();
    window->removeView(overlay);
    overlay->releaseRef();
    window->releaseRef();
    unit->release();
}

// The children pass such questions to their container, which must pass them further out when it
// has a parent. Were it to ask its front view instead, the question would come straight back.
TEST_F(OverlayTest, ChildrenAskingTheirContainerReachTheEventAreaNotEachOther)
{
    MTrackEvent* track = addTrack(true);
    TestOverlayFactory factory(track);
    Veltraxon::IEditUnit* unit = factory.createView(3, parent);
    MOverlayTimeView* overlay = factory.peekOverlay();
    ASSERT_NE(overlay, nullptr);
    MTimeView* trackView = factory.peekTrackView();

    // Alone, the container's selection is its own.
    GSelection* alone = overlay->getSelection();
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(trackView->getSelection(), alone) << "the child asks the container";

    // Inside an event area, every one of them answers the area's.
    auto* area = new MTimeView(URect(0, 0, 400, 200), nullptr);
    overlay->retain();
    ASSERT_TRUE(area->addView(overlay));
    GSelection* outer = area->getSelection();
    ASSERT_NE(outer, nullptr);
    EXPECT_NE(outer, alone);
    EXPECT_EQ(overlay->getSelection(), outer);
    EXPECT_EQ(trackView->getSelection(), outer);
    // A null event is enough here: the test compares the two answers with each other and does not
    // fix what the answer is.
    EXPECT_EQ(overlay->contextOfEvent(nullptr), area->contextOfEvent(nullptr));
    EXPECT_EQ(overlay->getContentZoom(), area->getContentZoom());
    EXPECT_EQ(overlay->selectToolMode(), area->selectToolMode());
    // The overlay leaves the area before the area goes, and the reference that comes back is
    // released. The factory's unit still holds its own, which is released last.
    area->removeView(overlay);
    overlay->releaseRef();
    area->releaseRef();
    unit->release();
}

} // namespace
