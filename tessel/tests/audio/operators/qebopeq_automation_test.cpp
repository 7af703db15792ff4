// Automation values posted into the EQ operator from the audio side: they
// are designed and filtered from the next block on, over the GUI side's
// settings, until the GUI side sets the same parameter again; the ring of
// requests is bounded and refuses what it cannot take. The realtime tree
// checks that posting and processing neither allocate nor lock.

#include "tessel/tests/audio/eq/eeqchain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{

// Two chains fed the same samples: `automated` takes values through the
// ring, `edited` the same values as GUI edits, so equal outputs mean the
// automation designed what the GUI side would.
struct OeqautoPair
{
    OeqautoPair()
    {
        for (EeqChain* chain : {&automated, &edited})
        {
            chain->eq.setBand(3, 2, true, 0.0f, 3000.0f, 0.0f);
            chain->eq.updateBands(-1);
        }
    }

    // Runs both for a few blocks; the largest difference of their outputs.
    float runAndCompare(int32 blocks = 4)
    {
        float largest = 0.0f;
        for (int32 i = 0; i < blocks; ++i)
        {
            const auto a = automated.run();
            const auto b = edited.run();
            for (int32 c = 0; c < kEeqChannels; ++c)
                for (size_t s = 0; s < a[static_cast<size_t>(c)].size(); ++s)
                    largest = std::max(
                        largest, std::fabs(a[static_cast<size_t>(c)][s] - b[static_cast<size_t>(c)][s]));
        }
        return largest;
    }

    void edit(float value, int32 tag)
    {
        edited.eq.setEqParameter(value, tag);
        edited.eq.updateBands(-1);
    }

    EeqChain automated{false};
    EeqChain edited{false};
};

} // namespace

TEST(QebOpEQAutomation, PostedValuesFilterAsTheSameGuiEditWouldWithoutChangingTheGuiSide)
{
    struct Case
    {
        const char* what;
        int32 tag;
        float value;
    };
    const Case cases[] = {
        {"high shelf gain", QebOpEQ::kTagGain + 3, 12.0f},
        {"low shelf cut", QebOpEQ::kTagGain + 0, -18.0f},
        {"frequency under a boost", QebOpEQ::kTagFrequency + 0, 900.0f},
        {"a band the GUI left off", QebOpEQ::kTagEnabled + 2, 1.0f},
        {"a band the GUI had on", QebOpEQ::kTagEnabled + 3, 0.0f},
        {"type", QebOpEQ::kTagType + 1, 2.0f},
        {"Q", QebOpEQ::kTagQ + 1, 0.5f},
        {"bypass", QebOpEQ::kTagBypass, 1.0f},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.what);
        OeqautoPair pair;
        // Bands that shape the sound whatever the case switches.
        for (EeqChain* chain : {&pair.automated, &pair.edited})
        {
            chain->eq.setEqParameter(6.0f, QebOpEQ::kTagGain + 0);
            chain->eq.setEqParameter(-9.0f, QebOpEQ::kTagGain + 1);
            chain->eq.setEqParameter(-4.0f, QebOpEQ::kTagGain + 2);
            chain->eq.setEqParameter(3.0f, QebOpEQ::kTagGain + 3);
            chain->eq.updateBands(-1);
        }
        ASSERT_EQ(pair.runAndCompare(), 0.0f);
        const MEqFilter before = *pair.automated.eq.getBand((item.tag - QebOpEQ::kTagEnabled) & 3);

        ASSERT_TRUE(pair.automated.eq.postAutomation(item.value, item.tag));
        pair.edit(item.value, item.tag);
        EXPECT_LT(pair.runAndCompare(), 1.0e-6f);

        // The user's settings are untouched.
        const MEqFilter& after = *pair.automated.eq.getBand((item.tag - QebOpEQ::kTagEnabled) & 3);
        EXPECT_EQ(after.getGain(), before.getGain());
        EXPECT_EQ(after.getFrequency(), before.getFrequency());
        EXPECT_EQ(after.isEnabled(), before.isEnabled());
        EXPECT_EQ(after.getType(), before.getType());
        EXPECT_FALSE(pair.automated.eq.isBypassed());
    }
}

TEST(QebOpEQAutomation, AGuiEditOfTheParameterTakesItBackAndOtherEditsKeepTheAutomatedValue)
{
    OeqautoPair pair;
    const int32 gainTag = QebOpEQ::kTagGain + 3;
    ASSERT_TRUE(pair.automated.eq.postAutomation(12.0f, gainTag));
    pair.edit(12.0f, gainTag);
    EXPECT_LT(pair.runAndCompare(), 1.0e-6f);

    // A new frequency from the GUI side is designed under the automated gain.
    for (EeqChain* chain : {&pair.automated, &pair.edited})
    {
        chain->eq.setEqParameter(6000.0f, QebOpEQ::kTagFrequency + 3);
        chain->eq.updateBands(-1);
    }
    EXPECT_LT(pair.runAndCompare(), 1.0e-6f);

    // The user moves the gain: the GUI's value counts again.
    pair.automated.eq.setEqParameter(-6.0f, gainTag);
    pair.automated.eq.updateBands(-1);
    pair.edit(-6.0f, gainTag);
    EXPECT_LT(pair.runAndCompare(), 1.0e-6f);

    // So does a reset, for every parameter automation held.
    ASSERT_TRUE(pair.automated.eq.postAutomation(1.0f, QebOpEQ::kTagBypass));
    ASSERT_TRUE(pair.automated.eq.postAutomation(-20.0f, QebOpEQ::kTagGain + 0));
    pair.automated.run();
    pair.edited.run();
    // The reset clears both chains' filter states; a boost the GUI side
    // sets afterwards would be lost under a bypass or a cut still held.
    for (EeqChain* chain : {&pair.automated, &pair.edited})
    {
        chain->eq.resetBands();
        chain->eq.setEqParameter(9.0f, QebOpEQ::kTagGain + 3);
        chain->eq.updateBands(-1);
    }
    EXPECT_LT(pair.runAndCompare(), 1.0e-6f);
}

TEST(QebOpEQAutomation, TheRingRefusesWhatItCannotTakeAndEmptiesEveryBlock)
{
    EeqChain chain(false);
    EXPECT_FALSE(chain.eq.postAutomation(1.0f, QebOpEQ::kTagOutputGain)) << "not a band or bypass tag";
    EXPECT_FALSE(chain.eq.postAutomation(1.0f, QebOpEQ::kTagQ + QebOpEQ::kBandCount));
    EXPECT_FALSE(chain.eq.postAutomation(1.0f, QebOpEQ::kTagEnabled - 1));
    EXPECT_FALSE(chain.eq.postAutomation(std::nanf(""), QebOpEQ::kTagGain));
    EXPECT_FALSE(chain.eq.postAutomation(INFINITY, QebOpEQ::kTagFrequency));
    EXPECT_FALSE(chain.eq.postAutomation(1.0e12f, QebOpEQ::kTagType)) << "no type number";

    for (int32 i = 0; i < QebOpEQ::kAutomationRing; ++i)
        ASSERT_TRUE(chain.eq.postAutomation(static_cast<float>(i % 24), QebOpEQ::kTagGain + 3)) << i;
    EXPECT_FALSE(chain.eq.postAutomation(1.0f, QebOpEQ::kTagGain + 3));
    chain.run();
    // Emptied by the block; indexes wrap around the ring without loss.
    for (int32 round = 0; round < 3; ++round)
    {
        for (int32 i = 0; i < QebOpEQ::kAutomationRing - 1; ++i)
            ASSERT_TRUE(chain.eq.postAutomation(1.0f, QebOpEQ::kTagGain + 3)) << round << ' ' << i;
        chain.run();
    }
}

namespace
{

// What changes between two blocks of the idle test, done alike to the EQ
// that skips its idle blocks and to its reference.
enum class OeqautoEdit
{
    bandGain,
    bandFlat,
    bandOff,
    bandOn,
    outputGain,
    outputUnity,
    bypassOn,
    bypassOff,
    postGain,
    postBypass,
    postBypassOff,
    guiGain,
    clear,
    setBand,
    prepare,
    restart,
    // The buffers connected again, the output switching between in place
    // and a buffer of the sink's own.
    reconnect,
};

// Fresh samples as EeqChain::run makes them, then the EQ as the chain runs
// it: entered only when it is not idle. Answers whether it was skipped.
bool oeqautoBlock(EeqChain& chain)
{
    for (auto& channel : chain.source.block)
    {
        channel.resize(static_cast<size_t>(chain.blockSize()));
        for (float& sample : channel)
        {
            chain.seed = chain.seed * 6364136223846793005ull + 1442695040888963407ull;
            sample = static_cast<float>(chain.seed >> 40) / static_cast<float>(1 << 24) - 0.5f;
        }
    }
    chain.source.process();
    if (chain.eq.blockIsIdle()) return true;
    chain.eq.process();
    return false;
}

} // namespace

TEST(QebOpEQAutomation, ASkippedIdleBlockLeavesEverythingAsTheBlockWould)
{
    struct Step
    {
        int32 block;
        OeqautoEdit edit;
    };
    struct Case
    {
        const char* what;
        bool separateBuffers;
        std::vector<Step> steps;
    };
    using E = OeqautoEdit;
    const Case cases[] = {
        {"a flat band given gain and back", false, {{3, E::bandGain}, {6, E::bandFlat}}},
        {"a band with gain switched off and on", false, {{2, E::bandGain}, {4, E::bandOff}, {7, E::bandOn},
                                                         {9, E::bandFlat}}},
        {"output gain away and back", false, {{3, E::outputGain}, {6, E::outputUnity}}},
        {"bypass over a boost", false, {{2, E::bandGain}, {4, E::bypassOn}, {7, E::bypassOff}, {9, E::bandFlat}}},
        {"bypass with output gain", false, {{2, E::outputGain}, {4, E::bypassOn}, {7, E::bypassOff},
                                            {8, E::outputUnity}}},
        {"automated gain, then the GUI's", false, {{3, E::postGain}, {6, E::guiGain}, {9, E::bandFlat}}},
        {"automated bypass over a boost", false, {{2, E::bandGain}, {4, E::postBypass}, {7, E::postBypassOff},
                                                  {9, E::bandFlat}}},
        {"a clear under a boost", false, {{2, E::bandGain}, {5, E::clear}}},
        {"a band set whole, then flat", false, {{3, E::setBand}, {6, E::bandFlat}}},
        {"prepared and started again", false, {{2, E::bandGain}, {3, E::prepare}, {4, E::restart},
                                               {6, E::bandFlat}, {8, E::restart}}},
        {"buffers connected again", false, {{3, E::reconnect}, {5, E::bandGain}, {6, E::reconnect},
                                            {8, E::bandFlat}}},
        {"buffers of its own", true, {{3, E::bandGain}, {6, E::bandFlat}}},
    };
    constexpr int32 kBlocks = 14;
    const int32 band = 3;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        EeqChain skipping(test.separateBuffers);
        EeqChain reference(test.separateBuffers);
        reference.eq.setIdleSkipping(false);
        for (EeqChain* chain : {&skipping, &reference})
        {
            // An enabled band, flat at 0 dB until a case gives it gain.
            chain->eq.setBand(band, 2, true, 0.0f, 3000.0f, 0.0f);
            chain->eq.updateBands(-1);
            chain->eq.start();
        }
        auto apply = [&](EeqChain& chain, OeqautoEdit edit)
        {
            QebOpEQ& eq = chain.eq;
            auto edited = [&](float value, int32 tag)
            {
                eq.setEqParameter(value, tag);
                eq.updateBands(-1);
            };
            switch (edit)
            {
            case E::bandGain: edited(9.0f, QebOpEQ::kTagGain + band); break;
            case E::bandFlat: edited(0.0f, QebOpEQ::kTagGain + band); break;
            case E::bandOff: edited(0.0f, QebOpEQ::kTagEnabled + band); break;
            case E::bandOn: edited(1.0f, QebOpEQ::kTagEnabled + band); break;
            case E::outputGain: edited(0.5f, QebOpEQ::kTagOutputGain); break;
            case E::outputUnity: edited(1.0f, QebOpEQ::kTagOutputGain); break;
            case E::bypassOn: edited(1.0f, QebOpEQ::kTagBypass); break;
            case E::bypassOff: edited(0.0f, QebOpEQ::kTagBypass); break;
            case E::postGain: ASSERT_TRUE(eq.postAutomation(-12.0f, QebOpEQ::kTagGain + band)); break;
            case E::postBypass: ASSERT_TRUE(eq.postAutomation(1.0f, QebOpEQ::kTagBypass)); break;
            case E::postBypassOff: ASSERT_TRUE(eq.postAutomation(0.0f, QebOpEQ::kTagBypass)); break;
            case E::guiGain: edited(6.0f, QebOpEQ::kTagGain + band); break;
            case E::clear:
                eq.resetBands();
                eq.setBand(band, 2, true, 0.0f, 3000.0f, 0.0f);
                eq.updateBands(-1);
                break;
            case E::setBand:
                eq.setBand(band, 2, true, -9.0f, 1500.0f, 0.5f);
                eq.updateBands(-1);
                break;
            case E::prepare: eq.prepare(); break;
            case E::restart: eq.start(); break;
            case E::reconnect:
                chain.sink.offers = !chain.sink.offers;
                chain.connect();
                break;
            }
        };
        int32 skipped = 0;
        bool lastSkipped = false;
        for (int32 b = 0; b < kBlocks; ++b)
        {
            SCOPED_TRACE(testing::Message() << "block " << b);
            for (const Step& step : test.steps)
                if (step.block == b)
                    for (EeqChain* chain : {&skipping, &reference})
                        apply(*chain, step.edit);
            lastSkipped = oeqautoBlock(skipping);
            skipped += lastSkipped ? 1 : 0;
            ASSERT_FALSE(oeqautoBlock(reference)) << "the reference runs every block";
            const auto a = skipping.output();
            const auto r = reference.output();
            for (int32 c = 0; c < kEeqChannels; ++c)
                ASSERT_EQ(std::memcmp(a[static_cast<size_t>(c)].data(), r[static_cast<size_t>(c)].data(),
                                      a[static_cast<size_t>(c)].size() * sizeof(float)),
                          0)
                    << "channel " << c;
        }
        // In place the steady blocks are skipped, to the last; with buffers
        // of its own the EQ copies every block.
        EXPECT_EQ(skipped > 0, !test.separateBuffers);
        EXPECT_EQ(lastSkipped, !test.separateBuffers);
    }
}
