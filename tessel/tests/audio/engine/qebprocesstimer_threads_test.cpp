// The process timer with its driver on a thread of its own while other threads
// move the reference, read the mapping and change the listeners: no reader
// ever sees an anchor made of two references, and a removed listener is freed
// only once no block can still call it.

#include "audio/engine/qebprocesstimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{

constexpr double kEdevThreadRate = 48000.0;
constexpr int32 kEdevThreadFrames = 48; // 1 ms

class EdevCountingListener : public CmObject, public IProcessTimerListener
{
public:
    explicit EdevCountingListener(std::atomic<int32>& alive) : alive(alive) { ++alive; }
    ~EdevCountingListener() override { --alive; }
    CmObject* clone() const override { return nullptr; }
    Veltraxon::tresult queryInterface(const Veltraxon::TUID iid, void** obj) override
    {
        return CmObject::queryInterface(iid, obj);
    }
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }
    void timerUpdated(int64, int64 position, bool) QUIVRA_NONBLOCKING override
    {
        calls.fetch_add(1, std::memory_order_relaxed);
        last.store(position, std::memory_order_relaxed);
    }
    std::atomic<int32>& alive;
    std::atomic<int32> calls{0};
    std::atomic<int64> last{0};
};

TEST(ProcessTimerThreadsTest, ReferencesMovedAndReadWhileTheDriverRuns)
{
    QebProcessTimer* timer = new QebProcessTimer;
    timer->setSampleRate(kEdevThreadRate);
    // The driver's host time follows its sample counter exactly, and every
    // reference lies on the line position = host - 1 s, so any lock, whichever
    // reference it came from, maps host time t to t - 1 s. A torn anchor would not.
    constexpr int64 kHostStart = 10'000'000'000;
    std::atomic<bool> stop{false};
    std::atomic<int64> blocks{0};
    std::thread driver([&] {
        int64 position = 0;
        while (!stop.load())
        {
            const int64 host = kHostStart + static_cast<int64>(position / kEdevThreadRate * 1e9);
            timer->update(host, position, kEdevThreadFrames);
            position += kEdevThreadFrames;
            blocks.fetch_add(1);
            std::this_thread::yield();
        }
    });

    std::atomic<int32> alive{0};
    std::thread listeners([&] {
        while (!stop.load())
        {
            auto* listener = new EdevCountingListener(alive);
            const int32 slot = timer->addListener(listener);
            listener->release();
            std::this_thread::yield();
            if (slot >= 0) timer->removeListener(listener);
        }
    });

    int32 mismatches = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int32 i = 0; i < 2000 && std::chrono::steady_clock::now() < deadline; ++i)
    {
        const double host = 10.0 + (i % 50) * 0.01;
        timer->setReference(host, host - 1.0);
        if (i % 7 == 0) timer->setPosition(i);
        const double probe = 12.5;
        const double position = timer->getPositionAtHostTime(probe);
        if (timer->isAnchored() && std::fabs(position - (probe - 1.0)) > 2.0 / kEdevThreadRate) ++mismatches;
        if (i % 100 == 0)
        {
            // Let the driver take the lock now and then.
            const int64 seen = blocks.load();
            while (blocks.load() < seen + 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
    }
    stop.store(true);
    driver.join();
    listeners.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_TRUE(timer->isAnchored());
    timer->release();
    // Every listener was freed, none while a block could call it (ASan would tell).
    EXPECT_EQ(alive.load(), 0);
}

} // namespace
