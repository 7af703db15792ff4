/*
 * Drives the time code generator through a hand-moved transport and reads what it sends from a
 * loopback destination. Locates and displayed positions produce full frames, while playing
 * produces quarter frames stamped ahead of their time. Three clocks are involved: the transport's
 * timer, the loopback's clock, which decides what has arrived, and a millisecond clock for the
 * hold-off between repeated full frames. The generator sends nothing until ports have been stored
 * and activatePorts has been called, so most tests begin with activateWithSink.
 */
#include "midi/timecode/tmtcgenerator.h"

#include "midi/pmidiport.h"
#include "midi/timecode/tmtccode.h"
#include "tessel/tests/midi/timecode/mtctesting.h"

#include <gtest/gtest.h>

using namespace MtcTesting;

namespace
{

const Platform::Midi::Endpoint kGeneratorSink{"Loop", "Sync Out"};
// The stored form of kGeneratorSink. Its device and port parts must match that endpoint, or
// activation finds no destination and the generator stays inactive.
constexpr const char8* kGeneratorSinkID = "O|Loop|Sync Out";

// Adds the generator to the studio but leaves it inactive, so that a test can set stored ports,
// offset or cycle following before activation.
class MtcGeneratorTest : public MtcDeviceTest
{
protected:
    void SetUp() override
    {
        MtcDeviceTest::SetUp();
        loop->addDestination(kGeneratorSink);
        TMTCGenerator::setMillisecondClock(&readTestMilliseconds);
        generator = new TMTCGenerator;
        // The test's own reference, still needed in TearDown after removeDevice.
        generator->retain();
        ASSERT_TRUE(studio->addDevice(generator, TMTCGenerator::kStudioFlags));
    }

    void TearDown() override
    {
        generator->deactivatePorts();
        studio->removeDevice(generator);
        generator->releaseRef();
        // The clock and the follow-cycle switch are static and outlive this generator, so both are
        // put back for the next test.
        TMTCGenerator::setMillisecondClock(nullptr);
        TMTCGenerator::setFollowCycle(false);
        MtcDeviceTest::TearDown();
    }

    void activateWithSink()
    {
        storePorts("MTCSendPorts", {kGeneratorSinkID});
        generator->activatePorts();
        ASSERT_TRUE(generator->isActive());
    }

    // Everything sent so far: arrived first, then what still waits.
    std::vector<Platform::Midi::LoopbackMidi::Message> sent()
    {
        // A message stamped ahead stays in pending until the loopback's clock reaches it, so
        // arrived alone would miss quarter frames already sent.
        std::vector<Platform::Midi::LoopbackMidi::Message> all = loop->arrived(kGeneratorSink);
        for (auto& waiting : loop->pending(kGeneratorSink))
            all.push_back(waiting);
        return all;
    }

    std::vector<std::vector<int>> fullFrames()
    {
        std::vector<std::vector<int>> frames;
        for (const auto& message : sent())
            if (!message.bytes.empty() && message.bytes[0] == 0xF0) frames.push_back(bytesOf(message.bytes));
        return frames;
    }

    std::vector<Platform::Midi::LoopbackMidi::Message> quarterFrames()
    {
        std::vector<Platform::Midi::LoopbackMidi::Message> pieces;
        // 0xF1 is the status byte of a MIDI quarter frame; full frames are system exclusive and
        // begin with 0xF0.
        for (const auto& message : sent())
            if (!message.bytes.empty() && message.bytes[0] == 0xF1) pieces.push_back(message);
        return pieces;
    }

    TMTCGenerator* generator = nullptr;
};

} // namespace

TEST_F(MtcGeneratorTest, WithoutStoredSendPortsItNeverRegistersNorSends)
{
    // Taken before activation, so the comparison does not depend on how many listeners the fixture
    // itself has registered.
    const int32 listeners = transport->countListeners();
    generator->activatePorts();
    EXPECT_FALSE(generator->isActive());
    EXPECT_EQ(transport->countListeners(), listeners);
    locateTo(12.0);
    play();
    runUntil(13.0);
    EXPECT_TRUE(sent().empty());

    // A stored list whose ports the system does not have counts as none.
    storePorts("MTCSendPorts", {"O|Loop|Nowhere"});
    generator->activatePorts();
    EXPECT_FALSE(generator->isActive());
}

TEST_F(MtcGeneratorTest, ActivationRegistersEverywhereAndDeactivationUndoesIt)
{
    const int32 listeners = transport->countListeners();
    activateWithSink();
    EXPECT_EQ(transport->countListeners(), listeners + 1);
    EXPECT_EQ(generator->getOutputPort(0)->getConnectionCount(), 1);
    generator->deactivatePorts();
    EXPECT_FALSE(generator->isActive());
    EXPECT_EQ(transport->countListeners(), listeners);
    locateTo(3.0);
    play();
    runUntil(4.0);
    EXPECT_TRUE(sent().empty());
}

TEST_F(MtcGeneratorTest, ALocateSendsOneFullFrameWithTheRateOfTheProjectFrameType)
{
    struct Case
    {
        int32 frameType;
        int hourByte;
    };
    const Case cases[] = {
        {TTimeDomain::kFrames24, 0x00},       {TTimeDomain::kFrames25, 0x20},
        {TTimeDomain::kFrames2997, 0x60},     {TTimeDomain::kFrames30, 0x60},
        {TTimeDomain::kFrames2997Drop, 0x40}, {TTimeDomain::kFrames30Drop, 0x40},
    };
    activateWithSink();
    double position = 0.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frameType);
        // Removes the frame of the previous case, so that exactly one is expected each time.
        loop->clearArrived();
        transport->setFrameRateType(c.frameType);
        // A new position each time, a whole hour on: no hold-off applies.
        position += 3600.0;
        locateTo(position);
        const auto frames = fullFrames();
        ASSERT_EQ(frames.size(), 1u);
        // The mask keeps the two rate bits and drops the hour, which differs from case to case
        // because the position moves on by an hour.
        EXPECT_EQ(frames[0][5] & 0x60, c.hourByte);
        EXPECT_EQ((std::vector<int>(frames[0].begin(), frames[0].begin() + 5)),
                  (std::vector<int>{0xF0, 0x7F, 0x7F, 0x01, 0x01}));
        EXPECT_EQ(frames[0][9], 0xF7);
        EXPECT_TRUE(quarterFrames().empty());
    }
}

TEST_F(MtcGeneratorTest, AFullFrameSnapsDownToTheWholeFrame)
{
    activateWithSink();
    // 01:01:01 and 12.5 frames at 25 fps.
    locateTo(3661.5);
    ASSERT_EQ(fullFrames().size(), 1u);
    // 0x21 is the 25 fps bits 0x20 joined with hour 1. Half a second is 12.5 frames, sent as 12.
    EXPECT_EQ(fullFrames()[0], (std::vector<int>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 1, 1, 12, 0xF7}));
    // Counted in frames: 3661.5 s times 25 is 91537.5, cut down to the whole frame.
    EXPECT_EQ(generator->getNextQuarterFrameTime().value, 91537.0);
}

TEST_F(MtcGeneratorTest, TheStoredTimecodeOffsetIsAddedToWhatIsSent)
{
    // The offset is stored in seconds and has to be there before activation.
    FDefaultPool::instance()->getDefaults("Transport")->setFloat("MtcTimecodeOffset", 3600.0);
    activateWithSink();
    // Locating to 1.0 first makes the locate to 0.0 a change of position, which is sent at once.
    locateTo(1.0);
    locateTo(0.0);
    ASSERT_EQ(fullFrames().size(), 2u);
    // Position 0 plus 3600 s is 01:00:00:00, so the hour byte is 0x20 with 1 added.
    EXPECT_EQ(fullFrames()[1], (std::vector<int>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0, 0, 0, 0xF7}));
    EXPECT_EQ(generator->getTimecode().getRaw(TMtcCode::kHour), 1);
}

TEST_F(MtcGeneratorTest, ALocateToTheSamePositionRepeatsTheFullFrameOnlyAfterTwoSeconds)
{
    activateWithSink();
    const TTime position(TTimeDomain::secondsDomain, 2.0);
    // Calls the generator directly, so that the same position can be given again with nothing but
    // the millisecond clock moving in between.
    generator->locate(position);
    ASSERT_EQ(fullFrames().size(), 1u);
    testMilliseconds() += 1500;
    generator->locate(position);
    EXPECT_EQ(fullFrames().size(), 1u);
    testMilliseconds() += 600; // 2.1 s after the first
    generator->locate(position);
    EXPECT_EQ(fullFrames().size(), 2u);
    // The repeat starts the hold-off again.
    testMilliseconds() += 1000;
    generator->locate(position);
    // 3.1 s have passed since the first frame but just 1 s since the repeat, so a third frame here
    // would mean the hold-off was still counted from the first.
    EXPECT_EQ(fullFrames().size(), 2u);
    // Another position is sent at once.
    generator->locate(TTime(TTimeDomain::secondsDomain, 2.5));
    EXPECT_EQ(fullFrames().size(), 3u);
}

TEST_F(MtcGeneratorTest, QuarterFramesLeaveTimeStampedAtMostThreeTenthsAhead)
{
    activateWithSink();
    locateTo(0.0);
    play();
    // The clock time at which position 0 is played, from which every due time below is counted.
    const double started = transport->clockTimeOf(TTime(TTimeDomain::secondsDomain, 0.0));
    for (int i = 0; i < 30; ++i)
    {
        clockStep(0.02);
        // Checked after every step, since a piece sent too early would look right once the clock
        // had caught up. The extra 0.001 s allows for rounding.
        for (const auto& piece : quarterFrames())
            ASSERT_LE(piece.dueNanoseconds, nanoseconds(timer.now + TMTCGenerator::kLookAhead + 0.001));
    }
    const auto pieces = quarterFrames();
    ASSERT_GE(pieces.size(), 8u);
    std::vector<int> firstCycle;
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        if (i < 8) firstCycle.push_back(pieces[i].bytes[1]);
        // A quarter frame every 0.01 s of code at 25 fps, from the start on.
        EXPECT_NEAR(double(pieces[i].dueNanoseconds) / 1e9, started + 0.01 * double(i), 1e-6) << i;
    }
    EXPECT_EQ(firstCycle, (std::vector<int>{0x00, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x72}));
    // Time has reached them all by now: each arrived in order, none early.
    loop->setTime(nanoseconds(timer.now + 1.0));
    const auto arrived = loop->arrived(kGeneratorSink);
    std::int64_t previous = 0;
    for (const auto& message : arrived)
    {
        // Arrival is the loopback's clock when the message came through, so it may be later than
        // the due time but not earlier.
        EXPECT_GE(message.arrivalNanoseconds, message.dueNanoseconds);
        EXPECT_GE(message.dueNanoseconds, previous);
        previous = message.dueNanoseconds;
    }
}

TEST_F(MtcGeneratorTest, WhileWindingTheCodeAdvancesWithoutQuarterFrames)
{
    activateWithSink();
    locateTo(0.0);
    play();
    clockStep(0.1);
    // The count must be above zero, or an unchanged count while winding would prove nothing.
    const size_t before = quarterFrames().size();
    ASSERT_GT(before, 0u);
    value("forward").setValueAndUpdate(1);
    ASSERT_TRUE(device->isWindingForward());
    const int64 framesBefore = generator->getTimecode().getRaw(TMtcCode::kFrame);
    generator->wakeup(1, 0.0);
    for (int i = 0; i < 10; ++i)
    {
        // Moves the transport's time and leaves the loopback's clock alone. The count of pieces
        // includes pending ones, so a piece sent now would still be seen.
        timer.now += 0.05;
        transport->tick();
    }
    EXPECT_EQ(quarterFrames().size(), before);
    EXPECT_TRUE(generator->areQuarterFramesWithheld());
    // The code has to keep moving although no pieces go out.
    EXPECT_NE(generator->getTimecode().getRaw(TMtcCode::kFrame), framesBefore);
    // The positions shown while winding go out as full frames, running or not.
    ASSERT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
    const size_t frames = fullFrames().size();
    generator->setPosition(42.0);
    ASSERT_EQ(fullFrames().size(), frames + 1);
    // Byte 7 of a full frame holds the seconds, after five header bytes, the hour and the minute.
    EXPECT_EQ(fullFrames().back()[7], 42);
}

TEST_F(MtcGeneratorTest, TheDisplayLocatesOnlyWhileTheTransportStands)
{
    activateWithSink();
    locateTo(0.0);
    const size_t located = fullFrames().size();
    generator->setPosition(7.0);
    EXPECT_EQ(fullFrames().size(), located + 1);
    EXPECT_EQ(fullFrames().back()[7], 7);
    // The same position shown again is no new position.
    generator->setPosition(7.0);
    // The millisecond clock has not moved, so the repeat falls within the hold-off of two seconds.
    EXPECT_EQ(fullFrames().size(), located + 1);
    play();
    const size_t playing = fullFrames().size();
    generator->setPosition(9.0);
    // While the transport plays, a displayed position sends no full frame, even a new one.
    EXPECT_EQ(fullFrames().size(), playing);
}

TEST_F(MtcGeneratorTest, ResetFollowsTheStoredPortsAndSettingsStoreTheConnections)
{
    activateWithSink();
    // Clears the stored list while the connection is live, so the entry found below must have been
    // written by storeDeviceSettings from that connection.
    FDefaultPool::instance()->getDefaults("Transport")->setObject("MTCSendPorts", nullptr);
    generator->storeDeviceSettings();
    CmObject* stored = FDefaultPool::instance()->getObject("Transport", "MTCSendPorts", "FAttributes");
    ASSERT_NE(stored, nullptr);
    Veltraxon::String first;
    static_cast<FAttributes*>(stored)->rewindList("Ports");
    ASSERT_TRUE(static_cast<FAttributes*>(stored)->nextString("Ports", first));

    generator->resetPorts();
    EXPECT_TRUE(generator->isActive());
    // Still one connection: the reset replaces the old one instead of adding a second to the same
    // destination.
    EXPECT_EQ(generator->getOutputPort(0)->getConnectionCount(), 1);

    FDefaultPool::instance()->getDefaults("Transport")->setObject("MTCSendPorts", nullptr);
    generator->resetPorts();
    // With the list cleared again, the reset has no ports to connect and leaves the generator
    // inactive.
    EXPECT_FALSE(generator->isActive());
}

TEST(MtcGeneratorStartUp, TheStartUpAddsOneGeneratorToTheStudio)
{
    auto* studio = new PStudio;
    TMTCGenerator::startUp();
    TMTCGenerator* generator = TMTCGenerator::getInstance();
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(studio->findDeviceOfClass("TMTCGenerator"), generator);
    EXPECT_EQ(generator->getNodeFlags() & TMTCGenerator::kStudioFlags, TMTCGenerator::kStudioFlags);
    ASSERT_NE(generator->findOutputPort(TMTCGenerator::kOutputName), nullptr);
    EXPECT_FALSE(generator->isActive());
    // A second start must keep the existing instance, so the pointer is compared with the first.
    TMTCGenerator::startUp();
    EXPECT_EQ(TMTCGenerator::getInstance(), generator);
    // The studio keeps what it may not remove until it goes itself.
    TMTCGenerator::shutDown();
    // Shutting down clears the instance at once, while the studio holds on to the device until its
    // own release.
    EXPECT_EQ(TMTCGenerator::getInstance(), nullptr);
    studio->releaseRef();
}

TEST_F(MtcGeneratorTest, WithFollowCycleOnTheCodeStartsAgainAtTheCycleStart)
{
    // Both settings run in one test, so each round has to undo what it changed before the next
    // begins.
    for (const bool follow : {false, true})
    {
        SCOPED_TRACE(follow ? "following" : "not following");
        TMTCGenerator::setFollowCycle(follow);
        activateWithSink();
        transport->setLocators(TTime(TTimeDomain::secondsDomain, 1.0),
                               TTime(TTimeDomain::secondsDomain, 2.0));
        transport->setCycleOn(true);
        // Starts inside the cycle from 1.0 to 2.0. The 60 steps of 0.02 s make 1.2 s, so playing
        // passes the cycle end once, after 0.5 s, and does not reach it a second time.
        locateTo(1.5);
        ASSERT_TRUE(transport->isCycleActive());
        loop->clearArrived();
        // Counted after the locate and before playing, so any further full frame comes from the
        // jump back.
        const size_t located = fullFrames().size();
        play();
        for (int i = 0; i < 60; ++i)
            clockStep(0.02);
        const auto frames = fullFrames();
        // The cycle start as a full frame: 00:00:01:00 with the 25 fps bits in the hour byte.
        const std::vector<int> cycleStart{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0, 1, 0, 0xF7};
        if (follow)
        {
            ASSERT_GT(frames.size(), located);
            EXPECT_EQ(frames.back(), cycleStart);
        }
        else
        {
            EXPECT_EQ(frames.size(), located);
        }
        transport->stop();
        tick();
        transport->setCycleOn(false);
        generator->deactivatePorts();
        // Moving the clock ten seconds on makes the waiting quarter frames arrive, so that
        // clearArrived can remove them; left pending, they would be counted in the next round.
        loop->setTime(nanoseconds(timer.now + 10.0));
        loop->clearArrived();
    }
}

TEST_F(MtcGeneratorTest, AGeneratorThatGoesWhileActiveLeavesNothingBehind)
{
    storePorts("MTCSendPorts", {kGeneratorSinkID});
    const int32 listeners = transport->countListeners();
    // A second generator beside the fixture's own, which stays inactive throughout this test.
    auto* gone = new TMTCGenerator;
    gone->activatePorts();
    ASSERT_TRUE(gone->isActive());
    // Released without deactivatePorts: giving up the last reference has to take the listener off
    // the transport by itself.
    gone->releaseRef();
    EXPECT_EQ(transport->countListeners(), listeners);
    // Broadcasts, tasks and displays reach nobody that is gone.
    locateTo(3.0);
    // Playing from 3.0 to 4.0 and idling afterwards gives the transport's ticks and queued updates
    // a chance to reach a pointer left registered.
    play();
    runUntil(4.0);
    idle();
}
