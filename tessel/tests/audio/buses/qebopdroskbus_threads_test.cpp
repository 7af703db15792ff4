// Driver buses on the null device, driven by the driver component's block
// thread through the root: a signal on an input port reaches an output port
// sample for sample through driver input bus, a unit and driver output bus;
// the driver sees zeros while the engine is stopped; and pins reconnected
// under suspensions cost exactly one ramp out and one ramp in each.

#include "audio/buses/qebopdroskbus.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/mixer/qebmixerdevice.h"
#include "base/messages/fmessenger.h"
#include "platform/audiodriver/nulldevice.h"
#include "tessel/tests/audio/support/qebtestmanagednulldevice.h"
#include "tessel/tests/audio/support/qebtestnulldriver.h"

#include "ebustestsource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

using namespace Veltraxon;

namespace
{

constexpr int32 kEnullFrames = 128;

// The test signal: never zero, different per port and sample.
float enullSignal(int32 port, int64 position)
{
    return 0.25f + 0.5f * static_cast<float>((position * 7 + port * 13) % 101) / 101.0f;
}

// What one output block of the driver was, measured against the input of
// the same position.
enum EnullShape : uint8
{
    kEnullZero,
    kEnullExact,
    kEnullFadeIn,
    kEnullFadeOut,
    kEnullOther,
};

class EnullHooks : public Platform::Audio::NullDeviceHooks
{
public:
    void fillInput(int32 port, float* buffer, int32 frames, int64 position) override
    {
        for (int32 i = 0; i < frames; ++i)
            buffer[i] = enullSignal(port, position + i);
    }
    void captureOutput(int32 port, const float* buffer, int32 frames, int64 position) override
    {
        const int32 slice = sliceSize.load();
        bool zero = true, exact = true, in = true, out = true;
        const float step = slice > 0 ? 1.0f / static_cast<float>(slice) : 1.0f;
        for (int32 i = 0; i < frames; ++i)
        {
            const float want = enullSignal(port, position + i);
            const float ramp = std::min(static_cast<float>(i + 1) * step, 1.0f);
            zero = zero && buffer[i] == 0.0f;
            exact = exact && buffer[i] == want;
            in = in && std::fabs(buffer[i] - ramp * want) < 1e-4f;
            out = out && std::fabs(buffer[i] - (1.0f - ramp) * want) < 1e-4f;
        }
        const EnullShape shape = zero    ? kEnullZero
                                 : exact ? kEnullExact
                                 : in    ? kEnullFadeIn
                                 : out   ? kEnullFadeOut
                                         : kEnullOther;
        const int64 at = count[port].load(std::memory_order_relaxed);
        if (at < kCapacity) shapes[port][at] = shape;
        count[port].store(at + 1, std::memory_order_release);
    }

    static constexpr int64 kCapacity = 1 << 16;
    std::atomic<int32> sliceSize{0};
    std::atomic<int64> count[2] = {0, 0};
    std::vector<uint8> shapes[2] = {std::vector<uint8>(kCapacity), std::vector<uint8>(kCapacity)};
};

// A unit that runs its operators in order.
class EnullUnit : public QebProcessUnit
{
public:
    explicit EnullUnit(const char16* name) : QebProcessUnit(name) {}
    ~EnullUnit() override { removeAllChildren(); }

    void add(QebOperator* op)
    {
        ops.push_back(op);
        addChild(op);
    }
    bool assignBuffers(ABufferPool* pool) override
    {
        for (QebOperator* op : ops)
            op->connectBuffers(pool);
        return true;
    }
    bool process() QUIVRA_NONBLOCKING override
    {
        if (!enterProcess()) return false;
        for (size_t i = 0; i < ops.size(); ++i)
            ops[i]->process();
        return true;
    }
    int32 inputUnitCount() const override { return input ? 1 : 0; }
    QebProcessUnit* inputUnitAt(int32 index) const override { return index == 0 ? input : nullptr; }
    int32 outputUnitCount() const override { return output ? 1 : 0; }
    QebProcessUnit* outputUnitAt(int32 index) const override { return index == 0 ? output : nullptr; }

    std::vector<QebOperator*> ops;
    QebProcessUnit* input = nullptr;
    QebProcessUnit* output = nullptr;
};

class EnullEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(driver.open(kEnullFrames, &hooks, u"Enull Device"));
        device = driver.device;

        previousMixer = QEBMixerDevice::getInstance();
        QEBMixerDevice::setInstance(&mixer);
        mixer.setIOUpdateHook(
            [](void* context) {
                auto* test = static_cast<EnullEngineTest*>(context);
                test->inputUnit.updateBuffers();
                test->outputUnit.updateBuffers();
            },
            this);

        // Input bus and publisher in one unit, the output bus in another that reads it.
        ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
        inputBus = new QebOpDroskInputBus(u"Stereo In");
        inputBus->setArrangement(stereo, stereo);
        outputBus = new QebOpDroskOutputBus(u"Stereo Out", false);
        outputBus->setArrangement(stereo, stereo);
        publisher = std::make_unique<EbusPublisher>(stereo);
        for (int32 c = 0; c < 2; ++c)
        {
            const ASpeakerProperty speaker(*stereo.getSpeaker(c));
            inputBus->connectOutput(0, speaker, publisher.get(), 0, speaker);
        }
        inputUnit.add(inputBus);
        inputUnit.add(publisher.get());
        outputUnit.add(outputBus);
        outputBus->addSource(publisher.get());
        outputUnit.input = &inputUnit;
        inputUnit.output = &outputUnit;
        wirePins();
        root.addChild(&inputUnit);
        root.addChild(&outputUnit);
        driver.start(root);
    }

    void TearDown() override
    {
        driver.stop();
        root.removeAllChildren();
        inputUnit.removeAllChildren();
        outputUnit.removeAllChildren();
        if (inputBus) inputBus->releaseRef();
        if (outputBus) outputBus->releaseRef();
        FMessenger::instance()->deliverMessages();
        // The mixer device's IO updates suspend the program's root and defer
        // the resumes to the idle pass; run it, so the next test finds the root as it was.
        if (QebProcessRoot* programRoot = QebProcessRoot::instance()) programRoot->flushPendingResumes();
        QEBMixerDevice::setInstance(previousMixer);
        driver.close();
    }

    void wirePins()
    {
        for (int32 i = 0; i < 2; ++i)
        {
            ASSERT_TRUE(inputBus->pinAt(i)->connect(device->getPort(Drosk::kInputPorts, i)));
            ASSERT_TRUE(outputBus->pinAt(i)->connect(device->getPort(Drosk::kOutputPorts, i)));
        }
    }
    void startEngine()
    {
        root.prepare();
        hooks.sliceSize.store(root.getSliceSize());
        root.flushPendingResumes();
        // The root is made suspended: this is its first resume.
        root.resume();
    }
    int64 captured() const { return hooks.count[0].load(std::memory_order_acquire); }

    EnullHooks hooks;
    QebTestManagedNullDevice driver;
    PDroskDevice* device = nullptr;
    QEBMixerDevice mixer;
    QEBMixerDevice* previousMixer = nullptr;
    QebProcessRoot root;
    EnullUnit inputUnit{u"input unit"};
    EnullUnit outputUnit{u"output unit"};
    QebOpDroskInputBus* inputBus = nullptr;
    QebOpDroskOutputBus* outputBus = nullptr;
    std::unique_ptr<EbusPublisher> publisher;
};

} // namespace

TEST_F(EnullEngineTest, TheInputReachesTheOutputSampleExactAndZerosWhileStopped)
{
    ASSERT_EQ(driver.manager->start(), kResultOk);
    ASSERT_TRUE(qebTestWaitFor([&] { return captured() >= 20; }));
    const int64 stoppedBlocks = captured();
    startEngine();
    // Counted from the start: the blocks that ran while it was under way are zeros.
    const int64 started = captured();
    ASSERT_TRUE(qebTestWaitFor([&] { return captured() >= started + 200; }));
    driver.manager->stop(true);

    for (int32 port = 0; port < 2; ++port)
    {
        const int64 blocks = std::min(hooks.count[port].load(), EnullHooks::kCapacity);
        const std::vector<uint8>& shapes = hooks.shapes[port];
        // Zeros while stopped, then one ramp in, then the input sample for sample.
        int64 i = 0;
        while (i < blocks && shapes[static_cast<size_t>(i)] == kEnullZero)
            ++i;
        EXPECT_GE(i, stoppedBlocks) << port;
        ASSERT_LT(i, blocks) << port;
        EXPECT_EQ(shapes[static_cast<size_t>(i)], kEnullFadeIn) << "port " << port << " block " << i;
        int64 exact = 0;
        for (++i; i < blocks; ++i)
        {
            EXPECT_EQ(shapes[static_cast<size_t>(i)], kEnullExact) << "port " << port << " block " << i;
            exact += shapes[static_cast<size_t>(i)] == kEnullExact;
            if (shapes[static_cast<size_t>(i)] != kEnullExact) break;
        }
        EXPECT_GT(exact, 150) << port;
    }
}

TEST_F(EnullEngineTest, PinsReconnectedUnderSuspensionsFadeOutAndInAndNothingElse)
{
    ASSERT_EQ(driver.manager->start(), kResultOk);
    startEngine();
    ASSERT_TRUE(qebTestWaitFor([&] { return captured() >= 100; }));

    constexpr int32 kSuspensions = 5;
    for (int32 round = 0; round < kSuspensions; ++round)
    {
        root.suspend();
        // The pins drop their ports and take them again: each change asks for
        // a buffer update, carried out as the mixer device's IO update.
        for (int32 i = 0; i < 2; ++i)
        {
            inputBus->pinAt(i)->disconnectAll();
            outputBus->pinAt(i)->disconnectAll();
        }
        wirePins();
        FMessenger::instance()->deliverMessages();
        root.resumeLater();
        root.flushPendingResumes();
        const int64 from = captured();
        ASSERT_TRUE(qebTestWaitFor([&] { return captured() >= from + 40; })) << round;
    }
    driver.manager->stop(true);
    EXPECT_GE(mixer.getIOUpdateCount(), kSuspensions);

    for (int32 port = 0; port < 2; ++port)
    {
        const int64 blocks = std::min(hooks.count[port].load(), EnullHooks::kCapacity);
        const std::vector<uint8>& shapes = hooks.shapes[port];
        int32 fadeIns = 0;
        int32 fadeOuts = 0;
        EnullShape previous = kEnullZero;
        for (int64 i = 0; i < blocks; ++i)
        {
            const auto shape = static_cast<EnullShape>(shapes[static_cast<size_t>(i)]);
            ASSERT_NE(shape, kEnullOther) << "port " << port << " block " << i;
            // A ramp out ends a run of signal; zeros follow until a ramp in.
            if (shape == kEnullFadeOut)
            {
                ++fadeOuts;
                EXPECT_TRUE(previous == kEnullExact || previous == kEnullFadeIn) << "block " << i;
            }
            if (shape == kEnullFadeIn)
            {
                ++fadeIns;
                EXPECT_TRUE(previous == kEnullZero || previous == kEnullFadeOut) << "block " << i;
            }
            if (shape == kEnullExact)
            {
                EXPECT_NE(previous, kEnullZero) << "block " << i;
            }
            if (shape == kEnullZero)
            {
                EXPECT_NE(previous, kEnullExact) << "block " << i;
            }
            previous = shape;
        }
        EXPECT_EQ(fadeOuts, kSuspensions) << port;
        EXPECT_EQ(fadeIns, kSuspensions + 1) << port;
    }
}
