#pragma once
// The step that ends the process's own long-lived threads before its static
// objects are destroyed. The framework installs its list of thread stops
// here during static initialisation (base/threads/fthreadstop.h); what ends
// a process without the framework's shut-down, a test program, runs it.

namespace Platform
{

using ThreadsEnd = void (*)();

// Null takes the step away.
void setThreadsEnd(ThreadsEnd end);
// Runs the installed step on the calling thread; nothing when none is.
void endThreads();

} // namespace Platform
