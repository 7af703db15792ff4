#pragma once
// Threads a subsystem runs for the whole process (the media scanners, the
// media browsers' one-shot threads) must end before the static objects they
// use are destroyed: the native file system, the dependency registry, the
// class and attribute registries. Each such subsystem registers how to stop
// and join its threads with a static FThreadStop record, and every end of a
// process runs the records before static destruction begins: the program's
// shut-down before its terminators (UPlatformController), a test program at
// the end of its tests, a test's child process before it exits and, for a
// test that calls exit itself, at exit (testsupport, through
// Platform::endThreads).
//
// The list may run more than once: a record does nothing when its threads do
// not exist (never made, or stopped already) and never makes what it stops.
// Records run in registration order, on the calling thread; the list run
// again from inside a record (one that ends the process) returns at once.
// The list is intrusive and constant-initialised, like the start-up
// records', so records may register from any static initialiser.

class FThreadStop
{
public:
    using Function = void (*)();

    FThreadStop(Function function, const char* name);
    FThreadStop(const FThreadStop&) = delete;
    FThreadStop& operator=(const FThreadStop&) = delete;

    // Stops and joins the threads of every record.
    static void runAll();
    // The records of that name.
    static int countNamed(const char* name);

    const char* getName() const { return name; }

private:
    Function function;
    const char* name;
    FThreadStop* next = nullptr;
};
