/*
 * Checks the plain, framed and constrained splines against values that can be worked out by hand,
 * and against properties such as monotone output on random data. Points go in first, recalculate
 * then turns them into one cubic per segment, and getValue or calculate reads those cubics, so a
 * test that skips recalculate does so to pin down what a stale or unprepared curve returns. Curves
 * are made with new and given back with releaseRef.
 */
#include "model/curves/mspline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace
{

using Points = std::vector<std::pair<double, double>>;

// Adds the points but does not call recalculate, so the caller can set a range first or test the
// unprepared curve. The caller owns the returned reference and must release it.
template <typename Curve>
Curve* makeSpline(const Points& points)
{
    auto* curve = new Curve;
    for (const auto& [x, y] : points)
        curve->addPoint(MPoint(x, y));
    return curve;
}

// The constrained spline's slope at x from one segment's cubic (absolute x).
double constrainedSlope(const MSpline& curve, int32 segment, double x)
{
    // EXPECT_TRUE does not stop the function when it fails, so the zeros keep the return
    // expression from reading unset values.
    double c[4] = {0, 0, 0, 0};
    EXPECT_TRUE(curve.getCoefficients(segment, c));
    // The coefficients run from the cubic term down to the constant, so this is 3ax² + 2bx + c in
    // Horner form. With c = {-0.5, 0, 1.5, 0} and x = 1 it gives -1.5 + 1.5 = 0.
    return (3.0 * c[0] * x + 2.0 * c[1]) * x + c[2];
}

} // namespace

TEST(Spline, NaturalThroughThreePoints)
{
    MSpline* curve = makeSpline<MSpline>({{0, 0}, {1, 1}, {2, 0}});
    curve->recalculate();
    double coefficients[4];
    ASSERT_TRUE(curve->getCoefficients(1, coefficients));
    // The natural condition leaves one unknown, the second derivative at the middle point: 4m =
    // 6(-1 - 1), so m = -3 and the quadratic term is m / 2 = -1.5. That holds for a cubic in x -
    // 1, the offset from the segment's start; in absolute x the term would be -3. The plain
    // spline's coefficients are therefore relative, unlike the constrained ones.
    EXPECT_DOUBLE_EQ(coefficients[1], -1.5);
    // The first segment is 1.5x - 0.5x³, which gives 0.75 - 0.0625 = 0.6875.
    EXPECT_DOUBLE_EQ(curve->getValue(0.5), 0.6875);
    EXPECT_DOUBLE_EQ(curve->getValue(1.0), 1.0);
    // The points mirror around x = 1, so the curve must as well. The distance 2.5 reaches -1.5 and
    // 3.5, which checks that both outer segments continue the same way beyond the points.
    for (double d : {0.1, 0.5, 0.9, 1.3, 2.5})
        EXPECT_NEAR(curve->getValue(1.0 - d), curve->getValue(1.0 + d), 1e-12) << d;
    curve->releaseRef();
}

TEST(Spline, CollinearPointsGiveTheLineAlsoOutside)
{
    // All three sets lie on y = 2x + 1 with different point counts and mostly uneven spacing, so a
    // mistake in the segment widths would show up as curvature.
    for (const Points& points : {Points{{0, 1}, {1, 3}, {2.5, 6}, {4, 9}}, Points{{-1, -1}, {0, 1}, {3, 7}},
                                 Points{{0, 1}, {1, 3}, {2, 5}, {3, 7}, {5, 11}, {6, 13}}})
    {
        MSpline* curve = makeSpline<MSpline>(points);
        curve->recalculate();
        for (int32 i = 0; i < curve->getSegmentCount(); ++i)
        {
            double c[4];
            ASSERT_TRUE(curve->getCoefficients(i, c));
            EXPECT_NEAR(c[0], 0.0, 1e-12);
            EXPECT_NEAR(c[1], 0.0, 1e-12);
        }
        for (double x : {-10.0, -0.5, 0.7, 2.2, 3.9, 20.0})
            EXPECT_NEAR(curve->getValue(x), 2.0 * x + 1.0, 1e-9) << x;
        curve->releaseRef();
    }
}

TEST(Spline, FewPointsGiveTheLineOrTheIdentity)
{
    struct Case
    {
        Points points;
        std::vector<std::pair<double, double>> values;
    };
    // Two points give the line through them, here 2x + 1, also outside their range. One point or
    // none gives y = x, and the single point's own y is ignored: with (3, 7), 5 still gives 5.
    // Both kinds of spline share these rules.
    const std::vector<Case> cases = {
        {{{0, 1}, {2, 5}}, {{-1, -1}, {1, 3}, {4, 9}}},
        {{{3, 7}}, {{-2, -2}, {5, 5}}},
        {{}, {{0.25, 0.25}, {-8, -8}}},
    };
    for (const Case& c : cases)
        for (bool constrained : {false, true})
        {
            MSpline* curve =
                constrained ? makeSpline<MConstrainedSpline>(c.points) : makeSpline<MSpline>(c.points);
            curve->recalculate();
            for (const auto& [x, y] : c.values)
                EXPECT_DOUBLE_EQ(curve->getValue(x), y) << c.points.size() << " points at " << x;
            curve->releaseRef();
        }
    // Before the first recalculate every spline is the identity.
    MSpline* fresh = makeSpline<MSpline>({{0, 0}, {1, 1}, {2, 0}});
    EXPECT_EQ(fresh->getValue(0.5), 0.5);
    fresh->releaseRef();
}

TEST(Spline, FramedStaysInsideTheYRange)
{
    // The frame first: setting it later would move the points with it.
    auto* curve = new MFramedSpline;
    curve->setYRange(0.0, 0.9);
    for (const auto& [x, y] : Points{{0, 0}, {1, 1}, {2, 0}})
        curve->addPoint(MPoint(x, y));
    curve->recalculate();
    // Unclamped, the cubic gives about 0.996 at 0.95 and 1 at the knot, so all three samples hit
    // the upper limit of 0.9.
    for (double x : {0.95, 1.0, 1.05})
        EXPECT_EQ(curve->getValue(x), 0.9) << x;
    // Only the result is limited, not the knot: had the point (1, 1) been pulled down to 0.9, this
    // value would differ from the plain spline's.
    EXPECT_DOUBLE_EQ(curve->getValue(0.5), 0.6875);
    EXPECT_EQ(curve->getValue(-0.5), 0.0);
    // The first segment's cubic turns upwards again far to the left: at -3 it is -4.5 + 13.5 = 9,
    // which is cut to the upper limit, while -0.5 gives -0.6875 and is cut to the lower one.
    EXPECT_EQ(curve->getValue(-3.0), 0.9);
    curve->releaseRef();
}

TEST(Spline, ConstrainedKeepsAFlatStepFlat)
{
    auto* curve = new MConstrainedSpline;
    curve->setRange(0.0, 3.0, 0.0, 2.0);
    for (const auto& [x, y] : Points{{0, 0}, {1, 1}, {2, 1}, {3, 2}})
        curve->addPoint(MPoint(x, y));
    curve->recalculate();
    // Each inner knot is checked from the segments on both sides, since a zero slope on one side
    // only would leave a kink.
    for (int32 segment : {0, 1})
        EXPECT_NEAR(constrainedSlope(*curve, segment, 1.0), 0.0, 1e-12);
    for (int32 segment : {1, 2})
        EXPECT_NEAR(constrainedSlope(*curve, segment, 2.0), 0.0, 1e-12);
    // Equal ends with zero slopes at both leave a constant, so the comparison can be exact.
    for (int i = 0; i <= 100; ++i)
        EXPECT_EQ(curve->getValue(1.0 + i / 100.0), 1.0) << i;
    EXPECT_EQ(curve->getValue(-1.0), 0.0);
    EXPECT_EQ(curve->getValue(4.0), 2.0);
    // The knots sit at x = 0, 1, 2, 3, so x doubles as the point index.
    for (double x : {0.0, 1.0, 2.0, 3.0})
        EXPECT_NEAR(curve->getValue(x), curve->getPoint(static_cast<int32>(x))->y, 1e-12);
    curve->releaseRef();
}

TEST(Spline, ConstrainedOnRandomMonotoneDataNeverOvershoots)
{
    std::mt19937 random(57);
    std::uniform_real_distribution<double> step(0.05, 2.0);
    std::uniform_real_distribution<double> rise(0.0, 1.0);
    for (int trial = 0; trial < 40; ++trial)
    {
        Points points;
        double x = 0.0;
        double y = 0.0;
        // Gives 3 to 11 points. Three is the least that has an inner knot, and two would fall back
        // to the line.
        const int n = 3 + trial % 9;
        for (int i = 0; i < n; ++i)
        {
            points.emplace_back(x, y);
            // Steps are at least 0.05, so no two points share an x.
            x += step(random);
            // Flat steps now and then.
            y += (trial + i) % 4 == 0 ? 0.0 : rise(random);
        }
        MConstrainedSpline* curve = makeSpline<MConstrainedSpline>(points);
        curve->fitRangeToPoints();
        curve->recalculate();
        // Lies below the first y of 0, so the first sample always has something to pass.
        double previous = -1.0;
        const double first = points.front().first;
        const double last = points.back().first;
        for (int i = 0; i <= 2000; ++i)
        {
            const double at = first + (last - first) * i / 2000.0;
            const double value = curve->getValue(at);
            EXPECT_GE(value, previous - 1e-12) << trial << " at " << at;
            previous = value;
        }
        // Visits inner knots only. Segment k - 1 ends at point k and segment k starts there, so
        // both cubics must agree on value and slope.
        for (int k = 1; k + 1 < n; ++k)
        {
            const double knot = points[k].first;
            double left[4];
            double right[4];
            ASSERT_TRUE(curve->getCoefficients(k - 1, left));
            ASSERT_TRUE(curve->getCoefficients(k, right));
            const double fromLeft = ((left[0] * knot + left[1]) * knot + left[2]) * knot + left[3];
            const double fromRight = ((right[0] * knot + right[1]) * knot + right[2]) * knot + right[3];
            EXPECT_NEAR(fromLeft, points[k].second, 1e-9) << trial << " " << k;
            EXPECT_NEAR(fromRight, points[k].second, 1e-9) << trial << " " << k;
            const double slopeLeft = constrainedSlope(*curve, k - 1, knot);
            const double slopeRight = constrainedSlope(*curve, k, knot);
            // The tolerance grows with the slope, because short segments can be steep and rounding
            // grows with them.
            EXPECT_NEAR(slopeLeft, slopeRight, 1e-8 * (1.0 + std::fabs(slopeRight))) << trial << " " << k;
            // Exact comparison works here because a flat step adds 0.0 and leaves y unchanged.
            const bool flat =
                points[k].second == points[k - 1].second || points[k].second == points[k + 1].second;
            if (flat)
            {
                EXPECT_NEAR(slopeRight, 0.0, 1e-8) << trial << " " << k;
            }
        }
        curve->releaseRef();
    }
    // A turn is flat, too.
    MConstrainedSpline* turn = makeSpline<MConstrainedSpline>({{0, 0}, {1, 2}, {2, 0.5}, {3, 1}});
    turn->fitRangeToPoints();
    turn->recalculate();
    EXPECT_NEAR(constrainedSlope(*turn, 1, 1.0), 0.0, 1e-9);
    EXPECT_NEAR(constrainedSlope(*turn, 0, 1.0), 0.0, 1e-9);
    EXPECT_NEAR(constrainedSlope(*turn, 2, 2.0), 0.0, 1e-9);
    for (int i = 0; i <= 100; ++i)
        EXPECT_LE(turn->getValue(i / 100.0), 2.0 + 1e-12);
    turn->releaseRef();
}

TEST(Spline, ACloneEvaluatesWithoutRecalculating)
{
    for (bool constrained : {false, true})
    {
        const Points points{{0, 0}, {0.5, 0.8}, {1.5, 0.2}, {3, 1}};
        MSpline* curve = constrained ? makeSpline<MConstrainedSpline>(points) : makeSpline<MSpline>(points);
        curve->setRange(0.0, 3.0, 0.0, 1.0);
        curve->recalculate();
        // No recalculate follows on the copy, so the clone has to carry the computed coefficients
        // along. The store must be a separate one, as each curve is released on its own.
        auto* copy = static_cast<MSpline*>(curve->clone());
        EXPECT_NE(copy->getStore(), curve->getStore());
        for (double x : {-1.0, 0.25, 1.0, 2.0, 2.9, 4.0})
            EXPECT_EQ(copy->getValue(x), curve->getValue(x)) << x;
        copy->releaseRef();
        curve->releaseRef();
    }
}

TEST(Spline, TheStoreChangesOnlyWithThePointCount)
{
    MSpline* curve = makeSpline<MSpline>({{0, 0}, {1, 1}, {2, 0}, {3, 1}});
    curve->recalculate();
    const double* store = curve->getStore();
    // Moving a point keeps the count at four, so recalculate must refill the same store rather
    // than allocate another.
    curve->movePoint(1, MPoint(1.2, 0.5));
    curve->recalculate();
    EXPECT_EQ(curve->getStore(), store);
    EXPECT_EQ(curve->getSegmentCount(), 3);
    curve->addPoint(MPoint(4, 0));
    curve->recalculate();
    EXPECT_EQ(curve->getSegmentCount(), 4);
    // Comparing with the old pointer would prove nothing, because a new allocation may get the
    // same address.
    EXPECT_NE(curve->getStore(), nullptr);
    // Evaluating changed points before recalculate stays inside the store.
    curve->removeAllPoints();
    EXPECT_EQ(curve->getValue(0.5), 0.5);
    curve->addPoint(MPoint(0, 1));
    // The hint names the last of the four earlier segments, while the curve now has a single point
    // and no recalculate. The value itself is left open; it only has to be finite.
    int32 hint = 3;
    EXPECT_TRUE(std::isfinite(curve->calculate(2.0, hint)));
    curve->releaseRef();
}

TEST(Spline, SequentialHintsAgreeWithFreshOnes)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (bool constrained : {false, true})
    {
        MSpline* curve = constrained ? static_cast<MSpline*>(new MConstrainedSpline) : new MSpline;
        for (int i = 0; i <= 50; ++i)
            curve->addPoint(MPoint(i * 0.3, value(random)));
        curve->fitRangeToPoints();
        curve->recalculate();
        // This hint is carried from call to call, while the other starts at 0 each time; a hint
        // may speed up the search but not change the result. The sweep runs from -0.2 to 15.99
        // over knots from 0 to 15, so it also leaves both ends.
        int32 hint = 0;
        for (int i = -20; i < 1600; ++i)
        {
            const double x = i * 0.01;
            int32 fresh = 0;
            EXPECT_NEAR(curve->calculate(x, hint), curve->calculate(x, fresh), 1e-9) << x;
        }
        curve->releaseRef();
    }
}
