/*
 * Checks the periodic curves and the parabola, which are described by two points: the first is the
 * origin and the second sets the amplitude or the factor. The tests set period, width, phase or
 * exponent, call recalculate where derived values are needed, and compare samples with results
 * worked out by hand. Further tests cover degenerate input, such as a zero period or two points at
 * the same x, and creation by class name.
 */
#include "model/curves/mwaveinterpolator.h"

#include "base/object/fclass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{

// Leaves recalculate to the caller, so that period and shape can be set first. The caller releases
// the curve.
template <typename Curve>
Curve* makeWave(double x0, double y0, double x1, double y1)
{
    auto* curve = new Curve;
    curve->addPoint(MPoint(x0, y0));
    curve->addPoint(MPoint(x1, y1));
    return curve;
}

} // namespace

TEST(WaveInterpolator, SineUsesTheShortTwoPi)
{
    auto* sine = makeWave<MSineInterpolator>(0, 0, 1, 0.5);
    sine->setPeriod(4.0);
    sine->recalculate();
    EXPECT_EQ(sine->getAmplitude(), 0.5);
    // The comparison is exact, so the constant's digits and the order of dividing and multiplying
    // both matter.
    EXPECT_EQ(sine->getValue(1.0), 0.5 * std::sin(1.0 / 4.0 * 6.283185307));
    EXPECT_NEAR(sine->getValue(1.0), 0.5, 1e-12);
    EXPECT_NEAR(sine->getValue(2.0), 0.0, 1e-9);
    // Half a period with the short constant is sin(3.1415926535), about 9e-11, so the value is
    // near 4.5e-11. That passes the 1e-9 check above but differs from the result with the full pi.
    EXPECT_NE(sine->getValue(2.0), 0.5 * std::sin(M_PI));
    sine->releaseRef();

    auto* empty = new MSineInterpolator;
    EXPECT_EQ(empty->getValue(0.3), 0.0);
    empty->releaseRef();
}

TEST(WaveInterpolator, PeriodRules)
{
    // A zero period becomes 80 at recalculate, with two points only.
    auto* zero = makeWave<MSquareInterpolator>(0, 0, 1, 1);
    // Scaling is the way to reach zero here, since setPeriod refuses it. Evaluating in that state
    // must give 0 instead of dividing by the period.
    zero->scalePeriod(0.0);
    EXPECT_EQ(zero->getValue(0.1), 0.0);
    zero->recalculate();
    EXPECT_EQ(zero->getPeriod(), 80.0);
    zero->releaseRef();
    auto* single = new MSineInterpolator;
    single->addPoint(MPoint(0, 1));
    single->scalePeriod(0.0);
    single->recalculate();
    EXPECT_EQ(single->getPeriod(), 0.0);
    single->releaseRef();

    for (bool triangle : {false, true})
    {
        // The two classes are siblings, so the conditional needs one branch cast to their common
        // base.
        MWaveInterpolator* wave =
            triangle ? static_cast<MWaveInterpolator*>(makeWave<MTriangleInterpolator>(0, 0, 1, 1))
                     : makeWave<MSineInterpolator>(0, 0, 1, 1);
        // The period comes before the phase because setting a period rescales the phase already
        // there.
        wave->setPeriod(4.0);
        wave->shiftPhase(1.0);
        for (double refused : {0.0, -3.0})
        {
            wave->setPeriod(refused);
            EXPECT_EQ(wave->getPeriod(), 4.0);
            EXPECT_EQ(wave->getPhase(), 1.0);
        }
        // The phase keeps its share of the period, here a quarter: 1 of 4 becomes 0.5 of 2, and
        // scaling by 3 then gives 1.5 of 6.
        wave->setPeriod(2.0);
        EXPECT_EQ(wave->getPeriod(), 2.0);
        EXPECT_EQ(wave->getPhase(), 0.5);
        wave->scalePeriod(3.0);
        EXPECT_EQ(wave->getPeriod(), 6.0);
        EXPECT_EQ(wave->getPhase(), 1.5);
        wave->releaseRef();
    }
}

TEST(WaveInterpolator, ShapesInATable)
{
    struct Case
    {
        const char* name;
        // Each call builds a new curve, which the loop below releases.
        std::function<MInterpolator*()> make;
        std::vector<std::pair<double, double>> values;
    };
    const std::vector<Case> cases = {
        {"triangle",
         []
         {
             auto* t = makeWave<MTriangleInterpolator>(0, 0, 1, 1);
             t->setPeriod(10.0);
             return t;
         },
         {{2.5, 0.5}, {5.0, 1.0}, {7.5, 0.5}, {12.5, 0.5}, {-2.5, 0.5}, {0.0, 0.0}, {10.0, 0.0}}},
        {"triangle of width 0",
         []
         {
             auto* t = makeWave<MTriangleInterpolator>(0, 0, 1, 2);
             t->setPeriod(10.0);
             // With no rising part the shape is a falling ramp, 2(1 - x / 10), so 2.5 gives 1.5.
             // The start of the period is the exception: x = 0 gives 0, not 2.
             t->setWidth(0.0);
             return t;
         },
         {{2.5, 1.5}, {5.0, 1.0}, {7.5, 0.5}, {12.5, 1.5}, {0.0, 0.0}}},
        {"square",
         []
         {
             auto* s = makeWave<MSquareInterpolator>(0, 0, 1, 1);
             s->setPeriod(1.0);
             // The first quarter of each period is high: 1.1 is 0.1 into its period and gives 1,
             // 1.3 is 0.3 into it and gives -1. The negative samples flip the sign of their
             // positive counterparts rather than repeat the period: 0.5 gives -1, so -0.5 gives 1.
             s->setWidth(0.25);
             return s;
         },
         {{0.1, 1.0}, {0.5, -1.0}, {-0.1, -1.0}, {-0.5, 1.0}, {1.1, 1.0}, {1.3, -1.0}}},
        {"square with a phase",
         []
         {
             auto* s = makeWave<MSquareInterpolator>(2, 0, 3, 0.5);
             s->setPeriod(2.0);
             // The phase is half the period, so high and low swap: 2.1, just after the origin at x
             // = 2, is low, and 3.1 is high.
             s->shiftPhase(1.0);
             s->recalculate();
             return s;
         },
         {{2.1, -0.5}, {3.1, 0.5}}},
        {"parabola",
         []
         {
             auto* p = makeWave<MParabolaInterpolator>(0, 0, 2, 4);
             p->recalculate();
             return p;
         },
         {{3.0, 9.0}, {-1.0, 1.0}, {0.0, 0.0}, {2.0, 4.0}}},
    };
    for (const Case& c : cases)
    {
        MInterpolator* curve = c.make();
        // Some entries have already recalculated in make, so a second call must not change the
        // result.
        curve->recalculate();
        for (const auto& [x, y] : c.values)
        {
            EXPECT_NEAR(curve->getValue(x), y, 1e-12) << c.name << " at " << x;
            int32 hint = 0;
            EXPECT_EQ(curve->calculate(x, hint), curve->getValue(x)) << c.name;
        }
        curve->releaseRef();
    }
}

TEST(WaveInterpolator, ParabolaFactorAndShape)
{
    auto* parabola = makeWave<MParabolaInterpolator>(0, 0, 2, 4);
    parabola->recalculate();
    EXPECT_EQ(parabola->getFactor(), 1.0);
    EXPECT_EQ(parabola->getExponent(), 2.0);
    // No recalculate follows: changing the shape or exponent must update the factor at once, so
    // that the curve still passes through (2, 4). The factor is 4 / 2^exponent, which gives 4 /
    // sqrt(2) for 0.5 and 4 / 8 = 0.5 for 3.
    parabola->setRootShape(true);
    EXPECT_EQ(parabola->getExponent(), 0.5);
    EXPECT_DOUBLE_EQ(parabola->getFactor(), 4.0 / std::sqrt(2.0));
    EXPECT_NEAR(parabola->getValue(2.0), 4.0, 1e-12);
    parabola->setRootShape(false);
    EXPECT_EQ(parabola->getExponent(), 2.0);
    parabola->setExponent(3.0);
    EXPECT_DOUBLE_EQ(parabola->getFactor(), 0.5);
    parabola->releaseRef();

    // Appended out of x order the curve opens downwards.
    auto* reversed = new MParabolaInterpolator;
    reversed->appendPoint(MPoint(2, 0));
    reversed->appendPoint(MPoint(0, 4));
    reversed->recalculate();
    // The size is 4 / 2² = 1, and the sign is negative because the second point lies left of the
    // first.
    EXPECT_EQ(reversed->getFactor(), -1.0);
    EXPECT_EQ(reversed->getExponent(), 2.0);
    reversed->releaseRef();

    auto* single = new MParabolaInterpolator;
    single->addPoint(MPoint(1, 1));
    single->recalculate();
    EXPECT_EQ(single->getFactor(), 1.0);
    // With one point the factor falls back to 1 and the value is (3 - 1)² = 4; the point's y of 1
    // is not added.
    EXPECT_EQ(single->getValue(3.0), 4.0);
    single->releaseRef();

    auto* same = new MParabolaInterpolator;
    same->appendPoint(MPoint(1, 0));
    same->appendPoint(MPoint(1, 4));
    same->recalculate();
    // Equal x values leave no distance to divide by, so the factor becomes 0 instead of infinite.
    EXPECT_EQ(same->getFactor(), 0.0);
    same->releaseRef();
}

TEST(WaveInterpolator, RegisteredUnderTheirNames)
{
    for (const char* name :
         {"MSineInterpolator", "MTriangleInterpolator", "MSquareInterpolator", "MParabolaInterpolator"})
    {
        FClass* record = FClassRegistry::instance()->find(name);
        ASSERT_NE(record, nullptr) << name;
        CmObject* object = record->createInstance();
        ASSERT_NE(object, nullptr) << name;
        EXPECT_TRUE(object->isA("MInterpolator"));
        object->releaseRef();
    }
    // The common base is registered, so find returns a record, but it cannot be instantiated and
    // createInstance gives null.
    EXPECT_EQ(FClassRegistry::instance()->find("MWaveInterpolator")->createInstance(), nullptr);
    EXPECT_TRUE(MSquareInterpolator().isA("MWaveInterpolator"));
}
