// The reader as it runs: time code enters through a system MIDI source and
// reaches the reader on the backend's input thread, while the transport ticks
// on the test's thread.
#include "midi/pdevicesettings.h"
#include "midi/timecode/tmtcreader.h"
#include "tessel/tests/midi/timecode/mtcreadertesting.h"

#include <gtest/gtest.h>

using namespace MtcTesting;

namespace
{

const Platform::Midi::Endpoint kReaderThreadSource{"Loop", "Code In"};

class MtcReaderOnInputThreadTest : public MtcReaderTest
{
protected:
    void SetUp() override
    {
        MtcReaderTest::SetUp();
        loop->addSource(kReaderThreadSource);
    }

    // The reader, told by its settings to listen to the loopback source.
    void makeListeningReader()
    {
        reader = new TMtcReader;
        reader->retain();
        PDeviceSettings::setText(*reader, PMidiDevice::kInputDevice, kReaderThreadSource.device.c_str());
        PDeviceSettings::setText(*reader, PMidiDevice::kInputPort, kReaderThreadSource.port.c_str());
        ASSERT_TRUE(studio->addDevice(reader, TMtcReader::kStudioFlags));
        reader->activatePorts();
        FMessage on("SyncActivate");
        reader->notify(on);
        ASSERT_TRUE(reader->isReading());
    }

    // A cycle of quarter frames stamped 0.01 s apart from `at`, as bytes.
    void injectCycle(TTimeFields& code, double& at)
    {
        for (int piece = 0; piece < 8; ++piece)
        {
            const uint8 data = TMtcCode::quarterFrameData(code, TTimeDomain::kFrames25);
            ASSERT_TRUE(loop->inject(kReaderThreadSource, {TMtcCode::kQuarterFrame, data}, nanoseconds(at)));
            TMtcCode::advanceQuarterFrame(code, 25, false);
            at += 0.01;
        }
    }
};

} // namespace

TEST_F(MtcReaderOnInputThreadTest, LocksOnCodeArrivingOnTheInputThreadAndStartsTheTransport)
{
    makeListeningReader();
    EXPECT_EQ(loop->countOpenSources(kReaderThreadSource), 1);
    TTimeFields code = timecode(TTimeDomain::kFrames25, 1, 0, 0, 0);
    double at = timer.now + 0.01;
    const double fourthCycle = at + 3 * 0.08;
    for (int i = 0; i < 4; ++i)
        injectCycle(code, at);
    // Nothing is delivered before the clock reaches the stamps.
    ASSERT_TRUE(loop->waitForInput());
    EXPECT_EQ(reader->getLockState(), TMtcReader::kIdle);
    loop->setTime(nanoseconds(at));
    ASSERT_TRUE(loop->waitForInput());
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocked);
    EXPECT_EQ(reader->getPosition().value, 90006.0);

    // The transport stands at 01:00:00:06 at the stamp of the fourth cycle's piece 0.
    tick();
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 3600.24);
    timer.now = fourthCycle + 0.1;
    tick();
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kRunning);
    EXPECT_NEAR(transport->getPositionSeconds(), 3600.34, 0.021);

    // The transport's tick counts the drop-out while no code comes.
    for (int i = 0; i < 20 && reader->getLockState() == TMtcReader::kLocked; ++i)
        tick(TMtcReader::kWakeupPeriod);
    EXPECT_EQ(reader->getLockState(), TMtcReader::kIdle);
    idle();
    EXPECT_EQ(std::u16string(shownMessage()), u"Idle");
}

TEST_F(MtcReaderOnInputThreadTest, SwitchingSyncOffClosesTheSourceAndIgnoresWhatStillComes)
{
    makeListeningReader();
    FMessage off("SyncDeactivate");
    reader->notify(off);
    EXPECT_EQ(loop->countOpenSources(kReaderThreadSource), 0);
    TTimeFields code = timecode(TTimeDomain::kFrames25, 1, 0, 0, 0);
    double at = timer.now + 0.01;
    for (int i = 0; i < 5; ++i)
        injectCycle(code, at);
    loop->setTime(nanoseconds(at));
    ASSERT_TRUE(loop->waitForInput());
    EXPECT_EQ(reader->getLockState(), TMtcReader::kIdle);
    EXPECT_EQ(reader->getPosition().value, 0.0);
}

TEST_F(MtcReaderOnInputThreadTest, CodeAndTheTransportsTickMeetInTheReadersLock)
{
    makeListeningReader();
    TTimeFields code = timecode(TTimeDomain::kFrames25, 2, 0, 0, 0);
    double at = timer.now + 0.01;
    for (int i = 0; i < 40; ++i)
        injectCycle(code, at);
    // Two cycles fall due at a time: the input thread delivers them while
    // this thread ticks the transport, whose task counts the drop-out.
    for (int step = 0; step < 20; ++step)
    {
        loop->setTime(nanoseconds(timer.now + 0.16));
        for (int i = 0; i < 8; ++i)
        {
            timer.now += 0.02;
            transport->tick();
        }
    }
    loop->setTime(nanoseconds(at));
    ASSERT_TRUE(loop->waitForInput());
    // The last of 40 cycles carried 02:00:03:03: 78 frames on from 02:00:00:00.
    EXPECT_EQ(reader->getPosition().value, (7200.0 + 3.0) * 25 + 3);
    idle();
}

// The shuttle is a value of the GUI thread, moved while code arrives on the
// input thread; the reader takes the device's copy of it, so that the two
// threads never touch the value itself at once.
TEST_F(MtcReaderOnInputThreadTest, ShuttlingOnTheGuiThreadHoldsOffLockingOnTheInputThread)
{
    makeListeningReader();
    UIntValue& shuttle = device->getShuttleValue();
    shuttle.setValue(700);
    EXPECT_TRUE(device->isShuttling());
    TTimeFields code = timecode(TTimeDomain::kFrames25, 1, 0, 0, 0);
    double at = timer.now + 0.01;
    for (int i = 0; i < 20; ++i)
        injectCycle(code, at);
    // Each step lets a cycle fall due and moves the shuttle while the input
    // thread delivers it; the shuttle never comes back to rest in between.
    for (int step = 0; step < 20; ++step)
    {
        loop->setTime(nanoseconds(timer.now + 0.01 + 0.08 * (step + 1)));
        for (int move = 0; move < 50; ++move)
            shuttle.setValue(600 + (step * 50 + move) % 400);
    }
    loop->setTime(nanoseconds(at));
    ASSERT_TRUE(loop->waitForInput());
    EXPECT_EQ(reader->getLockState(), TMtcReader::kIdle);
    EXPECT_EQ(reader->getPosition().value, 0.0);

    // At rest again, the same code locks once the inhibit time has passed.
    shuttle.setValue(500);
    EXPECT_FALSE(device->isShuttling());
    testMilliseconds() += 1000;
    for (int i = 0; i < 4; ++i)
        injectCycle(code, at);
    loop->setTime(nanoseconds(at));
    ASSERT_TRUE(loop->waitForInput());
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocked);
    idle();
}
