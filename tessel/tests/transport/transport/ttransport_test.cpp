/*
 * Drives TTransport as a broadcaster with stack-allocated listeners that record what they hear,
 * either as names in a shared log or as text in their own event list. Broadcasts go from the
 * transport to its listeners in list order, and a transport can itself be a listener, so events,
 * state and latency also pass through a chain of two. Further cases change the list in the middle
 * of a broadcast and clone a transport together with its list. The transport is handed plain
 * pointers to these listeners, so the tests take them off the list again before they end.
 */
#include "transport/transport/ttransport.h"

#include "transport/time/ttime.h"
#include "transportfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using TransportTesting::LoggingListener;

namespace
{

// Writes its name into a shared log on start.
class NamedListener : public ITransport
{
public:
    // The log is held by reference, so it must be declared before the listeners that write to it
    // and outlive them.
    NamedListener(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    bool start() override
    {
        // The name is logged before the callback runs, so a listener that removes itself in
        // onStart still shows up once.
        log.push_back(name);
        if (onStart) onStart();
        return true;
    }
    bool stop() override { return true; }
    bool locate(const TTime& position) override
    {
        // Only the address is kept, for an identity check. It may be compared, but not read once
        // the caller's time object is gone.
        located = &position;
        return true;
    }
    bool setLocators(const TTime&, const TTime&) override { return true; }

    std::vector<std::string>& log;
    std::string name;
    std::function<void()> onStart;
    const TTime* located = nullptr;
};

} // namespace

TEST(TTransport, ListenersHearEveryEventInRegistrationOrder)
{
    TTransport transport;
    std::vector<std::string> log;
    NamedListener a(log, "a");
    NamedListener b(log, "b");
    transport.addListener(&a);
    transport.addListener(&b);
    // The same listener may be listed twice and is then told twice per broadcast, hence "a", "b",
    // "a" below.
    transport.addListener(&a);
    EXPECT_TRUE(transport.start());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a"}));

    // One removal takes out the first entry only.
    transport.removeListener(&a);
    log.clear();
    transport.start();
    EXPECT_EQ(log, (std::vector<std::string>{"b", "a"}));

    // The list is b, a at this point. The first call takes out the remaining a, the second finds
    // nothing, and removing b brings the count to 0.
    transport.removeListener(&a);
    transport.removeListener(&a); // no longer listed: ignored
    transport.removeListener(&b);
    EXPECT_EQ(transport.countListeners(), 0);
    EXPECT_FALSE(transport.addListener(nullptr));
}

TEST(TTransport, EveryBroadcastReachesTheListeners)
{
    TTransport transport;
    LoggingListener listener;
    transport.addListener(&listener);
    const TTime left(TTimeDomain::secondsDomain, 1.0);
    const TTime right(TTimeDomain::secondsDomain, 2.0);
    EXPECT_TRUE(transport.start());
    EXPECT_TRUE(transport.stop());
    EXPECT_TRUE(transport.prepareLocate(left));
    EXPECT_TRUE(transport.locate(left));
    EXPECT_TRUE(transport.locateDone());
    EXPECT_TRUE(transport.setLocators(left, right));
    EXPECT_TRUE(transport.cycleJump());
    EXPECT_EQ(listener.events, (std::vector<std::string>{"start", "stop", "prepare 1", "locate 1", "done",
                                                         "locators 1 2", "jump"}));
    // The locate to 1.0 was passed on to the listener but did not move this transport's own
    // position, which stays at 0 seconds.
    EXPECT_EQ(transport.getPosition().value, 0.0);
    EXPECT_EQ(transport.getPosition().domain, TTimeDomain::secondsDomain);
    transport.removeListener(&listener);
}

TEST(TTransport, StartLatencyIsTheLargestOfTheListeners)
{
    TTransport transport;
    EXPECT_EQ(transport.getStartLatency(), 0.0);
    EXPECT_TRUE(transport.start()); // without listeners too
    LoggingListener quick(0.05);
    LoggingListener slow(0.3);
    transport.addListener(&quick);
    transport.addListener(&slow);
    // The latencies are not added up: 0.05 and 0.3 give 0.3, not 0.35.
    EXPECT_EQ(transport.getStartLatency(), 0.3);
    transport.removeListener(&quick);
    transport.removeListener(&slow);
}

TEST(TTransport, TheStateIsStoredBeforeTheFirstListenerHearsIt)
{
    TTransport transport;
    // Starts at a value that is never set as a state here, so a callback that did not run cannot
    // pass for one that saw state 3.
    int32 seenByListener = -1;
    struct StateListener : public LoggingListener
    {
        TTransport* broadcaster = nullptr;
        int32* seen = nullptr;
        // Asks the broadcaster for its state from inside the callback, which shows that the new
        // state is already readable at that moment. The base call then stores it in the listener
        // as well.
        bool setTransportState(int32 state) override
        {
            *seen = broadcaster->getTransportState();
            return LoggingListener::setTransportState(state);
        }
    } first;
    first.broadcaster = &transport;
    first.seen = &seenByListener;
    LoggingListener second; // keeps the default body
    transport.addListener(&first);
    transport.addListener(&second);
    EXPECT_TRUE(transport.setTransportState(3));
    EXPECT_EQ(seenByListener, 3);
    EXPECT_EQ(second.getTransportState(), 3);
    transport.removeListener(&first);
    transport.removeListener(&second);
}

TEST(TTransport, ATransportRelaysToItsOwnListeners)
{
    TTransport outer;
    TTransport inner;
    std::vector<std::string> log;
    NamedListener listener(log, "inner");
    LoggingListener slow(0.4);
    inner.addListener(&listener);
    inner.addListener(&slow);
    outer.addListener(&inner);

    const TTime position(TTimeDomain::secondsDomain, 7.0);
    outer.locate(position);
    // Comparing addresses, not values, shows that the position travels through both transports by
    // reference without a copy on the way.
    EXPECT_EQ(listener.located, &position); // the very same time object
    outer.start();
    EXPECT_EQ(log, std::vector<std::string>{"inner"});
    // The outer transport asks the inner one, which answers with the largest latency of its own
    // listeners, so 0.4 comes up through two levels.
    EXPECT_EQ(outer.getStartLatency(), 0.4);
    outer.setTransportState(2);
    EXPECT_EQ(inner.getTransportState(), 2);
    EXPECT_EQ(slow.getTransportState(), 2);

    outer.removeListener(&inner);
    inner.removeListener(&listener);
    inner.removeListener(&slow);
}

TEST(TTransport, ListenersChangedDuringABroadcast)
{
    TTransport transport;
    std::vector<std::string> log;
    NamedListener a(log, "a");
    NamedListener b(log, "b");
    NamedListener c(log, "c");
    NamedListener late(log, "late");
    // a removes itself and b, and adds a newcomer, while it is being told.
    a.onStart = [&]
    {
        transport.removeListener(&a);
        transport.removeListener(&b);
        transport.addListener(&late);
    };
    transport.addListener(&a);
    transport.addListener(&b);
    transport.addListener(&c);
    transport.start();
    // The removed b is skipped although its turn had not come, c is still told exactly once after
    // the list shrank, and the newcomer has to wait for the next broadcast.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(transport.countListeners(), 2);

    log.clear();
    transport.start();
    EXPECT_EQ(log, (std::vector<std::string>{"c", "late"}));
    transport.removeListener(&c);
    transport.removeListener(&late);
}

TEST(TTransport, ACloneKeepsStateAndListeners)
{
    TTransport transport;
    std::vector<std::string> log;
    NamedListener a(log, "a");
    NamedListener b(log, "b");
    transport.addListener(&a);
    transport.addListener(&b);
    transport.setTransportState(1);
    CmObject* copy = transport.clone();
    auto* clone = static_cast<TTransport*>(copy);
    EXPECT_EQ(clone->getTransportState(), 1);
    clone->start();
    // NamedListener does not log state changes, so the log was still empty before the clone
    // started. Both names therefore come from the clone's copy of the list.
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    // Drops the reference that clone() handed out while the listeners still exist. The original
    // keeps its own list, so both are removed from it separately.
    copy->releaseRef();
    transport.removeListener(&a);
    transport.removeListener(&b);
}
