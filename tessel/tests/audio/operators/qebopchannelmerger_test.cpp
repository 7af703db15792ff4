/*
 * Runs a channel merger one block at a time over buffers filled by hand and checks that its output
 * is the channel signal, plus the bus signal times a ramped gain, plus the click when enabled.
 * build makes the operators, feed puts the second source on the merger's bus, and connectAll then
 * hands out the buffers, so nothing may touch a buffer before it. Within a block recordFeed comes
 * first, because the merger picks up what the feeder has already delivered. Tests that try several
 * set-ups rebuild the whole chain for each one.
 */
#include "audio/buses/qebopbus.h"
#include "audio/click/qebaudioclick.h"
#include "audio/operators/qebopchannelmerger.h"
#include "audio/patchers/qebopoutputpatcher.h"

#include "ebasicgraph.h"

#include <cmath>
#include <vector>

namespace
{

constexpr int32 kEbasicMergeBlock = 256;
// Samples the gain ramp takes. The rig's block of 256 is longer, so its last 36 samples show the
// gain already settled.
constexpr int32 kEbasicMergeSlice = 220;

// A channel signal through a merger into a sink; a second source feeds the
// merger bus through an output patcher, as another chain would.
class EbasicMergerRig : public EbasicGraph
{
protected:
    void SetUp() override { prepareAt(kEbasicMergeBlock); }

    // Makes both chains but joins only in, merger and out. The feeder stays off the bus until
    // feed() is called, which gives other tests a merger whose bus has no source.
    void build(int32 channels, bool offering)
    {
        feedSource = source(channels);
        feeder = make<QebOpOutputPatcher>(u"feeding output patcher");
        in = source(channels);
        merger = make<QebOpChannelMerger>(u"listen/talkback merger");
        out = sink(channels, offering);
        ASpeakerArrangement arrangement;
        arrangement.setChannelCount(channels);
        merger->setArrangement(arrangement, arrangement);
        for (int32 c = 0; c < channels; ++c)
        {
            join(in, c, merger, c);
            join(merger, c, out, c);
        }
    }
    // The feeder delivers to the merger bus and records one block per call.
    void feed()
    {
        feeder->setOutputBus(merger->getMergerBus());
        const ASpeakerArrangement& speakers = *feeder->getInputArrangement(0);
        for (int32 c = 0; c < speakers.getSpeakerCount(); ++c)
            feedSource->connectOutput(0, *feedSource->getOutputArrangement(0)->getSpeaker(c), feeder, 0,
                                      *speakers.getSpeaker(c));
    }
    void recordFeed(float value)
    {
        // The source's own process writes nothing, so its output buffers, which the feeder reads,
        // are filled here.
        for (int32 c = 0; c < feedSource->getMainOutputChannels(); ++c)
            fillValue(feedSource->outputBufferAt(0, c), frames(), value);
        feeder->outputConsumed();
        feeder->process();
    }
    void block(float value)
    {
        for (int32 c = 0; c < merger->getMainInputChannels(); ++c)
        {
            fillValue(merger->inputBufferAt(0, c), frames(), value);
            // In a separate output, a 7 left over marks a sample the merger did not write. In
            // place, this fill would overwrite the input just set, so it is skipped.
            if (merger->outputBufferAt(0, c) != merger->inputBufferAt(0, c))
                fillValue(merger->outputBufferAt(0, c), frames(), 7.0f);
        }
        EXPECT_TRUE(ebasicRun(*merger));
    }
    const float* output(int32 channel) const { return merger->outputBufferAt(0, channel); }

    EbasicSource* feedSource = nullptr;
    QebOpOutputPatcher* feeder = nullptr;
    EbasicSource* in = nullptr;
    QebOpChannelMerger* merger = nullptr;
    EbasicSink* out = nullptr;
};

} // namespace

TEST_F(EbasicMergerRig, TheMergerBusTakesTheArrangementAndFeedsTheSecondInput)
{
    build(2, true);
    QebOpBus* bus = merger->getMergerBus();
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(bus->getName() == u"merger bus");
    EXPECT_EQ(bus->getBusKind(), QebOpBus::kPlain);
    EXPECT_EQ(bus->getParent(), merger);
    EXPECT_EQ(merger->auxBusCount(), 1);
    EXPECT_EQ(merger->auxBusAt(0), bus);
    EXPECT_EQ(merger->getInputCount(), 2);
    for (const ASpeakerArrangement* pin : {merger->getInputArrangement(0), merger->getInputArrangement(1),
                                           merger->getOutputArrangement(0), bus->getOutputArrangement(0)})
        EXPECT_EQ(pin->getSpeakerCount(), 2);
    for (int32 code : {-1, -2})
        EXPECT_EQ(merger->getInputConnection(1, ASpeakerProperty(code))->peer, bus) << code;

    // The same speakers again change nothing; the channel's connections stay.
    ASpeakerArrangement same;
    same.setChannelCount(2);
    EXPECT_TRUE(merger->setArrangement(same, same));
    EXPECT_EQ(merger->getInputConnection(0, ASpeakerProperty(-1))->peer, in);
    EXPECT_TRUE(merger->isInputUsed(0, ASpeakerProperty(-2)));
    // Whether an input is used is decided downstream: the merger needs its channel input only
    // while the sink reads the matching output.
    out->used = false;
    EXPECT_FALSE(merger->isInputUsed(0, ASpeakerProperty(-2)));
}

TEST_F(EbasicMergerRig, WithoutSourcesOnItsBusTheMergerPassesTheSignalAsItIs)
{
    for (bool offering : {true, false})
    {
        SCOPED_TRACE(offering ? "separate output" : "in place");
        // Takes the operators out of the root before ops deletes them, since the root was given
        // plain pointers. The block size from SetUp stays in force.
        TearDown();
        ops.clear();
        build(2, offering);
        connectAll();
        merger->start();
        block(3.0f);
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < frames(); ++i)
                ASSERT_EQ(output(c)[i], 3.0f) << c << " " << i;
    }
    // A silent channel input clears the output, also in place: the buffer of
    // a silent source may hold anything.
    for (bool offering : {true, false})
    {
        SCOPED_TRACE(offering ? "silent, separate output" : "silent, in place");
        TearDown();
        ops.clear();
        build(1, offering);
        in->active = false;
        connectAll();
        // Confirms that the two passes really differ: a sink that offers buffers gets a separate
        // output, one that doesn't makes the merger work in place.
        ASSERT_EQ(output(0) == merger->inputBufferAt(0, 0), !offering);
        block(3.0f);
        EXPECT_EQ(output(0)[0], 0.0f);
        EXPECT_EQ(output(0)[frames() - 1], 0.0f);
    }
}

TEST_F(EbasicMergerRig, TheBusSignalJoinsAtTheGainRampedFromTheLastBlock)
{
    build(2, true);
    feed();
    connectAll();
    merger->start();
    recordFeed(2.0f);
    block(1.0f);
    for (int32 c = 0; c < 2; ++c)
        EXPECT_EQ(output(c)[frames() - 1], 3.0f) << c;

    merger->setGain(0.5f);
    recordFeed(2.0f);
    block(1.0f);
    // The gain falls from 1 to 0.5 over the slice. At i = 109 it is 1 - 0.5 * 110 / 220 = 0.75 and
    // the output 1 + 2 * 0.75 = 2.5; from i = 219 on the output is 1 + 2 * 0.5 = 2.
    for (int32 i = 0; i < frames(); ++i)
    {
        const float gain = i < kEbasicMergeSlice ? 1.0f - 0.5f * static_cast<float>(i + 1) /
                                                              static_cast<float>(kEbasicMergeSlice)
                                                 : 0.5f;
        ASSERT_NEAR(output(1)[i], 1.0f + 2.0f * gain, 1e-5f) << i;
    }
    EXPECT_EQ(merger->getAppliedGain(), 0.5f);

    // No block recorded for this position: the channel passes alone.
    block(1.0f);
    EXPECT_EQ(output(0)[0], 1.0f);
}

TEST_F(EbasicMergerRig, TheClickGoesIntoTheFirstTwoChannelsAndAMonoMergerTakesTheMeanGain)
{
    // The click is one shared instance, so the test puts in its own and restores the former at the
    // end, where setInstance returns the test's one for deletion.
    QebAudioClick* previous = QebAudioClick::setInstance(new QebAudioClick);
    for (int32 channels : {1, 2})
    {
        SCOPED_TRACE(channels);
        TearDown();
        ops.clear();
        build(channels, true);
        connectAll();
        merger->setClickEnabled(true);
        merger->setClickLevels(0.2f, 0.6f);

        // A second click, queued at the same position and mixed with the expected gains, supplies
        // the samples to compare with. A mono merger uses (0.2 + 0.6) / 2 = 0.4. The click starts
        // at sample 10, so the check on sample 20 makes sure that two silent buffers can't pass as
        // equal.
        QebAudioClick reference;
        const int64 at = root.getPosition() + 10;
        ASSERT_TRUE(QebAudioClick::getInstance()->queueCountInClick(true, at));
        ASSERT_TRUE(reference.queueCountInClick(true, at));
        std::vector<float> left(static_cast<size_t>(frames()), 0.0f);
        std::vector<float> right(static_cast<size_t>(frames()), 0.0f);
        const float leftGain = channels == 1 ? 0.4f : 0.2f;
        const float rightGain = channels == 1 ? 0.4f : 0.6f;
        reference.mix(root.isRunning(), frames(), root.getPosition(), leftGain, rightGain, left.data(),
                      right.data());
        ASSERT_NE(left[20], 0.0f);

        // The root's discard buffer is shared by every worker thread: the
        // click never lands there, not even the unheard right half of a mono one.
        float* discard = root.getDiscardBuffer();
        fillValue(discard, frames(), 3.0f);
        block(0.0f);
        for (int32 i = 0; i < frames(); ++i)
            ASSERT_EQ(discard[i], 3.0f) << i;
        for (int32 i = 0; i < frames(); ++i)
        {
            ASSERT_NEAR(output(0)[i], left[static_cast<size_t>(i)], 1e-6f) << i;
            if (channels == 2)
            {
                ASSERT_NEAR(output(1)[i], right[static_cast<size_t>(i)], 1e-6f) << i;
            }
        }

        merger->setClickEnabled(false);
        // Queued at the same position as before, so sample 20 would sound again if a merger with
        // its click disabled still mixed it in.
        QebAudioClick::getInstance()->queueCountInClick(true, at);
        block(0.0f);
        EXPECT_EQ(output(0)[20], 0.0f);
    }
    delete QebAudioClick::setInstance(previous);
}
