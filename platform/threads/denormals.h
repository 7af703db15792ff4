#pragma once
// Flush-to-zero and denormals-are-zero for the calling thread. Feedback paths
// (filters, reverb tails, fades towards silence) otherwise decay into
// denormal numbers, which many processors compute a hundred times slower, so
// a quiet mix could overrun its block. The audio and worker threads switch
// both modes on before their first block (the driver backends for their
// callback thread, the engine for its workers); the setting belongs to the
// thread and stays until it ends.

#include "platform/threads/nonblocking.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace Platform
{

// Switches both modes on for the calling thread (where the processor has them).
inline void flushDenormalsToZero() QUIVRA_NONBLOCKING
{
#if defined(__SSE__) || defined(__x86_64__)
    // Bit 15 flushes results to zero, bit 6 reads denormal inputs as zero.
    _mm_setcsr(_mm_getcsr() | 0x8040u);
#elif defined(__aarch64__)
    unsigned long fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    fpcr |= (1ul << 24); // FZ: both flushes on this architecture
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

// Whether the calling thread flushes denormal results to zero.
inline bool denormalsFlushed() QUIVRA_NONBLOCKING
{
#if defined(__SSE__) || defined(__x86_64__)
    return (_mm_getcsr() & 0x8040u) == 0x8040u;
#elif defined(__aarch64__)
    unsigned long fpcr;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    return (fpcr & (1ul << 24)) != 0;
#else
    return false;
#endif
}

} // namespace Platform
