/*
 * Makes the four colour sets on demand and keeps them in one array that all editors share. An
 * initializer hands the MIDI setup a function pointer to lookup, through which the setup reaches
 * the sets; a terminator takes the pointer back and then drops the sets. Colours are found by
 * position, so the order of the tables below matters as much as their values.
 */
#include "editors/midi/pmidicolorsets.h"

#include "midi/setup/pmidisetup.h"

#include "base/object/finitializer.h"
#include "gui/colorsets/ucolorset.h"

#include <array>
#include <string>

namespace
{

// Slot n holds the set of index n + 1 with one reference, or null until it is asked for.
std::array<UColorSet*, 4> gSets{};

struct Entry
{
    const char16* name;
    uint32 rgb;
};

// The event's channel is used as the position as it stands, so channel 0 takes "Channel 1".
const Entry kChannelColors[] = {
    {u"Channel 1", 0xE03C31},  {u"Channel 2", 0xE8792B},  {u"Channel 3", 0xF2C12E},
    {u"Channel 4", 0xB5D33D},  {u"Channel 5", 0x5DB94A},  {u"Channel 6", 0x2FA36B},
    {u"Channel 7", 0x2BA5A0},  {u"Channel 8", 0x2E8FD0},  {u"Channel 9", 0x3D62D8},
    {u"Channel 10", 0x6A4FD4}, {u"Channel 11", 0x9646C8}, {u"Channel 12", 0xC43FAE},
    {u"Channel 13", 0xD9457A}, {u"Channel 14", 0x9C6B4E}, {u"Channel 15", 0x7F8C8D},
    {u"Channel 16", 0x4D5656},
};

// The position is the key modulo 12: key 60 takes entry 0, "C".
const Entry kPitchColors[] = {
    {u"C", 0xE03C31},  {u"C#", 0xE8692B}, {u"D", 0xF0A12E},  {u"D#", 0xF2D02E},
    {u"E", 0xB5D33D},  {u"F", 0x5DB94A},  {u"F#", 0x2FA38B}, {u"G", 0x2BA5C0},
    {u"G#", 0x2E7FD0}, {u"A", 0x4A55D8},  {u"A#", 0x8446C8}, {u"B", 0xC43F9E},
};

// The ramp reads entry 0 as its low end and entry 1 as its high end.
const Entry kVelocityColors[] = {
    {u"Low", 0x2E5FD0},
    {u"High", 0xE03C31},
};

UColorSet* makeSet(const char16* name, const Entry* entries, size_t count)
{
    auto* set = new UColorSet(name);
    for (size_t i = 0; i < count; ++i)
        set->insertColor(entries[i].name, UColor(entries[i].rgb), -1);
    // Stored once all entries are in, as this is the state a reset returns to. The size is then
    // fixed because entries are looked up by position.
    set->storeAsDefault();
    set->setFixedSize(true);
    return set;
}

// Green on the grid through yellow to red half a step off.
UColorSet* makeGridMatchSet()
{
    // Entries 0 to 16 stand for 0/32 to 16/32 of a step; no start lies further than half a step
    // from its nearest grid point.
    constexpr int32 kSteps = 17;
    auto* set = new UColorSet(u"Grid Match Colors");
    for (int32 i = 0; i < kSteps; ++i)
    {
        const UColor on(uint16(0x3000), uint16(0xC000), uint16(0x3000));
        const UColor half(uint16(0xF000), uint16(0xD000), uint16(0x2000));
        const UColor off(uint16(0xE000), uint16(0x3000), uint16(0x3000));
        const float t = float(i) / float(kSteps - 1);
        // Two ramps meet in the middle. Entry 4 has t = 0.25 and is halfway from green to yellow,
        // entry 8 (0.5) is plain yellow, and entry 12 (0.75) is halfway from yellow to red.
        const UColor color = t < 0.5f ? UColor(on, half, t * 2.0f) : UColor(half, off, (t - 0.5f) * 2.0f);
        // Two digits throughout: entry 7 becomes "Offset 07".
        const std::u16string name =
            u"Offset " + std::u16string(1, char16(u'0' + i / 10)) + std::u16string(1, char16(u'0' + i % 10));
        set->insertColor(name.c_str(), color, -1);
    }
    set->storeAsDefault();
    set->setFixedSize(true);
    return set;
}

UColorSet* makeSet(int32 index)
{
    switch (index)
    {
    case PMidiColorSets::kChannel:
        return makeSet(u"Channel Colors", kChannelColors, std::size(kChannelColors));
    case PMidiColorSets::kPitch:
        return makeSet(u"Pitch Colors", kPitchColors, std::size(kPitchColors));
    case PMidiColorSets::kVelocity:
        return makeSet(u"Velocity Colors", kVelocityColors, std::size(kVelocityColors));
    default:
        // get has already checked the range, so this is index 4.
        return makeGridMatchSet();
    }
}

void installLookup()
{
    PMidiSetup::setColorSetLookup(&PMidiColorSets::lookup);
}

void removeLookup()
{
    // The lookup goes first: a request coming after the release would make a set anew.
    PMidiSetup::setColorSetLookup(nullptr);
    PMidiColorSets::releaseAll();
}

FInitializer gMidiColorSetsStart(&installLookup, "PMidiColorSets");
FTerminator gMidiColorSetsEnd(&removeLookup, "PMidiColorSets");

} // namespace

UColorSet* PMidiColorSets::get(int32 index)
{
    if (index < kChannel || index > kGridMatch) return nullptr;
    // A reference to the slot itself, so that the assignment below fills the array.
    UColorSet*& set = gSets[size_t(index - 1)];
    if (!set) set = makeSet(index);
    return set;
}

CmObject* PMidiColorSets::lookup(int32 index)
{
    return get(index);
}

void PMidiColorSets::releaseAll()
{
    for (UColorSet*& set : gSets)
        if (set)
        {
            // The slot is cleared as well, or get would go on handing out the released set.
            set->release();
            set = nullptr;
        }
}
