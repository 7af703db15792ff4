#pragma once
// Flush-to-zero and denormals-are-zero for the calling thread. Feedback paths
// (filters, reverb tails, fades towards silence) otherwise decay into
// denormal numbers, which many processors compute a hundred times slower, so
// a quiet mix could overrun its block. The engine's workers switch both modes
// on for good; the root switches them on around each block of the driver's
// thread, which belongs to the driver.

#include "platform/threads/nonblocking.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace Platform
{

namespace DenormalModes
{

#if defined(__SSE__) || defined(__x86_64__)
// Bit 15 flushes results to zero, bit 6 reads denormal inputs as zero.
constexpr unsigned kFlushBits = 0x8040u;
inline unsigned read() QUIVRA_NONBLOCKING { return _mm_getcsr(); }
inline void write(unsigned modes) QUIVRA_NONBLOCKING { _mm_setcsr(modes); }
#elif defined(__aarch64__)
// FZ: both flushes on this architecture.
constexpr unsigned long kFlushBits = 1ul << 24;
inline unsigned long read() QUIVRA_NONBLOCKING
{
    unsigned long fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    return fpcr;
}
inline void write(unsigned long modes) QUIVRA_NONBLOCKING { __asm__ volatile("msr fpcr, %0" : : "r"(modes)); }
#else
constexpr unsigned kFlushBits = 0;
inline unsigned read() QUIVRA_NONBLOCKING { return 0; }
inline void write(unsigned) QUIVRA_NONBLOCKING {}
#endif

} // namespace DenormalModes

// Switches both modes on for the calling thread (where the processor has them).
inline void flushDenormalsToZero() QUIVRA_NONBLOCKING
{
    DenormalModes::write(DenormalModes::read() | DenormalModes::kFlushBits);
}

// Whether the calling thread flushes denormal results to zero.
inline bool denormalsFlushed() QUIVRA_NONBLOCKING
{
    return DenormalModes::kFlushBits != 0 &&
           (DenormalModes::read() & DenormalModes::kFlushBits) == DenormalModes::kFlushBits;
}

// Flushes for one scope and gives the thread its own modes back afterwards:
// for blocks run on a thread the engine does not own (a driver's callback
// thread, or the thread of a test, whose other work may need denormals).
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() QUIVRA_NONBLOCKING : saved(DenormalModes::read()) { flushDenormalsToZero(); }
    ~ScopedFlushDenormals() QUIVRA_NONBLOCKING { DenormalModes::write(saved); }

    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    decltype(DenormalModes::read()) saved;
};

} // namespace Platform
