#pragma once
// Thread: a system thread created behind a start gate. The creator names it
// and sets its scheduling while it waits at the gate, then releases it, so the
// thread runs no instruction of its entry function before its priority is in
// place. Threads are created with explicit scheduling attributes (normal
// scheduling), never inheriting a real-time policy from their creator.
//
// Priority levels 0 to 2 use normal time-sharing scheduling; 3 to 5 ask for
// round-robin real-time scheduling and fall back quietly to normal scheduling
// where the process may not raise it. Levels outside 0 to 5 are clamped.

#include <cstdint>

namespace Platform
{

// The system thread's identity as a number; 0 for none.
using ThreadHandle = std::uintptr_t;

struct ThreadScheduling
{
    bool roundRobin = false; // false: normal time-sharing scheduling
    std::int32_t priority = 0;
};

class Thread
{
public:
    using Entry = std::int32_t (*)(void* argument);

    Thread() = default;
    // Neither stops, joins nor detaches the thread.
    ~Thread() = default;

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Creates the thread held at its start gate. `name` (may be null) is cut to
    // the 15 bytes the system keeps. False when the system refuses or a thread
    // was created already.
    bool create(Entry entry, void* argument, const char* name);
    // Applies a priority level to the created thread; false when there is none.
    bool setPriority(std::int32_t level);
    // Opens the start gate; the thread then calls entry(argument).
    void release();
    // Waits for the thread to end; false when there is none or the wait fails.
    // A thread is joined at most once; joining itself fails.
    bool join();
    // Lets the thread end on its own without being joined; used when the
    // thread itself decides to go away. Join and detach each happen once.
    bool detach();
    // Asks the system to cancel the thread (a deferred cancellation).
    void cancel();
    // Stands for the calling thread, which another party started and ends:
    // the record only names it (isCurrent, getHandle, getScheduling), and
    // join, detach, cancel and setPriority leave it alone. False when a
    // thread was created or adopted already.
    bool adoptCurrent();
    bool isAdopted() const { return adopted; }

    bool isCreated() const { return handle != 0; }
    ThreadHandle getHandle() const { return handle; }
    // True when called on this thread.
    bool isCurrent() const;

    // Scheduling the system reports for the thread; false when there is none.
    bool getScheduling(ThreadScheduling& scheduling) const;
    // What a level asks for, before any fallback.
    static ThreadScheduling schedulingForLevel(std::int32_t level);
    static ThreadHandle currentHandle();
    static bool currentScheduling(ThreadScheduling& scheduling);

private:
    ThreadHandle handle = 0;
    void* gate = nullptr;
    bool joined = false; // joined or detached: the handle is no longer ours
    bool adopted = false; // the calling thread of adoptCurrent: never ours
};

// Blocks the calling thread; negative milliseconds block for ever.
void sleepMilliseconds(std::int32_t milliseconds);

} // namespace Platform
