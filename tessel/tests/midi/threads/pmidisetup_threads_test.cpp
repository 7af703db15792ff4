#include "../quantizetesting.h"

#include "midi/setup/pmidisetup.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using MidiTesting::TestGridQuantize;

TEST(PMidiSetupThreads, QuantizeAskedFirstFromSeveralThreadsIsMadeOnce)
{
    for (int round = 0; round < 20; ++round)
    {
        PMidiSetup setup;
        const int32 before = TestGridQuantize::made.load();
        std::vector<CmObject*> seen(4, nullptr);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&setup, &seen, i] { seen[i] = setup.getQuantize(); });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_NE(seen[0], nullptr);
        for (CmObject* quantize : seen)
            EXPECT_EQ(quantize, seen[0]);
        EXPECT_EQ(TestGridQuantize::made.load(), before + 1);
    }
}
