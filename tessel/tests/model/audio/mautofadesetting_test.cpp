// Automatic fade settings: equality down to the curve points, the stored
// default and its seeding, and both archive forms.

#include "model/audio/mautofadesetting.h"

#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/settings/fdefaultpool.h"
#include "base/streams/fmemorystream.h"
#include "model/curves/minterpolator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// The default lives in a pool shared by the whole process. Clearing its group before and after
// each test keeps a stored default from leaking into the next test, and gives the seeding test an
// empty group.
class AutoFadeDefaults : public ::testing::Test
{
protected:
    void SetUp() override { FDefaultPool::instance()->removeDefaults(MAutoFadeSetting::kPreferenceGroup); }
    void TearDown() override { FDefaultPool::instance()->removeDefaults(MAutoFadeSetting::kPreferenceGroup); }
};

// The caller owns the result. Each call makes its own four curves, so two results start out equal
// and one can be changed without touching the other.
MAutoFadeSetting* fullSettings()
{
    auto* settings = new MAutoFadeSetting;
    settings->setFlags(MAutoFadeSetting::kAutoFadeIn | MAutoFadeSetting::kAutoCrossFade);
    settings->setFadeLength(0.02);
    settings->setFadeInCurve(createBuiltInFadeCurve(true));
    settings->setFadeOutCurve(createBuiltInFadeCurve(false));
    settings->setCrossFadeInCurve(createBuiltInFadeCurve(true));
    settings->setCrossFadeOutCurve(createBuiltInFadeCurve(false));
    return settings;
}

} // namespace

TEST_F(AutoFadeDefaults, SettingsThatDifferOnlyInCurvePointsAreUnequal)
{
    MAutoFadeSetting* a = fullSettings();
    MAutoFadeSetting* b = fullSettings();
    EXPECT_TRUE(a->isEqual(b));
    b->getCrossFadeOutCurve()->addPoint(MPoint(0.5, 0.8));
    EXPECT_FALSE(a->isEqual(b));
    // A missing curve against a present one must be unequal from both sides, hence the two
    // comparisons that follow.
    b->setCrossFadeOutCurve(nullptr);
    EXPECT_FALSE(a->isEqual(b));
    EXPECT_FALSE(b->isEqual(a));

    MAutoFadeSetting* c = fullSettings();
    // NaN is not equal to itself, so even an exact copy with this length is unequal to its source.
    c->setFadeLength(std::nan(""));
    auto* copy = static_cast<MAutoFadeSetting*>(c->clone());
    EXPECT_FALSE(copy->isEqual(c));
    copy->releaseRef();
    a->releaseRef();
    b->releaseRef();
    c->releaseRef();
}

TEST_F(AutoFadeDefaults, StoreAsDefaultNeedsAllFourCurves)
{
    MAutoFadeSetting* settings = fullSettings();
    // One missing curve is enough for a refusal, and the refusal must leave the pool empty.
    settings->setCrossFadeInCurve(nullptr);
    EXPECT_FALSE(settings->storeAsDefault());
    EXPECT_EQ(MAutoFadeSetting::getDefault(false), nullptr);

    settings->setCrossFadeInCurve(createBuiltInFadeCurve(true));
    EXPECT_TRUE(settings->storeAsDefault());
    MAutoFadeSetting* stored = MAutoFadeSetting::getDefault(false);
    ASSERT_NE(stored, nullptr);
    // What is stored is an equal but separate object. getDefault(false) gives the pool's own
    // object, which is not released here; getDefault(true) gives a copy that the caller releases.
    EXPECT_NE(stored, settings);
    EXPECT_TRUE(stored->isEqual(settings));
    MAutoFadeSetting* copy = MAutoFadeSetting::getDefault(true);
    EXPECT_NE(copy, stored);
    EXPECT_TRUE(copy->isEqual(stored));
    copy->releaseRef();
    settings->releaseRef();
}

TEST_F(AutoFadeDefaults, AnEmptyGroupIsSeededWithTheBuiltInCurves)
{
    MAutoFadeSetting::installDefault();
    MAutoFadeSetting* seeded = MAutoFadeSetting::getDefault(false);
    ASSERT_NE(seeded, nullptr);
    EXPECT_EQ(seeded->getFlags(), 0);
    EXPECT_EQ(seeded->getFadeLength(), 0.01);
    ASSERT_NE(seeded->getFadeInCurve(), nullptr);
    // The two rising curves have equal points but are separate objects, so editing one does not
    // change the other.
    EXPECT_NE(seeded->getFadeInCurve(), seeded->getCrossFadeInCurve());
    EXPECT_TRUE(seeded->getFadeInCurve()->isEqual(seeded->getCrossFadeInCurve()));
    // The fade in rises with time and the fade out mirrors it: at 0.25 they give 0.25 and 1 - 0.25
    // = 0.75.
    EXPECT_DOUBLE_EQ(seeded->getFadeInCurve()->calculate(0.25), 0.25);
    EXPECT_DOUBLE_EQ(seeded->getFadeOutCurve()->calculate(0.25), 0.75);

    // A group that holds something already is left alone.
    MAutoFadeSetting* other = fullSettings();
    // These settings have flags and a length of 0.02, unlike the seeded 0 and 0.01, so a seed
    // written over them would make the comparison fail.
    ASSERT_TRUE(other->storeAsDefault());
    MAutoFadeSetting::installDefault();
    EXPECT_TRUE(MAutoFadeSetting::getDefault(false)->isEqual(other));
    other->releaseRef();
}

TEST_F(AutoFadeDefaults, BothArchiveFormsKeepFlagsLengthAndCurves)
{
    MAutoFadeSetting* settings = fullSettings();
    // The extra point sets this curve apart from the built-in one, so a restore that lost the
    // points would come out unequal.
    settings->getFadeOutCurve()->addPoint(MPoint(0.5, 0.3));

    FAttributes list;
    ASSERT_TRUE(settings->storeAttributes(list));
    MAutoFadeSetting restored;
    ASSERT_TRUE(restored.restoreAttributes(list));
    EXPECT_TRUE(restored.isEqual(settings));

    FMemoryStream stream;
    {
        // The block ends the writer's life before the stream is rewound and read.
        FNewArchive writer(&stream, true);
        ASSERT_TRUE(writer.writeObject(settings));
    }
    // Writing left the position at the end of the data, and the reader has to begin at its start.
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* read = reader.readObject("MAutoFadeSetting");
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->isEqual(settings));
    read->releaseRef();
    settings->releaseRef();
}
