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

TEST_F(PMidiInputLoopback, OnlyAReceiverAnsweringOneTakesTheEventFromLaterConnections)
{
    // The receiver's 1 makes its input answer "taken" (2) and delivery
    // stops; any other answer lets the next connection have the event.
    struct Case
    {
        const char* name;
        int32 firstAnswer;
        std::size_t secondGets;
    };
    const Case cases[] = {{"taken", 1, 0}, {"not taken", 0, 1}, {"a 2 from a receiver is no 1", 2, 1}};
    PMidiSourcePort* source = PMidiSystem::instance().findSource("Keys", "Port 1");
    ASSERT_NE(source, nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingReceiver first;
        RecordingReceiver second;
        first.answer = c.firstAnswer;
        auto* one = new PMidiInput(nullptr, "One", 0, &first, 1);
        auto* two = new PMidiInput(nullptr, "Two", 0, &second, 2);
        ASSERT_TRUE(one->connect(source));
        ASSERT_TRUE(two->connect(source));
        ASSERT_TRUE(loopback.inject(kKeyboard, {0xFA}, 0));
        ASSERT_TRUE(loopback.waitForInput());
        ASSERT_EQ(first.take().size(), 1u);
        EXPECT_EQ(first.take()[0].context, 1);
        ASSERT_EQ(second.take().size(), c.secondGets);
        if (c.secondGets)
        {
            EXPECT_EQ(second.take()[0].context, 2);
        }
        one->disconnectAll();
        EXPECT_EQ(loopback.countOpenSources(kKeyboard), 1); // one listener is left
        two->disconnectAll();
        EXPECT_EQ(loopback.countOpenSources(kKeyboard), 0);
        one->release();
        two->release();
    }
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

bool inputTestWaitFor(const std::atomic<bool>& flag)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    return flag.load();
}

} // namespace

TEST_F(PMidiInputLoopback, DeactivationDuringADeliveryNeitherWaitsNorFreesWhatTheDeliveryUses)
{
    // The receiver holds the input thread as a track would that waits for
    // the lock the GUI thread holds while it disconnects.
    InputTestBlockingReceiver receiver;
    auto* device = new InputTestDevice(&receiver);
    ASSERT_TRUE(device->activatePorts());
    ASSERT_EQ(device->getInputPort(0)->getConnectionCount(), 1);
    ASSERT_TRUE(loopback.inject(kKeyboard, {0xF8}, 0));
    ASSERT_TRUE(inputTestWaitFor(receiver.entered));

    // Disconnects at once, with the delivery still inside the receiver.
    EXPECT_TRUE(device->deactivatePorts());
    EXPECT_FALSE(receiver.finished.load());
    EXPECT_EQ(device->getInputPort(0)->getConnectionCount(), 0);
    EXPECT_EQ(loopback.countOpenSources(kKeyboard), 0);

    // Letting go of the device waits only at the end, for its receiver: the
    // port lives on in the delivery's snapshot until that ends.
    std::atomic<bool> released{false};
    std::atomic<bool> finishedWhenReleased{false};
    std::thread gui(
        [&]
        {
            device->release();
            finishedWhenReleased = receiver.finished.load();
            released = true;
        });
    receiver.release = true;
    gui.join();
    EXPECT_TRUE(released.load());
    EXPECT_TRUE(finishedWhenReleased.load());
    ASSERT_TRUE(loopback.waitForInput());
}
