#pragma once
// A global transport driven by hand: its clock runs on a timer that starts no
// thread and answers a clock time the test sets, so each tick happens when
// the test calls it, at the clock time it chose. A recording listener logs
// what the transport broadcasts.

#include "base/notify/fhostclasses.h"
#include "transport/clock/ttimer.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace TransportTesting
{

// A timer without a thread whose clock time is set by the test.
class ManualTimer : public TTimer
{
public:
    bool start() override { return true; }
    bool stop() override { return true; }
    double getSystemTime() override { return now; }

    double now = 1000.0;
};

// Logs every broadcast as a short text: "start", "stop", "locate 1.5", ...
class LoggingListener : public ITransport
{
public:
    explicit LoggingListener(double latency = 0.0) : latency(latency) {}

    bool start() override { return log("start"); }
    bool stop() override { return log("stop"); }
    bool locate(const TTime& position) override { return log("locate " + text(position.seconds())); }
    bool prepareLocate(const TTime& position) override { return log("prepare " + text(position.seconds())); }
    bool locateDone() override { return log("done"); }
    bool setLocators(const TTime& left, const TTime& right) override
    {
        return log("locators " + text(left.seconds()) + " " + text(right.seconds()));
    }
    bool cycleJump() override { return log("jump"); }
    double getStartLatency() override { return latency; }

    int count(const std::string& event) const
    {
        int found = 0;
        for (const std::string& entry : events)
            if (entry == event) ++found;
        return found;
    }

    std::vector<std::string> events;
    double latency;

private:
    static std::string text(double value)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", value);
        return buffer;
    }
    bool log(const std::string& event)
    {
        events.push_back(event);
        return true;
    }
};

// Calls of a wakeup target: message and time.
class WakeupLog : public IWakeup
{
public:
    struct Call
    {
        int32 message;
        double time;
    };
    void wakeup(int32 message, double time) override { calls.push_back({message, time}); }
    void dropped(int32 message) override { droppedMessages.push_back(message); }
    int count(int32 message) const
    {
        int found = 0;
        for (const Call& call : calls)
            if (call.message == message) ++found;
        return found;
    }
    std::vector<Call> calls;
    std::vector<int32> droppedMessages;
};

class RecordLog : public IRecord
{
public:
    void punchIn(double time) override { punches.push_back(time); }
    void punchOut(double time) override { punches.push_back(-time); }
    std::vector<double> punches; // punch outs negative
};

// A transport whose clock is a ManualTimer, with a logging listener.
class ManualTransportTest : public testing::Test
{
protected:
    void SetUp() override
    {
        FHostClasses::runRegistrars();
        transport = new TGTransport;
        transport->addListener(&listener);
        transport->startClock(&timer);
    }

    void TearDown() override
    {
        transport->removeListener(&listener);
        transport->releaseRef();
    }

    static TTime seconds(double value) { return TTime(TTimeDomain::secondsDomain, value); }

    // One tick at the current clock time, or `advance` seconds later.
    void tick(double advance = 0.0)
    {
        timer.now += advance;
        transport->tick();
    }

    // Locates and lets the tick carry it out.
    void locateTo(double position)
    {
        transport->locate(seconds(position));
        tick();
    }

    // Starts and ticks until the transport runs; the running time then
    // equals the position it started from.
    void play()
    {
        transport->start();
        tick();
        tick(transport->getStartLatency() + 0.001);
    }

    // Ticks of 0.02 s until the running time reached `running`.
    void runUntil(double running)
    {
        for (int i = 0; i < 100000 && transport->getCursorTime() < running; ++i)
            tick(0.02);
    }

    ManualTimer timer;
    TGTransport* transport = nullptr;
    LoggingListener listener;
};

} // namespace TransportTesting
