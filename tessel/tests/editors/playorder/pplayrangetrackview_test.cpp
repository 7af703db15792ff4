// The arranger track's strip: how many lanes a row holds, the lanes the
// ranges go to, where each range is drawn and where drawing stops, and the
// factory the track list makes the strip and the control row through.

#include "tessel/tests/editors/timeview/mtimeviewtesting.h"

#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "editors/controllers/meditunitcontroller.h"
#include "editors/playorder/mplayorderlist.h"
#include "editors/playorder/mplayrangetrackevent.h"
#include "editors/playorder/pplayrangetrackview.h"
#include "editors/tracklist/ptrackcontrols.h"
#include "gui/graphics/udrawport.h"
#include "gui/graphics/ufont.h"
#include "gui/schemes/uscheme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MTimeViewTesting;

namespace
{

// The strip with the ranges it hands to the image recorded.
class ArrangerRecordingStrip : public PPlayRangeTrackView
{
public:
    using PPlayRangeTrackView::PPlayRangeTrackView;
    void drawEvent(MEvent* event, MContext*, UDrawPort&, const URect&, const URect&, const URect&) override
    {
        drawn.push_back(std::u16string(event->getName()));
    }
    std::vector<std::u16string> drawn;
};

class ArrangerStripTest : public MTimeViewTest
{
protected:
    static constexpr int32 kRowTop = 40;

    void SetUp() override
    {
        MTimeViewTest::SetUp();
        FInitializer::runAll();
        arranger = new MPlayRangeTrackEvent(root, u"Arranger");
        arranger->setDomain(TTimeDomain::secondsDomain);
        insertEvent(top, arranger);
        arrangerContext = new MEditContext(*rootContext, arranger);
        strip = new ArrangerRecordingStrip(arranger, arrangerContext);
        strip->setTimeScale(scale());
        view()->addView(strip);
        fontSize = UScheme::getDefault()->getFont(2).getSize();
        ASSERT_GT(fontSize, 0);
    }
    void TearDown() override
    {
        if (strip->getParent()) strip->getParent()->removeView(strip);
        strip->releaseRef();
        arrangerContext->releaseRef();
        arranger->invalidateContexts();
        MTimeViewTest::TearDown();
    }
    void setRowHeight(int32 height)
    {
        strip->setFrameRect(URect(0, kRowTop, view()->getWidth(), kRowTop + height), false);
    }
    MPlayRangeEvent* addRange(const char16* name, double start, double length)
    {
        auto* range = new MPlayRangeEvent;
        range->setName(name);
        range->setStart(start);
        range->setLength(length);
        EXPECT_TRUE(insertEvent(arranger->getChildNode(), range));
        return range;
    }
    static int64 laneOf(MEvent* event) { return event->getIntOrZero(PPlayRangeTrackView::kLineId); }

    MPlayRangeTrackEvent* arranger = nullptr;
    MEditContext* arrangerContext = nullptr;
    ArrangerRecordingStrip* strip = nullptr;
    int32 fontSize = 0;
};

} // namespace

TEST(ArrangerStripLanes, ARowHoldsTheLanesItsHeightAllowsAndOneWithoutAFontSize)
{
    struct LaneCase
    {
        int32 height, fontSize, lanes;
    };
    const LaneCase cases[] = {
        {62, 10, 5}, {42, 10, 3}, {32, 10, 2}, {31, 10, 1}, // (29 / 10) - 1 is one lane
        {22, 10, 1}, {0, 10, 1},  {60, 0, 1}, // a scheme without the font: no division by its size
        {60, -3, 1},
    };
    for (const LaneCase& entry : cases)
        EXPECT_EQ(PPlayRangeTrackView::countLanes(entry.height, entry.fontSize), entry.lanes)
            << entry.height << " / " << entry.fontSize;
}

TEST_F(ArrangerStripTest, RangesOverlappingByNameGoDownALaneEachAndLaterOnesComeBackUp)
{
    setRowHeight(5 * fontSize + 2); // four lanes
    ASSERT_EQ(PPlayRangeTrackView::countLanes(strip->getHeight(), fontSize), 4);
    // Short ranges a few pixels apart: apart in time, overlapping in their
    // names' width.
    MPlayRangeEvent* first = addRange(u"Intro Part", 1.0, 0.05);
    MPlayRangeEvent* second = addRange(u"Verse Part", 1.3, 0.05);
    MPlayRangeEvent* third = addRange(u"Chorus Part", 1.6, 0.05);
    MPlayRangeEvent* later = addRange(u"Outro", 40.0, 2.0);
    ASSERT_LT(pixelOf(1.6) - pixelOf(1.0), UScheme::getDefault()->getFont(2).getSize() * 2);
    ASSERT_GE(pixelOf(1.3), pixelOf(1.05)) << "no overlap in time";
    strip->layoutLanes(UScheme::getDefault()->getFont(2));
    EXPECT_EQ(laneOf(first), 0);
    EXPECT_EQ(laneOf(second), 1);
    EXPECT_EQ(laneOf(third), 2);
    EXPECT_EQ(laneOf(later), 0) << "past every name: the top lane again";

    // Each range's box starts at its lane's top and runs to the row's
    // bottom less two pixels.
    URect rect;
    ASSERT_TRUE(strip->getEventRect(third, arrangerContext, rect));
    EXPECT_EQ(rect.top, (fontSize + 5) * 2 + 1);
    EXPECT_EQ(rect.bottom, strip->getHeight() - 2);
    EXPECT_EQ(rect.left, pixelOf(1.6));
}

TEST_F(ArrangerStripTest, ARowTooLowForTwoLanesKeepsEveryRangeInTheFirst)
{
    setRowHeight(2 * fontSize + 2);
    MPlayRangeEvent* first = addRange(u"Intro Part", 1.0, 0.05);
    MPlayRangeEvent* second = addRange(u"Verse Part", 1.3, 0.05);
    MPlayRangeEvent* third = addRange(u"Chorus Part", 1.6, 0.05);
    // Lanes a taller row wrote before are written over.
    first->setInt(PPlayRangeTrackView::kLineId, 3);
    strip->layoutLanes(UScheme::getDefault()->getFont(2));
    for (MPlayRangeEvent* range : {first, second, third})
        EXPECT_EQ(laneOf(range), 0) << std::string(range->getName(), range->getName() + 1);
}

TEST_F(ArrangerStripTest, DrawingStopsAtTheFirstRangeFarRightOfTheArea)
{
    setRowHeight(30);
    addRange(u"A", 1.0, 2.0);
    addRange(u"B", 9.0, 2.0);
    addRange(u"C", 30.0, 2.0);
    addRange(u"D", 31.0, 2.0);
    // The area ends at 10 s: B starts inside the slack of 20 pixels only
    // when it lies that close; C lies far beyond.
    const int32 right = pixelOf(9.0) - 10;
    ASSERT_GT(pixelOf(30.0), right + 20);
    UDrawPort port(strip);
    strip->drawEvents(port, Veltraxon::Rect(0, 0, right, strip->getHeight()));
    EXPECT_EQ(strip->drawn, (std::vector<std::u16string>{u"A", u"B"}));
}

TEST_F(ArrangerStripTest, TheFactoryMakesOneStripAndAnEmptyRowWithoutItsTemplate)
{
    CmObject* made = FComponentRegistry::instance()->createComponent(
        static_cast<CmObject*>(arranger), EditUnitFactory::kCategory, "MPlayRangeTrackEvent");
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->isA("PlayorderTrackEditUnitFactory"));
    auto* factory = static_cast<PlayorderTrackEditUnitFactory*>(made);
    EXPECT_EQ(factory->createView(1, arrangerContext), nullptr);
    Veltraxon::IEditUnit* unit = factory->createView(0, arrangerContext);
    ASSERT_NE(unit, nullptr);
    Veltraxon::IEditUnit* again = factory->createView(0, arrangerContext);
    EXPECT_EQ(again, unit);
    UView* stripView = factory->getView();
    ASSERT_NE(stripView, nullptr);
    EXPECT_TRUE(stripView->isA("PPlayRangeTrackView"));
    stripView->releaseRef();
    unit->release();
    again->release();
    UView* row = factory->createControls();
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->isA("PTrackControls"));
    row->releaseRef();
    made->releaseRef();
}
