#pragma once
// The process limits the program needs before it starts: large projects keep
// thousands of audio files open, and the main thread's deep recursions (the
// document trees, the view trees) want the whole stack the system allows.
// The event loop polls, so descriptors above 1024 are safe to hand out. The
// stack limit reaches the main thread only; other threads' stacks are fixed
// when they are made.

// Raises the soft limit of open files to 10240 when it is lower (a limit the
// user raised further stays), and the soft stack limit to the hard one. A
// limit the system refuses stays as it was; nothing is reported.
void raiseProcessLimits();
