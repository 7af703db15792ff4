/*
 * Checks the two operators that fan a signal out and sum it up: a splitter that copies one input
 * to several outputs and a merger that adds several inputs into one. Each fixture builds a small
 * graph of mono sources and sinks. The tests that run blocks set the use and activity flags, call
 * connectAll, fill the buffers with known values and compare after the run. Use travels from the
 * sinks back to the inputs, activity from the sources on to the outputs. The value 7 placed in an
 * output beforehand shows whether the operator wrote there.
 */
#include "audio/operators/qebopmerger.h"
#include "audio/operators/qebopsplitter.h"

#include "ebasicgraph.h"

#include <vector>

namespace
{

// A splitter of three outputs, each to a mono sink of its own.
class EbasicSplit : public EbasicGraph
{
protected:
    // A splitter starts with two outputs, so updateOutputPin adds the third before the joins need
    // it. With firstInPlace the sink of output 0 offers no buffer and that output shares the
    // input's memory. The sinks list is emptied first because build can run again in one test, and
    // sinks[c] has to stay the sink of output c.
    void build(bool firstInPlace)
    {
        in = source(1);
        split = make<QebOpSplitter>();
        split->updateOutputPin(0);
        join(in, 0, split, 0);
        sinks.clear();
        for (int32 c = 0; c < 3; ++c)
        {
            sinks.push_back(sink(1, !(firstInPlace && c == 0)));
            join(split, c, sinks.back(), 0);
        }
    }
    // Call this after connectAll, since it writes through the connected buffers. An output that
    // shares the input's memory is passed over, as the marker would overwrite the ramp.
    void prefill()
    {
        fillRamp(split->inputBufferAt(0, 0), frames(), 1.0f);
        for (int32 c = 0; c < 3; ++c)
            if (split->outputBufferAt(0, c) != split->inputBufferAt(0, 0))
                fillValue(split->outputBufferAt(0, c), frames(), 7.0f);
    }
    float sample(int32 output, int32 i) const { return split->outputBufferAt(0, output)[i]; }

    EbasicSource* in = nullptr;
    QebOpSplitter* split = nullptr;
    std::vector<EbasicSink*> sinks;
};

// Two mono sources into a merger, its output to a mono sink; a third source
// waits unconnected. Operators are made in signal order, the order in which
// their buffers are connected.
class EbasicMerge : public EbasicGraph
{
protected:
    // Sources 0 and 1 feed the merger's channels 0 and 1. Without offering, the sum is written
    // into the buffer of the first input.
    void build(bool offering)
    {
        for (int32 c = 0; c < 3; ++c)
            sources[c] = source(1);
        merge = make<QebOpMerger>();
        for (int32 c = 0; c < 2; ++c)
            join(sources[c], 0, merge, c);
        out = sink(1, offering);
        join(merge, 0, out, 0);
    }

    QebOpMerger* merge = nullptr;
    EbasicSource* sources[3] = {};
    EbasicSink* out = nullptr;
};

} // namespace

TEST_F(EbasicSplit, StartsWithOneInputAndTwoOutputsAndGrowsItsOutputOnly)
{
    QebOpSplitter fresh;
    EXPECT_EQ(fresh.getMainInputChannels(), 1);
    EXPECT_EQ(fresh.getMainOutputChannels(), 2);
    EXPECT_EQ(fresh.getLatencySamples(), 0);

    ASpeakerArrangement four;
    four.setChannelCount(4);
    // A splitter keeps its single input whatever arrangement is passed for it. Only the output
    // arrangement takes effect.
    ASpeakerArrangement ignored(ASpeakerArrangement::k51);
    EXPECT_TRUE(fresh.setArrangement(ignored, four));
    EXPECT_EQ(fresh.getMainInputChannels(), 1);
    EXPECT_EQ(fresh.getMainOutputChannels(), 4);
}

TEST_F(EbasicSplit, EveryUsedOutputCarriesTheInputWhenItIsLive)
{
    for (bool firstInPlace : {false, true})
    {
        SCOPED_TRACE(firstInPlace ? "first output in place" : "all outputs separate");
        TearDown();
        ops.clear();
        build(firstInPlace);
        // An unused output is the shared discard buffer: it is left alone.
        sinks[2]->used = false;
        connectAll();
        ASSERT_EQ(split->outputBufferAt(0, 0) == split->inputBufferAt(0, 0), firstInPlace);
        prefill();
        EXPECT_TRUE(ebasicRun(*split));
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < frames(); ++i)
                ASSERT_EQ(sample(c, i), 1.0f + static_cast<float>(i)) << c << " " << i;
        EXPECT_EQ(sample(2, 0), 7.0f);
        // Sample 5 of the ramp is 1 + 5 = 6. It has to survive the run even when output 0 shares
        // this memory.
        EXPECT_EQ(split->inputBufferAt(0, 0)[5], 6.0f);

        // With every output used, all of them carry it.
        sinks[2]->used = true;
        connectAll();
        prefill();
        EXPECT_TRUE(ebasicRun(*split));
        for (int32 c = 0; c < 3; ++c)
            ASSERT_EQ(sample(c, 9), 10.0f) << c;
    }
}

TEST_F(EbasicSplit, ASilentInputClearsOnlyTheUsedOutputsAndNoUsedOutputMeansNoWrite)
{
    build(false);
    in->active = false;
    // With a silent input the used outputs 0 and 2 are zeroed, while output 1 keeps its marker.
    sinks[1]->used = false;
    connectAll();
    prefill();
    ebasicRun(*split);
    EXPECT_EQ(sample(0, 3), 0.0f);
    EXPECT_EQ(sample(1, 3), 7.0f);
    EXPECT_EQ(sample(2, 3), 0.0f);

    // The input is live again, so markers that survive this run are due to the missing use and not
    // to silence.
    in->active = true;
    for (EbasicSink* each : sinks)
        each->used = false;
    connectAll();
    prefill();
    ebasicRun(*split);
    for (int32 c = 0; c < 3; ++c)
        EXPECT_EQ(sample(c, 3), 7.0f) << c;
}

TEST_F(EbasicSplit, InputIsUsedWhenAnyOutputIsAndOutputsAreLiveWithTheInput)
{
    build(false);
    const ASpeakerProperty input(-1);
    EXPECT_TRUE(split->isInputUsed(0, input));
    // One used output is enough: with two sinks switched off the input still counts as used, and
    // only the third one ends it.
    sinks[0]->used = false;
    sinks[1]->used = false;
    EXPECT_TRUE(split->isInputUsed(0, input));
    sinks[2]->used = false;
    EXPECT_FALSE(split->isInputUsed(0, input));

    for (int32 c = 0; c < 3; ++c)
        EXPECT_TRUE(split->isOutputActive(0, *split->getOutputArrangement(0)->getSpeaker(c))) << c;
    in->active = false;
    EXPECT_FALSE(split->isOutputActive(0, ASpeakerProperty(-2)));
}

TEST_F(EbasicMerge, OutputIsTheSumOfTheLiveInputs)
{
    struct Case
    {
        bool first;
        bool second;
        bool offering;
    };
    // Every combination of the three flags. With no live input the output must be zeroed, in place
    // as well as in a separate buffer.
    const Case cases[] = {{true, true, true},   {true, false, true},  {false, true, true},
                          {false, false, true}, {true, true, false},  {true, false, false},
                          {false, true, false}, {false, false, false}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.first << test.second << test.offering);
        TearDown();
        ops.clear();
        build(test.offering);
        sources[0]->active = test.first;
        sources[1]->active = test.second;
        connectAll();
        ASSERT_EQ(merge->outputBufferAt(0, 0) == merge->inputBufferAt(0, 0), !test.offering);
        // The marker goes in before the ramp. In place this buffer is also the first input, and
        // the opposite order would replace the ramp with 7.
        fillValue(merge->outputBufferAt(0, 0), frames(), 7.0f);
        // Inactive inputs hold samples that must not be summed.
        fillRamp(merge->inputBufferAt(0, 0), frames(), 1.0f);
        fillValue(merge->inputBufferAt(0, 1), frames(), 1000.0f);
        EXPECT_TRUE(ebasicRun(*merge));
        for (int32 i = 0; i < frames(); ++i)
        {
            // At sample 4 two live inputs give 5 + 1000 = 1005, the first alone 5, the second
            // alone 1000 and none 0.
            const float expected =
                (test.first ? 1.0f + static_cast<float>(i) : 0.0f) + (test.second ? 1000.0f : 0.0f);
            ASSERT_EQ(merge->outputBufferAt(0, 0)[i], expected) << i;
        }
    }
}

TEST_F(EbasicMerge, AnUnusedOutputIsNotWrittenAndAThirdInputJoinsTheSum)
{
    build(true);
    out->used = false;
    connectAll();
    fillValue(merge->outputBufferAt(0, 0), frames(), 7.0f);
    ebasicRun(*merge);
    EXPECT_EQ(merge->outputBufferAt(0, 0)[0], 7.0f);

    out->used = true;
    // The pin grows while the merger is connected. The returned speaker is what the third source
    // has to be connected to, and connectAll then runs again so that the new channel takes part.
    const ASpeakerProperty added = merge->updateInputPin(0);
    EXPECT_EQ(added.getType(), -3);
    EXPECT_EQ(merge->getInputConnection(0, ASpeakerProperty(-1))->peer, sources[0]) << "connections are kept";
    sources[2]->connectOutput(0, ASpeakerProperty(-1), merge, 0, added);
    connectAll();
    // Each subset of 1, 2 and 4 has a sum of its own, so leaving out an input changes the result
    // from 1 + 2 + 4 = 7.
    fillValue(merge->inputBufferAt(0, 0), frames(), 1.0f);
    fillValue(merge->inputBufferAt(0, 1), frames(), 2.0f);
    fillValue(merge->inputBufferAt(0, 2), frames(), 4.0f);
    ebasicRun(*merge);
    EXPECT_EQ(merge->outputBufferAt(0, 0)[frames() - 1], 7.0f);
    EXPECT_EQ(merge->getMainOutputChannels(), 1);
}

TEST_F(EbasicMerge, InputsAreUsedWithTheOutputAndTheOutputIsLiveWithAnyInput)
{
    build(true);
    EXPECT_TRUE(merge->isInputUsed(0, ASpeakerProperty(-2)));
    out->used = false;
    EXPECT_FALSE(merge->isInputUsed(0, ASpeakerProperty(-1)));

    const ASpeakerProperty output(-1);
    sources[0]->active = false;
    // The mirror image of the splitter: here one live input keeps the output live, and it goes
    // silent only when both connected sources are.
    EXPECT_TRUE(merge->isOutputActive(0, output));
    sources[1]->active = false;
    EXPECT_FALSE(merge->isOutputActive(0, output));
}
