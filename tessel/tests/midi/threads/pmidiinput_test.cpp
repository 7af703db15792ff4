#include "../miditesting.h"

#include "midi/pmididevice.h"
#include "midi/pmidiport.h"

#include "base/settings/fdefaultpool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace MidiTesting;
using Bytes = std::vector<uint8>;

using PMidiInputLoopback = LoopbackTest;

TEST_F(PMidiInputLoopback, DeliversEachMessageToTheReceiverOnTheInputThread)
{
    RecordingReceiver receiver;
    auto* input = new PMidiInput(nullptr, "In", 0, &receiver, 42);
    PMidiSourcePort* source = PMidiSystem::instance().findSource("Keys", "Port 1");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(PMidiSystem::instance().findSource("Keys", "Port 1"), source); // one port per endpoint
    EXPECT_EQ(PMidiSystem::instance().findSource("Synth", "In"), nullptr);   // a destination
    EXPECT_EQ(loopback.countOpenSources(kKeyboard), 0);
    ASSERT_TRUE(input->connect(source));
    EXPECT_EQ(loopback.countOpenSources(kKeyboard), 1);

    const Bytes locate = {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x31, 0x00, 0x00, 0x00, 0x00, 0xF7};
    ASSERT_TRUE(loopback.inject(kKeyboard, {0xF1, 0x10}, 250000000));
    ASSERT_TRUE(loopback.inject(kKeyboard, locate, 500000000));
    // Two messages in one delivery become two events.
    ASSERT_TRUE(loopback.inject(kKeyboard, {0x90, 60, 100, 0x80, 60, 0}, 750000000));
    // A piece cut short is dropped.
    ASSERT_TRUE(loopback.inject(kKeyboard, {0xF0, 0x7F, 0x7F}, 800000000));
    loopback.setTime(1000000000);
    ASSERT_TRUE(loopback.waitForInput());

    const auto got = receiver.take();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].bytes, (Bytes{0xF1, 0x10}));
    EXPECT_EQ(got[0].time, 0.25);
    EXPECT_EQ(got[1].bytes, locate);
    EXPECT_EQ(got[1].time, 0.5);
    EXPECT_EQ(got[2].bytes, (Bytes{0x90, 60, 100}));
    EXPECT_EQ(got[3].bytes, (Bytes{0x80, 60, 0}));
    EXPECT_EQ(got[3].time, 0.75);
    for (const auto& one : got)
    {
        EXPECT_EQ(one.context, 42);
        EXPECT_NE(one.thread, std::this_thread::get_id());
    }

    ASSERT_TRUE(input->disconnect(source));
    EXPECT_EQ(loopback.countOpenSources(kKeyboard), 0);
    ASSERT_TRUE(loopback.inject(kKeyboard, {0xF8}, 0));
    ASSERT_TRUE(loopback.waitForInput());
    EXPECT_EQ(receiver.take().size(), 4u);
    input->release();
}

TEST_F(PMidiInputLoopback, EverySourceListenerGetsTheEventUntilOneConsumesIt)
{
    RecordingReceiver first;
    RecordingReceiver second;
    auto* one = new PMidiInput(nullptr, "One", 0, &first, 1);
    auto* two = new PMidiInput(nullptr, "Two", 0, &second, 2);
    PMidiSourcePort* source = PMidiSystem::instance().findSource("Keys", "Port 1");
    ASSERT_NE(source, nullptr);
    one->connect(source);
    two->connect(source);
    ASSERT_TRUE(loopback.inject(kKeyboard, {0xFA}, 0));
    ASSERT_TRUE(loopback.waitForInput());
    EXPECT_EQ(first.take().size(), 1u);
    EXPECT_EQ(second.take().size(), 1u);

    first.answer = PPort::kConsumed;
    ASSERT_TRUE(loopback.inject(kKeyboard, {0xFC}, 0));
    ASSERT_TRUE(loopback.waitForInput());
    EXPECT_EQ(first.take().size(), 2u);
    EXPECT_EQ(second.take().size(), 1u);

    // The source stays open while one listener is left.
    one->disconnectAll();
    EXPECT_EQ(loopback.countOpenSources(kKeyboard), 1);
    two->disconnectAll();
    EXPECT_EQ(loopback.countOpenSources(kKeyboard), 0);
    one->release();
    two->release();
}

namespace
{

// A receiver that holds the input thread until the test lets it go.
class InputTestBlockingReceiver : public IMidiEventReceiver
{
public:
    int32 onMidiEvent(std::intptr_t, PMidiEvent*) override
    {
        entered = true;
        while (!release.load())
            std::this_thread::yield();
        finished = true;
        return 1;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
};

class InputTestDevice : public PMidiDevice
{
public:
    InputTestDevice(IMidiEventReceiver* receiver) : PMidiDevice("Input Test Device")
    {
        addInputPort(new PMidiInput(this, "In", 0, receiver, 0), false);
        choosePort(true, "Keys", "Port 1");
    }
    ~InputTestDevice() override { FDefaultPool::instance()->removeDefaults("Input Test Device"); }
};

} // namespace

TEST_F(PMidiInputLoopback, DeactivationWaitsForADeliveryInFlight)
{
    InputTestBlockingReceiver receiver;
    auto* device = new InputTestDevice(&receiver);
    ASSERT_TRUE(device->activatePorts());
    ASSERT_EQ(device->getInputPort(0)->getConnectionCount(), 1);
    ASSERT_TRUE(loopback.inject(kKeyboard, {0xF8}, 0));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!receiver.entered.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    ASSERT_TRUE(receiver.entered.load());

    std::atomic<bool> done{false};
    std::atomic<bool> finishedWhenDone{false};
    std::thread gui(
        [&]
        {
            device->deactivatePorts();
            finishedWhenDone = receiver.finished.load();
            done = true;
        });
    const auto shortly = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (!done.load() && std::chrono::steady_clock::now() < shortly)
        std::this_thread::yield();
    EXPECT_FALSE(done.load());
    receiver.release = true;
    gui.join();
    EXPECT_TRUE(finishedWhenDone.load());
    EXPECT_EQ(device->getInputPort(0)->getConnectionCount(), 0);
    device->release();
}
