#pragma once
// Stand-ins the engine's tests and benchmarks share: a driver side whose
// answers the test sets, and a counter of the allocations the calling thread
// makes while a block runs.

#include "audio/engine/qebprocessroot.h"
#include "base/components/fsharedlibrary.h"

#include <cstddef>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*))
    __attribute__((weak));

// A driver that never runs, at a fixed rate and block size.
class QebTestDriver : public IQebRootDriverHost
{
public:
    QebTestDriver() = default;
    QebTestDriver(double rate, int32 block) : rate(rate), block(block) {}

    double getSampleRate() override { return rate; }
    int32 getBlockSize() override { return block; }
    bool isDriverRunning() override { return running; }
    void setProcessorMask(uint64 value) override { mask = value; }
    int32 getProcessLevel() override { return level; }

    double rate = 44100.0;
    int32 block = 512;
    bool running = false;
    uint64 mask = 0;
    int32 level = 0;
};

// Takes the root off the driver to render offline on `threads` threads (its
// workers started as if the machine had that many processors), with the
// order built from what it holds.
inline void qebTestStartOffline(QebProcessRoot& root, int32 threads)
{
    FProcessorInfo::setProcessorCountOverride(threads);
    if (threads > 1) root.setMultiprocessing(true);
    FProcessorInfo::setProcessorCountOverride(0);
    root.setDisabled(true);
    root.prepare();
    root.flushPendingResumes();
    root.resume();
}

// Counts allocations made on the constructing thread while it lives. Without
// the sanitizer hooks (the realtime tree checks allocations by itself) it
// counts nothing.
class QebTestAllocations
{
public:
    QebTestAllocations()
    {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks &&
                                      __sanitizer_install_malloc_and_free_hooks(&hook, &release) != 0;
        (void)installed;
        counted() = 0;
        armed() = true;
    }
    ~QebTestAllocations() { armed() = false; }
    QebTestAllocations(const QebTestAllocations&) = delete;
    QebTestAllocations& operator=(const QebTestAllocations&) = delete;

    int64 count() const { return counted(); }

private:
    static bool& armed()
    {
        static thread_local bool value = false;
        return value;
    }
    static int64& counted()
    {
        static thread_local int64 value = 0;
        return value;
    }
    static void hook(const volatile void*, std::size_t)
    {
        if (armed()) ++counted();
    }
    static void release(const volatile void*) {}
};
