// "Play Selection Range" with a range of no length in the event area toggles
// the transport from the range's position.

#include "tessel/tests/transportdevices/transportdevicetesting.h"

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "editors/range/prangeselection.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/commands/gcommandmanager.h"
#include "transportdevices/transportdevice.h"

// Checks that a range starting and ending at 3 s plays from there on the first "Interpret" and
// stops on the second. The fixture makes its test device the global TransportDevice, and play()
// sends the action to the area and steps the device, so each test line reads a settled state.
class TrackViewListPlayTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        previous = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        area = new PTrackViewList(URect(0, 0, 400, 100), nullptr);
        range = new PRangeSelection(area, nullptr);
        area->setSelection(range);
    }
    void TearDown() override
    {
        // A failed expectation does not end the test, so the device can still be running here.
        if (device->isRunning())
        {
            device->stop();
            step();
        }
        area->releaseRef();
        TransportDevice::setInstance(previous);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }
    // "CanInterpret" is stepped like "Interpret", so a query that wrongly started the transport
    // would show in isRunning().
    int32 play(const char8* message)
    {
        FMessage asked(message);
        asked.setObject("Action", new GAction("Transport", "Play Selection Range"), 1);
        const int32 answer = GCommandManager::ask(area, asked);
        step();
        // One millisecond beyond the start latency, so a delayed start has happened before the
        // caller looks.
        step(transport->getStartLatency() + 0.001);
        return answer;
    }

    TransportDevice* previous = nullptr;
    PTrackViewList* area = nullptr;
    PRangeSelection* range = nullptr;
};

TEST_F(TrackViewListPlayTest, APositionStartsFromItselfAndThenStops)
{
    range->setRange(seconds(3.0), seconds(3.0));
    EXPECT_EQ(play("CanInterpret"), 1);
    EXPECT_FALSE(device->isRunning());
    EXPECT_EQ(play("Interpret"), 1);
    EXPECT_TRUE(device->isRunning());
    EXPECT_DOUBLE_EQ(device->getStartPosition().seconds(), 3.0);
    EXPECT_EQ(play("Interpret"), 1);
    EXPECT_FALSE(device->isRunning());
}
