/*
 * Checks a viewer's life and its behaviour: the empty start, copying, destruction, where its unit
 * and tool come from, and how it answers edit actions, modifier keys and scroll requests. The
 * first tests build viewers by hand and release them, while the later ones use a fixture with a
 * recording viewer in a window and compare its log with expected lists. The selection and the
 * cross-hair are made on demand, so the tests look with peek calls where creating one would spoil
 * the result. Reference counts are part of what is checked, so an added retain or release changes
 * a test's meaning.
 */
#include "gui/editing/gviewer.h"

#include "frame/tests/gui/editing/viewertesting.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/commands/ukeycode.h"
#include "gui/views/uscrollview.h"
#include "gui/windows/uclipboard.h"
#include "gui/editing/geditcontroller.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/editing/gmanipulator.h"
#include "gui/editing/gselection.h"
#include "gui/editing/ucrosshaircursor.h"
#include "gui/graphics/ucursor.h"
#include "gui/tools/gtool.h"
#include "gui/windows/udesktop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ViewerTests
{

// Global because destructors write to it while a viewer is being destroyed. It keeps its lines
// between tests, so a test that compares it has to clear it first.
std::vector<std::string> gEvents;

// Objects that note when they go, and a selection that notes when its
// notifications are switched.
struct NotedSelection : GSelectionList
{
    using GSelectionList::GSelectionList;
    // Notes the switch and still performs it, so the selection behaves as usual apart from the
    // record.
    void setNotify(bool on) override
    {
        gEvents.push_back(on ? "notify on" : "notify off");
        GSelectionList::setNotify(on);
    }
    ~NotedSelection() override { gEvents.push_back("selection released"); }
};

TEST(Viewer, StartsWithEveryFieldEmpty)
{
    for (GViewer* viewer : {new GViewer, new GViewer(URect(0, 0, 10, 10))})
    {
        // peekSelection looks without creating; getSelection would make a list and the field would
        // no longer be empty.
        EXPECT_EQ(viewer->peekSelection(), nullptr);
        EXPECT_EQ(viewer->getUnitController(), nullptr);
        EXPECT_EQ(viewer->peekTool(), nullptr);
        EXPECT_EQ(viewer->getEditController(), nullptr);
        EXPECT_EQ(viewer->getViewerFlags(), 0u);
        EXPECT_EQ(viewer->getCrossHairCursor(), nullptr);
        EXPECT_TRUE(viewer->isA("GViewer"));
        EXPECT_TRUE(viewer->isA("UView"));
        viewer->releaseRef();
    }
}

TEST(Viewer, GoingSwitchesTheSelectionOffBeforeReleasingItThenTheToolAndCrossHair)
{
    gEvents.clear();
    auto* viewer = new GViewer(URect(0, 0, 100, 50));
    // The default selection is a list owned by the viewer.
    GSelection* defaultSelection = viewer->getSelection();
    ASSERT_NE(defaultSelection, nullptr);
    EXPECT_TRUE(defaultSelection->isA("GSelectionList"));
    EXPECT_EQ(defaultSelection->getOwner(), viewer);
    EXPECT_EQ(viewer->getSelection(), defaultSelection) << "made once";
    // This viewer had a plain selection, which notes nothing, so gEvents is still empty when the
    // second part begins.
    viewer->releaseRef();

    struct Viewer : GViewer
    {
        Viewer() : GViewer(URect(0, 0, 100, 50)) {}
        GSelection* createSelection() override { return new NotedSelection(this); }
    };
    auto* noted = new Viewer;
    // Called for its side effect: it makes the noted selection through createSelection. Without it
    // there would be nothing to switch off or release.
    noted->getSelection();
    struct NotedTool : GTool
    {
        ~NotedTool() override { gEvents.push_back("tool released"); }
    };
    auto* tool = new NotedTool;
    noted->setTool(tool);
    tool->releaseRef();
    noted->showCrossHair(Veltraxon::Point(5, 5));
    UCrossHairCursor* crossHair = noted->getCrossHairCursor();
    crossHair->retain(); // a second holder, to see the viewer give back its own
    noted->releaseRef();
    // The selection's owner is the viewer that is just going, so its notifications stop before its
    // last reference is dropped. The tool's line comes last and shows that the viewer held the
    // final reference to it.
    EXPECT_EQ(gEvents,
              (std::vector<std::string>{"notify off", "selection released", "tool released"}));
    EXPECT_EQ(crossHair->getRefCount(), 1);
    crossHair->releaseRef();
}

TEST(Viewer, TheUnitIsHandedDownAndTheEditControllerIsTheUnits)
{
    auto* outer = new GViewer(URect(0, 0, 200, 200));
    auto* plain = new UView(URect(5, 5, 150, 150));
    auto* inner = new GViewer(URect(10, 10, 50, 50));
    plain->addView(inner);
    outer->addView(plain);
    auto* controller = new GEditController;
    auto* unit = new GEditUnitController;
    controller->addUnit(unit);
    // One call on the outermost viewer is enough: the unit passes through a view that cannot store
    // it. The nullptr further down takes the same way and cuts the inner viewer off again.
    outer->setUnitController(unit);
    EXPECT_EQ(inner->getUnitController(), unit) << "through the plain view";
    EXPECT_EQ(inner->getEditController(), controller);
    outer->setUnitController(nullptr);
    EXPECT_EQ(inner->getEditController(), nullptr);
    outer->releaseRef();
    // The test's own reference is the only one left, so neither viewer kept one on the controller
    // it had reported.
    EXPECT_EQ(controller->getRefCount(), 1);
    controller->releaseRef();
}

TEST(Viewer, ToolsComeFromTheEnclosingViewerUnlessItsOwn)
{
    auto* outer = new GViewer(URect(0, 0, 200, 200));
    auto* inner = new GViewer(URect(10, 10, 50, 50));
    outer->addView(inner);
    auto* shared = new GSelectTool;
    outer->setTool(shared);
    // The inner viewer has no tool yet, so the question goes on to the outer one. A tool of its
    // own then answers first.
    EXPECT_EQ(inner->getTool(), shared);
    auto* own = new GSelectTool;
    inner->setTool(own);
    EXPECT_EQ(inner->getTool(), own);
    own->releaseRef();
    shared->releaseRef();
    // Both local references are gone and the count is 1, so the inner viewer's borrowing added
    // none.
    EXPECT_EQ(outer->peekTool()->getRefCount(), 1) << "held by the viewer";
    outer->releaseRef();
}

TEST(Viewer, ACopyStartsWithoutWhatTheSourceReleasesAndOutlivesIt)
{
    auto* source = new GViewer(URect(0, 0, 100, 50));
    source->setViewerFlags(GViewer::kFollowsTool);
    source->getSelection();
    source->showCrossHair(Veltraxon::Point(5, 5));
    auto* tool = new GSelectTool;
    source->setTool(tool);
    tool->releaseRef();

    // The flags, the frame and a clone of the tool come along. The selection, the cross-hair and
    // the unit stay behind, so the two viewers do not end up releasing the same objects.
    auto* copy = static_cast<GViewer*>(source->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->peekSelection(), nullptr);
    EXPECT_EQ(copy->getCrossHairCursor(), nullptr);
    EXPECT_EQ(copy->getViewerFlags(), GViewer::kFollowsTool);
    EXPECT_EQ(copy->getUnitController(), nullptr);
    EXPECT_NE(copy->peekTool(), nullptr);
    EXPECT_NE(copy->peekTool(), source->peekTool()) << "a tool of its own";
    EXPECT_EQ(copy->getFrameRect(), source->getFrameRect());
    // The source goes first on purpose: anything that the copy still shared with it would show up
    // in the calls that follow.
    source->releaseRef();
    // Sound after the source went: its own selection and cross-hair come on demand.
    copy->getSelection()->add(copy);
    copy->showCrossHair(Veltraxon::Point(1, 2));
    EXPECT_TRUE(copy->getCrossHairCursor()->isShown());
    EXPECT_EQ(copy->peekTool()->getRefCount(), 1);
    copy->releaseRef();
}

TEST(Viewer, CrossHairShowsMovesAndHidesAtItsPoint)
{
    auto* viewer = new GViewer(URect(0, 0, 100, 50));
    viewer->moveCrossHair(Veltraxon::Point(3, 3));
    EXPECT_EQ(viewer->getCrossHairCursor(), nullptr) << "moving makes none";
    viewer->showCrossHair(Veltraxon::Point(10, 20));
    UCrossHairCursor* cursor = viewer->getCrossHairCursor();
    ASSERT_NE(cursor, nullptr);
    EXPECT_TRUE(cursor->isShown());
    viewer->moveCrossHair(Veltraxon::Point(11, 21));
    // Read through the pointer taken before the move, so this also shows that the cursor was moved
    // and not replaced.
    EXPECT_EQ(cursor->getPosition(), UPoint(11, 21));
    cursor->retain(); // to see it hidden as the viewer lets it go
    viewer->hideCrossHair();
    EXPECT_FALSE(cursor->isShown());
    EXPECT_EQ(cursor->getRefCount(), 1);
    cursor->releaseRef();
    EXPECT_EQ(viewer->getCrossHairCursor(), nullptr) << "hidden means gone";
    viewer->moveCrossHair(Veltraxon::Point(50, 50));
    EXPECT_EQ(viewer->getCrossHairCursor(), nullptr) << "moving brings none back";
    viewer->releaseRef();
}

} // namespace ViewerTests

namespace ViewerTests
{

using namespace ViewerTesting;

class ViewerBehaviourTest : public ViewerFixture
{
protected:
    // Puts the question through the command manager. 1 means the viewer can do it, 0 that it
    // cannot, and -1 that the message carried no action, which is what a null category produces;
    // the name is not used then.
    int32 canInterpret(GViewer* target, const char8* category, const char8* name)
    {
        FMessage message("CanInterpret");
        if (category) message.setObject("Action", new GAction(category, name), 1);
        return GCommandManager::ask(target, message);
    }
};

TEST_F(ViewerBehaviourTest, CanInterpretAnswersTheStandardEditActions)
{
    EXPECT_EQ(canInterpret(viewer, nullptr, nullptr), -1) << "no action";
    EXPECT_EQ(canInterpret(viewer, "Audio", "Copy"), 0);
    EXPECT_EQ(canInterpret(viewer, "edit", "Copy"), 0) << "the category is compared exactly";
    // The order of the questions matters. The viewer must have no selection at first, and asking
    // for these four must not make one. "Select All" then creates it empty, and the box added
    // later turns the same four answers from 0 to 1.
    for (const char8* name : {"Copy", "Delete", "Cut", "Select None"})
        EXPECT_EQ(canInterpret(viewer, "Edit", name), 0) << name << " on no selection";
    EXPECT_EQ(viewer->peekSelection(), nullptr);
    EXPECT_EQ(canInterpret(viewer, "Edit", "Select All"), 1);
    ASSERT_NE(viewer->peekSelection(), nullptr) << "made by the question";
    for (const char8* name : {"Copy", "Delete", "Cut", "Select None"})
        EXPECT_EQ(canInterpret(viewer, "Edit", name), 0) << name << " on an empty selection";
    Box* box = viewer->addBox("a", URect(0, 0, 5, 5));
    viewer->getSelection()->add(box);
    for (const char8* name : {"Copy", "Delete", "Cut", "Select None"})
        EXPECT_EQ(canInterpret(viewer, "Edit", name), 1) << name;
    EXPECT_EQ(canInterpret(viewer, "Edit", "Frobnicate"), 0);

    UClipboard* clipboard = UClipboard::getInstance();
    // The clipboard is one shared instance, so content left from elsewhere could make "Paste"
    // possible. It is emptied again before the test gives back its own reference to the object.
    clipboard->dropItems();
    EXPECT_EQ(canInterpret(viewer, "Edit", "Paste"), 0);
    auto* object = new CmObject;
    clipboard->add(object);
    EXPECT_EQ(canInterpret(viewer, "Edit", "Paste"), 1);
    clipboard->dropItems();
    object->releaseRef();
    FMessage other("Something");
    EXPECT_FALSE(viewer->notify(other));
}

TEST_F(ViewerBehaviourTest, AToolOfAnotherKindReplacesTheSelectionUnlessTheViewerKeepsIt)
{
    struct Case
    {
        const char* what;
        // The kinds of selection that the tool works with: 1 fits the viewer's list, 2 does not,
        // and 0 accepts whatever is there.
        uint32 kinds;
        uint32 flags;
        bool replaced;
    };
    const Case cases[] = {
        {"area tool over a list", 2, 0, true},
        {"kept by the viewer's flag", 2, GViewer::kKeepsSelection, false},
        {"a list tool", 1, 0, false},
        {"any kind", 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        viewer->setViewerFlags(c.flags);
        // Switched off first, so that the later check shows setTool turning it on.
        viewer->setWantsFocus(false);
        GSelection* before = viewer->getSelection();
        before->removeAll();
        before->add(viewer->addBox("x", URect(0, 0, 1, 1)));
        // A replaced selection loses the viewer's reference, and the test still compares and
        // inspects it afterwards.
        before->retain();
        log.clear();
        auto* tool = new RecordingTool(log, c.kinds);
        viewer->setTool(tool);
        EXPECT_EQ(viewer->peekSelection() != before, c.replaced);
        EXPECT_EQ(before->isEmpty(), c.replaced);
        EXPECT_EQ(tool->getViewer(), viewer);
        EXPECT_TRUE(viewer->wantsFocus());
        // The viewer announces the change of selection before the new tool is attached, so the
        // tool does not meet a selection it cannot use. When the selection stays, the announcement
        // is missing.
        const Log expected = c.replaced ? Log{"viewer selectionWillChange", "tool setViewer", "viewer ToolConfigure"}
                                        : Log{"tool setViewer", "viewer ToolConfigure"};
        EXPECT_EQ(log, expected);
        before->releaseRef();
        log.clear();
        // Taking the tool away sends it a null viewer, and no configure line follows. The count of
        // 1 below is the test's own reference.
        viewer->setTool(nullptr);
        EXPECT_EQ(log, (Log{"tool setViewer null"})) << "the old tool is let go";
        EXPECT_EQ(tool->getRefCount(), 1);
        tool->releaseRef();
    }
}

TEST_F(ViewerBehaviourTest, ModifierKeysOverTheViewerReachTheToolAtOnce)
{
    UDesktop::addWindow(window, 4);
    window->retain();
    auto* tool = new RecordingTool(log);
    viewer->setTool(tool);
    tool->releaseRef();
    const Veltraxon::Point over = global(Veltraxon::Point(10, 12));
    // The key event carries no position, so the viewer has to take it from the pointer. It is set
    // in global coordinates and comes back as 10,12 in the viewer's own.
    display.setPointer(over.x, over.y, 0);
    log.clear();
    // The key's event has set the controller's keys by the time the viewer
    // hears it.
    UController::instance().setModifiers(UController::kShift);
    viewer->onKeyDown(UKeyCode(0, UKeyCode::kShiftKey, 0));
    EXPECT_EQ(tool->getModifierState(), UController::kShift);
    EXPECT_EQ(log, (Log{"tool mouseOver 10,12 in keys 1"})) << "a move without motion";
    log.clear();
    UController::instance().setModifiers(0);
    viewer->onKeyUp(UKeyCode(0, UKeyCode::kShiftKey, 0));
    EXPECT_EQ(tool->getModifierState(), 0);
    EXPECT_EQ(log, (Log{"tool mouseOver 10,12 in keys 0"}));

    log.clear();
    viewer->onKeyDown(UKeyCode(u'a', 145, 0));
    // The key code is Shift's, but the event has a character, and that alone keeps it from
    // counting as a modifier.
    viewer->onKeyDown(UKeyCode(u'A', UKeyCode::kShiftKey, 0));
    EXPECT_TRUE(log.empty()) << "keys with a character are not modifiers";

    display.setPointer(5, 5, 0); // over no window of the viewer's
    viewer->onKeyDown(UKeyCode(0, UKeyCode::kCommandKey, 0));
    EXPECT_EQ(tool->getModifierState(), 0);
    EXPECT_TRUE(log.empty());

    // Leaving reaches the tool as a last mouseOver marked "out", at the point given and with the
    // current keys.
    viewer->onMouseLeave(Veltraxon::Point(1, 1));
    EXPECT_EQ(log, (Log{"tool mouseOver 1,1 out keys 0"}));
}

TEST_F(ViewerBehaviourTest, ScrollingAnObjectIntoViewMovesTheScrollValuesAndSuspendsAutoScroll)
{
    auto* big = new RecordingViewer(log, "big", Veltraxon::Rect(0, 0, 2000, 2000));
    // The content is far larger than the 300 by 200 window on it, so "far" needs a horizontal
    // scroll, "low" a vertical one and "near" none.
    auto* scroller = new UScrollView(Veltraxon::Rect(0, 0, 300, 200), big, 0, 0);
    window->addView(scroller);
    Box* far = big->addBox("far", URect(500, 40, 520, 60));
    Box* low = big->addBox("low", URect(10, 700, 20, 710));
    Box* near = big->addBox("near", URect(10, 10, 20, 20));
    Log heard;
    auto* editor = new RecordingEditController(heard);
    auto* unit = new GEditUnitController;
    editor->addUnit(unit);
    for (bool withEditor : {false, true})
    {
        SCOPED_TRACE(withEditor);
        heard.clear();
        big->setUnitController(withEditor ? unit : nullptr);
        scroller->getScrollValue(false)->setValue(0);
        scroller->getScrollValue(true)->setValue(0);
        big->scrollObjectIntoView(far, true, true);
        // The box starts at x 500 and is shown with 20 to spare on its left: 500 - 20 = 480. Its
        // rows 40 to 60 are visible already, so the vertical value stays 0.
        EXPECT_EQ(scroller->getScrollValue(false)->getValue(), 480);
        EXPECT_EQ(scroller->getScrollValue(true)->getValue(), 0);
        // The request goes to the edit controller, which is reached through the unit. Without a
        // unit the view scrolls just the same and nobody is told.
        EXPECT_EQ(heard, withEditor ? Log{"SuspendAutoScroll"} : Log{});
    }
    heard.clear();
    scroller->getScrollValue(false)->setValue(0);
    // The unit is still set from the last round, so the empty list below means something. 700 - 20
    // gives 680 downwards, and x 10 needs no scroll.
    big->scrollObjectIntoView(low, true, true);
    EXPECT_EQ(scroller->getScrollValue(true)->getValue(), 680);
    EXPECT_EQ(scroller->getScrollValue(false)->getValue(), 0);
    EXPECT_TRUE(heard.empty()) << "a vertical scroll suspends nothing";
    scroller->getScrollValue(true)->setValue(0);
    big->scrollObjectIntoView(near, true, true);
    EXPECT_EQ(scroller->getScrollValue(false)->getValue(), 0);
    EXPECT_EQ(scroller->getScrollValue(true)->getValue(), 0);
    big->scrollObjectIntoView(far, false, true);
    EXPECT_EQ(scroller->getScrollValue(false)->getValue(), 0) << "not asked horizontally";
    // The viewer lets go of the unit before the editor that owns it is released.
    big->setUnitController(nullptr);
    editor->releaseRef();
}

TEST_F(ViewerBehaviourTest, AttachingFindsTheUnitOfTheEditFrameOrOfTheEnclosingViewer)
{
    auto* editor = new RecordingEditController(log);
    auto* unit = new GEditUnitController;
    editor->addUnit(unit);
    auto* frame = new GEditFrame(URect(0, 0, 390, 290), unit);
    auto* outer = new RecordingViewer(log, "outer", Veltraxon::Rect(0, 0, 200, 200));
    auto* inner = new RecordingViewer(log, "inner", Veltraxon::Rect(10, 10, 100, 100));
    outer->addView(inner);
    frame->addView(outer);
    // Nobody sets a unit on the viewers: being attached makes the outer one find the frame's unit
    // and the inner one take it from the outer. The children were added beforehand, so one call
    // attaches the whole tree.
    window->addView(frame);
    EXPECT_EQ(outer->getUnitController(), unit);
    EXPECT_EQ(inner->getUnitController(), unit);
    EXPECT_EQ(unit->countViewers(), 1) << "the nested viewer only copies it";
    EXPECT_EQ(outer->getEditController(), editor);
    // Removing the frame undoes it for both viewers and signs the outer one off from the unit,
    // before the frame and the editor are released.
    window->removeView(frame);
    EXPECT_EQ(unit->countViewers(), 0);
    EXPECT_EQ(outer->getUnitController(), nullptr);
    EXPECT_EQ(inner->getUnitController(), nullptr);
    frame->releaseRef();
    editor->releaseRef();
}

TEST_F(ViewerBehaviourTest, FindParentViewerSkipsTheViewItselfAndPlainViews)
{
    auto* plain = new UView(URect(0, 0, 50, 50));
    auto* inner = new RecordingViewer(log, "inner", Veltraxon::Rect(0, 0, 10, 10));
    plain->addView(inner);
    viewer->addView(plain);
    EXPECT_EQ(GViewer::findParentViewer(inner), viewer);
    // The search begins at the parent, so a viewer with no other viewer around it gets null and
    // not itself. A null view gives null as well.
    EXPECT_EQ(GViewer::findParentViewer(viewer), nullptr);
    EXPECT_EQ(GViewer::findParentViewer(nullptr), nullptr);
}

} // namespace ViewerTests
