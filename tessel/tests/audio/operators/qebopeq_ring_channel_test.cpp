// A channel whose input falls silent lets its EQ ring out before it rests:
// the live mix then ends as the export's tail does, instead of cutting a
// narrow band's decay a few blocks after the last sample.

#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qebopeq.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int32 kRingBlockSize = 64;
constexpr int32 kRingToneBlocks = 40;
constexpr int32 kRingSilentBlocks = 1200;

struct RingRun
{
    // The peak of "Stereo Out" in every block after the tone stopped.
    std::vector<float> peaks;
    // The first silent block in which the channel's chain rested; -1: never.
    int32 restedAt = -1;
    int32 tailBlocks = 0;
};

RingRun ringRender(bool band)
{
    QebTestDriver driver(48000.0, kRingBlockSize);
    QebProcessRoot root;
    root.setDriverHost(&driver);
    RingRun run;
    {
        QebTestMixerRig rig(root);
        root.suspend();
        auto* made = new QEBAudioChannel(u"Audio", nullptr);
        QebTestToneBus& tone = rig.addChannel(made);
        tone.alternating = false;
        root.resumeLater();
        QEBChannel& channel = *made;
        QebProcessChannel& unit = QebTestMixerRig::unitOf(channel);
        if (band)
        {
            // A narrow low band rings for hundreds of blocks.
            QebOpEQ* eq = channel.getEQOperator();
            EXPECT_NE(eq, nullptr);
            if (eq)
            {
                QebTestMixerRig::activateEqBands(channel, 1);
                eq->setEqParameter(60.0f, QebOpEQ::kTagFrequency);
                eq->setEqParameter(12.0f, QebOpEQ::kTagQ);
                eq->setEqParameter(12.0f, QebOpEQ::kTagGain);
                eq->updateBands(-1);
            }
        }
        root.setDisabled(true);
        root.prepare();
        rig.idle();
        root.resume();
        run.tailBlocks = unit.getTailBlocks();
        for (int32 b = 0; b < kRingToneBlocks + kRingSilentBlocks; ++b)
        {
            tone.level = b < kRingToneBlocks ? 0.25f : 0.0f;
            root.processOffline();
            if (b < kRingToneBlocks) continue;
            const QebOpBus* out = rig.getStereoOutBus();
            float peak = 0.0f;
            for (int32 c = 0; c < out->getMainOutputChannels(); ++c)
            {
                const float* written = out->outputBufferAt(0, c);
                for (int32 i = 0; i < root.getBlockSize(); ++i)
                    peak = std::max(peak, std::fabs(written[i]));
            }
            run.peaks.push_back(peak);
            if (run.restedAt < 0 && unit.isChainStopped()) run.restedAt = b - kRingToneBlocks;
        }
        root.suspend();
    }
    return run;
}

} // namespace

TEST(QebOpEqRingChannel, ASilentInputRestsOnlyAfterTheBandHasRungOut)
{
    const RingRun plain = ringRender(false);
    ASSERT_GE(plain.restedAt, 0) << "a flat channel rests after its input falls silent";
    EXPECT_LE(plain.restedAt, plain.tailBlocks + 1);

    const RingRun rung = ringRender(true);
    ASSERT_FALSE(rung.peaks.empty());
    ASSERT_GT(rung.peaks.front(), 1.0e-3f);
    // The decay goes on smoothly block by block down to the EQ's bound; a
    // rest that cut it would drop to silence from an audible level in one
    // block.
    int32 block = 0;
    while (block + 1 < static_cast<int32>(rung.peaks.size()) && rung.peaks[static_cast<size_t>(block)] > 2.0f * QebOpEQ::kRingThreshold)
    {
        const float now = rung.peaks[static_cast<size_t>(block)];
        const float next = rung.peaks[static_cast<size_t>(block) + 1];
        ASSERT_GT(next, now * 0.25f) << "the ring was cut after silent block " << block << " at " << now;
        ++block;
    }
    EXPECT_GT(block, 10 * (rung.tailBlocks + 2)) << "the band rang for many blocks";
    // Once it has rung out the channel still rests.
    ASSERT_GE(rung.restedAt, block) << "it rested while the band still rang";
    EXPECT_LT(rung.restedAt, static_cast<int32>(rung.peaks.size()) - 1);
}
