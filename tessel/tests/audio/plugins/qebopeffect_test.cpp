/*
 * Runs the effect operator inside a small graph, source to effect to sink, with plug-in modules
 * made for testing. The fixture builds the chain, tests write into the source's buffers, run the
 * effect and read its output, while a probe queried from the plug-in reports what it was given. A
 * test controller supplies parameter changes and counts the calls it gets. Tests that use it
 * detach it from the effect before releasing it, and they release the component only after the
 * last use of the probe.
 */
#include "audio/buses/qebopbus.h"
#include "audio/channels/qebmixerbuslist.h"
#include "audio/plugins/host/qebhostcontext.h"
#include "audio/plugins/host/qebparameterchanges.h"
#include "audio/plugins/qebopeffect.h"
#include "base/containers/cmarray.h"
#include "base/object/finitializer.h"
#include "base/strings/vstring.h"
#include "tessel/tests/audio/operators/ebasicgraph.h"

#include "modules/testeffectprobe.h"
#include "plugintesting.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;
using plugintesting::InstalledPlugin;

namespace
{

// Queues one gain change per block at the offset it is given.
class TestController : public QebEffectController
{
public:
    // Queue space is reserved here because the supply functions run in the non-blocking path.
    TestController()
    {
        changes.allocate(4);
        outputChanges.allocate(4);
    }
    // Stores one change for the next supply call, whichever of the two that is; a second call
    // before then replaces the first.
    void queue(int32 offset, double value)
    {
        pendingOffset = offset;
        pendingValue = value;
    }
    // Supplies a whole block: input changes, events and a place for output changes. The start time
    // is kept so that tests can compare it with the graph's clock.
    void supplyBlock(double start, double, QebEffectBlock& block) QUIVRA_NONBLOCKING override
    {
        ++blocks;
        lastStart = start;
        fill(block);
        block.inputEvents = &events;
        block.outputChanges = &outputChanges;
    }
    // The variant without audio: it hands over the input changes alone, and its own counter tells
    // a flush from a block.
    void supplyChanges(double, double, QebEffectBlock& block) QUIVRA_NONBLOCKING override
    {
        ++flushes;
        fill(block);
    }
    void blockProcessed(double, int64, double) QUIVRA_NONBLOCKING override { ++processed; }

    int blocks = 0, flushes = 0, processed = 0;
    double lastStart = -1.0;
    QebParameterChanges& getOutputChanges() { return outputChanges; }

private:
    void fill(QebEffectBlock& block) QUIVRA_NONBLOCKING
    {
        // The change is used once. Clearing removes the last block's queue, and setting the offset
        // back to -1 marks that nothing is waiting, so the next call supplies an empty list.
        changes.clear();
        if (pendingOffset >= 0)
        {
            int32 index = 0, point = 0;
            changes.addQueue(0, index)->addPoint(pendingOffset, pendingValue, point);
            pendingOffset = -1;
        }
        block.inputChanges = &changes;
    }
    QebParameterChanges changes;
    QebParameterChanges outputChanges;
    QebEventList events;
    int32 pendingOffset = -1;
    double pendingValue = 0.0;
};

class QebOpEffectTest : public EbasicGraph
{
protected:
    void SetUp() override
    {
        FPreInitializer::runAll();
        prepareAt(256);
    }
    void TearDown() override
    {
        // The effects drop their component while the operators still exist and the plug-in copy is
        // still held by the fixture.
        for (auto& op : ops)
            if (auto* effect = dynamic_cast<QebOpEffect*>(op.get())) effect->setComponent(nullptr);
        EbasicGraph::TearDown();
    }

    // source -> effect -> sink, the effect running a copy of `module`.
    QebOpEffect* chain(const char* module)
    {
        plugin = std::make_unique<InstalledPlugin>(module);
        in = source(2);
        effect = make<QebOpEffect>(u"insert");
        const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        effect->setInputArrangement(0, stereo);
        effect->setOutputArrangement(0, stereo);
        out = sink(2, false);
        for (int32 c = 0; c < 2; ++c)
        {
            join(in, c, effect, c);
            join(effect, c, out, c);
        }
        component = QebAudioComponent::create(plugin->component());
        // A non-fatal check, since GoogleTest's ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_NE(component, nullptr);
        // The component is attached before the graph is connected, and the effect is enabled last.
        effect->setComponent(component);
        connectAll();
        effect->setEnabled(true);
        return effect;
    }
    // Asks the plug-in itself for its test record. It goes through component, so it must not be
    // called after release().
    QebTestEffectProbe* probe() const
    {
        void* answer = nullptr;
        component->getPlugin()->queryInterface(kTestEffectProbeIid.toTUID(), &answer);
        return static_cast<QebTestEffectProbe*>(answer);
    }
    // The effect's input is the source's output buffer, so this is where a test writes its signal
    // before running.
    float* input(int32 c) const { return in->outputBufferAt(0, c); }
    float* output(int32 c) const { return effect->outputBufferAt(0, c); }
    void release()
    {
        // Drops the test's own reference and clears the pointer, which makes a second call
        // harmless.
        if (component) component->release();
        component = nullptr;
    }

    std::unique_ptr<InstalledPlugin> plugin;
    EbasicSource* in = nullptr;
    QebOpEffect* effect = nullptr;
    EbasicSink* out = nullptr;
    QebAudioComponent* component = nullptr;
};

TEST_F(QebOpEffectTest, RunsThePlugInOnTheOperatorsBuffers)
{
    chain("QvGain");
    ASSERT_NE(output(0), nullptr);
    // The ramps run from 1 to 256 and from -300 to -45. Neither ends in silence, so no offset is
    // added to the input and the output can be compared exactly.
    fillRamp(input(0), frames(), 1.0f);
    fillRamp(input(1), frames(), -300.0f);
    EXPECT_TRUE(ebasicRun(*effect));
    EXPECT_EQ(probe()->blocks, 1);
    EXPECT_EQ(probe()->lastSampleCount, 256);
    EXPECT_EQ(probe()->lastContext, &effect->getContext());
    for (int32 i = 0; i < frames(); ++i)
    {
        ASSERT_EQ(output(0)[i], input(0)[i]);
        ASSERT_EQ(output(1)[i], input(1)[i]);
    }
    // Neither the operator nor the component can be cloned; both answer null.
    EXPECT_EQ(effect->clone(), nullptr);
    EXPECT_EQ(component->clone(), nullptr);
    release();
}

TEST_F(QebOpEffectTest, AParameterChangeTakesEffectAtItsOffset)
{
    chain("QvGain");
    TestController* controller = new TestController;
    effect->setDeviceController(controller);
    // The inputs and the gain are powers of two, so the results are exact: 0.5 becomes 0.25 and
    // -0.25 becomes -0.125 from sample 100 on.
    fillValue(input(0), frames(), 0.5f);
    fillValue(input(1), frames(), -0.25f);
    controller->queue(100, 0.5);
    EXPECT_TRUE(ebasicRun(*effect));
    EXPECT_EQ(controller->blocks, 1);
    EXPECT_EQ(controller->processed, 1);
    for (int32 i = 0; i < frames(); ++i)
    {
        const float gain = i < 100 ? 1.0f : 0.5f;
        ASSERT_EQ(output(0)[i], 0.5f * gain) << i;
        ASSERT_EQ(output(1)[i], -0.25f * gain) << i;
    }
    // The effect must let go of the controller before the test gives up its reference.
    effect->setDeviceController(nullptr);
    controller->release();
    release();
}

TEST_F(QebOpEffectTest, TheBlockStartsAtTheOperatorsDelayOffset)
{
    chain("QvGain");
    TestController* controller = new TestController;
    effect->setDeviceController(controller);
    // The root's position is where earlier blocks left it.
    const auto rootTime = [this] { return static_cast<double>(root.getPosition()) / 44100.0; };
    EXPECT_TRUE(ebasicRun(*effect));
    EXPECT_DOUBLE_EQ(controller->lastStart, rootTime());

    // 441 samples of compensation ahead of the operator at 44.1 kHz.
    QebCompensationContext compensation;
    compensation.latency = 441;
    effect->applyDelayCompensation(compensation);
    EXPECT_TRUE(ebasicRun(*effect));
    // At 44100 samples per second, 441 samples are 0.01 s, by which the block now starts later
    // than the root's position.
    EXPECT_DOUBLE_EQ(controller->lastStart, rootTime() + 0.01);
    EXPECT_DOUBLE_EQ(controller->lastStart, effect->getTime());

    effect->setDeviceController(nullptr);
    controller->release();
    release();
}

TEST_F(QebOpEffectTest, AnOutputChangeStampedAheadReachesTheOutputChanges)
{
    // The fixture plug-in writes its read-only level 20 ms after the block's start.
    chain("QvOutputFuture");
    TestController* controller = new TestController;
    effect->setDeviceController(controller);
    EXPECT_TRUE(ebasicRun(*effect));
    QebParameterChanges& changes = controller->getOutputChanges();
    ASSERT_EQ(changes.queueCount(), 1);
    IParamValueQueue* level = changes.queueAt(0);
    EXPECT_EQ(level->parameterId(), 1u);
    int32 offset = 0;
    ParamValue value = 0.0;
    ASSERT_EQ(level->pointAt(0, offset, value), kResultOk);
    // The rate from the process context is preferred; if it was not filled in, the rate from
    // set-up is used.
    const double rate = probe()->lastRate > 0.0 ? probe()->lastRate : probe()->lastSetupRate;
    ASSERT_GT(rate, 0.0);
    // At 44100 the 20 ms come to offset 882, far beyond the 256 samples of the block. The offset
    // has to arrive as written, not limited to the block's length.
    EXPECT_EQ(offset, static_cast<int32>(rate * 0.02));
    EXPECT_GT(offset, frames());
    EXPECT_DOUBLE_EQ(value, 0.75);
    effect->setDeviceController(nullptr);
    controller->release();
    release();
}

TEST_F(QebOpEffectTest, AChangeBetweenBlocksReachesThePlugInByTheFlush)
{
    chain("QvGain");
    auto* controller = new TestController;
    effect->setDeviceController(controller);
    fillValue(input(0), frames(), 1.0f);
    fillValue(input(1), frames(), 1.0f);
    // One block runs first, so the change queued afterwards falls between two blocks.
    effect->process();
    // Nothing raised: the flush has nothing to hand over (a plug-in that is
    // not suspendable is flushed once more).
    controller->queue(0, 0.25);
    // Raising the generation tells the effect that there is something to flush; the controller is
    // then asked once and the plug-in called once.
    effect->raiseChangeGeneration();
    effect->flushParameterChanges();
    EXPECT_EQ(controller->flushes, 1);
    EXPECT_EQ(probe()->flushes, 1);
    // The context of the flush is the operator's own record, valid after the call.
    EXPECT_EQ(probe()->lastContext, &effect->getContext());
    // The flush produces no audio, and the output bus is reported silent although the input holds
    // 1.0.
    EXPECT_TRUE(effect->isOutputSilent(0));
    EXPECT_TRUE(ebasicRun(*effect));
    // The flush used up the queued change, so the next block supplies none. A gain of 0.25 from
    // its first sample proves that the plug-in took the value during the flush.
    EXPECT_EQ(output(0)[0], 0.25f);
    effect->setDeviceController(nullptr);
    controller->release();
    release();
}

// The effect judges an output channel by its final sample. NaN there zeroes the whole channel,
// while a denormal gets the alternating offset added to the channel instead.
TEST_F(QebOpEffectTest, OutputGuardLooksAtTheLastSample)
{
    struct Case
    {
        const char* module;
        bool silenced;
    };
    for (const Case& c : {Case{"QvNanLast", true}, Case{"QvDenormalLast", false}})
    {
        chain(c.module);
        fillValue(input(0), frames(), 0.5f);
        fillValue(input(1), frames(), 0.5f);
        effect->process();
        for (int32 ch = 0; ch < 2; ++ch)
            if (c.silenced)
            {
                for (int32 i = 0; i < frames(); ++i)
                    ASSERT_EQ(output(ch)[i], 0.0f) << c.module;
            }
            else
            {
                EXPECT_EQ(output(ch)[0], 0.5f + 1e-10f);
                EXPECT_EQ(output(ch)[1], 0.5f - 1e-10f);
                // Sample 255 has an odd index, so the offset is subtracted. This is where it
                // shows: next to 0.5 a value of 1e-10 is lost in float rounding.
                EXPECT_EQ(output(ch)[frames() - 1], 1e-40f - 1e-10f);
            }
        release();
        // The old chain is taken out of the root and destroyed before the next round builds its
        // own with another module.
        root.removeAllChildren();
        ops.clear();
    }
}

TEST_F(QebOpEffectTest, InputsEndingInSilenceGetTheAlternatingOffset)
{
    chain("QvGain");
    // This channel ends in zero, so the offset is added before the plug-in runs: plus at even
    // samples, minus at odd ones. With the gain at 1 it comes through unchanged, for example
    // +1e-10 at sample 254.
    fillValue(input(0), frames(), 0.0f);
    fillRamp(input(1), frames(), 1.0f); // not silent: untouched
    effect->process();
    EXPECT_EQ(output(0)[0], 1e-10f);
    EXPECT_EQ(output(0)[1], -1e-10f);
    EXPECT_EQ(output(0)[254], 1e-10f);
    EXPECT_EQ(output(1)[0], 1.0f);
    release();
}

// The offset as it was added one sample at a time, kept as the reference for
// the vector form.
void referenceAntiDenormal(float* samples, int32 count)
{
    for (int32 i = 0; i < count; ++i)
        samples[i] += (i & 1) ? -QebOpEffect::kAntiDenormal : QebOpEffect::kAntiDenormal;
}

TEST(QebOpEffectAntiDenormal, AddsTheSameBitsAsOneSampleAtATimeAtEveryLengthAndOffset)
{
    // Noise quiet enough that the offset shows in its bits, and among it exact
    // zeros of both signs, denormals and values the offset rounds away.
    uint32 state = 12345u;
    // The longest case reads 4097 values starting at 3, that is 4100, so 4200 are enough.
    std::vector<float> source(4200);
    for (size_t i = 0; i < source.size(); ++i)
    {
        // Unsigned arithmetic wraps by definition, so the fixed start value gives the same
        // sequence in each run.
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly and give a value from 0 up to 1; shifted and
        // scaled, the noise lies between -1e-8 and 1e-8, where adding 1e-10 changes the bits.
        const float noise = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 2e-8f;
        const float special[] = {0.0f, -0.0f, 1e-40f, -1e-39f, 1e-10f, 3.0e5f, -0.5f};
        // One value in five comes from the special list, so these cases are mixed in among the
        // noise.
        source[i] = i % 5 == 0 ? special[(state >> 3) % 7] : noise;
    }
    // The lengths include zero and sit on both sides of 8, 16 and 4096, where a loop working on
    // groups of samples has a remainder or none.
    for (int32 length : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 63, 4096, 4097})
        for (int32 offset : {0, 1, 3})
        {
            // The offset shifts which source values land on even and odd positions; both forms
            // start from identical copies.
            std::vector<float> expected(source.begin() + offset, source.begin() + offset + length);
            std::vector<float> actual = expected;
            referenceAntiDenormal(expected.data(), length);
            QebOpEffect::addAntiDenormal(actual.data(), length);
            for (int32 i = 0; i < length; ++i)
            {
                // The bits are compared because float equality treats 0.0 and -0.0 as the same.
                // Copying them with memcpy reads the representation without breaking the aliasing
                // rules.
                uint32 want = 0;
                uint32 got = 0;
                std::memcpy(&want, &expected[static_cast<size_t>(i)], sizeof want);
                std::memcpy(&got, &actual[static_cast<size_t>(i)], sizeof got);
                ASSERT_EQ(got, want) << "length " << length << ", offset " << offset << ", sample " << i;
            }
        }
}

TEST_F(QebOpEffectTest, SetUpFallsBackTo1024SamplesAt44100)
{
    InstalledPlugin copy("QvGain");
    QebAudioComponent* made = QebAudioComponent::create(copy.component());
    ASSERT_NE(made, nullptr);
    // This operator belongs to no graph and was given no block size or rate, so set-up has to use
    // its defaults.
    auto* lonely = new QebOpEffect;
    lonely->setComponent(made);
    EXPECT_TRUE(lonely->setupProcessing(false));
    void* answer = nullptr;
    made->getPlugin()->queryInterface(kTestEffectProbeIid.toTUID(), &answer);
    auto* seen = static_cast<QebTestEffectProbe*>(answer);
    EXPECT_EQ(seen->lastMaxBlock, 1024);
    // The unary plus passes a copy of the value, so the macro does not bind a reference to the
    // field.
    EXPECT_EQ(+seen->lastSetupRate, 44100.0);
    EXPECT_EQ(seen->lastProcessMode, kRealtime);
    // Set up once until something changes.
    seen->lastMaxBlock = 0;
    EXPECT_TRUE(lonely->setupProcessing(false));
    EXPECT_EQ(seen->lastMaxBlock, 0);
    // A new block size makes the earlier set-up out of date.
    lonely->setBlockSize(512, 1);
    EXPECT_TRUE(lonely->needsProcessingSetup());
    lonely->release();
    made->release();
}

// A device kind that renders offline.
class OfflineController : public TestController
{
public:
    int32 getDeviceKind() const override { return 4; }
};

TEST_F(QebOpEffectTest, AnOfflineDeviceSetsThePlugInUpOffline)
{
    chain("QvGain");
    auto* controller = new OfflineController;
    effect->setDeviceController(controller);
    EXPECT_TRUE(effect->setupProcessing(true));
    EXPECT_EQ(probe()->lastProcessMode, kOffline);
    EXPECT_EQ(probe()->lastMaxBlock, 256);
    // The mode must agree in two places, the set-up the plug-in received and the data passed with
    // each process call.
    EXPECT_EQ(component->getProcessData().processMode, kOffline);
    effect->setDeviceController(nullptr);
    // Removing the controller changes the mode back, so set-up has to run again although block
    // size and rate are the same.
    EXPECT_TRUE(effect->setupProcessing(true));
    EXPECT_EQ(probe()->lastProcessMode, kRealtime);
    controller->release();
    release();
}

TEST_F(QebOpEffectTest, TheSameArrangementTwiceKeepsThePlugInActive)
{
    chain("QvGain");
    ASpeakerArrangement mono(ASpeakerArrangement::kMono);
    ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    // The count is compared with a baseline because building the chain may already have logged
    // deactivations.
    const int before = plugin->events("DEACTIVATE");
    EXPECT_TRUE(effect->setArrangement(mono, stereo));
    const int once = plugin->events("DEACTIVATE");
    EXPECT_GT(once, before);
    EXPECT_EQ(effect->getInputArrangement(0)->getSpeakerCount(), 1);
    // Asking for the arrangement that is already in place succeeds without another deactivation.
    EXPECT_TRUE(effect->setArrangement(mono, stereo));
    EXPECT_EQ(plugin->events("DEACTIVATE"), once);

    effect->setArrangementLocked(true);
    // A locked effect refuses the change before touching the plug-in: the input stays mono and the
    // event count does not move.
    EXPECT_FALSE(effect->setArrangement(stereo, stereo));
    EXPECT_EQ(effect->getInputArrangement(0)->getSpeakerCount(), 1);
    EXPECT_EQ(plugin->events("DEACTIVATE"), once);
    release();
}

TEST_F(QebOpEffectTest, AuxiliaryInputsBecomeSideChains)
{
    chain("QvTwoAux");
    // Two nodes are created, but sideChainCount reports 1. The first node is the one found as
    // auxiliary bus 0; the second is still reachable by its index.
    EXPECT_EQ(effect->createSideChains(), 2);
    EXPECT_EQ(effect->sideChainCount(), 1);
    ASSERT_NE(effect->sideChainNode(1), nullptr);
    EXPECT_EQ(effect->auxBusAt(0), effect->sideChainNode(0));
    EXPECT_NE(effect->sideChainNode(0), effect->sideChainNode(1));
    // The second keeps its own name; the side-chain node takes the operator's.
    EXPECT_EQ(effect->sideChainNode(1)->getName().firstDifference(Veltraxon::String(u"SideChain")), -1);
    EXPECT_EQ(effect->sideChainNode(0)->getName().firstDifference(Veltraxon::String(u"insert")), -1);

    // Nothing arrives at the side chain: bus 1 is reported silent.
    EXPECT_TRUE(effect->setSideChainEnabled(true));
    // The main input carries a signal while the side chain has none, so the plug-in must see
    // silence flags on the side bus and none on the main bus.
    fillValue(input(0), frames(), 0.5f);
    fillValue(input(1), frames(), 0.5f);
    effect->process();
    EXPECT_NE(probe()->lastSideSilence, 0u);
    EXPECT_EQ(probe()->lastMainSilence, 0u);
    effect->removeSideChains();
    EXPECT_EQ(effect->allSideChainCount(), 0);
    release();
}

TEST_F(QebOpEffectTest, SideChainNodesAreListedWithTheMixersBuses)
{
    // The bus kind is turned into a bit because countBuses selects kinds by mask.
    constexpr int32 kSideChainMask = static_cast<int32>(QebMixerBusList::bitOf(QebOpBus::kSideChain));
    auto* buses = new QebMixerBusList;
    auto* other = new QebMixerBusList;
    chain("QvTwoAux");
    // The list is set before the nodes are made, so that creating them also enters them in it.
    effect->setBusList(buses);
    ASSERT_EQ(effect->createSideChains(), 2);
    ASSERT_EQ(buses->countBuses(kSideChainMask), 2);
    auto* first = static_cast<QebOpBus*>(effect->sideChainNode(0));
    EXPECT_EQ(buses->findBus(first->getBusId()), first);
    EXPECT_GE(first->getBusId(), 4000000);

    // Moving to another list takes the nodes along.
    effect->setBusList(other);
    EXPECT_EQ(buses->countBuses(kSideChainMask), 0);
    EXPECT_EQ(other->countBuses(kSideChainMask), 2);

    // Making them again replaces them, it does not add more.
    ASSERT_EQ(effect->createSideChains(), 2);
    EXPECT_EQ(other->countBuses(kSideChainMask), 2);
    effect->removeSideChains();
    EXPECT_EQ(other->countBuses(kSideChainMask), 0);
    // The effect lets go of the list before the test releases it.
    effect->setBusList(nullptr);
    release();
    buses->release();
    other->release();
}

TEST_F(QebOpEffectTest, ANanInMidBlockPassesOn)
{
    chain("QvGain");
    for (int32 c = 0; c < 2; ++c)
    {
        fillValue(input(c), frames(), 0.25f);
        // The NaN sits at sample 128 of 256, while the last sample, 255, stays at 0.25 and passes
        // the output check.
        input(c)[frames() / 2] = std::numeric_limits<float>::quiet_NaN();
    }
    effect->process();
    // Only the last sample is looked at: the channel is not silenced.
    EXPECT_TRUE(std::isnan(output(0)[frames() / 2]));
    EXPECT_EQ(output(0)[0], 0.25f);
    EXPECT_EQ(output(1)[frames() - 1], 0.25f);
    release();
}

TEST_F(QebOpEffectTest, OfflineProcessingGuardsItsOwnChannels)
{
    chain("QvGain");
    auto* controller = new TestController;
    effect->setDeviceController(controller);
    controller->queue(0, 0.5);
    // The caller's buffers hold 100 samples, not the graph's 256, and the graph's own buffers play
    // no part.
    std::vector<float> left(100, 0.0f), right(100, 1.0f), outLeft(100), outRight(100);
    float* inputs[2] = {left.data(), right.data()};
    float* outputs[2] = {outLeft.data(), outRight.data()};
    QebProcessContext offline{};
    EXPECT_TRUE(effect->processOffline(inputs, outputs, 100, &offline, 0.0));
    // The plug-in gets the caller's context, whereas graph processing gives it the operator's own
    // record.
    EXPECT_EQ(probe()->lastContext, &offline);
    EXPECT_EQ(probe()->lastSampleCount, 100);
    // The left channel is silent, so the offset is added to it first and then halved by the gain.
    // The right one is not silent and simply goes from 1.0 to 0.5.
    EXPECT_EQ(outLeft[0], 0.5f * 1e-10f);
    EXPECT_EQ(outLeft[1], -0.5f * 1e-10f);
    EXPECT_EQ(outRight[99], 0.5f);
    // Offline, the change arrives through supplyChanges, and it already applies to the first
    // sample.
    EXPECT_EQ(controller->flushes, 1);
    EXPECT_EQ(controller->processed, 1);
    effect->setDeviceController(nullptr);
    controller->release();
    release();
}

TEST_F(QebOpEffectTest, WithoutAComponentTheGraphKeepsRunning)
{
    in = source(2);
    effect = make<QebOpEffect>(u"empty");
    const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    effect->setInputArrangement(0, stereo);
    effect->setOutputArrangement(0, stereo);
    out = sink(2, false);
    for (int32 c = 0; c < 2; ++c)
    {
        join(in, c, effect, c);
        join(effect, c, out, c);
    }
    connectAll();
    fillRamp(input(0), frames(), 3.0f);
    EXPECT_TRUE(ebasicRun(*effect));
    // Without a component the input is passed to the output: the ramp starts at 3, so sample 10 is
    // 13.
    EXPECT_EQ(output(0)[10], 13.0f);
    // Set-up reports failure with nothing to set up, while flushing must simply return and the
    // latency reads as zero.
    EXPECT_FALSE(effect->setupProcessing(true));
    effect->flushParameterChanges();
    EXPECT_EQ(effect->getLatencySamples(), 0);
}

} // namespace
