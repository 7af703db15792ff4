// Drawing a curve along the time axis: the snapped start, the wave's period
// and phase from the preset, the feedback curve to either side of the click,
// the end held at the scale's end, moving the whole curve, quarter-grid
// snapping, the writer on every move, the one "CurveManipulation" action,
// cancelling, and a copy that holds a shape of its own.

#include "editors/timeview/ptimecurvemanipulator.h"
#include "eventviewtesting.h"
#include "model/curves/minterpolator.h"
#include "model/curves/mwaveinterpolator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace EventViewTesting;

namespace
{

// The row of the press unless a test names another; expected feedback rows are counted down from
// it.
constexpr int32 kCurveRow = 40;
constexpr double kCurveTolerance = 1e-9;

// One call of the writer, with its times turned into plain seconds so that a test can compare them
// once the drag is over.
struct CurveWrite
{
    int32 modifiers;
    double end, previousEnd, start, period;
};
// Global because the writer is handed over as a plain function, which carries no pointer to the
// test. SetUp empties it, so a test counts only its own writes.
std::vector<CurveWrite> curveWrites;

// Handed to a manipulator as its writer. The interpolator is left out of the record; the tests
// look only at times and modifiers.
void recordCurveWrite(int32 modifiers, MInterpolator*, const TTime& end, const TTime& previousEnd,
                      const TTime& start, double period)
{
    curveWrites.push_back({modifiers, end.seconds(), previousEnd.seconds(), start.seconds(), period});
}

// A test builds a manipulator with `curve`, lays out the pointer's moves with `script` or `path`,
// and only then calls track(), which plays them. The order matters: the steps have to be in place
// before track() runs. What the curve became is read through its getters, either from a callback
// during the drag or afterwards.
class TimeCurveTest : public EventViewTest
{
protected:
    void SetUp() override
    {
        EventViewTest::SetUp();
        // The points (0, 0) and (1, 1) make the shape's value equal to the fraction of the way
        // covered, so expected rows can be worked out by simple proportion.
        linear = new MLinearInterpolator;
        linear->addPoint(MPoint(0.0, 0.0));
        linear->addPoint(MPoint(1.0, 1.0));
        curveWrites.clear();
    }
    void TearDown() override
    {
        // Gives back the fixture's own reference. The manipulators are locals of the test bodies
        // and are already gone by now.
        linear->releaseRef();
        EventViewTest::TearDown();
    }
    void setSnap(bool on) { controller->getSnapValue()->setValue(on ? 1 : 0); }
    std::unique_ptr<PTimeCurveManipulator> curve(int32 x, const MInterpolator* preset,
                                                 PTimeCurveManipulator::CurveWriter writer = nullptr,
                                                 bool plainSnap = true, int32 y = kCurveRow)
    {
        return std::make_unique<PTimeCurveManipulator>(eventView(), Point(x, y), preset, writer, plainSnap);
    }
    // Asks the scale itself for the grid line before or after a column, so the expected times
    // follow whatever grid is in force.
    TTime snapped(int32 x, int32 direction)
    {
        TTime t = atPixel(x);
        scale()->snap(t, direction);
        return t;
    }
    // Moves along (x, y) points, each held two passes as `script` holds its
    // steps, then releases at the last one.
    void path(int32 fromX, int32 fromY, std::vector<std::pair<Point, int32>> points)
    {
        std::vector<DragStep> steps;
        for (auto& [p, modifiers] : points)
            steps.push_back({p.x, modifiers});
        script(fromX, fromY, steps);
        // Copied before the member is replaced: the new function calls the old one, and would call
        // itself if it reached for the member instead.
        auto step = timeline.step;
        // The script keeps the press's row: each step's row is put in after it.
        timeline.step = [this, step, points](int pass)
        {
            step(pass);
            // Two passes belong to each point: passes 1 and 2 give index 0, passes 3 and 4 give
            // index 1. The pointer is set on the first pass of each pair.
            const size_t index = static_cast<size_t>(pass - 1) / 2;
            if ((pass - 1) % 2 != 0 || points.empty()) return;
            // Past the last point the index is held at that point and the button goes to 0, which
            // is the release. With one point, pass 3 gives index 1 and releases at point 0. The
            // check for an empty list above keeps size() - 1 from wrapping round.
            const Point& p = points[std::min(index, points.size() - 1)].first;
            const Point at = global(p);
            display.setPointer(at.x, at.y, index < points.size() ? 1 : 0);
        };
    }
    MLinearInterpolator* linear = nullptr;
};

TEST_F(TimeCurveTest, TheStartSnapsBackToTheGridAndAWaveTakesItsPeriodAndPhaseFromThePreset)
{
    setSnap(true);
    const int32 x = pixelOf(12.3);
    const TTime back = snapped(x, PTimeScale::kBackward);
    const TTime next = snapped(x, PTimeScale::kForward);
    // The time has to lie strictly between two grid lines; otherwise the expected period could be
    // zero and the comparisons below would prove little.
    ASSERT_LT(back.seconds(), 12.3);
    ASSERT_GT(next.seconds(), 12.3);

    auto line = curve(x, linear);
    // A value the getter must overwrite, so that an untouched argument fails the next check.
    TTime start = seconds(-1.0);
    line->getStartTime(start);
    EXPECT_NEAR(start.seconds(), back.seconds(), kCurveTolerance);
    Point p(0, 0);
    line->getStartPoint(p);
    EXPECT_EQ(p.x, pixelOf(back.seconds()));
    EXPECT_EQ(line->getGivenPoint().x, x) << "the click as it was";
    line->getEndPoint(p);
    EXPECT_EQ(p.x, pixelOf(back.seconds())) << "the line starts without length";
    EXPECT_DOUBLE_EQ(line->getPeriod(), 0.0) << "no period for a line";
    EXPECT_NE(line->getInterpolator(), linear) << "a copy of the preset";

    // A preset, and whether its shape is expected to begin a quarter of a period in; of the three,
    // only the sine is.
    struct Case
    {
        std::unique_ptr<MWaveInterpolator> preset;
        bool quarterShift;
    };
    std::vector<Case> cases;
    // Added one by one because a unique_ptr can be moved but not copied out of an initializer
    // list.
    cases.push_back({std::make_unique<MSineInterpolator>(), true});
    cases.push_back({std::make_unique<MSquareInterpolator>(), false});
    cases.push_back({std::make_unique<MTriangleInterpolator>(), false});
    for (bool snapping : {true, false})
    {
        setSnap(snapping);
        // Without snapping the next grid line is the start itself.
        const double period = snapping ? next.seconds() - back.seconds() : 2.0;
        for (Case& c : cases)
        {
            auto wave = curve(x, c.preset.get());
            auto* shape = static_cast<MWaveInterpolator*>(wave->getInterpolator());
            ASSERT_TRUE(shape->isA(c.preset->className()));
            // The manipulator's period and the shape's are two values. Without snapping the first
            // is 0 while the shape still gets 2.0, which puts the sine's phase at 2.0 / 4 = 0.5.
            EXPECT_NEAR(wave->getPeriod(), snapping ? period : 0.0, kCurveTolerance) << c.preset->className();
            EXPECT_NEAR(shape->getPeriod(), period, kCurveTolerance) << c.preset->className();
            EXPECT_NEAR(shape->getPhase(), c.quarterShift ? period / 4.0 : 0.0, kCurveTolerance)
                << c.preset->className() << (snapping ? " snapping" : "");
            // The same presets serve both rounds, so a phase written into one would carry over
            // into the next.
            EXPECT_DOUBLE_EQ(c.preset->getPhase(), 0.0) << "the preset is not touched";
        }
    }
}

TEST_F(TimeCurveTest, ADragLeftOfTheClickDrawsTowardsTheLeftWithTimesMeasuredBackwards)
{
    setSnap(false);
    for (bool leftwards : {true, false})
    {
        const int32 x0 = pixelOf(30.0);
        const int32 x1 = leftwards ? pixelOf(15.0) : pixelOf(45.0);
        auto line = curve(x0, linear);
        std::vector<Point> drawn;
        double xRange = 0.0, yRange = 0.0;
        // The ranges are read while the action is being sent, which shows what a receiver of the
        // action finds in the interpolator.
        eventView()->onAction = [&](GAction& action)
        {
            EXPECT_EQ(action.getObject("Manipulator"), line.get());
            xRange = line->getInterpolator()->getXMax();
            yRange = line->getInterpolator()->getYMax();
        };
        // The end lies 40 rows below the press; that is the 40 in the expected rows and in the Y
        // range.
        path(x0, kCurveRow, {{Point(x1, kCurveRow + 40), 0}});
        EXPECT_TRUE(line->track());
        drawn = line->getFeedbackCurve();
        TTime end = seconds(0.0);
        line->getEndTime(end);
        EXPECT_NEAR(end.seconds(), atPixel(x1).seconds(), kCurveTolerance);

        // One point per column from the start up to (not including) the end.
        ASSERT_EQ(drawn.size(), static_cast<size_t>(std::abs(x1 - x0))) << leftwards;
        const double span = std::abs(atPixel(x1).seconds() - atPixel(x0).seconds());
        for (size_t i = 0; i < drawn.size(); ++i)
        {
            // The points run from the click towards the end, so on a leftward drag the columns
            // count down.
            const int32 x = leftwards ? x0 - static_cast<int32>(i) : x0 + static_cast<int32>(i);
            ASSERT_EQ(drawn[i].x, x) << leftwards << " point " << i;
            const double distance = std::abs(atPixel(x).seconds() - 30.0);
            // Halfway along, distance / span is 0.5, which gives 40 + 20 = row 60. The cast cuts
            // off fractions, so the drawing must round down in the same way to match.
            EXPECT_EQ(drawn[i].y, kCurveRow + static_cast<int32>(distance / span * 40.0))
                << leftwards << " point " << i;
        }
        EXPECT_TRUE(line->finish());
        EXPECT_NEAR(xRange, span, kCurveTolerance) << "the last drawing's range: seconds";
        EXPECT_DOUBLE_EQ(yRange, 40.0) << "and pixels";
    }
    EXPECT_EQ(eventView()->actions,
              (std::vector<std::string>{"Edit/CurveManipulation", "Edit/CurveManipulation"}));
}

TEST_F(TimeCurveTest, TheEndNeverPassesTheScalesEnd)
{
    setSnap(false);
    const double end = scale()->getEnd().seconds();
    // Shows the last 60 seconds, so the columns to the right of the view lie past the scale's end.
    ASSERT_TRUE(controller->setVisibleRange(seconds(end - 60.0), seconds(end), true, false, 0));
    URect visible;
    eventView()->getVisibleRect(visible);
    const int32 x0 = pixelOf(end - 30.0);
    auto line = curve(x0, linear);
    std::vector<double> ends;
    script(x0, kCurveRow, {{visible.right + 40}, {visible.right + 400}},
           [&](int)
           {
               TTime t = seconds(0.0);
               line->getEndTime(t);
               ends.push_back(t.seconds());
           });
    EXPECT_TRUE(line->track());
    ASSERT_EQ(ends.size(), 2u);
    for (double t : ends)
        EXPECT_LE(t, end);
    // The step 400 pixels out must land exactly on the end, not merely before it.
    EXPECT_DOUBLE_EQ(ends.back(), end);
    Point p(0, 0);
    line->getEndPoint(p);
    EXPECT_LE(p.x, visible.right);
}

TEST_F(TimeCurveTest, OptionAndCommandMoveTheWholeCurveKeepingItsLength)
{
    setSnap(false);
    const int32 x0 = pixelOf(10.0);
    auto line = curve(x0, linear);
    std::vector<double> lengths;
    std::vector<int32> startColumns;
    // The first step stretches the curve to 20 s. The two with modifiers 6 must then shift start
    // and end together.
    script(x0, kCurveRow, {{pixelOf(20.0)}, {pixelOf(25.0), 6}, {pixelOf(32.0), 6}},
           [&](int)
           {
               TTime s = seconds(0.0), e = seconds(0.0);
               line->getStartTime(s);
               line->getEndTime(e);
               lengths.push_back(e.seconds() - s.seconds());
               Point p(0, 0);
               line->getStartPoint(p);
               startColumns.push_back(p.x);
           });
    EXPECT_TRUE(line->track());
    ASSERT_EQ(lengths.size(), 3u);
    const double length = atPixel(pixelOf(20.0)).seconds() - atPixel(x0).seconds();
    for (double l : lengths)
        EXPECT_NEAR(l, length, 1e-6);
    // Shifts count from the column where the moving began, the one at 20 s, and not from the
    // click. They are totals: the last is 32 - 20, not 32 - 25.
    EXPECT_EQ(startColumns, (std::vector<int32>{x0, x0 + pixelOf(25.0) - pixelOf(20.0),
                                                x0 + pixelOf(32.0) - pixelOf(20.0)}));
}

TEST_F(TimeCurveTest, CommandSnapsToQuartersOfTheGridUnlessSnappingIsPlain)
{
    setSnap(true);
    const int32 x0 = pixelOf(10.0);
    for (bool plain : {false, true})
    {
        auto line = curve(x0, linear, nullptr, plain);
        std::vector<double> ends;
        // Both moves hold modifier 4; only the second is expected to tell the two kinds of
        // snapping apart.
        const int32 a = x0 + 33, b = x0 + 47;
        script(x0, kCurveRow, {{a, 4}, {b, 4}},
               [&](int)
               {
                   TTime t = seconds(0.0);
                   line->getEndTime(t);
                   ends.push_back(t.seconds());
               });
        EXPECT_TRUE(line->track());
        ASSERT_EQ(ends.size(), 2u);
        // The first move lands on the grid line ahead.
        EXPECT_NEAR(ends[0], snapped(a, PTimeScale::kForward).seconds(), kCurveTolerance) << plain;
        const double back = snapped(b, PTimeScale::kBackward).seconds();
        const double grid = snapped(b, PTimeScale::kForward).seconds() - back;
        // The end's place within its grid cell, counted in quarters. With a cell from 10 to 11 and
        // an end at 10.75 this is 0.75 / 0.25 = 3, and any whole number passes.
        const double quarters = (ends[1] - back) / (grid / 4.0);
        if (plain)
            EXPECT_NEAR(ends[1], back + grid, kCurveTolerance) << "plain: the grid line ahead";
        else
            EXPECT_NEAR(quarters, std::round(quarters), 1e-6) << "on a quarter of the grid: " << ends[1];
    }
}

TEST_F(TimeCurveTest, TheWriterHearsEveryMoveThatChangesTheEnd)
{
    setSnap(false);
    const int32 x0 = pixelOf(10.0);
    auto line = curve(x0, linear, &recordCurveWrite);
    // The second step repeats the first one's column, so the end stays put and no write follows:
    // three steps, two writes.
    script(x0, kCurveRow, {{x0 + 30}, {x0 + 30}, {x0 + 60, 1}});
    EXPECT_TRUE(line->track());
    ASSERT_EQ(curveWrites.size(), 2u);
    EXPECT_NEAR(curveWrites[0].end, atPixel(x0 + 30).seconds(), kCurveTolerance);
    // Before the first move the curve has no length, so its previous end is the time of the click.
    EXPECT_NEAR(curveWrites[0].previousEnd, atPixel(x0).seconds(), kCurveTolerance);
    EXPECT_NEAR(curveWrites[1].end, atPixel(x0 + 60).seconds(), kCurveTolerance);
    EXPECT_NEAR(curveWrites[1].previousEnd, atPixel(x0 + 30).seconds(), kCurveTolerance);
    EXPECT_NEAR(curveWrites[1].start, atPixel(x0).seconds(), kCurveTolerance);
    EXPECT_EQ(curveWrites[1].modifiers, 1);
}

TEST_F(TimeCurveTest, ADragEndingOnTheClickSendsNothingAndACancelAnswersFalse)
{
    setSnap(false);
    const int32 x0 = pixelOf(10.0);
    auto back = curve(x0, linear);
    // Goes out and comes back to the click. The drag still counts as completed, and finish()
    // answers true, but a curve without length sends no action.
    script(x0, kCurveRow, {{x0 + 30}, {x0}});
    EXPECT_TRUE(back->track());
    EXPECT_TRUE(back->finish());
    EXPECT_TRUE(eventView()->actions.empty());

    auto cancelled = curve(x0, linear);
    // The cancel is posted from the second step's callback, while the drag is still running.
    script(x0, kCurveRow, {{x0 + 30}, {x0 + 40, 0, [this] { postCancel(); }}});
    EXPECT_FALSE(cancelled->track());

    // Without a view there is nothing to track in, and the answer is the same false as for a
    // cancel.
    PTimeCurveManipulator nowhere(nullptr, Point(10, 10), linear, nullptr, true);
    EXPECT_FALSE(nowhere.track());
}

TEST_F(TimeCurveTest, ACopyHoldsAShapeOfItsOwn)
{
    setSnap(true);
    MSineInterpolator sine;
    sine.addPoint(MPoint(0.0, 0.0));
    sine.addPoint(MPoint(1.0, 1.0));
    // Writer and plain snapping both differ from the helper's defaults, so the checks below can
    // tell copied settings from default ones.
    auto original = curve(pixelOf(12.3), &sine, &recordCurveWrite, false);
    // The clone is counted by reference and belongs to the test, which lets it go with
    // releaseRef() at the end; the original stays with its unique_ptr.
    auto* copy = static_cast<PTimeCurveManipulator*>(original->clone());
    EXPECT_TRUE(copy->isA("PTimeCurveManipulator"));
    EXPECT_TRUE(copy->isA("GLineManipulator"));
    EXPECT_NE(copy->getInterpolator(), original->getInterpolator());
    EXPECT_EQ(copy->getCurveWriter(), &recordCurveWrite);
    EXPECT_FALSE(copy->isPlainSnap());
    EXPECT_DOUBLE_EQ(copy->getPeriod(), original->getPeriod());
    TTime a = seconds(0.0), b = seconds(0.0);
    copy->getStartTime(a);
    original->getStartTime(b);
    EXPECT_DOUBLE_EQ(a.seconds(), b.seconds());
    // Read before the reset, since the original's interpolator cannot be asked afterwards.
    const double phase = static_cast<MWaveInterpolator*>(original->getInterpolator())->getPhase();
    // The original goes first on purpose: a copy that merely pointed at its shape would be left
    // without one here.
    original.reset();
    auto* shape = static_cast<MWaveInterpolator*>(copy->getInterpolator());
    EXPECT_DOUBLE_EQ(shape->getPhase(), phase) << "alive after the original went";
    copy->releaseRef();
}

} // namespace
