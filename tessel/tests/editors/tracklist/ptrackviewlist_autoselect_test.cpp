// The events under a column of the event area become its selection (rows of
// selected tracks only, a grouped event with its group), and the time
// editor's info line shows each change of the selection.

#include "tessel/tests/editors/tracklist/trackviewlistsynctesting.h"

#include "base/actions/gaction.h"
#include "editors/info/pinfoview.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/geditunitcontroller.h"
#include "model/editing/meventselection.h"

#include <set>

using namespace TrackViewListTesting;

namespace
{

// An info line that keeps what it was last asked to show.
class RecordingInfoLine : public PInfoView
{
public:
    explicit RecordingInfoLine(const URect& frame) : PInfoView(frame) {}
    bool showObject(CmObject* object, const TTime& time, bool force) override
    {
        shownObjects.push_back(object);
        forced = force;
        return PInfoView::showObject(object, time, force);
    }
    void showSelection(MEventSelection* selection, MEditUnit* context) override
    {
        shownSelections.push_back(selection);
        lastContext = context;
        PInfoView::showSelection(selection, context);
    }
    std::vector<CmObject*> shownObjects;
    std::vector<MEventSelection*> shownSelections;
    MEditUnit* lastContext = nullptr;
    bool forced = false;
};

class InfoLineEditor : public PTimeEditController
{
public:
    UView* createInfoView(const Veltraxon::Rect& rect) override { return new RecordingInfoLine(URect(rect)); }
};

} // namespace

class TrackViewListAutoSelectTest : public TrackViewListTest
{
protected:
    void SetUp() override
    {
        TrackViewListTest::SetUp();
        controller = new InfoLineEditor;
        unit = new GEditUnitController;
        unit->setController(controller);
        area->setUnitController(unit);
        area->setTimeScale(controller->getTimeScale());
        frame = controller->createMainView(URect(0, 0, 600, 300));
    }
    void TearDown() override
    {
        area->setUnitController(nullptr);
        TrackViewListTest::TearDown();
        if (frame) frame->releaseRef();
        unit->releaseRef();
        controller->releaseRef();
    }
    int32 pixelOf(double seconds)
    {
        int32 x = 0;
        EXPECT_TRUE(area->timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x));
        return x;
    }
    // Events as (track, index) pairs.
    std::set<std::pair<int32, int32>> selectedEvents()
    {
        std::set<std::pair<int32, int32>> out;
        for (int32 t = 0; t < 3; ++t)
            for (int32 i = 0; i < 3; ++i)
                if (event(t, i)->isSelected()) out.insert({t, i});
        return out;
    }
    void selectTracks(std::initializer_list<int32> rows)
    {
        list->deselectAll();
        for (int32 row : rows)
            list->setEntrySelected(entry(row), true);
        settle();
    }
    RecordingInfoLine* info() { return dynamic_cast<RecordingInfoLine*>(controller->getInfoView()); }

    InfoLineEditor* controller = nullptr;
    GEditUnitController* unit = nullptr;
    UView* frame = nullptr;
};

// Only rows of selected tracks take part; between events the selection is
// emptied; the same events again change nothing.
TEST_F(TrackViewListAutoSelectTest, TheEventsUnderTheColumnOfSelectedTracksBecomeTheSelection)
{
    struct Case
    {
        const char* what;
        std::initializer_list<int32> tracks;
        double at;
        std::set<std::pair<int32, int32>> selected;
    };
    const Case cases[] = {
        {"tracks A and C at 12 s", {0, 2}, 12.0, {{0, 1}, {2, 1}}},
        {"track B alone at 22 s", {1}, 22.0, {{1, 2}}},
        {"between events: emptied", {0, 1, 2}, 7.0, {}},
        {"no track selected", {}, 2.0, {}},
        {"all three at the start", {0, 1, 2}, 1.0, {{0, 0}, {1, 0}, {2, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        selectTracks(c.tracks);
        area->selectObjectsAt(pixelOf(c.at));
        EXPECT_EQ(selectedEvents(), c.selected);
    }

    // The same column again: the selection is not touched.
    selectTracks({0});
    area->selectObjectsAt(pixelOf(12.0));
    const size_t shown = info()->shownSelections.size();
    area->selectObjectsAt(pixelOf(13.0));
    idle();
    EXPECT_EQ(info()->shownSelections.size(), shown) << "no change announced";
    EXPECT_EQ(selectedEvents(), (std::set<std::pair<int32, int32>>{{0, 1}}));
}

// A grouped event brings every member of its group, even on a row whose
// track is not selected.
TEST_F(TrackViewListAutoSelectTest, AGroupedEventBringsItsGroup)
{
    selection()->add(event(0, 1));
    selection()->add(event(1, 2));
    FMessage group("Interpret");
    group.setObject("Action", new GAction("Edit", "Group"), 1);
    ASSERT_EQ(GCommandManager::ask(area, group), 1);
    ASSERT_TRUE(event(0, 1)->isInGroup());
    selection()->removeAll();
    selectTracks({0});
    area->selectObjectsAt(pixelOf(12.0));
    EXPECT_TRUE(event(0, 1)->isSelected());
    EXPECT_TRUE(event(1, 2)->isSelected());
    EXPECT_FALSE(event(1, 1)->isSelected());
}

// The info line shows the event selection with the area for its contexts,
// and a range selection as its object, shown again at each change.
TEST_F(TrackViewListAutoSelectTest, TheInfoLineShowsEachSelectionChange)
{
    ASSERT_NE(info(), nullptr);
    ASSERT_TRUE(info()->isShown());
    selectTracks({1});
    area->selectObjectsAt(pixelOf(12.0));
    idle();
    ASSERT_FALSE(info()->shownSelections.empty());
    EXPECT_EQ(info()->shownSelections.back(), dynamic_cast<MEventSelection*>(selection()));
    EXPECT_EQ(info()->lastContext, static_cast<MEditUnit*>(area));

    auto* range = new PRangeSelection(area, list->getHeightScale());
    area->setSelection(range);
    for (double end : {8.0, 9.0})
    {
        info()->shownObjects.clear();
        range->setRangeAndRows(TTime(TTimeDomain::secondsDomain, 2.0), TTime(TTimeDomain::secondsDomain, end),
                               0, 1);
        area->update(range, 0);
        ASSERT_FALSE(info()->shownObjects.empty()) << end;
        EXPECT_EQ(info()->shownObjects.back(), static_cast<CmObject*>(range));
        EXPECT_TRUE(info()->forced);
    }
}
