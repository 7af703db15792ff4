/*
 * Plays the metronome into a loopback destination while the MIDI system listens to the transport.
 * One test stops in the middle of a click and checks that waiting messages are dropped and the
 * sounding note is ended; the other checks that incoming MIDI raises its activity value. The
 * loopback clock is set by hand, which decides which scheduled messages have arrived and which
 * still wait.
 */
#include "../metronometesting.h"

#include "midi/pdevicesettings.h"
#include "midi/pmidisocket.h"
#include "platform/midi/loopbackmidi.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace MetronomeTesting;
using Bytes = std::vector<uint8>;

namespace
{

const Platform::Midi::Endpoint kSocketClickSynth{"Click Synth", "In"};
const Platform::Midi::Endpoint kSocketKeys{"Keys", "Port 1"};

// Rounds to the nearest nanosecond, so a product a hair under a whole number doesn't lose one.
std::int64_t socketNanoseconds(double seconds)
{
    return std::llround(seconds * 1e9);
}

// The metronome sends to a loopback destination; the sockets follow the
// transport as the program's start-up makes them.
class SocketTransportTest : public MetronomeTest
{
protected:
    SocketTransportTest() : scope(loopback)
    {
        loopback.addDestination(kSocketClickSynth);
        loopback.addSource(kSocketKeys);
    }

    void SetUp() override
    {
        MetronomeTest::SetUp();
        loopback.setTime(socketNanoseconds(timer.now));
        PDeviceSettings::setText(*metronome, PMidiDevice::kOutputDevice, kSocketClickSynth.device.c_str());
        PDeviceSettings::setText(*metronome, PMidiDevice::kOutputPort, kSocketClickSynth.port.c_str());
        transport->addListener(&PMidiSystem::instance());
    }

    void TearDown() override
    {
        // The listener is taken off before the base fixture is torn down, in the reverse order of
        // SetUp.
        transport->removeListener(&PMidiSystem::instance());
        MetronomeTest::TearDown();
        PMidiSystem::instance().reset();
    }

    // Declared before scope, which is constructed from it, so it is made first and destroyed last.
    Platform::Midi::LoopbackMidi loopback{0};
    Platform::Midi::ScopedBackend scope;
};

} // namespace

TEST_F(SocketTransportTest, AStopFlushesTheScheduledClicksAndEndsTheSoundingOne)
{
    metronome->activatePorts();
    idle();
    locateTo(0.0);
    play();
    run(0.6);
    const auto waiting = loopback.pending(kSocketClickSynth);
    ASSERT_GE(waiting.size(), 2u);
    ASSERT_EQ(waiting[0].bytes[0], 0x99);
    ASSERT_EQ(waiting[1].bytes[0], 0x89);
    EXPECT_EQ(waiting[1].dueNanoseconds - waiting[0].dueNanoseconds, socketNanoseconds(0.1));

    // The first click sounds; its note-off and the later clicks still wait.
    loopback.setTime(waiting[0].dueNanoseconds + socketNanoseconds(0.05));
    // Halfway into the 0.1 second click: the note-on was due, the note-off isn't for another 0.05
    // seconds.
    ASSERT_EQ(loopback.arrived(kSocketClickSynth).size(), 1u);
    idle();
    EXPECT_GT(value("midiOutActivity").getValue(), 0);

    device->stop();
    step();
    step();
    EXPECT_TRUE(loopback.pending(kSocketClickSynth).empty());
    const auto arrived = loopback.arrived(kSocketClickSynth);
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[1].bytes, (Bytes{0x89, uint8(kHigh), 0x40}));
    // The note-off arrives 0.05 seconds after the click began, not at the scheduled 0.1, so it
    // came from the stop.
    EXPECT_EQ(arrived[1].arrivalNanoseconds, waiting[0].dueNanoseconds + socketNanoseconds(0.05));
    metronome->deactivatePorts();
}

TEST_F(SocketTransportTest, InputRaisesTheInputLamp)
{
    class Receiver : public IMidiEventReceiver
    {
    public:
        int32 onMidiEvent(std::intptr_t, PMidiEvent*) override { return 1; }
    } receiver;
    auto* input = new PMidiInput(nullptr, "In", 0, &receiver, 0);
    ASSERT_TRUE(input->connect(PMidiSystem::instance().findSource("Keys", "Port 1")));
    idle();
    // Read after an idle pass, so the comparison starts from a refreshed value.
    const int32 before = value("midiInActivity").getValue();
    ASSERT_TRUE(loopback.inject(kSocketKeys, {0x90, 60, 100}, 0));
    ASSERT_TRUE(loopback.waitForInput());
    idle();
    EXPECT_GT(value("midiInActivity").getValue(), before);
    input->disconnectAll();
    input->release();
}
