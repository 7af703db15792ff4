// The gain bundle from the registry to the null device: found by class id,
// created and initialised with the host context, paired with its controller,
// set up and activated by the engine, and run as an insert in a unit that the
// null device's block thread processes. What reaches the end of the chain is
// the input times the gain, sample for sample, and a change queued at sample
// 100 of the first block takes effect there.

#include "audio/engine/qebprocessunit.h"
#include "audio/plugins/host/qebparameterchanges.h"
#include "audio/plugins/qebopeffect.h"
#include "base/object/finitializer.h"
#include "tessel/tests/audio/support/qebtestnulldriver.h"

#include "plugintesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace Veltraxon;
using namespace Veltraxon::Qeb;

namespace
{

// Eight blocks of 128 are 1024 samples, enough to run past the ramp's return to zero at sample
// 1000.
constexpr int32 kEffectBlock = 128;
constexpr int32 kEffectBlocks = 8;

// Sample n of the stream is (n % 1000) / 1000.
float inputSample(int64 n)
{
    return static_cast<float>(n % 1000) / 1000.0f;
}

// Generates the ramp from a running sample position, so the signal continues across block borders.
class RampSource : public QebOperator
{
public:
    RampSource() : QebOperator(u"ramp")
    {
        setInputArrangement(0, ASpeakerArrangement());
        setOutputArrangement(0, ASpeakerArrangement(ASpeakerArrangement::kMono));
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        if (float* out = outputBufferAt(0, 0))
            for (int32 i = 0; i < blockSize; ++i)
                out[i] = inputSample(next + i);
        // The position moves on even when there is no output buffer, keeping it in step with the
        // blocks processed.
        next += blockSize;
        return true;
    }
    int64 next = 0;
};

// Keeps the first kEffectBlocks blocks of its input.
class EndToEndRecorder : public QebOperator
{
public:
    // The prefill of -1 lies outside the ramp's range of 0 to 0.999, so a sample that was never
    // recorded fails the comparison. Sizing the vector here also keeps allocation out of process.
    EndToEndRecorder() : QebOperator(u"recorder"), samples(static_cast<size_t>(kEffectBlock * kEffectBlocks), -1.0f)
    {
        setInputArrangement(0, ASpeakerArrangement(ASpeakerArrangement::kMono));
        setOutputArrangement(0, ASpeakerArrangement());
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        // Relaxed order is enough because process itself is what advances the counter.
        const int32 block = blocks.load(std::memory_order_relaxed);
        if (const float* in = inputBufferAt(0, 0); in && block < kEffectBlocks)
            for (int32 i = 0; i < blockSize && i < kEffectBlock; ++i)
                samples[static_cast<size_t>(block * kEffectBlock + i)] = in[i];
        // The release store publishes the samples written above it; it pairs with the acquire load
        // in the test's wait. Blocks past the eighth are counted but not stored.
        blocks.store(block + 1, std::memory_order_release);
        return true;
    }
    std::vector<float> samples;
    std::atomic<int32> blocks{0};
};

// Wires source, effect and recorder in mono and runs them as one unit of the engine.
class InsertUnit : public QebProcessUnit
{
public:
    InsertUnit() : QebProcessUnit(u"insert unit")
    {
        const ASpeakerArrangement mono(ASpeakerArrangement::kMono);
        effect.setInputArrangement(0, mono);
        effect.setOutputArrangement(0, mono);
        source.connectOutput(0, ASpeakerProperty(0), &effect, 0, ASpeakerProperty(0));
        effect.connectOutput(0, ASpeakerProperty(0), &recorder, 0, ASpeakerProperty(0));
        addChild(&source);
        addChild(&effect);
        addChild(&recorder);
    }
    // The children are members, not heap objects, so they must leave the child list before they
    // are destroyed.
    ~InsertUnit() override { removeAllChildren(); }
    bool assignBuffers(ABufferPool* pool) override
    {
        source.connectBuffers(pool);
        effect.connectBuffers(pool);
        recorder.connectBuffers(pool);
        return true;
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess()) return false;
        // The order follows the wiring: an operator reads the buffer that the one before it has
        // just filled in this block.
        source.process();
        effect.process();
        recorder.process();
        return true;
    }
    RampSource source;
    QebOpEffect effect{u"gain insert"};
    EndToEndRecorder recorder;
};

// Queues the gain 0.5 at sample 100 of the first block.
class OneChange : public QebEffectController
{
public:
    // Room for the single queue is reserved up front, outside the block thread.
    OneChange() { changes.allocate(1); }
    void supplyBlock(double, double, QebEffectBlock& block) QUIVRA_NONBLOCKING override
    {
        // The same object is handed over with each block, so without clearing, the change from the
        // first block would be applied again.
        changes.clear();
        if (first)
        {
            int32 index = 0, point = 0;
            // Parameter 0 gets one point, at offset 100 with the value 0.5.
            changes.addQueue(0, index)->addPoint(100, 0.5, point);
            first = false;
        }
        block.inputChanges = &changes;
    }
    void supplyChanges(double, double, QebEffectBlock&) QUIVRA_NONBLOCKING override {}

private:
    QebParameterChanges changes;
    bool first = true;
};

TEST(QebOpEffectEndToEnd, TheGainBundleRunsOnTheNullDevice)
{
    FPreInitializer::runAll();
    FInitializer::runAll();
    plugintesting::InstalledPlugin plugin("QvGain");
    QebAudioComponent* component = QebAudioComponent::create(plugin.component());
    ASSERT_NE(component, nullptr);
    QebEditController* controller = component->createController();
    ASSERT_NE(controller, nullptr);
    // Messages go both ways, so each side is connected to the other; the end of the test undoes
    // the two links in reverse order.
    ASSERT_EQ(component->getConnectionPoint()->connect(controller->getConnectionPoint()), kResultOk);
    ASSERT_EQ(controller->getConnectionPoint()->connect(component->getConnectionPoint()), kResultOk);

    QebProcessRoot root;
    QebTestNullDriver driver(root, kEffectBlock);
    InsertUnit unit;
    auto* changes = new OneChange;
    // Component and controller are attached before the unit joins the root, so that preparing and
    // resuming finds them in place.
    unit.effect.setComponent(component);
    unit.effect.setDeviceController(changes);
    root.addChild(&unit);
    root.setDriverHost(&driver);
    root.prepare();
    root.flushPendingResumes();
    root.resume();
    // Set-up and activation must be complete before the device starts its block thread.
    EXPECT_TRUE(component->isProcessingSetUp());
    EXPECT_TRUE(component->isActive());
    ASSERT_TRUE(driver.device.start(&driver));
    ASSERT_TRUE(qebTestWaitFor(
        [&] { return unit.recorder.blocks.load(std::memory_order_acquire) >= kEffectBlocks; }));
    // The thread is stopped before the samples are compared and the graph is taken apart.
    driver.device.stop();

    for (int32 n = 0; n < kEffectBlock * kEffectBlocks; ++n)
    {
        // The first block starts at sample 0, so offset 100 is also stream sample 100: sample 99
        // stays 0.099, sample 100 becomes 0.1 * 0.5 = 0.05. Both gains are powers of two, so the
        // products are exact.
        const float gain = n < 100 ? 1.0f : 0.5f;
        ASSERT_EQ(unit.recorder.samples[static_cast<size_t>(n)], inputSample(n) * gain) << "sample " << n;
    }

    // The unit leaves the graph first, then the effect lets go of controller and component, and
    // the test's own references are released last.
    root.removeAllChildren();
    unit.effect.setDeviceController(nullptr);
    unit.effect.setComponent(nullptr);
    changes->release();
    controller->getConnectionPoint()->disconnect(component->getConnectionPoint());
    component->getConnectionPoint()->disconnect(controller->getConnectionPoint());
    controller->release();
    component->release();
}

} // namespace
