#pragma once
// The ALSA sequencer backend: the system's sequencer clients and their ports as
// endpoints, input from subscribed sources on one thread, output scheduled on
// a sequencer queue whose time runs with the monotonic clock. Without a
// sequencer (no /dev/snd/seq) it has no endpoints and opens nothing.

#include "platform/midi/midibackend.h"

#include <memory>

namespace Platform::Midi
{

std::unique_ptr<Backend> makeAlsaBackend();
// Whether the machine has a sequencer to open.
bool alsaSequencerPresent();

} // namespace Platform::Midi
