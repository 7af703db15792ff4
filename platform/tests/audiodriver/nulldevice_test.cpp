// The null device's block thread: contiguous positions and monotonic host
// times, pacing to absolute deadlines, buffers that an update re-makes while
// blocks run, the scripted events, a callback that throws and a block thread
// cancelled inside the callback.

#include "platform/audiodriver/nulldevice.h"
#include "platform/tests/audiodriver/blockcancelpoint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace Platform::Audio
{
namespace
{

class EdriverCountingCallback : public BlockCallback
{
public:
    EdriverCountingCallback()
    {
        hosts.reserve(100000);
        positions.reserve(100000);
    }
    void processBlock(std::int64_t hostTimeNs, std::int64_t samplePosition) override
    {
        if (hosts.size() < hosts.capacity())
        {
            hosts.push_back(hostTimeNs);
            positions.push_back(samplePosition);
        }
    }
    std::vector<std::int64_t> hosts;
    std::vector<std::int64_t> positions;
};

class EdriverSink : public MessageSink
{
public:
    void postFromBlockThread(const Message& message) noexcept override
    {
        std::lock_guard<std::mutex> guard(lock);
        fromBlockThread.push_back(message.kind);
        devices.push_back(message.device);
    }
    void post(const Message& message) override
    {
        std::lock_guard<std::mutex> guard(lock);
        fromOthers.push_back(message.kind);
        devices.push_back(message.device);
    }
    std::vector<MessageKind> blockKinds()
    {
        std::lock_guard<std::mutex> guard(lock);
        return fromBlockThread;
    }
    std::mutex lock;
    std::vector<MessageKind> fromBlockThread;
    std::vector<MessageKind> fromOthers;
    std::vector<Device*> devices;
};

NullDevice* edriverOpen(NullBackend& backend, const NullDeviceSettings& settings)
{
    NullDevice* device = backend.findDevice("Null Device");
    device->configure(settings);
    std::string error;
    EXPECT_EQ(backend.openDevice("Null Device", error), device) << error;
    EXPECT_TRUE(device->update());
    return device;
}

NullDeviceSettings edriverUnpaced(std::int32_t blockSize)
{
    NullDeviceSettings settings;
    settings.paced = false;
    settings.blockSize = blockSize;
    return settings;
}

TEST(NullDevice, UnpacedBlocksAreContiguousAndMonotonic)
{
    NullBackend backend;
    NullDevice* device = edriverOpen(backend, edriverUnpaced(64));
    EdriverCountingCallback callback;
    ASSERT_TRUE(device->start(&callback));
    ASSERT_TRUE(device->waitForBlocks(2000, 10000));
    device->stop();
    ASSERT_GE(callback.positions.size(), 2000u);
    EXPECT_EQ(callback.positions[0], 0);
    for (std::size_t i = 1; i < callback.positions.size(); ++i)
    {
        ASSERT_EQ(callback.positions[i], callback.positions[i - 1] + 64) << i;
        ASSERT_GT(callback.hosts[i], callback.hosts[i - 1]) << i;
    }
    // A restart goes on where the device stopped.
    const std::int64_t next = device->getPosition();
    EXPECT_EQ(next, callback.positions.back() + 64);
    backend.closeDevice(device);
}

TEST(NullDevice, PacedBlocksAreStampedWithTheirDeadlines)
{
    NullBackend backend;
    NullDeviceSettings settings;
    settings.sampleRate = 44100.0;
    settings.blockSize = 441; // 10 ms
    NullDevice* device = edriverOpen(backend, settings);
    EdriverCountingCallback callback;
    ASSERT_TRUE(device->start(&callback));
    ASSERT_TRUE(device->waitForBlocks(12, 10000));
    device->stop();
    ASSERT_GE(callback.hosts.size(), 12u);
    // Deadlines are absolute and one block apart: never closer, and exactly
    // one block apart unless the machine stalled far behind.
    int exact = 0;
    for (std::size_t i = 1; i < callback.hosts.size(); ++i)
    {
        const std::int64_t step = callback.hosts[i] - callback.hosts[i - 1];
        EXPECT_GE(step, 10'000'000);
        exact += step == 10'000'000;
    }
    EXPECT_GE(exact, static_cast<int>(callback.hosts.size()) / 2);
    backend.closeDevice(device);
}

// The voluntary context switches of this process's thread named `name`; -1
// when there is none.
std::int64_t edriverSwitchesOf(const char* name)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        std::ifstream comm(entry.path() / "comm");
        std::string line;
        if (!std::getline(comm, line) || line != name) continue;
        std::ifstream status(entry.path() / "status");
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stoll(line.substr(24));
    }
    return -1;
}

TEST(NullDevice, APacedBlockIsOneWaitThatAStopEnds)
{
    NullBackend backend;
    NullDeviceSettings settings;
    settings.sampleRate = 44100.0;
    settings.blockSize = 4410; // 100 ms: several waits a block if it slept in steps
    NullDevice* device = edriverOpen(backend, settings);
    EdriverCountingCallback callback;
    ASSERT_TRUE(device->start(&callback));
    ASSERT_TRUE(device->waitForBlocks(2, 10000));
    const std::int64_t switches = edriverSwitchesOf("Null Device");
    const std::int64_t blocks = device->countBlocks();
    ASSERT_GE(switches, 0);
    ASSERT_TRUE(device->waitForBlocks(blocks + 5, 10000));
    const std::int64_t waited = edriverSwitchesOf("Null Device") - switches;
    const std::int64_t passed = device->countBlocks() - blocks;
    // One wait a block; the block thread does nothing else that sleeps.
    EXPECT_LE(waited, passed + 2) << passed << " blocks";
    device->stop();

    // A block far longer than any test: only the stop's wake ends its wait.
    settings.blockSize = 44100 * 1000;
    device->configure(settings);
    ASSERT_TRUE(device->update());
    // Counted before the start: the first block comes at once, and counted
    // after it, the wait would be for the second, a thousand seconds on.
    const std::int64_t started = device->countBlocks();
    ASSERT_TRUE(device->start(&callback));
    ASSERT_TRUE(device->waitForBlocks(started + 1, 10000));
    const auto before = std::chrono::steady_clock::now();
    device->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(100));
    EXPECT_FALSE(device->isRunning());
    backend.closeDevice(device);
}

class EdriverBufferChecker : public BlockCallback
{
public:
    explicit EdriverBufferChecker(NullDevice& device) : device(device) {}
    void processBlock(std::int64_t, std::int64_t) override
    {
        const std::int32_t frames = device.getBufferFrames();
        float* out = device.getPortBuffer(Direction::kOutput, 0);
        float* in = device.getPortBuffer(Direction::kInput, 0);
        if (!out || !in)
        {
            missing.fetch_add(1);
            return;
        }
        // Outputs arrive zeroed; writing the whole block must stay inside it
        // (AddressSanitizer watches).
        for (std::int32_t i = 0; i < frames; ++i)
        {
            if (out[i] != 0.0f) dirty.fetch_add(1);
            out[i] = in[i] + 1.0f;
        }
    }
    NullDevice& device;
    std::atomic<int> missing{0};
    std::atomic<int> dirty{0};
};

TEST(NullDevice, UpdatesWhileBlocksRunNeverShowHalfMadeBuffers)
{
    NullBackend backend;
    NullDevice* device = backend.findDevice("Null Device");
    device->configure(edriverUnpaced(32));
    device->setPortActive(Direction::kOutput, 0, true);
    device->setPortActive(Direction::kInput, 0, true);
    std::string error;
    ASSERT_NE(backend.openDevice("Null Device", error), nullptr);
    ASSERT_TRUE(device->update());
    EdriverBufferChecker checker(*device);
    ASSERT_TRUE(device->start(&checker));
    for (int i = 0; i < 200; ++i)
    {
        NullDeviceSettings settings = edriverUnpaced(i % 2 ? 32 : 1024);
        device->configure(settings);
        ASSERT_TRUE(device->update());
        EXPECT_EQ(device->getBufferFrames(), settings.blockSize);
    }
    device->stop();
    EXPECT_EQ(checker.missing.load(), 0);
    EXPECT_EQ(checker.dirty.load(), 0);
    backend.closeDevice(device);
}

class EdriverThrowingCallback : public BlockCallback
{
public:
    explicit EdriverThrowingCallback(NullDevice& device) : device(device) {}
    void processBlock(std::int64_t, std::int64_t) override
    {
        float* out = device.getPortBuffer(Direction::kOutput, 0);
        for (std::int32_t i = 0; i < device.getBufferFrames(); ++i)
            out[i] = 1.0f;
        if (calls.fetch_add(1) % 2 == 0) throw std::runtime_error("failed block");
    }
    NullDevice& device;
    std::atomic<int> calls{0};
};

class EdriverOutputHooks : public NullDeviceHooks
{
public:
    void captureOutput(std::int32_t, const float* buffer, std::int32_t frames, std::int64_t) override
    {
        float sum = 0.0f;
        for (std::int32_t i = 0; i < frames; ++i)
            sum += buffer[i];
        (sum == 0.0f ? silent : loud).fetch_add(1);
    }
    std::atomic<int> silent{0};
    std::atomic<int> loud{0};
};

TEST(NullDevice, AThrowingCallbackPlaysThatBlockAsSilenceAndTheThreadGoesOn)
{
    NullBackend backend;
    NullDevice* device = backend.findDevice("Null Device");
    device->configure(edriverUnpaced(16));
    device->setPortActive(Direction::kOutput, 0, true);
    std::string error;
    ASSERT_NE(backend.openDevice("Null Device", error), nullptr);
    ASSERT_TRUE(device->update());
    EdriverOutputHooks hooks;
    device->setHooks(&hooks);
    EdriverThrowingCallback callback(*device);
    ASSERT_TRUE(device->start(&callback));
    ASSERT_TRUE(device->waitForBlocks(100, 10000));
    device->stop();
    device->setHooks(nullptr);
    EXPECT_GE(callback.calls.load(), 100);
    EXPECT_EQ(hooks.silent.load() + hooks.loud.load(), callback.calls.load());
    EXPECT_EQ(hooks.silent.load(), (callback.calls.load() + 1) / 2);
    backend.closeDevice(device);
}

class EdriverCancelledCallback : public BlockCallback
{
public:
    void processBlock(std::int64_t, std::int64_t) override
    {
        if (calls.fetch_add(1) == 2) point.waitHere();
    }
    BlockCancelPoint point;
    std::atomic<int> calls{0};
};

// A thread cancelled inside the callback unwinds through the block's guard to
// its end (a guard that stopped the unwind aborts the process), takes the
// block's mark down (an update would wait for the block for 2 s and give up)
// and leaves the device stopped, to be started again.
TEST(NullDevice, ABlockThreadCancelledInsideTheCallbackLeavesTheDeviceToUpdateAndStartAgain)
{
    NullBackend backend;
    NullDevice* device = edriverOpen(backend, edriverUnpaced(16));
    EdriverCancelledCallback cancelled;
    ASSERT_TRUE(device->start(&cancelled));
    ASSERT_TRUE(BlockCancelPoint::waitFor(cancelled.point.inside));
    ASSERT_EQ(pthread_cancel(cancelled.point.thread.load()), 0);
    ASSERT_TRUE(BlockCancelPoint::waitFor(cancelled.point.left));
    EXPECT_FALSE(cancelled.point.returned.load()) << "the thread was not cancelled";
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (device->isRunning() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(device->isRunning());

    EXPECT_TRUE(device->update()) << "the cancelled block is still marked under way";
    device->stop();
    EXPECT_EQ(cancelled.calls.load(), 3) << "no block after the cancelled one";

    const std::int64_t blocks = device->countBlocks();
    EdriverCountingCallback counting;
    ASSERT_TRUE(device->start(&counting));
    EXPECT_TRUE(device->waitForBlocks(blocks + 10, 60000));
    device->stop();
    EXPECT_GE(counting.positions.size(), 10u);
    backend.closeDevice(device);
}

TEST(NullDevice, ScriptedEventsComeFromTheBlockThread)
{
    NullBackend backend;
    NullDevice* device = edriverOpen(backend, edriverUnpaced(100));
    EdriverSink sink;
    device->setMessageSink(&sink);
    EdriverCountingCallback callback;
    ASSERT_TRUE(device->start(&callback));
    ASSERT_TRUE(device->waitForBlocks(5, 10000));
    // Scripts are taken at a block's start; two scripted at once may straddle
    // one, so the resync is scripted only once the overload's block has run.
    device->scriptOverload();
    ASSERT_TRUE(device->waitForBlocks(device->countBlocks() + 2, 10000));
    device->scriptResync();
    device->scriptPositionJump(1000);
    const std::int64_t later = device->countBlocks() + 3;
    ASSERT_TRUE(device->waitForBlocks(later, 10000));
    device->scriptStopped();
    // The block thread posts the stop notice just after it stops running.
    for (int i = 0; i < 5000 && (device->isRunning() || sink.blockKinds().size() < 3); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(device->isRunning());
    EXPECT_EQ(sink.blockKinds(), (std::vector<MessageKind>{MessageKind::kOverloadDetected,
                                                            MessageKind::kResyncRequested,
                                                            MessageKind::kDroskStopped}));
    // One step of the positions is the jump.
    int jumps = 0;
    for (std::size_t i = 1; i < callback.positions.size(); ++i)
    {
        const std::int64_t step = callback.positions[i] - callback.positions[i - 1];
        EXPECT_TRUE(step == 100 || step == 1100) << step;
        jumps += step == 1100;
    }
    EXPECT_EQ(jumps, 1);
    // It starts again when asked.
    ASSERT_TRUE(device->start(&callback));
    const std::int64_t again = device->countBlocks() + 2;
    EXPECT_TRUE(device->waitForBlocks(again, 10000));
    device->stop();

    device->scriptReset();
    EXPECT_EQ(sink.fromOthers, std::vector<MessageKind>{MessageKind::kDeviceWasReset});
    backend.closeDevice(device);
}

TEST(NullBackend, RemovedDevicesLeaveTheListAndArriveAgain)
{
    NullBackend backend;
    NullDeviceSettings second;
    second.name = "Null Device 2";
    backend.addDevice(second);
    EXPECT_EQ(backend.listDevices(), (std::vector<std::string>{"Null Device", "Null Device 2"}));
    EdriverSink listSink;
    backend.setMessageSink(&listSink);
    NullDevice* device = edriverOpen(backend, edriverUnpaced(64));
    EdriverSink deviceSink;
    device->setMessageSink(&deviceSink);
    std::string error;
    EXPECT_EQ(backend.openDevice("Null Device", error), nullptr);
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(device->start(nullptr));

    backend.removeDevice("Null Device");
    EXPECT_FALSE(device->isRunning());
    EXPECT_EQ(backend.listDevices(), std::vector<std::string>{"Null Device 2"});
    EXPECT_EQ(deviceSink.fromOthers, std::vector<MessageKind>{MessageKind::kDeviceWasRemoved});
    EXPECT_EQ(deviceSink.devices, std::vector<Device*>{device});
    // A device that is not open goes without a word.
    backend.removeDevice("Null Device 2");
    EXPECT_TRUE(listSink.fromOthers.empty());

    backend.closeDevice(device);
    EXPECT_EQ(backend.openDevice("Null Device", error), nullptr);
    backend.arriveDevice("Null Device");
    EXPECT_EQ(listSink.fromOthers, std::vector<MessageKind>{MessageKind::kRegisteredDeviceArrived});
    EXPECT_EQ(listSink.devices, std::vector<Device*>{nullptr});
    EXPECT_EQ(backend.openDevice("Null Device", error), device);
    backend.setMessageSink(nullptr);
    backend.closeDevice(device);
}

TEST(NullDevice, RatesLatenciesAndClockSourcesAreTheTestsSettings)
{
    NullBackend backend;
    NullDeviceSettings settings;
    settings.supportedRates = {44100.0, 48000.0};
    settings.outputLatency = 128;
    settings.inputLatency = 96;
    settings.clockSources = 2;
    settings.outputs = 8;
    settings.inputs = 0;
    // Names for the first ports only, and one more than there are inputs.
    settings.outputNames = {"o0", "o1"};
    settings.inputNames = {"i0"};
    NullDevice* device = edriverOpen(backend, settings);
    EXPECT_EQ(device->getPortCount(Direction::kOutput), 8);
    EXPECT_EQ(device->getPortCount(Direction::kInput), 0);
    EXPECT_EQ(device->getPortInfo(Direction::kOutput, 8), nullptr);
    for (const auto& [index, name] : {std::pair{0, "o0"}, std::pair{1, "o1"}, std::pair{2, "Output 3"}})
    {
        const PortInfo* info = device->getPortInfo(Direction::kOutput, index);
        ASSERT_NE(info, nullptr) << index;
        EXPECT_EQ(info->name, name);
        EXPECT_EQ(info->label, name);
    }
    // Configured again while stopped: the ports follow the new names.
    settings.outputs = 2;
    settings.outputNames = {"left"};
    device->configure(settings);
    ASSERT_EQ(device->getPortCount(Direction::kOutput), 2);
    EXPECT_EQ(device->getPortInfo(Direction::kOutput, 0)->name, "left");
    EXPECT_EQ(device->getPortInfo(Direction::kOutput, 1)->name, "Output 2");
    std::int64_t output = 0;
    std::int64_t input = 0;
    device->getLatencies(output, input);
    EXPECT_EQ(output, 128);
    EXPECT_EQ(input, 96);
    const struct
    {
        double rate;
        bool supported;
    } rates[] = {{44100.0, true}, {48000.0, true}, {96000.0, false}, {0.0, false}, {-44100.0, false}};
    for (const auto& rate : rates)
        EXPECT_EQ(device->setSampleRate(rate.rate), rate.supported) << rate.rate;
    EXPECT_EQ(device->getSampleRate(), 48000.0);
    EXPECT_TRUE(device->setClockSource(1));
    EXPECT_FALSE(device->setClockSource(2));
    EXPECT_EQ(device->getClockSource(), 1);
    // Without direct monitoring nothing routes and nothing is recorded.
    EXPECT_FALSE(device->canRoute(0, 0));
    device->setMonitorGain(0, 0, 1.0f);
    EXPECT_EQ(device->countGainCalls(), 0);
    backend.closeDevice(device);
}

// The system's list leads with the null device, so that device 0, what a
// setup without a device or with one that is gone falls back to, is never a
// sound card; installed backends stand in for the whole list.
TEST(EdriverBackends, TheSystemListLeadsWithTheNullDeviceAndInstalledOnesReplaceIt)
{
    const std::vector<Backend*> system = currentBackends();
    ASSERT_FALSE(system.empty());
    const std::vector<std::string> first = system.front()->listDevices();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], "Null Device");
    NullBackend own;
    {
        ScopedBackends scope{{&own}};
        EXPECT_EQ(currentBackends(), std::vector<Backend*>{&own});
    }
    EXPECT_EQ(currentBackends().front(), system.front());
}

} // namespace
} // namespace Platform::Audio
