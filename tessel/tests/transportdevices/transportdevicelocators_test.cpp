// What the time editors ask of the transport device: locators set in order
// (and optionally the cycle started from the left one), and position displays
// paced by the display interval in display mode 1.
#include "transportdevicetesting.h"

#include <vector>

using namespace TransportDeviceTesting;

namespace
{

// Drives the transport device on a clock the tests set by hand, so pacing can be checked in exact
// milliseconds without waiting. The fixture installs the clock function in UController. A test
// moves gLocatorsTestNow forward and calls step(), which ticks the transport and then runs an idle
// pass. The display double notes each position it gets together with the clock reading at that
// moment, and the gaps between readings show the pacing.
int64 gLocatorsTestNow = 1000;
int64 locatorsTestClock()
{
    return gLocatorsTestNow;
}

// Reference counts are constant here because the display lives on the test's stack.
struct PacedDisplay : Veltraxon::ITransportDisplay
{
    tresult queryInterface(const Veltraxon::TUID, void** obj) override
    {
        *obj = nullptr;
        return Veltraxon::kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void setPosition(double at) override
    {
        positions.push_back(at);
        times.push_back(gLocatorsTestNow);
    }
    std::vector<double> positions;
    std::vector<int64> times;
};

class TransportDeviceLocatorsTest : public ActivatedDeviceTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs an idle pass itself, so it goes before the clock is replaced.
        ActivatedDeviceTest::SetUp();
        // Ahead of every pass the controller ran on the real clock.
        gLocatorsTestNow = UController::getSystemTime() + 100000;
        previous = UController::setClock(&locatorsTestClock);
    }
    void TearDown() override
    {
        UController::setClock(previous);
        ActivatedDeviceTest::TearDown();
    }
    UController::Clock previous = nullptr;
};

} // namespace

TEST_F(TransportDeviceLocatorsTest, LocatorsAreSetInOrder)
{
    // The arguments come as 8 then 3; the device and the transport must both end with 3 on the
    // left and 8 on the right.
    device->setLocators(seconds(8.0), seconds(3.0), false);
    EXPECT_DOUBLE_EQ(device->getCycleLeft(), 3.0);
    EXPECT_DOUBLE_EQ(device->getCycleRight(), 8.0);
    EXPECT_DOUBLE_EQ(transport->getLeftLocator().seconds(), 3.0);
    EXPECT_DOUBLE_EQ(transport->getRightLocator().seconds(), 8.0);
    EXPECT_FALSE(device->isRunning());
    EXPECT_EQ(value("cycle").getValue(), 0);
}

TEST_F(TransportDeviceLocatorsTest, ActivatingStartsTheCycleFromItsLeftLocator)
{
    device->setLocators(seconds(2.0), seconds(6.0), true);
    EXPECT_EQ(value("cycle").getValue(), 1);
    step();
    // The first step hands over the start; this one moves just past the start latency, so the
    // position is still close to 2.
    step(transport->getStartLatency() + 0.001);
    EXPECT_TRUE(device->isRunning());
    EXPECT_NEAR(transport->getPositionSeconds(), 2.0, 0.05);
}

TEST_F(TransportDeviceLocatorsTest, DisplaysArePacedByTheIntervalInDisplayMode1)
{
    PacedDisplay display;
    device->addTransportDisplay(&display);
    device->setDisplayMode(1);
    device->setDisplayInterval(100.0);
    for (int32 i = 1; i <= 10; ++i)
    {
        device->locate(static_cast<double>(i));
        gLocatorsTestNow += 30;
        step();
    }
    // Passes are 30 ms apart, so a gap of at least 100 ms spans at least four of them (120 ms).
    // Passes at 30, 150 and 270 would fit, for example, while one position per pass would give
    // ten.
    ASSERT_GE(display.positions.size(), 2u);
    EXPECT_LT(display.positions.size(), 10u);
    for (size_t i = 1; i < display.times.size(); ++i)
        EXPECT_GE(display.times[i] - display.times[i - 1], 100) << i;
    // A further 100 ms ends the interval whenever the last position was shown, so 10 arrives
    // without another locate.
    gLocatorsTestNow += 100;
    step();
    EXPECT_DOUBLE_EQ(display.positions.back(), 10.0); // the newest position comes in the end

    // In another mode every new position is shown.
    device->setDisplayMode(0);
    display.positions.clear();
    for (int32 i = 11; i <= 13; ++i)
    {
        device->locate(static_cast<double>(i));
        gLocatorsTestNow += 30;
        step();
    }
    EXPECT_EQ(display.positions.size(), 3u);
    // The device must let go of the display before this stack frame ends.
    device->removeTransportDisplay(&display);
}

TEST_F(TransportDeviceLocatorsTest, EditModeCanBeHeldBack)
{
    EXPECT_FALSE(device->isEditModeHeld());
    device->setEditModeHeld(true);
    EXPECT_TRUE(device->isEditModeHeld());
    device->setEditModeHeld(false);
}
