#include "base/object/finitializer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// What the hooks of a test did, in order: each appends its name.
std::string gTrace;
// Names of hooks that fail.
std::string gFailing;

template <int N>
bool hook()
{
    static const char names[] = "ABCDEFGH";
    gTrace += names[N];
    return gFailing.find(names[N]) == std::string::npos;
}

using Hook = bool (*)();
constexpr Hook kHooks[] = {hook<0>, hook<1>, hook<2>, hook<3>, hook<4>, hook<5>, hook<6>, hook<7>};

class StartupHooks : public testing::Test
{
protected:
    void SetUp() override
    {
        gTrace.clear();
        gFailing.clear();
    }
    // Registers an initialiser for hook `index` (its name is "A" + index).
    void initializer(int index, const char* after = nullptr)
    {
        initializers.push_back(std::make_unique<FInitializer>(kHooks[index], kNames[index], after));
    }
    static constexpr const char* kNames[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    FStartupHooksTestScope scope;
    std::vector<std::unique_ptr<FInitializer>> initializers;
    std::vector<std::unique_ptr<FPreInitializer>> preInitializers;
    std::vector<std::unique_ptr<FTerminator>> terminators;
};

TEST_F(StartupHooks, PreInitializersRunByOrderWithTheTieRuleOfSortedInsertion)
{
    struct Case
    {
        std::vector<int> orders;
        const char* expected;
    };
    // Equal orders keep registration order when appended, not when put first.
    const Case cases[] = {
        {{5, 0, 0}, "CBA"},     {{0, 0, 5}, "ABC"}, {{3, 1, 2}, "BCA"},
        {{1, 5, 3, 3}, "ACDB"}, {{2, 2, 2}, "ABC"},
    };
    for (const Case& c : cases)
    {
        FStartupHooksTestScope inner;
        gTrace.clear();
        preInitializers.clear();
        for (size_t i = 0; i < c.orders.size(); ++i)
            preInitializers.push_back(std::make_unique<FPreInitializer>(kHooks[i], kNames[i], c.orders[i]));
        EXPECT_TRUE(FPreInitializer::runAll());
        EXPECT_EQ(gTrace, c.expected) << "orders starting " << c.orders[0];
    }
}

TEST_F(StartupHooks, InitializersWaitForTheOneTheyName)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> after; // per record A, B, ...; null: none
        const char* expected;
    };
    const Case cases[] = {
        {"A after C runs in the second pass", {"C", nullptr, nullptr}, "BCA"},
        {"a chain needs several passes", {"B", "C", nullptr}, "CBA"},
        {"a missing name runs in the forced pass", {"missing", nullptr, nullptr}, "BCA"},
        {"two naming each other run forced, in list order", {"B", "A", nullptr}, "CAB"},
        {"the forced pass keeps list order of leftovers", {"X", nullptr, "Y", nullptr}, "BDAC"},
        {"a record named later in the same pass", {nullptr, "C", nullptr, "B"}, "ACBD"},
    };
    for (const Case& c : cases)
    {
        FStartupHooksTestScope inner;
        gTrace.clear();
        initializers.clear();
        for (size_t i = 0; i < c.after.size(); ++i)
            initializer(static_cast<int>(i), c.after[i]);
        EXPECT_TRUE(FInitializer::runAll()) << c.name;
        EXPECT_EQ(gTrace, c.expected) << c.name;
    }
}

TEST_F(StartupHooks, AnAfterNameOfAPreInitializerCountsAsMissing)
{
    preInitializers.push_back(std::make_unique<FPreInitializer>(kHooks[7], "H", 0));
    initializer(0, "H");
    initializer(1);
    EXPECT_TRUE(FPreInitializer::runAll());
    EXPECT_TRUE(FInitializer::runAll());
    EXPECT_EQ(gTrace, "HBA");
}

TEST_F(StartupHooks, AFailingInitializerStopsTheRunAndDropsTheList)
{
    initializer(0);
    initializer(1);
    initializer(2);
    gFailing = "B";
    EXPECT_FALSE(FInitializer::runAll());
    EXPECT_EQ(gTrace, "AB");
    gTrace.clear();
    EXPECT_TRUE(FInitializer::runAll());
    EXPECT_EQ(gTrace, "");
}

TEST_F(StartupHooks, PreAndPostInitializersStopAtTheFirstFailure)
{
    FPreInitializer a(kHooks[0], "A", 0), b(kHooks[1], "B", 0), c(kHooks[2], "C", 0);
    FPostInitializer d(kHooks[3], "D"), e(kHooks[4], "E"), f(kHooks[5], "F");
    gFailing = "BE";
    EXPECT_FALSE(FPreInitializer::runAll());
    EXPECT_FALSE(FPostInitializer::runAll());
    EXPECT_EQ(gTrace, "ABDE");
}

TEST_F(StartupHooks, TerminatorsRunInRegistrationOrderAndAllRun)
{
    struct Case
    {
        const char* failing;
        bool result;
    };
    // The result is the last terminator's, whatever the others answered.
    const Case cases[] = {{"", true}, {"A", true}, {"C", false}, {"AB", true}};
    for (const Case& c : cases)
    {
        FStartupHooksTestScope inner;
        gTrace.clear();
        gFailing = c.failing;
        FTerminator a(kHooks[0], "A"), b(kHooks[1], "B"), last(kHooks[2], "C");
        EXPECT_TRUE(FInitializer::runAll());
        EXPECT_EQ(FTerminator::runAll(), c.result) << c.failing;
        EXPECT_EQ(gTrace, "ABC") << c.failing;
    }
}

TEST_F(StartupHooks, TerminatorsRunNothingWhenInitializationNeverBegan)
{
    FTerminator a(kHooks[0], "A");
    EXPECT_FALSE(FInitializer::didRun());
    EXPECT_FALSE(FTerminator::runAll());
    EXPECT_EQ(gTrace, "");
    // The list is gone: a later run finds nothing to do.
    EXPECT_TRUE(FInitializer::runAll());
    EXPECT_TRUE(FTerminator::runAll());
    EXPECT_EQ(gTrace, "");
}

TEST_F(StartupHooks, RemoveAllDropsEveryListUnrun)
{
    FPreInitializer a(kHooks[0], "A", 0);
    FInitializer b(kHooks[1], "B");
    FPostInitializer c(kHooks[2], "C");
    FTerminator d(kHooks[3], "D");
    FPreInitializer::removeAll();
    FInitializer::removeAll();
    FPostInitializer::removeAll();
    FTerminator::removeAll();
    EXPECT_TRUE(FPreInitializer::runAll());
    EXPECT_TRUE(FInitializer::runAll());
    EXPECT_TRUE(FPostInitializer::runAll());
    EXPECT_TRUE(FTerminator::runAll());
    EXPECT_EQ(gTrace, "");
}

TEST_F(StartupHooks, ASecondRunOrAnEmptyKindAnswersTrueAndRunsNothing)
{
    EXPECT_TRUE(FPreInitializer::runAll());
    EXPECT_TRUE(FPostInitializer::runAll());
    EXPECT_TRUE(FTerminator::runAll());
    FPostInitializer a(kHooks[0], "A");
    initializer(1);
    EXPECT_TRUE(FPostInitializer::runAll());
    EXPECT_TRUE(FInitializer::runAll());
    EXPECT_EQ(gTrace, "AB");
    EXPECT_TRUE(FPostInitializer::runAll());
    EXPECT_TRUE(FInitializer::runAll());
    EXPECT_EQ(gTrace, "AB");
    // A record registered after its kind ran starts a new list.
    FPostInitializer late(kHooks[2], "C");
    EXPECT_TRUE(FPostInitializer::runAll());
    EXPECT_EQ(gTrace, "ABC");
}

int gPlainCalls = 0;

TEST_F(StartupHooks, PlainHooksCountAsSucceeding)
{
    gPlainCalls = 0;
    FInitializer a([] { ++gPlainCalls; }, "plain");
    FInitializer b(kHooks[1], "B", "plain");
    EXPECT_TRUE(FInitializer::runAll());
    EXPECT_EQ(gPlainCalls, 1);
    EXPECT_EQ(gTrace, "B");
}

TEST_F(StartupHooks, TheScopeRestoresTheProgramsLists)
{
    const bool before = FInitializer::didRun();
    {
        FStartupHooksTestScope inner;
        EXPECT_TRUE(FInitializer::runAll());
        EXPECT_TRUE(FInitializer::didRun());
    }
    EXPECT_EQ(FInitializer::didRun(), before);
}

} // namespace

TEST_F(StartupHooks, RecordsAreCountedByNameUntilTheirListRuns)
{
    FInitializer a(kHooks[0], "A"), again(kHooks[1], "A"), b(kHooks[2], "B");
    FTerminator end(kHooks[3], "A");
    EXPECT_EQ(FInitializer::countNamed("A"), 2);
    EXPECT_EQ(FInitializer::countNamed("B"), 1);
    EXPECT_EQ(FInitializer::countNamed("AB"), 0) << "whole names only";
    EXPECT_EQ(FInitializer::countNamed(nullptr), 0);
    EXPECT_EQ(FTerminator::countNamed("A"), 1) << "each kind its own list";
    EXPECT_TRUE(FInitializer::runAll());
    EXPECT_EQ(FInitializer::countNamed("A"), 0) << "a run consumes its list";
    EXPECT_EQ(FTerminator::countNamed("A"), 1);
}
