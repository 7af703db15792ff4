/*
 * Drives an edit controller through its tool list: how the units' tools merge into one list, how
 * commands move through it, how the choice is stored and restored, and how menus, buttons and the
 * cursor follow it. The fixture's controller has two units whose merged list is select at 0, draw
 * at 1 and erase at 2, and the tests lean on these indices. The selected index lives in the
 * controller's tool value, which the button group shares. Dependents of a value hear of a change
 * late, so a test that looks at buttons calls flushDeferred first.
 */
#include "gui/editing/geditcontroller.h"

#include "base/archive/fattributes.h"
#include "base/notify/fdependencies.h"
#include "base/values/uvalue.h"
#include "frame/tests/gui/editing/editortesting.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/uradiogroup.h"
#include "gui/graphics/ubitmap.h"
#include "gui/graphics/ucursor.h"
#include "gui/menus/umenu.h"
#include "gui/tools/gtoolbutton.h"
#include "platform/display/eventloop.h"
#include "testsupport/referenceimage.h"

#include <gtest/gtest.h>

namespace EditorToolTests
{

using namespace EditorTesting;

class EditorToolTest : public EditorFixture
{
protected:
    // Counts hidden tools too: hiding one does not renumber those behind it.
    int32 selected() const { return controller->getToolValue()->getValue(); }
    // Fires a tool command as the menus and keys do; its answer.
    int32 command(const char8* name) { return ask("Interpret", "Tool", name); }
};

TEST_F(EditorToolTest, TheFullListHasOneToolPerClassHiddenOnesOnRequest)
{
    auto* hidden = new EraseTool;
    hidden->setHidden(true);
    auto* extra = new GEditController;
    auto* unit = new RecordingUnit(log, "extra");
    unit->addTool(hidden);
    unit->addTool(new DrawTool);
    extra->addUnit(unit);
    CmLinkedList visible;
    // The flag asks for hidden tools as well. Without it only the draw tool comes back; with it
    // both do, in the order they were added to the unit.
    EXPECT_TRUE(extra->collectTools(visible, false));
    EXPECT_EQ(visible.count(), 1);
    CmLinkedList all;
    extra->collectTools(all, true);
    EXPECT_EQ(all.count(), 2);
    EXPECT_EQ(all.at(0), hidden);
    extra->releaseRef();

    CmLinkedList full;
    // The second unit's select tool drops out because the first unit has already given one of that
    // class. Three entries are left, so the tool value runs from 0 to 2.
    controller->collectTools(full, true);
    ASSERT_EQ(full.count(), 3) << "two units offering a select tool give one entry";
    EXPECT_TRUE(full.at(0)->isA("GSelectTool"));
    EXPECT_EQ(full.at(0), first->getToolAt(0)) << "the first unit's";
    EXPECT_TRUE(full.at(1)->isA("DrawTool"));
    EXPECT_TRUE(full.at(2)->isA("EraseTool"));
    EXPECT_EQ(controller->getToolValue()->getMax(), 2);
    EXPECT_EQ(currentTool(), full.at(0)) << "adding units selected the first tool";
}

TEST_F(EditorToolTest, ToolCommandsMoveThroughTheListAndWrap)
{
    // Next from 2 wraps to 0 and Previous from 0 wraps to 2. A number counts from 1, so "Tool 2"
    // is index 1, and a number past the end takes the last tool: "Tool 5" gives 2. Naming the tool
    // already selected by its number steps its option instead, which is why "Tool 2" from 1 ends
    // with option 1.
    const struct
    {
        int32 from;
        const char8* name;
        int32 to;
        int32 option; // the draw tool's option afterwards
    } cases[] = {
        {2, "Next Tool", 0, 0},     {0, "Next Tool", 1, 0}, {0, "Previous Tool", 2, 0},
        {2, "Previous Tool", 1, 0}, {0, "Tool 2", 1, 0},    {1, "Tool 2", 1, 1},
        {0, "Tool 5", 2, 0},        {2, "Tool 5", 2, 0},    {0, "Tool 10", 2, 0},
        {0, "Erase Tool", 2, 0},    {2, "Draw Tool", 1, 0}, {0, "Tool 3", 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.from));
        controller->selectToolIndex(c.from);
        // The option is set back in each round because the row that steps it leaves 1 behind,
        // while the rows after it expect 0.
        auto* draw = static_cast<GTool*>(first->getToolAt(1));
        draw->setOptionIndex(0);
        EXPECT_EQ(command(c.name), 1);
        EXPECT_EQ(selected(), c.to);
        EXPECT_EQ(draw->getOptionIndex(), c.option);
        EXPECT_TRUE(currentTool()->isA(c.to == 0 ? "GSelectTool" : c.to == 1 ? "DrawTool" : "EraseTool"));
    }
}

TEST_F(EditorToolTest, TheSelectedToolStepsThroughItsOptionsAndWraps)
{
    controller->selectToolIndex(1);
    GTool* draw = first->getToolAt(1);
    ASSERT_EQ(draw->getOptionIndex(), 0);
    // Draw is already selected, so its own number moves the option from 0 to 1, and the second
    // time back to 0. The viewer works with a copy of the tool, so the controller has to carry the
    // new option over to it.
    EXPECT_EQ(command("Tool 2"), 1);
    EXPECT_EQ(draw->getOptionIndex(), 1);
    EXPECT_EQ(firstViewer->peekTool()->getOptionIndex(), 1) << "the following viewer's copy follows";
    EXPECT_EQ(command("Tool 2"), 1);
    EXPECT_EQ(draw->getOptionIndex(), 0) << "after the last option, the first";
    EXPECT_EQ(firstViewer->peekTool()->getOptionIndex(), 0);
    EXPECT_EQ(selected(), 1);
    // A tool without options stays as it is.
    controller->selectToolIndex(2);
    // The command still counts as handled although it has nothing to change.
    EXPECT_EQ(command("Tool 3"), 1);
    EXPECT_EQ(selected(), 2);
}

TEST_F(EditorToolTest, ToolCommandsNeedToolsACurrentToolAndAKnownName)
{
    // CanInterpret only asks whether the command would be taken; the selection must stay at 0.
    EXPECT_EQ(ask("CanInterpret", "Tool", "Next Tool"), 1);
    EXPECT_EQ(selected(), 0) << "a question changes nothing";
    // Names no tool has go on to the units.
    EXPECT_EQ(command("Tool 11"), 0);
    // Numbers are taken from 1 to 10: "Tool 10" is answered even with three tools, while 0 and 11
    // are treated like any unknown name.
    EXPECT_EQ(command("Tool 0"), 0);
    EXPECT_EQ(command("Lasso"), 0);
    EXPECT_NE(std::find(log.begin(), log.end(), "second Interpret Tool/Lasso"), log.end());
    // With no units there is no list to move through, so even "Next Tool" is left unanswered.
    auto* empty = new GEditController;
    FMessage* message = actionMessage("Interpret", "Tool", "Next Tool");
    EXPECT_EQ(GCommandManager::ask(empty, *message), 0);
    message->releaseRef();
    empty->releaseRef();
}

TEST_F(EditorToolTest, TheToolStateKeepsOptionsAndTheSelectionAndRefusesHiddenTools)
{
    // The stored state holds the selected index under its own key and one option per tool under
    // the tool's name, with -1 for a tool that has none.
    controller->selectToolIndex(1);
    controller->setCurrentToolOption(1);
    auto* stored = new FAttributes;
    EXPECT_TRUE(controller->storeToolState(*stored));
    EXPECT_EQ(stored->getInt64Value("SelectedToolIndex"), 1);
    EXPECT_EQ(stored->getInt64Value("Draw Tool"), 1);
    EXPECT_EQ(stored->getInt64Value("Select Tool"), -1) << "a tool without options";

    // Moves away from what was stored, to erase with draw's option at 0, so that the 1 and 1 found
    // after the restore can only come from the attributes.
    controller->selectToolIndex(0);
    controller->selectToolByClass("DrawTool");
    EXPECT_EQ(selected(), 1);
    controller->setCurrentToolOption(0);
    controller->selectToolIndex(2);
    EXPECT_TRUE(controller->restoreToolState(*stored));
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(first->getToolAt(1)->getOptionIndex(), 1);
    EXPECT_EQ(controller->getCurrentToolOption(), 1);

    // An index that names a hidden tool, or none, selects the first.
    second->getToolAt(1)->setHidden(true);
    for (int64 index : {int64(2), int64(3), int64(-4)})
    {
        // Starts from 1 each time: a restore that left the selection alone would show. With erase
        // hidden, 2 names a hidden tool, 3 lies past the end and -4 below the start.
        controller->selectToolIndex(1);
        stored->setInt("SelectedToolIndex", index);
        EXPECT_TRUE(controller->restoreToolState(*stored));
        EXPECT_EQ(selected(), 0) << index;
    }
    auto* empty = new FAttributes;
    EXPECT_FALSE(controller->restoreToolState(*empty)) << "no selected index";
    empty->releaseRef();
    stored->releaseRef();
}

TEST_F(EditorToolTest, TheToolMenuNeedsTwoToolsAndLeavesHiddenOnesOut)
{
    second->getToolAt(1)->setHidden(true);
    auto* menu = new UMenu(u"Tools");
    controller->addToolMenuItems(*menu);
    ASSERT_EQ(menu->getItemCount(), 2) << "three tools, one hidden";
    // The menu shows the tools' titles, which differ from the names used for commands: "Draw"
    // here, "Draw Tool" there. The item's target is the registered command itself.
    EXPECT_EQ(menu->getItem(0)->getTitle(), u"Object Selection");
    EXPECT_EQ(menu->getItem(1)->getTitle(), u"Draw");
    EXPECT_EQ(menu->getItem(1)->getTarget(), GCommandManager::instance().findCommand("Tool", "Draw Tool"));
    menu->releaseRef();

    // One visible tool and a hidden one still count as two.
    auto* pair = new GEditController;
    // The threshold of two counts hidden tools, the items do not. Draw plus a hidden erase
    // therefore gives one item, while the single draw tool further down gives none.
    auto* unit = new RecordingUnit(log, "pair");
    unit->addTool(new DrawTool);
    auto* hidden = new EraseTool;
    hidden->setHidden(true);
    unit->addTool(hidden);
    pair->addUnit(unit);
    auto* two = new UMenu(u"Tools");
    pair->addToolMenuItems(*two);
    EXPECT_EQ(two->getItemCount(), 1);
    two->releaseRef();
    auto* lone = new GEditController;
    auto* single = new RecordingUnit(log, "single");
    single->addTool(new DrawTool);
    lone->addUnit(single);
    auto* none = new UMenu(u"Tools");
    lone->addToolMenuItems(*none);
    EXPECT_EQ(none->getItemCount(), 0);
    none->releaseRef();
    lone->releaseRef();
    pair->releaseRef();
    // The command manager is one instance for the whole process, so commands registered for these
    // menus would otherwise stay for the tests that follow.
    GCommandManager::instance().removeCommands("Tool");
}

TEST_F(EditorToolTest, TheToolGroupPlacesVisibleButtonsSideBySideAndHiddenOnesAtNoSize)
{
    ToolSkin skin;
    ASSERT_TRUE(skin.isLoaded());
    // A hidden tool still gets a button, so a button's place in the group equals its tool's index
    // in the merged list.
    first->getToolAt(0)->setHidden(true);
    UView* group = controller->createToolGroup(URect(10, 10, 20, 20));
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->isA("URadioGroup"));
    ASSERT_EQ(group->countSubViews(), 3);
    auto button = [&](int32 i) { return static_cast<GToolButton*>(group->getSubView(i)); };
    EXPECT_TRUE(button(0)->getFrameRect().isEmpty()) << "the hidden select tool";
    EXPECT_FALSE(button(0)->isShown());
    // Each height is a quarter of the button's bitmap height: 100 / 4 = 25 and 80 / 4 = 20. The
    // hidden button takes no room, so the first visible one starts at 0, the next at 24, and the
    // group becomes 48 wide whatever width was asked for.
    EXPECT_EQ(button(1)->getFrameRect(), URect(0, 0, 24, 25)) << "options: bmOnOffButtonJoinedMO";
    EXPECT_EQ(button(2)->getFrameRect(), URect(24, 0, 48, 20)) << "after one placed button";
    EXPECT_EQ(button(1)->getBitmap()->getHeight(), 100);
    EXPECT_EQ(button(2)->getBitmap()->getHeight(), 80);
    EXPECT_EQ(button(2)->getTool(), second->getToolAt(1));
    EXPECT_EQ(group->getFrameRect().getWidth(), 48);
    // Compares pointers: the group works on the controller's own value object, not on one kept in
    // step with it.
    EXPECT_EQ(static_cast<UControl*>(group)->getValue(), controller->getToolValue());
    // The group's value is the tool value: a button switched on selects its tool.
    FDependencies::instance()->flushDeferred(); // the idle pass after the group was built
    controller->selectToolIndex(2);
    // The buttons learn of the new index only in this pass; read before it, they would still show
    // the old tool. A button that is on stands at its maximum.
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(button(2)->getValue()->getValue(), button(2)->getValue()->getMax());
    EXPECT_EQ(button(1)->getValue()->getValue(), 0);
    // The other direction: the button's value changes first and the controller's index follows
    // after the flush.
    button(1)->getValue()->editValue(1);
    FDependencies::instance()->flushDeferred();
    EXPECT_EQ(selected(), 1) << "a button switched on selects its tool";
    EXPECT_TRUE(currentTool()->isA("DrawTool"));
    group->releaseRef();

    auto* empty = new GEditController;
    // A controller without tools gives no group at all, so callers have to expect null.
    EXPECT_EQ(empty->createToolGroup(URect(0, 0, 10, 10)), nullptr);
    empty->releaseRef();
}

TEST_F(EditorToolTest, TheToolGroupLooksAsTheReferenceShows)
{
    ToolSkin skin;
    ASSERT_TRUE(skin.isLoaded());
    // Selected before the picture is drawn, so the image shows the draw button switched on.
    controller->selectToolIndex(1);
    auto* picture = new UWindow(URect(0, 0, 80, 25), u"tools");
    picture->addView(controller->createToolGroup(URect(4, 0, 80, 25)));
    FDependencies::instance()->flushDeferred();
    Platform::EventLoop loop(&display);
    picture->show();
    // Handles waiting events without blocking until none is left. The bound of 20 passes keeps a
    // display that goes on producing events from holding the test.
    for (int i = 0;
         i < 20 && loop.runOnce(0, [](const Platform::DisplayEvent& e) { UWindow::dispatchEvent(e); }) > 0;
         ++i)
    {
    }
    Platform::Image image;
    ASSERT_TRUE(picture->getBackBuffer()->toImage(image));
    const std::string problem = QuivraTesting::compareWithReference(image, QUIVRA_GUI_TEST_DATA, "toolgroup");
    EXPECT_TRUE(problem.empty()) << problem;
    picture->release();
}

TEST_F(EditorToolTest, TheCursorComesFromTheToolOfTheViewerUnderTheMouse)
{
    openWindow();
    // The mouse over the first unit's viewer.
    window->handleEvent(WindowTesting::record(Platform::DisplayEventKind::kMotion, window, 20, 30));
    // The motion event itself may have been noted; after clearing, the one move counted below is
    // the one refreshCursor causes.
    firstViewer->moves.clear();
    auto* tool = static_cast<GSelectTool*>(firstViewer->peekTool());
    ASSERT_NE(tool, nullptr);
    // Set on the viewer's copy, since that is the tool asked for the cursor. The refresh repeats
    // the move at the last mouse position, 20,30; the tool answers with its sizing cursor and
    // falls back to mode 0.
    tool->setCursorMode(1);
    controller->refreshCursor();
    EXPECT_EQ(UController::instance().getCursorOwner(), firstViewer);
    UCursor* sizing = UCursor::getCursor(UCursor::kSizeHorizontal);
    EXPECT_EQ(UController::instance().getCursor(), sizing);
    // getCursor on the class hands out a reference, which is given back once the comparison is
    // done.
    sizing->releaseRef();
    EXPECT_EQ(tool->getCursorMode(), 0) << "a select tool is back at rest";
    ASSERT_EQ(firstViewer->moves.size(), 1u);
    EXPECT_EQ(firstViewer->moves[0], Veltraxon::Point(20, 30));
    // The controller instance outlives this test, so it must not keep the fixture's viewer as
    // cursor owner.
    UController::instance().setCursor(static_cast<UCursor*>(nullptr), nullptr);
}

} // namespace EditorToolTests
