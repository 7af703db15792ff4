/*
 * Checks the interpolation curve classes through their public calls: editing sorted points,
 * rescaling ranges, evaluating, announcing changes, comparing, creating by class name, and storing
 * in attribute and binary form. Small helpers build a curve from x/y pairs and turn a curve back
 * into pairs, so a test can compare a whole curve in one expectation. Curves are reference counted
 * and held by a smart pointer that gives the reference back when the test ends. Tests that
 * evaluate a curve add its points first, then recalculate, then ask for values, because the power
 * kinds derive their exponent during recalculation.
 */
#include "model/curves/minterpolator.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/object/fclass.h"
#include "base/streams/fmemorystream.h"
#include "gui/graphics/urect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace
{

using Points = std::vector<std::pair<double, double>>;

// The comparison of these pairs is exact, without tolerance. A curve holding NaN therefore never
// compares equal, not even to its own copy.
Points pointsOf(const MInterpolator& curve)
{
    Points result;
    for (int32 i = 0; i < curve.countPoints(); ++i)
        result.emplace_back(curve.getPoint(i)->x, curve.getPoint(i)->y);
    return result;
}

// Points go in through addPoint, so they end up sorted and a repeated x is silently dropped. The
// curve is not recalculated here, and the caller receives the reference and must release it.
template <typename Curve>
Curve* make(const Points& points)
{
    auto* curve = new Curve;
    for (const auto& [x, y] : points)
        curve->addPoint(MPoint(x, y));
    return curve;
}

// Counts change notices sent to its dependents.
class ChangeCounter : public CmObject
{
public:
    // Stores the codes instead of a bare count, so one comparison checks both how many notices
    // came and what they carried.
    void update(CmObject* /*sender*/, int32 code) override { codes.push_back(code); }
    std::vector<int32> codes;
};

// Lets unique_ptr hand back a reference instead of deleting, since other holders may still share
// the object.
struct Release
{
    void operator()(CmObject* object) const { object->releaseRef(); }
};
template <typename T>
using Owned = std::unique_ptr<T, Release>;

} // namespace

TEST(Interpolator, AddPointKeepsAscendingXAndRefusesAnXTwice)
{
    Owned<MLinearInterpolator> curve(new MLinearInterpolator);
    EXPECT_EQ(curve->addPoint(MPoint(0.5, 1.0)), 0);
    EXPECT_EQ(curve->addPoint(MPoint(0.2, 2.0)), 0);
    EXPECT_EQ(curve->addPoint(MPoint(0.9, 3.0)), 2);
    EXPECT_EQ(curve->addPoint(MPoint(0.7, 4.0)), 2);
    EXPECT_EQ(curve->addPoint(MPoint(0.5, 9.0)), -1);
    EXPECT_EQ(pointsOf(*curve), (Points{{0.2, 2.0}, {0.5, 1.0}, {0.7, 4.0}, {0.9, 3.0}}));
}

TEST(Interpolator, OperationsStoreCopiesOfTheirPoints)
{
    Owned<MLinearInterpolator> curve(new MLinearInterpolator);
    MPoint point(0.5, 1.0);
    curve->addPoint(point);
    curve->appendPoint(MPoint(0.8, 1.0));
    point.x = 0.9;
    EXPECT_NE(curve->getPoint(0), &point);
    EXPECT_EQ(curve->getPoint(0)->x, 0.5);

    // Moving the point at 0.8 to x 0.1 puts it in front of the one at 0.5, so the returned index
    // is 0 although index 1 was moved. Changing target afterwards must not reach the curve.
    MPoint target(0.1, 5.0);
    EXPECT_EQ(curve->movePoint(1, target), 0);
    EXPECT_NE(curve->getPoint(0), &target);
    target.y = 7.0;
    EXPECT_EQ(curve->getPoint(0)->y, 5.0);

    // A clone has points of its own.
    Owned<MInterpolator> copy(static_cast<MInterpolator*>(curve->clone()));
    EXPECT_NE(copy->getPoint(0), curve->getPoint(0));
    EXPECT_EQ(pointsOf(*copy), pointsOf(*curve));
}

TEST(Interpolator, MovingOntoAnotherPointsXChangesNothing)
{
    Owned<MLinearInterpolator> curve(make<MLinearInterpolator>({{0.0, 0.0}, {0.5, 1.0}, {1.0, 2.0}}));
    const Points before = pointsOf(*curve);
    // The x 1.0 already belongs to the last point. For such a collision the test only asks for a
    // negative result, while an index or x that matches no point must give exactly -1.
    EXPECT_LT(curve->movePoint(1, MPoint(1.0, 5.0)), 0);
    EXPECT_EQ(pointsOf(*curve), before);
    EXPECT_LT(curve->movePointAt(0.5, MPoint(0.0, 5.0)), 0);
    EXPECT_EQ(pointsOf(*curve), before);
    EXPECT_EQ(curve->movePoint(7, MPoint(0.3, 5.0)), -1);
    EXPECT_EQ(curve->movePointAt(0.25, MPoint(0.3, 5.0)), -1);
    EXPECT_EQ(pointsOf(*curve), before);

    // Moves that succeed re-sort.
    EXPECT_EQ(curve->movePointAt(0.5, MPoint(1.5, 5.0)), 2);
    // The point to replace is matched on y as well as x. The call after this one names x 1.0 with
    // y 9.0, but the stored point there has y 2.0, so nothing is replaced even though x 0.3 is
    // free.
    EXPECT_EQ(curve->replacePoint(MPoint(1.5, 5.0), MPoint(0.25, 3.0)), 1);
    EXPECT_EQ(curve->replacePoint(MPoint(1.0, 9.0), MPoint(0.3, 3.0)), -1);
    EXPECT_EQ(pointsOf(*curve), (Points{{0.0, 0.0}, {0.25, 3.0}, {1.0, 2.0}}));
}

// A new range rescales the points so they keep their relative place: x 0.25 in 0..1 becomes 25 in
// 0..100. The setters return whether anything changed, so repeating the same range gives false,
// just as a zero-width range does.
TEST(Interpolator, RangesMoveThePointsAndRefuseZeroWidth)
{
    Owned<MLinearInterpolator> curve(make<MLinearInterpolator>({{0.25, 0.5}, {1.0, 1.0}}));
    EXPECT_TRUE(curve->setXRange(0.0, 100.0));
    EXPECT_EQ(pointsOf(*curve), (Points{{25.0, 0.5}, {100.0, 1.0}}));
    EXPECT_FALSE(curve->setXRange(0.0, 100.0));
    EXPECT_FALSE(curve->setXRange(5.0, 5.0));
    EXPECT_EQ(curve->getXMin(), 0.0);
    EXPECT_EQ(curve->getXMax(), 100.0);
    EXPECT_EQ(pointsOf(*curve), (Points{{25.0, 0.5}, {100.0, 1.0}}));

    EXPECT_TRUE(curve->setYLength(2.0));
    EXPECT_EQ(pointsOf(*curve), (Points{{25.0, 1.0}, {100.0, 2.0}}));
    Owned<MStepInterpolator> other(new MStepInterpolator);
    EXPECT_TRUE(other->setRangeFrom(*curve));
    EXPECT_EQ(other->getXMax(), 100.0);
    EXPECT_EQ(other->getYMax(), 2.0);
    EXPECT_FALSE(other->setRangeFrom(*curve));

    // Mirroring reflects within the range, not about zero: with y in 0..2, 2.0 becomes 0.0 and 1.0
    // stays. Mirroring x turns 25 and 100 into 75 and 0, which also reverses the point order to
    // keep x ascending.
    curve->mirrorY();
    EXPECT_EQ(pointsOf(*curve), (Points{{25.0, 1.0}, {100.0, 0.0}}));
    curve->mirrorX();
    EXPECT_EQ(pointsOf(*curve), (Points{{0.0, 0.0}, {75.0, 1.0}}));
    EXPECT_TRUE(curve->isRising());
    curve->fitRangeToPoints();
    EXPECT_EQ(curve->getXMax(), 75.0);
}

TEST(Interpolator, BasicKindsEvaluate)
{
    struct Case
    {
        const char* name;
        // A factory rather than a ready curve, so each curve is made and released within its own
        // pass of the loop.
        std::function<MInterpolator*()> make;
        double x;
        double expected;
    };
    // The linear kind continues its end segments beyond the points: from (0, 0) and (1, 10), x 2
    // gives 20 and x -1 gives -10. With a single point there is no slope, so its y holds
    // everywhere. The step kind holds the y of the point to the left, and before the first point
    // it uses the first y. Both give 0 when empty.
    const std::vector<Case> cases = {
        {"linear extended",
         [] {
             return make<MLinearInterpolator>({{0, 0}, {1, 10}});
         },
         2.0, 20.0},
        {"linear before",
         [] {
             return make<MLinearInterpolator>({{0, 0}, {1, 10}});
         },
         -1.0, -10.0},
        {"linear inside",
         [] {
             return make<MLinearInterpolator>({{0, 0}, {1, 10}, {3, 0}});
         },
         2.0, 5.0},
        {"linear one point",
         [] {
             return make<MLinearInterpolator>({{3, 7}});
         },
         -100.0, 7.0},
        {"linear one point far",
         [] {
             return make<MLinearInterpolator>({{3, 7}});
         },
         1e9, 7.0},
        {"linear empty", [] { return make<MLinearInterpolator>({}); }, 0.5, 0.0},
        {"step before",
         [] {
             return make<MStepInterpolator>({{0, 1}, {1, 2}});
         },
         -5.0, 1.0},
        {"step inside",
         [] {
             return make<MStepInterpolator>({{0, 1}, {1, 2}});
         },
         0.5, 1.0},
        {"step behind",
         [] {
             return make<MStepInterpolator>({{0, 1}, {1, 2}});
         },
         1.5, 2.0},
        {"step empty", [] { return make<MStepInterpolator>({}); }, 0.5, 0.0},
        {"constant", [] { return new MConstantInterpolator(4.5); }, 99.0, 4.5},
    };
    for (const Case& c : cases)
    {
        Owned<MInterpolator> curve(c.make());
        curve->recalculate();
        EXPECT_DOUBLE_EQ(curve->getValue(c.x), c.expected) << c.name;
        // The hint is passed by reference as a search cursor. Starting it at 0 has to work even
        // for a curve with no points.
        int32 hint = 0;
        EXPECT_DOUBLE_EQ(curve->calculate(c.x, hint), c.expected) << c.name << " with a hint";
    }
}

TEST(Interpolator, SequentialEvaluationAgreesWithFreshHints)
{
    Owned<MLinearInterpolator> curve(new MLinearInterpolator);
    for (int i = 0; i <= 20; ++i)
        curve->addPoint(MPoint(i * 0.5, std::sin(i * 0.7)));
    curve->recalculate();
    // Declared outside the loop on purpose: it carries the position from one x to the next, which
    // is what the test compares against a search started afresh.
    int32 hint = 0;
    // Forward, then backward, then jumping: the cursor never changes a value.
    std::vector<double> xs;
    // Covers -0.9 to 10.8 while the points span 0 to 10, so the cursor also runs off both ends and
    // comes back.
    for (int i = -10; i <= 120; ++i)
        xs.push_back(i * 0.09);
    for (int i = 120; i >= -10; --i)
        xs.push_back(i * 0.09);
    for (int i = 0; i < 50; ++i)
        xs.push_back(std::fmod(i * 3.7, 11.0) - 0.5);
    for (double x : xs)
    {
        int32 fresh = 0;
        // At a knot either neighbouring segment may answer.
        EXPECT_NEAR(curve->calculate(x, hint), curve->calculate(x, fresh), 1e-12) << x;
    }
}

TEST(Interpolator, PowerKindsTakeTheirExponentFromTheShapePoint)
{
    struct Case
    {
        const char* name;
        bool equalPower;
        Points points;
        double exponent;
        std::vector<std::pair<double, double>> values;
    };
    // The exponent e solves 0.5^e = 0.25 for the rising case, giving 2, and x 2.0 past the end is
    // held at 1.0. Falling curves use the distance from the right end, so 0.5 again gives 0.25. A
    // shape point with x at either edge or y at zero yields no usable logarithm ratio, and the
    // exponent falls back to 1, a straight line. The equal power kind keeps 0.5 whatever the shape
    // point's y, so x 0.25 gives 0.5.
    const std::vector<Case> cases = {
        {"rising",
         false,
         {{0, 0}, {0.5, 0.25}, {1, 1}},
         2.0,
         {{0.5, 0.25}, {0.0, 0.0}, {1.0, 1.0}, {2.0, 1.0}}},
        {"falling", false, {{0, 1}, {0.5, 0.25}, {1, 0}}, 2.0, {{0.0, 1.0}, {1.0, 0.0}, {0.5, 0.25}}},
        {"shape point on the edge", false, {{0, 0}, {0.0, 0.25}, {1, 1}}, 1.0, {{0.5, 0.5}}},
        {"shape point at the top", false, {{0, 0}, {1.0, 0.5}, {1, 1}}, 1.0, {{0.25, 0.25}}},
        {"shape point at zero", false, {{0, 0}, {0.5, 0.0}, {1, 1}}, 1.0, {{0.25, 0.25}}},
        {"equal power", true, {{0, 0}, {0.5, 0.9}, {1, 1}}, 0.5, {{0.25, 0.5}, {1.0, 1.0}}},
    };
    for (const Case& c : cases)
    {
        Owned<MPowerInterpolator> curve(c.equalPower ? new MEqualPowerInterpolator : new MPowerInterpolator);
        // appendPoint: the edge cases need points the sorted insertion refuses.
        for (const auto& [x, y] : c.points)
            curve->appendPoint(MPoint(x, y));
        curve->recalculate();
        EXPECT_NEAR(curve->getExponent(), c.exponent, 1e-12) << c.name;
        for (const auto& [x, y] : c.values)
            EXPECT_NEAR(curve->getValue(x), y, 1e-12) << c.name << " at " << x;
    }
    Owned<MEqualPowerInterpolator> equal(make<MEqualPowerInterpolator>({{0, 0}, {0.5, 0.1}, {1, 1}}));
    equal->recalculate();
    // Recalculating overwrites the given shape point y of 0.1 with the value on the curve, the
    // square root of 0.5.
    EXPECT_NEAR(equal->getPoint(1)->y, 0.70710678118654752, 1e-15);

    // Until three points were recalculated the exponent is 0: YMax everywhere.
    Owned<MPowerInterpolator> fresh(make<MPowerInterpolator>({{0, 0}, {1, 1}}));
    ChangeCounter counter;
    fresh->addDependent(&counter);
    fresh->recalculate();
    // With only two points, recalculating a power curve sends no notice, unlike the linear curve
    // in the next test.
    EXPECT_TRUE(counter.codes.empty());
    EXPECT_EQ(fresh->getValue(0.3), 1.0);
    fresh->removeDependent(&counter);
}

TEST(Interpolator, RecalculateAnnouncesAChange)
{
    Owned<MLinearInterpolator> curve(make<MLinearInterpolator>({{0, 0}, {1, 1}}));
    ChangeCounter counter;
    curve->addDependent(&counter);
    // The dependent was added after the points, so the single code 1 can only come from this call.
    curve->recalculate();
    EXPECT_EQ(counter.codes, (std::vector<int32>{1}));
    curve->removeDependent(&counter);
}

TEST(Interpolator, EqualityNeedsTheExactClass)
{
    const Points points{{0, 0}, {0.5, 0.3}, {1, 1}};
    Owned<MLinearInterpolator> linear(make<MLinearInterpolator>(points));
    Owned<MStepInterpolator> step(make<MStepInterpolator>(points));
    // Equality allows a tiny difference in the coordinates: 1e-12 passes, while 0.31 against 0.3
    // does not.
    Owned<MLinearInterpolator> same(make<MLinearInterpolator>({{0, 0}, {0.5, 0.3 + 1e-12}, {1, 1}}));
    Owned<MLinearInterpolator> other(make<MLinearInterpolator>({{0, 0}, {0.5, 0.31}, {1, 1}}));
    Owned<MPowerInterpolator> power(make<MPowerInterpolator>(points));
    Owned<MEqualPowerInterpolator> equalPower(make<MEqualPowerInterpolator>(points));
    EXPECT_FALSE(linear->isEqual(step.get()));
    EXPECT_FALSE(step->isEqual(linear.get()));
    // The equal power class derives from the power class, so an isA check would accept this pair;
    // the classes have to match exactly.
    EXPECT_FALSE(power->isEqual(equalPower.get()));
    EXPECT_TRUE(linear->isEqual(same.get()));
    EXPECT_FALSE(linear->isEqual(other.get()));
}

TEST(Interpolator, RegisteredClassesMakeDefaultObjects)
{
    for (const char* name : {"MPoint", "MConstantInterpolator", "MLinearInterpolator", "MStepInterpolator",
                             "MPowerInterpolator", "MEqualPowerInterpolator"})
    {
        FClass* record = FClassRegistry::instance()->find(name);
        ASSERT_NE(record, nullptr) << name;
        Owned<CmObject> object(record->createInstance());
        ASSERT_NE(object, nullptr) << name;
        EXPECT_STREQ(object->className(), name);
    }
    EXPECT_TRUE(MEqualPowerInterpolator().isA("MPowerInterpolator"));
    EXPECT_TRUE(MStepInterpolator().isA("MInterpolator"));
    // The base class is registered and can be found by name, but it has no default object to
    // create, so the result is null.
    EXPECT_EQ(FClassRegistry::instance()->find("MInterpolator")->createInstance(), nullptr);

    const MPoint fromScreen(UPoint(3, -4));
    EXPECT_EQ(fromScreen.x, 3.0);
    EXPECT_EQ(fromScreen.y, -4.0);
}

namespace
{

// A linear curve that counts its recalculations.
class CountingCurve : public MLinearInterpolator
{
public:
    void recalculate() override
    {
        // Counts the call, then runs the real recalculation so the curve still behaves like its
        // base.
        ++recalculations;
        MLinearInterpolator::recalculate();
    }
    int recalculations = 0;
};

} // namespace

TEST(Interpolator, AttributeFormRestoresWithoutRecalculating)
{
    Owned<MLinearInterpolator> curve(make<MLinearInterpolator>({{0, 0}, {0.5, 0.25}, {2, 1}}));
    // The bounds checked after restoring, YMin -1, YMax 3 and XMax 4, differ from the default
    // 0..1, so a restore that skipped them would be noticed.
    curve->setYRange(-1.0, 3.0);
    curve->setXRange(0.0, 4.0);
    FAttributes list;
    ASSERT_TRUE(curve->storeAttributes(list));
    // Checks the key names themselves. A round trip alone would still pass if storing and
    // restoring were renamed together, but lists already stored would no longer be read.
    EXPECT_EQ(list.getFloatValue("XMax"), 4.0);
    EXPECT_EQ(list.getFloatValue("YMin"), -1.0);

    Owned<CountingCurve> back(new CountingCurve);
    ASSERT_TRUE(back->restoreAttributes(list));
    // Restoring from attributes leaves the recalculation out, whereas readBinary runs it once by
    // itself.
    EXPECT_EQ(back->recalculations, 0);
    EXPECT_EQ(pointsOf(*back), pointsOf(*curve));
    EXPECT_EQ(back->getXMax(), 4.0);
    EXPECT_EQ(back->getYMin(), -1.0);
    EXPECT_EQ(back->getYMax(), 3.0);

    // Hand-made: the sub-lists hold "X" and "Y"; out of order and repeated
    // x values are sorted and the later duplicate dropped; missing range keys
    // leave the defaults.
    FAttributes made;
    const Points stored{{0.75, 1.0}, {0.25, 0.5}, {0.75, 0.0}, {0.5, 0.2}};
    for (const auto& [x, y] : stored)
    {
        auto* item = new FAttributes;
        item->setFloat("X", x);
        item->setFloat("Y", y);
        made.queueObject("Points", item);
    }
    Owned<MLinearInterpolator> tidy(new MLinearInterpolator);
    ASSERT_TRUE(tidy->restoreAttributes(made));
    EXPECT_EQ(pointsOf(*tidy), (Points{{0.25, 0.5}, {0.5, 0.2}, {0.75, 1.0}}));
    EXPECT_EQ(tidy->getXMax(), 1.0);

    // A value that is not finite refuses the curve.
    FAttributes bad;
    // The list holds no points at all, so the bad range value alone is enough for the refusal.
    bad.setFloat("XMax", INFINITY);
    Owned<MLinearInterpolator> refused(new MLinearInterpolator);
    EXPECT_FALSE(refused->restoreAttributes(bad));
}

namespace
{

// Writes the count exactly as given, without comparing it to the number of values, so a case can
// claim more points than follow. The layout is the count, then an x and a y per point, then four
// range values. The stream is rewound for reading, and the caller releases it.
FMemoryStream* writeRaw(const std::vector<double>& values, int32 count)
{
    auto* stream = new FMemoryStream;
    stream->writeInt32(count);
    for (double v : values)
        stream->writeDouble(v);
    stream->rewind();
    return stream;
}

} // namespace

TEST(Interpolator, BinaryFormRestoresPointsAndRangesAndRecalculates)
{
    Owned<CountingCurve> curve(new CountingCurve);
    curve->addPoint(MPoint(0.0, 0.0));
    curve->addPoint(MPoint(1.0, 0.5));
    curve->addPoint(MPoint(3.0, 2.0));
    curve->setXRange(0.0, 3.0);
    curve->setYRange(0.0, 2.0);
    FMemoryStream stream;
    {
        FNewArchive archive(&stream, true);
        ASSERT_TRUE(curve->writeBinary(archive));
    }
    stream.rewind();
    Owned<CountingCurve> back(new CountingCurve);
    // Reading has to replace what the curve already holds; if it appended, this point would show
    // up in the comparison below.
    back->addPoint(MPoint(9.0, 9.0));
    {
        FNewArchive archive(&stream, false);
        ASSERT_TRUE(back->readBinary(archive));
    }
    EXPECT_EQ(back->recalculations, 1);
    EXPECT_EQ(pointsOf(*back), pointsOf(*curve));
    EXPECT_EQ(back->getXMax(), 3.0);
    EXPECT_EQ(back->getYMax(), 2.0);

    struct Case
    {
        const char* name;
        int32 count;
        std::vector<double> values;
        bool result;
        Points points;
    };
    // The first point with a given x wins, so (0.5, 1) stays and (0.5, 2) goes. Reads that fail
    // keep the points read so far, in stored order: with the count of 1000000 the curve is left
    // with 0.5 before 0.25, unsorted. A count of -5 reads no points, and the four values that
    // follow are taken as the ranges.
    const std::vector<Case> cases = {
        {"unsorted with a repeated x", 3, {0.5, 1, 0.5, 2, 0.25, 3, 0, 1, 0, 1}, true, {{0.25, 3}, {0.5, 1}}},
        {"count beyond the data", 1000000, {0.5, 1, 0.25, 3}, false, {{0.5, 1}, {0.25, 3}}},
        {"ranges cut short", 1, {0.5, 1, 0, 1}, false, {{0.5, 1}}},
        {"not finite", 1, {NAN, 1, 0, 1, 0, 1}, false, {{NAN, 1}}},
        {"negative count", -5, {0, 2, 0, 1}, true, {}},
    };
    for (const Case& c : cases)
    {
        Owned<FMemoryStream> raw(writeRaw(c.values, c.count));
        Owned<CountingCurve> read(new CountingCurve);
        FNewArchive archive(raw.get(), false);
        EXPECT_EQ(read->readBinary(archive), c.result) << c.name;
        const Points got = pointsOf(*read);
        ASSERT_EQ(got.size(), c.points.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
        {
            // NaN is unequal to itself, so for that point only the number of points is checked.
            if (!std::isnan(c.points[i].first))
            {
                EXPECT_EQ(got[i], c.points[i]) << c.name;
            }
        }
        // A failed read must return before recalculating, so dependents are not told of a
        // half-read curve.
        EXPECT_EQ(read->recalculations, c.result ? 1 : 0) << c.name;
    }
}
