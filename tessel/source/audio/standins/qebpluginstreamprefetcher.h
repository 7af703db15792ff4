#pragma once
// Stands in for the plug-in stream prefetcher until plug-in hosting provides
// it: the root makes one, ticks it at the start of every block on the audio
// thread and tells it the engine time once per preload pass. It does nothing
// with either yet; the tick count lets tests see that the root drives it.

#include "base/object/ftypes.h"
#include "platform/threads/nonblocking.h"

#include <atomic>

class QebPluginStreamPrefetcher
{
public:
    void tick() QUIVRA_NONBLOCKING { ticks.fetch_add(1, std::memory_order_relaxed); }
    void setEngineTime(double seconds) { engineTime = seconds; }

    int64 getTickCount() const { return ticks.load(std::memory_order_relaxed); }
    double getEngineTime() const { return engineTime; }

private:
    std::atomic<int64> ticks{0};
    double engineTime = 0.0;
};
