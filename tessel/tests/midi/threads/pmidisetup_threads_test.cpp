/*
 * Lets four threads ask a new setup for its quantize object and compares the pointers they get.
 */
#include "midi/setup/pmidisetup.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(PMidiSetupThreads, QuantizeAskedFirstFromSeveralThreadsIsMadeOnce)
{
    for (int round = 0; round < 20; ++round)
    {
        // The race is over who asks first, so each round needs a setup that nobody has asked yet.
        PMidiSetup setup;
        std::vector<CmObject*> seen(4, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&setup, &seen, i] { seen[i] = setup.getQuantize(); });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_NE(seen[0], nullptr);
        for (CmObject* quantize : seen)
            EXPECT_EQ(quantize, seen[0]);
        // One made and kept: every thread got it, and the setup holds its only reference.
        EXPECT_EQ(setup.getQuantize(), seen[0]);
        EXPECT_EQ(seen[0]->getRefCount(), 1);
    }
}
