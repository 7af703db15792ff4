/*
 * Checks the edit controller as the go-between of a window, its units and the undo history.
 * Requests reach it as messages, and the answer is 1 for done, 0 for not handled and -1 for
 * refused. Units and viewers write what they hear into one log, so a test can check who was asked
 * and in which order, and clears the log before the part it looks at. Current history, key
 * modifiers, popup runner and open popup are shared by the program, so tests that change them put
 * them back or close them.
 */
#include "gui/editing/geditcontroller.h"

#include "base/messages/fmessenger.h"
#include "base/values/uvalue.h"
#include "frame/tests/gui/editing/editortesting.h"
#include "gui/controller/ucontroller.h"
#include "gui/controls/ucontrol.h"
#include "gui/menus/umenu.h"
#include "gui/menus/uviewcontextmenu.h"
#include "gui/tools/gtoolpopup.h"
#include "gui/views/ubaseview.h"
#include "gui/views/uwindowcontroller.h"
#include "gui/windows/upopupwindow.h"

#include <gtest/gtest.h>

namespace EditControllerTests
{

using namespace EditorTesting;

// ----- History ------------------------------------------------------------------

TEST_F(EditorFixture, UndoIsRefusedAsAQuestionAndCarriedOutAsACommand)
{
    // The test gives up its own reference after perform; the history keeps the action, as the undo
    // count of 1 shows.
    GAction* action = executor.makeAction();
    history->perform(action);
    action->releaseRef();
    ASSERT_EQ(history->countUndo(), 1);

    // The question is answered without touching the history: the count stays 1 until "Interpret"
    // is sent.
    EXPECT_EQ(ask("CanInterpret", "Edit", "Undo"), -1) << "even with something to undo";
    EXPECT_EQ(history->countUndo(), 1);
    EXPECT_EQ(ask("Interpret", "Edit", "Undo"), 1);
    EXPECT_EQ(history->countUndo(), 0);
    EXPECT_EQ(history->countRedo(), 1);
    EXPECT_EQ(ask("CanInterpret", "Edit", "Redo"), -1);
    EXPECT_EQ(ask("Interpret", "Edit", "Redo"), 1);
    EXPECT_EQ(log, (Log{"executed", "Undo", "Redo"})) << "the units never hear Undo or Redo";

    // There is one step to undo at this point, so the refusal can only come from the lock, and the
    // step is still there after unlocking.
    history->setLocked(true);
    EXPECT_EQ(ask("Interpret", "Edit", "Undo"), -1) << "locked";
    EXPECT_EQ(ask("CanInterpret", "Edit", "History"), -1);
    history->setLocked(false);
    EXPECT_EQ(history->countUndo(), 1);
}

TEST_F(EditorFixture, HistoryIsOfferedOnlyWithSomethingToUndoOrRedo)
{
    // An empty history gives 0, not the -1 of a locked one.
    EXPECT_EQ(ask("CanInterpret", "Edit", "History"), 0);
    GAction* action = executor.makeAction();
    history->perform(action);
    action->releaseRef();
    EXPECT_EQ(ask("CanInterpret", "Edit", "History"), 1);
    // Now there is nothing to undo and one step to redo; either is enough to offer the history.
    history->undo();
    EXPECT_EQ(ask("CanInterpret", "Edit", "History"), 1) << "something to redo";
    int32 shown = 0;
    // The callback captures nothing and reaches the local count through this static pointer. The
    // pointer is assigned separately because a static is initialised only once, even if the test
    // runs again.
    static int32* counter = nullptr;
    counter = &shown;
    GActionProcessor::setHistoryDialog([](GActionProcessor&) { ++*counter; });
    EXPECT_EQ(ask("Interpret", "Edit", "History"), 1);
    // Taken out before shown goes out of scope, since the callback writes to it.
    GActionProcessor::setHistoryDialog(nullptr);
    EXPECT_EQ(shown, 1);
}

TEST_F(EditorFixture, WithoutAHistoryUndoIsRefusedAndActivationMakesNoneCurrent)
{
    GActionProcessorBase* global = &GActionProcessor::getDefault();
    FMessage on("MsgWindowOnActivate");
    on.setInt("State", 1);
    FMessage off("MsgWindowOnActivate");
    off.setInt("State", 0);

    // State 1 makes the editor's history the current one, and State 0 puts the program's default
    // back. Both units hear of each change, the first unit first.
    EXPECT_EQ(GCommandManager::ask(controller, on), 1);
    EXPECT_EQ(GActionProcessorBase::getCurrentHistory(), history);
    EXPECT_EQ(GCommandManager::ask(controller, off), 1);
    EXPECT_EQ(GActionProcessorBase::getCurrentHistory(), global) << "and back";
    EXPECT_EQ(log, (Log{"first windowActivated 1", "second windowActivated 1", "first windowActivated 0",
                        "second windowActivated 0"}));

    // The editor now has no history, so undo and redo are refused, and a later activation must
    // leave the default one current.
    controller->setFlags(GEditController::kNoHistory);
    EXPECT_EQ(controller->getActionProcessor(), nullptr);
    EXPECT_EQ(ask("Interpret", "Edit", "Undo"), -1);
    EXPECT_EQ(ask("CanInterpret", "Edit", "Redo"), -1);
    GCommandManager::ask(controller, on);
    EXPECT_EQ(GActionProcessorBase::getCurrentHistory(), global);
}

// ----- The unit protocol ----------------------------------------------------------

TEST_F(EditorFixture, UnitAnswersDecideInTurnAndAPartAnswerGoesThroughTheHistory)
{
    // 0 passes the request on, 1 or -1 settles it, and 2 lets the other unit hear it and then has
    // the action performed through the history with the answer 1. So {2, -1} gives 1 and a new
    // undo step, while {1, 2} never reaches the second unit.
    const struct
    {
        int32 first; // the active unit
        int32 second;
        int32 answer;
        bool secondAsked;
        bool performed;
    } cases[] = {
        {2, -1, 1, true, true}, // the other unit sees it; its answer does not count
        {2, 0, 1, true, true},  {0, 2, 1, true, true},    {1, 2, 1, false, false}, {-1, 1, -1, false, false},
        {0, 1, 1, true, false}, {0, -1, -1, true, false}, {0, 0, 0, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
        first->answers["Interpret Edit/Copy"] = c.first;
        second->answers["Interpret Edit/Copy"] = c.second;
        log.clear();
        // Taken anew for each case, because the history grows with every case that performs its
        // action.
        const int32 recorded = history->countUndo();
        FMessage message("Interpret");
        // A fresh action for each case, handed over to the message: the test does not release it.
        message.setObject("Action", executor.makeAction("Edit", "Copy"), 1);
        EXPECT_EQ(GCommandManager::ask(controller, message), c.answer);
        // The expected log is built in calling order: active unit, other unit, then the execution,
        // which must not come before both have been heard.
        Log expected{"first Interpret Edit/Copy"};
        if (c.secondAsked) expected.push_back("second Interpret Edit/Copy");
        if (c.performed) expected.push_back("executed");
        EXPECT_EQ(log, expected);
        EXPECT_EQ(history->countUndo(), recorded + (c.performed ? 1 : 0));
    }
}

TEST_F(EditorFixture, ACloseRequestIsRefusedWhenEitherUnitRefuses)
{
    // One refusal is enough, from either unit, and it wins over the other's consent.
    for (const auto& [firstCloses, secondCloses, answer] :
         {std::tuple{true, true, 1}, std::tuple{false, true, -1}, std::tuple{true, false, -1},
          std::tuple{false, false, -1}})
    {
        first->closes = firstCloses;
        second->closes = secondCloses;
        FMessage request("MsgCloseRequest");
        EXPECT_EQ(GCommandManager::ask(controller, request), answer) << firstCloses << secondCloses;
    }
    // Through the window: it stays open while a unit refuses.
    openWindow();
    first->closes = true;
    second->closes = false;
    // Only the second unit, which is not the active one, refuses here; that must still keep the
    // window open.
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(window->isDisposed());
    second->closes = true;
    // The window is not touched after this, since a successful close may dispose of it.
    EXPECT_TRUE(window->close());
}

TEST_F(EditorFixture, ManipulationAndOpeningAreToldToEveryUnit)
{
    for (const char8* name : {"Begin Manipulation", "End Manipulation", "Before Open"})
    {
        log.clear();
        FMessage message(name);
        EXPECT_EQ(GCommandManager::ask(controller, message), 1);
        const std::string text = name;
        // Each unit is followed by its own viewer before the next unit is told.
        EXPECT_EQ(log,
                  (Log{"first " + text, "firstViewer " + text, "second " + text, "secondViewer " + text}))
            << "each unit passes it on to its viewers";
    }
}

// ----- Window ----------------------------------------------------------------------

TEST_F(EditorFixture, SizeLimitsComeFromTheUnitOrFromTheRectangleAndTheWorkArea)
{
    UDesktop::setWorkArea(URect(0, 0, 1200, 800));
    // The smallest size comes out as 300 wide and 150 less than the rectangle's height: 500 - 150
    // = 350. The largest is one and a half times the work area: 1800 by 1200 for 1200 by 800.
    URect limits(0, 0, 600, 500);
    EXPECT_TRUE(controller->getSizeLimits(limits));
    EXPECT_EQ(limits, URect(300, 350, 1800, 1200));
    // A rectangle less than 150 high gives no negative minimum.
    URect small(0, 0, 400, 100);
    controller->getSizeLimits(small);
    // 100 - 150 would be -50, which is raised to 0.
    EXPECT_EQ(small, URect(300, 0, 1800, 1200));
    // A minimum given by the unit replaces the computed one, even where it is lower: 90 and not
    // 350. The maximum still comes from the work area.
    first->minimumWidth = 420;
    first->minimumHeight = 90;
    URect own(0, 0, 600, 500);
    controller->getSizeLimits(own);
    EXPECT_EQ(own, URect(420, 90, 1800, 1200));
}

TEST_F(EditorWindowFixture, CreateWindowPlacesTheFrameInsideTheWindowFrameInsets)
{
    Log log;
    auto* controller = new GEditController;
    auto* unit = new RecordingUnit(log, "only");
    unit->title = u"Editor";
    // The bar then gets a height of 30, as its frame shows further down.
    unit->toolbarHeight = -1; // a bar of no height of its own
    controller->addUnit(unit);

    UWindow* window = controller->createWindow(URect(100, 100, 500, 400), 0x8000);
    // The given rectangle is the outer one. The insets are 2 left, 25 top and 4 at the right and
    // bottom, so 100, 100, 500, 400 becomes 102, 125, 496, 396.
    EXPECT_EQ(window->getFrameRect(), URect(102, 125, 496, 396));
    EXPECT_TRUE(window->isA("UDocWindow"));
    EXPECT_EQ(window->getControllerInterface(), static_cast<IController*>(controller));
    // The caller's style bits are added to the editor's own and do not replace them.
    EXPECT_EQ(window->getStyle() & (0x8000 | 0x31FF), 0x8000 | 0x31FF);
    EXPECT_TRUE(window->hasTitle(u"Editor"));
    EXPECT_EQ(window->getSettingsName(), "GEditUnitController") << "the unit's class";
    EXPECT_EQ(window->getPlacementNumber(), 0);
    // The window passes the question on: 300 is the controller's minimum width.
    URect limits;
    window->getSizeLimits(limits);
    EXPECT_EQ(limits.left, 300);

    UView* frame = window->getFirstSubView();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->isA("UBaseView"));
    // The inner size at the origin: 496 - 102 = 394 and 396 - 125 = 271.
    EXPECT_EQ(frame->getFrameRect(), URect(0, 0, 394, 271));
    EXPECT_EQ(static_cast<UBaseView*>(frame)->getWindowStyle(), 0x31FF);
    EXPECT_EQ(frame->getAttachment(), 0xF00u);
    EXPECT_EQ(static_cast<UBaseView*>(frame)->getController(), static_cast<IController*>(controller));

    UView* bar = GEditController::findToolbar(frame);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(frame->getFirstSubView(), bar);
    // The bar is one pixel narrower than the frame, 393 against 394, and lies first among the
    // sub-views.
    EXPECT_EQ(bar->getFrameRect(), URect(0, 0, 393, 30));
    EXPECT_EQ(bar->getAttachment(), 0x500u);
    EXPECT_EQ(bar->getTitle(), u"__Toolbar__");

    // A second bar takes the first one's place.
    frame->addView(new UView(URect(0, 40, 10, 50), u"content"));
    // Its place and width are overridden, and only the height is kept: 22 - 5 = 17.
    auto* replacement = new UView(URect(5, 5, 60, 22), u"other");
    EXPECT_TRUE(controller->installToolbar(replacement, frame));
    EXPECT_EQ(GEditController::findToolbar(frame), replacement);
    EXPECT_EQ(frame->getFirstSubView(), replacement);
    EXPECT_EQ(replacement->getFrameRect(), URect(0, 0, 393, 17));
    // The new bar and the content: the old bar was removed, not just covered.
    EXPECT_EQ(frame->countSubViews(), 2);
    // A null bar removes the present one and still counts as success.
    EXPECT_TRUE(controller->installToolbar(nullptr, frame));
    EXPECT_EQ(GEditController::findToolbar(frame), nullptr);
    auto* bare = new UView(URect(0, 0, 1, 1));
    EXPECT_EQ(GEditController::findToolbar(bare), nullptr);
    bare->releaseRef();

    // The window refers to the controller, so it goes first.
    window->release();
    controller->releaseRef();
}

TEST(EditController, NavigationNamesGiveTheirKeys)
{
    // "Add " extends the selection and goes with the four directions only, so "Add Top" is
    // unknown. Names are matched exactly, including case.
    const struct
    {
        const char8* name;
        bool known;
        int32 key;
        bool extend;
    } cases[] = {
        {"Left", true, 11, false},    {"Up", true, 12, false},       {"Right", true, 13, false},
        {"Down", true, 14, false},    {"Top", true, 10, false},      {"Bottom", true, 9, false},
        {"Add Left", true, 11, true}, {"Add Up", true, 12, true},    {"Add Right", true, 13, true},
        {"Add Down", true, 14, true}, {"Add Top", false, 0, false},  {"left", false, 0, false},
        {"Add ", false, 0, false},    {"Sideways", false, 0, false}, {"", false, 0, false},
    };
    for (const auto& c : cases)
    {
        int32 key = 0;
        // Starts as true so that a false must have been written by the call, also for unknown
        // names. The key is compared only for known ones.
        bool extend = true;
        EXPECT_EQ(GEditController::parseNavigationCommand(c.name, key, extend), c.known) << c.name;
        EXPECT_EQ(extend, c.extend) << c.name;
        if (c.known)
        {
            EXPECT_EQ(key, c.key) << c.name;
        }
    }
    int32 key = 0;
    bool extend = true;
    // A null name is answered like an unknown one.
    EXPECT_FALSE(GEditController::parseNavigationCommand(nullptr, key, extend));
}

TEST_F(EditorWindowFixture, TheFocusControllerChangesAreToldToBothSides)
{
    auto* window = new UWindow(URect(0, 0, 100, 100), u"focus");
    WindowTesting::RecordingController own;
    WindowTesting::RecordingController a;
    WindowTesting::RecordingController b;
    window->setController(static_cast<IController*>(&own));

    // Naming the window's own controller leaves the focus controller null, as before, so no
    // message is due.
    window->setFocusController(&own);
    EXPECT_EQ(window->getFocusController(), nullptr) << "the window's own counts as none";
    EXPECT_TRUE(own.heard.empty()) << "none before, none now";

    // The window's own controller is not told that it lost the focus: its list at the end still
    // holds just the one "SetControllerFocus".
    window->setFocusController(&a);
    EXPECT_EQ(a.heard, (std::vector<std::string>{"SetControllerFocus"}));
    window->setFocusController(&a);
    EXPECT_EQ(a.heard.size(), 1u) << "the same again sends nothing";
    window->setFocusController(&b);
    EXPECT_EQ(a.heard, (std::vector<std::string>{"SetControllerFocus", "ResetControllerFocus"}));
    EXPECT_EQ(b.heard, (std::vector<std::string>{"SetControllerFocus"}));
    // With null the focus falls back to the window's own controller, so b hears the reset and own
    // hears the set.
    window->setFocusController(nullptr);
    EXPECT_EQ(b.heard.back(), "ResetControllerFocus");
    EXPECT_EQ(own.heard, (std::vector<std::string>{"SetControllerFocus"})) << "none: the window's own has it";
    // Detached while the recorder, a local of this test, is still alive, and before the window is
    // released.
    window->setController(static_cast<IController*>(nullptr));
    window->release();
}

// ----- Right click ---------------------------------------------------------------

TEST_F(EditorFixture, ARightClickWithToolsTriesTheContextMenuThenOpensTheToolBox)
{
    // The tool box needs this bitmap; without it, none opens.
    ToolSkin skin;
    ASSERT_TRUE(skin.isLoaded());
    openWindow();
    // The viewer offers an entry: only the editor's refusal keeps the menu shut.
    firstViewer->addsToMenu = true;
    int32 menusShown = 0;
    // Counts the menus that would be shown and returns -1 as if nothing was chosen, so no real
    // menu holds up the test.
    UMenu::PopupRunner before = UMenu::setPopupRunner(
        [&menusShown](UMenu&, const UPoint&)
        {
            ++menusShown;
            return -1;
        });
    // With the setting off, shift opens the tool box and a plain click does not. With it on, the
    // plain click opens it and the command key keeps it shut.
    const struct
    {
        bool setting;
        int32 modifiers;
        bool opens;
    } cases[] = {{false, UController::kShift, true},
                 {true, 0, true},
                 {false, 0, false},
                 {true, UController::kCommand, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.setting) + " " + std::to_string(c.modifiers));
        GEditController::setPopupToolboxOnRightClick(c.setting);
        UController::instance().setModifiers(c.modifiers);
        log.clear();
        FMessage click("RightMouseClick");
        click.setObject("MouseView", firstViewer, 0);
        const int32 answer = GCommandManager::ask(controller, click);
        UPopupWindow* open = UPopupWindow::getOpenPopup();
        if (c.opens)
        {
            EXPECT_EQ(answer, 1);
            // The views were offered the menu, and the editor refused it.
            EXPECT_NE(std::find(log.begin(), log.end(), "firstViewer ContextMenu"), log.end());
            ASSERT_NE(open, nullptr);
            EXPECT_TRUE(open->isA("GToolPopup"));
            EXPECT_EQ(open->countSubViews(), 3) << "select, draw, erase";
            // Closed in each round, or the next case would find this box still open.
            open->close();
        }
        else
        {
            EXPECT_EQ(answer, 0) << "the units' answer";
            // The first unit and its viewer answer 0, so the click goes on to the second. No
            // context menu was tried on the way.
            EXPECT_EQ(log, (Log{"first RightMouseClick", "firstViewer RightMouseClick",
                                "second RightMouseClick", "secondViewer RightMouseClick"}));
            EXPECT_TRUE(!open || !open->isA("GToolPopup"));
        }
        // The mark is set only during the click. If it stayed on, later context menus would be
        // refused as well.
        EXPECT_FALSE(GEditController::isToolPopupInProgress());
    }
    EXPECT_EQ(menusShown, 0) << "the editor refused its context menu (-1)";
    // Outside such a click the same menu is shown.
    ViewPopupContextMenu(firstViewer, true);
    // Proves that the viewer did have an entry to show, so the zero above came from the refusal
    // and not from an empty menu.
    EXPECT_EQ(menusShown, 1);
    // The runner holds a reference to the local counter, so it must be replaced before this test
    // ends.
    UMenu::setPopupRunner(before);
    UController::instance().setModifiers(0);
    GEditController::setPopupToolboxOnRightClick(false);
}

TEST_F(EditorFixture, OneToolAloneOpensNoToolBox)
{
    auto* lone = new GEditController;
    auto* unit = new RecordingUnit(log, "lone");
    unit->addTool(new GSelectTool);
    lone->addUnit(unit);
    log.clear();
    // Shift opens the box when there are several tools; with a single one the click goes to the
    // unit like any other.
    UController::instance().setModifiers(UController::kShift);
    FMessage click("RightMouseClick");
    EXPECT_EQ(GCommandManager::ask(lone, click), 0);
    EXPECT_EQ(log, (Log{"lone RightMouseClick"}));
    UController::instance().setModifiers(0);
    lone->releaseRef();
}

TEST_F(EditorFixture, PopupToolsOpensTheToolBoxAndSelectingPostsTheIndex)
{
    // The skin must stay alive while the box is opened.
    ToolSkin skin;
    EXPECT_EQ(ask("CanInterpret", "Tool", "Popup Tools"), 1);
    EXPECT_EQ(UPopupWindow::getOpenPopup(), nullptr) << "a question opens nothing";
    EXPECT_EQ(ask("Interpret", "Tool", "Popup Tools"), 1);
    UPopupWindow* box = UPopupWindow::getOpenPopup();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isA("GToolPopup"));
    // The box's third button stands for the erase tool, index 2 of the full list.
    auto* third = static_cast<UControl*>(box->getSubView(2));
    // Pressing the button only posts the choice. The tool value stays 0 until the messenger
    // delivers, then becomes 2, the erase tool's index.
    third->getValue()->editValue(1);
    EXPECT_EQ(controller->getToolValue()->getValue(), 0) << "posted, not done yet";
    FMessenger::instance()->deliverMessages();
    EXPECT_EQ(controller->getToolValue()->getValue(), 2);
    box->close();
}

TEST_F(EditorFixture, WithoutTheToolBoxBitmapPopupToolsOpensNothing)
{
    // The command still counts as carried out, answer 1, though no box appears.
    EXPECT_EQ(ask("Interpret", "Tool", "Popup Tools"), 1);
    EXPECT_EQ(UPopupWindow::getOpenPopup(), nullptr);
}

// ----- Copies ------------------------------------------------------------------------

TEST_F(EditorFixture, TheControllerRefusesToBeCopiedAndAUnitCopyHoldsItsOwn)
{
    // A clone answers null, so callers have to check for it.
    EXPECT_EQ(controller->clone(), nullptr);

    // The copy belongs to no editor and no frame and shares the viewer. Its tool list holds new
    // tools, but its current tool is still the very object the source uses.
    auto* copy = static_cast<GEditUnitController*>(first->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getController(), nullptr) << "in no editor";
    EXPECT_EQ(copy->getFrame(), nullptr);
    EXPECT_EQ(copy->countViewers(), 1);
    EXPECT_EQ(copy->viewerAt(0), firstViewer);
    EXPECT_EQ(copy->getCurrentTool(), first->getCurrentTool());
    EXPECT_EQ(copy->countTools(), 2);
    EXPECT_NE(copy->getToolAt(1), first->getToolAt(1)) << "tools of its own";
    // Kept to look at after the source is gone. Reading its count is valid only because the copy
    // holds a reference of its own.
    GTool* current = copy->getCurrentTool();
    // The source goes with its editor; the copy holds what it needs.
    controller->removeUnit(first);
    first = nullptr;
    EXPECT_GE(current->getRefCount(), 1);
    EXPECT_EQ(copy->viewerAt(0), firstViewer);
    // Choosing a tool on the copy must still reach the shared viewer, although the source unit has
    // left.
    copy->setTool(copy->getToolAt(1));
    EXPECT_NE(firstViewer->peekTool(), nullptr);
    copy->releaseRef();
}

} // namespace EditControllerTests
