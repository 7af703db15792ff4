/*
 * Plays notes through MMidiTrack's audition, scrub and controller chase and checks the raw MIDI
 * that arrives at a capturing input. A rig wires one track to its own capture and nests three play
 * contexts (root, track, part), the last two of which are passed to the calls under test. The last
 * auditioned note is static state shared by all tracks, so the cases use a fixture that clears it,
 * and a case with two rigs sees one rig's note affect the other. Only the timed case needs a
 * transport, which it steps by hand.
 */
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"
#include "model/contexts/mcontext.h"
#include "transport/transport/tgtransport.h"

#include "../channel/midichanneltestsupport.h"
#include "../model/midiparttesting.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace
{

// A MIDI track event in a test root with one part; what leaves the track's
// output is captured.
struct MidiAuditionRig
{
    MidiAuditionRig()
    {
        event = MMidiTrackEvent::create(tree.root);
        event->retain();
        MidiPartTesting::insert(tree.top, event);
        track = event->getMidiTrack();
        // With -1 the notes keep their own channel: a note added on channel 1 leaves the track
        // with status 0x91.
        track->setMidiChannel(-1);
        track->setOutput(synth->input);
        part = new MMidiPartEvent(u"Part", TTimeDomain());
        part->setLength(10.0);
        part->retain();
        MidiPartTesting::insert(event->getChildNode(), part);
        root = new MPlayContext(tree.root);
        inTrack = new MPlayContext(*root, event);
        inPart = new MPlayContext(*inTrack, part);
    }
    ~MidiAuditionRig()
    {
        // The contexts go innermost first, the reverse of how they were built. The track then lets
        // go of the capture's input before the capture is released, and the part and event go
        // last.
        inPart->releaseRef();
        inTrack->releaseRef();
        root->releaseRef();
        track->setOutput(nullptr);
        synth->release();
        part->releaseRef();
        event->releaseRef();
    }
    // The note goes straight into the part's child node, and the caller gets a plain pointer that
    // it must not release. A velocity of 0 makes the note act as a note-off.
    MMidiNote* addNote(uint8 pitch, uint8 velocity, double start, double length, int32 midiChannel = 0)
    {
        auto* made = new MMidiNote(pitch, velocity);
        made->setStart(start);
        made->setLength(length);
        made->setChannel(midiChannel);
        MidiPartTesting::insert(part->getChildNode(), made);
        return made;
    }
    struct Got
    {
        uint8 status, data1, data2;
        double time;
    };
    // Copies bytes and times out under the capture's lock, so the result stays valid when more
    // events arrive. Nothing is cleared: a later call returns the earlier events again, followed
    // by the new ones.
    std::vector<Got> got()
    {
        synth->count();
        std::lock_guard<std::mutex> guard(synth->lock);
        std::vector<Got> result;
        for (PMidiEvent* each : synth->events)
            result.push_back({each->getStatusByte(), each->getData1(), each->getData2(), each->getTime()});
        return result;
    }

    MidiPartTesting::PartTree tree;
    MMidiTrackEvent* event = nullptr;
    MMidiTrack* track = nullptr;
    MidiChannelTest::Capture* synth = new MidiChannelTest::Capture;
    MMidiPartEvent* part = nullptr;
    MPlayContext* root = nullptr;
    MPlayContext* inTrack = nullptr;
    MPlayContext* inPart = nullptr;
};

// An offline transport whose running time the test sets.
struct MidiAuditionTransport
{
    // The registrars run before the transport is made, and the idle lock is set first too. In the
    // offline state time moves only when a case calls advanceOffline.
    MidiAuditionTransport()
    {
        FHostClasses::runRegistrars();
        TGTransport::setIdleLock(&idle);
        transport = new TGTransport;
        transport->setTransportState(TGTransport::kOffline);
    }
    ~MidiAuditionTransport()
    {
        transport->stop();
        transport->releaseRef();
        // The idle lock is set statically and points into this object, so it is cleared before the
        // member it points to is destroyed.
        TGTransport::setIdleLock(nullptr);
    }
    FLock idle;
    TGTransport* transport;
};

// The last auditioned note outlives every track: each case starts without
// the one an earlier case (or an earlier repeat of itself) left.
class MidiTrackAudition : public testing::Test
{
protected:
    void SetUp() override { MMidiTrack::forgetLastAuditionedForTesting(); }
    void TearDown() override { MMidiTrack::forgetLastAuditionedForTesting(); }
};

TEST_F(MidiTrackAudition, TheSameNoteTwiceAtOnceSendsOneNoteOn)
{
    MidiAuditionRig rig;
    MMidiNote* note = rig.addNote(60, 100, 1.0, 0.5);
    EXPECT_TRUE(rig.track->auditionEvent(note, rig.inPart, false));
    // The return value alone would not show that the repeat stayed silent; the capture's size of
    // one does.
    EXPECT_FALSE(rig.track->auditionEvent(note, rig.inPart, false));
    const auto got = rig.got();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].status, 0x90);
    EXPECT_EQ(got[0].data1, 60);
}

TEST_F(MidiTrackAudition, ThePitchJustAuditionedWaitsForItsNoteOff)
{
    MidiAuditionRig rig;
    MMidiNote* first = rig.addNote(62, 100, 1.0, 0.5, 0);
    // Same pitch on another channel: no repeat, but the same key.
    MMidiNote* second = rig.addNote(62, 100, 2.0, 0.5, 1);
    MMidiNote* other = rig.addNote(64, 100, 3.0, 0.5, 1);
    EXPECT_TRUE(rig.track->auditionEvent(first, rig.inPart, false));
    EXPECT_TRUE(rig.track->auditionEvent(second, rig.inPart, false));
    EXPECT_TRUE(rig.track->auditionEvent(other, rig.inPart, false));
    const auto got = rig.got();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_DOUBLE_EQ(got[0].time, 0.0);
    // The second note shares pitch 62 with the one just auditioned and is put 0.01 later. The
    // third has pitch 64, differs from the last one, and goes at 0.0.
    EXPECT_DOUBLE_EQ(got[1].time, 0.01);
    EXPECT_DOUBLE_EQ(got[2].time, 0.0);
    EXPECT_EQ(got[1].status, 0x91);
}

TEST_F(MidiTrackAudition, ANoteOfThePitchAnotherTrackJustAuditionedWaitsForItsNoteOff)
{
    // Two tracks may play into one instrument: the note the first left
    // sounding is shared, so the second track's note of its pitch goes after
    // that note's note-off, and a note of another pitch goes at once.
    MidiAuditionRig first;
    MidiAuditionRig second;
    MMidiNote* played = first.addNote(67, 100, 1.0, 0.5, 0);
    MMidiNote* samePitch = second.addNote(67, 100, 2.0, 0.5, 2);
    MMidiNote* otherPitch = second.addNote(69, 100, 3.0, 0.5, 2);
    EXPECT_TRUE(first.track->auditionEvent(played, first.inPart, false));
    EXPECT_TRUE(second.track->auditionEvent(samePitch, second.inPart, false));
    EXPECT_TRUE(second.track->auditionEvent(otherPitch, second.inPart, false));
    const auto heard = second.got();
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].data1, 67);
    // Each rig has its own capture, yet the delay still applies: the wait depends on the pitch
    // last auditioned, not on the track or the input it went to.
    EXPECT_DOUBLE_EQ(heard[0].time, MMidiTrack::kAuditionDelay);
    EXPECT_EQ(heard[1].data1, 69);
    EXPECT_DOUBLE_EQ(heard[1].time, 0.0);
    // The same note on the same channel from the other track is a repeat.
    MMidiNote* again = first.addNote(69, 100, 4.0, 0.5, 2);
    // This is a different note object with a different start, so a repeat is recognised by pitch
    // and channel (69 on channel 2), not by identity.
    EXPECT_FALSE(first.track->auditionEvent(again, first.inPart, false));
    EXPECT_EQ(first.got().size(), 1u);
}

TEST_F(MidiTrackAudition, AShortNoteSoundsUntilIdleStopsItASecondLater)
{
    MidiAuditionTransport offline;
    MidiAuditionRig rig;
    MMidiNote* on = rig.addNote(65, 100, 1.0, 0.5);
    MMidiNote* off = rig.addNote(65, 0, 1.05, 0.0);
    offline.transport->start();
    offline.transport->advanceOffline(0.5);
    EXPECT_TRUE(rig.track->auditionEvent(on, rig.inPart, false));
    // The times are absolute. The note starts at 0.5 and its velocity-0 partner comes at 0.55, but
    // that neither sends anything nor ends the preview.
    offline.transport->advanceOffline(0.55);
    EXPECT_FALSE(rig.track->auditionEvent(off, rig.inPart, false));
    EXPECT_TRUE(rig.track->isPreviewOn());
    FMessage idle("Idle");
    offline.transport->advanceOffline(1.05);
    // The stop comes through the track's idle notification, sent by hand here. At 1.05 the note
    // has sounded for 0.55 seconds and goes on; at 1.65 it has sounded for 1.15 and is stopped.
    rig.track->notify(idle);
    EXPECT_EQ(rig.got().size(), 1u) << "still sounding after half a second";
    offline.transport->advanceOffline(1.65);
    rig.track->notify(idle);
    const auto got = rig.got();
    ASSERT_EQ(got.size(), 2u);
    // The note-off is sent as a note-on with velocity 0, hence status 0x90 with a zero second data
    // byte.
    EXPECT_EQ(got[1].status, 0x90);
    EXPECT_EQ(got[1].data1, 65);
    EXPECT_EQ(got[1].data2, 0);
    EXPECT_FALSE(rig.track->isPreviewOn());
}

TEST_F(MidiTrackAudition, ScrubbingPlaysAtTheSpeedOfTheDrag)
{
    MidiAuditionRig rig;
    rig.addNote(60, 100, 3.0, 1.0);
    rig.addNote(61, 100, 1.5, 1.0); // before the range
    rig.addNote(62, 100, 5.0, 1.0); // at its end
    // A note's time is its distance from the range's start divided by the speed, plus 0.2: (3.0 -
    // 2.0) / 2.0 + 0.2 = 0.7. The note at 1.5 lasts until 2.5, inside the range, but is left out
    // because only a note's start counts; the range's end is exclusive.
    EXPECT_TRUE(rig.track->scrubPart(rig.inTrack, rig.part, 2.0, 5.0, true, 2.0, false));
    const auto got = rig.got();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data1, 60);
    EXPECT_NEAR(got[0].time, 0.5 + 0.2, 1e-9);
    EXPECT_FALSE(rig.track->scrubPart(rig.inTrack, rig.part, 20.0, 25.0, true, 2.0, false));
}

TEST_F(MidiTrackAudition, TheChaseUsesOnlyPartsThatEndBeforeThePosition)
{
    MidiAuditionRig rig;
    rig.part->setLength(2.0);
    rig.part->getChildNode();
    auto* early = MidiPartTesting::controller(0.5, 0, 7, 90);
    MidiPartTesting::insert(rig.part->getChildNode(), early);
    rig.part->updateControllerSnapshot();
    auto* later = new MMidiPartEvent(u"Later", TTimeDomain());
    later->setStart(2.0);
    later->setLength(6.0);
    MidiPartTesting::insert(later->getChildNode(), MidiPartTesting::controller(0.5, 0, 7, 30));
    later->updateControllerSnapshot();
    MidiPartTesting::insert(rig.event->getChildNode(), later);
    // The first part covers 0 to 2 and the later one 2 to 8. At 4.0 only the first has ended,
    // giving 90; at 9.0 both have, and the later value 30 wins.
    rig.track->chaseControllers(4.0, rig.inTrack);
    EXPECT_EQ(rig.track->getChannelStates().getValue(7, 0xB0, 0), 90);
    rig.track->chaseControllers(9.0, rig.inTrack);
    EXPECT_EQ(rig.track->getChannelStates().getValue(7, 0xB0, 0), 30);
    rig.track->chaseControllers(1.0, rig.inTrack);
    // At 1.0 neither part has ended, and -1 stands for no value. The 30 from the chase before is
    // gone, so a chase starts afresh and does not build on the last one.
    EXPECT_EQ(rig.track->getChannelStates().getValue(7, 0xB0, 0), -1);
}

} // namespace
