#include "commands/commandtesting.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// Workers fire while the GUI thread keeps adding and removing the command and
// running idle passes: each firing is delivered exactly once, whether the
// command exists when its message arrives or not.
TEST(GCommandManagerThreads, FiringsFromWorkersAreDeliveredOnceWhileTheRegistryChanges)
{
    constexpr int kWorkers = 4;
    constexpr int kFirings = 250;
    CommandTesting::CategoryScope scope{"Threads"};
    CommandTesting::RecordingHandler handler("Threads");
    GCommandManager& manager = GCommandManager::instance();

    std::atomic<int> running{kWorkers};
    std::atomic<int> refused{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back(
            [&]()
            {
                for (int i = 0; i < kFirings; ++i)
                    if (manager.executeCommand("Threads", "Fire") != 0) refused++;
                running--;
            });

    int round = 0;
    while (running.load() > 0 || handler.countInterpreted() < kWorkers * kFirings)
    {
        if (round % 2 == 0)
            manager.addCommand("Threads", "Fire");
        else
            manager.removeCommand("Threads", "Fire");
        UController::instance().idle();
        if (++round > 1000000) break; // a lost firing fails below instead of hanging
    }
    for (std::thread& worker : workers)
        worker.join();
    for (int pass = 0; pass < 3; ++pass)
        UController::instance().idle();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(handler.countInterpreted(), kWorkers * kFirings);
}

} // namespace
