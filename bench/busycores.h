#pragma once
// Every processor busy: one thread on each processor this process may use,
// spinning on arithmetic at normal priority until the object goes, as a
// machine does whose other jobs keep every core at work. A benchmark runs a
// case and its reference beside it, so that both meet the same load.
//
// Each busy thread is held on its own processor. Left free, the kernel's
// balancer pairs busy threads on one core now and then and leaves another to
// whichever thread of the case is there: which run found a free core then
// decided a ratio, and one render against itself gave 0.7 to 1.6. Held, every
// core keeps exactly one other job, for the case and its reference alike.

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace BenchSupport
{

class BusyCores
{
public:
    // `busy` false starts nothing (the quiet case of a table).
    explicit BusyCores(bool busy = true)
    {
        if (!busy) return;
        cpu_set_t usable;
        CPU_ZERO(&usable);
        if (sched_getaffinity(0, sizeof usable, &usable) != 0) return;
        for (int processor = 0; processor < CPU_SETSIZE; ++processor)
        {
            if (!CPU_ISSET(processor, &usable)) continue;
            threads.emplace_back(
                [this]
                {
                    std::uint64_t x = 88172645463325252ull;
                    while (!stop.load(std::memory_order_relaxed))
                        for (int k = 0; k < 4096; ++k)
                        {
                            x ^= x << 13;
                            x ^= x >> 7;
                            x ^= x << 17;
                        }
                    sink.store(x, std::memory_order_relaxed);
                });
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(processor, &one);
            pthread_setaffinity_np(threads.back().native_handle(), sizeof one, &one);
        }
    }
    ~BusyCores()
    {
        stop.store(true);
        for (std::thread& thread : threads)
            thread.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> sink{0};
    std::vector<std::thread> threads;
};

} // namespace BenchSupport
