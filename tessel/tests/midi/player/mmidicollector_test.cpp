// The MIDI collector gathers a track's MIDI over a range into one queue, as
// the player would make it, with note-offs, the track's channel and the parts'
// meta events.

#include "midi/channel/pmidichannel.h"
#include "midi/effects/builtin/trackparaeffect.h"
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/model/msmfevent.h"
#include "midi/player/mmidicollector.h"
#include "midi/pmidievent.h"
#include "midi/psmfevent.h"
#include "midi/tracks/mmiditrack.h"
#include "midi/tracks/mmiditrackevent.h"

#include "../model/midiparttesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace MidiPartTesting;

// A MIDI track of a test root with one part from 0 to 100 s.
struct CollectorTrack
{
    CollectorTrack()
    {
        // The root only borrows the tempo, which is a member of this fixture; the destructor
        // clears the pointer again.
        root->tempo = &tempo;
        track = MMidiTrackEvent::create(root.get());
        part = new MMidiPartEvent(u"Part", TTimeDomain());
        part->setLength(100.0);
        // This reference is the fixture's own, so part stays usable for the whole test. The
        // destructor gives it back.
        part->retain();
        insert(track->getChildNode(), part);
    }
    ~CollectorTrack()
    {
        part->releaseRef();
        track->releaseRef();
        root->tempo = nullptr;
    }
    // Returns the note already inserted in the part, so that a test can still mute it or change
    // its release velocity. Callers do not release it.
    MMidiNote* addNote(double start, double length, int32 pitch = 60, int32 velocity = 100)
    {
        MMidiNote* made = note(start, length, pitch, velocity);
        insert(part->getChildNode(), made);
        return made;
    }
    void addMeta(double start, uint8 type, std::vector<uint8> bytes, int32 value = 0)
    {
        // The vector ends with this call, so the event must hold its own copy of the bytes by
        // then. An empty vector is passed as null with size 0.
        auto* made = new MSmfEvent(type, bytes.empty() ? nullptr : bytes.data(), int32(bytes.size()), value);
        made->setStart(start);
        insert(part->getChildNode(), made);
    }
    bool collect(MMidiCollector& collector, double start, double length)
    {
        return collector.collect(root.get(), track, start, length);
    }

    // Declared before root, so it is destroyed after it, and root's pointer to it cannot outlive
    // the object during teardown.
    FixedTempo tempo{120.0};
    Held<PartTestRoot> root{new PartTestRoot};
    MMidiTrackEvent* track = nullptr;
    MMidiPartEvent* part = nullptr;
};

// A line per queued event: time, status (or "meta <type>"), data.
std::vector<std::string> collectorLines(const MMidiCollector& collector)
{
    std::vector<std::string> lines;
    // Follows the queue's own links from the first event, so the lines show the order in which the
    // events are queued, ties included.
    for (PEvent* each = collector.getQueue().first(); each; each = static_cast<PEvent*>(each->getNext()))
    {
        // The %g format keeps six significant digits, so a sum such as 0.5 + 0.2 prints as 0.7 and
        // tiny rounding remainders do not upset the text comparison.
        char text[96];
        if (each->isA("PSmfEvent"))
        {
            auto* meta = static_cast<PSmfEvent*>(each);
            std::snprintf(text, sizeof text, "%g meta %02X len %d value %d", each->getTime(), meta->getType(),
                          meta->getDataLength(), meta->getValue());
        }
        else
        {
            auto* midi = static_cast<PMidiEvent*>(each);
            std::snprintf(text, sizeof text, "%g %02X %d %d", each->getTime(), midi->getStatusByte(),
                          midi->getData1(), midi->getData2());
        }
        lines.emplace_back(text);
    }
    return lines;
}

TEST(MidiCollector, ARangeOf0And0CollectsTheWholeTrackFromTime0)
{
    CollectorTrack fixture;
    fixture.addNote(0.0, 1.0, 60, 90);
    fixture.addNote(99.0, 0.5, 62, 80);
    MMidiCollector collector;
    // A range leaves out an event exactly at its start. The note at 0.0 is still found because 0
    // and 0 stand for a range that begins long before time 0.
    EXPECT_TRUE(fixture.collect(collector, 0.0, 0.0));
    // The 64 in the note-offs is the release velocity of a note for which none was set.
    EXPECT_EQ(collectorLines(collector),
              (std::vector<std::string>{"0 90 60 90", "1 80 60 64", "99 90 62 80", "99.5 80 62 64"}));
}

TEST(MidiCollector, TheRangeExcludesAnEventAtItsStartAndIncludesOneAtItsEnd)
{
    CollectorTrack fixture;
    fixture.addNote(10.0, 0.1, 60);
    fixture.addNote(12.0, 0.1, 61);
    fixture.addNote(15.0, 0.1, 62);
    fixture.addNote(15.5, 0.1, 63);
    MMidiCollector collector;
    // The second number is a length, not an end time: 10.0 and 5.0 cover the time up to 15.0.
    fixture.collect(collector, 10.0, 5.0);
    const std::vector<std::string> lines = collectorLines(collector);
    // Two notes with their note-offs. The last note-off falls at 15.1, past the end of the range,
    // and is queued all the same, so no note is left sounding.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "12 90 61 100");
    EXPECT_EQ(lines[2], "15 90 62 100");
}

TEST(MidiCollector, ANoteBecomesANoteOnOnTheTracksChannelAndANoteOffWithItsReleaseVelocity)
{
    CollectorTrack fixture;
    // Channels count from 0 here and fill the low half of the status byte: 2 gives 0x92 for the
    // note-on and 0x82 for the note-off.
    fixture.track->setMidiChannel(2);
    MMidiNote* made = fixture.addNote(2.0, 1.5, 64, 100);
    made->setData3(33);
    MMidiCollector collector;
    fixture.collect(collector, 0.0, 0.0);
    PEvent* first = collector.getQueue().first();
    ASSERT_TRUE(first && first->isA("PMidiEvent"));
    auto* on = static_cast<PMidiEvent*>(first);
    EXPECT_EQ(on->getStatusByte(), 0x92);
    // The note-on keeps its length even though a separate note-off follows at 2.0 + 1.5 = 3.5.
    EXPECT_DOUBLE_EQ(on->getLength(), 1.5);
    auto* off = static_cast<PMidiEvent*>(on->getNext());
    ASSERT_TRUE(off);
    EXPECT_EQ(off->getStatusByte(), 0x82);
    EXPECT_DOUBLE_EQ(off->getTime(), 3.5);
    EXPECT_EQ(off->getData1(), 64);
    EXPECT_EQ(off->getData2(), 33);
    EXPECT_EQ(off->getNext(), nullptr);
}

TEST(MidiCollector, MetaEventsOtherThanTempoAndSignatureAreCollectedAsEngineMetaEvents)
{
    CollectorTrack fixture;
    // The tempo event 0x51 and the time signature 0x58 must both be missing from the result, while
    // the end-of-track event 0x2F at 5.0 stays.
    fixture.addMeta(1.0, 0x51, {0x07, 0xA1, 0x20});
    fixture.addMeta(1.0, 0x58, {4, 2, 24, 8});
    // The value 7 comes out as 0, because this event has bytes to carry. The event at 4.0 has none
    // and keeps its value 5.
    fixture.addMeta(2.0, 0x01, {'H', 'i'}, 7);
    // A channel prefix keeps its stored byte; without one its value stands.
    fixture.addMeta(3.0, 0x20, {9}, 0);
    fixture.addMeta(4.0, 0x00, {}, 5);
    fixture.addMeta(5.0, 0x2F, {}, 0);
    MMidiCollector collector;
    fixture.collect(collector, 0.0, 0.0);
    EXPECT_EQ(collectorLines(collector),
              (std::vector<std::string>{"2 meta 01 len 2 value 0", "3 meta 20 len 1 value 0", "4 meta 00 len 0 value 5",
                                        "5 meta 2F len 0 value 0"}));
    // The flag must be clear on the meta events, as it marks MIDI events in the same queue.
    for (PEvent* each = collector.getQueue().first(); each; each = static_cast<PEvent*>(each->getNext()))
        EXPECT_FALSE(each->getFlags() & PEvent::kMidiEvent);
    auto* text = static_cast<PSmfEvent*>(collector.getQueue().first());
    ASSERT_TRUE(text->getData());
    // The two letters were given without a closing zero, so the length has to be passed.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text->getData()), 2), "Hi");
}

TEST(MidiCollector, MutedEventsAreLeftOut)
{
    CollectorTrack fixture;
    // Muting removes the note as a whole: neither its note-on at 1.0 nor a stray note-off at 1.5
    // may appear.
    fixture.addNote(1.0, 0.5, 60)->setMuted(true);
    fixture.addNote(2.0, 0.5, 61);
    MMidiCollector collector;
    fixture.collect(collector, 0.0, 0.0);
    EXPECT_EQ(collectorLines(collector), (std::vector<std::string>{"2 90 61 100", "2.5 80 61 64"}));
}

TEST(MidiCollector, RemovingMidiEventsLeavesOnlyTheMetaEvents)
{
    CollectorTrack fixture;
    fixture.addNote(1.0, 0.5, 60);
    // At 1.2 the marker lies between the note-on at 1.0 and its note-off at 1.5, so the removal
    // has to take events from both sides of it and keep the links intact.
    fixture.addMeta(1.2, 0x06, {'A'});
    fixture.addNote(2.0, 0.5, 61);
    MMidiCollector collector;
    fixture.collect(collector, 0.0, 0.0);
    collector.removeMidiEvents();
    EXPECT_EQ(collectorLines(collector), (std::vector<std::string>{"1.2 meta 06 len 1 value 0"}));
    collector.clear();
    EXPECT_EQ(collector.getQueue().first(), nullptr);
}

TEST(MidiCollector, MergingKeepsTheReceivingQueuesEventsFirstAtEqualTimesAndEmptiesTheOther)
{
    CollectorTrack one;
    one.addNote(1.0, 1.0, 60);
    CollectorTrack two;
    two.addNote(1.0, 1.0, 70);
    // Added last but earliest in time, this note must come first after the merge, ahead of what
    // the receiving queue already holds.
    two.addNote(0.5, 0.2, 71);
    MMidiCollector receiving;
    MMidiCollector giving;
    one.collect(receiving, 0.0, 0.0);
    two.collect(giving, 0.0, 0.0);
    receiving.takeEventsFrom(giving);
    EXPECT_EQ(giving.getQueue().first(), nullptr);
    // The ties are at 1 and at 2: pitch 60 from the receiving queue precedes 70 both as note-on
    // and as note-off.
    EXPECT_EQ(collectorLines(receiving),
              (std::vector<std::string>{"0.5 90 71 100", "0.7 80 71 64", "1 90 60 100", "1 90 70 100", "2 80 60 64",
                                        "2 80 70 64"}));
    // A copy holds copies of its own.
    MMidiCollector copy(receiving);
    EXPECT_EQ(collectorLines(copy), collectorLines(receiving));
    // Equal lines alone would also fit a shared list; different first pointers show that the copy
    // has events of its own.
    EXPECT_NE(copy.getQueue().first(), receiving.getQueue().first());
}

TEST(MidiCollector, CollectingAddsNoSecondTransposeShiftToThePartsTransposition)
{
    CollectorTrack fixture;
    fixture.part->setTransposeValue(5);
    fixture.addNote(1.0, 0.5, 60);
    MMidiCollector collector;
    fixture.collect(collector, 0.0, 0.0);
    ASSERT_TRUE(collector.getQueue().first());
    // The part's shift of 5 counts once: 60 becomes 65, and a second shift would give 70.
    EXPECT_EQ(static_cast<PMidiEvent*>(collector.getQueue().first())->getData1(), 65);
}

TEST(MidiCollector, TheTracksParameterEffectTransposesAndDelaysInSeconds)
{
    CollectorTrack fixture;
    fixture.addNote(2.0, 1.0, 60);
    PMidiChannel* channel = fixture.track->getMidiTrack()->getMidiChannelObject();
    ASSERT_NE(channel, nullptr);
    // Its chain, with the built-in effect in insert 0.
    channel->update();
    IMidiSlotEffect* effect = channel->getTrackParaEffect();
    ASSERT_NE(effect, nullptr);
    effect->getEffectDevice()->getParameterByTag(TrackParaEffect::kTranspose)->setValue(12);
    // Both parameters take plain units, semitones and milliseconds: 12 raises 60 to 72, and 40
    // moves 2.0 to 2.04. The note-off is shifted and transposed in the same way, so it still
    // matches its note-on.
    effect->getEffectDevice()->getParameterByTag(TrackParaEffect::kDelay)->setValue(40);
    MMidiCollector collector;
    fixture.collect(collector, 0.0, 0.0);
    const std::vector<std::string> lines = collectorLines(collector);
    // The delay moves the note by 40 ms and keeps its length.
    EXPECT_EQ(lines, (std::vector<std::string>{"2.04 90 72 100", "3.04 80 72 64"}));
}

TEST(MidiCollector, TheCollectionRangeSpansAYearEachWayForZeros)
{
    const MPlayRange all = MMidiCollector::collectionRange(0.0, 0.0);
    // A year here is 365 x 24 x 60 x 60 = 31536000 seconds, applied in both directions.
    EXPECT_EQ(all.start, -31536000.0);
    EXPECT_EQ(all.end, 31536000.0);
    // With a length given, the start is kept as it is and the end is start plus length, 10.0 + 5.0
    // = 15.0.
    const MPlayRange some = MMidiCollector::collectionRange(10.0, 5.0);
    EXPECT_EQ(some.start, 10.0);
    EXPECT_EQ(some.end, 15.0);
    EXPECT_EQ(some.mode, 0);
    EXPECT_EQ(some.offset, 0.0);
}

} // namespace
