// The editors' snapper on the test event view: the switch off and on, the
// eight modes with their 20-column reach and their ties, the moved event's
// end meeting an edge, "Shuffle" leaving the work to the caller, the ruler's
// snap flag following the mode, and the stored mode.

#include "../timeview/eventviewtesting.h"
#include "base/archive/fattributes.h"
#include "base/values/ustringlistvalue.h"
#include "editors/timescale/ptimesnapper.h"

#include <gtest/gtest.h>

using namespace EventViewTesting;

namespace
{

// Sums such as 16.7 + 0.3 are not exact in binary, so snapped times are compared within this
// margin.
constexpr double kSnapperTolerance = 1e-9;

// Each test drives the inherited snapper through `snapped()` or `snapTime()`, with the snap switch
// on the controller and the candidates coming from added events, the grid and the cursor. The
// expected numbers below all rest on the zoom chosen in SetUp: 0.05 s per pixel makes the
// 20-column reach exactly 1 s.
class SnapperTest : public EventViewTest
{
protected:
    void SetUp() override
    {
        EventViewTest::SetUp();
        // 20 columns a second, a grid line every second.
        scale()->setZoom(0.05);
        // The expected results assume grid lines on whole seconds, so a different grid stops the
        // test here instead of failing it later with misleading numbers.
        ASSERT_DOUBLE_EQ(scale()->getGridUnit(), 1.0);
        setSnap(true);
    }
    void setSnap(bool on) { controller->getSnapValue()->setValue(on ? 1 : 0); }
    void setCursor(double time) { controller->showCursorTime(seconds(time)); }
    // Sets the mode, which stays set after the call, and returns the snapped time in seconds.
    // Without `moved` just the time itself is measured against the candidates; with it the event's
    // length counts too. A time with no candidate in reach comes back unchanged.
    double snapped(double time, int32 mode, CmObject* moved = nullptr)
    {
        snapper->setMode(mode);
        TTime t = seconds(time);
        snapper->snapTimeFor(t, moved, PTimeScale::kNearest);
        return t.seconds();
    }
};

TEST_F(SnapperTest, ANewSnapperKeepsTheObjectsOffsetFromTheGrid)
{
    PSnapper fresh(controller);
    EXPECT_EQ(fresh.getMode(), PSnapper::kGridRelative);
    ASSERT_NE(fresh.getModeValue(), nullptr);
    EXPECT_EQ(fresh.getModeValue()->count(), 8);
    EXPECT_EQ(std::u16string(fresh.getModeValue()->getString(7)), u"Events + Grid + Cursor");
    // Without a controller there is no mode value, so a caller has to expect null here.
    PSnapper orphan(nullptr);
    EXPECT_EQ(orphan.getModeValue(), nullptr);
    EXPECT_TRUE(fresh.isA("PTimeSnapper"));
    EXPECT_STREQ(fresh.className(), "PSnapper");
}

TEST_F(SnapperTest, WithSnappingOffOnlyNegativeTimesChange)
{
    setSnap(false);
    // Grid mode is chosen on purpose: 3.2 would become 3.0 if the switch were still on. The call
    // returns true even though nothing was snapped.
    snapper->setMode(PSnapper::kGrid);
    for (auto [in, out] : {std::pair{-0.5, 0.0}, std::pair{3.2, 3.2}})
    {
        TTime t = seconds(in);
        EXPECT_TRUE(snapper->snapTime(t, 0, PTimeScale::kNearest));
        EXPECT_DOUBLE_EQ(t.seconds(), out) << in;
    }
    setSnap(true);
    snapper->setMode(PSnapper::kEvents); // nothing near
    TTime t = seconds(-0.5);
    EXPECT_TRUE(snapper->snapTime(t, 0, PTimeScale::kNearest));
    EXPECT_DOUBLE_EQ(t.seconds(), -0.5) << "with snapping on nothing is clamped";
}

TEST_F(SnapperTest, GridRelativeKeepsTheOffset)
{
    TTime offset = seconds(-0.1);
    // The offset is added before the grid is looked up and taken off again afterwards: 2.15 - 0.1
    // = 2.05, the nearest line is 2.0, and 2.0 + 0.1 = 2.1.
    snapper->setOffset(offset);
    EXPECT_NEAR(snapped(2.15, PSnapper::kGridRelative), 2.1, kSnapperTolerance);
    snapper->clearOffset();
    EXPECT_NEAR(snapped(2.15, PSnapper::kGridRelative), 2.0, kSnapperTolerance);
    EXPECT_NEAR(snapped(2.15, PSnapper::kGrid), 2.0, kSnapperTolerance);
}

// Candidates are taken within 20 columns (one second here), both ends
// included; the events' edges lie at 10, 14, 16.5 and 18.5 s.
TEST_F(SnapperTest, EachModeTakesItsCandidatesWithinReach)
{
    addEvent(10.0, 4.0);
    addEvent(16.5, 2.0); // off the grid
    struct Case
    {
        const char* name;
        int32 mode;
        // Rows that should not meet the cursor park it at 40.0, far beyond the one-second reach.
        double cursor;
        double in;
        double out;
    };
    const Case cases[] = {
        {"event 25 px away", PSnapper::kEvents, 40.0, 11.25, 11.25},
        {"event 20 px away", PSnapper::kEvents, 40.0, 11.0, 10.0},
        {"cursor in reach", PSnapper::kMagneticCursor, 30.5, 30.0, 30.5},
        {"cursor out of reach", PSnapper::kMagneticCursor, 32.0, 30.0, 30.0},
        {"grid + cursor: tie to the grid", PSnapper::kGridCursor, 30.8, 30.4, 30.0},
        {"grid + cursor: cursor nearer", PSnapper::kGridCursor, 30.5, 30.4, 30.5},
        {"events + cursor: tie to the cursor", PSnapper::kEventsCursor, 10.6, 10.3, 10.6},
        {"events + cursor: event only", PSnapper::kEventsCursor, 40.0, 10.3, 10.0},
        {"events + cursor: neither", PSnapper::kEventsCursor, 40.0, 20.0, 20.0},
        {"all: the edge over the grid at a tie", PSnapper::kEventsGridCursor, 40.0, 14.5, 14.0},
        {"all: an edge off the grid over the grid and the cursor", PSnapper::kEventsGridCursor, 17.0, 16.75, 16.5},
        {"all: the grid alone", PSnapper::kEventsGridCursor, 40.0, 20.3, 20.0},
    };
    for (const Case& c : cases)
    {
        setCursor(c.cursor);
        EXPECT_NEAR(snapped(c.in, c.mode), c.out, kSnapperTolerance) << c.name;
    }
}

TEST_F(SnapperTest, TheCursorWaitsWhileTheTransportPlays)
{
    // The test starts its own transport, which counts as "playing" for the snapper only if it is
    // also the global one.
    ASSERT_EQ(TGTransport::getGlobal(), transport);
    setCursor(30.5);
    transport->start();
    // The cursor is 0.5 s, or 10 columns, away and so within reach; it is passed over just because
    // the transport runs.
    EXPECT_NEAR(snapped(30.0, PSnapper::kMagneticCursor), 30.0, kSnapperTolerance);
    EXPECT_NEAR(snapped(30.4, PSnapper::kGridCursor), 30.0, kSnapperTolerance) << "the grid alone";
    transport->stop();
    EXPECT_NEAR(snapped(30.0, PSnapper::kMagneticCursor), 30.5, kSnapperTolerance);
}

TEST_F(SnapperTest, AMovedEventWhoseEndLiesNearerAnEdgeSnapsItsEnd)
{
    addEvent(20.0, 2.0);                     // edges at 20 and 22
    // The length is what matters: with a start at 16.7 the end is at 19.7, the edge at 20 pulls it
    // by 0.3 s, and the start follows to 17.0.
    ViewEvent* moved = addEvent(5.0, 3.0);   // 3 s long
    // Start at 16.7: the start is 3.3 s from an edge, the end (19.7) 0.3 s.
    EXPECT_NEAR(snapped(16.7, PSnapper::kEvents, moved), 17.0, kSnapperTolerance);
    EXPECT_NEAR(snapped(16.7, PSnapper::kEvents), 16.7, kSnapperTolerance) << "the start alone is out of reach";
    // The cursor meets the end in the same way.
    setCursor(40.0);
    // The end would be at 39.8, 0.2 s before the cursor, so the start moves by the same 0.2 s to
    // 37.0.
    EXPECT_NEAR(snapped(36.8, PSnapper::kMagneticCursor, moved), 37.0, kSnapperTolerance);
}

TEST_F(SnapperTest, ShuffleLeavesSnappingToTheCaller)
{
    snapper->setMode(PSnapper::kShuffle);
    TTime t = seconds(2.4);
    // False tells the caller that no snapping was done, and the time must come back untouched; a
    // grid snap would have made 2.4 into 2.0.
    EXPECT_FALSE(snapper->snapTime(t, 0, PTimeScale::kNearest));
    EXPECT_DOUBLE_EQ(t.seconds(), 2.4);
    int32 pixel = 47;
    EXPECT_FALSE(snapper->snapPixel(pixel, 0));
    EXPECT_EQ(pixel, 47);
    EXPECT_TRUE(snapper->skipsPixelSnap());
    setSnap(false);
    // Skipping the pixel snap takes both the switch being on and Shuffle mode; either one missing
    // ends it.
    EXPECT_FALSE(snapper->skipsPixelSnap());
    snapper->setMode(PSnapper::kGrid);
    EXPECT_FALSE(snapper->skipsPixelSnap());
}

TEST_F(SnapperTest, TheModeSetsTheRulersSnapFlagAndIsStored)
{
    struct Case
    {
        int32 mode;
        bool rulerSnaps;
    };
    // Modes that use the grid set the flag, and so does Shuffle. The expected values alternate
    // from row to row, so a flag left over from the row before would be noticed.
    for (const Case& c : {Case{PSnapper::kEvents, false}, Case{PSnapper::kGrid, true},
                          Case{PSnapper::kMagneticCursor, false}, Case{PSnapper::kGridCursor, true},
                          Case{PSnapper::kEventsCursor, false}, Case{PSnapper::kShuffle, true}})
    {
        // As the user picks it: the value tells its snapper.
        snapper->getModeValue()->setValue(c.mode);
        snapper->getModeValue()->update();
        EXPECT_EQ((scale()->getFlags() & PTimeScale::kSnapLocating) != 0, c.rulerSnaps) << c.mode;
    }
    snapper->setMode(PSnapper::kEventsGridCursor);
    FAttributes stored;
    ASSERT_TRUE(snapper->storeAttributes(stored));
    // A new snapper starts in grid-relative mode, so the mode found below can have come from the
    // stored attributes alone.
    PSnapper other(controller);
    ASSERT_TRUE(other.restoreAttributes(stored));
    EXPECT_EQ(other.getMode(), PSnapper::kEventsGridCursor);
    FAttributes empty;
    // With no stored mode the restore reports failure and leaves the current mode as it was.
    EXPECT_FALSE(other.restoreAttributes(empty));
    EXPECT_EQ(other.getMode(), PSnapper::kEventsGridCursor);
}

TEST_F(SnapperTest, ACopySharesTheModeAndOutlivesItsOriginal)
{
    auto* original = new PSnapper(controller);
    auto* copy = static_cast<PSnapper*>(original->clone());
    original->setMode(PSnapper::kEvents);
    // The mode was set on the original after cloning, so seeing it here shows that both work on
    // one value and not on two equal ones.
    EXPECT_EQ(copy->getMode(), PSnapper::kEvents);
    original->releaseRef();
    // The shared value no longer tells the gone snapper.
    copy->setMode(PSnapper::kGrid);
    EXPECT_EQ(copy->getMode(), PSnapper::kGrid);
    copy->releaseRef();
}

} // namespace
