// A MIDI track's stop ends what still sounds and nothing that ended: notes
// that carry their length, as the player sends them, go through the track's
// channel on a transport driven by hand, to a capture or to a loopback synth
// whose sockets follow the transport as in the program.

#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"
#include "midi/tracks/mmiditrack.h"
#include "platform/midi/loopbackmidi.h"
#include "tessel/tests/transport/transportfixture.h"

#include "../channel/midichanneltestsupport.h"
#include "../miditesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

namespace
{

std::int64_t trackStopNanoseconds(double seconds)
{
    return std::llround(seconds * 1e9);
}

bool trackStopIsNoteOff(uint8 status, uint8 velocity)
{
    return (status & 0xF0) == 0x80 || ((status & 0xF0) == 0x90 && velocity == 0);
}

class MidiTrackStopTest : public TransportTesting::ManualTransportTest
{
protected:
    MidiTrackStopTest() : scope(loopback) { loopback.addDestination(MidiTesting::kSynth); }

    void SetUp() override
    {
        TransportTesting::ManualTransportTest::SetUp();
        loopback.setTime(trackStopNanoseconds(timer.now));
        transport->addListener(&PMidiSystem::instance());
        track = new MMidiTrack(nullptr, PConnectionInfo());
        // The sent slices leave at once, not at the channel's slice.
        track->getMidiChannelObject()->setInsert(0, nullptr);
        locateTo(0.0);
        play();
        track->start();
    }

    void TearDown() override
    {
        track->setOutput(nullptr);
        track->release();
        transport->removeListener(&PMidiSystem::instance());
        TransportTesting::ManualTransportTest::TearDown();
        // The system ports go before the backend whose handles they hold.
        PMidiSystem::instance().reset();
    }

    // A note-on at running time `start` as the player queues a note: with its
    // length, or open (length 0) for a note-off of its own to end.
    void queue(uint8 status, uint8 pitch, double start, double length)
    {
        auto* event = new PMidiEvent(status, pitch, status == 0x90 ? 100 : 0);
        event->setTime(start);
        event->setLength(length);
        EXPECT_TRUE(track->queueEvent(event));
        event->releaseRef();
    }

    // Ticks of 0.02 s up to that running time, the loopback's clock with the
    // transport's, so that what is due has arrived.
    void playUntil(double running)
    {
        while (transport->getCursorTime() < running)
        {
            tick(0.02);
            loopback.setTime(trackStopNanoseconds(timer.now));
        }
    }

    // The stop as the program carries it out: the transport stops, the
    // sockets it tells drop what waits, and the player stops the track.
    void stop()
    {
        transport->stop();
        tick();
        track->onTransportStop();
        EXPECT_TRUE(PMidiOutput::waitForPosted());
    }

    int loopbackNoteOffs(uint8 pitch)
    {
        int count = 0;
        for (const auto& message : loopback.arrived(MidiTesting::kSynth))
            if (message.bytes.size() == 3 && message.bytes[1] == pitch &&
                trackStopIsNoteOff(message.bytes[0], message.bytes[2]))
                ++count;
        return count;
    }

    MidiTesting::MergedInputHeldOff mergedHeldOff;
    Platform::Midi::LoopbackMidi loopback{0};
    Platform::Midi::ScopedBackend scope;
    MMidiTrack* track = nullptr;
};

} // namespace

TEST_F(MidiTrackStopTest, AShortNotePlayedToItsEndGetsOneNoteOffAtTheSynth)
{
    track->setOutput(PMidiSystem::instance().findPort(PPortID("O|Synth|In")));
    queue(0x90, 60, 0.1, 0.05);
    // Another pitch still sounds when the transport stops.
    queue(0x90, 64, 0.1, 10.0);
    track->sendSlice(MMidiPlaySlice{0.0, 0.5});
    ASSERT_TRUE(PMidiOutput::waitForPosted());
    playUntil(0.5);
    ASSERT_EQ(loopbackNoteOffs(60), 1) << "the note ends with the note-off its length made";
    ASSERT_EQ(loopbackNoteOffs(64), 0);

    stop();
    EXPECT_EQ(loopbackNoteOffs(60), 1) << "a note that ended before the stop got a second note-off";
    EXPECT_GE(loopbackNoteOffs(64), 1) << "the stop left a sounding note hanging";
    EXPECT_TRUE(loopback.pending(MidiTesting::kSynth).empty());
}

// The note-offs the track itself sends at a stop, with the transport at
// running time 0.5: one for each note that still sounds there, none for one
// that ended, whether its length or a note-off of its own ended it.
TEST_F(MidiTrackStopTest, TheTrackEndsExactlyTheNotesThatStillSound)
{
    struct Sent
    {
        uint8 status;
        uint8 pitch;
        double start;
        double length;
    };
    struct Case
    {
        const char* name;
        std::vector<Sent> sent;
        std::vector<uint8> endedByTheStop;
    };
    const Case cases[] = {
        {"a note that ended", {{0x90, 60, 0.1, 0.05}}, {}},
        {"one pitch twice, both ended", {{0x90, 60, 0.1, 0.05}, {0x90, 60, 0.2, 0.05}}, {}},
        {"a note that sounds", {{0x90, 64, 0.1, 10.0}}, {64}},
        {"an ended note before a sounding one of its pitch",
         {{0x90, 60, 0.1, 0.05}, {0x90, 60, 0.3, 1.0}},
         {60}},
        {"an open note", {{0x90, 67, 0.1, 0.0}}, {67}},
        {"an open note and its note-off", {{0x90, 67, 0.1, 0.0}, {0x80, 67, 0.2, 0.0}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* capture = new MidiChannelTest::Capture;
        track->setOutput(capture->input);
        for (const Sent& each : c.sent)
            queue(each.status, each.pitch, each.start, each.length);
        track->sendSlice(MMidiPlaySlice{0.0, 0.5});
        playUntil(0.5);
        const size_t played = capture->count();
        ASSERT_EQ(played, c.sent.size());

        track->onTransportStop();
        std::vector<uint8> ended;
        capture->count();
        {
            std::lock_guard<std::mutex> guard(capture->lock);
            for (size_t i = played; i < capture->events.size(); ++i)
            {
                const PMidiEvent* event = capture->events[i];
                if (trackStopIsNoteOff(event->getStatusByte(), event->getData2()))
                    ended.push_back(event->getData1());
            }
        }
        EXPECT_EQ(ended, c.endedByTheStop);
        track->setOutput(nullptr);
        capture->release();
        // The next case plays from a running transport again.
        track->start();
    }
}
