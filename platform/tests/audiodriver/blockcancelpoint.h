#pragma once
// A place inside a block callback where the block thread waits until its
// thread is cancelled, busy for the most part and now and then at a
// cancellation point (a sleep), and which tells the test whether the thread
// got there, was unwound from there, or came back.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace Platform::Audio
{

class BlockCancelPoint
{
public:
    // On the block thread. Returns only when nobody cancelled the thread
    // within a minute or `release` was called.
    void waitHere()
    {
        struct Left
        {
            std::atomic<bool>& flag;
            ~Left() { flag.store(true); }
        } left{this->left};
        thread.store(pthread_self());
        inside.store(true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!released.load() && std::chrono::steady_clock::now() < end)
        {
            busy(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        returned.store(true);
    }

    void release() { released.store(true); }

    // On the test's thread: waits (at most a minute) for the flag.
    static bool waitFor(const std::atomic<bool>& flag)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!flag.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return flag.load();
    }

    std::atomic<pthread_t> thread{};
    std::atomic<bool> inside{false};
    std::atomic<bool> left{false};     // by return or by unwinding
    std::atomic<bool> returned{false}; // came back from the wait
    std::atomic<bool> released{false};

private:
    // Most of the wait is spent here, in a function that may not throw and
    // holds no cancellation point: a cancellation that may land anywhere
    // (an asynchronous one) lands here and ends the process, while one that
    // waits for a cancellation point comes at the sleep.
    void busy(std::chrono::milliseconds span) noexcept
    {
        const auto end = std::chrono::steady_clock::now() + span;
        while (!released.load() && std::chrono::steady_clock::now() < end)
        {
        }
    }
};

} // namespace Platform::Audio
