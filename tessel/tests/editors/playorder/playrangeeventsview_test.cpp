// The arranger editor's range list on the project built in code (ranges A, B
// and C, the chain A x2, B, C): what it adds to the chain, the colours it
// shows, the marker that follows the engine, the play-marker click and the
// in-place rename.

#include "playordertesting.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/values/uvalue.h"
#include "editors/playorder/playordercolumns.h"
#include "editors/playorder/playrangeeventsview.h"
#include "editors/playorder/playrangelisthost.h"
#include "editors/playorder/pplayrangetrackcontroller.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/controller/uinputrouting.h"
#include "gui/description/fviewnode.h"
#include "gui/menus/umenu.h"
#include "gui/schemes/uscheme.h"
#include "gui/views/ucolumnlist.h"
#include "model/project/pcolorcontroller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace PlayOrderTesting;

namespace
{

class RangeListHost final : public IPlayRangeListHost
{
public:
    explicit RangeListHost(MPlayRangeTrackEvent* track) : track(track) {}
    MPlayRangeTrackEvent* getPlayRangeTrack() const override { return track; }
    void switchPlayOrderOn() override
    {
        ++switches;
        track->enableEngine(true);
    }

    MPlayRangeTrackEvent* track;
    int32 switches = 0;
};

bool rangeListDoubleClick()
{
    return true;
}

class RangeListTest : public ArrangerFixture
{
protected:
    void SetUp() override
    {
        ArrangerFixture::SetUp();
        a = addRange(u"A", 0.0, 4.0);
        b = addRange(u"B", 10.0, 2.0);
        c = addRange(u"C", 20.0, 2.0);
        setChain({{a, 2}, {b, 1}, {c, 1}});
        host = std::make_unique<RangeListHost>(track);
    }

    void TearDown() override
    {
        UController::instance().setModifiers(0);
        if (view) view->releaseRef();
        host.reset();
        ArrangerFixture::TearDown();
    }

    PlayRangeEventsView* makeView(uint32 flags = PlayRangeEventsView::kLabeled)
    {
        view = new PlayRangeEventsView(URect(0, 0, 400, 200), host.get(), flags);
        return view;
    }
    PlayRangeEventsMatrixDef* definition() const
    {
        return static_cast<PlayRangeEventsMatrixDef*>(view->getDefinition());
    }

    // "A2 B1 C1" for the active chain.
    std::string chainText() const
    {
        std::string text;
        MPlayOrderList* chain = track->getActiveChain();
        for (int32 i = 0; chain && i < chain->count(); ++i)
        {
            if (!text.empty()) text += ' ';
            text += static_cast<char>(chain->itemAt(i)->getEvent()->getName()[0]);
            text += std::to_string(chain->itemAt(i)->getRepeats());
        }
        return text;
    }

    // A click on a cell that is the second of a double click.
    bool doubleClick(int32 column, int32 row, int32 modifiers)
    {
        UInputRouting::Routes routes;
        routes.isDoubleClick = rangeListDoubleClick;
        const UInputRouting::Routes before = UInputRouting::install(routes);
        UController::instance().setModifiers(modifiers);
        const bool handled = definition()->cellClicked(view->getCellRect(column, row), column, row, false);
        UController::instance().setModifiers(0);
        UInputRouting::install(before);
        return handled;
    }

    MPlayRangeEvent* a = nullptr;
    MPlayRangeEvent* b = nullptr;
    MPlayRangeEvent* c = nullptr;
    std::unique_ptr<RangeListHost> host;
    PlayRangeEventsView* view = nullptr;
};

} // namespace

// The context menu's one command follows the chain's cursor: on the first
// item it appends, further down it inserts before the cursor's item; the
// selected ranges go in in row order whatever order they were selected in.
TEST_F(RangeListTest, TheInsertCommandAppendsOrInsertsAtTheCursor)
{
    struct Case
    {
        int32 cursor;
        const char16* title;
        const char* chain;
    };
    const Case cases[] = {
        {0, u"Append Selected In Arranger Chain", "A2 B1 C1 A1 C1"},
        {2, u"Insert Selected In Arranger Chain", "A2 B1 A1 C2"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.cursor);
        setChain({{a, 2}, {b, 1}, {c, 1}});
        track->getActiveChain()->setCursor(test.cursor);
        makeView();
        view->selectRow(2);
        view->selectRow(0);

        UMenu menu(u"", nullptr);
        FMessage context("ContextMenu");
        context.setObject("Menu", &menu, 0);
        view->notify(context);
        ASSERT_EQ(menu.getItemCount(), 1);
        EXPECT_EQ(std::u16string(menu.getItem(0)->getTitle().text16()), test.title);

        FMessage select("MenuSelect");
        select.setInt("Tag", PlayRangeEventsView::kInsertCommand);
        EXPECT_TRUE(view->notify(select));
        EXPECT_EQ(chainText(), test.chain);
        view->releaseRef();
        view = nullptr;
    }
}

// Without a selected row the menu gets no command of the list's.
TEST_F(RangeListTest, NothingSelectedOffersNoInsertCommand)
{
    makeView();
    UMenu menu(u"", nullptr);
    FMessage context("ContextMenu");
    context.setObject("Menu", &menu, 0);
    view->notify(context);
    EXPECT_EQ(menu.getItemCount(), 0);
}

// A double click on the range the item before the cursor plays gives that
// item a repeat more; on another range it adds an item at the cursor. Either
// is one undo step.
TEST_F(RangeListTest, ADoubleClickAddsARepeatOrAnItem)
{
    track->getActiveChain()->setCursor(1);
    makeView();
    EXPECT_TRUE(doubleClick(PlayRangeEventsMatrixDef::kNameColumn, 0, 0));
    EXPECT_EQ(chainText(), "A3 B1 C1");
    root->getActionHistory()->undo();
    EXPECT_EQ(chainText(), "A2 B1 C1");

    track->getActiveChain()->setCursor(2);
    EXPECT_TRUE(doubleClick(PlayRangeEventsMatrixDef::kColorColumn, 2, 0));
    EXPECT_EQ(chainText(), "A2 B1 C2");
}

// A double click with the option key opens the name editor over the cell;
// the typed name is one undo step named "Rename Range Events", and the
// chain is untouched.
TEST_F(RangeListTest, AnOptionDoubleClickRenamesTheRangeInOneStep)
{
    makeView();
    GActionProcessor* history = root->getActionHistory();
    const int32 before = history->countUndo();
    EXPECT_TRUE(doubleClick(PlayRangeEventsMatrixDef::kNameColumn, 1, UController::kOption));
    EXPECT_EQ(chainText(), "A2 B1 C1");
    ASSERT_NE(view->getEditControl(), nullptr);
    EXPECT_EQ(definition()->getEditedRow(), 1);

    // The control's notice of the unchanged name is no edit.
    auto* unchanged = new UStringValue(u"B");
    definition()->update(unchanged, 0);
    unchanged->releaseRef();
    EXPECT_EQ(history->countUndo(), before);
    EXPECT_EQ(definition()->getEditedRow(), 1);
    auto* typed = new UStringValue(u"Bridge");
    definition()->update(typed, 0);
    typed->releaseRef();
    EXPECT_EQ(std::u16string(b->getName()), u"Bridge");
    EXPECT_EQ(history->countUndo(), before + 1);
    ASSERT_NE(history->getUndoAction(), nullptr);
    EXPECT_EQ(std::u16string(history->getUndoAction()->getTitle().text16()), u"Rename Range Events");
    EXPECT_EQ(definition()->getEditedRow(), -1);
    // A second report of the closed edit renames nothing.
    auto* late = new UStringValue(u"Late");
    definition()->update(late, 0);
    late->releaseRef();
    EXPECT_EQ(std::u16string(b->getName()), u"Bridge");

    history->undo();
    EXPECT_EQ(std::u16string(b->getName()), u"B");
}

// The list's rows are the track's ranges: a range added to the node shows
// as a row after the node's notice.
TEST_F(RangeListTest, RowsFollowTheRangeNode)
{
    makeView();
    EXPECT_EQ(view->getRowCount(), 3);
    addRange(u"D", 30.0, 2.0);
    FDependencies::instance()->flushDeferred(nullptr);
    EXPECT_EQ(view->getRowCount(), 4);
}

// A range's own colour wins over a palette index; a palette index picks its
// project's event colour; a range with neither shows the track's colour,
// and without any the default, answering false.
TEST_F(RangeListTest, TheDisplayColourPrefersTheRangesOwnColour)
{
    UColorSet* palette = PColorController::instance().getEventColors(root);
    ASSERT_NE(palette, nullptr);
    ASSERT_GT(palette->countColors(), 3);
    const uint32 paletteThree = palette->getColor(3).getRGB() & 0xFFFFFF;
    const UColor fallback(uint32(0x010203));

    a->setInt(MEvent::kColorId, 0x123456);
    a->setInt(MEvent::kColorIndexId, 3);
    b->setInt(MEvent::kColorIndexId, 3);
    UColor color;
    EXPECT_TRUE(getEventDisplayColor(a, color, fallback));
    EXPECT_EQ(color.getRGB() & 0xFFFFFF, 0x123456u);
    EXPECT_TRUE(getEventDisplayColor(b, color, fallback));
    EXPECT_EQ(color.getRGB() & 0xFFFFFF, paletteThree);

    EXPECT_FALSE(getEventDisplayColor(c, color, fallback));
    EXPECT_EQ(color.getRGB() & 0xFFFFFF, 0x010203u);
    track->setInt(MEvent::kColorId, 0x00FF00);
    EXPECT_TRUE(getEventDisplayColor(c, color, fallback));
    EXPECT_EQ(color.getRGB() & 0xFFFFFF, 0x00FF00u);
}

// While the engine loops B with C queued, B's marker is "matrixobjcselected"
// and C's "countersegnextcolor"; the idle pass redraws the rows whose marker
// changes, and without an engine every marker is idle again.
TEST_F(RangeListTest, TheMarkerFollowsTheLoopingAndTheQueuedRange)
{
    makeView();
    UColor selected, next, idle;
    ASSERT_TRUE(UScheme::getDefault() != nullptr);
    PadStateManager* pads = definition()->getPadState();
    idle = pads->rowColor(1);

    TPlayOrderTrackEngine* engine = chainEngine();
    ASSERT_NE(engine, nullptr);
    engine->cueEvent(1, true);
    tick();
    play();
    // While it plays, a cue without `immediate` waits for the loop's end.
    engine->cueEvent(2, false);
    ASSERT_EQ(engine->getMode(), TPlayOrderEngine::kModeRange);
    ASSERT_EQ(engine->getCurrentEvent(), 1);
    ASSERT_EQ(engine->getNextEvent(), 2);

    const UColor fallbackSelected(UColor::kBlack), fallbackNext(UColor::kGray30);
    UScheme* scheme = UScheme::getDefault();
    if (!scheme->findColor("matrixobjcselected", selected)) selected = fallbackSelected;
    if (!scheme->findColor("countersegnextcolor", next)) next = fallbackNext;
    EXPECT_TRUE(pads->rowColor(1) == selected);
    EXPECT_TRUE(pads->rowColor(2) == next);
    EXPECT_TRUE(pads->rowColor(0) == idle);

    view->takeDirtyRows();
    runIdle();
    EXPECT_EQ(pads->getPlayingRow(), 1);
    EXPECT_EQ(pads->getQueuedRow(), 2);
    std::vector<int32> dirty = view->takeDirtyRows();
    EXPECT_NE(std::find(dirty.begin(), dirty.end(), 1), dirty.end());
    EXPECT_NE(std::find(dirty.begin(), dirty.end(), 2), dirty.end());

    track->enableEngine(false);
    runIdle();
    EXPECT_EQ(pads->getPlayingRow(), -1);
    EXPECT_EQ(pads->getQueuedRow(), -1);
    EXPECT_TRUE(pads->rowColor(1) == idle);
}

// A click on the play marker clears the scheduled stop, switches play order
// on and cues the row's range at once; with play order already on it only
// cues.
TEST_F(RangeListTest, ThePlayMarkerCuesItsRange)
{
    makeView();
    transport->setAutoStop(30.0, false);
    EXPECT_TRUE(definition()->cellClicked(view->getCellRect(0, 2), PlayRangeEventsMatrixDef::kMarkerColumn, 2,
                                          false));
    EXPECT_DOUBLE_EQ(transport->getAutoStopTime(), -1.0);
    EXPECT_EQ(host->switches, 1);
    TPlayOrderTrackEngine* engine = track->getEngine();
    ASSERT_NE(engine, nullptr);
    tick();
    EXPECT_EQ(engine->getMode(), TPlayOrderEngine::kModeRange);
    EXPECT_EQ(engine->getCurrentEvent(), 2);

    EXPECT_TRUE(definition()->cellClicked(view->getCellRect(0, 0), PlayRangeEventsMatrixDef::kMarkerColumn, 0,
                                          false));
    tick();
    EXPECT_EQ(engine->getCurrentEvent(), 0);
    EXPECT_EQ(track->getEngine(), engine) << "the same engine goes on";
}

// Without an engine (the host refuses to switch on) the marker click only
// clears the scheduled stop; clicks on the time columns and below the last
// row do nothing.
TEST_F(RangeListTest, ClicksThatCannotCueChangeNothing)
{
    class RefusingHost : public IPlayRangeListHost
    {
    public:
        explicit RefusingHost(MPlayRangeTrackEvent* track) : track(track) {}
        MPlayRangeTrackEvent* getPlayRangeTrack() const override { return track; }
        void switchPlayOrderOn() override {}
        MPlayRangeTrackEvent* track;
    } refusing(track);
    view = new PlayRangeEventsView(URect(0, 0, 400, 200), &refusing, PlayRangeEventsView::kLabeled);
    transport->setAutoStop(30.0, false);
    EXPECT_TRUE(definition()->cellClicked(view->getCellRect(0, 1), 0, 1, false));
    EXPECT_DOUBLE_EQ(transport->getAutoStopTime(), -1.0);
    EXPECT_EQ(track->getEngine(), nullptr);
    EXPECT_FALSE(doubleClick(PlayRangeEventsMatrixDef::kStartColumn, 1, 0));
    EXPECT_FALSE(doubleClick(PlayRangeEventsMatrixDef::kNameColumn, 3, 0));
    EXPECT_FALSE(definition()->cellClicked(view->getCellRect(0, 0), 0, -1, false));
    EXPECT_EQ(chainText(), "A2 B1 C1");
    view->releaseRef();
    view = nullptr;
}

// The stored column lists: the defaults are written once (a stored list is
// kept), a view starts from its form's stored list, and a view that goes
// writes its own list back.
TEST_F(RangeListTest, ColumnListsAreStoredPerForm)
{
    FDefaultPool* pool = FDefaultPool::instance();
    ASSERT_NE(pool, nullptr);
    pool->removeDefaults(PlayRangeEventsView::kLabeledColumnsGroup, PlayOrderColumns::kVersion);
    pool->removeDefaults(PlayRangeEventsView::kPlainColumnsGroup, PlayOrderColumns::kVersion);
    PlayRangeEventsView::storeDefaultColumns();
    auto stored = [pool](const char8* group)
    {
        return static_cast<UColumnList*>(
            pool->getObject(group, PlayOrderColumns::kKey, "UColumnList", PlayOrderColumns::kVersion));
    };
    ASSERT_NE(stored(PlayRangeEventsView::kLabeledColumnsGroup), nullptr);
    ASSERT_NE(stored(PlayRangeEventsView::kPlainColumnsGroup), nullptr);
    EXPECT_EQ(stored(PlayRangeEventsView::kLabeledColumnsGroup)->countColumns(), 5);
    EXPECT_EQ(stored(PlayRangeEventsView::kPlainColumnsGroup)->countColumns(), 3);

    stored(PlayRangeEventsView::kPlainColumnsGroup)->columnAt(2)->setWidth(150);
    PlayRangeEventsView::storeDefaultColumns();
    EXPECT_EQ(stored(PlayRangeEventsView::kPlainColumnsGroup)->columnAt(2)->getWidth(), 150)
        << "a stored list is not replaced by the defaults";

    makeView(0);
    ASSERT_EQ(view->getColumnList()->countColumns(), 3);
    EXPECT_EQ(view->getColumnList()->columnAt(2)->getWidth(), 150);
    view->getColumnList()->columnAt(2)->setWidth(80);
    EXPECT_EQ(stored(PlayRangeEventsView::kPlainColumnsGroup)->columnAt(2)->getWidth(), 150)
        << "the view works on a copy";
    view->releaseRef();
    view = nullptr;
    EXPECT_EQ(stored(PlayRangeEventsView::kPlainColumnsGroup)->columnAt(2)->getWidth(), 80);
    EXPECT_EQ(stored(PlayRangeEventsView::kLabeledColumnsGroup)->columnAt(2)->getWidth(), 100)
        << "the other form's list is its own";
}

// The track's controller makes the list for "playorderevents" (labeled when
// the node says so); the list's marker click switches play order on through
// the controller's value, so that the value and the engine agree.
TEST_F(RangeListTest, TheControllerMakesTheListAndSwitchesPlayOrderOn)
{
    CmObject* made = track->getController();
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("PPlayRangeTrackController"));
    auto* controller = static_cast<PPlayRangeTrackController*>(made);
    struct Case
    {
        const char* labels;
        int32 columns;
    };
    for (const Case& test : {Case{"true", 5}, Case{nullptr, 3}})
    {
        SCOPED_TRACE(test.columns);
        FViewNode node(0, "playorderevents", "", URect(0, 0, 300, 120));
        if (test.labels) node.setAttribute("labels", test.labels);
        UView* list = controller->createSubObject(&node);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->isA("PlayRangeEventsView"));
        auto* ranges = static_cast<PlayRangeEventsView*>(list);
        EXPECT_EQ(ranges->getColumnList()->countColumns(), test.columns);
        EXPECT_EQ(ranges->getRowCount(), 3);
        list->releaseRef();
    }

    FViewNode node(0, "playorderevents", "", URect(0, 0, 300, 120));
    auto* list = static_cast<PlayRangeEventsView*>(controller->createSubObject(&node));
    ASSERT_NE(list, nullptr);
    UValue* activate = controller->getValue("playorderactivate");
    ASSERT_NE(activate, nullptr);
    EXPECT_EQ(activate->getValue(), 0);
    auto* ranges = static_cast<PlayRangeEventsMatrixDef*>(list->getDefinition());
    EXPECT_TRUE(
        ranges->cellClicked(list->getCellRect(0, 1), PlayRangeEventsMatrixDef::kMarkerColumn, 1, false));
    EXPECT_EQ(activate->getValue(), 1);
    TPlayOrderTrackEngine* engine = track->getEngine();
    ASSERT_NE(engine, nullptr);
    tick();
    EXPECT_EQ(engine->getCurrentEvent(), 1);
    list->releaseRef();
    track->enableEngine(false);
    controller->releaseRef();
}
