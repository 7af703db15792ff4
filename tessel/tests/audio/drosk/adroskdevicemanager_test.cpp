// The driver component over the null device: its registration, devices and
// ports, blocks that reach the processor with filled inputs and zeroed
// outputs, messages handed over on the GUI thread, and monitoring routes.

#include "audio/drosk/adroskdevicemanager.h"
#include "audio/sync/itimecodeinterpreter.h"
#include "base/components/fcomponentregistry.h"
#include "base/messages/fmessage.h"
#include "base/messages/imessage.h"
#include "base/object/fuid.h"
#include "base/strings/utf8text.h"
#include "base/strings/vstring.h"
#include "platform/audiodriver/nulldevice.h"
#include "platform/threads/monotonic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Veltraxon;
using Platform::Audio::NullBackend;
using Platform::Audio::NullDevice;
using Platform::Audio::NullDeviceSettings;

namespace
{

// Each char becomes one char16 unit, so this is right for ASCII text only, which covers the device
// names used here.
std::u16string edriverWide(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::string edriverNarrow(const char16* text)
{
    return utf8Of(ConstString(text));
}

// Counts blocks and keeps what a block saw, without allocating on the block thread.
class EdriverProcessor : public Drosk::IProcessor
{
public:
    // The fixed counts show that lifetime is not managed here: the processor is a local of its
    // test, which must take it off the manager before it goes out of scope.
    tresult queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    // Runs on the block thread, so it works with atomics only, neither locking nor allocating.
    // Problems are counted and judged later on the test's thread, not asserted here.
    tresult process(int64 hostTimeNs, int64 samplePosition) QUIVRA_NONBLOCKING override
    {
        // exchange stores the new position and returns the old one. With blocks of 128 frames, a
        // block at 256 must be followed by one at 384, and anything else counts as a gap. The
        // first block has no predecessor and is left out.
        const int64 previous = lastPosition.exchange(samplePosition);
        if (blocks.load() > 0 && previous + blockSize.load() != samplePosition) gaps.fetch_add(1);
        // Equal times count as backwards too, so the host time has to grow strictly from block to
        // block.
        if (hostTimeNs <= lastHost.exchange(hostTimeNs)) backwards.fetch_add(1);
        // The port pointers may be null, in which case that side of the block is skipped.
        if (input.load()) lastInput.store(input.load()[0]);
        if (float* out = output.load())
        {
            // The driver zeroes outputs first, so adding gives 0.5 every block.
            if (out[0] != 0.0f) dirtyOutputs.fetch_add(1);
            for (int32 i = 0; i < blockSize.load(); ++i)
                out[i] += 0.5f;
        }
        // Counted last, so the gap check above sees 0 during the first block, and a reader who
        // sees the new count also sees what that block stored.
        blocks.fetch_add(1);
        return kResultOk;
    }

    // The fields are atomic because the block thread writes them while the test's thread may read
    // them.
    std::atomic<int64> blocks{0};
    std::atomic<int64> lastPosition{0};
    std::atomic<int64> lastHost{0};
    // The test must set this to the device's block size before the processor is handed over. It is
    // both the expected step between positions and the number of frames written to the output.
    std::atomic<int32> blockSize{0};
    std::atomic<int32> gaps{0};
    std::atomic<int32> backwards{0};
    std::atomic<int32> dirtyOutputs{0};
    std::atomic<float*> input{nullptr};
    std::atomic<float*> output{nullptr};
    std::atomic<float> lastInput{0.0f};
};

// Records each message in four parallel vectors, so one index describes one message in all of
// them. There is no lock: the recording relies on messages being delivered on the test's own
// thread.
class EdriverReceiver : public IMessageReceiver
{
public:
    tresult queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    tresult receiveMessage(Veltraxon::IMessage* message) override
    {
        names.push_back(message->getName());
        // Not every message has to carry a device index, so -1 stands for a missing one.
        int64 index = -1;
        indexes.push_back(message->getInt("deviceIndex", index) == kResultOk ? index : -1);
        // The pointer is kept without a reference and serves only for comparison, as the device
        // may be closed by the time a test looks at it.
        devices.push_back(message->getUnknown("devicePointer"));
        // Stored so that a test can show on which thread the delivery ran.
        threads.push_back(std::this_thread::get_id());
        return kResultOk;
    }
    std::vector<std::string> names;
    std::vector<int64> indexes;
    std::vector<FUnknown*> devices;
    std::vector<std::thread::id> threads;
};

class EdriverHooks : public Platform::Audio::NullDeviceHooks
{
public:
    // Every port gets its own constant level, so a mix-up of ports shows in the value: port 0
    // carries 0.25 and port 1 carries 0.5.
    void fillInput(int32 port, float* buffer, int32 frames, int64 position) override
    {
        for (int32 i = 0; i < frames; ++i)
            buffer[i] = static_cast<float>(port + 1) * 0.25f;
        (void)position;
    }
    void captureOutput(int32 port, const float* buffer, int32 frames, int64) override
    {
        // Only port 0 is judged, the output that the block test switches on and its processor
        // writes to.
        if (port != 0) return;
        bool allHalf = true;
        // Exact comparison works because 0.5 has an exact float form and the processor adds it to
        // a buffer of zeros. A buffer that was not cleared would show 1.0 in the second block.
        for (int32 i = 0; i < frames; ++i)
            allHalf = allHalf && buffer[i] == 0.5f;
        if (!allHalf) wrongOutputs.fetch_add(1);
        captured.fetch_add(1);
    }
    std::atomic<int32> wrongOutputs{0};
    std::atomic<int32> captured{0};
};

// Unlike the other fakes it really counts references, so a test can see the driver take and drop
// one. release never deletes, because the object lives on the test's stack and starts with the
// test's own reference.
class EdriverInterpreter : public ITimeCodeInterpreter
{
public:
    tresult queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }
    void setActive(bool) override {}
    void timeCodeReceived(int64 position, bool, int64, int64, int32) override { positions.push_back(position); }
    void locate(int64) override {}
    void setSampleOffset(int64) override {}
    uint32 references = 1;
    std::vector<int64> positions;
};

// Creates the component by name through the registry and drives it over a backend with two null
// devices: the one the backend already has and a second with a different rate and port counts.
class DroskComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NullDeviceSettings second;
        second.name = "Null Device 2";
        second.sampleRate = 48000.0;
        second.outputs = 4;
        second.inputs = 1;
        backend.addDevice(second);
        // The class has to be registered before the registry can create it by name on the next
        // line.
        ADroskDeviceManager::registerComponent();
        CmObject* object = FComponentRegistry::instance()->createComponent(nullptr, "Drosk", "Device Manager");
        ASSERT_NE(object, nullptr);
        void* answer = nullptr;
        ASSERT_EQ(object->queryInterface(Drosk::IDeviceManager::iid, &answer), kResultOk);
        // Kept for the calls the tests make on the class itself, such as deliverMessages and
        // notify. It holds no reference of its own and is valid only as long as the manager
        // interface is held.
        component = static_cast<ADroskDeviceManager*>(object);
        manager = static_cast<Drosk::IDeviceManager*>(answer);
        object->release(); // the interface keeps it
        // Set before initialize, so that a receiver is in place from the start.
        manager->setMessageReceiver(&receiver);
        ASSERT_EQ(manager->initialize(nullptr), kResultOk);
    }

    void TearDown() override
    {
        // TearDown also runs when an ASSERT in SetUp failed, and then there may be no manager yet.
        if (!manager) return;
        // terminate comes before the last reference is given back, while the backend and the
        // receiver still exist as members.
        manager->terminate();
        manager->release();
    }

    // The error text is dropped, so a test that wants to see it calls openDevice directly.
    Drosk::IDevice* open(const char* name)
    {
        Drosk::String128 error{};
        return manager->openDevice(edriverWide(name).c_str(), error);
    }

    // Dereferences the lookup without a check, so the name must belong to a device of the backend.
    NullDevice& nullDevice(const char* name = "Null Device") { return *backend.findDevice(name); }

    // The order of the members matters: the backend comes before the scope that points to it, so
    // it is destroyed after it.
    NullBackend backend;
    Platform::Audio::ScopedBackends scope{{&backend}};
    ADroskDeviceManager* component = nullptr;
    Drosk::IDeviceManager* manager = nullptr;
    EdriverReceiver receiver;
};

TEST_F(DroskComponentTest, ListsAndOpensDevicesByName)
{
    ASSERT_EQ(manager->getDeviceCount(), 2);
    Drosk::String128 name{};
    ASSERT_EQ(manager->getDeviceName(1, name), kResultOk);
    EXPECT_EQ(edriverNarrow(name), "Null Device 2");
    // With two devices the valid indexes are 0 and 1, so 2 is the first to be refused.
    EXPECT_NE(manager->getDeviceName(2, name), kResultOk);
    EXPECT_FALSE(manager->hasOpenDevice());
    // Rate and block size read as 0 while no device is open.
    EXPECT_EQ(manager->getSampleRate(), 0.0);
    EXPECT_EQ(manager->getBlockSize(), 0);

    Drosk::String128 error{};
    EXPECT_EQ(manager->openDevice(u"No Such Device", error), nullptr);
    EXPECT_NE(edriverNarrow(error).find("No Such Device"), std::string::npos);

    Drosk::IDevice* device = open("Null Device 2");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(manager->hasOpenDevice());
    // getDevice counts open devices, not listed ones: this device is listed at index 1 but answers
    // at index 0, being the only one open.
    EXPECT_EQ(manager->getDevice(0), device);
    EXPECT_EQ(manager->getDevice(1), nullptr);
    // Opening it again answers the same device.
    EXPECT_EQ(open("Null Device 2"), device);
    EXPECT_EQ(device->getPortCount(Drosk::kOutputPorts), 4);
    EXPECT_EQ(device->getPortCount(Drosk::kInputPorts), 1);
    EXPECT_EQ(device->getPort(Drosk::kInputPorts, 1), nullptr);
    // Port names count from 1 and indexes from 0, so index 3 is "Output 4".
    EXPECT_EQ(std::string(device->getPort(Drosk::kOutputPorts, 3)->getName()), "Output 4");
    EXPECT_EQ(std::string(device->getPort(Drosk::kInputPorts, 0)->getLabel()), "Input 1");
    // A port tells its channel on the hardware.
    void* answer = nullptr;
    ASSERT_EQ(device->getPort(Drosk::kOutputPorts, 2)->queryInterface(Drosk::IPortIndex::iid, &answer), kResultOk);
    EXPECT_EQ(static_cast<Drosk::IPortIndex*>(answer)->getPortIndex(), 2);
    // queryInterface handed out a reference, which is given back here.
    static_cast<Drosk::IPortIndex*>(answer)->release();
    EXPECT_EQ(manager->getSampleRate(), 48000.0);
    EXPECT_EQ(manager->setSampleRate(96000.0), kResultOk);
    EXPECT_EQ(manager->getSampleRate(), 96000.0);
    EXPECT_NE(manager->setSampleRate(0.0), kResultOk);

    EXPECT_EQ(manager->closeDevice(device), kResultOk);
    EXPECT_FALSE(manager->hasOpenDevice());
    // A second close of the same device is refused rather than reported as done.
    EXPECT_NE(manager->closeDevice(device), kResultOk);
    EXPECT_FALSE(backend.isOpen("Null Device 2"));
}

TEST_F(DroskComponentTest, BlocksReachTheProcessorWithFilledInputsAndZeroedOutputs)
{
    NullDeviceSettings settings;
    settings.blockSize = 128;
    settings.paced = false;
    // Configured before opening, so the device comes up with blocks of 128 frames, the size the
    // processor is told further down.
    nullDevice().configure(settings);
    EdriverHooks hooks;
    nullDevice().setHooks(&hooks);
    Drosk::IDevice* device = open("Null Device");
    ASSERT_NE(device, nullptr);
    Drosk::IPort* in = device->getPort(Drosk::kInputPorts, 1);
    Drosk::IPort* out = device->getPort(Drosk::kOutputPorts, 0);
    // Inactive ports carry no buffer until they are switched on and updated.
    EXPECT_EQ(out->getBuffer(), nullptr);
    in->setActive(true);
    out->setActive(true);
    // Switching a port on is only a request; the buffer appears with the update that follows.
    EXPECT_EQ(out->getBuffer(), nullptr);
    ASSERT_EQ(manager->update(), kResultOk);
    float* inBuffer = in->getBuffer();
    float* outBuffer = out->getBuffer();
    ASSERT_NE(inBuffer, nullptr);
    ASSERT_NE(outBuffer, nullptr);

    EdriverProcessor processor;
    // The processor gets its size and both buffers before the manager learns of it, so the first
    // block already finds them set.
    processor.blockSize = 128;
    processor.input = inBuffer;
    processor.output = outBuffer;
    manager->setProcessor(&processor);
    ASSERT_EQ(manager->start(), kResultOk);
    EXPECT_TRUE(manager->isStarted());
    // The first number is the block count to reach and the second the time limit, so a stalled
    // device fails the test instead of hanging it.
    ASSERT_TRUE(nullDevice().waitForBlocks(500, 10000));
    // The addresses hold from one update to the next.
    EXPECT_EQ(in->getBuffer(), inBuffer);
    EXPECT_EQ(out->getBuffer(), outBuffer);
    // An update at the same block size keeps them, even while blocks run.
    ASSERT_EQ(manager->update(), kResultOk);
    EXPECT_EQ(out->getBuffer(), outBuffer);
    ASSERT_EQ(manager->stop(true), kResultOk);
    EXPECT_FALSE(manager->isStarted());
    // Read only after stop has returned, so the number is final and can be compared with the
    // captured blocks and with the count after the pause.
    const int64 blocks = processor.blocks.load();
    EXPECT_GE(blocks, 500);
    EXPECT_EQ(processor.gaps.load(), 0);
    EXPECT_EQ(processor.backwards.load(), 0);
    EXPECT_EQ(processor.dirtyOutputs.load(), 0);
    // Input port 1 is filled with (1 + 1) * 0.25, which is 0.5; port 0 would have given 0.25.
    EXPECT_EQ(processor.lastInput.load(), 0.5f);
    EXPECT_EQ(hooks.wrongOutputs.load(), 0);
    // The hook counts port 0 once per block, so equal numbers mean that every processed block was
    // also captured.
    EXPECT_EQ(hooks.captured.load(), blocks);
    // Stopped means stopped: no block after stop returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(processor.blocks.load(), blocks);
    // The processor and the hooks are locals of this test, while the manager and the device
    // outlive its body until TearDown. Both are detached here so that no pointer to a dead object
    // remains.
    manager->setProcessor(nullptr);
    nullDevice().setHooks(nullptr);
}

TEST_F(DroskComponentTest, ABlockSizeChangeTakesEffectAtTheUpdate)
{
    Drosk::IDevice* device = open("Null Device");
    ASSERT_NE(device, nullptr);
    Drosk::IPort* out = device->getPort(Drosk::kOutputPorts, 1);
    out->setActive(true);
    ASSERT_EQ(manager->update(), kResultOk);
    EXPECT_EQ(manager->getBlockSize(), 512);
    // Starts from the current settings so that only the block size changes.
    NullDeviceSettings settings = nullDevice().getSettings();
    settings.blockSize = 64;
    nullDevice().configure(settings);
    // The manager reports the new size of 64 at once, while the device's buffers are checked for
    // it only after the update.
    EXPECT_EQ(manager->getBlockSize(), 64);
    ASSERT_EQ(manager->update(), kResultOk);
    EXPECT_EQ(nullDevice().getBufferFrames(), 64);
    // Switched off, the port gives its buffer up at the update.
    out->setActive(false);
    ASSERT_EQ(manager->update(), kResultOk);
    EXPECT_EQ(out->getBuffer(), nullptr);
}

TEST_F(DroskComponentTest, MessagesOfTheBlockThreadArriveOnTheCallersThread)
{
    NullDeviceSettings settings;
    settings.paced = false;
    settings.blockSize = 64;
    nullDevice().configure(settings);
    ASSERT_NE(open("Null Device"), nullptr);
    ASSERT_EQ(manager->start(), kResultOk);
    // Scripts are taken at a block's start; two scripted at once may straddle
    // one, so the resync is scripted only once the overload's block has run.
    nullDevice().scriptOverload();
    // The target is an absolute count. With 10 blocks done and the 11th already past its start,
    // the script is taken by the 12th, and waiting for 10 + 2 ensures that this one has run.
    ASSERT_TRUE(nullDevice().waitForBlocks(nullDevice().countBlocks() + 2, 10000));
    nullDevice().scriptResync();
    const int64 after = nullDevice().countBlocks() + 3;
    ASSERT_TRUE(nullDevice().waitForBlocks(after, 10000));
    // Nothing reaches the receiver until the GUI thread delivers.
    EXPECT_TRUE(receiver.names.empty());
    // The return value is the number of messages handed over, here the overload and then the
    // resync, in the order they arose.
    EXPECT_EQ(component->deliverMessages(), 2);
    ASSERT_EQ(receiver.names.size(), 2u);
    EXPECT_EQ(receiver.names[0], "overloadDetected");
    EXPECT_EQ(receiver.names[1], "resyncRequested");
    EXPECT_EQ(receiver.indexes[0], 0);
    EXPECT_EQ(receiver.threads[0], std::this_thread::get_id());

    // A device that stops by itself says so; starting again runs it.
    // The idle pass delivers too. The device thread posts its notice just
    // after it stops running, so the idle passes go on until it is there.
    nullDevice().scriptStopped();
    FMessage idle("Idle");
    // Goes on until the third message is there, at most 5000 passes with a pause of 1 ms each, so
    // a missing notice fails the test after some seconds.
    for (int i = 0; i < 5000 && receiver.names.size() < 3; ++i)
    {
        component->notify(idle);
        // Looks again after the delivery, so there is no further pause once the message has come.
        if (receiver.names.size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(nullDevice().isRunning());
    ASSERT_EQ(receiver.names.size(), 3u);
    EXPECT_EQ(receiver.names[2], "droskStopped");
    EXPECT_FALSE(manager->isStarted());
    ASSERT_EQ(manager->start(), kResultOk);
    const int64 running = nullDevice().countBlocks() + 3;
    EXPECT_TRUE(nullDevice().waitForBlocks(running, 10000));
    manager->stop(true);
}

TEST_F(DroskComponentTest, ARemovedDeviceIsReportedThenLeavesAndComesBackByName)
{
    Drosk::IDevice* device = open("Null Device");
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(manager->start(), kResultOk);
    backend.removeDevice("Null Device");
    // Until this delivery the receiver has heard nothing. The checks below find the device closed
    // and gone from the list once the message has been handed over.
    EXPECT_EQ(component->deliverMessages(), 1);
    ASSERT_EQ(receiver.names.size(), 1u);
    EXPECT_EQ(receiver.names[0], "deviceWasRemoved");
    // Only the address is compared; the device has been closed and is not used any more.
    EXPECT_EQ(receiver.devices[0], static_cast<FUnknown*>(device));
    EXPECT_FALSE(manager->hasOpenDevice());
    EXPECT_EQ(manager->getDeviceCount(), 1);
    EXPECT_EQ(open("Null Device"), nullptr);

    backend.arriveDevice("Null Device");
    component->deliverMessages();
    ASSERT_EQ(receiver.names.size(), 2u);
    EXPECT_EQ(receiver.names[1], "registeredDeviceArrived");
    EXPECT_EQ(manager->getDeviceCount(), 2);
    // The returned device has to be opened again by name, since its arrival alone does not reopen
    // it.
    EXPECT_NE(open("Null Device"), nullptr);
}

TEST_F(DroskComponentTest, AResetOfTheHardwareNamesTheDeviceByIndex)
{
    // Both devices are opened in list order, so the second has index 1 and a wrong index of 0
    // would be noticed.
    ASSERT_NE(open("Null Device"), nullptr);
    Drosk::IDevice* second = open("Null Device 2");
    ASSERT_NE(second, nullptr);
    nullDevice("Null Device 2").scriptReset();
    component->deliverMessages();
    ASSERT_EQ(receiver.names.size(), 1u);
    EXPECT_EQ(receiver.names[0], "deviceWasReset");
    EXPECT_EQ(receiver.indexes[0], 1);
    EXPECT_EQ(manager->resetDevice(second), kResultOk);
    // The message by itself resets nothing: the one counted reset is that of the resetDevice call
    // above.
    EXPECT_EQ(nullDevice("Null Device 2").countResets(), 1);
}

TEST_F(DroskComponentTest, MonitoringRoutesGoToTheHardwareAtTheCommit)
{
    NullDeviceSettings settings;
    settings.directMonitoring = true;
    // 3 ms, the least distance expected below between the commit and the moment the gain is heard.
    settings.commitDelayNs = 3'000'000;
    nullDevice().configure(settings);
    Drosk::IDevice* device = open("Null Device");
    Drosk::IDevice* plain = open("Null Device 2");
    ASSERT_NE(device, nullptr);
    ASSERT_NE(plain, nullptr);
    Drosk::IPort* out = device->getPort(Drosk::kOutputPorts, 1);
    Drosk::IPort* in = device->getPort(Drosk::kInputPorts, 0);
    EXPECT_TRUE(out->supportsDirectMonitoring());
    EXPECT_FALSE(plain->getPort(Drosk::kOutputPorts, 0)->supportsDirectMonitoring());

    struct Route
    {
        Drosk::IPort* output;
        Drosk::IPort* input;
        bool routes;
    };
    // The fourth row keeps both ports on one device with the right directions and still fails,
    // because that device has no direct monitoring.
    const Route routes[] = {
        {out, in, true},
        {in, out, false}, // directions swapped
        {out, plain->getPort(Drosk::kInputPorts, 0), false}, // another device
        {plain->getPort(Drosk::kOutputPorts, 0), plain->getPort(Drosk::kInputPorts, 0), false},
        {nullptr, in, false},
    };
    for (const auto& route : routes)
        EXPECT_EQ(manager->canRoute(route.output, route.input), route.routes);

    EXPECT_EQ(device->setDirectMonitor(true), kResultOk);
    EXPECT_TRUE(device->getDirectMonitor());
    EXPECT_NE(plain->setDirectMonitor(true), kResultOk);

    ASSERT_EQ(manager->setMonitorGain(out, in, 0.75f), kResultOk);
    EXPECT_NE(manager->setMonitorGain(in, out, 0.75f), kResultOk);
    // The gain is only noted so far: for output 1 and input 0 the hardware still has 0 until the
    // commit.
    EXPECT_EQ(nullDevice().getCommittedGain(1, 0), 0.0f);
    int64 soundsAt = 0;
    // Taken before the commit, so that this time plus the 3 ms delay is a true lower bound for the
    // reported time.
    const int64 before = Platform::monotonicNanoseconds();
    ASSERT_EQ(manager->commitMonitoring(soundsAt), kResultOk);
    EXPECT_EQ(nullDevice().getCommittedGain(1, 0), 0.75f);
    EXPECT_GE(soundsAt, before + 3'000'000);
    EXPECT_EQ(nullDevice().countCommits(), 1);
    // Nothing set since: nothing committed, and the time is now.
    ASSERT_EQ(manager->commitMonitoring(soundsAt), kResultOk);
    EXPECT_EQ(nullDevice().countCommits(), 1);
}

TEST_F(DroskComponentTest, TimeCodeReachesTheAttachedInterpreterOnly)
{
    Drosk::IDevice* plain = open("Null Device 2");
    ASSERT_NE(plain, nullptr);
    // A device without a time code input answers null, so a caller has to check before attaching.
    EXPECT_EQ(plain->getTimeCodeInput(), nullptr);
    manager->closeDevice(plain);

    NullDeviceSettings settings;
    settings.timeCodeInput = true;
    nullDevice().configure(settings);
    Drosk::IDevice* device = open("Null Device");
    ASSERT_NE(device, nullptr);
    Drosk::ITimeCodeInput* input = device->getTimeCodeInput();
    ASSERT_NE(input, nullptr);
    EdriverInterpreter interpreter;
    ASSERT_EQ(input->attach(&interpreter), kResultOk);
    // Attaching takes one reference on top of the interpreter's initial one; detaching with null
    // gives it back.
    EXPECT_EQ(interpreter.references, 2u);
    EXPECT_TRUE(nullDevice().sendTimeCode(4410, true, 0, 0, 512));
    ASSERT_EQ(input->attach(nullptr), kResultOk);
    EXPECT_EQ(interpreter.references, 1u);
    // With nobody attached the position 8820 is refused, so only 4410 is found in the list.
    EXPECT_FALSE(nullDevice().sendTimeCode(8820, true, 0, 0, 512));
    EXPECT_EQ(interpreter.positions, std::vector<int64>{4410});
    // Closing the device lets an attached interpreter go.
    input->attach(&interpreter);
    manager->closeDevice(device);
    EXPECT_EQ(interpreter.references, 1u);
}

TEST_F(DroskComponentTest, SettingsOfTheEngineSide)
{
    ASSERT_NE(open("Null Device"), nullptr);
    // All 64 bits are set by default, and a mask of 0 is stored as given.
    EXPECT_EQ(component->getProcessorMask(), ~uint64(0));
    manager->setProcessorMask(0);
    EXPECT_EQ(component->getProcessorMask(), 0u);
    EXPECT_EQ(manager->getProcessLevel(), 0);
    manager->setBoost(true);
    EXPECT_EQ(manager->getProcessLevel(), 1);
    // Source 0 is accepted and source 1 is not, and the refusal is kResultFalse.
    EXPECT_EQ(manager->getDevice(0)->setClockSource(1), kResultFalse);
    EXPECT_EQ(manager->getDevice(0)->setClockSource(0), kResultOk);

    // Released hardware runs no blocks until it is taken back.
    NullDeviceSettings settings;
    settings.paced = false;
    nullDevice().configure(settings);
    ASSERT_EQ(manager->start(), kResultOk);
    manager->setReleased(true);
    EXPECT_FALSE(nullDevice().isRunning());
    // start is refused while the hardware is released. Taking it back resumes the blocks without
    // another start, because the manager was started before the release.
    EXPECT_NE(manager->start(), kResultOk);
    manager->setReleased(false);
    EXPECT_TRUE(nullDevice().isRunning());
    manager->stop(true);
}

// A backend that frees each device as it closes it, as RtAudio's does: the
// component must not touch a device once it handed it back.
class EdriverFreeingBackend final : public Platform::Audio::Backend
{
public:
    std::vector<std::string> listDevices() override { return {"Card"}; }
    // Every call makes a new device for the one known name; an unknown name gives null and an
    // error text.
    Platform::Audio::Device* openDevice(const std::string& name, std::string& error) override
    {
        if (name != "Card")
        {
            error = "no such device";
            return nullptr;
        }
        NullDeviceSettings settings;
        settings.name = name;
        settings.paced = false;
        return new NullDevice(settings);
    }
    void closeDevice(Platform::Audio::Device* device) override
    {
        if (!device) return;
        // Stopped before it is deleted, so that no block is still running on the freed device.
        device->stop();
        delete device;
        ++closed;
    }
    // The sink is ignored, so this backend never sends the component a message.
    void setMessageSink(Platform::Audio::MessageSink*) override {}

    int closed = 0;
};

TEST(DroskComponentClose, ADeviceTheBackendFreesOnCloseIsLeftAloneOnceClosed)
{
    EdriverFreeingBackend backend;
    Platform::Audio::ScopedBackends scope{{&backend}};
    ADroskDeviceManager::registerComponent();
    CmObject* object = FComponentRegistry::instance()->createComponent(nullptr, "Drosk", "Device Manager");
    ASSERT_NE(object, nullptr);
    void* answer = nullptr;
    ASSERT_EQ(object->queryInterface(Drosk::IDeviceManager::iid, &answer), kResultOk);
    object->release();
    auto* manager = static_cast<Drosk::IDeviceManager*>(answer);
    EdriverReceiver receiver;
    manager->setMessageReceiver(&receiver);
    ASSERT_EQ(manager->initialize(nullptr), kResultOk);
    // Closed by the caller, and closed by the end of the component.
    for (bool byCaller : {true, false})
    {
        Drosk::String128 error{};
        Drosk::IDevice* device = manager->openDevice(u"Card", error);
        ASSERT_NE(device, nullptr);
        // The device is running when it is closed, so the component has to deal with a started
        // device on both ways out.
        ASSERT_EQ(manager->start(), kResultOk);
        if (byCaller)
            EXPECT_EQ(manager->closeDevice(device), kResultOk);
        else
            manager->terminate();
    }
    // Under AddressSanitizer a device touched after the backend freed it fails here.
    EXPECT_EQ(backend.closed, 2);
    // terminate already ran in the second pass, so only the reference is left to give back.
    manager->release();
}

} // namespace
