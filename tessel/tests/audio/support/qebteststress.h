#pragma once
// How long the threaded stress tests run. ThreadSanitizer reports the first
// access two threads make without an order between them, and
// RealtimeSanitizer the first blocking call inside a block, whenever they
// happen: under them a fifth of the blocks or rounds shows every such fault.
// The debug tree keeps the whole count, for the faults that show only when a
// block meets a change at the wrong moment (a torn value, a half-linked chain).

#include "base/object/ftypes.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(realtime_sanitizer)
#define QEB_TEST_ORDER_SANITIZER 1
#endif
#endif

#ifdef QEB_TEST_ORDER_SANITIZER
constexpr bool kQebTestOrderSanitizer = true;
#else
constexpr bool kQebTestOrderSanitizer = false;
#endif
#undef QEB_TEST_ORDER_SANITIZER

// `count` in the debug tree, a fifth of it under those sanitizers.
constexpr int64 qebTestStressCount(int64 count)
{
    return kQebTestOrderSanitizer ? count / 5 : count;
}
