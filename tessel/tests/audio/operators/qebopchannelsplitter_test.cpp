/*
 * Runs channel splitters one block at a time in small hand-built graphs and checks what they leave
 * in their output buffers. The fixture makes a source, a splitter, a sink and, for each send, a
 * patcher and bus pair; a test attaches the sends it needs, normally connects the buffers and
 * starts the splitter, then alternates setter calls with blocks. Output buffers are prefilled with
 * 7, so a buffer the splitter left alone can be told from one it filled with zeros. The two
 * longest tests run a pair of equal graphs side by side and compare outputs and peaks bit for bit.
 */
#include "audio/buses/qebopbus.h"
#include "audio/operators/qebopchannelsplitter.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "base/object/fclass.h"

#include "ebasicgraph.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{

// An output patcher that counts the blocks it is run.
class EbasicCountingOutput : public QebOpOutputPatcher
{
public:
    EbasicCountingOutput() : QebOpOutputPatcher(u"send output patcher") {}
    bool process() QUIVRA_NONBLOCKING override
    {
        // Counted before the base class runs, so the block is in the count whatever the base
        // returns.
        ++runs;
        return QebOpOutputPatcher::process();
    }
    // Nothing sets this back to zero; a test either starts from patchers fresh out of build() or
    // compares with a count it read earlier.
    int32 runs = 0;
};

constexpr int32 kEbasicBlock = 256;
// The slice of 256 samples at 44100 Hz: 5 ms, rounded down to a multiple of 4.
constexpr int32 kEbasicSlice = 220;
// Tolerance for samples inside a ramp, where the test and the splitter may round differently. Flat
// stretches are compared exactly by expectFlat instead.
constexpr float kEbasicRampError = 1e-5f;

// A mono source into a channel splitter of two sends, whose thru output
// goes to a sink of its own; each send leads through an output patcher to a
// mono bus. Blocks are 256 samples, so the slice of 220 leaves a tail.
class EbasicSends : public EbasicGraph
{
protected:
    // The block size is set before any operator is made, since build() and the buffer helpers rely
    // on frames().
    void SetUp() override { prepareAt(kEbasicBlock); }
    // Several tests call this themselves at the head of a loop to drop the last case's graph, and
    // the framework calls it once more at the end, so it has to work on a graph that is already
    // empty. Afterwards in, split and out dangle until the next build().
    void TearDown() override
    {
        // The tree is taken apart first, while the operators in it still exist.
        root.removeAllChildren();
        // The splitters let go of the output patchers, which leave the buses.
        ops.clear();
        // Patchers go before buses, because an attached patcher refers to its bus and has to leave
        // it while the bus is still there.
        patchers.clear();
        buses.clear();
    }

    // Makes the graph but attaches no send: the caller picks the sends with attach() and then
    // calls connectAll(). Returns the splitter in its own type, for setters the base class lacks,
    // while split keeps the same object as the base. With sends at 0 no bus or patcher is made, so
    // attach() must not be called.
    template <class Splitter = QebOpChannelPostSplitter>
    Splitter* build(int32 sends = 2, bool thruInPlace = false)
    {
        in = source(1);
        auto* made = make<Splitter>(u"channel splitter", sends);
        split = made;
        ASpeakerArrangement mono;
        mono.setChannelCount(1);
        split->setArrangement(mono, mono);
        join(in, 0, split, 0);
        // The sink's second argument says whether it offers a buffer of its own. When it does,
        // thru is written to that separate buffer; when it does not, thru can share the splitter's
        // input buffer.
        out = sink(1, !thruInPlace);
        join(split, 0, out, 0);
        // One bus and one patcher per send, pushed together, so a send's index is also its index
        // in both vectors.
        for (int32 i = 0; i < sends; ++i)
        {
            auto bus = std::make_unique<QebOpBus>(u"send bus");
            ASpeakerArrangement busIn;
            busIn.setChannelCount(1);
            ASpeakerArrangement busOut(busIn);
            bus->setArrangement(busIn, busOut);
            buses.push_back(std::move(bus));
            patchers.push_back(std::make_unique<EbasicCountingOutput>());
        }
        return made;
    }
    // Needs an index below the number of sends given to build(), as the vectors are read without a
    // range check. Called before connectAll() so that the send's output has a reader when buffers
    // are handed out.
    void attach(int32 index)
    {
        split->setSend(index, patchers[static_cast<size_t>(index)].get(), bus(index));
    }
    QebOpBus* bus(int32 index) { return buses[static_cast<size_t>(index)].get(); }
    EbasicCountingOutput* patcher(int32 index) { return patchers[static_cast<size_t>(index)].get(); }

    // One block of `value` in; the thru and send outputs prefilled with 7.
    void block(float value)
    {
        // The input is written anew for every block, since a thru output in place has overwritten
        // it with the last block's result.
        fillValue(split->inputBufferAt(0, 0), frames(), value);
        // An output that shares the input's buffer is skipped; filling it with 7 would destroy the
        // input just written.
        for (int32 pin = 0; pin < split->getOutputCount(); ++pin)
            if (split->outputBufferAt(pin, 0) != split->inputBufferAt(0, 0))
                fillValue(split->outputBufferAt(pin, 0), frames(), 7.0f);
        // Only the splitter is run. The source and the sink take part through their connections
        // and buffers, and the send's patchers run from within the splitter.
        EXPECT_TRUE(ebasicRun(*split));
    }
    // Output 0 is thru, so send 0 is on output 1 and send 1 on output 2.
    const float* sent(int32 index) const { return split->outputBufferAt(index + 1, 0); }
    const float* thru() const { return split->outputBufferAt(0, 0); }

    // A ramp of the splitter routines from `from` to `to` over the slice, then flat.
    static void expectRamp(const float* samples, float from, float to, float scale, const char* what)
    {
        // The first sample is already one step along and the last of the slice lands on the
        // target. From 1 to 0.25, sample 0 expects 1 - 0.75 / 220, sample 109 expects 0.625 and
        // samples 219 to 255 expect 0.25. The scale is the input value the gain is applied to.
        for (int32 i = 0; i < kEbasicBlock; ++i)
        {
            const float gain = i < kEbasicSlice ? from + (to - from) * static_cast<float>(i + 1) /
                                                             static_cast<float>(kEbasicSlice)
                                                : to;
            // A failed assertion here leaves only this helper; the calling test goes on to its
            // next line.
            ASSERT_NEAR(samples[i], gain * scale, kEbasicRampError) << what << " sample " << i;
        }
    }
    static void expectFlat(const float* samples, float value, const char* what)
    {
        // Exact comparison: a steady gain has to give the same value in every sample, the tail
        // after the slice included.
        for (int32 i = 0; i < kEbasicBlock; ++i)
            ASSERT_EQ(samples[i], value) << what << " sample " << i;
    }

    // The three raw pointers refer to operators of the current graph and are set again by each
    // build(). Tests that make their graphs by hand leave them unset.
    EbasicSource* in = nullptr;
    QebOpChannelSplitter* split = nullptr;
    EbasicSink* out = nullptr;
    // The fixture owns the patchers and buses; a splitter only holds on to them while a send is
    // set.
    std::vector<std::unique_ptr<EbasicCountingOutput>> patchers;
    std::vector<std::unique_ptr<QebOpBus>> buses;
};

} // namespace

// Each class has to be registered under exactly the name it reports, and has to descend from
// QebOperator. The loop stops at the first name that makes nothing, as the checks below it use the
// object.
TEST(EbasicChannelRegistry, SplittersAndMergerAreMadeByTheirClassNames)
{
    for (const char* name : {"QebOpChannelSplitter", "QebOpChannelPreSplitter", "QebOpChannelPostSplitter",
                             "QebOpChannelInputSplitter", "QebOpChannelMerger"})
    {
        std::unique_ptr<CmObject> made(FClassRegistry::instance()->createInstance(name));
        ASSERT_NE(made, nullptr) << name;
        EXPECT_TRUE(made->isA("QebOperator")) << name;
        EXPECT_STREQ(made->className(), name);
    }
}

// Follows one send from being set to being removed: the splitter makes a source patcher, links the
// given output patcher behind it and adds the send as a source of the bus. Send 1 is never
// attached and shows the empty state throughout.
TEST_F(EbasicSends, ASendIsJoinedThroughASourcePatcherToItsOutputPatcherAndBus)
{
    build();
    attach(0);
    QebOpPatcher* source = split->sendSourcePatcher(0);
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->getName() == u"send source patcher");
    EXPECT_EQ(source->getParent(), split);
    EXPECT_EQ(patcher(0)->getParent(), split);
    EXPECT_EQ(source->getNext(), patcher(0));
    EXPECT_EQ(patcher(0)->getPrevious(), source);
    EXPECT_EQ(split->sendOutputPatcher(0), patcher(0));
    EXPECT_EQ(split->sendTargetBus(0), bus(0));
    EXPECT_EQ(bus(0)->ownSourceCount(), 1);
    EXPECT_TRUE(split->hasAnySend());
    EXPECT_EQ(split->sendSourcePatcher(1), nullptr);

    // The source patcher reads output 1 of the splitter, speaker by speaker.
    const ASpeakerProperty mono(-1);
    // A single channel set by count answers to the speaker code -1, and send 0 reads output 1
    // because output 0 is thru.
    EXPECT_EQ(source->getInputConnection(0, mono)->peer, split);
    EXPECT_EQ(source->getInputConnection(0, mono)->peerPin, 1);
    // Whether an output is consumed is asked only after the buffers are connected; output 2
    // belongs to the unattached send 1 and stays unconsumed.
    connectAll();
    EXPECT_TRUE(split->isOutputConsumed(1, mono));
    EXPECT_FALSE(split->isOutputConsumed(2, mono));

    // Without a bus the send goes: the patcher leaves the splitter and the bus.
    split->setSend(0, patcher(0), nullptr);
    // The source patcher goes together with the send, while the output patcher, owned by the
    // fixture, lives on without a parent or bus. The earlier source pointer must not be used from
    // here on.
    EXPECT_EQ(split->sendSourcePatcher(0), nullptr);
    EXPECT_EQ(split->sendOutputPatcher(0), nullptr);
    EXPECT_EQ(patcher(0)->getParent(), nullptr);
    EXPECT_EQ(patcher(0)->getOutputBus(), nullptr);
    EXPECT_EQ(bus(0)->ownSourceCount(), 0);
    EXPECT_FALSE(split->hasAnySend());
}

// Takes one send through fade-in, steady, fade-out, drain and rest, for three output delays. Send
// 1 is attached but never switched on, to show that being attached alone does not make a send run.
TEST_F(EbasicSends, ASendFadesInAndOutAndDrainsForTheOutputDelay)
{
    struct Case
    {
        // In samples. 0 needs no drain, 1000 spans several blocks, and 255 stays just inside one
        // block.
        int64 outputDelay;
        // For 1000 this is 3 + 3 = 6 and for 255 it is 0 + 3 = 3; without a delay it is 2. Two of
        // these are not tail blocks, which leaves tails of 4, 1 and 0.
        int32 drainLength;
    };
    // 1000 samples at 256 a block: 1000 / 256 + 3.
    const Case cases[] = {{0, 2}, {1000, 6}, {255, 2 + 1}};
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.outputDelay);
        // Drops the graph of the case before. New patchers also bring the run counts back to 0,
        // which the fixed counts below depend on.
        TearDown();
        build();
        attach(0);
        attach(1);
        patcher(0)->setOutputDelay(test.outputDelay);
        // Set while the send is off, so it becomes the target of the fade-in and causes no ramp of
        // its own.
        split->setSendGain(0, 0.5f);
        connectAll();
        split->start();
        EXPECT_EQ(split->getDrainLength(), test.drainLength);
        EXPECT_EQ(split->tailBlocks(), test.drainLength - 2);

        // What the splitter writes for the send, block after block. The send's
        // output delay works in place on the same buffer, so a block shows
        // that stream `outputDelay` samples late.
        std::vector<float> stream;
        // Expects the block just run to be in the stream already, so ramp() has to be called
        // before it.
        auto expectSent = [&](const char* what)
        {
            // Index in the stream of this block's first sample: 0 after the first ramp(), 256
            // after the second.
            const auto blockStart = static_cast<int64>(stream.size()) - kEbasicBlock;
            for (int32 i = 0; i < kEbasicBlock; ++i)
            {
                // Position in the undelayed stream that comes out at sample i; before the stream
                // began the delay gives zeros. With a delay of 1000 the fourth block starts at
                // 768, so t is -232 at its first sample and the fade-in appears from sample 232
                // on.
                const int64 t = blockStart + i - test.outputDelay;
                const float expected = t < 0 ? 0.0f : stream[static_cast<size_t>(t)];
                ASSERT_NEAR(sent(0)[i], expected, kEbasicRampError) << what << " sample " << i;
            }
        };
        // Adds the undelayed samples of one block. The factor 2 is the input value given to
        // block(), so the two have to change together.
        auto ramp = [&](float from, float to)
        {
            for (int32 i = 0; i < kEbasicBlock; ++i)
                stream.push_back(2.0f * (i < kEbasicSlice ? from + (to - from) * static_cast<float>(i + 1) /
                                                                       static_cast<float>(kEbasicSlice)
                                                          : to));
        };

        // The fade starts from 0 and not from the stored gain of 0.5, because a send that was off
        // has a current gain of 0.
        split->setSendOn(0, true);
        block(2.0f);
        ramp(0.0f, 0.5f);
        expectSent("fade in");
        expectFlat(thru(), 2.0f, "thru");
        // A send that stays off is neither written nor run.
        expectFlat(sent(1), 7.0f, "send off");
        EXPECT_EQ(patcher(0)->runs, 1);
        EXPECT_EQ(patcher(1)->runs, 0);

        block(2.0f);
        ramp(0.5f, 0.5f);
        expectSent("on");
        EXPECT_EQ(patcher(0)->runs, 2);

        split->setSendOn(0, false);
        // The block after switching off still runs the patcher, as the fade-out itself has to
        // reach the bus.
        block(2.0f);
        ramp(0.5f, 0.0f);
        expectSent("fade out");
        EXPECT_EQ(patcher(0)->runs, 3);

        // The splitter now feeds silence while the patcher keeps running to empty its delay. For a
        // delay of 1000 this is four blocks, the runs going from 4 to 7.
        for (int32 tail = 0; tail < split->tailBlocks(); ++tail)
        {
            block(2.0f);
            ramp(0.0f, 0.0f);
            expectSent("drain");
            EXPECT_EQ(patcher(0)->runs, 4 + tail);
        }
        // By now the delay has given out the whole fade-out.
        ASSERT_GE(static_cast<int64>(stream.size()) - test.outputDelay, 3 * kEbasicBlock);
        // Once drained, the send is at rest: the count stands still and the buffer keeps its 7,
        // where a draining send would have written zeros.
        const int32 runs = patcher(0)->runs;
        block(2.0f);
        block(2.0f);
        expectFlat(sent(0), 7.0f, "drained");
        EXPECT_EQ(patcher(0)->runs, runs);
        EXPECT_EQ(split->getDrainCount(0), 0);
        expectFlat(thru(), 2.0f, "thru");
    }
}

// A gain change on a running send starts from the gain in use, and calls that ask for the present
// state must not start a new ramp.
TEST_F(EbasicSends, GainChangesRampFromTheCurrentGainAndOnlyRequestedChangesCount)
{
    build();
    attach(0);
    connectAll();
    split->start();
    split->setSendOn(0, true);
    // Two blocks at the default gain of 1: the first holds the fade-in, the second is flat, so the
    // next ramp starts from exactly 1.
    block(1.0f);
    block(1.0f);
    split->setSendGain(0, 0.25f);
    block(1.0f);
    expectRamp(sent(0), 1.0f, 0.25f, 1.0f, "gain change");
    // The current gain is the exact target after the ramp and not the sum of 220 steps, so later
    // blocks are flat without drift.
    EXPECT_EQ(split->getCurrentGain(0), 0.25f);

    // Switching on what is on, or a send without patchers, changes nothing.
    split->setSendOn(0, true);
    // Send 1 was never attached, so the request is dropped and not remembered.
    split->setSendOn(1, true);
    EXPECT_FALSE(split->isSendOn(1));
    block(1.0f);
    expectFlat(sent(0), 0.25f, "steady");
}

// The input buffer is filled with 3 and the source is marked inactive, so zeros in the outputs
// show that the splitter goes by the activity and not by the buffer's contents.
TEST_F(EbasicSends, ASilentInputWritesZerosToTheSendsAndTheSeparateThru)
{
    build();
    attach(0);
    in->active = false;
    connectAll();
    split->start();
    split->setSendOn(0, true);
    block(3.0f);
    expectFlat(sent(0), 0.0f, "send");
    expectFlat(thru(), 0.0f, "thru");
    // Send 1 has no patchers, so even the zeros of a silent input are not written for it.
    expectFlat(sent(1), 7.0f, "no send");
}

// The thru output is muted either way; the option decides only whether the send, taken before the
// fader, follows the mute.
TEST_F(EbasicSends, AMutedPreSplitterSilencesItsSendsOnlyWithMutePreFaderSends)
{
    for (bool muteSends : {true, false})
    {
        SCOPED_TRACE(muteSends);
        TearDown();
        auto* pre = build<QebOpChannelPreSplitter>(1);
        attach(0);
        pre->setMutePreFaderSends(muteSends);
        connectAll();
        pre->start();
        pre->setSendOn(0, true);
        // The first block fades the send in, the second brings it to a flat 1, so what follows is
        // due to the mute alone.
        block(1.0f);
        block(1.0f);
        expectFlat(sent(0), 1.0f, "send before the mute");

        pre->setMuted(true);
        block(1.0f);
        expectRamp(thru(), 1.0f, 0.0f, 1.0f, "thru muting");
        if (muteSends)
            expectRamp(sent(0), 1.0f, 0.0f, 1.0f, "send muting");
        else
            expectFlat(sent(0), 1.0f, "send while muting");
        // Read after the fade to silence, so that exactly one run is expected from the block that
        // is muted from start to end.
        const int32 runs = patcher(0)->runs;
        block(1.0f);
        expectFlat(thru(), 0.0f, "thru muted");
        expectFlat(sent(0), muteSends ? 0.0f : 1.0f, "send muted");
        EXPECT_EQ(patcher(0)->runs, runs + 1) << "a muted send still runs its output patcher";
        EXPECT_EQ(pre->getAppliedFaderGain(), 0.0f);

        pre->setMuted(false);
        block(1.0f);
        expectRamp(thru(), 0.0f, 1.0f, 1.0f, "thru unmuting");
        if (muteSends)
            expectRamp(sent(0), 0.0f, 1.0f, 1.0f, "send fading in again");
        else
            expectFlat(sent(0), 1.0f, "send after the mute");
    }
}

// A start takes the mute as it stands: both gains begin at 0 and no fade-out from 1 is heard. The
// send is on but has never sounded, so its buffer keeps the 7, unlike a send muted while it was
// running.
TEST_F(EbasicSends, AStartWhileMutedWithMutePreFaderSendsStartsTheSendsAtZero)
{
    auto* pre = build<QebOpChannelPreSplitter>(1);
    attach(0);
    connectAll();
    // The send is switched on and the mute set before the start, so that the start finds both in
    // place.
    pre->setSendOn(0, true);
    pre->setMuted(true);
    pre->start();
    EXPECT_EQ(pre->getCurrentGain(0), 0.0f);
    EXPECT_EQ(pre->getAppliedFaderGain(), 0.0f);
    block(1.0f);
    expectFlat(thru(), 0.0f, "muted thru");
    expectFlat(sent(0), 7.0f, "a send that never ran is not written");
}

// The input gain and the fader share one contract: ramp on a change while running, none after a
// prepare or a rest. Both are tried with thru in a separate buffer and in the input's own, as the
// routine that scales in place could differ.
TEST_F(EbasicSends, FaderAndInputGainsRampTheThruOutput)
{
    for (bool input : {false, true})
        for (bool inPlace : {false, true})
        {
            SCOPED_TRACE(testing::Message()
                         << (input ? "input gain" : "fader gain") << (inPlace ? " in place" : ""));
            TearDown();
            // One branch is cast so that the two unrelated pointer types have the base class in
            // common. With 0 sends, thru is the only output.
            QebOpChannelSplitter* made =
                input ? static_cast<QebOpChannelSplitter*>(build<QebOpChannelInputSplitter>(0, inPlace))
                      : build<QebOpChannelPreSplitter>(0, inPlace);
            // The setters belong to the derived classes, so the cast has to follow the same flag
            // that chose the class above.
            auto setGain = [&](float gain)
            {
                if (input)
                    static_cast<QebOpChannelInputSplitter*>(made)->setInputGain(gain);
                else
                    static_cast<QebOpChannelPreSplitter*>(made)->setFaderGain(gain);
            };
            connectAll();
            // Makes sure that the sink's setting had its effect; otherwise both rounds could test
            // the same buffer layout.
            ASSERT_EQ(thru() == split->inputBufferAt(0, 0), inPlace);
            made->start();
            block(2.0f);
            expectFlat(thru(), 2.0f, "unity");
            setGain(0.5f);
            block(2.0f);
            expectRamp(thru(), 1.0f, 0.5f, 2.0f, "ramp");
            block(2.0f);
            expectFlat(thru(), 1.0f, "steady");

            // A prepare takes the gain as it is: no ramp after it.
            setGain(0.25f);
            made->prepare();
            // Inputs and gains are chosen to multiply to 1: 4 * 0.25 here and 8 * 0.125 after the
            // rest. A ramp left over from 0.5 would start near 2 here and fail at the first
            // sample. These values are exact in binary, so the flat comparison can be exact.
            block(4.0f);
            expectFlat(thru(), 1.0f, "after prepare");

            // So does a restart after the chain rested: a gain set while it
            // rested holds from the waking block's first sample.
            made->finishBeforeStop();
            setGain(0.125f);
            made->restartAfterStop();
            block(8.0f);
            expectFlat(thru(), 1.0f, "after a rest");
            // The mute belongs to the pre splitter, so the input splitter is done here.
            if (input) continue;
            // A pre splitter muted while it rested wakes silent.
            auto* pre = static_cast<QebOpChannelPreSplitter*>(made);
            made->finishBeforeStop();
            pre->setMuted(true);
            made->restartAfterStop();
            block(8.0f);
            expectFlat(thru(), 0.0f, "muted after a rest");
        }
}

// The input splitter is used through a pointer to the post splitter, its base class, so one body
// checks the metering of both.
TEST_F(EbasicSends, PeaksAccumulateUntilClearedAndSwitchingMeteringClearsThem)
{
    for (bool input : {false, true})
    {
        SCOPED_TRACE(input ? "input splitter" : "post splitter");
        TearDown();
        auto* post = input ? build<QebOpChannelInputSplitter>(1) : build<QebOpChannelPostSplitter>(1);
        attach(0);
        connectAll();
        post->start();
        post->setSendOn(0, true);
        post->setMetering(true);
        // The input splitter meters before its gain.
        if (input) static_cast<QebOpChannelInputSplitter*>(post)->setInputGain(0.5f);

        block(-3.0f);
        // A second, quieter block leaves the peak at 3: the peak is the largest magnitude since
        // the last clear, and the sign of the -3 is dropped.
        block(2.0f);
        EXPECT_EQ(post->getPeak(0), 3.0f);
        // The input gain scales the thru path only; the tap takes the input as it is.
        expectFlat(sent(0), 2.0f, "send");
        // Only the last sample is looked at; with the input gain it is 2 * 0.5 = 1.
        EXPECT_EQ(thru()[kEbasicBlock - 1], input ? 1.0f : 2.0f);
        post->clearPeaks();
        block(2.0f);
        EXPECT_EQ(post->getPeak(0), 2.0f);
        // Taking a peak returns it and clears it in one call, while getPeak leaves it in place.
        EXPECT_EQ(post->takePeak(0), 2.0f);
        EXPECT_EQ(post->getPeak(0), 0.0f) << "taken";
        EXPECT_EQ(post->takePeak(1), 0.0f) << "a channel the splitter lacks";
        // Leaves a peak of 2 behind, so that the zero after switching the meter off shows a clear
        // and not an empty meter.
        block(2.0f);

        post->setMetering(false);
        EXPECT_EQ(post->getPeak(0), 0.0f);
        block(5.0f);
        EXPECT_EQ(post->getPeak(0), 0.0f) << "metering off";
        EXPECT_EQ(post->getPeak(1), 0.0f) << "a channel the splitter lacks";
    }
}

// Setting the same arrangement again must keep connections and peaks; a new one resets the peaks
// and widens thru, the sends and the attached source patcher together. Send 1 is the one attached,
// so its source patcher reads output 2.
TEST_F(EbasicSends, ANewArrangementReachesEverySendAndTheSameOneChangesNothing)
{
    auto* post = build<QebOpChannelPostSplitter>(2);
    attach(1);
    post->setMetering(true);
    connectAll();
    block(2.0f);
    ASSERT_EQ(post->getPeak(0), 2.0f);

    ASpeakerArrangement mono;
    mono.setChannelCount(1);
    // The call succeeds even though it has nothing to do, so the return value does not tell
    // whether anything changed.
    EXPECT_TRUE(split->setArrangement(mono, mono));
    EXPECT_EQ(post->getPeak(0), 2.0f) << "the same speakers keep the peaks";
    EXPECT_TRUE(split->hasOutputPeer(0, ASpeakerProperty(-1))) << "and the connections";

    ASpeakerArrangement two;
    two.setChannelCount(2);
    EXPECT_TRUE(split->setArrangement(mono, two));
    EXPECT_EQ(post->getPeak(0), 0.0f);
    for (int32 pin = 0; pin < split->getOutputCount(); ++pin)
        EXPECT_EQ(split->getOutputArrangement(pin)->getSpeakerCount(), 2) << pin;
    QebOpPatcher* source = split->sendSourcePatcher(1);
    ASSERT_EQ(source->getInputArrangement(0)->getSpeakerCount(), 2);
    // Two channels set by count answer to the codes -1 and -2, and each speaker has to be joined
    // to the same output of the splitter.
    for (int32 code : {-1, -2})
    {
        const QebSpeakerConnection* connection = source->getInputConnection(0, ASpeakerProperty(code));
        ASSERT_NE(connection, nullptr) << code;
        EXPECT_EQ(connection->peer, split) << code;
        EXPECT_EQ(connection->peerPin, 2) << code;
    }
}

// The send keeps its index and its two patcher objects; they change parent, and the source patcher
// is joined to the new splitter. The old splitter is left with an empty send.
TEST_F(EbasicSends, MovingASendHandsItsPatchersGainsAndStateToTheOtherSplitter)
{
    build<QebOpChannelPostSplitter>(2);
    attach(1);
    split->setSendGain(1, 0.75f);
    // The current gain differs from the target of 0.75 on purpose, so the checks can tell whether
    // both values arrive and are not mixed up.
    split->setCurrentGain(1, 0.5f);
    split->setSendOn(1, true);
    auto* pre = make<QebOpChannelPreSplitter>(u"pre splitter", 2);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    pre->setArrangement(stereo, stereo);

    QebOpPatcher* source = split->sendSourcePatcher(1);
    split->moveSend(1, pre);
    EXPECT_EQ(split->sendSourcePatcher(1), nullptr);
    EXPECT_EQ(split->sendOutputPatcher(1), nullptr);
    EXPECT_FALSE(split->isSendOn(1));
    EXPECT_FALSE(split->hasAnySend());

    EXPECT_EQ(pre->sendSourcePatcher(1), source);
    EXPECT_EQ(pre->sendOutputPatcher(1), patcher(1));
    EXPECT_EQ(source->getParent(), pre);
    EXPECT_EQ(patcher(1)->getParent(), pre);
    EXPECT_EQ(pre->getSendGain(1), 0.75f);
    EXPECT_EQ(pre->getCurrentGain(1), 0.5f);
    EXPECT_TRUE(pre->isSendOn(1));
    EXPECT_EQ(pre->sendTargetBus(1), bus(1));
    // The source patcher now reads the pre splitter, in its arrangement.
    EXPECT_EQ(source->getInputArrangement(0)->getSpeakerCount(), 2);
    // The new splitter has a named stereo arrangement, so the speaker is looked up by code 1 and
    // not by -1 as in the arrangements set by count.
    EXPECT_EQ(source->getInputConnection(0, ASpeakerProperty(1))->peer, pre);
    EXPECT_EQ(source->getInputConnection(0, ASpeakerProperty(1))->peerPin, 2);
    EXPECT_FALSE(split->hasOutputPeer(2, ASpeakerProperty(-1)));
}

// The index range is 0 up to the number of sends: outside it getters answer null, zero or false
// and setters do nothing.
TEST_F(EbasicSends, SendQueriesAnswerFromThePatchersAndNothingOutsideTheRange)
{
    build(2);
    attach(1);
    patcher(1)->setOutputDelay(300);
    EXPECT_EQ(split->sendOutputDelay(1), 300);
    EXPECT_EQ(split->sendLatency(1),
              split->sendSourcePatcher(1)->getLatencySamples() + patcher(1)->getLatencySamples());
    // The last send is send 1 of two. It counts as active as soon as it is switched on, before a
    // block has run.
    EXPECT_FALSE(split->lastSendActive());
    split->setSendOn(1, true);
    EXPECT_TRUE(split->lastSendActive());

    // With two sends, 2 is the first index past the end; -1 and 100 cover a negative and a distant
    // one.
    for (int32 index : {-1, 2, 100})
    {
        EXPECT_EQ(split->sendSourcePatcher(index), nullptr) << index;
        EXPECT_EQ(split->sendOutputPatcher(index), nullptr) << index;
        EXPECT_EQ(split->sendTargetBus(index), nullptr) << index;
        EXPECT_EQ(split->sendLatency(index), 0) << index;
        EXPECT_EQ(split->sendOutputDelay(index), 0) << index;
        EXPECT_EQ(split->getSendGain(index), 0.0f) << index;
        EXPECT_FALSE(split->isSendOn(index)) << index;
        split->setSendOn(index, true);
        // Handed a real patcher and bus that are not in use, so the bus's source count of 0 after
        // the loop shows that the call was refused.
        split->setSend(index, patcher(0), bus(0));
        split->clearSend(index);
    }
    EXPECT_EQ(bus(0)->ownSourceCount(), 0);

    // A splitter without sends has no send state at all.
    QebOpChannelSplitter bare(u"bare", 0);
    EXPECT_EQ(bare.getOutputCount(), 1);
    EXPECT_FALSE(bare.lastSendActive());
    EXPECT_EQ(bare.tailBlocks(), 0);
}

// Prepares two buffer sets by hand and checks that a block writes to the selected set and not to
// the one connected most recently.
TEST_F(EbasicSends, EachBufferSetKeepsItsOwnSendBuffers)
{
    build(1);
    attach(0);
    split->applyBufferSetCount(2);
    in->applyBufferSetCount(2);
    out->applyBufferSetCount(2);
    // Each set is connected from a pool of its own, as a unit does.
    ABufferPool second;
    ABufferPool* pools[] = {&pool, &second};
    for (int32 set = 0; set < 2; ++set)
    {
        // The set is selected on every operator before connecting, as the buffers handed out
        // belong to the selected set.
        for (auto& op : ops)
            op->selectBufferSet(set);
        ABufferPool& each = *pools[set];
        each.beginAssignment(frames());
        // The operators are gone through twice with the pool settled in between, so the buffers
        // read below are those of the second pass.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (auto& op : ops)
                op->connectBuffers(&each);
            if (pass == 0) each.settle();
        }
    }
    float* sends[2] = {};
    for (int32 set = 0; set < 2; ++set)
    {
        split->selectBufferSet(set);
        sends[set] = split->outputBufferAt(1, 0);
    }
    // If both sets shared a buffer the checks below would mean nothing, so the test stops here.
    ASSERT_NE(sends[0], sends[1]);

    split->start();
    split->setSendOn(0, true);
    // Set 1 was connected last; the block of set 0 must still write set 0's buffers.
    for (int32 set : {0, 1})
    {
        SCOPED_TRACE(set);
        // Both sets are marked by hand, because block() fills only the outputs of the selected
        // one.
        fillValue(sends[0], frames(), 7.0f);
        fillValue(sends[1], frames(), 7.0f);
        // Source and splitter are switched together, so that the splitter reads the set in which
        // block() writes the input.
        in->selectBufferSet(set);
        split->selectBufferSet(set);
        block(1.0f);
        // The first block is a fade-in, which reaches 1 only after 220 samples; the last sample
        // lies past the slice and is right for both rounds.
        EXPECT_NEAR(sends[set][frames() - 1], 1.0f, kEbasicRampError);
        EXPECT_EQ(sends[1 - set][frames() - 1], 7.0f) << "the other set's send buffer is left alone";
    }
}

namespace
{

// A splitter variant that always takes the channel by channel path, to hold
// the short path of a block against.
template <class Splitter>
class EbasicChannelPath : public Splitter
{
public:
    using Splitter::Splitter;

protected:
    // Returning false tells the caller that the block has not been done yet, so the channel path
    // takes over.
    bool processUnlisted() QUIVRA_NONBLOCKING override { return false; }
};

// The variant as it is, counting the blocks it did the short way.
int32 gEbasicShortBlocks = 0;

template <class Splitter>
class EbasicShortCount : public Splitter
{
public:
    using Splitter::Splitter;

protected:
    bool processUnlisted() QUIVRA_NONBLOCKING override
    {
        // The real answer is passed on unchanged, as it decides whether the channel path still has
        // to run.
        const bool done = Splitter::processUnlisted();
        gEbasicShortBlocks += done ? 1 : 0;
        return done;
    }
};

// Sample values a block cycles through, louder from block to block so that
// the peaks keep moving: NaN, signed zeros and an infinity keep the
// comparison bit for bit honest, and block 3 peaks in its last sample.
float ebasicAwkwardSample(int32 block, int32 channel, int32 i, int32 n)
{
    // Larger in magnitude than anything the table gives in blocks 0 to 6, where the most is 3.0e7
    // * 7 = 2.1e8. A meter that misses the last sample of a block therefore shows a different
    // peak.
    if (block == 3 && i == n - 1) return -1.0e9f;
    if (block == 5 && channel == 1 && i == 3) return -std::numeric_limits<float>::infinity();
    const float values[] = {0.75f, -1.5f, std::numeric_limits<float>::quiet_NaN(), -0.0f, 3.0e7f, 0.0f,
                            1.0e-30f, -0.2f};
    constexpr auto count = static_cast<int32>(sizeof(values) / sizeof(values[0]));
    // Block and channel shift the starting point, so channels differ and a value does not stay at
    // one position. Block 1, channel 1, sample 0 takes entry (5 + 3) % 8 = 0 and gives 0.75 * 2 =
    // 1.5.
    return values[(block * 5 + channel * 3 + i) % count] * static_cast<float>(1 + block);
}

// Compares bytes, since with == a NaN would differ from itself and -0 would equal +0. The length
// is in samples.
bool sameBits(const float* a, const float* b, int32 n)
{
    return std::memcmp(a, b, static_cast<size_t>(n) * sizeof(float)) == 0;
}

} // namespace

// Graph 0 may take the short path and counts it, graph 1 is held to the channel path. Both get the
// same input and settings, so any difference in a bit is a difference between the paths.
TEST_F(EbasicSends, TheShortPathOfABlockWritesWhatTheChannelPathWrites)
{
    enum class Kind
    {
        input,
        pre,
        post
    };
    struct Case
    {
        const char* what;
        Kind kind;
        bool inPlace;
        // An unused thru needs no samples, so it allows the short path even when the sink has a
        // separate buffer.
        bool thruUsed;
        bool active;
        bool metering;
        float gain;
        bool muted;
        // Whether a send is attached; it is switched on for block 2 and off again for block 3.
        bool send;
        int32 sets;
    };
    const Case cases[] = {
        {"post in place", Kind::post, true, true, true, false, 1.0f, false, false, 1},
        {"post metering in place", Kind::post, true, true, true, true, 1.0f, false, false, 1},
        {"post metering, silent input", Kind::post, true, true, false, true, 1.0f, false, false, 1},
        {"post metering, separate thru", Kind::post, false, true, true, true, 1.0f, false, false, 1},
        {"post metering, separate thru unused", Kind::post, false, false, true, true, 1.0f, false, false, 1},
        {"post metering with a send", Kind::post, true, true, true, true, 1.0f, false, true, 1},
        {"post metering, two buffer sets", Kind::post, true, true, true, true, 1.0f, false, true, 2},
        {"input at unity", Kind::input, true, true, true, false, 1.0f, false, false, 1},
        {"input gain in place", Kind::input, true, true, true, false, 0.5f, false, false, 1},
        {"input metering in place", Kind::input, true, true, true, true, 1.0f, false, false, 1},
        {"input at unity, separate thru", Kind::input, false, true, true, false, 1.0f, false, false, 1},
        {"input with a send, two buffer sets", Kind::input, true, true, true, false, 1.0f, false, true, 2},
        {"pre at unity", Kind::pre, true, true, true, false, 1.0f, false, false, 1},
        {"pre fader in place", Kind::pre, true, true, true, false, 0.5f, false, false, 1},
        {"pre fader, silent input", Kind::pre, true, true, false, false, 0.5f, false, false, 1},
        {"pre fader, thru unused", Kind::pre, true, false, true, false, 0.5f, false, false, 1},
        {"pre fader, separate thru", Kind::pre, false, true, true, false, 0.5f, false, false, 1},
        {"pre muted in place", Kind::pre, true, true, true, false, 0.5f, true, false, 1},
        {"pre fader with a send, two buffer sets", Kind::pre, true, true, true, false, 0.5f, false, true, 2},
    };
    constexpr int32 kChannels = 2;
    constexpr int32 kBlocks = 7;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        TearDown();
        gEbasicShortBlocks = 0;
        ASpeakerArrangement stereo;
        stereo.setChannelCount(kChannels);

        // Two equal graphs; only the first may take the short path.
        struct Graph
        {
            EbasicSource* in;
            QebOpChannelSplitter* split;
            EbasicSink* out;
        };
        Graph graphs[2] = {};
        for (int32 g = 0; g < 2; ++g)
        {
            Graph& graph = graphs[g];
            graph.in = source(kChannels);
            graph.in->active = test.active;
            const bool full = g == 1;
            switch (test.kind)
            {
            case Kind::input:
                graph.split = full ? static_cast<QebOpChannelSplitter*>(
                                         make<EbasicChannelPath<QebOpChannelInputSplitter>>(u"input", 1))
                                   : make<EbasicShortCount<QebOpChannelInputSplitter>>(u"input", 1);
                break;
            case Kind::pre:
                graph.split = full ? static_cast<QebOpChannelSplitter*>(
                                         make<EbasicChannelPath<QebOpChannelPreSplitter>>(u"pre", 1))
                                   : make<EbasicShortCount<QebOpChannelPreSplitter>>(u"pre", 1);
                break;
            case Kind::post:
                graph.split = full ? static_cast<QebOpChannelSplitter*>(
                                         make<EbasicChannelPath<QebOpChannelPostSplitter>>(u"post", 1))
                                   : make<EbasicShortCount<QebOpChannelPostSplitter>>(u"post", 1);
                break;
            }
            graph.split->setArrangement(stereo, stereo);
            for (int32 c = 0; c < kChannels; ++c)
                join(graph.in, c, graph.split, c);
            graph.out = sink(kChannels, !test.inPlace);
            graph.out->used = test.thruUsed;
            for (int32 c = 0; c < kChannels; ++c)
                join(graph.split, c, graph.out, c);
            if (test.send)
            {
                auto bus = std::make_unique<QebOpBus>(u"send bus");
                ASpeakerArrangement busIn(stereo);
                ASpeakerArrangement busOut(stereo);
                bus->setArrangement(busIn, busOut);
                patchers.push_back(std::make_unique<EbasicCountingOutput>());
                graph.split->setSend(0, patchers.back().get(), bus.get());
                buses.push_back(std::move(bus));
            }
            // The input splitter derives from the post splitter, so this reaches it as well.
            if (auto* post = dynamic_cast<QebOpChannelPostSplitter*>(graph.split))
                post->setMetering(test.metering);
        }

        // Each set from a pool of its own, as a unit connects them.
        for (auto& op : ops)
            op->applyBufferSetCount(test.sets);
        ABufferPool pools[2];
        // Counts down so that set 0 is the last one connected and selected. With one set, the
        // second pool stays unused.
        for (int32 set = test.sets - 1; set >= 0; --set)
        {
            for (auto& op : ops)
                op->selectBufferSet(set);
            ABufferPool& each = pools[set];
            each.beginAssignment(frames());
            for (int pass = 0; pass < 2; ++pass)
            {
                for (auto& op : ops)
                    op->connectBuffers(&each);
                if (pass == 0) each.settle();
            }
        }
        // Both graphs are built alike, so checking the first is enough to know that the case has
        // the buffer layout it names.
        ASSERT_EQ(graphs[0].split->outputBufferAt(0, 0) == graphs[0].split->inputBufferAt(0, 0),
                  test.inPlace);
        for (Graph& graph : graphs)
            graph.split->start();

        for (int32 b = 0; b < kBlocks; ++b)
        {
            SCOPED_TRACE(testing::Message() << "block " << b);
            for (Graph& graph : graphs)
            {
                // Unity first, then the case's gain: a ramp, then steady blocks.
                const float gain = b == 0 ? 1.0f : test.gain;
                // The casts pick the setter that exists; a post splitter has neither gain, so its
                // blocks differ only by input, meter and send.
                if (auto* input = dynamic_cast<QebOpChannelInputSplitter*>(graph.split))
                    input->setInputGain(gain);
                if (auto* pre = dynamic_cast<QebOpChannelPreSplitter*>(graph.split))
                {
                    pre->setFaderGain(gain);
                    // Muted only from block 2 on, so the ramp to the case's gain in block 1 and
                    // the ramp to silence are separate blocks.
                    pre->setMuted(test.muted && b >= 2);
                }
                // A send switched on, then off: it fades, drains, and the blocks steady again.
                if (test.send && b == 2) graph.split->setSendOn(0, true);
                if (test.send && b == 3) graph.split->setSendOn(0, false);
                // Chosen before any buffer is looked up, as inputBufferAt and outputBufferAt
                // answer for the selected set. With two sets, even blocks use set 0 and odd ones
                // set 1.
                for (auto& op : ops)
                    op->selectBufferSet(b % test.sets);
                for (int32 c = 0; c < kChannels; ++c)
                {
                    float* input = graph.split->inputBufferAt(0, c);
                    for (int32 i = 0; i < frames(); ++i)
                        input[i] = ebasicAwkwardSample(b, c, i, frames());
                    // The same 7 in both graphs makes an output that neither path writes compare
                    // equal, and one that only a single path writes compare different.
                    for (int32 pin = 0; pin < graph.split->getOutputCount(); ++pin)
                        if (graph.split->outputBufferAt(pin, c) != input)
                            fillValue(graph.split->outputBufferAt(pin, c), frames(), 7.0f);
                }
                ASSERT_TRUE(ebasicRun(*graph.split));
            }
            const QebOpChannelSplitter& shortPath = *graphs[0].split;
            const QebOpChannelSplitter& channelPath = *graphs[1].split;
            for (int32 c = 0; c < kChannels; ++c)
                for (int32 pin = 0; pin < shortPath.getOutputCount(); ++pin)
                    EXPECT_TRUE(sameBits(shortPath.outputBufferAt(pin, c), channelPath.outputBufferAt(pin, c),
                                         frames()))
                        << "output " << pin << " channel " << c;
            if (auto* post = dynamic_cast<const QebOpChannelPostSplitter*>(&shortPath))
                for (int32 c = 0; c < kChannels; ++c)
                {
                    const float peaks[2] = {
                        post->getPeak(c),
                        static_cast<const QebOpChannelPostSplitter&>(channelPath).getPeak(c)};
                    // Compared as bits, as the input holds NaN and infinity and a peak may turn
                    // into either.
                    EXPECT_TRUE(sameBits(&peaks[0], &peaks[1], 1)) << "peak " << c << ": " << peaks[0];
                }
        }
        // The short way is taken once the thru outputs are in place (or
        // unused), and never else; the input splitter takes it only without
        // the meter at a steady unity gain (every case's first block).
        const int32 shortBlocks = gEbasicShortBlocks;
        // Checks that the short path was really used where it can be, since a comparison in which
        // both graphs took the channel path would pass without testing anything.
        const bool thruInPlace = test.inPlace || !test.thruUsed;
        const bool inputShort = test.kind != Kind::input || !test.metering;
        if (thruInPlace && inputShort)
            EXPECT_GT(shortBlocks, 0);
        else
            EXPECT_EQ(shortBlocks, 0);
    }
}

namespace
{

// What changes between two blocks of the idle test, done alike to the
// splitter that skips its idle blocks and to its reference.
enum class EbasicEdit
{
    inputGain,
    inputUnity,
    fader,
    faderUnity,
    mute,
    unmute,
    keepPreFaderSends,
    muteSends,
    meterOn,
    meterOff,
    sendOn,
    sendOff,
    sendGain,
    currentGain,
    restart,
    // The buffers connected again, the thru output switching between in
    // place and a buffer of the sink's own.
    reconnect,
};

} // namespace

// Runs the skipping splitter beside one that never skips and changes both alike between blocks.
// Every output, peak, current gain and patcher run has to agree after each block, which covers an
// edit that fails to wake an idle splitter as well as a skip that came too early.
TEST_F(EbasicSends, ASkippedIdleBlockLeavesEverythingAsTheBlockWould)
{
    enum class Kind
    {
        input,
        pre,
        post
    };
    struct Step
    {
        // The edit is applied just before this block runs; several edits for one block would run
        // in the order listed.
        int32 block;
        EbasicEdit edit;
    };
    struct Case
    {
        const char* what;
        Kind kind;
        int32 sets;
        // The edits have to suit the kind: fader and mute edits need a pre splitter, input gains
        // an input splitter, and meter edits a post or input splitter.
        std::vector<Step> steps;
    };
    using E = EbasicEdit;
    const Case cases[] = {
        {"input gain away and back", Kind::input, 1, {{3, E::inputGain}, {7, E::inputUnity}}},
        {"input meter on and off", Kind::input, 1, {{3, E::meterOn}, {6, E::meterOff}}},
        {"input listen send on and off", Kind::input, 1, {{3, E::sendOn}, {5, E::sendGain}, {6, E::sendOff}}},
        {"input, two sets, gain and send", Kind::input, 2,
         {{3, E::inputGain}, {4, E::inputUnity}, {9, E::sendOn}, {10, E::sendOff}}},
        {"input buffers connected again", Kind::input, 1, {{4, E::reconnect}, {8, E::inputGain}, {9, E::reconnect}, {12, E::inputUnity}}},
        {"input started again", Kind::input, 1, {{3, E::inputGain}, {4, E::restart}, {6, E::inputUnity}}},
        {"fader away and back", Kind::pre, 1, {{3, E::fader}, {7, E::faderUnity}}},
        {"mute and unmute", Kind::pre, 1, {{3, E::mute}, {6, E::unmute}}},
        {"muted send, pre fader sends kept", Kind::pre, 1,
         {{2, E::sendOn}, {4, E::mute}, {5, E::keepPreFaderSends}, {7, E::muteSends}, {8, E::unmute},
          {10, E::sendOff}}},
        {"pre send gain while off, then on", Kind::pre, 1, {{3, E::sendGain}, {6, E::sendOn}, {8, E::sendOff}}},
        {"pre current gain under a stopped send", Kind::pre, 1,
         {{3, E::currentGain}, {5, E::sendOn}, {7, E::sendOff}}},
        {"pre, two sets, buffers again", Kind::pre, 2,
         {{3, E::fader}, {4, E::reconnect}, {7, E::faderUnity}, {10, E::reconnect}}},
        {"post meter on and off", Kind::post, 1, {{3, E::meterOn}, {6, E::meterOff}}},
        {"post send on and off", Kind::post, 1, {{3, E::sendOn}, {4, E::sendGain}, {5, E::sendOff}}},
        {"post, two sets, meter", Kind::post, 2,
         {{3, E::meterOn}, {6, E::meterOff}, {9, E::reconnect}, {12, E::reconnect}}},
    };
    constexpr int32 kChannels = 2;
    // Long enough for every drain to end and the blocks to steady again.
    constexpr int32 kBlocks = 20;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        TearDown();
        ASpeakerArrangement stereo;
        stereo.setChannelCount(kChannels);

        // Two equal graphs; the second is the reference, which never skips.
        struct Graph
        {
            EbasicSource* in;
            QebOpChannelSplitter* split;
            EbasicSink* out;
            // Blocks for which the splitter reported itself idle and was therefore not run.
            int32 skipped = 0;
        };
        Graph graphs[2] = {};
        for (Graph& graph : graphs)
        {
            graph.in = source(kChannels);
            switch (test.kind)
            {
            case Kind::input:
                graph.split = make<QebOpChannelInputSplitter>(u"input", 1);
                break;
            case Kind::pre:
                graph.split = make<QebOpChannelPreSplitter>(u"pre", 1);
                break;
            case Kind::post:
                graph.split = make<QebOpChannelPostSplitter>(u"post", 1);
                break;
            }
            graph.split->setArrangement(stereo, stereo);
            for (int32 c = 0; c < kChannels; ++c)
                join(graph.in, c, graph.split, c);
            // The sink starts without a buffer of its own, so thru is in place until a reconnect
            // step changes it.
            graph.out = sink(kChannels, false);
            for (int32 c = 0; c < kChannels; ++c)
                join(graph.split, c, graph.out, c);
            auto bus = std::make_unique<QebOpBus>(u"send bus");
            ASpeakerArrangement busIn(stereo);
            ASpeakerArrangement busOut(stereo);
            bus->setArrangement(busIn, busOut);
            patchers.push_back(std::make_unique<EbasicCountingOutput>());
            // A drain of a few blocks after the fade-out.
            patchers.back()->setOutputDelay(600);
            // A delay of 600 gives a drain length of 600 / 256 + 3 = 5, thus 3 tail blocks. The
            // latest switch-off, at block 10, fades in that block and drains through 13, which
            // leaves 14 to 19 to settle.
            graph.split->setSend(0, patchers.back().get(), bus.get());
            buses.push_back(std::move(bus));
        }
        // This graph runs every block and so shows what a skipped block would have written.
        graphs[1].split->setIdleSkipping(false);

        // Each set from a pool of its own, as a unit connects them.
        ABufferPool pools[2];
        // Connects both graphs together, as they draw on the same pools. It leaves set 0 selected
        // on every operator, so the block's own set has to be chosen after it.
        auto connect = [&]
        {
            for (auto& op : ops)
                op->applyBufferSetCount(test.sets);
            for (int32 set = test.sets - 1; set >= 0; --set)
            {
                for (auto& op : ops)
                    op->selectBufferSet(set);
                ABufferPool& each = pools[set];
                // Reconnect steps come back here with pools that were used before, so the earlier
                // assignment is released before a new one begins.
                each.releaseAll();
                each.beginAssignment(frames());
                for (int pass = 0; pass < 2; ++pass)
                {
                    for (auto& op : ops)
                        op->connectBuffers(&each);
                    if (pass == 0) each.settle();
                }
            }
        };
        connect();
        for (Graph& graph : graphs)
            graph.split->start();

        auto apply = [&](QebOpChannelSplitter& split, EbasicEdit edit)
        {
            // A cast that does not fit gives null, and the edits below use the pointer unchecked;
            // the table of cases has to keep edit and kind matched.
            auto* input = dynamic_cast<QebOpChannelInputSplitter*>(&split);
            auto* pre = dynamic_cast<QebOpChannelPreSplitter*>(&split);
            auto* post = dynamic_cast<QebOpChannelPostSplitter*>(&split);
            switch (edit)
            {
            case E::inputGain: input->setInputGain(0.5f); break;
            case E::inputUnity: input->setInputGain(1.0f); break;
            case E::fader: pre->setFaderGain(0.25f); break;
            case E::faderUnity: pre->setFaderGain(1.0f); break;
            case E::mute: pre->setMuted(true); break;
            case E::unmute: pre->setMuted(false); break;
            case E::keepPreFaderSends: pre->setMutePreFaderSends(false); break;
            case E::muteSends: pre->setMutePreFaderSends(true); break;
            case E::meterOn: post->setMetering(true); break;
            case E::meterOff: post->setMetering(false); break;
            case E::sendOn: split.setSendOn(0, true); break;
            case E::sendOff: split.setSendOn(0, false); break;
            case E::sendGain: split.setSendGain(0, 0.5f); break;
            case E::currentGain: split.setCurrentGain(0, 0.75f); break;
            // A second start in the middle of the run, with no stop before it, must leave both
            // splitters in the same state.
            case E::restart: split.start(); break;
            // Done outside for both graphs at once, because it concerns the shared pools and not a
            // single splitter.
            case E::reconnect: break;
            }
        };

        bool lastSkipped = false;
        for (int32 b = 0; b < kBlocks; ++b)
        {
            SCOPED_TRACE(testing::Message() << "block " << b);
            for (const Step& step : test.steps)
            {
                if (step.block != b) continue;
                if (step.edit == E::reconnect)
                {
                    // Turning the offer round moves thru out of place and, at the next reconnect,
                    // back again.
                    for (Graph& graph : graphs)
                        graph.out->offers = !graph.out->offers;
                    connect();
                }
                else
                    for (Graph& graph : graphs)
                        apply(*graph.split, step.edit);
            }
            // After the edits, since a reconnect has just selected set 0.
            for (auto& op : ops)
                op->selectBufferSet(b % test.sets);
            for (Graph& graph : graphs)
            {
                for (int32 c = 0; c < kChannels; ++c)
                {
                    // The input changes with every block, idle or not. Skipping a block is right
                    // only because an untouched buffer in place already holds the thru result.
                    float* input = graph.split->inputBufferAt(0, c);
                    for (int32 i = 0; i < frames(); ++i)
                        input[i] = ebasicAwkwardSample(b % 7, c, i, frames());
                    // Starts at 1 because output 0 may be the input buffer itself. A separate thru
                    // keeps what it held before, so a block skipped there by mistake shows up
                    // against the reference.
                    for (int32 pin = 1; pin < graph.split->getOutputCount(); ++pin)
                        fillValue(graph.split->outputBufferAt(pin, c), frames(), 7.0f);
                }
                // As the chain runs it: the block is entered only when not idle.
                if (graph.split->blockIsIdle())
                    ++graph.skipped;
                else
                    ASSERT_TRUE(ebasicRun(*graph.split));
            }
            // Asked again after the block and overwritten each time, so the value checked at the
            // end is the one after the last block, long after the final edit.
            lastSkipped = graphs[0].split->blockIsIdle();
            const QebOpChannelSplitter& skipping = *graphs[0].split;
            const QebOpChannelSplitter& reference = *graphs[1].split;
            for (int32 c = 0; c < kChannels; ++c)
                for (int32 pin = 0; pin < skipping.getOutputCount(); ++pin)
                    ASSERT_TRUE(sameBits(skipping.outputBufferAt(pin, c), reference.outputBufferAt(pin, c),
                                         frames()))
                        << "output " << pin << " channel " << c;
            if (auto* post = dynamic_cast<const QebOpChannelPostSplitter*>(&skipping))
                for (int32 c = 0; c < kChannels; ++c)
                {
                    const float peaks[2] = {post->getPeak(c),
                                            static_cast<const QebOpChannelPostSplitter&>(reference).getPeak(c)};
                    ASSERT_TRUE(sameBits(&peaks[0], &peaks[1], 1)) << "peak " << c;
                }
            // Also compared for a send at rest, where a current gain set from outside must not be
            // lost by skipping.
            EXPECT_EQ(skipping.getCurrentGain(0), reference.getCurrentGain(0));
            // Patchers were added in the order of the graphs, so index 0 belongs to the skipping
            // one. A skip during a fade or drain would leave it with fewer runs.
            EXPECT_EQ(patchers[0]->runs, patchers[1]->runs) << "the send's output patcher";
        }
        // Idle blocks were skipped, and are again once the edits are over.
        EXPECT_GT(graphs[0].skipped, 0);
        EXPECT_TRUE(lastSkipped);
        // Confirms that the reference really ran all its blocks.
        EXPECT_EQ(graphs[1].skipped, 0);
    }
}

TEST_F(EbasicSends, AFaderOfNegativeZeroIsStoredAsItsOwnValue)
{
    // A gain of -0 writes zeros of the other sign, so the setter must not
    // take it for the +0 it compares equal to.
    auto* pre = build<QebOpChannelPreSplitter>(1);
    pre->setFaderGain(0.0f);
    pre->setFaderGain(-0.0f);
    // Checks the sign bit, since comparing the values would take -0 and +0 as equal. The way back
    // to +0 is tried as well, because a setter that compares by value would fail there too.
    EXPECT_TRUE(std::signbit(pre->getFaderGain()));
    pre->setFaderGain(0.0f);
    EXPECT_FALSE(std::signbit(pre->getFaderGain()));
}
