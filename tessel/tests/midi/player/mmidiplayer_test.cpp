/*
 * Checks the player's building blocks without a transport or an output: turning one note into an
 * engine event, turning project slices into play slices, the look-ahead, and the chase of notes
 * already begun. The fixture puts a part into a small project tree and asks a local player for the
 * event a note would become. What the part and the setup change, such as velocity, pitch, length
 * and mute, is then read straight from that event, which the test must release.
 */
#include "midi/model/mmidievent.h"
#include "midi/model/mmidipartevent.h"
#include "midi/player/mmidiplayer.h"
#include "midi/pmidievent.h"
#include "midi/setup/pmidisetup.h"
#include "model/contexts/mcontext.h"

#include "../channel/midichanneltestsupport.h"
#include "../model/midiparttesting.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace MidiPartTesting;

// A part in a track of a test root, with one note.
struct MidiPlayerPart
{
    // The part gets a default time domain and the times below come out unchanged, so a note placed
    // at 1.0 is expected at 1.0 s.
    MidiPlayerPart()
    {
        tree.root->tempo = &tempo;
        part = new MMidiPartEvent(u"Part", TTimeDomain());
        part->setLength(100.0);
        // The lane takes a reference; the fixture keeps its own.
        part->retain();
        insert(tree.lane, part);
    }
    // Gives back only the fixture's reference; the tree, destroyed afterwards, still has its own.
    // The tempo is detached first, being a plain member the root merely points to.
    ~MidiPlayerPart()
    {
        part->releaseRef();
        tree.root->tempo = nullptr;
    }
    MMidiNote* addNote(uint8 pitch, uint8 velocity, double start, double length)
    {
        auto* made = new MMidiNote(pitch, velocity);
        made->setStart(start);
        made->setLength(length);
        insert(part->getChildNode(), made);
        return made;
    }
    // The engine event the player makes of the event.
    PMidiEvent* play(MMidiPlayer& player, MEvent* event)
    {
        MPlayContext root(tree.root);
        MPlayContext track(root, tree.track);
        MPlayContext inPart(track, part);
        return static_cast<PMidiEvent*>(player.createItem(inPart, event));
    }

    // Stands before the tree so that it is destroyed after it.
    FixedTempo tempo{120.0};
    PartTree tree;
    MMidiPartEvent* part;
};

TEST(MidiPlayer, VelocityShiftClampsAndLeavesVelocity0)
{
    struct Case
    {
        uint8 velocity;
        int16 shift;
        int32 expected;
    };
    // 100 + 40 stops at 127 and 20 - 50 at 0. Velocity 0 stays 0 despite a shift of 30, because in
    // MIDI such a note-on means note-off and must not begin to sound.
    const Case cases[] = {{100, 40, 127}, {20, -50, 0}, {0, 30, 0}, {64, 10, 74}};
    MMidiPlayer player;
    for (const Case& each : cases)
    {
        MidiPlayerPart fixture;
        fixture.part->setVelocityValue(each.shift);
        PMidiEvent* made = fixture.play(player, fixture.addNote(60, each.velocity, 1.0, 0.5));
        ASSERT_TRUE(made);
        EXPECT_EQ(made->getData2(), each.expected) << int(each.velocity) << " " << each.shift;
        made->releaseRef();
    }
}

TEST(MidiPlayer, TranspositionWrapsModulo128)
{
    MMidiPlayer player;
    MidiPlayerPart fixture;
    fixture.part->setTransposeValue(12);
    PMidiEvent* made = fixture.play(player, fixture.addNote(120, 90, 1.0, 0.5));
    ASSERT_TRUE(made);
    // 120 + 12 = 132, and 132 - 128 = 4: the pitch wraps instead of stopping at 127.
    EXPECT_EQ(made->getData1(), 4);
    EXPECT_DOUBLE_EQ(made->getTime(), 1.0);
    EXPECT_DOUBLE_EQ(made->getLength(), 0.5);
    made->releaseRef();
}

TEST(MidiPlayer, LengthCorrectionShortensOnlyLongNotes)
{
    PMidiSetup* setup = PMidiSetup::instance();
    const int32 before = setup->getLengthCorrection();
    setup->setLengthCorrection(-2);
    MMidiPlayer player;
    MidiPlayerPart fixture;
    // At 120 BPM two ticks of 480 per quarter last 1/480 s.
    const double shift = 2.0 / 480.0 * 0.5;
    PMidiEvent* shortNote = fixture.play(player, fixture.addNote(60, 90, 1.0, 1.5 * shift));
    PMidiEvent* longNote = fixture.play(player, fixture.addNote(62, 90, 2.0, 0.5));
    // Put back before the first ASSERT, so a failure cannot leave the correction set for later
    // tests.
    setup->setLengthCorrection(before);
    ASSERT_TRUE(shortNote && longNote);
    EXPECT_NEAR(shortNote->getLength(), 1.5 * shift, 1e-9);
    EXPECT_NEAR(longNote->getLength(), 0.5 - shift, 1e-9);
    shortNote->releaseRef();
    longNote->releaseRef();
}

TEST(MidiPlayer, AMutedEventPlaysNothing)
{
    MMidiPlayer player;
    MidiPlayerPart fixture;
    MMidiNote* note = fixture.addNote(60, 90, 1.0, 0.5);
    note->setMuted(true);
    EXPECT_EQ(fixture.play(player, note), nullptr);
}

TEST(MidiPlayer, PlaySlicesSkipSilentOnesAndJumpOnlyAwayFromTheLastEnd)
{
    MMidiPlayer player;
    TProjectSlices project;
    project.add(TProjectSlice(0.0, 1.0, 0.0));
    TProjectSlice past(1.0, 2.0, 0.0);
    past.flags = TProjectSlice::kPastStop;
    project.add(past);
    // Flagged as a loop start, but it starts where the last slice ended.
    TProjectSlice continuing(1.0, 1.5, 0.0);
    continuing.flags = TProjectSlice::kStartsLoop;
    project.add(continuing);
    TProjectSlice jump(0.0, 0.5, 1.5);
    jump.flags = TProjectSlice::kStartsLoop | TProjectSlice::kEndsLoop;
    project.add(jump);
    std::vector<MMidiPlaySlice> slices;
    player.makePlaySlices(project, 0, slices);
    ASSERT_EQ(slices.size(), 3u);
    // The skipped slice must not move the remembered end. It stays at 1.0, where the next slice
    // starts, so that one is no jump; the last starts at 0.0 after an end of 1.5 and is one.
    EXPECT_EQ(slices[0].flags, 0u);
    EXPECT_EQ(slices[1].flags, 0u);
    EXPECT_EQ(slices[2].flags, MMidiPlaySlice::kJump | MMidiPlaySlice::kEndsAtLoopEnd);
    EXPECT_DOUBLE_EQ(slices[2].offset, 1.5);
    for (const MMidiPlaySlice& each : slices)
        EXPECT_EQ(each.cutTime, 432000.0);
    EXPECT_DOUBLE_EQ(player.getLastSliceEnd(), 0.5);

    // A chase pass leaves the jump bookkeeping alone.
    std::vector<MMidiPlaySlice> chase;
    player.makePlaySlices(project, 1, chase);
    // The same slice carried kJump in the first pass; with 1 as the second argument only the
    // loop-end flag remains.
    EXPECT_EQ(chase[2].flags, MMidiPlaySlice::kEndsAtLoopEnd);
    EXPECT_DOUBLE_EQ(player.getLastSliceEnd(), 0.5);
}

TEST(MidiPlayer, LookAheadIsTheListenersLatencyAndSixTenths)
{
    MMidiPlayer player;
    // Nothing is registered with this local player, so no listener's latency is added and 0.6 s
    // remains, twice the interval.
    EXPECT_DOUBLE_EQ(player.interval(), 0.3);
    EXPECT_NEAR(player.lookahead(), 0.6, 1e-12);
}

TEST(MidiPlayer, AChaseRestartsASoundingNoteAndDropsOneThatEnded)
{
    auto noteAt = [](double start, double length)
    {
        auto* event = new PMidiEvent(0x90, 60, 90);
        event->setTime(start);
        event->setLength(length);
        return event;
    };
    PMidiEvent* sounding = noteAt(1.0, 2.0);
    EXPECT_TRUE(MMidiPlayer::chaseNote(*sounding, 2.5, true));
    // The start moves to 2.5 while the end stays at 3.0, so the length shrinks from 2.0 to 0.5.
    // The other note ended at 1.0 and is refused.
    EXPECT_DOUBLE_EQ(sounding->getTime(), 2.5);
    EXPECT_DOUBLE_EQ(sounding->getEnd(), 3.0);
    PMidiEvent* ended = noteAt(0.5, 0.5);
    EXPECT_FALSE(MMidiPlayer::chaseNote(*ended, 2.5, true));
    // A re-chase while playing drops what ended but leaves the start.
    PMidiEvent* playing = noteAt(1.0, 2.0);
    EXPECT_TRUE(MMidiPlayer::chaseNote(*playing, 2.5, false));
    EXPECT_DOUBLE_EQ(playing->getTime(), 1.0);

    PMidiSetup* setup = PMidiSetup::instance();
    const uint32 filter = setup->getChaseFilter();
    setup->setChaseFilter(0xFFFFFFFF);
    PMidiEvent* filtered = noteAt(1.0, 2.0);
    // Asks the setup whether the filter covers note-ons instead of assuming it. This note would
    // otherwise be kept, like the first one.
    if (setup->isChaseFiltered(0x90))
    {
        EXPECT_FALSE(MMidiPlayer::chaseNote(*filtered, 2.5, true));
    }
    setup->setChaseFilter(filter);
    // chaseNote leaves ownership with the caller even when it returns false, so all four are
    // released here.
    for (PMidiEvent* each : {sounding, ended, playing, filtered})
        each->releaseRef();
}

} // namespace
