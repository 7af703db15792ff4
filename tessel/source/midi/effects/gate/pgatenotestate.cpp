/*
 * Keeps, for each MIDI channel, the count of held notes and their velocities, fed by note-ons and
 * note-offs. The count decides in the gate whether a channel opens, while the slots, which the
 * gate fills itself, are only searched and named here.
 */
#include "midi/effects/gate/pgatenotestate.h"

#include "midi/pmidievent.h"
#include "midi/values/pmidinotevalue.h"

#include <cstring>

PGateNoteState::PGateNoteState()
{
    slotText.assign("");
    chordText.assign("");
    reset();
}

void PGateNoteState::reset() QUIVRA_NONBLOCKING
{
    std::memset(heldCount, 0, sizeof heldCount);
    std::memset(gateFlag, 0, sizeof gateFlag);
    std::memset(velocity, 0, sizeof velocity);
    std::memset(slotNotes, 0, sizeof slotNotes);
}

bool PGateNoteState::containsSlotNote(const PMidiEvent& event) const QUIVRA_NONBLOCKING
{
    const int32 channel = event.getChannel();
    // Empty slots hold 0, and the twelve are searched in full because the gate may clear one in
    // the middle.
    for (int8 slot : slotNotes[channel])
        if (slot == static_cast<int32>(event.getData1())) return true;
    return false;
}

void PGateNoteState::countDown(int32 channel) QUIVRA_NONBLOCKING
{
    // The count stops at 0, so a release without a note-on cannot make it negative.
    const auto lowered = static_cast<int8>(heldCount[channel] - 1);
    heldCount[channel] = lowered < 0 ? int8(0) : lowered;
    if (heldCount[channel] == 0) gateFlag[channel] = 0;
}

void PGateNoteState::noteEvent(const PMidiEvent& event) QUIVRA_NONBLOCKING
{
    const int32 channel = event.getChannel();
    const uint8 v = event.getStatus() == 0x90 ? event.getData2() : uint8(0);
    velocity[channel][event.getData1() & 127] = v;
    if (v != 0)
    {
        // In int8 a count of 127 goes to -128 here, which is taken as 0.
        const auto raised = static_cast<int8>(heldCount[channel] + 1);
        heldCount[channel] = raised < 0 ? int8(0) : raised;
        if (heldCount[channel] == 0) gateFlag[channel] = 0;
        return;
    }
    countDown(channel);
}

void PGateNoteState::noteOff(const PMidiEvent& event) QUIVRA_NONBLOCKING
{
    const int32 channel = event.getChannel();
    velocity[channel][event.getData1() & 127] = 0;
    countDown(channel);
}

const Veltraxon::String& PGateNoteState::slotNotesText()
{
    // The text is rebuilt on each call, so the returned reference shows the latest call's names.
    slotText.assign("");
    Veltraxon::String name;
    for (const auto& slots : slotNotes)
        for (int8 slot : slots)
        {
            if (slot == 0) continue;
            PMidiNoteValue::noteName(slot, name);
            slotText.append(name);
            slotText.append(" ");
        }
    return slotText;
}
