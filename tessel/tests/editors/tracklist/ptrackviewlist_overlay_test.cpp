// An overlay row (a track shown with an automation lane over it) is no track
// view itself: the event area looks through it to its front view for the
// row's queries, moves across rows and the track selection that follows the
// event selection. The fixture project of tracks A, B and C, the folder F
// and the plain track gets a fifth row, O, whose edit unit is an overlay
// holding O's track view.

#include "tessel/tests/editors/tracklist/trackviewlistsynctesting.h"

#include "editors/automation/moverlaytimeview.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/editing/geditunitcontroller.h"
#include "gui/graphics/urect.h"

#include <cmath>

using namespace TrackViewListTesting;

namespace
{

class OverlayRowTrack : public SyncTrack
{
    CM_DECLARE_CLASS_NO_RECORD(OverlayRowTrack, SyncTrack)
    using SyncTrack::SyncTrack;
};

// The edit unit is an overlay whose only child, and so its front view, is
// the track's view.
class OverlayRowFactory : public EditUnitFactory
{
    CM_DECLARE_CLASS_IDENTITY(OverlayRowFactory, EditUnitFactory)

    explicit OverlayRowFactory(MTrackEvent* track) : track(track) {}
    OverlayRowFactory(const OverlayRowFactory& other) = delete;
    ~OverlayRowFactory() override
    {
        if (overlay) overlay->releaseRef();
    }
    CmObject* clone() const override { return nullptr; }
    Veltraxon::IEditUnit* createView(int32, MContext* parent) override
    {
        if (!overlay)
        {
            overlay = new MOverlayTimeView(URect(0, 0, 600, 40));
            trackView = new PTrackView(track, parent);
            trackView->setFrameRect(URect(0, 0, 600, 40), false);
            // The child list takes the reference over.
            overlay->addView(trackView);
            made = trackView;
        }
        overlay->addRef();
        return overlay;
    }
    UView* getView() override
    {
        if (overlay) overlay->retain();
        return overlay;
    }

    MTrackEvent* track;
    MOverlayTimeView* overlay = nullptr;
    PTrackView* trackView = nullptr;
    static inline PTrackView* made = nullptr;
};

CmObject* createOverlayRowFactory(Veltraxon::FUnknown* context, FComponentDescription*)
{
    auto* object = dynamic_cast<CmObject*>(context);
    return new OverlayRowFactory(object && object->isA("MTrackEvent") ? static_cast<MTrackEvent*>(object)
                                                                      : nullptr);
}

} // namespace

class TrackViewListOverlayTest : public TrackViewListTest
{
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            FComponentRegistry::instance()->registerComponent(EditUnitFactory::kCategory, "OverlayRowTrack",
                                                              0x7FFFFFFF, createOverlayRowFactory);
        }
        TrackViewListTest::SetUp();
        controller = new PTimeEditController;
        unit = new GEditUnitController;
        unit->setController(controller);
        area->setUnitController(unit);
        area->setTimeScale(controller->getTimeScale());

        auto* content = new MListNode(u"O");
        auto* data = new MTrack;
        overlayTrack = new OverlayRowTrack(content, data);
        content->releaseRef();
        data->releaseRef();
        overlayTrack->setName(u"O");
        insertTrack(top(), overlayTrack);
        attachController(overlayTrack);
        for (double start : {5.0, 15.0})
            overlayEvents.push_back(addEvent(overlayTrack, start));
        list->rebuild();
        idle();
        ASSERT_EQ(list->count(), 6);
        overlayRow = area->countSubViews() - 1;
        ASSERT_TRUE(area->getSubView(overlayRow)->isA("MOverlayTimeView"));
        inner = OverlayRowFactory::made;
        ASSERT_NE(inner, nullptr);
        list->deselectAll();
        selection()->removeAll();
        idle();
    }
    void TearDown() override
    {
        area->setUnitController(nullptr);
        TrackViewListTest::TearDown();
        unit->releaseRef();
        controller->releaseRef();
        OverlayRowFactory::made = nullptr;
    }

    int32 drag(const Veltraxon::Point& from, const Veltraxon::Point& to)
    {
        auto* action = new GAction("Edit", "Move");
        action->setObject("Origin", new UPoint(from), true);
        action->setObject("Destination", new UPoint(to), true);
        FMessage message("Interpret");
        message.setObject("Action", action, 0);
        const int32 done = GCommandManager::ask(area, message);
        action->releaseRef();
        return done;
    }
    int32 rowY(int32 row)
    {
        const URect frame = area->getSubView(row)->getFrameRect();
        return (frame.top + frame.bottom) / 2;
    }
    Veltraxon::Point at(double seconds, int32 row)
    {
        int32 x = 0;
        area->timeToPixel(TTime(TTimeDomain::secondsDomain, seconds), x);
        return Veltraxon::Point(x, rowY(row));
    }

    PTimeEditController* controller = nullptr;
    GEditUnitController* unit = nullptr;
    OverlayRowTrack* overlayTrack = nullptr;
    std::vector<SyncEvent*> overlayEvents;
    int32 overlayRow = -1;
    PTrackView* inner = nullptr;
};

TEST_F(TrackViewListOverlayTest, TheRowsQueriesAnswerTheOverlaysFrontView)
{
    EXPECT_EQ(area->getTrackViewAt(overlayRow), inner);
    PTrackView* hit = nullptr;
    int32 row = -1;
    EXPECT_EQ(area->hitTrackView(at(5.0, overlayRow), &hit, &row), area->getSubView(overlayRow));
    EXPECT_EQ(hit, inner);
    EXPECT_EQ(row, overlayRow);
    EXPECT_EQ(area->getTrackAt(at(5.0, overlayRow)), overlayTrack);
    EXPECT_EQ(area->getTrackViewOfTrack(overlayTrack), inner);
    // The entry index counts the plain track without a view too.
    EXPECT_EQ(area->getRowOfTrackView(inner), 5);
    EXPECT_EQ(area->getRowView(inner), area->getSubView(overlayRow));
    EXPECT_EQ(area->getRowView(area->getTrackViewAt(0)), area->getSubView(0));
    EXPECT_EQ(area->getRowFrame(inner), area->getSubView(overlayRow)->getFrameRect());

    URect rect;
    ASSERT_TRUE(area->getTrackRect(overlayTrack, rect));
    EXPECT_EQ(rect.top, area->getSubView(overlayRow)->getFrameRect().top);
    int32 eventRow = -1;
    EXPECT_EQ(area->getTrackViewOfEvent(overlayEvents[1], nullptr, &eventRow), inner);
    EXPECT_EQ(eventRow, overlayRow);
    EXPECT_NE(area->contextOfEvent(overlayEvents[1]), nullptr);

    MEvent* found = nullptr;
    MContext* context = nullptr;
    ASSERT_TRUE(area->findEventAt(at(15.5, overlayRow), found, context));
    EXPECT_EQ(found, overlayEvents[1]);

    // The overlay row's events count in the area's spans.
    TTime first, last;
    ASSERT_TRUE(area->getEventsTimeRange(first, last));
    EXPECT_DOUBLE_EQ(first.seconds(), 0.0);
}

TEST_F(TrackViewListOverlayTest, EventsMoveIntoAndOutOfTheOverlayRow)
{
    // A's event at 10 goes down into O, not into a new track past the last row.
    const int32 tracksBefore = top()->count();
    selection()->add(event(0, 1));
    ASSERT_EQ(drag(at(10.0, 0), at(10.0, overlayRow)), 1);
    EXPECT_EQ(event(0, 1)->getParentNode(), overlayTrack->getChildNode());
    EXPECT_EQ(top()->count(), tracksBefore);

    // And O's event at 15 goes up into A.
    selection()->removeAll();
    selection()->add(overlayEvents[1]);
    ASSERT_EQ(drag(at(15.0, overlayRow), at(15.0, 0)), 1);
    EXPECT_EQ(overlayEvents[1]->getParentNode(), tracks[0]->getChildNode());

    ASSERT_TRUE(root->getActionHistory()->undo());
    ASSERT_TRUE(root->getActionHistory()->undo());
    EXPECT_EQ(event(0, 1)->getParentNode(), tracks[0]->getChildNode());
    EXPECT_EQ(overlayEvents[1]->getParentNode(), overlayTrack->getChildNode());
}

TEST_F(TrackViewListOverlayTest, SelectingAnEventOfTheOverlayRowSelectsItsTrack)
{
    selection()->add(overlayEvents[0]);
    idle();
    EXPECT_EQ(selectedRows(), (std::vector<int32>{5}));
}
