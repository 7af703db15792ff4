// The context remote's input filter under ThreadSanitizer: the delivery
// thread asks about every event while the GUI thread switches banks and
// assigns controls, which replaces the filter it reads.

#include "midi/pmergedmidiinput.h"
#include "remote/pcontextremote.h"
#include "remote/premoteitem.h"
#include "remote/puniremotecontrolmap.h"
#include "remotetesting.h"
#include "base/archive/fattributes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace RemoteTesting;

namespace
{

// The caller owns the returned reference; the test releases its three items after the delivery
// thread has ended.
PRemoteItem* itemOf(const char* userPath, const char* valuePath)
{
    FAttributes fields;
    fields.setString("ValuePath", valuePath);
    fields.setString("ViewPath", "Top");
    fields.setString("UserPath", userPath);
    fields.setString("ControlType", "Knob");
    fields.setString("Flags", "automatable");
    auto* item = new PRemoteItem;
    item->restoreAttributes(fields);
    return item;
}

} // namespace

class ContextRemoteThreads : public RemoteStudioTest
{
};

TEST_F(ContextRemoteThreads, DeliveriesWhileBanksSwitchAndControlsAreAssigned)
{
    auto* merged = new PMergedMidiInput;
    ASSERT_TRUE(studio->addDevice(merged, 0));
    auto* remote = new PContextRemote(uniqueName("Context Remote").c_str());
    ASSERT_TRUE(studio->addDevice(remote, 0));
    ASSERT_TRUE(remote->activatePorts());
    // The remote must count as listening to the merged input before the thread starts, as that is
    // the case in which receive decides what to withhold.
    remote->updateMergedFlag();
    ASSERT_TRUE(remote->isInputMerged());
    PRemoteItem* items[] = {itemOf("P", "a"), itemOf("P", "b"), itemOf("R", "a")};

    constexpr int32 kEvents = 10000;
    std::atomic<bool> started{false};
    std::atomic<int32> withheld{0};
    std::thread delivery([&] {
        started.store(true);
        for (int32 i = 0; i < kEvents; ++i)
        {
            // Controllers 0 to 63 cover the same range as the addresses assigned below, so
            // deliveries keep meeting controls that are just being assigned.
            auto* event = new PMidiEvent(0xB0, uint8(i % 64), 1);
            if (remote->receive(0, event)) withheld.fetch_add(1);
            event->releaseRef();
        }
    });
    // Waits until the thread runs, so that the switching below overlaps with deliveries.
    while (!started.load())
        std::this_thread::yield();
    int32 round = 0;
    // The first condition ends the loop early only if all 10,000 events were withheld; otherwise
    // the limit of 2,000 rounds does.
    while (withheld.load() < kEvents && round < 2000)
    {
        remote->selectBankForUserPath(round % 2 ? "P" : "R");
        UniControlData data;
        data.status = 0xB0;
        data.channel = 0;
        data.address = uint16(round % 64);
        data.flags = 0;
        remote->assignControl(&data, items[round % 3]);
        // Runs while the other thread may be inside receive, so it puts the release of replaced
        // filters under the sanitizer too.
        remote->releaseRetiredFilters();
        ++round;
    }
    delivery.join();
    // With the thread joined no reader is left, so filters still waiting can go now.
    remote->releaseRetiredFilters();
    // The number of withheld events depends on how the threads interleave and is therefore not
    // checked.
    EXPECT_GT(round, 0);
    remote->deactivatePorts();
    for (PRemoteItem* item : items)
        item->releaseRef();
    idlePass();
    studio->removeDevice(remote);
    studio->removeDevice(merged);
}
