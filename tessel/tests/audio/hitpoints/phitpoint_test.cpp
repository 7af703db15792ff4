// The hit-point analysis as the offline work framework runs it over a clip:
// its registration, the run into an output list, the run without a clip or
// an output list, a cancelled run and a copy.

#include "audio/hitpoints/mhitpointevent.h"
#include "audio/hitpoints/phitpointdetection.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmlinkedlist.h"
#include "process/processtesting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Stereo clicks at the given frames on silence.
std::vector<float> hitpointClipClicks(int64 frames, std::initializer_list<int64> positions)
{
    std::vector<float> samples(static_cast<size_t>(frames) * 2, 0.0f);
    for (int64 at : positions)
        for (int64 k = 0; k < 40 && at + k < frames; ++k)
        {
            const float v = 0.5f * std::exp(-static_cast<float>(k) / 10.0f) *
                            std::sin(2.0f * 3.14159265f * 2000.0f * static_cast<float>(k) / 44100.0f);
            samples[static_cast<size_t>(at + k) * 2] = v;
            samples[static_cast<size_t>(at + k) * 2 + 1] = v;
        }
    return samples;
}

class HitpointAnalysis : public ProcessTesting::ProcessTest
{
};

} // namespace

TEST_F(HitpointAnalysis, IsRegisteredAndNamed)
{
    ASSERT_NE(FComponentRegistry::instance()->findDescription("Audio Analyze", "Hitpoints Detection"),
              nullptr);
    PHitpoint analysis;
    FString name;
    analysis.getDisplayName(name);
    EXPECT_EQ(std::u16string(name.text16()), u"Hitpoints Detection");
    EXPECT_TRUE(analysis.isA("PAudioAnalyze"));
    EXPECT_TRUE(analysis.isA("PAudioWork"));
}

TEST_F(HitpointAnalysis, RunsOverTheClipsRangeIntoTheOutputList)
{
    PAudioClip* clip = floatClipOf("hits.qraw", hitpointClipClicks(80000, {5000, 30000, 60000}), 2);
    auto* output = new CmLinkedList;
    output->ownership = 1;
    auto* analysis = new PHitpoint;
    analysis->setTarget(clip, 20000, 60000);
    analysis->setOutputList(output);
    ASSERT_TRUE(analysis->run());
    // The range starts after the first click; positions count in the clip.
    ASSERT_EQ(output->count(), 2);
    auto* first = static_cast<MHitPointEvent*>(output->at(0));
    auto* second = static_cast<MHitPointEvent*>(output->at(1));
    EXPECT_NEAR(first->getStart(), 30000.0, 80.0);
    EXPECT_NEAR(second->getStart(), 60000.0, 80.0);
    // Equal clicks: equal levels, ln(level + 1.0001), which normalising
    // leaves alone; no Q-points without the preference.
    EXPECT_FLOAT_EQ(first->getLevel(true), second->getLevel(true));
    EXPECT_GT(first->getLevel(true), 0.0f);
    EXPECT_LT(first->getLevel(true), std::log(2.0001f));
    EXPECT_FALSE(first->hasQPoint());
    EXPECT_EQ(analysis->getDetected().count(), 0);
    // Each hit point is the output list's; the analysis held the list once.
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(output->getRefCount(), 2);
    analysis->releaseRef();
    EXPECT_EQ(output->getRefCount(), 1);
    output->releaseRef();
    // No progress display is shown for the analysis.
    EXPECT_EQ(PAudioWorkState::getProgressDialog(), nullptr);
}

TEST_F(HitpointAnalysis, WithoutClipOrOutputListNothingIsDelivered)
{
    PHitpoint without;
    EXPECT_EQ(without.createAlgorithm(), nullptr);
    EXPECT_FALSE(without.run());

    PAudioClip* clip = floatClipOf("kept.qraw", hitpointClipClicks(20000, {5000}), 2);
    PHitpoint unlisted;
    unlisted.setTarget(clip, 0, 20000);
    ASSERT_TRUE(unlisted.run());
    // Without an output list the results stay where they were found.
    EXPECT_EQ(unlisted.getDetected().count(), 1);

    // A copy takes its own hit points and shares the output list.
    auto* output = new CmLinkedList;
    unlisted.setOutputList(output);
    auto* copy = static_cast<PHitpoint*>(unlisted.clone());
    EXPECT_EQ(copy->getDetected().count(), 1);
    EXPECT_NE(copy->getDetected().at(0), unlisted.getDetected().at(0));
    EXPECT_EQ(copy->getOutputList(), output);
    copy->releaseRef();
    unlisted.setOutputList(nullptr);
    EXPECT_EQ(output->getRefCount(), 1);
    output->releaseRef();
}

TEST_F(HitpointAnalysis, ACancelledRunDeliversNothing)
{
    PAudioClip* clip = floatClipOf("cancel.qraw", hitpointClipClicks(60000, {5000, 40000}), 2);
    auto* output = new CmLinkedList;
    output->ownership = 1;
    PHitpoint analysis;
    analysis.setTarget(clip, 0, 60000);
    analysis.setOutputList(output);
    // The cancel is polled after each block; the detector marks it by hand.
    *PAudioWorkState::cancelByte() = true;
    EXPECT_FALSE(analysis.run());
    EXPECT_EQ(output->count(), 0);
    analysis.setOutputList(nullptr);
    output->releaseRef();
}
