#include "audio/engine/qebmpblockwait.h"

#include "base/threads/fbarrier.h"
#include "base/threads/fsemaphore.h"
#include "platform/threads/monotonic.h"
#include "platform/threads/spinwait.h"

#include <sched.h>

#if defined(__has_feature)
#if __has_feature(realtime_sanitizer)
#include <sanitizer/rtsan_interface.h>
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

void QebMpBlockWait::signalEnd(FSemaphore& end) QUIVRA_NONBLOCKING
{
    QEB_BLOCK_WAIT_EXEMPT;
    end.signal(1);
}

void QebMpBlockWait::awaitEnd(FSemaphore& end, bool (*settled)(const void*) QUIVRA_NONBLOCKING,
                              const void* context, int32 settleMs) QUIVRA_NONBLOCKING
{
    QEB_BLOCK_WAIT_EXEMPT;
    end.wait(-1);
    if (settled(context)) return;
    const int64 deadline = Platform::monotonicNanoseconds() + static_cast<int64>(settleMs) * 1000000;
    while (!settled(context) && Platform::monotonicNanoseconds() < deadline)
        sched_yield();
}

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
