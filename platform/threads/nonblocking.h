#pragma once
// Marks functions that run on the audio thread: they never allocate, block on a
// lock another thread may hold, or touch files. Checked by clang's realtime
// sanitizer where the compiler knows the attribute. It belongs to the
// function's type, so it follows the parameter list:
//     void process(int32 frames) QUIVRA_NONBLOCKING;

#if defined(__clang__) && __clang_major__ >= 20
#define QUIVRA_NONBLOCKING [[clang::nonblocking]]
#else
#define QUIVRA_NONBLOCKING
#endif
