/*
 * Plays the metronome into a loopback MIDI destination and checks what arrives, then works it from
 * two threads at once. In the first test the transport's clock and the destination's clock move
 * separately, so messages stamped ahead of time can be seen waiting before they are let through.
 * The second test has no loopback: a worker ticks the transport while the test's thread sends
 * messages, changes the level and resets ports. It expects no particular notes, just a metronome
 * that is still registered and activated at the end.
 */
#include "midi/tmetronome.h"

#include "../metronometesting.h"
#include "base/messages/fmessage.h"
#include "midi/pdevicesettings.h"
#include "platform/midi/loopbackmidi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace MetronomeTesting;

namespace
{

const Platform::Midi::Endpoint kClickSynth{"Click Synth", "In"};

// Rounds to the nearest nanosecond, because a cast would cut off: a product a hair below 100000000
// for 0.1 s would become 99999999 and fail the exact comparison of note lengths.
int64 metronomeNanoseconds(double seconds)
{
    return std::llround(seconds * 1e9);
}

// The metronome connected by its stored port names to a loopback destination
// whose clock follows the transport's.
class MetronomeLoopbackTest : public MetronomeTest
{
protected:
    MetronomeLoopbackTest() : scope(loopback) { loopback.addDestination(kClickSynth); }

    void SetUp() override
    {
        MetronomeTest::SetUp();
        loopback.setTime(metronomeNanoseconds(timer.now));
        // The port names have to be stored before a test calls activatePorts, which connects by
        // them.
        PDeviceSettings::setText(*metronome, PMidiDevice::kOutputDevice, kClickSynth.device.c_str());
        PDeviceSettings::setText(*metronome, PMidiDevice::kOutputPort, kClickSynth.port.c_str());
    }

    void TearDown() override
    {
        MetronomeTest::TearDown();
        // Runs while loopback and scope still exist, since members are destroyed after TearDown
        // has returned.
        PMidiSystem::instance().reset();
    }

    // Declared before scope, which is constructed from it: loopback is built first and destroyed
    // last.
    Platform::Midi::LoopbackMidi loopback{0};
    Platform::Midi::ScopedBackend scope;
};

TEST_F(MetronomeLoopbackTest, NotesArriveInOrderAndNotBeforeTheirTime)
{
    metronome->activatePorts();
    idle();
    locateTo(0.0);
    play();
    run(2.0);
    // Sent ahead of their time: nothing has arrived while the destination's
    // clock stood at the start.
    EXPECT_TRUE(loopback.arrived(kClickSynth).empty());
    const auto waiting = loopback.pending(kClickSynth);
    // Eight messages are four clicks, each an on and an off. The assertion also guards
    // waiting.back() below and the fixed indexes into arrived.
    ASSERT_GE(waiting.size(), 8u);

    // Step the destination's clock through the due times.
    const int64 last = waiting.back().dueNanoseconds;
    // Starts at the clock time before the two-second run and moves in steps of 5 ms, so a message
    // arrives at the first step at or after its due time.
    for (int64 at = metronomeNanoseconds(timer.now - 2.0); at <= last; at += 5000000)
        loopback.setTime(at);
    // The loop can stop up to 5 ms short of the last due time; this lets the final message
    // through.
    loopback.setTime(last);
    const auto arrived = loopback.arrived(kClickSynth);
    ASSERT_EQ(arrived.size(), waiting.size());
    int64 previous = 0;
    int notesOn = 0;
    for (const auto& message : arrived)
    {
        EXPECT_GE(message.arrivalNanoseconds, message.dueNanoseconds);
        EXPECT_GE(message.dueNanoseconds, previous);
        previous = message.dueNanoseconds;
        ASSERT_EQ(message.bytes.size(), 3u);
        // 0x99 is a note-on and 0x89 a note-off, both on MIDI channel 10.
        if (message.bytes[0] == 0x99) ++notesOn;
    }
    // Four beats a bar at 120 BPM, high on the first: a note-on and a
    // note-off 0.1 s later for each click.
    ASSERT_EQ(arrived[0].bytes[0], 0x99);
    EXPECT_EQ(arrived[0].bytes[1], kHigh);
    EXPECT_EQ(arrived[1].bytes[0], 0x89);
    EXPECT_EQ(arrived[1].dueNanoseconds - arrived[0].dueNanoseconds, metronomeNanoseconds(0.1));
    EXPECT_EQ(arrived[2].bytes[1], kLow);
    // A beat at 120 BPM lasts 0.5 s, or 5e8 ns; the tolerance of 1e3 ns is one microsecond.
    EXPECT_NEAR(static_cast<double>(arrived[2].dueNanoseconds - arrived[0].dueNanoseconds), 5e8, 1e3);
    EXPECT_GE(notesOn, 4);
}

// A transport whose clock a worker thread advances while the GUI thread
// works the metronome: every path that shares the metronome's state runs on
// both threads at once.
class MetronomeRacingTimer : public TTimer
{
public:
    bool start() override { return true; }
    bool stop() override { return true; }
    double getSystemTime() override { return now.load(); }

    // Atomic because the ticker writes it while either thread may read the clock.
    std::atomic<double> now{1000.0};
};

TEST(MetronomeThreads, TheWakeUpAndTheGuiThreadShareTheStateSafely)
{
    FHostClasses::runRegistrars();
    MetronomeRacingTimer timer;
    auto* transport = new TGTransport;
    transport->startClock(&timer);
    auto* studio = new PStudio;
    auto* device = new TransportDevice;
    // The test's own reference keeps the device valid after the studio has dropped it, until
    // releaseRef near the end.
    device->retain();
    ASSERT_TRUE(studio->addDevice(device, TransportDevice::kStudioFlags));
    device->activatePorts();
    TransportDevice::setInstance(device);
    FDefaultPool::instance()->removeDefaults(TMetronome::kDeviceName, 0);
    QebAudioClick* replaced = QebAudioClick::setInstance(new QebAudioClick);
    device->findValueByPath("metronomeOn")->setValue(1);
    device->findValueByPath("precountOn")->setValue(1);

    auto* metronome = new TMetronome;
    metronome->retain();
    ASSERT_TRUE(studio->addDevice(metronome, TMetronome::kStudioFlags));
    metronome->activatePorts();
    transport->start();

    std::atomic<bool> done{false};
    std::thread ticker(
        [&]
        {
            for (int i = 0; i < 4000 && !done.load(); ++i)
            {
                // Load and store are two steps, which is enough because the ticker is the one
                // thread that writes the time.
                timer.now.store(timer.now.load() + 0.01);
                transport->tick();
            }
        });
    for (int round = 0; round < 60; ++round)
    {
        FMessage countIn("CountIn");
        metronome->notify(countIn);
        metronome->getLevel().setValue(40 + round);
        FMessage off("Deactivate");
        // Deactivate comes before Activate in every round, so the loop ends with the metronome on,
        // as the expectation after the join needs.
        metronome->notify(off);
        FMessage on("Activate");
        metronome->notify(on);
        if (round % 10 == 0) metronome->resetPorts();
        FMessage stopCountIn("CountInStop");
        metronome->notify(stopCountIn);
        double barStart = 0.0, origin = 0.0, record = 0.0;
        metronome->isCountingIn(barStart, origin, record);
        UController::instance().idle();
        if (round % 20 == 0) transport->start();
    }
    // The ticker is stopped and joined before anything is checked or taken down, so no tick can
    // run into the teardown.
    done.store(true);
    ticker.join();

    EXPECT_TRUE(metronome->isRegistered());
    EXPECT_TRUE(metronome->isActivated());
    metronome->deactivatePorts();
    studio->removeAllDevices();
    metronome->releaseRef();
    // setInstance hands back the instance it replaces: the earlier one returns to its place and
    // the one made for this test is deleted.
    delete QebAudioClick::setInstance(replaced);
    device->deactivatePorts();
    device->releaseRef();
    TransportDevice::setInstance(nullptr);
    studio->releaseRef();
    FDefaultPool::instance()->removeDefaults(TMetronome::kDeviceName, 0);
    FDefaultPool::instance()->removeDefaults("Transport", 0);
    transport->releaseRef();
}

} // namespace
