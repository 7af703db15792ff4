/*
 * Drives one PMidiOutput from several threads at once and checks what arrives at the far end. Two
 * tests send from competing threads to loopback destinations and check there that the messages are
 * complete in number and in order. The other two connect, disconnect and release listening inputs
 * while another thread sends through the same output. Forwarded input and non-blocking sends
 * finish on other threads, so joining the senders is not enough and the tests wait for those
 * deliveries before they read results.
 */
#include "../miditesting.h"

#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

using namespace MidiTesting;
using Bytes = std::vector<uint8>;

using PMidiSocketThreads = LoopbackTest;

namespace
{

// A dump that names its sender and number, so a torn or mixed one shows.
Bytes socketThreadsDump(uint8 sender, int number)
{
    // The number is split into two 7-bit data bytes, low part first: 299 becomes 43 and 2, since 2
    // * 128 + 43 is 299.
    Bytes dump{0xF0, 0x7D, sender, uint8(number & 0x7F), uint8(number >> 7)};
    // The filler depends on the sender and the number too, so a dump that is cut or mixed further
    // in fails the comparison as well, not only one with a damaged head.
    for (int i = 0; i < 40; ++i)
        dump.push_back(uint8((sender * 31 + number + i) & 0x7F));
    dump.push_back(0xF7);
    return dump;
}

} // namespace

TEST_F(PMidiSocketThreads, InputThruPlayerAndGuiShareOneOutputWithoutLostOrTornEvents)
{
    constexpr int kEach = 300;
    auto* output = new PMidiOutput(nullptr, "Shared");
    ASSERT_TRUE(output->addDestination(PPortID("O|Synth|In")));
    PMidiOutSocket* socket = PMidiSystem::instance().findOutSocket("Synth", "In");
    ASSERT_NE(socket, nullptr);
    // Thru: what comes in on the keyboard goes straight to the same socket.
    PMidiSourcePort* keys = PMidiSystem::instance().findSource("Keys", "Port 1");
    ASSERT_TRUE(keys->connect(socket));

    auto sender = [&](uint8 id)
    {
        for (int n = 0; n < kEach; ++n)
        {
            const Bytes dump = socketThreadsDump(id, n);
            auto* event = new PMidiEvent(dump.data(), int32(dump.size()), int32(dump.size()));
            output->send(event);
            event->release();
        }
    };
    std::thread player(sender, uint8(1));
    std::thread gui(sender, uint8(2));
    for (int n = 0; n < kEach; ++n)
        ASSERT_TRUE(loopback.inject(kKeyboard, socketThreadsDump(3, n), 0));
    player.join();
    gui.join();
    // The thru events are sent on the input thread, so the injected input has to be through before
    // arrivals are counted.
    ASSERT_TRUE(loopback.waitForInput());

    const auto arrived = loopback.arrived(kSynth);
    ASSERT_EQ(arrived.size(), std::size_t(3 * kEach));
    std::map<uint8, int> next;
    for (const auto& message : arrived)
    {
        ASSERT_GE(message.bytes.size(), 5u);
        const uint8 id = message.bytes[2];
        const int number = message.bytes[3] | (message.bytes[4] << 7);
        // Whole, and each sender's in its own order.
        EXPECT_EQ(message.bytes, socketThreadsDump(id, number));
        // A sender not met yet starts at 0 in the map, so each one must count 0, 1, 2 and so on,
        // however the three interleave.
        EXPECT_EQ(number, next[id]++);
    }
    keys->disconnect(socket);
    output->disconnectAll();
    output->release();
}

TEST_F(PMidiSocketThreads, ConnectionsChangeWhileEventsAreDelivered)
{
    // A sender keeps sending while the GUI thread connects, disconnects and
    // lets go of receiving ports: each delivery sees a whole snapshot, and a
    // port released meanwhile lives until its delivery ends.
    auto* output = new PMidiOutput(nullptr, "Busy");
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread player(
        [&]
        {
            while (!stop.load())
            {
                auto* event = new PMidiEvent(0x90, 60, 100);
                output->send(event);
                event->release();
                ++sent;
            }
        });
    // Rewiring starts only once the player has sent something, so the rounds run beside real
    // sends.
    while (sent.load() == 0)
        std::this_thread::yield();
    RecordingReceiver receiver;
    receiver.answer = 0;
    for (int round = 0; round < 200; ++round)
    {
        auto* input = new PMidiInput(nullptr, "Listener", 0, &receiver, round);
        output->connect(input);
        std::this_thread::yield();
        output->disconnect(input);
        // Drops the test's own reference right after disconnecting, when a delivery may still be
        // inside the port.
        input->release();
    }
    stop = true;
    player.join();
    EXPECT_EQ(output->getConnectionCount(), 0);
    output->release();
}

TEST_F(PMidiSocketThreads, AnOutputIsCountedAndWalkedWhileTheGuiRewiresIt)
{
    // An output with several destinations: the player counts and walks them
    // and the audio thread sends, while the GUI thread connects, disconnects
    // and lets go of ports. What the player sees is always a whole snapshot,
    // whose ports live while it walks them.
    auto* output = new PMidiOutput(nullptr, "Several");
    RecordingReceiver receiver;
    receiver.answer = 0;
    auto* kept = new PMidiInput(nullptr, "Kept", 0, &receiver, 1);
    ASSERT_TRUE(output->connect(kept));
    std::atomic<bool> stop{false};
    std::atomic<int> walks{0};
    std::thread player(
        [&]
        {
            auto* event = new PMidiEvent(0xB0, 7, 1);
            while (!stop.load())
            {
                // The port in kept stays connected through all the rounds, so the count can't fall
                // below one.
                EXPECT_GE(output->getDestinationCount(), 1);
                // The margin of 2 allows for first and second being connected between the count
                // and the lookup: if only kept was counted, index 3 still lies past the three
                // ports there can be.
                EXPECT_EQ(output->getConnection(output->getConnectionCount() + 2), nullptr);
                int32 walked = 0;
                output->visitConnections(
                    [](PPort* port, void* context)
                    {
                        // The callback captures nothing, so the counter reaches it through the
                        // context pointer.
                        if (port->isType("midi")) ++*static_cast<int32*>(context);
                    },
                    &walked);
                EXPECT_GE(walked, 1);
                output->sendNonBlocking(event);
                ++walks;
            }
            event->release();
        });
    while (walks.load() == 0)
        std::this_thread::yield();
    for (int round = 0; round < 200; ++round)
    {
        auto* first = new PMidiInput(nullptr, "First", 0, &receiver, 2);
        auto* second = new PMidiInput(nullptr, "Second", 0, &receiver, 3);
        output->connect(first);
        output->connect(second);
        std::this_thread::yield();
        output->disconnect(first);
        output->disconnect(second);
        first->release();
        second->release();
    }
    stop = true;
    player.join();
    // Events posted by sendNonBlocking can still be queued after the player has ended.
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    EXPECT_EQ(output->getDestinationCount(), 1);
    EXPECT_EQ(output->getConnection(0), kept);
    const auto got = receiver.take();
    // Context 1 belongs to kept; the short-lived ports report 2 and 3.
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const auto& each) { return each.context == 1; }));
    output->disconnectAll();
    kept->release();
    output->release();
}

TEST_F(PMidiSocketThreads, TheAudioThreadPostsThroughTheQueueBesideTheOtherSenders)
{
    constexpr int kEach = 500;
    auto* output = new PMidiOutput(nullptr, "Instrument Out", 0, "virtual");
    ASSERT_TRUE(output->addDestination(PPortID("O|Synth|In")));
    ASSERT_TRUE(output->addDestination(PPortID("O|Synth|In 2")));
    std::thread audio(
        [&]
        {
            // Events made ahead, as a plug-in's output takes them from the pool.
            std::vector<PMidiEvent*> events;
            for (int n = 0; n < kEach; ++n)
                events.push_back(new PMidiEvent(0xB0, 1, uint8(n & 0x7F)));
            for (PMidiEvent* event : events)
                output->sendNonBlocking(event);
            // The thread gives up its references as soon as everything is posted, without waiting
            // for delivery.
            for (PMidiEvent* event : events)
                event->release();
        });
    for (int n = 0; n < kEach; ++n)
    {
        auto* event = new PMidiEvent(0xB1, 2, uint8(n & 0x7F));
        output->send(event);
        event->release();
    }
    audio.join();
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    for (const auto& endpoint : {kSynth, kSynth2})
    {
        const auto arrived = loopback.arrived(endpoint);
        // Each destination gets both streams whole: 500 events from either sender, 1000 in all.
        ASSERT_EQ(arrived.size(), std::size_t(2 * kEach));
        int fromAudio = 0;
        for (const auto& message : arrived)
        {
            // The status byte tells the two streams apart; only the order of the audio thread's
            // events is checked here.
            if (message.bytes[0] != 0xB0) continue;
            // The data byte wraps after 127, so the running count is masked in the same way: the
            // 129th event carries 0 again.
            EXPECT_EQ(message.bytes[2], uint8(fromAudio++ & 0x7F));
        }
        EXPECT_EQ(fromAudio, kEach);
    }
    output->disconnectAll();
    output->release();
}
