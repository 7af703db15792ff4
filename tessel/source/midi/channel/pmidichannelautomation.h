#pragma once
// The automation reader of MIDI channels: it plays the lanes of the automation
// track that automates a channel (the channel's values, and the controllers of
// its controller device by their tags) into the channel on the player thread,
// as the audio channels play theirs in each block.
//
// It reads the track's curve list, the one the audio engine reads as well:
// only with the track's read switch on, only the lanes the recorder lets play
// back, in transport seconds. A slice plays the value each lane has at the
// slice's end, and only when it differs from the one that lane gave last
// (the curve remembers it, as for the audio engine's reads). A locate plays
// the values at the new position; a slice whose chase flag is set first does
// the same at its start.
//
// The reader knows devices only by their link and their automation face, so
// an effect that takes automation plays its own lanes with `play` for its slice.

#include "midi/channel/pmidichannel.h"

class IDeviceAutomation;

namespace PMidiChannelAutomation
{

// The reader the start-up installs (PMidiChannel::setAutomationReader).
const PMidiChannel::AutomationReader& reader();

// The channel's lanes at the time (transport seconds).
void locate(PMidiChannel& channel, const TTime& time, bool flag);
// The channel's lanes for the slice (ticks, through the transport's tempo).
void playSlice(PMidiChannel& channel, const PMidiSliceRecord& slice) QUIVRA_NONBLOCKING;

// Every lane of the link whose value at `seconds` changed goes to the device.
void play(IDeviceAutomation* link, IMidiAutomationHandler& device, double seconds) QUIVRA_NONBLOCKING;

} // namespace PMidiChannelAutomation
