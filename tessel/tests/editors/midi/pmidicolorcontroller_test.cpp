// Event colours of the MIDI editors: each mode picks its colour set from the
// MIDI setup, entries outside a set fall back to palette colour 1, and the
// fallbacks for muted, non-MIDI and system exclusive events.

#include "editors/midi/pmidicolorcontroller.h"
#include "editors/midi/pmidicolorsets.h"

#include "base/object/finitializer.h"
#include "base/values/ustringlistvalue.h"
#include "gui/colorsets/ucolorset.h"
#include "gui/graphics/ucolor.h"
#include "midi/model/mmidievent.h"
#include "midi/setup/pmidisetup.h"

#include <gtest/gtest.h>

namespace
{

UColorSet* gShortChannels = nullptr;

// Only channels 1 to 4 have an entry.
CmObject* shortChannelLookup(int32 index)
{
    return index == PMidiColorSets::kChannel ? gShortChannels : PMidiColorSets::lookup(index);
}

class MidiColorControllerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FInitializer::runAll();
        PMidiSetup::setColorSetLookup(&PMidiColorSets::lookup);
        mode = PMidiSetup::instance()->getEventColorMode();
        savedMode = mode->getValue();
    }
    void TearDown() override
    {
        mode->setValue(savedMode);
        PMidiSetup::setColorSetLookup(&PMidiColorSets::lookup);
        PMidiColorSets::releaseAll();
    }
    static UColor entry(int32 set, int32 index) { return PMidiColorSets::get(set)->getColor(index); }
    static UColor palette(int32 index) { return UColor(index); }

    UStringListValue* mode = nullptr;
    int32 savedMode = 0;
};

TEST_F(MidiColorControllerTest, VelocityRampsBetweenTheSetsTwoEntries)
{
    mode->setValue(PMidiColorController::kVelocity);
    PMidiColorController colors;
    EXPECT_EQ(colors.getMode(), 0);
    struct Case
    {
        uint8 velocity;
        int32 entryIndex;
    };
    for (const Case c : {Case{127, 1}, Case{0, 0}})
    {
        MMidiNote note(60, c.velocity);
        EXPECT_EQ(colors.eventColor(&note, nullptr, 127), entry(PMidiColorSets::kVelocity, c.entryIndex))
            << int(c.velocity);
    }
    // Midway lies between both ends, not on either.
    MMidiNote middle(60, 64);
    const UColor mid = colors.eventColor(&middle, nullptr, 127);
    EXPECT_NE(mid, entry(PMidiColorSets::kVelocity, 0));
    EXPECT_NE(mid, entry(PMidiColorSets::kVelocity, 1));
    // A lane's own range: pitch bend at its top is the high end.
    MMidiPitchBend bend(127, 127);
    EXPECT_EQ(colors.eventColor(&bend, nullptr, 16383), entry(PMidiColorSets::kVelocity, 1));
}

TEST_F(MidiColorControllerTest, PitchModeColoursNotesByPitchClassAndOthersByValue)
{
    mode->setValue(PMidiColorController::kPitch);
    PMidiColorController colors;
    MMidiNote c3(60, 10), c4(72, 120), d3(62, 10);
    const UColor first = colors.eventColor(&c3, nullptr, 127);
    EXPECT_EQ(first, entry(PMidiColorSets::kPitch, 0));
    EXPECT_EQ(colors.eventColor(&c4, nullptr, 127), first);
    EXPECT_EQ(colors.eventColor(&d3, nullptr, 127), entry(PMidiColorSets::kPitch, 2));
    // A controller has no pitch class: its value on the velocity ramp.
    MMidiController full(7, 127);
    EXPECT_EQ(colors.eventColor(&full, nullptr, 127), entry(PMidiColorSets::kVelocity, 1));
}

TEST_F(MidiColorControllerTest, ChannelModeTakesTheChannelsEntryAndPaletteOneBeyondTheSet)
{
    mode->setValue(PMidiColorController::kChannel);
    PMidiColorController colors;
    MMidiNote note(60, 100);
    note.setChannel(15);
    EXPECT_EQ(colors.eventColor(&note, nullptr, 127), entry(PMidiColorSets::kChannel, 15));

    gShortChannels = new UColorSet(u"Short");
    for (uint32 rgb : {0x102030u, 0x203040u, 0x304050u, 0x405060u})
        gShortChannels->insertColor(u"", UColor::fromRgb(rgb), -1);
    PMidiSetup::setColorSetLookup(&shortChannelLookup);
    EXPECT_EQ(colors.eventColor(&note, nullptr, 127), palette(UColor::kWhite));
    note.setChannel(3);
    EXPECT_EQ(colors.eventColor(&note, nullptr, 127), UColor::fromRgb(0x405060));
    PMidiSetup::setColorSetLookup(&PMidiColorSets::lookup);
    gShortChannels->release();
    gShortChannels = nullptr;
}

TEST_F(MidiColorControllerTest, MutedNonMidiAndSysexFallBackToPaletteColours)
{
    for (int32 m :
         {PMidiColorController::kVelocity, PMidiColorController::kPitch, PMidiColorController::kChannel})
    {
        SCOPED_TRACE(m);
        mode->setValue(m);
        PMidiColorController colors;
        MMidiNote muted(60, 127);
        muted.setMuted(true);
        EXPECT_EQ(colors.eventColor(&muted, nullptr, 127), palette(UColor::kWhite));
        EXPECT_EQ(colors.eventColor(nullptr, nullptr, 127), palette(UColor::kGray50));
        MMidiSysex sysex;
        EXPECT_EQ(colors.eventColor(&sysex, nullptr, 127), palette(UColor::kGray50));
    }
}

TEST_F(MidiColorControllerTest, EveryControllerFollowsTheOneProgramWideMode)
{
    PMidiColorController first, second;
    MMidiNote note(62, 0);
    mode->setValue(PMidiColorController::kPitch);
    EXPECT_EQ(first.getMode(), 1);
    EXPECT_EQ(second.eventColor(&note, nullptr, 127), entry(PMidiColorSets::kPitch, 2));
    mode->setValue(PMidiColorController::kVelocity);
    EXPECT_EQ(second.getMode(), 0);
    EXPECT_EQ(first.eventColor(&note, nullptr, 127), entry(PMidiColorSets::kVelocity, 0));
}

} // namespace
