// The plug-in context's kept texts asked for from several plug-in threads at
// once: each text is read from the application once and every thread gets the
// same kept copy. Also run under ThreadSanitizer, which sees an unguarded
// first fill even where the answers come out right.
#include "gui/plugins/uplugincontext.h"

#include "gui/application/gapplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace Veltraxon;

namespace
{

class PluginContextThreadsApplication : public GApplication
{
public:
    PluginContextThreadsApplication() : GApplication(kNoPlatform, u"Quivra")
    {
        setVersion(u"Version 2.0.0", u"449");
    }
    String getName() const override
    {
        nameReads.fetch_add(1, std::memory_order_relaxed);
        return GApplication::getName();
    }
    mutable std::atomic<int> nameReads{0};
};

struct PluginContextThreadsAnswers
{
    const char8* name = nullptr;
    const char8* version = nullptr;
    const char8* build = nullptr;
};

} // namespace

TEST(PluginContextThreads, TheNarrowTextsAreFilledOnceWhileThreadsAskTogether)
{
    auto* application = new PluginContextThreadsApplication;
    IHostApplicationA& narrow = UPluginContext::instance();
    constexpr int kThreads = 4;
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        UHostApplication::resetTextsForTesting();
        application->nameReads = 0;
        std::atomic<bool> go{false};
        std::atomic<int> ready{0};
        std::vector<PluginContextThreadsAnswers> answers(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back(
                [&, i]
                {
                    ready.fetch_add(1);
                    while (!go.load(std::memory_order_acquire))
                        std::this_thread::yield();
                    // Each thread starts on another text, so that the first
                    // fills of all three meet the other threads' reads.
                    for (int k = 0; k < 3; ++k)
                        switch ((i + k) % 3)
                        {
                        case 0:
                            answers[size_t(i)].name = narrow.getApplicationName();
                            break;
                        case 1:
                            answers[size_t(i)].version = narrow.getApplicationVersion();
                            break;
                        default:
                            answers[size_t(i)].build = narrow.getApplicationBuild();
                            break;
                        }
                });
        while (ready.load() < kThreads)
            std::this_thread::yield();
        go.store(true, std::memory_order_release);
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(application->nameReads.load(), 1);
        for (const PluginContextThreadsAnswers& each : answers)
        {
            EXPECT_STREQ(each.name, "Quivra");
            EXPECT_STREQ(each.version, "Version 2.0.0");
            EXPECT_STREQ(each.build, "449");
            EXPECT_EQ(each.name, answers[0].name) << "one kept copy";
            EXPECT_EQ(each.version, answers[0].version);
            EXPECT_EQ(each.build, answers[0].build);
        }
    }
    delete application;
    UHostApplication::resetTextsForTesting();
}
