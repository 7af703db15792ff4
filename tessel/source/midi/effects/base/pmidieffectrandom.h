#pragma once
// The random numbers of the MIDI effects: 15-bit draws for Track FX and
// Density, 31-bit draws for the random oscillator shape. One process-wide
// source serves them all; the effects never seed it.
//
// The draws happen on the playback and input threads, so the default source
// is a lock-free generator of our own rather than the C library's, whose
// shared state sits behind a lock. Tests install a source that answers what
// they need.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

class IMidiEffectRandom
{
public:
    // 0 to 2147483647.
    virtual int32 next31() QUIVRA_NONBLOCKING = 0;

protected:
    ~IMidiEffectRandom() = default;
};

namespace PMidiEffectRandom
{
// 0 to 32767: the low 15 bits of a draw.
int32 next15() QUIVRA_NONBLOCKING;
int32 next31() QUIVRA_NONBLOCKING;
// Null goes back to the built-in generator. Not held.
void setSource(IMidiEffectRandom* source);
// Restarts the built-in generator from a seed.
void seed(uint32 value);
} // namespace PMidiEffectRandom
