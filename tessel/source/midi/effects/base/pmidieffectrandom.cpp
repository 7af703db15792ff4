#include "midi/effects/base/pmidieffectrandom.h"

#include "base/object/fseam.h"

#include <atomic>

namespace
{

std::atomic<IMidiEffectRandom*> gRandomSource{nullptr};
// A 64-bit linear congruential state, stepped with one compare-and-swap so
// that two threads never draw the same number.
std::atomic<uint64> gRandomState{1};

int32 builtIn31() QUIVRA_NONBLOCKING
{
    uint64 state = gRandomState.load(std::memory_order_relaxed);
    uint64 next = 0;
    do
        next = state * 6364136223846793005ull + 1442695040888963407ull;
    while (!gRandomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    // The high bits of such a generator are its good ones.
    return static_cast<int32>(next >> 33);
}

} // namespace

int32 PMidiEffectRandom::next31() QUIVRA_NONBLOCKING
{
    if (IMidiEffectRandom* source = gRandomSource.load(std::memory_order_acquire)) return source->next31();
    return builtIn31();
}

int32 PMidiEffectRandom::next15() QUIVRA_NONBLOCKING
{
    return next31() & 0x7FFF;
}

QUIVRA_OPTIONAL_SEAM(pMidiEffectRandomSetSourceSeam, "PMidiEffectRandom::setSource", "tessel_midi");

void PMidiEffectRandom::setSource(IMidiEffectRandom* source)
{
    pMidiEffectRandomSetSourceSeam.setInstalled(source != nullptr);
    gRandomSource.store(source, std::memory_order_release);
}

void PMidiEffectRandom::seed(uint32 value)
{
    gRandomState.store(value, std::memory_order_relaxed);
}
