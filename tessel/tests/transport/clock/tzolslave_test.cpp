/*
 * Checks that a slave passes the transport's locate, start, stop and cycle jump on to its target,
 * and adds periodic time updates only when the target gives an interval above zero. A recording
 * target collects the callbacks while the tests drive the fixture's transport step by step. The
 * slave lives in an inner scope, so the checks after it also cover what its destructor undoes.
 */
#include "transport/clock/tzolslave.h"

#include "transportfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace TransportTesting;

namespace
{

class Target : public IZolTarget
{
public:
    explicit Target(double interval) : interval(interval) {}
    void started() override { events.push_back("started"); }
    void stopped() override { events.push_back("stopped"); }
    // The cast drops the fraction, so a locate to 3.0 is recorded as "located 3".
    void located(double seconds) override { events.push_back("located " + std::to_string(int(seconds))); }
    void update(double project, double transport, double clock) override
    {
        updates.push_back({project, transport, clock});
    }
    void jumped() override { events.push_back("jumped"); }
    double getUpdateInterval() override { return interval; }

    struct Update
    {
        double project, transport, clock;
    };
    double interval;
    std::vector<std::string> events;
    std::vector<Update> updates;
};

} // namespace

class TZolSlaveTest : public ManualTransportTest
{
};

TEST_F(TZolSlaveTest, ATargetWithoutAnIntervalGetsTheEventsButNoUpdates)
{
    Target target(0.0);
    {
        TZolSlave slave(&target);
        EXPECT_FALSE(slave.hasTask());
        locateTo(3.0);
        play();
        runUntil(4.0);
        transport->stop();
        tick(0.02);
    }
    EXPECT_EQ(target.events, (std::vector<std::string>{"located 3", "started", "stopped"}));
    EXPECT_TRUE(target.updates.empty());
    EXPECT_EQ(transport->countListeners(), 1); // the fixture's listener only
}

TEST_F(TZolSlaveTest, ATargetWithAnIntervalIsUpdatedWhileRunning)
{
    Target target(0.1);
    transport->setLocators(seconds(1.0), seconds(2.0));
    transport->setCycleOn(true);
    {
        TZolSlave slave(&target);
        EXPECT_TRUE(slave.hasTask());
        locateTo(1.5);
        play();
        runUntil(2.4);
    }
    ASSERT_GE(target.updates.size(), 5u);
    for (const Target::Update& update : target.updates)
    {
        EXPECT_NEAR(update.project, transport->runningToProjectTime(update.transport), 1e-9);
        EXPECT_NEAR(update.clock, transport->runningToClockTime(update.transport), 1e-9);
    }
    // Playing from 1.5 and running to 2.4 passes the cycle end at 2.0 once, hence one jump.
    EXPECT_EQ(std::count(target.events.begin(), target.events.end(), "jumped"), 1);
    // Gone with the slave: no more updates.
    const size_t updates = target.updates.size();
    // The transport was not stopped, so a task that outlived the slave would add updates here.
    runUntil(3.0);
    EXPECT_EQ(target.updates.size(), updates);
}
