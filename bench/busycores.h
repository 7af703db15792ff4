#pragma once
// Every processor busy: one thread per processor this process may use, each
// spinning on arithmetic at normal priority until the object goes, as a
// machine does whose other jobs keep every core at work. A benchmark runs a
// case and its reference beside it, so that both meet the same load.

#include "platform/threads/spinwait.h"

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
        const std::int32_t count = Platform::usableProcessorCount();
        for (std::int32_t i = 0; i < count; ++i)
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
