/*
 * Feeds MIDI timecode to the reader, as quarter-frame pieces and as system-exclusive position
 * messages, and checks when it locks, starts or stops the transport, or moves the cursor. A
 * fixture test usually calls makeReader(), sends cycles of eight pieces, then runs tick() for the
 * transport and idle() for the display before it reads results. Two clocks are moved by hand:
 * timer.now for the transport and testMilliseconds() for the time in which locking is blocked. The
 * later tests cover the reader's settings, views, start-up and release, and the position value
 * that follows code in both directions.
 */
#include "base/object/fclass.h"
#include "midi/pdevicesettings.h"
#include "midi/pmididevice.h"
#include "midi/timecode/tmtcgenerator.h"
#include "midi/timecode/tmtcreader.h"

#include "tessel/tests/midi/timecode/mtcreadertesting.h"

#include <gtest/gtest.h>

#include <string>

using namespace MtcTesting;

namespace
{

// A null text becomes an empty string, because building a std::u16string from a null pointer is
// undefined. A message that was not set then shows up as a failed comparison and not as a crash.
std::u16string textOf(const char16* text)
{
    return text ? std::u16string(text) : std::u16string();
}

// Adds the shared way into the locked state. makeReader() has to run first, since the helper sends
// its cycles to the fixture's reader.
class MtcReaderLockTest : public MtcReaderTest
{
protected:
    // Steady 25 fps code from 01:00:00:00 until the reader locks: answers the
    // piece-0 time of the cycle that locked (the fourth).
    double lockOnSteadyCode(TTimeFields& code, double& at)
    {
        // Whatever the caller had in code is overwritten. After the four cycles it stands at
        // 01:00:00:08, so a test can go on sending from there without a jump.
        code = timecode(TTimeDomain::kFrames25, 1, 0, 0, 0);
        double lockedAt = 0.0;
        for (int i = 0; i < 4; ++i)
            lockedAt = cycle(code, TTimeDomain::kFrames25, at);
        // This expectation is not fatal: when the lock fails, the calling test still runs on, and
        // its later failures follow from this one.
        EXPECT_EQ(reader->getLockState(), TMtcReader::kLocked);
        return lockedAt;
    }
};

} // namespace

TEST_F(MtcReaderLockTest, SteadyCodeLocksOnTheFourthCycleAndStartsTheTransportThere)
{
    makeReader();
    TTimeFields code = timecode(TTimeDomain::kFrames25, 1, 0, 0, 0);
    double at = timer.now;
    // The first cycle only clears the resync state. The second starts a count at 3, and each cycle
    // that follows on takes off two: 3, 1, -1. The lock comes at -1, on the fourth cycle.
    const int32 expected[] = {TMtcReader::kIdle, TMtcReader::kLocking, TMtcReader::kLocking,
                              TMtcReader::kLocked};
    double lockedAt = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        lockedAt = cycle(code, TTimeDomain::kFrames25, at);
        EXPECT_EQ(reader->getLockState(), expected[i]) << "cycle " << i + 1;
    }
    // 01:00:00:06 in frames of the project's 25 fps.
    EXPECT_EQ(reader->getPosition().value, 90006.0);
    // Play is requested by the lock itself, before the transport has had a tick. The tick below
    // then puts it at 90006 / 25 = 3600.24 s.
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
    tick();
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 3600.24);
    // The transport stands at that position at the piece-0 time of the cycle.
    timer.now = lockedAt + 0.1;
    // The tolerance is about half a frame of 25 fps (0.02 s), so a start that is one whole frame
    // (0.04 s) off fails.
    tick();
    EXPECT_EQ(transport->getRunPhase(), TGTransport::kRunning);
    EXPECT_NEAR(transport->getPositionSeconds(), 3600.24 + 0.1, 0.021);
    idle();
    EXPECT_EQ(textOf(shownMessage()), u"Lock 25");
}

// Code must advance by two frames from one cycle to the next. The cycles here start at frames 0,
// 2, 6, 8 and 10: the step from 2 to 6 sets the count back to 3, and the lock needs the two cycles
// after it.
TEST_F(MtcReaderLockTest, ACycleThatSkipsAheadStartsTheCountAgain)
{
    makeReader();
    TTimeFields code = timecode(TTimeDomain::kFrames25, 1, 0, 0, 0);
    double at = timer.now;
    cycle(code, TTimeDomain::kFrames25, at); // clears resync
    cycle(code, TTimeDomain::kFrames25, at); // locking, count 3
    // This advance and the seven of the loop make the eight pieces of one cycle, which move the
    // code on by two frames without sending anything.
    TMtcCode::advanceQuarterFrame(code, 25, false);
    for (int i = 1; i < 8; ++i) // skip a whole cycle: 4 frames on
        TMtcCode::advanceQuarterFrame(code, 25, false);
    cycle(code, TTimeDomain::kFrames25, at); // count reset to 3
    cycle(code, TTimeDomain::kFrames25, at); // 1
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocking);
    cycle(code, TTimeDomain::kFrames25, at); // -1
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocked);
}

// The cycles start at frames 0, 2, 4, 6, 8 and 10, and the one at frame 4 lacks a piece. Frame 6
// is then compared with frame 2, the last one counted, so the count restarts at 3 and reaches -1
// only at frame 10.
TEST_F(MtcReaderLockTest, AMissingPieceDiscardsTheFrameItCompletes)
{
    makeReader();
    TTimeFields code = timecode(TTimeDomain::kFrames25, 1, 0, 0, 0);
    double at = timer.now;
    cycle(code, TTimeDomain::kFrames25, at);
    cycle(code, TTimeDomain::kFrames25, at); // locking at 01:00:00:02
    // The frame completed after the gap is accepted but not counted: had it
    // counted, the next cycle would lock.
    cycle(code, TTimeDomain::kFrames25, at, 2);
    cycle(code, TTimeDomain::kFrames25, at); // 4 frames on from the last counted: count 3 again
    cycle(code, TTimeDomain::kFrames25, at); // 1
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocking);
    cycle(code, TTimeDomain::kFrames25, at);
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocked);
}

TEST_F(MtcReaderLockTest, ReverseOrShuffledPiecesAreNeverAssembled)
{
    makeReader();
    TTimeFields code = timecode(TTimeDomain::kFrames25, 1, 0, 0, 0);
    double at = timer.now;
    // Six rounds are two more than properly ordered code needs for a lock, so idle at the end
    // shows that no round produced a frame.
    for (int i = 0; i < 6; ++i)
    {
        // Pieces 7 down to 0.
        TTimeFields reversed = code;
        for (int piece = 7; piece >= 0; --piece)
        {
            // The piece number is set on a copy. The counter inside code stays at piece 0, and the
            // loop below moves it on by exactly one cycle, so the rounds carry advancing times and
            // only the order of the pieces is wrong.
            reversed.setRaw(TMtcCode::kPiece, piece);
            quarterFrame(TMtcCode::quarterFrameData(reversed, TTimeDomain::kFrames25), at);
            at += 0.01;
        }
        for (int piece = 0; piece < 8; ++piece)
            TMtcCode::advanceQuarterFrame(code, 25, false);
    }
    EXPECT_EQ(reader->getLockState(), TMtcReader::kIdle);
    EXPECT_EQ(reader->getPosition().value, 0.0);
}

// A repeated frame ends the lock at the first cycle, but the cursor moves only at the sixteenth.
// One cycle plus the fourteen of the loop make fifteen, after which the display must not have
// moved yet. The sixteenth puts it at frame 6 - 2 = 4, which is 3600 + 4 / 25 = 3600.16 s.
TEST_F(MtcReaderLockTest, StandingCodeStopsTheTransportThenMovesTheCursorAfterSixteenCycles)
{
    makeReader();
    TTimeFields code;
    double at = timer.now;
    lockOnSteadyCode(code, at);
    tick();
    // The master stops at 01:00:00:06: the same frame keeps coming.
    TTimeFields stopped = timecode(TTimeDomain::kFrames25, 1, 0, 0, 6);
    standingCycle(stopped, TTimeDomain::kFrames25, at);
    EXPECT_EQ(reader->getLockState(), TMtcReader::kIdle);
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestStop);
    for (int i = 1; i < 15; ++i)
        standingCycle(stopped, TTimeDomain::kFrames25, at);
    idle();
    EXPECT_NE(displayedSeconds(), 3600.16) << "15 unchanged cycles";
    standingCycle(stopped, TTimeDomain::kFrames25, at);
    idle();
    // Two frames before the position.
    EXPECT_NEAR(displayedSeconds(), 3600.16, 1e-9);
    // Standing on: nothing more happens.
    standingCycle(stopped, TTimeDomain::kFrames25, at);
    // The seventeenth identical cycle must not count as progress and bring the reader back to
    // locking.
    EXPECT_EQ(reader->getLockState(), TMtcReader::kIdle);
}

TEST_F(MtcReaderLockTest, ADropOutStopsTheTransportAndBlocksLockingForTheInhibitTime)
{
    makeReader();
    TTimeFields code;
    double at = timer.now;
    lockOnSteadyCode(code, at);
    // Wake-ups by hand: no tick, which would count one more.
    for (int i = 0; i < 9; ++i)
        reader->wakeup(0, 0.0);
    // Nine wake-ups without a frame are tolerated and the tenth gives up the lock. Checking both
    // sides of the limit fixes it exactly.
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocked);
    reader->wakeup(0, 0.0);
    EXPECT_EQ(reader->getLockState(), TMtcReader::kIdle);
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestStop);
    idle();
    EXPECT_EQ(textOf(shownMessage()), u"Idle");

    // Code again at once: it counts, but no lock within 500 ms.
    for (int i = 0; i < 6; ++i)
        cycle(code, TTimeDomain::kFrames25, at);
    // Six cycles in a row would be more than enough to lock, so only the inhibit time can hold the
    // reader at locking here.
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocking);
    // One millisecond more than the 500 ms of the inhibit time. The code has run on without a gap,
    // so two more cycles are enough for the lock.
    testMilliseconds() += 501;
    cycle(code, TTimeDomain::kFrames25, at);
    cycle(code, TTimeDomain::kFrames25, at);
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocked);
}

// Here the wake-ups come from the transport's own tick and not from direct calls. The limit of 20
// ticks makes a reader that keeps its lock fail the test and not hang it.
TEST_F(MtcReaderLockTest, TheTransportsTickCountsTheDropOut)
{
    makeReader();
    TTimeFields code;
    double at = timer.now;
    lockOnSteadyCode(code, at);
    for (int i = 0; i < 20 && reader->getLockState() == TMtcReader::kLocked; ++i)
        tick(TMtcReader::kWakeupPeriod);
    EXPECT_EQ(reader->getLockState(), TMtcReader::kIdle);
}

// The reader notices the stop when the next frame arrives, not at the moment of the stop. It also
// blocks locking for the inhibit time, so code that is still running does not restart the
// transport at once: five further cycles only reach locking.
TEST_F(MtcReaderLockTest, ATransportStoppedByHandReturnsToIdleAtTheNextFrame)
{
    makeReader();
    TTimeFields code;
    double at = timer.now;
    lockOnSteadyCode(code, at);
    tick();
    transport->stop();
    cycle(code, TTimeDomain::kFrames25, at);
    EXPECT_EQ(reader->getLockState(), TMtcReader::kIdle);
    idle();
    EXPECT_EQ(textOf(shownMessage()), u"Idle");
    for (int i = 0; i < 5; ++i)
        cycle(code, TTimeDomain::kFrames25, at);
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocking);
    testMilliseconds() += 501;
    cycle(code, TTimeDomain::kFrames25, at);
    cycle(code, TTimeDomain::kFrames25, at);
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocked);
}

TEST_F(MtcReaderLockTest, CodeBeforeTheProjectStartSendsTheTransportToZeroInstead)
{
    device->setTimecodeOffset(TTime(TTimeDomain::secondsDomain, 7200.0));
    makeReader();
    // Moves away from zero first, so that the final position of 0.0 proves a locate and not merely
    // the starting state.
    locateTo(5.0);
    TTimeFields code = timecode(TTimeDomain::kFrames25, 1, 0, 0, 0);
    double at = timer.now;
    for (int i = 0; i < 4; ++i)
        cycle(code, TTimeDomain::kFrames25, at);
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocking);
    tick();
    EXPECT_EQ(transport->getPositionSeconds(), 0.0);
    EXPECT_NE(transport->getRequestedState(), TGTransport::kRequestPlay);
}

// This offset comes from the "Transport" defaults and is not the device's setTimecodeOffset() of
// the test above. Were it applied, the position would be 10 s away from 3600.24.
TEST_F(MtcReaderLockTest, TheTimecodeOffsetIsReadAndKeptButNotApplied)
{
    FDefaultPool::instance()->getDefaults("Transport")->setFloat("TimecodeOffset", 10.0);
    makeReader();
    EXPECT_EQ(reader->getTimecodeOffset(), 10.0);
    TTimeFields code;
    double at = timer.now;
    lockOnSteadyCode(code, at);
    tick();
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 3600.24);
}

// MTC has only four rate codes, so 30 and 29.97 fps arrive as the same code, and the project
// decides which is reported. One hour at 30 fps is 108000 frames, plus 2. Drop-frame counting
// leaves out two numbers in 54 of the 60 minutes: 108000 - 108 + 2 = 107894.
TEST_F(MtcReaderTest, RateCodesAreReportedAsTheProjectsVariantAndCountedInItsFrames)
{
    struct Case
    {
        const char* what;
        int32 project;
        int32 sentAs;
        int32 reported;
        double frames; // of 01:00:00:02 counted in the project's frames
    };
    const Case cases[] = {
        {"30 fps code on a 29.97 project", TTimeDomain::kFrames2997, TTimeDomain::kFrames30,
         TTimeDomain::kFrames2997, 108002.0},
        {"25 fps code on a 30 fps project", TTimeDomain::kFrames30, TTimeDomain::kFrames25,
         TTimeDomain::kFrames25, 108002.0},
        {"24 fps code on a 25 fps project", TTimeDomain::kFrames25, TTimeDomain::kFrames24,
         TTimeDomain::kFrames24, 90002.0},
        {"drop-frame code on a 30 fps drop project", TTimeDomain::kFrames30Drop, TTimeDomain::kFrames2997Drop,
         TTimeDomain::kFrames30Drop, 107894.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        transport->setFrameRateType(c.project);
        makeReader();
        TTimeFields code = timecode(c.sentAs, 1, 0, 0, 0);
        double at = timer.now;
        // The first cycle carries frame 0 and the second frame 2, which is the 01:00:00:02 of the
        // expected counts.
        cycle(code, c.sentAs, at);
        cycle(code, c.sentAs, at);
        EXPECT_EQ(device->getLastFrameRateReport(), c.reported);
        EXPECT_EQ(reader->getPosition().domain.getType(), c.project);
        EXPECT_EQ(reader->getPosition().value, c.frames);
        // Each pass makes its own reader, so the old one leaves the studio before the next is
        // added. Clearing the pointer keeps a released reader out of reach.
        reader->deactivatePorts();
        studio->removeDevice(reader);
        reader->releaseRef();
        reader = nullptr;
    }
}

TEST_F(MtcReaderTest, PositionMessagesMoveTheCursorForTheSyncSource)
{
    struct Case
    {
        const char* what;
        std::vector<uint8> bytes;
        double seconds;
    };
    // The hour byte holds the rate in bits 5 and 6 and the hour in the low five: 0x21 is rate 1,
    // hour 1, and 0x31 is rate 1, hour 17. The machine-control response also sets flag bits in the
    // other bytes, so 0x42 0x43 0x24 reads as 2, 3 and 4. The last case shows that a command ahead
    // of the locate is stepped over by its count byte, here 0.
    const Case cases[] = {
        {"full frame", {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7}, 3723.16},
        {"full frame of another device byte",
         {0xF0, 0x7F, 0x10, 0x01, 0x01, 0x20, 0x00, 0x01, 0x00, 0xF7},
         1.0},
        {"machine-control time code response",
         {0xF0, 0x7F, 0x7F, 0x07, 0x01, 0x61, 0x42, 0x43, 0x24, 0xF7, 0x00},
         1 * 3600 + 2 * 60 + 3 + 4 / 25.0},
        {"machine-control locate to 17 hours",
         {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x31, 0x00, 0x00, 0x00, 0x00, 0xF7},
         17 * 3600.0},
        {"locate after another command",
         {0xF0, 0x7F, 0x7F, 0x06, 0x01, 0x00, 0x44, 0x06, 0x01, 0x20, 0x05, 0x00, 0x00, 0x00, 0xF7},
         300.0},
    };
    makeReader();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        sysex(c.bytes);
        idle();
        // Neighbouring cases expect different times, so a message that was ignored shows up as the
        // time left by the one before.
        EXPECT_NEAR(displayedSeconds(), c.seconds, 1e-9);
    }
}

TEST_F(MtcReaderTest, MalformedMessagesChangeNothingAndReadNoFurtherThanTheirBytes)
{
    // Each vector holds exactly the bytes of its message. A count must be checked against them:
    // 0x06 promises six bytes where two follow, and 0x7F promises 127 where none do.
    const std::vector<uint8> cases[] = {
        {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0xF7},                   // full frame one short
        {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0x05, 0xF7},       // one long
        {0xF0, 0x7E, 0x7F, 0x01, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7},             // not real-time
        {0xF0, 0x7F, 0x7F, 0x07, 0x01, 0x21, 0x02, 0x03, 0x04, 0xF7},             // response one short
        {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x21},                         // count past the end
        {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x7F},                                     // count far past it
        {0xF0, 0x7F, 0x7F, 0x06, 0x44},                                           // command without count
        {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x05, 0x01, 0x21, 0x00, 0x00, 0x00, 0xF7}, // locate of 5 bytes
        {0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x02, 0x21, 0x00, 0x00, 0x00, 0x00, 0xF7}, // not a target
        {0xF0, 0x7F, 0x7F},
        {0xF0},
    };
    makeReader();
    const double before = displayedSeconds();
    for (const auto& bytes : cases)
    {
        sysex(bytes);
        idle();
        EXPECT_EQ(displayedSeconds(), before);
        EXPECT_EQ(reader->getLockState(), TMtcReader::kIdle);
    }
}

// Both messages name 00:00:00:09, which would put the display at 0.36 s if the lock did not hold
// them back.
TEST_F(MtcReaderLockTest, PositionMessagesDoNotMoveALockedTransport)
{
    makeReader();
    TTimeFields code;
    double at = timer.now;
    lockOnSteadyCode(code, at);
    idle();
    const double shown = displayedSeconds();
    sysex({0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0x00, 0x00, 0x09, 0xF7});
    sysex({0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x20, 0x00, 0x00, 0x09, 0x00, 0xF7});
    idle();
    EXPECT_EQ(displayedSeconds(), shown);
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocked);
}

TEST_F(MtcReaderTest, ReadingRunsOnlyWhileSyncIsOnAndTheDeviceActive)
{
    // The reader is built by hand here so that it starts without a "SyncActivate" message.
    reader = new TMtcReader;
    reader->retain();
    ASSERT_TRUE(studio->addDevice(reader, TMtcReader::kStudioFlags));
    reader->activatePorts();
    EXPECT_FALSE(reader->isReading());
    // Without sync the code is not looked at.
    TTimeFields code = timecode(TTimeDomain::kFrames25, 1, 0, 0, 0);
    double at = timer.now;
    // With sync on, the second of these cycles would already reach locking, so idle after three
    // shows that the pieces were ignored.
    for (int i = 0; i < 3; ++i)
        cycle(code, TTimeDomain::kFrames25, at);
    EXPECT_EQ(reader->getLockState(), TMtcReader::kIdle);

    FMessage on("SyncActivate");
    // notify() answers false although the message takes effect, so its result does not tell
    // whether the reader acted.
    EXPECT_FALSE(reader->notify(on));
    EXPECT_TRUE(reader->isReading());
    idle();
    EXPECT_EQ(textOf(shownMessage()), u"Idle");
    reader->deactivatePorts();
    EXPECT_FALSE(reader->isReading());
    idle();
    EXPECT_EQ(textOf(shownMessage()), u"Offline");
    reader->activatePorts();
    // Sync stays enabled while the ports are inactive, so activating them resumes reading without
    // another "SyncActivate".
    EXPECT_TRUE(reader->isReading());
    FMessage off("SyncDeactivate");
    EXPECT_FALSE(reader->notify(off));
    EXPECT_FALSE(reader->isReading());
    EXPECT_FALSE(reader->isSyncEnabled());
}

TEST_F(MtcReaderTest, ShuttlingBlocksLocking)
{
    makeReader();
    TTimeFields code = timecode(TTimeDomain::kFrames25, 1, 0, 0, 0);
    double at = timer.now;
    cycle(code, TTimeDomain::kFrames25, at);
    cycle(code, TTimeDomain::kFrames25, at);
    device->getShuttleValue().setValue(700);
    // One quarter frame that arrives while the shuttle is out starts the inhibit time. The shuttle
    // is back before the next cycles, so what blocks the lock afterwards is the elapsed time and
    // not the shuttle value.
    quarterFrame(0x00, at); // sets the inhibit time, nothing else
    device->getShuttleValue().setValue(500);
    for (int i = 0; i < 4; ++i)
        cycle(code, TTimeDomain::kFrames25, at);
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocking);
    testMilliseconds() += 501;
    cycle(code, TTimeDomain::kFrames25, at);
    cycle(code, TTimeDomain::kFrames25, at);
    EXPECT_EQ(reader->getLockState(), TMtcReader::kLocked);
}

TEST_F(MtcReaderTest, SettingsOfTheInputSelectionTravelWithTheAttributes)
{
    makeReader();
    PDeviceSettings::setText(*reader, PMidiDevice::kInputDevice, "Loop");
    PDeviceSettings::setText(*reader, PMidiDevice::kInputPort, "Code In");
    FAttributes attributes;
    reader->storeAttributes(attributes);
    Veltraxon::String text;
    ASSERT_TRUE(attributes.getString(PMidiDevice::kInputPort, text));
    text.toMultiByte();
    EXPECT_STREQ(text.text8(), "Code In");

    // Overwrites the port name first, so that "Code In" can only come back from the attributes.
    PDeviceSettings::setText(*reader, PMidiDevice::kInputPort, "Elsewhere");
    reader->restoreAttributes(attributes);
    EXPECT_STREQ(PDeviceSettings::getText(*reader, PMidiDevice::kInputPort).text8(), "Code In");
    EXPECT_TRUE(reader->hasProperty("ApplyPortSettings"));
    EXPECT_FALSE(reader->hasProperty("SomethingElse"));
}

TEST(MtcReaderStartUp, TheStartUpAddsOneReaderToTheStudio)
{
    auto* studio = new PStudio;
    TMtcReader::startUp();
    TMtcReader* reader = TMtcReader::getInstance();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(studio->findDeviceOfClass("TMtcReader"), reader);
    EXPECT_EQ(reader->getNodeFlags() & TMtcReader::kStudioFlags, TMtcReader::kStudioFlags);
    EXPECT_NE(reader->findInputPort(TMtcReader::kInputName), nullptr);
    // A second start-up must keep the existing reader and not replace it.
    TMtcReader::startUp();
    EXPECT_EQ(TMtcReader::getInstance(), reader);
    // The studio keeps what it may not remove until it goes itself.
    TMtcReader::shutDown();
    EXPECT_EQ(TMtcReader::getInstance(), nullptr);
    // The reader can still be read after shutDown() because the studio holds it. Releasing the
    // studio comes last for that reason.
    EXPECT_FALSE(reader->isReading());
    studio->releaseRef();
}

TEST_F(MtcReaderTest, TheSetupViewIsAnInputPortSelector)
{
    makeReader();
    CmObject* view = reader->createView(PMidiDevice::kInputSelectorView, 0);
    ASSERT_NE(view, nullptr);
    // This check is fatal because the cast below is not checked. createView() hands over a
    // reference, which the test gives back with releaseRef().
    ASSERT_TRUE(view->isA("PMidiInputPortSelector"));
    auto* selector = static_cast<PMidiInputPortSelector*>(view);
    EXPECT_EQ(selector->getDevice(), reader);
    EXPECT_EQ(textOf(selector->getLabel().text16()), u"MTC Input");
    EXPECT_EQ(textOf(selector->getHelp().text16()), u"MIDI In port for MIDI Timecode");
    EXPECT_EQ(selector->getWidth(), 160);
    EXPECT_EQ(selector->getHeight(), 32);
    view->releaseRef();
    CmObject* setup = reader->createView(PMidiDevice::kSetupView, 0);
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->isA("PMidiSetupView"));
    setup->releaseRef();
}

namespace
{

// Counts the change notices of a value.
class MtcPositionWatcher : public CmObject
{
public:
    CmObject* clone() const override { return nullptr; }
    void update(CmObject*, int32 code) override
    {
        // Other update codes are ignored, so the expected count of 1 stands for exactly one change
        // of the value.
        if (code == UValue::kChanged) ++changes;
    }
    int changes = 0;
};

// Sends the listed pieces of one fixed time in the given order. The time does not advance between
// pieces, so any change of the value comes from the order alone.
void feedPosition(TMtcPosition& position, const TTimeFields& code, const std::vector<int>& pieces)
{
    for (int piece : pieces)
    {
        TTimeFields at = code;
        at.setRaw(TMtcCode::kPiece, piece);
        PMidiEvent event(TMtcCode::kQuarterFrame, TMtcCode::quarterFrameData(at, TTimeDomain::kFrames25), 0);
        position.handleMidiEvent(&event);
    }
}

} // namespace

TEST_F(MtcReaderTest, APositionFollowsCodeForwardsAndBackwards)
{
    auto* position = static_cast<TMtcPosition*>(FClassRegistry::instance()->createInstance("TMtcPosition"));
    ASSERT_NE(position, nullptr);
    EXPECT_TRUE(position->getValue().isRaw());
    EXPECT_EQ(position->getValue().getTime().domain.getType(), TTimeDomain::kFrames25);
    MtcPositionWatcher watcher;
    position->getValue().addDependent(&watcher);

    const TTimeFields forwards = timecode(TTimeDomain::kFrames25, 1, 2, 3, 4);
    feedPosition(*position, forwards, {0, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(position->getValue().getTime().value, 0.0) << "set only by piece 7";
    feedPosition(*position, forwards, {7});
    // 01:02:03:04 is 3723 s * 25 + 4 = 93079 frames. The value is the time as sent, without the
    // two frames that pass during a cycle.
    EXPECT_EQ(position->getValue().getTime().value, (3600.0 + 123.0) * 25 + 4);
    EXPECT_EQ(position->getRateCode(), 1);
    idle(); // the watcher hears in the idle pass
    EXPECT_EQ(watcher.changes, 1);

    const TTimeFields backwards = timecode(TTimeDomain::kFrames25, 2, 0, 1, 0);
    // Running backwards, piece 0 completes the time. Piece 7 is not sent again: the one that ended
    // the forward run is the start of this descending run, and its hour bit and rate are the same
    // for hour 2.
    feedPosition(*position, backwards, {6, 5, 4, 3, 2, 1});
    EXPECT_EQ(position->getValue().getTime().value, (3600.0 + 123.0) * 25 + 4) << "set only by piece 0";
    feedPosition(*position, backwards, {0});
    EXPECT_EQ(position->getValue().getTime().value, 7201.0 * 25);

    // Out of order: nothing assembles.
    feedPosition(*position, forwards, {3, 0, 5, 7, 2});
    // Pieces 0 and 7 are both in that list, so reaching the last piece of a direction is not
    // enough without the run that leads to it.
    EXPECT_EQ(position->getValue().getTime().value, 7201.0 * 25);

    // Position messages of either kind, and too short ones.
    const std::vector<uint8> messages[] = {
        {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x20, 0x00, 0x00, 0x05, 0xF7},
        {0xF0, 0x7F, 0x7F, 0x07, 0x01, 0x60, 0x40, 0x40, 0x26, 0xF7, 0x00},
        {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x21, 0x00, 0x00, 0xF7},
    };
    // The second message gives 6 because the flag bit of 0x26 is dropped. The third lacks a byte,
    // so the value stays at 6 and the rate code stays at 3, from 0x60, although its own hour byte
    // 0x21 carries rate 1.
    const double expected[] = {5.0, 6.0, 6.0};
    for (size_t i = 0; i < 3; ++i)
    {
        PMidiEvent event(messages[i].data(), static_cast<int32>(messages[i].size()),
                         static_cast<int32>(messages[i].size()));
        position->handleMidiEvent(&event);
        EXPECT_EQ(position->getValue().getTime().value, expected[i]) << i;
    }
    EXPECT_EQ(position->getRateCode(), 3);
    // The watcher lives on the stack and the value refers to it, so it is taken off before either
    // of them goes.
    position->getValue().removeDependent(&watcher);
    position->releaseRef();
}

// The ticks are the check: a task that still pointed at the released reader would run on freed
// memory here. The reader was not given to the studio, so the one releaseRef() ends it.
TEST_F(MtcReaderTest, AReaderThatGoesWhileReadingLeavesNoTaskBehind)
{
    auto* gone = new TMtcReader;
    gone->activatePorts();
    FMessage on("SyncActivate");
    gone->notify(on);
    ASSERT_TRUE(gone->isReading());
    gone->releaseRef();
    for (int i = 0; i < 5; ++i)
        tick(TMtcReader::kWakeupPeriod);
    idle();
}

TEST(MtcDeviceClasses, AreCreatedByNameAsTheStudioDevicesOfTheirNames)
{
    struct Case
    {
        const char* className;
        const char* deviceName;
    };
    const Case cases[] = {{"TMTCGenerator", "MTC Generator"}, {"TMtcReader", "MTC Reader"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        CmObject* made = FClassRegistry::instance()->createInstance(c.className);
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(made->isA("PMidiDevice"));
        EXPECT_STREQ(static_cast<PDevice*>(made)->getID().text8(), c.deviceName);
        made->releaseRef();
    }
}
