#pragma once
// The preload thread as far as the mixer device reads it until the preload and
// loader threads bring it: the disk load it measured (0 to 1), its overload
// flag, and the pause the mixer takes around a reconfiguration. The loader
// threads grow it; until then the load is 0 and the flag off unless a test
// sets them.

#include "base/object/ftypes.h"

#include <atomic>

class QEBPreloadThread
{
public:
    static double getDiskLoad() { return diskLoad.load(std::memory_order_relaxed); }
    static bool isOverloaded() { return overloaded.load(std::memory_order_relaxed); }
    static void setDiskLoad(double load) { diskLoad.store(load, std::memory_order_relaxed); }
    static void setOverloaded(bool state) { overloaded.store(state, std::memory_order_relaxed); }

    // A switch, not a count: the mixer's reconfiguration pauses it on every
    // begin, and its one end lets it run again.
    static void pause() { paused.store(true); }
    static void resume() { paused.store(false); }
    static bool isPaused() { return paused.load(); }

private:
    static inline std::atomic<double> diskLoad{0.0};
    static inline std::atomic<bool> overloaded{false};
    static inline std::atomic<bool> paused{false};
};
