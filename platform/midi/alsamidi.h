#pragma once
// The ALSA sequencer backend: the system's sequencer clients and their ports as
// endpoints (an endpoint's identity is made from client and port name when the
// backend first sees its address, and kept through a rename), input from
// subscribed sources on one thread that also hears the system client's port
// announcements, output scheduled on a sequencer queue whose time runs with
// the monotonic clock (long dumps leave in events of 256 bytes), and virtual
// ports of our own clients. Without a sequencer (no /dev/snd/seq) it has no
// endpoints and opens nothing.

#include "platform/midi/midibackend.h"

#include <memory>

namespace Platform::Midi
{

std::unique_ptr<Backend> makeAlsaBackend();
// Whether the machine has a sequencer to open.
bool alsaSequencerPresent();

} // namespace Platform::Midi
