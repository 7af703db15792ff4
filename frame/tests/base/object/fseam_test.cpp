#include "base/object/fseam.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// A seam as a lower layer declares one: a settable function beside its record.
using SeamTestHook = int (*)();
SeamTestHook seamTestHook = nullptr;
QUIVRA_SEAM(seamTestHookSeam, "SeamTest::setHook", "frame_base_tests");

SeamTestHook setSeamTestHook(SeamTestHook hook)
{
    SeamTestHook previous = seamTestHook;
    seamTestHook = hook;
    seamTestHookSeam.setInstalled(hook != nullptr);
    return previous;
}

int seamTestAnswer()
{
    return 42;
}

int seamTestOtherAnswer()
{
    return 7;
}

// A record whose setter runs before any static initialiser of this file
// enlisted it: the record must be listed all the same, and stay marked.
constinit FSeam seamTestEarlyRecord{"SeamTest::early", "frame_base_tests", __FILE__};

int seamTestCount(const char* name)
{
    int count = 0;
    for (const FSeam* seam = FSeam::getFirst(); seam; seam = seam->getNext())
        if (std::string(seam->getName()) == name) ++count;
    return count;
}

} // namespace

TEST(SeamRegistry, ADeclaredSeamIsListedOnceWithItsLayerAndFile)
{
    const FSeam* seam = FSeam::find("SeamTest::setHook");
    ASSERT_EQ(seam, &seamTestHookSeam);
    EXPECT_STREQ(seam->getLayer(), "frame_base_tests");
    EXPECT_NE(std::string(seam->getFile()).find("fseam_test.cpp"), std::string::npos) << seam->getFile();
    EXPECT_EQ(seamTestCount("SeamTest::setHook"), 1);
    // Enlisting again keeps one entry.
    seamTestHookSeam.enlist();
    EXPECT_EQ(seamTestCount("SeamTest::setHook"), 1);
    EXPECT_EQ(FSeam::find("SeamTest::noSuchSeam"), nullptr);
    EXPECT_EQ(FSeam::find(nullptr), nullptr);
}

TEST(SeamRegistry, TheSetterMarksWhatItHoldsSoASwapAndRestoreKeepsTheMark)
{
    EXPECT_FALSE(seamTestHookSeam.isInstalled()) << "nothing installs it";
    const SeamTestHook before = setSeamTestHook(&seamTestAnswer);
    EXPECT_EQ(before, nullptr);
    EXPECT_TRUE(seamTestHookSeam.isInstalled());

    // A test that swaps an installed seam and puts it back leaves it installed.
    const SeamTestHook saved = setSeamTestHook(&seamTestOtherAnswer);
    EXPECT_TRUE(seamTestHookSeam.isInstalled());
    setSeamTestHook(saved);
    EXPECT_TRUE(seamTestHookSeam.isInstalled());
    EXPECT_EQ(seamTestHook(), 42);

    // Cleared back, it reads as empty again.
    setSeamTestHook(nullptr);
    EXPECT_FALSE(seamTestHookSeam.isInstalled());
}

TEST(SeamRegistry, ARecordMarkedBeforeItWasEnlistedIsListedAndKeepsItsMark)
{
    seamTestEarlyRecord.setInstalled(true);
    EXPECT_EQ(FSeam::find("SeamTest::early"), &seamTestEarlyRecord);
    EXPECT_TRUE(seamTestEarlyRecord.isInstalled());
    // The enlisting a static initialiser would do afterwards neither lists it
    // twice nor clears the mark.
    seamTestEarlyRecord.enlist();
    EXPECT_EQ(seamTestCount("SeamTest::early"), 1);
    EXPECT_TRUE(seamTestEarlyRecord.isInstalled());
    seamTestEarlyRecord.setInstalled(false);
}

TEST(SeamRegistry, RecordsEnlistedFromManyThreadsAtOnceAreAllListed)
{
    // Modules loaded at run time may enlist while another thread does.
    constexpr int kThreads = 8;
    constexpr int kEach = 64;
    // Made once: the records stay listed for the rest of the process.
    static const std::vector<std::string> names = []
    {
        std::vector<std::string> made;
        for (int i = 0; i < kThreads * kEach; ++i)
            made.push_back("SeamTest::concurrent" + std::to_string(i));
        return made;
    }();
    static const std::vector<std::unique_ptr<FSeam>> records = []
    {
        std::vector<std::unique_ptr<FSeam>> made;
        for (const std::string& name : names)
            made.push_back(std::make_unique<FSeam>(name.c_str(), "frame_base_tests", __FILE__));
        return made;
    }();

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kEach; ++i)
                    records[static_cast<size_t>(t * kEach + i)]->setInstalled(true);
            });
    for (std::thread& thread : threads)
        thread.join();

    int found = 0;
    for (const FSeam* seam = FSeam::getFirst(); seam; seam = seam->getNext())
        if (std::string(seam->getName()).rfind("SeamTest::concurrent", 0) == 0)
        {
            ++found;
            EXPECT_TRUE(seam->isInstalled()) << seam->getName();
        }
    EXPECT_EQ(found, kThreads * kEach);
}
