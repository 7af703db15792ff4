// The MIDI remote's input queue under ThreadSanitizer: the loopback's input
// thread fills it, as the MIDI thread does, while the GUI thread's idle passes
// drain it.

#include "remote/pmidiremote.h"
#include "remotetesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

using namespace RemoteTesting;

namespace
{

// Records the number each message carries (data 1 and data 2, seven bits
// each); handled on the GUI thread only.
class MrtNumberingRemote : public PMidiRemote
{
public:
    explicit MrtNumberingRemote(const char8* name) : PMidiRemote(name) {}

    void handleMidiEvent(PMidiEvent* event) override
    {
        numbers.push_back(event->getData1() * 128 + event->getData2());
        taken.store(static_cast<int32>(numbers.size()));
    }

    std::vector<int32> numbers;
    std::atomic<int32> taken{0};
};

} // namespace

using MidiRemoteThreads = RemoteStudioTest;

TEST_F(MidiRemoteThreads, TheInputThreadFillsTheQueueWhileIdlePassesDrainIt)
{
    auto* remote = new MrtNumberingRemote(uniqueName("Threaded Remote").c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    ASSERT_TRUE(remote->activatePorts());
    ASSERT_TRUE(remote->connectInput(surfaceSource()));

    constexpr int32 kMessages = 4000;
    // A bound for a broken queue only: nothing here waits for it to pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    const auto beforeDeadline = [&] { return std::chrono::steady_clock::now() < deadline; };
    const int64 stamp = loopback.now();
    std::atomic<bool> go{false};
    std::atomic<bool> fed{false};
    std::thread feeder(
        [&]
        {
            while (!go.load())
                std::this_thread::yield();
            for (int32 i = 0; i < kMessages; ++i)
            {
                // Halfway, until an idle pass has taken some: the rest then
                // arrives while the passes go on draining.
                if (i == kMessages / 2)
                    while (remote->taken.load() == 0 && beforeDeadline())
                        std::this_thread::yield();
                loopback.inject(kSurfaceOut, {0xB0, uint8(i / 128), uint8(i % 128)}, stamp);
            }
            fed.store(true);
        });
    go.store(true);
    int32 passesWhileFed = 0;
    while (remote->taken.load() < kMessages && beforeDeadline())
    {
        const bool feeding = !fed.load();
        const int32 before = remote->taken.load();
        idlePass();
        if (feeding && remote->taken.load() > before) ++passesWhileFed;
    }
    feeder.join();
    EXPECT_TRUE(loopback.waitForInput());
    idlePass();

    std::vector<int32> expected(kMessages);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(remote->numbers, expected) << "every message once, in the order it came";
    EXPECT_EQ(remote->countQueuedEvents(), 0);
    EXPECT_GT(passesWhileFed, 0) << "the passes drained while messages still came";
    remote->deactivatePorts();
    studio->removeDevice(remote);
}
