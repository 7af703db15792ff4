// Crossfade settings and fitting: the fitting table recomputed with exact
// fractions (data/crossfadefitting.py), the preset's length and curves,
// taking and applying the settings of a pair, and the minimum length.

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/mfade.h"
#include "base/archive/fattributes.h"
#include "base/settings/fdefaultpool.h"
#include "model/commands/mmacrocommand.h"
#include "model/curves/minterpolator.h"
#include "tessel/tests/audio/events/audiocommandtesting.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace AudioCommandTesting;

namespace
{

double crossfadeFittingFraction(const std::string& text)
{
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::stod(text);
    return std::stod(text.substr(0, slash)) / std::stod(text.substr(slash + 1));
}

class CrossfadeFittingTest : public AudioCommandFixture
{
protected:
    void TearDown() override
    {
        FDefaultPool::instance()->setObject("Crossfade Settings", "Crossfade Preset", nullptr);
        AudioCommandFixture::TearDown();
    }
    // A preset of the lengths; a negative length leaves the key out.
    void storePreset(double fadeOut, double fadeIn)
    {
        FAttributes preset;
        auto* out = new FAttributes;
        if (fadeOut >= 0.0) out->setFloat("Length", fadeOut);
        auto* in = new FAttributes;
        if (fadeIn >= 0.0) in->setFloat("Length", fadeIn);
        preset.setObject("FadeOut", out, 1);
        preset.setObject("FadeIn", in, 1);
        ASSERT_TRUE(MAudioEditInterpreter::storeCrossfadePreset(preset));
    }
};

TEST_F(CrossfadeFittingTest, FittingFollowsTheExactTable)
{
    std::ifstream table(QuivraTesting::sourcePath(__FILE__).parent_path() / "data" / "crossfadefitting.txt");
    ASSERT_TRUE(table.good());
    std::string line;
    int cases = 0;
    while (std::getline(table, line))
    {
        if (line.empty() || line[0] == '#') continue;
        SCOPED_TRACE(line);
        std::istringstream fields(line);
        std::string v[11];
        for (std::string& field : v)
            fields >> field;
        MAudioEvent* left = event(std::stod(v[0]), std::stod(v[1]), std::stod(v[2]));
        MAudioEvent* right = event(std::stod(v[3]), std::stod(v[4]), std::stod(v[5]));
        double length = std::stod(v[6]);
        double leftEnd = -1.0, rightStart = -1.0;
        const bool fitted = MAudioEditInterpreter::fitCrossfade(left, right, context, length, leftEnd, rightStart);
        ASSERT_EQ(fitted, v[7] == "1");
        if (fitted)
        {
            EXPECT_NEAR(leftEnd, crossfadeFittingFraction(v[8]), 1e-9);
            EXPECT_NEAR(rightStart, crossfadeFittingFraction(v[9]), 1e-9);
            EXPECT_NEAR(length, crossfadeFittingFraction(v[10]), 1e-9);
        }
        ++cases;
    }
    EXPECT_GE(cases, 7);
}

TEST_F(CrossfadeFittingTest, ThePresetGivesLengthAndCurves)
{
    EXPECT_EQ(MAudioEditInterpreter::loadCrossfadePreset(), nullptr);
    EXPECT_DOUBLE_EQ(MAudioEditInterpreter::getPresetCrossfadeLength(), 0.03);
    MInterpolator* out = MAudioEditInterpreter::getPresetFadeOutCurve();
    MInterpolator* defaults = MFade::getDefaultCurve(false);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(defaults, nullptr);
    EXPECT_TRUE(out->isEqual(defaults));
    out->releaseRef();
    defaults->releaseRef();

    storePreset(0.02, 0.05);
    EXPECT_NE(MAudioEditInterpreter::loadCrossfadePreset(), nullptr);
    EXPECT_DOUBLE_EQ(MAudioEditInterpreter::getPresetCrossfadeLength(), 0.05);
    // A length that cannot be read: the default.
    storePreset(0.02, -1.0);
    EXPECT_DOUBLE_EQ(MAudioEditInterpreter::getPresetCrossfadeLength(), 0.03);
}

TEST_F(CrossfadeFittingTest, SettingsOfAPairAndApplyingThem)
{
    MAudioEvent* left = event(0.0, 4.0, 1.0);
    MAudioEvent* right = event(3.5, 4.0, 2.0);
    left->setFadeOutLength(0.5);
    right->setFadeInLength(0.5);
    left->setFadeOutSplice(0.5);
    right->setFadeInSplice(0.5);
    left->setCrossfadePartner(right);
    FAttributes* settings = MAudioEditInterpreter::getCrossfadeSettings(context, left, right);
    ASSERT_NE(settings, nullptr);
    EXPECT_NEAR(settings->getSubAttributes("FadeOut")->getFloatValue("Length"), 0.5, 1e-9);
    // In splice point 3.75 minus out splice point 3.75.
    EXPECT_NEAR(settings->getFloatValue("PointOffset"), 0.0, 1e-9);
    EXPECT_NE(settings->getSubAttributes("FadeIn")->getXmlObject("Curve", "MInterpolator"), nullptr);
    settings->releaseRef();

    // Only a point offset: the right event's start moves, nothing else.
    FAttributes offsetOnly;
    offsetOnly.setObject("FadeOut", new FAttributes, 1);
    offsetOnly.setObject("FadeIn", new FAttributes, 1);
    offsetOnly.setFloat("PointOffset", -0.25);
    MMacroCommand* moved = MAudioEditInterpreter::applyCrossfadeSettings(&offsetOnly, context, left, right);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->countCommands(), 1);
    EXPECT_NEAR(right->getStart(), 3.25, 1e-9);
    EXPECT_DOUBLE_EQ(left->getLength(), 4.0);
    EXPECT_TRUE(left->isCrossfadeSymmetric());
    MCommand::performUndo(moved);
    EXPECT_NEAR(right->getStart(), 3.5, 1e-9);
    moved->releaseRef();

    // Without a "FadeIn" list the settings are refused.
    FAttributes halfOnly;
    halfOnly.setObject("FadeOut", new FAttributes, 1);
    EXPECT_EQ(MAudioEditInterpreter::applyCrossfadeSettings(&halfOnly, context, left, right), nullptr);
}

TEST_F(CrossfadeFittingTest, FadesFitTheOverlapAndTheMinimumIsFiftyFrames)
{
    MAudioEvent* left = event(0.0, 4.0);
    MAudioEvent* right = event(3.2, 4.0);
    left->setCrossfadePartner(right);
    MAudioEditInterpreter::fitFadesToOverlap(context, left);
    EXPECT_NEAR(left->getFadeOutLength(), 0.8, 1e-9);
    EXPECT_NEAR(right->getFadeInLength(), 0.8, 1e-9);

    // A project without an audio setup runs at 44.1 kHz.
    ASSERT_EQ(root->getSampleRate(), 44100.0);
    EXPECT_NEAR(MAudioEditInterpreter::getMinimumCrossfadeLength(root), 50.0 / 44100.0, 1e-15);
    EXPECT_NEAR(MAudioEditInterpreter::getMinimumCrossfadeLength(root), 0.0011338, 1e-6);
}

} // namespace
