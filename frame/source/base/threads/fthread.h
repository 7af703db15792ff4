#pragma once
// Veltraxon::FThread: a named thread whose body is the virtual `run`. The
// system thread is created held at a start gate; `start` applies the stored
// priority level (through the virtual `setPriority`) before releasing it, so
// the thread runs no instruction of `run` with the wrong scheduling. The
// object outlives its thread: the owner joins (or cancels) before destroying
// it, since the destructor neither stops nor waits.
//
// A record may also stand for a thread it did not start (the GUI thread's,
// FGUIThread): it adopts the thread that makes it, counts as started and
// names it, but is never joined, cancelled or rescheduled. getCurrent finds
// the record of the calling thread either way.

#include "base/object/ftypes.h"
#include "base/strings/vstring.h"
#include "platform/threads/thread.h"

namespace Veltraxon
{

class FThread
{
public:
    // Levels 0 to 2 use normal scheduling, 3 to 5 round-robin real-time
    // scheduling where the system grants it.
    static constexpr int32 kDefaultPriority = 2;

    explicit FThread(const char* name = nullptr);
    virtual ~FThread();

    FThread(const FThread&) = delete;
    FThread& operator=(const FThread&) = delete;

    // Stores the level; applies it and answers true once the thread exists,
    // answers false before `start` (which applies it then).
    virtual bool setPriority(int32 level);
    virtual void reserved() {}
    // The thread's work; the answer is the thread's exit code.
    virtual int32 run() { return 0; }

    // Creates and starts the thread; a second call does nothing.
    void start();
    // True at once when never started; otherwise waits for the thread to end
    // and answers whether that wait succeeded.
    bool join();
    // Asks the system to cancel the thread at its next cancellation point.
    void cancel();
    Platform::ThreadHandle getHandle() const { return thread.getHandle(); }
    bool setTag(int32 value);

    int32 getPriority() const { return priority; }
    bool isStarted() const { return started; }
    // The name as 8-bit text; empty when none was given.
    const char* getName() const { return name.text8(); }

    // Blocks the calling thread; negative milliseconds block for ever.
    static void sleep(int32 milliseconds);

    // The record of the calling thread: the FThread whose run it is running,
    // or the record that adopted it; null for any other thread.
    static FThread* getCurrent();

protected:
    // Makes this record stand for the calling thread (see above); false when
    // it was started or adopted already.
    bool adoptCurrentThread();

    // True when called on this object's own thread.
    bool isCurrentThread() const { return thread.isCurrent(); }
    // Lets the thread end without a join; for objects that delete themselves
    // on their own thread.
    bool detach() { return thread.detach(); }

    int32 priority = kDefaultPriority;
    int32 tag = -1; // free for subclasses
    bool started = false;
    // Kept as 8-bit text from the start, so reading it never converts it.
    String name;

private:
    static int32 threadEntry(void* object);

    Platform::Thread thread;
};

} // namespace Veltraxon
