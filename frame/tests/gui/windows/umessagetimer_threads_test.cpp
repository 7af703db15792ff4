// Pending message timers released from another thread while the GUI thread
// runs idle passes: each timer delivers at most once, a cancelled one never
// after its release, and every timer is freed (the sanitizer tree checks the
// races and the leak checker the frees).

#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "gui/windows/utimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

class CountingReceiver : public CmObject
{
public:
    bool notify(FMessage&) override
    {
        delivered.fetch_add(1);
        return true;
    }
    std::atomic<int> delivered{0};
};

TEST(MessageTimerThreads, ReleasesFromAnotherThreadCancelOrDeliverExactlyOnce)
{
    constexpr int kTimers = 200;
    CountingReceiver receiver;
    std::vector<UMessageTimer*> timers;
    for (int i = 0; i < kTimers; ++i)
        timers.push_back(new UMessageTimer(&receiver, i % 2 ? 0 : 100000, new FMessage("Deferred")));

    std::atomic<bool> go{false};
    std::thread releaser(
        [&]
        {
            while (!go.load())
                std::this_thread::yield();
            for (UMessageTimer* timer : timers)
                timer->release();
        });
    go.store(true);
    for (int pass = 0; pass < 50; ++pass)
        UController::instance().idle();
    releaser.join();
    UController::instance().idle(); // sweeps what was cancelled last

    // The far ones were all cancelled; the near ones delivered or were cancelled first.
    EXPECT_LE(receiver.delivered.load(), kTimers / 2);
    for (int pass = 0; pass < 3; ++pass)
        UController::instance().idle();
    EXPECT_LE(receiver.delivered.load(), kTimers / 2);
}

} // namespace
