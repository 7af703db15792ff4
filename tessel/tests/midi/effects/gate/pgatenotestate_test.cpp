/*
 * Checks the gate's note bookkeeping with no effect around it: events go straight into a
 * PGateNoteState and its public tables are read back. The first test replays short note sequences
 * and compares one channel's held count, velocity and gate flag. The second fills slots by hand
 * and follows them through matching, naming and reset.
 */
#include "midi/effects/gate/pgatenotestate.h"

#include "midi/pmidievent.h"
#include "midi/values/pmidinotevalue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

namespace
{

// viaNoteOff calls noteOff directly, whatever the status byte says: the case that uses it passes
// status 0x93 with velocity 0.
void feed(PGateNoteState& state, uint8 status, uint8 pitch, uint8 velocity, bool viaNoteOff = false)
{
    PMidiEvent event(status, pitch, velocity);
    if (viaNoteOff)
        state.noteOff(event);
    else
        state.noteEvent(event);
}

} // namespace

TEST(PGateNoteState, CountsHeldNotesPerChannel)
{
    struct Case
    {
        const char* name;
        std::vector<std::tuple<uint8, uint8, uint8, bool>> events;
        int32 channel;
        int32 count;
        int32 velocityOf60;
        bool flagKept;
    };
    // Two ons of key 60 and one off leave a count of 1 but a stored velocity of 0: the count goes
    // by events, the velocity by key.
    const Case cases[] = {
        {"two on, one off",
         {{0x90, 60, 100, false}, {0x90, 60, 90, false}, {0x80, 60, 0, false}},
         0,
         1,
         0,
         true},
        {"off on an empty channel", {{0x81, 60, 0, false}}, 1, 0, 0, false},
        {"velocity 0 on an empty channel", {{0x92, 60, 0, false}}, 2, 0, 0, false},
        {"note-off operation",
         {{0x93, 60, 50, false}, {0x93, 61, 50, false}, {0x93, 60, 0, true}},
         3,
         1,
         0,
         true},
        {"held", {{0x94, 60, 77, false}}, 4, 1, 77, true},
        {"another channel untouched", {{0x95, 60, 77, false}}, 6, 0, 0, true},
    };
    for (const Case& c : cases)
    {
        PGateNoteState state;
        // The flags start nonzero so that a clearing shows: an off with nothing held drops the
        // flag, an off that leaves a note held keeps it.
        std::memset(state.gateFlag, 1, sizeof state.gateFlag);
        for (auto [status, pitch, velocity, off] : c.events)
            feed(state, status, pitch, velocity, off);
        EXPECT_EQ(state.heldCount[c.channel], c.count) << c.name;
        EXPECT_EQ(state.velocity[c.channel][60], c.velocityOf60) << c.name;
        EXPECT_EQ(state.gateFlag[c.channel] != 0, c.flagKept) << c.name;
    }
}

TEST(PGateNoteState, SlotsAndTheirText)
{
    PGateNoteState state;
    EXPECT_EQ(std::string(state.slotNotesText().text8()), "");
    PMidiEvent zero(0x90, 0, 100);
    EXPECT_TRUE(state.containsSlotNote(zero)) << "note 0 matches every empty slot";
    state.slotNotes[0][3] = 60;
    state.slotNotes[0][7] = 64;
    EXPECT_TRUE(state.containsSlotNote(PMidiEvent(0x90, 64, 1)));
    EXPECT_FALSE(state.containsSlotNote(PMidiEvent(0x91, 64, 1))) << "another channel's slots";
    Veltraxon::String c3, e3;
    PMidiNoteValue::noteName(60, c3);
    PMidiNoteValue::noteName(64, e3);
    // A space follows the last name too, and the empty slots between 3 and 7 add nothing.
    EXPECT_EQ(std::string(state.slotNotesText().text8()), std::string(c3.text8()) + " " + e3.text8() + " ");
    state.chordText.assign("Cmaj");
    state.heldCount[0] = 3;
    state.reset();
    EXPECT_EQ(state.heldCount[0], 0);
    EXPECT_EQ(state.slotNotes[0][3], 0);
    EXPECT_EQ(std::string(state.chordText.text8()), "Cmaj") << "reset keeps both texts";
    EXPECT_FALSE(std::string(state.slotText.text8()).empty());
}
