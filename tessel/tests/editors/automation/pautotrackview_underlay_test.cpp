// An automation lane shown in the event area beside the track its
// automation belongs to: the lane finds that track's view when it is
// attached, draws the track's events behind its curve through that view's
// image (the view flagged for the time of the drawing), redraws on the
// track's notices while that view's content is marked, and forgets the view
// when it goes.

#include "tessel/tests/editors/tracklist/trackviewlisttesting.h"
#include "tessel/tests/model/automation/mautomationtracktesting.h"

#include "editors/automation/pautotrackview.h"
#include "editors/timescale/ptimescale.h"
#include "editors/timeview/meventimage.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/graphics/udrawport.h"
#include "model/contexts/mcontext.h"

#include <memory>
#include <vector>

namespace
{

using namespace TrackListTesting;
using namespace TrackViewListTesting;

// Records the events it is asked to draw and the owner's flag at the time.
class UnderlayImage : public MEventImage
{
public:
    explicit UnderlayImage(MTimeView* view) : MEventImage(view) {}
    void draw(MEvent* event, MContext*, UDrawPort&, const Veltraxon::Rect& eventRect, const Veltraxon::Rect&,
              const Veltraxon::Rect&) override
    {
        drawn.push_back(
            {event, URect(eventRect), getView()->hasViewerFlag(PAutoTrackView::kParentDrawingIntoLane)});
    }
    struct Drawn
    {
        MEvent* event;
        URect rect;
        bool flagged;
    };
    std::vector<Drawn> drawn;
};

// Counts its immediate redraws.
class CountingLaneView : public PAutoTrackView
{
public:
    CountingLaneView(MAutomationTrackEvent* lane, MContext* context) : PAutoTrackView(lane, context) {}
    bool redrawRect(const Veltraxon::Rect& r) override
    {
        ++redraws;
        return PAutoTrackView::redrawRect(r);
    }
    int32 redraws = 0;
};

class LaneUnderlayTest : public TrackListTest
{
protected:
    void SetUp() override
    {
        TrackListTest::SetUp();
        registerAreaViewFactory();
        audio = makeAreaTrack(u"Audio");
        insertTrack(top(), audio);
        attachController(audio);
        device =
            std::make_unique<AutomationTesting::TestDeviceNode>("Device", 1, PDeviceNode::kAutomationOwner);
        auto* track = new MAutomationTrack(nullptr, PConnectionInfo());
        ASSERT_TRUE(track->setConnectedObject(device.get()));
        node = new MAutomationNode(track);
        track->releaseRef();
        lane = node->createTrackEvent(100, device.get());
        audio->setAutomationNode(node);
        track->setRead(true);
        open();
        area = new PTrackViewList(URect(0, 0, 600, 0), list);
        area->update(list, 0);
        window->addView(area);
        scale = new PTimeScale;
        scale->setZoom(0.1);
        parent = static_cast<PTrackView*>(area->getSubView(0));
        ASSERT_TRUE(parent && parent->isA("PTrackView"));
        image = new UnderlayImage(parent);
        parent->setViewImage(image);
        parent->setTimeScale(scale);
    }
    void TearDown() override
    {
        dropLane();
        if (area)
        {
            window->removeView(area);
            area->releaseRef();
        }
        scale->releaseRef();
        audio->setAutomationNode(nullptr);
        node->invalidateContexts();
        node->releaseRef();
        TrackListTest::TearDown();
    }
    void showLane(uint32 flags = 0)
    {
        dropLane();
        laneContext = new MContext(root, lane->getPointList());
        laneView = new CountingLaneView(lane, laneContext);
        laneView->setTimeScale(scale);
        laneView->setViewerFlag(flags, true);
        laneView->setFrameRect(Veltraxon::Rect(0, 100, 600, 124), false);
        area->addView(laneView);
    }
    void dropLane()
    {
        if (!laneView) return;
        area->removeView(laneView);
        laneView->releaseRef();
        laneView = nullptr;
        laneContext->releaseRef();
    }

    AreaTrack* audio = nullptr;
    std::unique_ptr<AutomationTesting::TestDeviceNode> device;
    MAutomationNode* node = nullptr;
    MAutomationTrackEvent* lane = nullptr;
    PTrackViewList* area = nullptr;
    PTimeScale* scale = nullptr;
    PTrackView* parent = nullptr;
    UnderlayImage* image = nullptr;
    MContext* laneContext = nullptr;
    CountingLaneView* laneView = nullptr;
};

} // namespace

TEST_F(LaneUnderlayTest, TheTracksEventsAreDrawnBehindTheCurveThroughItsImage)
{
    AreaEvent* early = addEvent(audio, 1.0); // 1..2 s: columns 10..20
    AreaEvent* inside = addEvent(audio, 10.0);
    AreaEvent* late = addEvent(audio, 40.0);
    showLane();
    ASSERT_EQ(laneView->getParentTrackView(), parent);

    UDrawPort port(laneView);
    laneView->drawUnderlay(port, Veltraxon::Rect(50, 0, 200, 24));
    ASSERT_EQ(image->drawn.size(), 1u);
    EXPECT_EQ(image->drawn[0].event, inside);
    EXPECT_EQ(image->drawn[0].rect, URect(100, 0, 110, 24)) << "the lane's full height";
    EXPECT_TRUE(image->drawn[0].flagged);
    EXPECT_FALSE(parent->hasViewerFlag(PAutoTrackView::kParentDrawingIntoLane));

    // An event that starts left of the update and reaches into it is drawn;
    // one that ends just before it is not.
    std::vector<MEvent*> events;
    for (const Veltraxon::Rect& update : {Veltraxon::Rect(15, 0, 60, 24), Veltraxon::Rect(21, 0, 60, 24)})
    {
        image->drawn.clear();
        laneView->drawUnderlay(port, update);
        events.push_back(image->drawn.empty() ? nullptr : image->drawn[0].event);
    }
    EXPECT_EQ(events, (std::vector<MEvent*>{early, nullptr}));
    (void)late;
}

TEST_F(LaneUnderlayTest, OverlaysAndRefusingParentsGetNoUnderlayAndAGoneParentIsForgotten)
{
    addEvent(audio, 10.0);
    showLane(PAutoTrackView::kOverlay);
    EXPECT_EQ(laneView->getParentTrackView(), nullptr);

    parent->setViewerFlag(PAutoTrackView::kParentNoUnderlay, true);
    showLane();
    EXPECT_EQ(laneView->getParentTrackView(), nullptr);
    parent->setViewerFlag(PAutoTrackView::kParentNoUnderlay, false);

    // Without an event image the view does not count.
    parent->setViewImage(nullptr);
    showLane();
    EXPECT_EQ(laneView->getParentTrackView(), nullptr);
    image = new UnderlayImage(parent);
    parent->setViewImage(image);

    showLane();
    ASSERT_EQ(laneView->getParentTrackView(), parent);
    laneView->update(parent, 2);
    EXPECT_EQ(laneView->getParentTrackView(), nullptr);
    UDrawPort port(laneView);
    laneView->drawUnderlay(port, Veltraxon::Rect(0, 0, 300, 24));
    EXPECT_TRUE(image->drawn.empty());
}

TEST_F(LaneUnderlayTest, ANoticeOfTheOwningTrackRedrawsTheLaneWhenTheParentsContentIsMarked)
{
    showLane();
    ASSERT_EQ(laneView->getParentTrackView(), parent);
    MDataNode* content = parent->getFirstContext()->getContentNode();
    ASSERT_NE(content, nullptr);
    content->clearNodeFlags(0x2);
    // The area lays its rows out by the list: the lane goes where it shows.
    laneView->setFrameRect(Veltraxon::Rect(0, 0, 200, 24), false);
    URect visible;
    ASSERT_TRUE(laneView->getVisibleRect(visible));
    laneView->redraws = 0;
    laneView->update(audio, 1);
    EXPECT_EQ(laneView->redraws, 0);
    content->setNodeFlags(0x2);
    laneView->update(audio, 1);
    EXPECT_EQ(laneView->redraws, 1);
    content->clearNodeFlags(0x2);
}
