// The arranger editor's chain list on the project built in code (ranges A of
// 4 s, B and C of 2 s; the chain A x2, B, C): drops and drags, the counter,
// the repeats and repeat-mode editors, the selection rules, the marker that
// follows the engine and the stored column lists.

#include "playordertesting.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "editors/playorder/playordercolumns.h"
#include "editors/playorder/playordercountercontrol.h"
#include "editors/playorder/playrangeeventsview.h"
#include "editors/playorder/playrangelisthost.h"
#include "editors/playorder/playrangelistview.h"
#include "editors/playorder/pplayrangetrackcontroller.h"
#include "editors/playorder/pplayrangetrackwindow.h"
#include "gui/controller/uinputrouting.h"
#include "gui/description/fviewnode.h"
#include "gui/description/uguidescription.h"
#include "gui/graphics/uplatformdisplay.h"
#include "gui/menus/umenu.h"
#include "gui/text/utextedit.h"
#include "gui/views/ucolumnlist.h"
#include "gui/views/udragpack.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "platform/display/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace PlayOrderTesting;

namespace
{

class ChainListHost final : public IPlayRangeListHost
{
public:
    explicit ChainListHost(MPlayRangeTrackEvent* track) : track(track) {}
    MPlayRangeTrackEvent* getPlayRangeTrack() const override { return track; }
    void switchPlayOrderOn() override { track->enableEngine(true); }

    MPlayRangeTrackEvent* track;
};

bool chainListDoubleClick()
{
    return true;
}

class ChainListTest : public ArrangerFixture
{
protected:
    void SetUp() override
    {
        ArrangerFixture::SetUp();
        a = addRange(u"A", 0.0, 4.0);
        b = addRange(u"B", 10.0, 2.0);
        c = addRange(u"C", 20.0, 2.0);
        setChain({{a, 2}, {b, 1}, {c, 1}});
        host = std::make_unique<ChainListHost>(track);
        view = new PlayRangeListView(URect(0, 0, 600, 200), host.get(), PlayRangeListView::kLabeled);
        settle();
    }

    void TearDown() override
    {
        UController::instance().setModifiers(0);
        UMenu::setPopupRunner(nullptr);
        if (view) view->releaseRef();
        host.reset();
        ArrangerFixture::TearDown();
    }

    // The chain's deferred notices.
    static void settle() { FDependencies::instance()->flushDeferred(nullptr); }
    PlayRangeListMatrixDef* definition() const { return view->getListDefinition(); }
    MPlayOrderList* chain() const { return track->getActiveChain(); }
    GActionProcessor* history() const { return root->getActionHistory(); }

    // "A2 B1 C1" for the active chain.
    std::string chainText() const
    {
        std::string text;
        for (int32 i = 0; chain() && i < chain()->count(); ++i)
        {
            if (!text.empty()) text += ' ';
            text += static_cast<char>(chain()->itemAt(i)->getEvent()->getName()[0]);
            text += std::to_string(chain()->itemAt(i)->getRepeats());
        }
        return text;
    }

    std::vector<int32> selectedRows() const
    {
        std::vector<int32> rows;
        for (int32 row = 0; row < view->getRowCount(); ++row)
            if (view->isRowSelected(row)) rows.push_back(row);
        return rows;
    }

    bool click(int32 column, int32 row)
    {
        return definition()->cellClicked(view->getCellRect(column, row), column, row, false);
    }

    MPlayRangeEvent* a = nullptr;
    MPlayRangeEvent* b = nullptr;
    MPlayRangeEvent* c = nullptr;
    std::unique_ptr<ChainListHost> host;
    PlayRangeListView* view = nullptr;
};

} // namespace

// The list shows the active chain's items and follows its changes.
TEST_F(ChainListTest, RowsAreTheActiveChainsItems)
{
    EXPECT_EQ(view->getRowCount(), 3);
    track->insertEventsAt({a}, 3);
    settle();
    EXPECT_EQ(view->getRowCount(), 4);
    track->addChain();
    settle();
    EXPECT_EQ(definition()->getChain(), track->getActiveChain());
    EXPECT_EQ(view->getRowCount(), track->getActiveChain()->count());
}

// Ranges dropped below the last row are appended; onto row 0 they go in
// before the first item; the selection is cleared either way.
TEST_F(ChainListTest, DroppedRangesAppendBelowTheLastRowAndInsertOnARow)
{
    struct Case
    {
        int32 row;
        const char* chain;
    };
    for (const Case& test : {Case{-1, "A2 B1 C2"}, Case{0, "C1 A2 B1 C1"}})
    {
        SCOPED_TRACE(test.row);
        setChain({{a, 2}, {b, 1}, {c, 1}});
        settle();
        view->selectRow(1);
        auto* ranges = new MPlayOrderEventSelection;
        ranges->append(c);
        auto* pack = new UDragPack(ranges, nullptr, 0);
        ranges->releaseRef();
        EXPECT_TRUE(definition()->acceptsDrop(pack, 2, test.row));
        EXPECT_TRUE(definition()->drop(pack, 2, test.row));
        pack->releaseFeedback();
        pack->releaseRef();
        EXPECT_EQ(chainText(), test.chain);
        EXPECT_TRUE(selectedRows().empty());
    }
}

// Items dragged inside the list move, or are copied with the copy key; items
// dragged from another chain list are refused.
TEST_F(ChainListTest, ItemsMoveOrCopyInsideTheListOnly)
{
    struct Case
    {
        int32 modifiers;
        const char* chain;
    };
    for (const Case& test : {Case{0, "B1 C1 A2"}, Case{UController::kOption, "A2 B1 C1 A2"}})
    {
        SCOPED_TRACE(test.modifiers);
        setChain({{a, 2}, {b, 1}, {c, 1}});
        settle();
        auto* items = new MPlayOrderItemSelection;
        items->append(chain()->itemAt(0));
        auto* pack = new UDragPack(items, view->getMatrixClient(), 8);
        items->releaseRef();
        UController::instance().setModifiers(test.modifiers);
        EXPECT_TRUE(definition()->acceptsDrop(pack, 2, -1));
        EXPECT_TRUE(definition()->drop(pack, 2, -1));
        UController::instance().setModifiers(0);
        pack->releaseFeedback();
        pack->releaseRef();
        EXPECT_EQ(chainText(), test.chain);
    }

    auto* other = new PlayRangeListView(URect(0, 0, 600, 200), host.get(), PlayRangeListView::kLabeled);
    auto* items = new MPlayOrderItemSelection;
    items->append(chain()->itemAt(0));
    auto* pack = new UDragPack(items, other->getMatrixClient(), 8);
    items->releaseRef();
    EXPECT_FALSE(definition()->acceptsDrop(pack, 2, 0));
    EXPECT_FALSE(definition()->drop(pack, 2, 0));
    pack->releaseRef();
    other->releaseRef();
    EXPECT_EQ(chainText(), "A2 B1 C1 A2");

    // Neither a pack of two objects nor one of anything else.
    auto* stranger = new MPlayOrderList(u"x");
    auto* plain = new UDragPack(stranger, nullptr, 0);
    stranger->releaseRef();
    EXPECT_FALSE(definition()->acceptsDrop(plain, 2, 0));
    EXPECT_FALSE(definition()->drop(plain, 2, 0));
    plain->releaseRef();
}

// A drag of an item over its own place is not a useful move: the drop
// target shows it as not acceptable; over another row it is.
TEST_F(ChainListTest, TheDropTargetTellsAUselessMove)
{
    auto* items = new MPlayOrderItemSelection;
    items->append(chain()->itemAt(1));
    auto* pack = new UDragPack(items, view->getMatrixClient(), 8);
    items->releaseRef();
    definition()->updateDropTarget(pack, 1);
    EXPECT_EQ(definition()->getDropRow(), 1);
    EXPECT_FALSE(definition()->isDropAcceptable());
    definition()->updateDropTarget(pack, 3);
    EXPECT_EQ(definition()->getDropRow(), 2) << "below the last row marks the last row";
    EXPECT_TRUE(definition()->isDropBelowLast());
    EXPECT_TRUE(definition()->isDropAcceptable());
    pack->releaseRef();
}

// The counter: boxes of 5 pixels every 7 from 3 pixels in; 30 repeats in
// 100 pixels show 13 boxes, the 13th being the overflow arrow, whose click
// means the last repeat.
TEST_F(ChainListTest, TheCounterFitsItsBoxesAndOverflows)
{
    const URect cell{200, 0, 300, 16};
    struct Case
    {
        int32 repeats;
        int32 boxes;
        bool overflow;
    };
    for (const Case& test :
         {Case{30, 13, true}, Case{13, 13, false}, Case{14, 13, true}, Case{2, 2, false}, Case{0, 0, false}})
    {
        SCOPED_TRACE(test.repeats);
        bool overflow = !test.overflow;
        EXPECT_EQ(PlayRangeListMatrixDef::counterBoxes(cell, test.repeats, overflow), test.boxes);
        EXPECT_EQ(overflow, test.overflow);
    }
    auto boxLeft = [&cell](int32 i) { return cell.left + 3 + 7 * i; };
    EXPECT_EQ(PlayRangeListMatrixDef::counterRepeatAt(cell, boxLeft(12) + 2, 30), 29);
    EXPECT_EQ(PlayRangeListMatrixDef::counterRepeatAt(cell, boxLeft(2) + 1, 30), 2);
    EXPECT_EQ(PlayRangeListMatrixDef::counterRepeatAt(cell, boxLeft(5), 2), 1) << "clamped to the repeats";
    EXPECT_EQ(PlayRangeListMatrixDef::counterRepeatAt(cell, cell.left, 3), 0);
}

// A click on the marker jumps to the item's first step; the marker and the
// counter then follow the engine's step through the item's repeats.
TEST_F(ChainListTest, TheMarkerClickJumpsAndTheMarkerFollows)
{
    EXPECT_TRUE(click(PlayRangeListMatrixDef::kMarkerColumn, 1));
    TPlayOrderTrackEngine* engine = track->getEngine();
    ASSERT_NE(engine, nullptr);
    tick();
    EXPECT_EQ(track->getChainPosition(), 2);
    definition()->followPosition();
    EXPECT_EQ(definition()->getMarkedRow(), 1);
    EXPECT_EQ(definition()->getMarkedRepeat(), 0);

    engine->jumpToStep(1, true);
    tick();
    view->takeDirtyRows();
    runIdle();
    EXPECT_EQ(definition()->getMarkedRow(), 0);
    EXPECT_EQ(definition()->getMarkedRepeat(), 1);
    const std::vector<int32> dirty = view->takeDirtyRows();
    EXPECT_NE(std::find(dirty.begin(), dirty.end(), 0), dirty.end());
    EXPECT_NE(std::find(dirty.begin(), dirty.end(), 1), dirty.end());

    track->enableEngine(false);
    runIdle();
    EXPECT_EQ(definition()->getMarkedRow(), -1);
}

// The Repeats editor holds 1 to 999; the typed count is one undo step.
TEST_F(ChainListTest, TheRepeatsEditorChangesTheCountInOneStep)
{
    EXPECT_TRUE(click(PlayRangeListMatrixDef::kRepeatsColumn, 1));
    UView* control = view->getEditControl();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(control->isA("UTextEdit"));
    UValue* value = static_cast<UTextEdit*>(control)->getValue();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->getValue(), 1);
    const int32 before = history()->countUndo();
    // The control's notice of the unchanged value is no edit.
    value->changed(UValue::kChanged);
    settle();
    EXPECT_EQ(history()->countUndo(), before);
    ASSERT_NE(view->getEditControl(), nullptr);
    value->setValue(1500);
    settle();
    EXPECT_EQ(chainText(), "A2 B999 C1");
    EXPECT_EQ(history()->countUndo(), before + 1);
    EXPECT_EQ(view->getEditControl(), nullptr) << "the edit closes once it reported";
    history()->undo();
    EXPECT_EQ(chainText(), "A2 B1 C1");

    EXPECT_TRUE(click(PlayRangeListMatrixDef::kRepeatsColumn, 2));
    static_cast<UTextEdit*>(view->getEditControl())->getValue()->setValue(0);
    settle();
    EXPECT_EQ(chainText(), "A2 B1 C1") << "0 is bounded to 1, which C has";
}

// An option double click on the name opens the name editor; the typed name
// is "Rename Range Events", one undo step. A plain double click does nothing.
TEST_F(ChainListTest, AnOptionDoubleClickRenamesTheItemsRange)
{
    UInputRouting::Routes routes;
    routes.isDoubleClick = chainListDoubleClick;
    const UInputRouting::Routes before = UInputRouting::install(routes);
    EXPECT_FALSE(click(PlayRangeListMatrixDef::kNameColumn, 2));
    EXPECT_EQ(view->getEditControl(), nullptr);
    UController::instance().setModifiers(UController::kOption);
    EXPECT_TRUE(click(PlayRangeListMatrixDef::kNameColumn, 2));
    UController::instance().setModifiers(0);
    UInputRouting::install(before);
    ASSERT_NE(view->getEditControl(), nullptr);
    auto* value = static_cast<UStringValue*>(static_cast<UTextEdit*>(view->getEditControl())->getValue());
    ASSERT_TRUE(value && value->isA("UStringValue"));
    value->update();
    settle();
    EXPECT_EQ(std::u16string(history()->getUndoAction()->getTitle().text16()), u"Add Track")
        << "the unchanged name is no edit";
    value->setString(u"Coda");
    value->update();
    settle();
    EXPECT_EQ(std::u16string(c->getName()), u"Coda");
    ASSERT_NE(history()->getUndoAction(), nullptr);
    EXPECT_EQ(std::u16string(history()->getUndoAction()->getTitle().text16()), u"Rename Range Events");
    history()->undo();
    EXPECT_EQ(std::u16string(c->getName()), u"C");
}

// The repeat mode: the menu's choice sets one flag and clears the other; the
// change is an undo step that marks the project changed, and the engine
// hears it.
TEST_F(ChainListTest, TheRepeatModeIsAnUndoableChange)
{
    MPlayRangeListItem* item = chain()->itemAt(0);
    item->setItemFlags(MPlayRangeListItem::kItemRepeatForever);
    int32 checkedTag = -1;
    UMenu::setPopupRunner(
        [&checkedTag](UMenu& menu, const UPoint&)
        {
            for (int32 i = 0; i < menu.getItemCount(); ++i)
                if (menu.getItem(i)->isChecked()) checkedTag = menu.getItem(i)->getTag();
            return int32(PlayRangeListMatrixDef::kModePauseAfterRepeats);
        });
    const int32 before = history()->countUndo();
    root->clearModified();
    ASSERT_FALSE(root->isModified());
    EXPECT_TRUE(click(PlayRangeListMatrixDef::kModeColumn, 0));
    EXPECT_EQ(checkedTag, PlayRangeListMatrixDef::kModeRepeatForever);
    EXPECT_FALSE(item->isRepeatForever());
    EXPECT_TRUE(item->isPauseAfterRepeats());
    EXPECT_EQ(history()->countUndo(), before + 1);
    EXPECT_TRUE(root->isModified());

    history()->undo();
    EXPECT_TRUE(item->isRepeatForever());
    EXPECT_FALSE(item->isPauseAfterRepeats());
    // The same mode again is no step.
    definition()->chooseRepeatMode(0, PlayRangeListMatrixDef::kModeRepeatForever);
    EXPECT_EQ(history()->countUndo(), before);
}

// After a chain change only the first of several selected rows stays
// selected; the chain's 1001 notice moves the selection one row down; the
// first selected row is the chain's cursor.
TEST_F(ChainListTest, SelectionRulesOnChainNotices)
{
    view->selectRow(0);
    view->selectRow(1);
    view->selectRow(2);
    chain()->changed(1);
    settle();
    EXPECT_EQ(selectedRows(), std::vector<int32>{0});

    chain()->changed(PlayRangeListMatrixDef::kSelectNextRow);
    settle();
    EXPECT_EQ(selectedRows(), std::vector<int32>{1});

    view->setSelectedRow(2);
    settle();
    EXPECT_EQ(chain()->getCursor(), 2);
}

// The context menu removes the touched row when it is not selected, and the
// selected rows; each is an undo step of the track's.
TEST_F(ChainListTest, TheContextMenuRemovesTouchedAndSelectedItems)
{
    view->selectRow(0);
    UMenu menu(u"", nullptr);
    FMessage context("ContextMenu");
    context.setObject("Menu", &menu, 0);
    view->notify(context);
    ASSERT_EQ(menu.getItemCount(), 1) << "no touched row without a point";
    EXPECT_EQ(menu.getItem(0)->getTag(), PlayRangeListView::kRemoveSelectedCommand);
    FMessage select("MenuSelect");
    select.setInt("Tag", PlayRangeListView::kRemoveSelectedCommand);
    EXPECT_TRUE(view->notify(select));
    EXPECT_EQ(chainText(), "B1 C1");

    settle();
    view->setTouchedRow(1);
    FMessage touched("MenuSelect");
    touched.setInt("Tag", PlayRangeListView::kRemoveTouchedCommand);
    EXPECT_TRUE(view->notify(touched));
    EXPECT_EQ(chainText(), "B1");
    history()->undo();
    EXPECT_EQ(chainText(), "B1 C1");
}

// Both forms' column lists are stored once and a going view writes its own
// back; the controller makes the labeled list for "playordereditor".
TEST_F(ChainListTest, ColumnListsAndTheControllersList)
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    auto stored = [pool](const char8* group)
    {
        return static_cast<UColumnList*>(
            pool->getObject(group, PlayOrderColumns::kKey, "UColumnList", PlayOrderColumns::kVersion));
    };
    pool->removeDefaults(PlayRangeListView::kLabeledColumnsGroup, PlayOrderColumns::kVersion);
    pool->removeDefaults(PlayRangeListView::kPlainColumnsGroup, PlayOrderColumns::kVersion);
    PlayRangeListView::storeDefaultColumns();
    ASSERT_NE(stored(PlayRangeListView::kLabeledColumnsGroup), nullptr);
    EXPECT_EQ(stored(PlayRangeListView::kLabeledColumnsGroup)->countColumns(), 8);
    EXPECT_EQ(stored(PlayRangeListView::kPlainColumnsGroup)->countColumns(), 5);

    view->releaseRef();
    view = new PlayRangeListView(URect(0, 0, 600, 200), host.get(), PlayRangeListView::kLabeled);
    view->getColumnList()->columnAt(5)->setWidth(60);
    view->releaseRef();
    view = nullptr;
    EXPECT_EQ(stored(PlayRangeListView::kLabeledColumnsGroup)->columnAt(5)->getWidth(), 60);
    EXPECT_EQ(stored(PlayRangeListView::kPlainColumnsGroup)->columnAt(2)->getWidth(), 75);

    CmObject* made = track->getController();
    ASSERT_TRUE(made && made->isA("PPlayRangeTrackController"));
    auto* controller = static_cast<PPlayRangeTrackController*>(made);
    FViewNode node(0, "playordereditor", "", URect(0, 0, 600, 200));
    node.setAttribute("labels", "true");
    UView* list = controller->createSubObject(&node);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->isA("PlayRangeListView"));
    EXPECT_EQ(static_cast<PlayRangeListView*>(list)->getColumnList()->countColumns(), 8);
    EXPECT_EQ(static_cast<PlayRangeListView*>(list)->getColumnList()->columnAt(5)->getWidth(), 60);
    EXPECT_EQ(static_cast<PlayRangeListView*>(list)->getRowCount(), 3);
    list->releaseRef();
    controller->releaseRef();
}

// Skins make the repeat counter by its class name, bound to the controller's
// "playordercounter".
TEST_F(ChainListTest, TheSkinMakesTheCounterForTheControllersValue)
{
    CmObject* made = track->getController();
    ASSERT_TRUE(made && made->isA("PPlayRangeTrackController"));
    auto* controller = static_cast<PPlayRangeTrackController*>(made);
    FViewNode node(0, "playordercounter", "playordercountercontrol", URect(0, 0, 60, 12));
    UView* counter = UControlClass::createControl("playordercountercontrol", &node, controller);
    ASSERT_NE(counter, nullptr);
    ASSERT_TRUE(counter->isA("CCounterControl"));
    EXPECT_EQ(static_cast<CCounterControl*>(counter)->getValue(), controller->getValue("playordercounter"));
    counter->releaseRef();
    controller->releaseRef();
}

// "editSetting" opens the one arranger editor, titled "Arranger Editor";
// switching it on again brings that editor to the front instead of a second
// one; closing the editor's window turns "editSetting" off.
TEST_F(ChainListTest, EditSettingOpensTheOneEditorAndItsCloseTurnsItOff)
{
    Platform::HeadlessDisplay display;
    UPlatformDisplay::set(&display);
    CmObject* made = track->getController();
    ASSERT_TRUE(made && made->isA("PPlayRangeTrackController"));
    auto* controller = static_cast<PPlayRangeTrackController*>(made);
    UValue* edit = controller->getValue("editSetting");
    ASSERT_NE(edit, nullptr);

    edit->editValue(1);
    settle();
    PPlayRangeTrackWindow* editor = PPlayRangeTrackWindow::getOpen();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->getWindow(), nullptr);
    EXPECT_EQ(std::u16string(editor->getWindow()->getTitle().text16()), u"Arranger Editor");
    const int32 windows = UDesktop::countWindows();
    edit->setValue(0);
    edit->editValue(1);
    settle();
    EXPECT_EQ(PPlayRangeTrackWindow::getOpen(), editor) << "the same editor";
    EXPECT_EQ(UDesktop::countWindows(), windows);

    edit->setValue(1);
    UWindow* window = editor->getWindow();
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(window->isDisposed());
    runIdle();
    settle();
    EXPECT_EQ(PPlayRangeTrackWindow::getOpen(), nullptr);
    EXPECT_EQ(edit->getValue(), 0);
    controller->releaseRef();
    UPlatformDisplay::set(nullptr);
}

namespace
{

// The Duration and Song Time cells read the chain row by row outside a
// drawing pass, and inside one from the pass's single walk along it, which
// the next pass takes again after a change.
TEST_F(ChainListTest, DurationAndSongTimeAreTheSameInsideADrawingPassAndFollowTheChainBetweenPasses)
{
    PlayRangeListMatrixDef* list = definition();
    struct Row
    {
        double duration, songTime;
    };
    auto expectRows = [&](const std::vector<Row>& rows)
    {
        for (const bool pass : {false, true})
        {
            SCOPED_TRACE(pass ? "inside a pass" : "outside a pass");
            if (pass) list->beginDraw();
            for (size_t row = 0; row < rows.size(); ++row)
            {
                EXPECT_DOUBLE_EQ(list->durationAt(int32(row)), rows[row].duration) << row;
                EXPECT_DOUBLE_EQ(list->songTimeAt(int32(row)), rows[row].songTime) << row;
                EXPECT_EQ(list->itemAt(int32(row)), chain()->itemAt(int32(row))) << row;
            }
            EXPECT_EQ(list->itemAt(int32(rows.size())), nullptr);
            EXPECT_EQ(list->itemAt(-1), nullptr);
            if (pass) list->endDraw();
        }
    };
    expectRows({{8.0, 8.0}, {2.0, 10.0}, {2.0, 12.0}}); // A2 B1 C1
    chain()->itemAt(1)->setRepeats(3);
    expectRows({{8.0, 8.0}, {6.0, 14.0}, {2.0, 16.0}});
    setChain({{c, 1}, {a, 1}});
    settle();
    expectRows({{2.0, 2.0}, {4.0, 6.0}});
}

} // namespace
