// Fades: the parked curve across length 0, the stored and built-in default
// curves, curve replacement, and both archive forms by class version.

#include "audio/events/mfade.h"

#include "audio/events/maudioevent.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "eventtesting.h"
#include "model/curves/minterpolator.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace EventTesting;

namespace
{

// A fade-in that writes what a version-1 fade held: the curve, a 64-bit
// count and a record of that many bytes.
class OldRecordFadeIn : public MFadeIn
{
    CM_DECLARE_CLASS(OldRecordFadeIn, MFadeIn)

    OldRecordFadeIn() = default;
    OldRecordFadeIn(const OldRecordFadeIn&) = default;

    bool writeBinary(FArchive& archive) override
    {
        FStream* stream = archive.getStream();
        if (!archive.writeObject(getCurve()) || !stream->writeInt64(count)) return false;
        for (int64 i = 0; i < written; ++i)
            if (!stream->writeInt8(0x5a)) return false;
        return stream->writeDouble(0.25);
    }

    int64 count = 0;
    int64 written = 0;
};

CM_IMPLEMENT_CLASS(OldRecordFadeIn, MFadeIn, 3);

// The groups of stored fade defaults, empty for the test and afterwards.
class FadeDefaults : public ::testing::Test
{
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        FDefaultPool::instance()->removeDefaults("Fade In Settings");
        FDefaultPool::instance()->removeDefaults("Fade Out Settings");
    }
};

MLinearInterpolator* curveOf(std::vector<std::pair<double, double>> points, double xMax)
{
    auto* curve = new MLinearInterpolator;
    for (const auto& [x, y] : points)
        curve->addPoint(MPoint(x, y));
    curve->setXRange(0.0, xMax);
    curve->recalculate();
    return curve;
}

std::vector<std::pair<double, double>> pointsOf(const MInterpolator* curve)
{
    std::vector<std::pair<double, double>> points;
    for (int32 i = 0; curve && i < curve->countPoints(); ++i)
        points.emplace_back(curve->getPoint(i)->x, curve->getPoint(i)->y);
    return points;
}

} // namespace

TEST_F(FadeDefaults, LengthZeroParksTheCurveAndALaterLengthStretchesItBack)
{
    auto* fade = new MFadeIn(curveOf({{0.0, 0.0}, {0.25, 0.8}, {1.0, 1.0}}, 1.0));
    MInterpolator* shaped = fade->getCurve();

    fade->setLength(0.0);
    EXPECT_EQ(fade->getCurve(), nullptr);
    EXPECT_EQ(fade->getParkedCurve(), shaped);
    EXPECT_EQ(fade->getLength(), 0.0);

    fade->setLength(2.0);
    EXPECT_EQ(fade->getCurve(), shaped);
    EXPECT_EQ(fade->getParkedCurve(), nullptr);
    EXPECT_EQ(fade->getLength(), 2.0);
    const std::vector<std::pair<double, double>> stretched = {{0.0, 0.0}, {0.5, 0.8}, {2.0, 1.0}};
    EXPECT_EQ(pointsOf(fade->getCurve()), stretched);
    fade->releaseRef();
}

TEST_F(FadeDefaults, WithoutAStoredCurveNewFadesAreStraightLines)
{
    auto* in = new MFadeIn;
    auto* out = new MFadeOut;
    in->setLength(2.0);
    out->setLength(3.0);
    ASSERT_NE(in->getCurve(), nullptr);
    ASSERT_NE(out->getCurve(), nullptr);
    EXPECT_STREQ(in->getCurve()->className(), "MLinearInterpolator");
    const std::vector<std::pair<double, double>> rising = {{0.0, 0.0}, {2.0, 1.0}};
    const std::vector<std::pair<double, double>> falling = {{0.0, 1.0}, {3.0, 0.0}};
    EXPECT_EQ(pointsOf(in->getCurve()), rising);
    EXPECT_EQ(pointsOf(out->getCurve()), falling);
    EXPECT_DOUBLE_EQ(in->getCurve()->calculate(0.5), 0.25);
    EXPECT_EQ(MFade::getDefaultLength(true), 0.0);
    in->releaseRef();
    out->releaseRef();
}

TEST_F(FadeDefaults, AStoredDefaultCurveShapesNewFadesOfItsKindOnly)
{
    MLinearInterpolator* stored = curveOf({{0.0, 0.0}, {0.5, 0.9}, {1.0, 1.0}}, 1.0);
    ASSERT_TRUE(MFade::setDefaultCurve(true, stored));
    ASSERT_TRUE(MFade::setDefaultLength(true, 0.125));
    stored->releaseRef();

    auto* in = new MFadeIn;
    auto* out = new MFadeOut;
    in->setLength(4.0);
    out->setLength(4.0);
    const std::vector<std::pair<double, double>> shaped = {{0.0, 0.0}, {2.0, 0.9}, {4.0, 1.0}};
    EXPECT_EQ(pointsOf(in->getCurve()), shaped);
    EXPECT_EQ(pointsOf(out->getCurve()).size(), 2u);
    EXPECT_EQ(MFade::getDefaultLength(true), 0.125);
    EXPECT_EQ(MFade::getDefaultLength(false), 0.0);

    // The fade has a clone: changing it leaves the stored curve alone.
    in->getCurve()->removeAllPoints();
    MInterpolator* again = MFade::getDefaultCurve(true);
    EXPECT_EQ(again->countPoints(), 3);
    again->releaseRef();
    in->releaseRef();
    out->releaseRef();
}

TEST_F(FadeDefaults, ANewCurveTakesOverTheRangesOfTheOldOne)
{
    auto* fade = new MFadeOut;
    fade->setLength(5.0);
    fade->setCurve(curveOf({{0.0, 1.0}, {0.5, 0.5}, {1.0, 0.0}}, 1.0));
    EXPECT_EQ(fade->getLength(), 5.0);
    const std::vector<std::pair<double, double>> taken = {{0.0, 1.0}, {2.5, 0.5}, {5.0, 0.0}};
    EXPECT_EQ(pointsOf(fade->getCurve()), taken);
    fade->releaseRef();
}

TEST_F(FadeDefaults, TheFadeBeginsInClipTermsByItsKind)
{
    MAudioEvent event;
    event.setOffset(10.0);
    event.setLength(4.0);
    event.setFadeInLength(1.0);
    event.setFadeOutLength(1.5);
    EXPECT_EQ(event.getFadeIn()->getClipPosition(event), 10.0);
    EXPECT_EQ(event.getFadeOut()->getClipPosition(event), 12.5);
}

TEST_F(FadeDefaults, BinaryFormKeepsCurveAndSpliceAndOlderVersionsKeepTheDefaultSplice)
{
    auto* fade = new MFadeIn(curveOf({{0.0, 0.0}, {0.3, 0.7}, {1.0, 1.0}}, 1.0));
    fade->setLength(3.0);
    fade->setSplice(0.2);
    const std::vector<uint8> bytes = bytesOf(fade);

    MFadeIn* current = readBack<MFadeIn>(bytes, nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->getSplice(), 0.2);
    EXPECT_EQ(current->getLength(), 3.0);
    EXPECT_TRUE(current->getCurve()->isEqual(fade->getCurve()));
    current->releaseRef();

    MFadeIn* version2 = readBack<MFadeIn>(bytes, nullptr, {{"MFade", 2}});
    ASSERT_NE(version2, nullptr);
    EXPECT_EQ(version2->getSplice(), 0.5);
    EXPECT_TRUE(version2->getCurve()->isEqual(fade->getCurve()));
    version2->releaseRef();
    fade->releaseRef();
}

TEST_F(FadeDefaults, AVersionOneRecordIsDroppedAndACountBeyondTheDataFails)
{
    struct Case
    {
        int64 count;
        int64 written;
        bool reads;
    };
    const Case cases[] = {{0, 0, true}, {12, 12, true}, {1000000, 12, false}, {INT64_MAX, 4, false}};
    for (const Case& c : cases)
    {
        auto* fade = new OldRecordFadeIn;
        fade->setCurve(curveOf({{0.0, 0.0}, {1.0, 1.0}}, 2.0));
        fade->count = c.count;
        fade->written = c.written;
        const std::vector<uint8> bytes = bytesOf(fade);
        fade->releaseRef();

        MFadeIn* read = readBack<MFadeIn>(bytes, nullptr, {{"MFade", 1}});
        EXPECT_EQ(read != nullptr, c.reads) << c.count;
        if (read)
        {
            EXPECT_EQ(read->getLength(), 2.0);
            EXPECT_EQ(read->getSplice(), 0.5);
            read->releaseRef();
        }
    }
}

TEST_F(FadeDefaults, AttributeFormKeepsTheCurveButNotTheSplice)
{
    auto* fade = new MFadeOut;
    fade->setLength(2.0);
    fade->setSplice(0.9);
    FAttributes list;
    ASSERT_TRUE(fade->storeAttributes(list));
    EXPECT_TRUE(list.hasAttribute("Curve"));

    auto* restored = new MFadeOut;
    restored->setLength(1.0);
    restored->setLength(0.0); // something parked, which restoring releases
    ASSERT_TRUE(restored->restoreAttributes(list));
    EXPECT_EQ(restored->getParkedCurve(), nullptr);
    EXPECT_EQ(restored->getLength(), 2.0);
    EXPECT_EQ(restored->getSplice(), 0.5);
    restored->releaseRef();
    fade->releaseRef();
}
