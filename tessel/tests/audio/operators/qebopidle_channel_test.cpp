// Idle operators inside a real channel: the channel and its block steps skip
// the input splitter, the pre splitter and the EQ while they are idle, and
// what the mixer writes stays what it writes when every block runs in full.

#include "audio/channels/qebprocesschannel.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "tessel/tests/audio/support/qebtestdriver.h"
#include "tessel/tests/audio/support/qebtestmixerrig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

enum class OidleEdit
{
    inputFactor,
    inputUnity,
    fader,
    faderUnity,
    mute,
    unmute,
    eqBand,
    eqFlat,
};

struct OidleStep
{
    int32 block;
    OidleEdit edit;
};

constexpr int32 kOidleBlocks = 24;

// Every block's samples of the channel's pre splitter and of "Stereo Out",
// and whether the chain's idle operators were idle at the end.
struct OidleRun
{
    std::vector<float> samples;
    bool inputIdle = false;
    bool preIdle = false;
    bool eqIdle = false;
};

OidleRun oidleRender(const std::vector<OidleStep>& steps, bool skipping)
{
    QebTestDriver driver(48000.0, 64);
    QebProcessRoot root;
    root.setDriverHost(&driver);
    OidleRun run;
    {
        QebTestMixerRig rig(root);
        root.suspend();
        auto* made = new QEBAudioChannel(u"Audio", nullptr);
        QebTestToneBus& tone = rig.addChannel(made);
        root.resumeLater();
        QEBChannel& channel = *made;
        QebProcessChannel& unit = QebTestMixerRig::unitOf(channel);
        QebOpEQ* eq = channel.getEQOperator();
        if (!skipping)
            for (QebOperator* op : std::initializer_list<QebOperator*>{
                     unit.getInputSplitter(), unit.getPreSplitter(), unit.getPostSplitter(),
                     unit.getOutputSplitter(), eq})
                if (op) op->setIdleSkipping(false);
        root.setDisabled(true);
        root.prepare();
        rig.idle();
        root.resume();

        for (int32 b = 0; b < kOidleBlocks; ++b)
        {
            for (const OidleStep& step : steps)
            {
                if (step.block != b) continue;
                switch (step.edit)
                {
                case OidleEdit::inputFactor: unit.setInputFactor(0.5f); break;
                case OidleEdit::inputUnity: unit.setInputFactor(1.0f); break;
                case OidleEdit::fader: unit.setFaderGain(0.25f); break;
                case OidleEdit::faderUnity: unit.setFaderGain(1.0f); break;
                case OidleEdit::mute: unit.setMuted(true); break;
                case OidleEdit::unmute: unit.setMuted(false); break;
                case OidleEdit::eqBand: QebTestMixerRig::activateEqBands(channel, 1); break;
                case OidleEdit::eqFlat: QebTestMixerRig::activateEqBands(channel, 0); break;
                }
            }
            // A level of its own for every block, so that a block wrongly
            // skipped leaves samples that differ.
            tone.level = 0.125f + 0.0625f * static_cast<float>(b % 5);
            root.processOffline();
            for (const QebOperator* op : std::initializer_list<const QebOperator*>{
                     unit.getPreSplitter(), rig.getStereoOutBus()})
                for (int32 c = 0; c < op->getMainOutputChannels(); ++c)
                {
                    const float* written = op->outputBufferAt(0, c);
                    run.samples.insert(run.samples.end(), written, written + root.getBlockSize());
                }
        }
        run.inputIdle = unit.getInputSplitter()->blockIsIdle();
        run.preIdle = unit.getPreSplitter()->blockIsIdle();
        run.eqIdle = eq && eq->blockIsIdle();
        root.suspend();
    }
    return run;
}

} // namespace

TEST(QebOpIdleChannel, AChannelThatSkipsItsIdleOperatorsMixesWhatTheFullBlocksMix)
{
    struct Case
    {
        const char* what;
        std::vector<OidleStep> steps;
    };
    using E = OidleEdit;
    const Case cases[] = {
        {"steady", {}},
        {"input gain away and back", {{3, E::inputFactor}, {8, E::inputUnity}}},
        {"fader away and back", {{3, E::fader}, {8, E::faderUnity}}},
        {"mute and unmute", {{4, E::mute}, {9, E::unmute}}},
        {"an EQ band on and off", {{3, E::eqBand}, {9, E::eqFlat}}},
        {"everything at once", {{2, E::inputFactor}, {3, E::fader}, {4, E::eqBand}, {6, E::mute},
                                {10, E::unmute}, {11, E::inputUnity}, {12, E::faderUnity}, {14, E::eqFlat}}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        const OidleRun skipped = oidleRender(test.steps, true);
        const OidleRun full = oidleRender(test.steps, false);
        ASSERT_EQ(skipped.samples.size(), full.samples.size());
        ASSERT_FALSE(skipped.samples.empty());
        size_t first = 0;
        while (first < full.samples.size() &&
               std::memcmp(&skipped.samples[first], &full.samples[first], sizeof(float)) == 0)
            ++first;
        EXPECT_EQ(first, full.samples.size()) << "the first sample that differs";
        // Once the edits are over the operators are idle in the real chain:
        // nothing a block does moves their edit counts.
        EXPECT_TRUE(skipped.inputIdle);
        EXPECT_TRUE(skipped.preIdle);
        EXPECT_TRUE(skipped.eqIdle);
        EXPECT_FALSE(full.inputIdle || full.preIdle || full.eqIdle);
    }
}
