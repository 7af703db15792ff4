#pragma once
// A transport device on a global transport driven by hand (its clock ticks when
// the test says, at the clock time the test chooses), in a studio of its own,
// activated as the studio would. Waits for the transport's commands end at
// once: nobody ticks while the test waits. A marker source fake and a
// transport display that logs what it was told.

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/settings/fdefaultpool.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "model/devices/studio/pstudio.h"
#include "tessel/tests/transport/transportfixture.h"
#include "transport/transport/imarkersource.h"
#include "transportdevices/itransportdisplay.h"
#include "transportdevices/transportdevice.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace TransportDeviceTesting
{

inline TTime seconds(double value)
{
    return TTime(TTimeDomain::secondsDomain, value);
}

// Milliseconds that run a second a call, so that a wait for the transport's
// commands gives up at once.
inline int64 hastyMilliseconds()
{
    static std::atomic<int64> now{0};
    return now += 1000;
}

// Position markers by number and cycle markers by number, in seconds.
class FakeMarkerSource : public IMarkerSource
{
public:
    bool hasPositionMarkers() override { return !markers.empty(); }
    void setPositionMarker(int32 n, double at) override
    {
        if (n < 0) n = static_cast<int32>(markers.size()) + 100;
        markers[n] = at;
    }
    bool getPositionMarker(int32 n, double& at) override
    {
        auto found = markers.find(n);
        if (found == markers.end()) return false;
        at = found->second;
        return true;
    }
    bool findMarker(int32 direction, double& at) override
    {
        bool found = false;
        double best = 0.0;
        for (const auto& [n, time] : markers)
        {
            const bool fits = direction == 0 ? time > at : time < at;
            if (fits && (!found || (direction == 0 ? time < best : time > best)))
            {
                best = time;
                found = true;
            }
        }
        if (found) at = best;
        return found;
    }
    int32 countCycleMarkers() override { return static_cast<int32>(cycles.size()); }
    void setCycleMarker(int32, double left, double right) override { cycles.push_back({left, right}); }
    bool getCycleMarker(int32 n, double& start, double& end) override
    {
        if (n < 1 || n > countCycleMarkers()) return false;
        start = cycles[static_cast<size_t>(n - 1)].first;
        end = cycles[static_cast<size_t>(n - 1)].second;
        return true;
    }
    void showMarkerWindow() override { ++windowShown; }

    std::map<int32, double> markers;
    std::vector<std::pair<double, double>> cycles;
    int windowShown = 0;
};

class ActivatedDeviceTest : public TransportTesting::ManualTransportTest
{
protected:
    void SetUp() override
    {
        TransportTesting::ManualTransportTest::SetUp();
        TGTransport::setMillisecondClock(&hastyMilliseconds);
        TransportDevice::setActivationTimer(&timer);
        clearDefaults();
        studio = new PStudio;
        device = new TransportDevice;
        device->retain();
        ASSERT_TRUE(studio->addDevice(device, TransportDevice::kStudioFlags));
        device->activatePorts();
        device->setMarkerSource(&markers);
        idle();
    }

    void TearDown() override
    {
        device->deactivatePorts();
        device->setMarkerSource(nullptr);
        studio->removeAllDevices();
        device->releaseRef();
        studio->releaseRef();
        clearDefaults();
        TransportDevice::Options& options = TransportDevice::options();
        options.returnToStartOnStop.store(false);
        options.deactivatePunchInOnStop.store(true);
        options.stopAfterAutoPunchOut.store(false);
        options.stopPlaybackWhileWinding.store(false);
        UController::instance().setModifiers(0);
        TransportDevice::setActivationTimer(nullptr);
        TGTransport::setMillisecondClock(nullptr);
        TransportTesting::ManualTransportTest::TearDown();
    }

    static void clearDefaults()
    {
        FDefaultPool::instance()->removeDefaults("Transport", 0);
        FDefaultPool::instance()->removeDefaults("WindSpeedOptions", 0);
    }

    // One idle pass of the GUI: "Idle" for the device, then the deferred
    // change notices (the transport's) and the posted messages.
    static void idle() { UController::instance().idle(); }

    // A tick, then an idle pass.
    void step(double advance = 0.0)
    {
        tick(advance);
        idle();
    }

    UValue& value(const char8* name)
    {
        UValue* found = device->findValueByPath(name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    // Runs a "Transport" command as a menu would.
    bool command(const char8* name)
    {
        auto* action = new GAction("Transport", name);
        const bool handled = device->interpret(action);
        action->releaseRef();
        return handled;
    }

    // Starts, and ticks until the transport plays.
    void playDevice()
    {
        device->start();
        step();
        step(transport->getStartLatency() + 0.001);
    }

    PStudio* studio = nullptr;
    TransportDevice* device = nullptr;
    FakeMarkerSource markers;
};

} // namespace TransportDeviceTesting
