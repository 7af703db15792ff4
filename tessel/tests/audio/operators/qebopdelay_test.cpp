#include "audio/operators/qebopdelay.h"

#include "ebasicgraph.h"

#include <limits>
#include <vector>

namespace
{

// A delay between a source and a sink, fed a running count: sample t of the
// stream is t + 1, so a delayed output shows exactly which sample it holds.
class EbasicDelayLine : public EbasicGraph
{
protected:
    void build(int32 channels, int32 samples, bool offering = true)
    {
        in = source(channels);
        ASpeakerArrangement arrangement;
        arrangement.setChannelCount(channels);
        delay = make<QebOpDelay>(u"patcher output delay", arrangement, samples, frames());
        out = sink(channels, offering);
        for (int32 c = 0; c < channels; ++c)
        {
            join(in, c, delay, c);
            join(delay, c, out, c);
        }
        connectAll();
        position = 0;
    }

    // One block of the count; answers the outputs, channel by channel.
    std::vector<std::vector<float>> block()
    {
        const int32 n = frames();
        for (int32 c = 0; c < delay->getMainInputChannels(); ++c)
        {
            float* input = delay->inputBufferAt(0, c);
            for (int32 i = 0; i < n; ++i)
                input[i] = static_cast<float>(position + i + 1) + 0.5f * static_cast<float>(c);
        }
        EXPECT_TRUE(ebasicRun(*delay));
        position += n;
        std::vector<std::vector<float>> result;
        for (int32 c = 0; c < delay->getMainOutputChannels(); ++c)
            result.emplace_back(delay->outputBufferAt(0, c), delay->outputBufferAt(0, c) + n);
        return result;
    }

    // What sample i of the block before `position` must hold after a delay of d
    // that started from zeros at `start`.
    static float delayed(int64 blockStart, int32 i, int32 d, int32 c, int64 start = 0)
    {
        const int64 t = blockStart + i - d;
        return t < start ? 0.0f : static_cast<float>(t + 1) + 0.5f * static_cast<float>(c);
    }

    EbasicSource* in = nullptr;
    QebOpDelay* delay = nullptr;
    EbasicSink* out = nullptr;
    int64 position = 0;
};

} // namespace

TEST_F(EbasicDelayLine, RingHoldsBlockPlusDelayAndReadTrailsWriteByTheDelay)
{
    ASpeakerArrangement mono;
    mono.setChannelCount(1);
    QebOpDelay made(u"patcher input delay ", mono, 100, 512);
    EXPECT_EQ(made.getRingLength(), 612);
    EXPECT_EQ(made.getWritePosition(), 0);
    EXPECT_EQ(made.getReadPosition(), 512);
    EXPECT_EQ(made.getLatencySamples(), 100);
    EXPECT_EQ(made.getMainInputChannels(), 1);
    EXPECT_EQ(made.getMainOutputChannels(), 1);

    // Added to a tree, it takes the block size but never a slice.
    root.addChild(&made);
    EXPECT_EQ(made.getBlockSize(), frames());
    EXPECT_GT(root.getSliceSize(), 0);
    EXPECT_EQ(made.getSliceSize(), 0);
    EXPECT_EQ(made.getRingLength(), frames() + 100);
    root.removeChild(&made);

    QebOpDelay empty;
    EXPECT_EQ(empty.getMainInputChannels(), 0);
    EXPECT_EQ(empty.getMainOutputChannels(), 0);
}

// The patchers pass latencies up to 2^31 - 1; block size plus such a delay
// would overflow the ring length, so the delay is held to its bound.
TEST_F(EbasicDelayLine, DelaysBeyondTheBoundAreHeldToIt)
{
    ASpeakerArrangement mono;
    mono.setChannelCount(1);
    for (int32 asked : {QebOpDelay::kMaxDelay + 1, std::numeric_limits<int32>::max() - 100,
                        std::numeric_limits<int32>::max()})
    {
        SCOPED_TRACE(asked);
        QebOpDelay made(u"patcher output delay", mono, asked, 512);
        EXPECT_EQ(made.getDelay(), QebOpDelay::kMaxDelay);
        EXPECT_EQ(made.getLatencySamples(), QebOpDelay::kMaxDelay);
        EXPECT_EQ(made.getRingLength(), 512 + QebOpDelay::kMaxDelay);
        EXPECT_EQ(made.getReadPosition(), 512);

        QebOpDelay later(u"patcher output delay", mono, 100, 512);
        EXPECT_TRUE(later.setDelay(asked));
        EXPECT_EQ(later.getDelay(), QebOpDelay::kMaxDelay);
        EXPECT_EQ(later.getRingLength(), 512 + QebOpDelay::kMaxDelay);
        EXPECT_EQ(later.getReadPosition(), 512);
    }
    // The bound itself is kept, and the delay still delays by it.
    TearDown();
    ops.clear();
    build(1, QebOpDelay::kMaxDelay);
    EXPECT_EQ(delay->getDelay(), QebOpDelay::kMaxDelay);
    block();
    EXPECT_EQ(delay->getWritePosition(), frames());
    EXPECT_EQ(delay->getReadPosition(), frames() + frames());
}

TEST_F(EbasicDelayLine, OutputIsTheInputOfDelaySamplesAgo)
{
    // Shorter than the block, one block, between one and two, several blocks.
    for (int32 d : {1, 10, 64, 100, 200})
    {
        SCOPED_TRACE(d);
        TearDown();
        ops.clear();
        build(2, d);
        for (int32 b = 0; b < 6; ++b)
        {
            const int64 start = position;
            const auto outputs = block();
            for (int32 c = 0; c < 2; ++c)
                for (int32 i = 0; i < frames(); ++i)
                    ASSERT_EQ(outputs[static_cast<size_t>(c)][static_cast<size_t>(i)],
                              delayed(start, i, d, c))
                        << "block " << b << " channel " << c << " sample " << i;
        }
        EXPECT_LT(delay->getWritePosition(), delay->getRingLength());
        EXPECT_LT(delay->getReadPosition(), delay->getRingLength());
    }
}

TEST_F(EbasicDelayLine, StopClearsTheRingsSoARestartReplaysNothing)
{
    prepareAt(512);
    build(1, 100);
    block();
    block();
    delay->stop();
    const int64 start = position;
    const auto outputs = block();
    for (int32 i = 0; i < 100; ++i)
        ASSERT_EQ(outputs[0][static_cast<size_t>(i)], 0.0f) << i;
    for (int32 i = 100; i < frames(); ++i)
        ASSERT_EQ(outputs[0][static_cast<size_t>(i)], delayed(start, i, 100, 0)) << i;
}

TEST_F(EbasicDelayLine, ZeroDelayPassesThrough)
{
    for (bool offering : {true, false})
    {
        TearDown();
        ops.clear();
        build(2, 0, offering);
        const int64 start = position;
        const auto outputs = block();
        for (int32 i = 0; i < frames(); ++i)
            ASSERT_EQ(outputs[1][static_cast<size_t>(i)], delayed(start, i, 0, 1)) << offering << " " << i;
    }
    // A silent input with a buffer of its own clears the output.
    TearDown();
    ops.clear();
    build(1, 0);
    in->active = false;
    connectAll();
    fillValue(delay->outputBufferAt(0, 0), frames(), 7.0f);
    ebasicRun(*delay);
    EXPECT_EQ(delay->outputBufferAt(0, 0)[0], 0.0f);
}

TEST_F(EbasicDelayLine, ASilentInputClearsASeparateOutputAndUnusedOutputsAreLeftAlone)
{
    build(2, 10);
    in->active = false;
    connectAll();
    fillValue(delay->outputBufferAt(0, 0), frames(), 7.0f);
    ebasicRun(*delay);
    EXPECT_EQ(delay->outputBufferAt(0, 0)[0], 0.0f);

    in->active = true;
    out->used = false;
    connectAll();
    fillValue(delay->outputBufferAt(0, 1), frames(), 7.0f);
    block();
    EXPECT_EQ(delay->outputBufferAt(0, 1)[0], 7.0f);
}

TEST_F(EbasicDelayLine, NewBlockSizesAndDelaysMakeFreshRingsButTheSameDelayKeepsThem)
{
    build(1, 30);
    block();
    // The same delay: the stream runs on without a gap.
    EXPECT_TRUE(delay->setDelay(30));
    int64 start = position;
    auto outputs = block();
    EXPECT_EQ(outputs[0][0], delayed(start, 0, 30, 0));

    // A new delay starts again from zeros.
    EXPECT_TRUE(delay->setDelay(40));
    EXPECT_EQ(delay->getRingLength(), frames() + 40);
    EXPECT_EQ(delay->getLatencySamples(), 40);
    start = position;
    outputs = block();
    EXPECT_EQ(outputs[0][39], 0.0f);
    EXPECT_EQ(outputs[0][40], delayed(start, 40, 40, 0));

    // So does a new block size, and the same one changes nothing.
    delay->setBlockSize(frames(), 16);
    EXPECT_EQ(delay->getSliceSize(), 0);
    EXPECT_NE(delay->getWritePosition(), 0) << "an unchanged block size keeps the rings";
    delay->setBlockSize(32, 8);
    EXPECT_EQ(delay->getRingLength(), 72);
    EXPECT_EQ(delay->getWritePosition(), 0);
    EXPECT_EQ(delay->getReadPosition(), 32);
}

TEST_F(EbasicDelayLine, UpdatePinsAddsTheNextSpeakerToBothPinsKeepsConnectionsAndClearsEveryRing)
{
    build(1, 20);
    block();
    const ASpeakerProperty added = delay->updatePins();
    EXPECT_EQ(added.getType(), -2);
    for (const ASpeakerArrangement* pin : {delay->getInputArrangement(0), delay->getOutputArrangement(0)})
    {
        ASSERT_EQ(pin->getSpeakerCount(), 2);
        EXPECT_EQ(pin->getSpeaker(0)->getType(), -1);
        EXPECT_EQ(pin->getSpeaker(1)->getType(), -2);
    }
    EXPECT_EQ(delay->getInputConnection(0, ASpeakerProperty(-1))->peer, in);
    EXPECT_EQ(delay->getOutputConnection(0, ASpeakerProperty(-1))->peer, out);
    EXPECT_FALSE(delay->hasInputPeer(0, added));

    // The old channel's ring starts again from zeros too.
    connectAll();
    const int64 start = position;
    const auto outputs = block();
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0][19], 0.0f);
    EXPECT_EQ(outputs[0][20], delayed(start, 20, 20, 0));
    EXPECT_EQ(delay->getWritePosition(), frames());
}

TEST_F(EbasicDelayLine, SetArrangementUnitesBothPinsAndOnlyANewOneMakesFreshRings)
{
    build(1, 20);
    block();
    ASpeakerArrangement mono;
    mono.setChannelCount(1);
    ASpeakerArrangement empty;
    EXPECT_TRUE(delay->setArrangement(mono, empty));
    EXPECT_EQ(delay->getWritePosition(), frames()) << "the same speakers keep the rings";

    // Speaker 1 is the same as -1, so the union has three.
    ASpeakerArrangement wider(ASpeakerArrangement::kStereo);
    wider.addSpeaker(-3);
    EXPECT_TRUE(delay->setArrangement(mono, wider));
    EXPECT_EQ(delay->getMainInputChannels(), 3);
    EXPECT_EQ(delay->getMainOutputChannels(), 3);
    EXPECT_EQ(delay->getWritePosition(), 0);
    EXPECT_EQ(delay->getReadPosition(), frames());
}

TEST_F(EbasicDelayLine, AfterASilentBlockTheDelayGivesSilenceNotSamplesOfAnEarlierPass)
{
    build(1, 10);
    block();

    in->active = false;
    connectAll();
    ebasicRun(*delay);

    in->active = true;
    connectAll();
    const int64 start = position;
    const std::vector<std::vector<float>> result = block();
    for (int32 i = 0; i < frames(); ++i)
    {
        const float expected = i < 10 ? 0.0f : static_cast<float>(start + i - 10 + 1);
        ASSERT_EQ(result[0][static_cast<size_t>(i)], expected) << "sample " << i;
    }
}
