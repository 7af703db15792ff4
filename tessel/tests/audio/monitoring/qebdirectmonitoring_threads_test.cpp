// The direct-monitoring manager woken by the transport: every 0.1 s of the
// transport clock, and on the transport's timer thread while the GUI thread
// changes gains and switches monitoring.

#include "audio/drosk/adroskdevicemanager.h"
#include "audio/monitoring/qebdirectmonitoringmanager.h"
#include "base/threads/flock.h"
#include "platform/audiodriver/nulldevice.h"
#include "platform/threads/monotonic.h"
#include "tessel/tests/transport/transportfixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

using namespace Veltraxon;
using Platform::Audio::NullBackend;
using Platform::Audio::NullDeviceSettings;

namespace
{

// Wake-ups call it on the timer thread while the test's thread switches and shuts down, so the
// count is atomic and the list is locked. The 0.01 s to let go and 0.001 s latency give hand-overs
// a short real wait.
class EdriverThreadTarget : public IMonitoringTarget
{
public:
    tresult queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 addRef() override { return ++references; }
    uint32 release() override { return --references; }
    double getMonitorLatency() override { return 0.001; }
    double setDirectMonitored(bool direct) override
    {
        std::lock_guard<std::mutex> guard(lock);
        told.push_back(direct);
        return 0.01;
    }
    std::atomic<uint32> references{1};
    std::mutex lock;
    std::vector<bool> told;
};

// The null device with routing, its component, and a manager over its ports.
struct EdriverMonitoredDevice
{
    EdriverMonitoredDevice()
    {
        NullDeviceSettings settings;
        settings.directMonitoring = true;
        backend.findDevice("Null Device")->configure(settings);
        component->initialize(nullptr);
        Drosk::String128 error{};
        device = component->openDevice(u"Null Device", error);
        // A constructor can't use ASSERT, so a device that failed to open leaves the port lists
        // empty; the tests check device before touching them.
        for (int32 i = 0; device && i < 2; ++i)
        {
            outputs.push_back(device->getPort(Drosk::kOutputPorts, i));
            inputs.push_back(device->getPort(Drosk::kInputPorts, i));
        }
    }
    ~EdriverMonitoredDevice()
    {
        // The manager goes before the component it was made with. Shutting it down is left to each
        // test, which does so before its transport and targets go.
        manager->releaseRef();
        component->terminate();
        component->release();
    }

    NullBackend backend;
    Platform::Audio::ScopedBackends scope{{&backend}};
    ADroskDeviceManager* component = new ADroskDeviceManager;
    Drosk::IDevice* device = nullptr;
    std::vector<Drosk::IPort*> outputs;
    std::vector<Drosk::IPort*> inputs;
    QebDirectMonitoringManager* manager = new QebDirectMonitoringManager(component);
};

class DirectMonitoringWakeupTest : public TransportTesting::ManualTransportTest
{
};

TEST_F(DirectMonitoringWakeupTest, TheManagerWakesEveryTenthOfASecondUntilShutDown)
{
    EdriverMonitoredDevice monitored;
    ASSERT_NE(monitored.device, nullptr);
    monitored.manager->useTransport(transport);
    monitored.manager->initialize(monitored.outputs, monitored.inputs);
    EXPECT_TRUE(monitored.manager->isWaking());
    // The clock stands at 0, 0.0625, 0.125, 0.1875, 0.25 and 0.375 s. The first tick wakes the
    // manager; the ticks at 0.0625 and 0.1875 come less than 0.1 s after the last wake-up and
    // bring none.
    const struct
    {
        double advance;
        int32 wakeups;
    } ticks[] = {{0.0, 1}, {0.0625, 1}, {0.0625, 2}, {0.0625, 2}, {0.0625, 3}, {0.125, 4}};
    for (const auto& step : ticks)
    {
        tick(step.advance);
        EXPECT_EQ(monitored.manager->countWakeups(), step.wakeups) << timer.now;
    }
    monitored.manager->shutdown();
    EXPECT_FALSE(monitored.manager->isWaking());
    tick(0.5);
    EXPECT_EQ(monitored.manager->countWakeups(), 4);
}

// The seed fixes the sequence of calls but not how they meet the timer thread, so the check on
// gains inside the loop is loose and the exact ones follow shutdown.
TEST(DirectMonitoringThreads, TimerWakeupsAndGuiCallsRunAtOnce)
{
    FHostClasses::runRegistrars();
    FLock idle;
    TGTransport::setIdleLock(&idle);
    auto* transport = new TGTransport;
    ASSERT_TRUE(transport->startClock());
    {
        EdriverMonitoredDevice monitored;
        ASSERT_NE(monitored.device, nullptr);
        QebDirectMonitoringManager& manager = *monitored.manager;
        manager.useTransport(transport);
        manager.initialize(monitored.outputs, monitored.inputs);
        EdriverThreadTarget target;
        std::mt19937 random(33);
        bool direct = false;
        const auto deadline = Platform::MonotonicDeadline::after(10000);
        int32 rounds = 0;
        // At least a few wake-ups must have met the GUI thread's calls.
        while ((manager.countWakeups() < 8 || rounds < 2000) && !deadline.hasPassed())
        {
            Drosk::IPort* out = monitored.outputs[random() % 2];
            Drosk::IPort* in = monitored.inputs[random() % 2];
            switch (random() % 4)
            {
            case 0:
                direct = !direct;
                manager.switchMonitoring(&target, direct);
                break;
            case 1:
                // Disables in one draw of eight and stays so until this case comes up again, so
                // changes pile up and are then let through.
                manager.setDisabled(random() % 8 == 0);
                break;
            default:
                manager.setGain(out, in, static_cast<float>(random() % 5) * 0.25f);
                EXPECT_GE(manager.getGain(out, in), 0.0f);
                break;
            }
            ++rounds;
            if (rounds % 64 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_GE(manager.countWakeups(), 8);
        manager.shutdown();
        for (int32 out = 0; out < 2; ++out)
            for (int32 in = 0; in < 2; ++in)
                EXPECT_EQ(monitored.backend.findDevice("Null Device")->getCommittedGain(out, in), 0.0f);
        std::lock_guard<std::mutex> guard(target.lock);
        // Shut-down applies the switches still queued, in order, so the last one told is the last
        // one asked for. The list is empty only if no switch was drawn.
        if (!target.told.empty())
        {
            EXPECT_EQ(target.told.back(), direct);
        }
        EXPECT_EQ(target.references.load(), 1u);
    }
    // The manager is gone with the inner block, so the clock has nothing left to wake. The idle
    // lock is a local of this test and is withdrawn last, after the transport is released.
    transport->stopClock();
    transport->releaseRef();
    TGTransport::setIdleLock(nullptr);
}

} // namespace
