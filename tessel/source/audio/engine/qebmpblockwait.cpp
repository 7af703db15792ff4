/*
 * Puts the engine's blocking calls behind static wrappers, so that the exemption from the
 * non-blocking checks stays inside these bodies. Numbers carry the hand-over: a block or job
 * number published on a wake word releases the thread waiting for it. The class keeps no state;
 * words, barriers and predicates belong to the callers.
 */
#include "audio/engine/qebmpblockwait.h"

#include "base/threads/fbarrier.h"
#include "platform/threads/monotonic.h"
#include "platform/threads/spinwait.h"
#include "platform/threads/wakeword.h"

#include <algorithm>

#include <sched.h>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#include <sanitizer/rtsan_interface.h>
// A named scope object: the exemption lasts until the enclosing body returns, so it has to stand
// before the blocking call.
#define QEB_BLOCK_WAIT_EXEMPT __rtsan::ScopedDisabler blockWaitExempt
#endif
#endif
#ifndef QEB_BLOCK_WAIT_EXEMPT
#define QEB_BLOCK_WAIT_EXEMPT
#endif

int64 QebMpBlockWait::spinNanoseconds(int32 threads)
{
    return Platform::spinAllowed(threads) ? kSpinNs : 0;
}

// These bodies block on purpose: the threads of one block must meet, and
// past its bounded spin a waiting thread sleeps rather than burn a processor
// that another thread may need. So RealtimeSanitizer is switched off inside
// them, and clang's function-effect analysis is told that they are the
// scheme's own waits.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

void QebMpBlockWait::meet(FBarrier& barrier) QUIVRA_NONBLOCKING
{
    QEB_BLOCK_WAIT_EXEMPT;
    barrier.wait();
}

void QebMpBlockWait::handOut(Platform::WakeWord* starts, int32 count, uint32 block, Platform::WakeBell& bell,
                             int32 wakeCount) QUIVRA_NONBLOCKING
{
    QEB_BLOCK_WAIT_EXEMPT;
    Platform::WakeWord::publishAll(starts, count, block, &bell, wakeCount);
}

void QebMpBlockWait::wake(Platform::WakeWord& start) QUIVRA_NONBLOCKING
{
    QEB_BLOCK_WAIT_EXEMPT;
    start.wake();
}

uint32 QebMpBlockWait::awaitStart(Platform::WakeWord& start, uint32 seen, int64 spinNs,
                                  const Platform::WakeBell& bell, int32 place, bool* slept) QUIVRA_NONBLOCKING
{
    QEB_BLOCK_WAIT_EXEMPT;
    return start.waitWhile(seen, spinNs, 0, bell, place, slept);
}

void QebMpBlockWait::awaitChange(Platform::WakeWord& word, uint32 seen, int64 spinNs) QUIVRA_NONBLOCKING
{
    QEB_BLOCK_WAIT_EXEMPT;
    word.waitWhile(seen, spinNs);
}

// There is no deadline here: if the predicate never turns true, the calling thread never returns.
void QebMpBlockWait::awaitOutside(bool (*outside)(const void*) QUIVRA_NONBLOCKING,
                                  const void* context) QUIVRA_NONBLOCKING
{
    QEB_BLOCK_WAIT_EXEMPT;
    while (!outside(context))
        sched_yield();
}

void QebMpBlockWait::signalEnd(Platform::WakeWord& end, uint32 block) QUIVRA_NONBLOCKING
{
    QEB_BLOCK_WAIT_EXEMPT;
    end.publish(block);
}

// Unlike `awaitChange`, which any new value ends, this needs the exact number, as when a split's
// runner waits for its own job.
void QebMpBlockWait::awaitValue(Platform::WakeWord& word, uint32 value, int64 spinNs) QUIVRA_NONBLOCKING
{
    QEB_BLOCK_WAIT_EXEMPT;
    word.waitFor(value, spinNs);
}

void QebMpBlockWait::awaitEnd(Platform::WakeWord& end, uint32 block, int64 spinNs,
                              bool (*settled)(const void*) QUIVRA_NONBLOCKING, const void* context,
                              int32 settleMs) QUIVRA_NONBLOCKING
{
    QEB_BLOCK_WAIT_EXEMPT;
    // `settleMs` does not limit this wait; its time starts once the block is back.
    end.waitFor(block, spinNs);
    if (settled(context)) return;
    // Widened before multiplying: 3000 ms gives 3000000000 ns, which overflows 32 bits.
    const int64 deadline = Platform::monotonicNanoseconds() + static_cast<int64>(settleMs) * 1000000;
    // Running out of time is not reported, so a caller that depends on `settled` must ask it
    // again.
    while (!settled(context) && Platform::monotonicNanoseconds() < deadline)
        sched_yield();
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif

#undef QEB_BLOCK_WAIT_EXEMPT
