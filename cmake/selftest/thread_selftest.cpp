// Two threads write one plain integer without any ordering between them: the
// ThreadSanitizer tree must report the race. The runtime misses a single
// unordered pair now and then (about one run in a few hundred), so the race is
// committed in several rounds while both threads are alive; relaxed atomics
// keep them overlapping without ordering the writes.

#include <atomic>
#include <cstdio>
#include <thread>

namespace
{
constexpr int kRounds = 16;
int shared[kRounds] = {};
}

int main()
{
    for (int round = 0; round < kRounds; ++round)
    {
        std::atomic<int> stage{0};
        std::thread other([&stage, round] {
            shared[round] = 1;
            stage.store(1, std::memory_order_relaxed);
            while (stage.load(std::memory_order_relaxed) != 2)
                std::this_thread::yield();
        });
        while (stage.load(std::memory_order_relaxed) != 1)
            std::this_thread::yield();
        shared[round] = 2;
        stage.store(2, std::memory_order_relaxed);
        other.join();
    }
    std::printf("value %d\n", shared[0]);
    return 0;
}
