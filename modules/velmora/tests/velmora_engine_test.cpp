// The engine with the module: 32 channels of the mixer render 10 s offline,
// their faders moving so that the splitters ramp, once through the program's
// own splitter and once through the module's object in the splitter's slot.
// Each render equals itself run again bit for bit; the two differ by the
// rounding of inexact ramps only, far below -120 dBFS.
#include "velmoratesting.h"

#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebchannelvalues.h"
#include "audio/dsp/modulefactory.h"
#include "platform/threads/denormals.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using namespace VelmoraTesting;

constexpr int32 kEngineChannels = 32;
constexpr int32 kEngineBlock = 256;
constexpr double kEngineRate = 44100.0;
constexpr int32 kEngineBlocks = static_cast<int32>(10.0 * kEngineRate) / kEngineBlock;

// "Stereo Out" over the whole render, left and right interleaved by block.
std::vector<float> renderEngine(OptChannelSplitter* splitter)
{
    // The slot every operator reads; empty, they use the program's own.
    ModuleSlots::exchange(ModuleSlots::kChannelSplitter, splitter);
    std::vector<float> mix;
    {
        QebTestDriver driver(kEngineRate, kEngineBlock);
        QebProcessRoot root;
        root.setDriverHost(&driver);
        QebTestMixerRig rig(root);
        std::vector<QEBAudioChannel*> channels;
        root.suspend();
        for (int32 i = 0; i < kEngineChannels; ++i)
        {
            auto* channel = new QEBAudioChannel(u"Audio", nullptr);
            // Levels of no binary fraction, so that ramps between them are inexact.
            rig.addChannel(channel).level = 0.01f + 0.0037f * static_cast<float>(i);
            channels.push_back(channel);
        }
        root.resumeLater();
        qebTestStartOffline(root, 1);
        mix.reserve(static_cast<std::size_t>(kEngineBlocks) * 2 * kEngineBlock);
        for (int32 block = 0; block < kEngineBlocks; ++block)
        {
            // A fader moves every 40 blocks, a different one each time.
            if (block % 40 == 7)
            {
                QEBAudioChannel& moved = *channels[static_cast<std::size_t>(block / 40 % kEngineChannels)];
                moved.getVolume().setGain(0.3 + 0.61 * static_cast<double>(block % 3) / 2.0);
                rig.idle();
            }
            root.processOffline();
            for (int32 c = 0; c < 2; ++c)
            {
                const float* out = rig.getStereoOutBus()->outputBufferAt(0, c);
                mix.insert(mix.end(), out, out + kEngineBlock);
            }
        }
        root.setMultiprocessing(false);
    }
    ModuleSlots::exchange(ModuleSlots::kChannelSplitter, nullptr);
    return mix;
}

TEST(VelmoraInTheEngine, RendersWithTheModuleRepeatAndDifferFromTheGenericSplittersByRoundingOnly)
{
    Platform::flushDenormalsToZero();
    Library library;
    OptChannelSplitter* module = library.make(new OptChannelSplitterGeneric);
    ASSERT_NE(module, nullptr);

    const std::vector<float> generic = renderEngine(nullptr);
    const std::vector<float> genericAgain = renderEngine(nullptr);
    const std::vector<float> withModule = renderEngine(module);
    const std::vector<float> withModuleAgain = renderEngine(module);
    module->release();

    EXPECT_EQ(firstDifference(generic, genericAgain), -1) << "the generic splitter's render repeats";
    EXPECT_EQ(firstDifference(withModule, withModuleAgain), -1) << "the module's render repeats";
    ASSERT_EQ(generic.size(), withModule.size());
    float loudest = 0.0f, worst = 0.0f;
    int32 differing = 0;
    for (std::size_t i = 0; i < generic.size(); ++i)
    {
        loudest = std::max(loudest, std::fabs(generic[i]));
        const float difference = std::fabs(generic[i] - withModule[i]);
        worst = std::max(worst, difference);
        if (difference > 0.0f) ++differing;
    }
    EXPECT_GT(loudest, 0.1f) << "the render is not silence";
    // -120 dBFS.
    EXPECT_LT(worst, 1e-6f) << differing << " samples differ";
}

} // namespace
