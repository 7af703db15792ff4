/*
 * Checks what one unit of an editor does for its viewers and its frame: holding references,
 * handing out tools, becoming active, passing on messages and cross-hairs. The fixture gives units
 * first and second, with firstViewer and secondViewer, and the tests add more viewers as they need
 * them. Recording viewers and units write to one shared log, so its order shows who was told
 * before whom. Tests that need focus, clicks or converted points call openWindow first.
 */
#include "gui/editing/geditunitcontroller.h"

#include "frame/tests/gui/editing/editortesting.h"
#include "gui/editing/ucrosshaircursor.h"
#include "gui/graphics/ucursor.h"

#include <gtest/gtest.h>

namespace EditUnitTests
{

using namespace EditorTesting;
using Platform::DisplayEventKind;
using WindowTesting::record;

TEST_F(EditorFixture, TheSameViewerAddedTwiceIsOneEntryToldOnce)
{
    auto* viewer = new RecordingViewer(log, "extra");
    first->addViewer(viewer);
    EXPECT_EQ(viewer->getEditUnit(), first);
    // Undone by hand to make a second telling visible: if addViewer spoke to the viewer again, the
    // pointer would be first instead of null.
    viewer->setEditUnit(nullptr);
    first->addViewer(viewer);
    EXPECT_EQ(first->countViewers(), 2);
    EXPECT_EQ(viewer->getEditUnit(), nullptr) << "told once";
    // Put back so that the null found after removeViewer is the removal's doing.
    viewer->setEditUnit(first);
    first->removeViewer(viewer);
    EXPECT_EQ(first->countViewers(), 1);
    EXPECT_EQ(viewer->getEditUnit(), nullptr);
    // One reference from new, one more from the unit, one given back. A second reference taken by
    // the repeated add would leave 2 here.
    EXPECT_EQ(viewer->getRefCount(), 1) << "the unit gave its reference back";
    viewer->releaseRef();
}

TEST_F(EditorFixture, BringingAViewerToFrontMovesOnlyItsOwnViewers)
{
    auto* extra = new RecordingViewer(log, "extra");
    first->addViewer(extra);
    extra->releaseRef(); // the unit's alone now
    // secondViewer belongs to the other unit, so the order must stay firstViewer, extra.
    first->bringViewerToFront(secondViewer);
    EXPECT_EQ(first->viewerAt(0), firstViewer) << "a stranger changes nothing";
    EXPECT_EQ(first->viewerAt(1), extra);
    EXPECT_EQ(first->countViewers(), 2);
    // The unit holds the only reference, so the move must not let it drop on the way: a viewer
    // taken out and put back carelessly would be destroyed in between.
    first->bringViewerToFront(extra);
    EXPECT_EQ(first->viewerAt(0), extra);
    EXPECT_EQ(first->viewerAt(1), firstViewer);
    EXPECT_EQ(extra->getRefCount(), 1) << "still the unit's one reference";
}

TEST_F(EditorFixture, AFollowingViewerGetsACopyOfEachToolAndAnOtherKeepsItsOwn)
{
    auto* own = new EraseTool;
    secondViewer->setTool(own);
    // The viewer keeps its own reference, so the pointer stays good for the comparison below.
    own->releaseRef();
    GTool* draw = first->getToolAt(1);
    first->setTool(draw);
    EXPECT_EQ(first->getCurrentTool(), draw);
    ASSERT_NE(firstViewer->peekTool(), nullptr);
    EXPECT_NE(firstViewer->peekTool(), draw) << "a copy";
    EXPECT_TRUE(firstViewer->peekTool()->isA("DrawTool"));
    // secondViewer was not told to follow, so a new tool for its unit leaves the erase tool in
    // place.
    second->setTool(second->getToolAt(0));
    EXPECT_EQ(secondViewer->peekTool(), own) << "it does not follow";
    // Null travels to followers like any tool and leaves them without one.
    first->setTool(nullptr);
    EXPECT_EQ(firstViewer->peekTool(), nullptr);
    // A following viewer added later takes the unit's tool.
    first->setTool(draw);
    auto* late = new RecordingViewer(log, "late");
    late->setFollowsTool(true);
    // Adding is the moment of the copy: no setTool comes after it.
    first->addViewer(late);
    EXPECT_TRUE(late->peekTool() && late->peekTool()->isA("DrawTool"));
    late->releaseRef();
}

TEST_F(EditorFixture, AClickIntoAFrameMakesItsUnitActiveAfterTheOldOneLetsGo)
{
    openWindow();
    ASSERT_EQ(controller->getActiveUnit(), first);
    // Opening the window has already made first active; what that wrote must not stand ahead of
    // the two entries compared by position.
    log.clear();
    window->handleEvent(record(DisplayEventKind::kButtonPress, window, 250, 150));
    window->handleEvent(record(DisplayEventKind::kButtonRelease, window, 250, 150));
    EXPECT_EQ(controller->getActiveUnit(), second);
    ASSERT_GE(log.size(), 2u);
    // The old unit lets go before the new one takes over, so the two are never active together.
    EXPECT_EQ(log[0], "first setActive 0");
    EXPECT_EQ(log[1], "second setActive 1");
    EXPECT_TRUE(second->isActive());
    EXPECT_FALSE(first->isActive());
    // The active unit's title goes on the window.
    first->title = u"First";
    // The title was changed while second was active, so it is the switch back to first that brings
    // it to the window.
    window->handleEvent(record(DisplayEventKind::kButtonPress, window, 150, 150));
    window->handleEvent(record(DisplayEventKind::kButtonRelease, window, 150, 150));
    EXPECT_TRUE(window->hasTitle(u"First"));
}

TEST_F(EditorFixture, TheStateKeyIsTheClassNameAndIdleIsAnswered)
{
    Veltraxon::String name;
    // Starts at -1 so that the 0 read back shows the call wrote it.
    int32 number = -1;
    EXPECT_TRUE(first->getWindowStateKey(name, number));
    EXPECT_EQ(name, "GEditUnitController");
    EXPECT_EQ(number, 0);
    EXPECT_NE(first->getDefaults(), nullptr);
    FMessage idle("Idle");
    // A unit without viewers has nobody to pass a message to, so these answers are its own: Idle
    // is handled, ContextMenu is not.
    auto* plain = new GEditUnitController;
    EXPECT_EQ(GCommandManager::ask(plain, idle), 1);
    FMessage menu("ContextMenu");
    EXPECT_EQ(GCommandManager::ask(plain, menu), 0);
    plain->releaseRef();
}

TEST_F(EditorFixture, ChangesReachEveryViewerAndMessagesTheFocusViewerFirst)
{
    CmObject sender;
    first->update(&sender, 7);
    ASSERT_EQ(firstViewer->updates.size(), 1u);
    // The sender and the code reach the viewer unchanged.
    EXPECT_EQ(firstViewer->updates[0], (std::pair<CmObject*, int32>{&sender, 7}));

    auto* extra = new RecordingViewer(log, "extra");
    first->addViewer(extra);
    extra->releaseRef();
    openWindow();
    // Only the first viewer is in a window, so it is the one that can take the focus.
    ASSERT_EQ(first->focusViewer(), firstViewer);
    // An answer of 1 or -1 from the focus viewer settles the matter, and the other viewer is not
    // asked. With 0 the other's answer counts, as in 0 and -1 giving -1. With 2 the other is still
    // asked, but the 2 stands even against its 1.
    const struct
    {
        int32 focus;
        int32 other;
        int32 answer;
        bool otherAsked;
    } cases[] = {{1, 1, 1, false}, {-1, 1, -1, false}, {0, -1, -1, true}, {2, 1, 2, true}, {0, 2, 2, true}};
    for (const auto& c : cases)
    {
        firstViewer->answers["Probe"] = c.focus;
        extra->answers["Probe"] = c.other;
        log.clear();
        FMessage probe("Probe");
        EXPECT_EQ(GCommandManager::ask(first, probe), c.answer) << c.focus << " " << c.other;
        // The two cases differ by one entry, the other viewer's.
        EXPECT_EQ(log.size(), c.otherAsked ? 3u : 2u);
    }
}

TEST_F(EditorFixture, TheViewerHoldingTheKeyboardFocusHearsMessagesFirst)
{
    // A unit of several areas (a strip above the main area): the one the
    // user works in, which holds the keys, answers first; with the focus
    // elsewhere the first that can take it does.
    auto* lower = new RecordingViewer(log, "lower");
    lower->setFrameRect(URect(0, 100, 100, 200), false);
    first->addViewer(lower);
    openWindow();
    lower->retain(); // the frame takes this one over
    firstViewer->getParent()->addView(lower);
    // A child of lower that can hold the focus itself: the unit has to look up from the focus
    // holder to find which of its viewers it sits in.
    auto* inside = new UView(URect(10, 10, 40, 40));
    inside->setWantsFocus(true);
    lower->addView(inside);
    ASSERT_EQ(first->focusViewer(), firstViewer);
    firstViewer->answers["Probe"] = 1;
    lower->answers["Probe"] = 1;

    const struct
    {
        UView* focus;
        GViewer* asked;
    } cases[] = {{lower, lower}, {inside, lower}, {firstViewer, firstViewer}, {nullptr, firstViewer}};
    for (const auto& c : cases)
    {
        window->setFocus(c.focus);
        SCOPED_TRACE(c.focus ? c.focus->className() : "no focus");
        EXPECT_EQ(first->focusViewer(), c.asked);
        log.clear();
        FMessage probe("Probe");
        EXPECT_EQ(GCommandManager::ask(first, probe), 1);
        ASSERT_FALSE(log.empty());
        // An answer of 1 ends the asking, so the last entry names the viewer that gave it.
        EXPECT_EQ(log.back(), std::string(c.asked == lower ? "lower" : "firstViewer") + " Probe");
    }
    // A focus holder that cannot take the focus any more is passed over.
    window->setFocus(lower);
    // lower still holds the focus but no longer wants it, so the choice falls back to the first
    // viewer that can take it.
    lower->setWantsFocus(false);
    EXPECT_EQ(first->focusViewer(), firstViewer);
    // The focus is taken away before the test drops its own reference to lower.
    window->setFocus(nullptr);
    lower->releaseRef();
}

TEST_F(EditorFixture, CrossHairsFollowTheSourceViewerInTheOthers)
{
    openWindow();
    auto* below = new RecordingViewer(log, "below");
    below->setFrameRect(URect(0, 100, 100, 200), false);
    firstViewer->getParent()->addView(below);
    first->addViewer(below);
    first->crossHairShown(Veltraxon::Point(30, 40), nullptr, firstViewer);
    EXPECT_EQ(firstViewer->getCrossHairCursor(), nullptr) << "not the source itself";
    ASSERT_NE(below->getCrossHairCursor(), nullptr);
    // The point is converted from the source to the other viewer, which starts 100 lower: 40 - 100
    // = -60, and after the move 41 - 100 = -59. A negative value just lies above that viewer.
    EXPECT_EQ(below->getCrossHairCursor()->getPosition(), UPoint(30, -60));
    first->crossHairMoved(Veltraxon::Point(31, 41), nullptr, firstViewer);
    EXPECT_EQ(below->getCrossHairCursor()->getPosition(), UPoint(31, -59));
    // A viewer hiding its own cross-hair hides the others' too (one without
    // a cross-hair has nothing to hide and tells nobody).
    firstViewer->hideCrossHair();
    ASSERT_NE(below->getCrossHairCursor(), nullptr);
    // Gives the source a cross-hair of its own, so that the hide after it has something to take
    // away and passes the hiding on.
    firstViewer->showCrossHair(Veltraxon::Point(31, 41), nullptr, false, true);
    firstViewer->hideCrossHair();
    EXPECT_EQ(below->getCrossHairCursor(), nullptr);
    // A quiet one tells nobody: what the broadcasts themselves use.
    below->showCrossHair(Veltraxon::Point(5, 5), nullptr, false, true);
    EXPECT_EQ(firstViewer->getCrossHairCursor(), nullptr);
}

TEST_F(EditorFixture, AFrameAndItsUnitForgetEachOtherWhicheverGoesFirst)
{
    auto* unit = new RecordingUnit(log, "lonely");
    auto* frame = new GEditFrame(URect(0, 0, 10, 10), unit);
    EXPECT_EQ(unit->getFrame(), frame);
    // The unit was never added to an editor, so the frame finds none through it.
    EXPECT_EQ(frame->getEditController(), nullptr);
    // The frame goes first here and the unit second below; whichever is left must find null, not a
    // pointer to the one destroyed.
    frame->releaseRef();
    EXPECT_EQ(unit->getFrame(), nullptr);
    auto* again = new GEditFrame(URect(0, 0, 10, 10), unit);
    unit->releaseRef();
    EXPECT_EQ(again->getUnit(), nullptr);
    // A click into a frame whose unit went does nothing.
    again->onMouseDown(Veltraxon::Point(1, 1));
    again->releaseRef();
}

} // namespace EditUnitTests
