#include "base/object/finitializer.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

std::string gOrder;

void runA()
{
    gOrder += "A";
}
void runB()
{
    gOrder += "B";
}
void runC()
{
    gOrder += "C";
}
void stopA()
{
    gOrder += "a";
}
void stopB()
{
    gOrder += "b";
}
void pre1()
{
    gOrder += "1";
}
void pre2()
{
    gOrder += "2";
}

// B must run after C although it is registered first.
FInitializer gB(runB, "test B", "test C");
FInitializer gA(runA, "test A");
FInitializer gC(runC, "test C");
FTerminator gStopA(stopA, "test A");
FTerminator gStopB(stopB, "test B");
FPreInitializer gPre2(pre2, "pre 2", 20);
FPreInitializer gPre1(pre1, "pre 1", 10);
void post1()
{
    gOrder += "x";
}
void post2()
{
    gOrder += "y";
}
FPostInitializer gPost1(post1, "post 1");
FPostInitializer gPost2(post2, "post 2");

} // namespace

TEST(FInitializer, RunsOnceInOrderAndTerminatorsInReverse)
{
    gOrder.clear();
    FPreInitializer::runAll();
    EXPECT_EQ(gOrder, "12");
    gOrder.clear();
    FInitializer::runAll();
    // Other records of the program may run too; ours keep their order.
    std::string ours;
    for (char c : gOrder)
        if (c == 'A' || c == 'B' || c == 'C') ours += c;
    EXPECT_EQ(ours, "CBA");
    EXPECT_TRUE(FInitializer::didRun());
    gOrder.clear();
    FInitializer::runAll();
    EXPECT_EQ(gOrder, "");
    FTerminator::runAll();
    std::string stops;
    for (char c : gOrder)
        if (c == 'a' || c == 'b') stops += c;
    EXPECT_EQ(stops, "ba");
}

TEST(FInitializer, PostInitializersRunOnceInRegistrationOrder)
{
    gOrder.clear();
    FPostInitializer::runAll();
    std::string ours;
    for (char c : gOrder)
        if (c == 'x' || c == 'y') ours += c;
    EXPECT_EQ(ours, "xy");
    gOrder.clear();
    FPostInitializer::runAll();
    EXPECT_EQ(gOrder, "");
    EXPECT_STREQ(gPost2.getName(), "post 2");
}
