/*
 * Runs a stereo gain operator between a source and a sink and checks the samples it writes, its
 * peak meter, and what it reports about use and activity. The fixture's build makes the three
 * operators and joins them channel by channel. A test then sets the flags, gain and metering,
 * calls connectAll, fills the buffers and runs a block. Buffers are fetched after connectAll,
 * because connecting decides whether the stage works in place or into separate memory. A separate
 * test makes the basic operators by class name through the registry.
 */
#include "audio/operators/qebopdelay.h"
#include "audio/operators/qebopgainvu.h"
#include "audio/operators/qebopmerger.h"
#include "audio/operators/qebopsplitter.h"
#include "base/object/fclass.h"

#include "ebasicgraph.h"

#include <memory>

namespace
{

// What a block should leave in a buffer: the samples put there beforehand, zeros, or the original
// input times the gain. At unity gain, scaled means an exact copy.
enum class EbasicExpect
{
    untouched,
    cleared,
    scaled,
};

// A stereo gain stage between a source and a sink.
class EbasicGainStage : public EbasicGraph
{
protected:
    // Without offering, the sink brings no buffers and the stage's output pointer equals its input
    // pointer. The arrangement is set before the joins, which address channels 0 and 1 on both
    // pins.
    void build(bool offering)
    {
        in = source(2);
        gain = make<QebOpGainVu>();
        out = sink(2, offering);
        ASpeakerArrangement two;
        two.setChannelCount(2);
        gain->setArrangement(two, two);
        for (int32 c = 0; c < 2; ++c)
        {
            join(in, c, gain, c);
            join(gain, c, out, c);
        }
    }

    EbasicSource* in = nullptr;
    QebOpGainVu* gain = nullptr;
    EbasicSink* out = nullptr;
};

} // namespace

TEST(EbasicOperatorRegistry, EveryBasicOperatorIsMadeByItsClassName)
{
    for (const char* name : {"QebOpGainVu", "QebOpSplitter", "QebOpMerger", "QebOpDelay"})
    {
        std::unique_ptr<CmObject> made(FClassRegistry::instance()->createInstance(name));
        // The lookup goes by string, so a missing registration shows up as null at run time. The
        // assertion stops the test before the lines below dereference it.
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->isA("QebOperator")) << name;
        EXPECT_STREQ(made->className(), name);
    }
}

TEST_F(EbasicGainStage, ProcessWritesOnlyWhatTheGainAndTheBuffersCallFor)
{
    struct Case
    {
        const char* what;
        float gain;
        bool metering;
        bool offering; // separate output buffers
        bool active;
        bool used;
        EbasicExpect output;
        EbasicExpect input;
    };
    using E = EbasicExpect;
    // In place, unity gain and a silent input both leave the memory alone, while a separate buffer
    // needs a copy or a clear. An unused output is left alone whatever the gain or metering.
    const Case cases[] = {
        {"unity in place", 1.0f, false, false, true, true, E::untouched, E::untouched},
        {"unity separate", 1.0f, false, true, true, true, E::scaled, E::untouched},
        {"unity separate inactive", 1.0f, false, true, false, true, E::cleared, E::untouched},
        {"half separate", 0.5f, false, true, true, true, E::scaled, E::untouched},
        {"half in place", 0.5f, false, false, true, true, E::scaled, E::scaled},
        {"half inactive separate", 0.5f, false, true, false, true, E::cleared, E::untouched},
        {"half inactive in place", 0.5f, false, false, false, true, E::untouched, E::untouched},
        {"half unused", 0.5f, false, true, true, false, E::untouched, E::untouched},
        {"metering separate", 0.5f, true, true, true, true, E::scaled, E::untouched},
        {"metering in place", 2.0f, true, false, true, true, E::scaled, E::scaled},
        {"metering silent separate", 0.5f, true, true, false, true, E::cleared, E::untouched},
        {"metering unused", 0.5f, true, true, true, false, E::untouched, E::untouched},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        // The fixture is reused for all cases, so the graph is torn down and emptied by hand
        // before build makes the next one.
        TearDown();
        ops.clear();
        build(test.offering);
        in->active = test.active;
        out->used = test.used;
        gain->setGain(test.gain);
        gain->setMetering(test.metering);
        connectAll();

        const int32 n = frames();
        for (int32 c = 0; c < 2; ++c)
        {
            float* input = gain->inputBufferAt(0, c);
            float* output = gain->outputBufferAt(0, c);
            ASSERT_EQ(input == output, !test.offering);
            // Channel 0 holds 1, 2, 3 and so on, channel 1 holds 101, 102, 103, so a swapped
            // channel or a shifted sample gives a wrong value. The 7 in a separate output marks
            // memory that the block did not write.
            fillRamp(input, n, 1.0f + 100.0f * static_cast<float>(c));
            if (output != input) fillValue(output, n, 7.0f);
        }
        EXPECT_TRUE(ebasicRun(*gain));

        for (int32 c = 0; c < 2; ++c)
        {
            const float* input = gain->inputBufferAt(0, c);
            const float* output = gain->outputBufferAt(0, c);
            const float first = 1.0f + 100.0f * static_cast<float>(c);
            for (int32 i = 0; i < n; ++i)
            {
                const float original = first + static_cast<float>(i);
                if (output != input)
                {
                    const float expected = test.output == E::untouched ? 7.0f
                                           : test.output == E::cleared ? 0.0f
                                                                       : test.gain * original;
                    ASSERT_EQ(output[i], expected) << "output " << c << " sample " << i;
                }
                // In place this is the check of the output too, since the comparison above is
                // skipped when both pointers are the same.
                const float expectedInput = test.input == E::scaled ? test.gain * original : original;
                ASSERT_EQ(input[i], expectedInput) << "input " << c << " sample " << i;
            }
        }
        // A peak is measured only where a live signal was written.
        const bool measured = test.metering && test.active && test.used;
        // The ramp of channel 1 ends at 101 + (n - 1) = 100 + n, its largest sample, and the peak
        // is taken after the gain. With 64 frames and a gain of 0.5 that is 164 x 0.5 = 82.
        EXPECT_EQ(gain->getPeak(1), measured ? test.gain * (100.0f + static_cast<float>(n)) : 0.0f);
    }
}

TEST_F(EbasicGainStage, PeaksAccumulateUntilResetAndASilentBlockKeepsThem)
{
    build(true);
    gain->setMetering(true);
    connectAll();
    const int32 n = frames();
    float* input = gain->inputBufferAt(0, 0);

    // The negative samples show that the peak is a magnitude, and the quieter block after them
    // that it is held: 3 stays although 1 came last.
    fillValue(input, n, -3.0f);
    ebasicRun(*gain);
    fillValue(input, n, 1.0f);
    ebasicRun(*gain);
    EXPECT_EQ(gain->getPeak(0), 3.0f);

    // The same source turned silent: its buffer still holds samples, but they are not read.
    in->active = false;
    connectAll();
    // Had these samples been metered, the peak would have risen from 3 to 9.
    fillValue(gain->inputBufferAt(0, 0), n, 9.0f);
    ebasicRun(*gain);
    EXPECT_EQ(gain->getPeak(0), 3.0f);

    gain->resetPeaks();
    EXPECT_EQ(gain->getPeak(0), 0.0f);
    EXPECT_EQ(gain->getPeak(2), 0.0f) << "a channel the operator lacks";
}

TEST_F(EbasicGainStage, ArrangementIsTheUnionOnBothPinsAndOnlyANewOneClearsThePeaks)
{
    build(true);
    gain->setMetering(true);
    connectAll();
    fillValue(gain->inputBufferAt(0, 0), frames(), 2.0f);
    ebasicRun(*gain);
    ASSERT_EQ(gain->getPeak(0), 2.0f);

    ASpeakerArrangement first;
    first.setChannelCount(2);
    // The same two speakers as in the arrangement made by count, added in the opposite order: the
    // order alone must not count as a change.
    ASpeakerArrangement same;
    same.addSpeaker(-2);
    same.addSpeaker(-1);
    EXPECT_TRUE(gain->setArrangement(first, same));
    EXPECT_EQ(gain->getPeak(0), 2.0f);
    EXPECT_TRUE(gain->hasInputPeer(0, ASpeakerProperty(-1)))
        << "an unchanged arrangement keeps its connections";

    // The input asks for two speakers and the output for three. The union gives both pins three,
    // with type -3 as the new one, and this real change drops the peak from 2 to 0.
    ASpeakerArrangement wider;
    wider.setChannelCount(3);
    EXPECT_TRUE(gain->setArrangement(first, wider));
    for (const ASpeakerArrangement* pin : {gain->getInputArrangement(0), gain->getOutputArrangement(0)})
    {
        ASSERT_EQ(pin->getSpeakerCount(), 3);
        EXPECT_GE(pin->findSpeaker(-3), 0);
    }
    EXPECT_EQ(gain->getPeak(0), 0.0f);
    EXPECT_EQ(gain->getMainInputChannels(), 3);
}

TEST_F(EbasicGainStage, UseAndActivityAreThoseOfTheSameSpeakerDownAndUpTheChain)
{
    build(true);
    const ASpeakerProperty left(-1);
    const ASpeakerProperty third(-3);
    EXPECT_TRUE(gain->isInputUsed(0, left));
    EXPECT_TRUE(gain->isOutputActive(0, left));
    // No connectAll follows these changes: the answers are looked up through the connections at
    // the moment of asking.
    out->used = false;
    in->active = false;
    EXPECT_FALSE(gain->isInputUsed(0, left));
    EXPECT_FALSE(gain->isOutputActive(0, left));
    // A speaker without a peer is neither used nor live.
    EXPECT_FALSE(gain->isInputUsed(0, third));
    EXPECT_FALSE(gain->isOutputActive(0, third));
}
