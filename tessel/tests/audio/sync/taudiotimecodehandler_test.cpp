/*
 * Drives a TAudioTimeCodeHandler by hand from both of its sides. Decoded positions go in through
 * timeCodeReceived, are classified against the previous one, and leave start, stop and locate
 * commands in a small ring; an idle pass then carries those out on the global transport. Some
 * tests empty the ring themselves to see what was queued, others let idle run and look at the
 * transport and the message it shows. Because both read the same ring, a test that takes the
 * commands first leaves nothing for the idle pass. The cases share one hand-moved clock and one
 * growing sample counter, and switch the handler off and on to forget earlier code.
 */
#include "audio/sync/taudiotimecodehandler.h"
#include "base/values/uvalue.h"
#include "gui/controller/ucontroller.h"
#include "platform/audiodriver/nulldevice.h"
#include "platform/tests/audiodriver/ltcencoder.h"
#include "platform/threads/monotonic.h"
#include "platform/threads/thread.h"
#include "tessel/tests/transportdevices/transportdevicetesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using Command = TAudioTimeCodeHandler::TransportCommand;

// Turns seconds into the sample positions fed to the handler: 3 s is 132300.
constexpr double kTimeCodeRate = 44100.0;

// Rounds to the nearest nanosecond instead of cutting off, so that a time reached by adding and
// subtracting fractions of a second still compares equal to the one stored in a command.
int64 nanosecondsOf(double seconds)
{
    return std::llround(seconds * 1e9);
}

// A handler made as the audio driver's port makes it, on a transport device
// and a global transport driven by hand.
class AudioTimeCodeTest : public TransportDeviceTesting::ActivatedDeviceTest
{
protected:
    // The base goes first because it supplies the device, and the device becomes the global one
    // before the handler is made. The request leaves one reference with the fixture, which
    // TearDown gives back.
    void SetUp() override
    {
        TransportDeviceTesting::ActivatedDeviceTest::SetUp();
        // The start-up's device, when another test ran the start-up, comes back afterwards.
        previousDevice = TransportDevice::getInstance();
        TransportDevice::setInstance(device);
        Veltraxon::FUnknown* made = FHostClasses::getInstance(Veltraxon::ITimeCodeInterpreter::iid);
        ASSERT_NE(made, nullptr);
        handler =
            static_cast<TAudioTimeCodeHandler*>(CmObject::castFromUnknown(made, "TAudioTimeCodeHandler"));
        ASSERT_NE(handler, nullptr);
        // Also shows that the cast by class name added no reference of its own; a second one would
        // keep the handler alive past TearDown.
        ASSERT_EQ(handler->getRefCount(), 1);
    }

    // The order matters: the handler goes first, one idle pass then runs while the test's device
    // is still the global one, and the base takes the device down last. The handler is null when a
    // test has already released it.
    void TearDown() override
    {
        if (handler) handler->releaseRef();
        idle();
        TransportDevice::setInstance(previousDevice);
        TransportDeviceTesting::ActivatedDeviceTest::TearDown();
    }

    // A decoded position read now, the sample counter moving by `advance`.
    void feed(int64 position, bool running, int32 advance = 441)
    {
        // The counter moves before the call, so the first position of a test is read at sample
        // 441. It is not tied to `position`: a jump is a position that moved by something else
        // than `advance`.
        sampleTime += advance;
        handler->timeCodeReceived(position, running, nanosecondsOf(timer.now), sampleTime, advance);
    }

    // Empties the ring, oldest command first. Tests also call it for that effect alone, so that
    // the next idle pass finds nothing to carry out.
    std::vector<Command> takeAll()
    {
        std::vector<Command> taken;
        Command command;
        while (handler->takeCommand(command))
            taken.push_back(command);
        return taken;
    }

    std::u16string shown()
    {
        // An empty string may answer a null text pointer, and building a std::u16string from null
        // is undefined, hence the fallback to an empty literal.
        const Veltraxon::String& text = static_cast<UStringValue&>(value("message")).getString();
        return std::u16string(text.text16() ? text.text16() : u"");
    }

    // Makes the transport stand still at `seconds`, with nothing queued.
    void standAt(double seconds)
    {
        locateTo(seconds);
        idle();
    }

    // Holds the fixture's one reference. A test that releases it must set it to null, or TearDown
    // releases it a second time.
    TAudioTimeCodeHandler* handler = nullptr;
    // May be null, when no start-up ran before; it is put back as found.
    TransportDevice* previousDevice = nullptr;
    int64 sampleTime = 0;
};

// The arguments of one feed call, so that a case can list its whole history.
struct FeedStep
{
    int64 position;
    bool running;
    int32 advance;
};

// A command without its system time, which differs from run to run of the table and has a test of
// its own. The defaulted comparison lets whole vectors be compared at once.
struct CommandText
{
    int32 kind;
    int64 position;
    bool operator==(const CommandText&) const = default;
};

std::vector<CommandText> textsOf(const std::vector<Command>& commands)
{
    std::vector<CommandText> texts;
    for (const Command& command : commands)
        texts.push_back({command.kind, command.position});
    return texts;
}

// Stands in the same namespace as CommandText so that gtest finds it by argument-dependent lookup
// and prints readable values when a comparison fails.
std::ostream& operator<<(std::ostream& out, const CommandText& command)
{
    return out << "{" << command.kind << ", " << command.position << "}";
}

} // namespace

// ----- Made through the host classes -----

TEST_F(AudioTimeCodeTest, TheHostClassAnswersANewHandlerWithBothFaces)
{
    // Both interface ids are pinned byte for byte: a component built elsewhere asks by these
    // bytes, and a changed one would no longer find the interface.
    const uint8 interpreterBytes[16] = {0x48, 0x53, 0x90, 0x42, 0x75, 0xA3, 0x40, 0xB0,
                                        0xBF, 0x5A, 0xC0, 0xF6, 0x2B, 0xF4, 0xF6, 0x37};
    const uint8 clockBytes[16] = {0x93, 0x59, 0xBB, 0x26, 0x70, 0x5F, 0x45, 0xCE,
                                  0x9D, 0x67, 0x94, 0x45, 0x3B, 0x63, 0x12, 0xCB};
    EXPECT_EQ(std::memcmp(Veltraxon::ITimeCodeInterpreter::iid.toTUID(), interpreterBytes, 16), 0);
    EXPECT_EQ(std::memcmp(Veltraxon::ISyncClock::iid.toTUID(), clockBytes, 16), 0);

    Veltraxon::FUnknown* other = FHostClasses::getInstance(Veltraxon::ITimeCodeInterpreter::iid);
    ASSERT_NE(other, nullptr);
    CmObject* otherHandler = CmObject::castFromUnknown(other, "TAudioTimeCodeHandler");
    EXPECT_NE(otherHandler, handler) << "every request makes a new handler";
    EXPECT_STREQ(handler->className(), "TAudioTimeCodeHandler");

    void* clock = nullptr;
    ASSERT_EQ(handler->queryInterface(Veltraxon::ISyncClock::iid, &clock), Veltraxon::kResultOk);
    // The two faces are separate bases of one object and may lie at different addresses, so each
    // pointer is compared after a cast to its own interface.
    EXPECT_EQ(clock, static_cast<Veltraxon::ISyncClock*>(handler));
    void* interpreter = nullptr;
    ASSERT_EQ(static_cast<Veltraxon::ISyncClock*>(clock)->queryInterface(Veltraxon::ITimeCodeInterpreter::iid,
                                                                         &interpreter),
              Veltraxon::kResultOk);
    EXPECT_EQ(interpreter, static_cast<Veltraxon::ITimeCodeInterpreter*>(handler));
    // One reference from the fixture and one from each of the two queries. Releasing through
    // either face lowers the same count, which brings it back to 1.
    EXPECT_EQ(handler->getRefCount(), 3);
    static_cast<Veltraxon::ISyncClock*>(clock)->release();
    static_cast<Veltraxon::ITimeCodeInterpreter*>(interpreter)->release();
    EXPECT_EQ(handler->getRefCount(), 1);
    // The pointer stays usable after its release because the fixture's reference still holds the
    // object.
    EXPECT_FALSE(static_cast<Veltraxon::ISyncClock*>(clock)->isReserved());
    EXPECT_EQ(static_cast<Veltraxon::ISyncClock*>(clock)->getReserved(), 0);
    otherHandler->releaseRef();
}

// ----- Activation -----

TEST_F(AudioTimeCodeTest, ActivationShowsItsStateAndResetsOnlyOnChange)
{
    // This one flag is set before the first activation, and it is also what a deactivation goes
    // back to.
    EXPECT_EQ(handler->getFlags(), TAudioTimeCodeHandler::kDropOutWatch);
    handler->setActive(true);
    idle();
    EXPECT_EQ(shown(), u"Idle");
    EXPECT_TRUE(UController::instance().isIdleClient(handler));

    // Leaves a start in the ring and 1000 as the last position, so that a reset by the repeated
    // activation below would show in both.
    feed(1000, true);
    ASSERT_EQ(handler->countQueuedCommands(), 1);
    TransportDevice::postDisplayMessage(device, u"Elsewhere");
    handler->setActive(true); // already on: nothing
    EXPECT_EQ(handler->countQueuedCommands(), 1);
    EXPECT_EQ(handler->getLastPosition(), 1000);

    // Switching off throws away the waiting start before an idle pass could carry it out; the
    // requested state further down confirms that.
    handler->setActive(false);
    idle();
    EXPECT_EQ(shown(), u"Offline");
    EXPECT_FALSE(UController::instance().isIdleClient(handler));
    EXPECT_EQ(handler->countQueuedCommands(), 0);
    EXPECT_EQ(handler->getLastPosition(), 0);
    EXPECT_EQ(handler->getFlags(), TAudioTimeCodeHandler::kDropOutWatch);
    EXPECT_NE(transport->getRequestedState(), TGTransport::kRequestPlay) << "the start never ran";

    // Inactive, positions are classified and kept, and nothing is queued.
    feed(5000, true);
    EXPECT_EQ(handler->getStatus(), TAudioTimeCodeHandler::kStarted);
    EXPECT_EQ(handler->getLastPosition(), 5000);
    EXPECT_EQ(handler->countQueuedCommands(), 0);

    // Activation resets the classification: the running code starts again.
    handler->setActive(true);
    // 5441 lies exactly 441 samples after 5000, so without the reset it would count as steady
    // code, with no status and no command.
    feed(5441, true);
    EXPECT_EQ(handler->getStatus(), TAudioTimeCodeHandler::kStarted);
    EXPECT_EQ(handler->countQueuedCommands(), 1);
}

// Releasing the last reference while active must do what switching off does: drop the waiting
// start, leave the idle clients and show the offline text.
TEST_F(AudioTimeCodeTest, AnActiveHandlerThatGoesLeavesNoIdleClient)
{
    handler->setActive(true);
    feed(1000, true);
    handler->releaseRef();
    // Keeps TearDown from releasing the handler again.
    handler = nullptr;
    idle(); // would reach a freed handler
    EXPECT_EQ(shown(), u"Offline");
    EXPECT_NE(transport->getRequestedState(), TGTransport::kRequestPlay);
}

// ----- Classification -----

TEST_F(AudioTimeCodeTest, PositionsAreClassifiedIntoCommands)
{
    // Status and last position are those after the final step; the commands are the ones gathered
    // over all steps.
    struct Case
    {
        const char* what;
        std::vector<FeedStep> steps;
        uint16 status;
        std::vector<CommandText> commands;
        int64 lastPosition;
    };
    const int32 kStart = Command::kStart;
    const int32 kStopLocate = Command::kStopAndLocate;
    // Widened before the shift, as shifting an int by 31 would leave its range. The value is
    // 2147483648, which read as a signed 32-bit number is -2147483648, so the handler must treat
    // it as far negative.
    const int64 wrapsNegative = int64(1) << 31;
    // A running code is expected at the last position plus the advance. After 1000 that is 1441,
    // so 6441 is 5000 off and still steady, while 6442 is 5001 off and a jump. A jump queues a
    // stop that locates 10000 samples ahead, to 16442, and then a start at 6442. A code standing
    // at 0 after a reset has not moved and queues nothing. A move from 1000 to -60000 sets the
    // status but neither queues nor keeps the position; -40000, or -60000 as the first position,
    // is accepted.
    const Case cases[] = {
        {"start", {{1000, true, 441}}, TAudioTimeCodeHandler::kStarted, {{kStart, 1000}}, 1000},
        {"steady", {{1000, true, 441}, {1441, true, 441}, {1882, true, 441}}, 0, {{kStart, 1000}}, 1882},
        {"drift of 5000", {{1000, true, 441}, {6441, true, 441}}, 0, {{kStart, 1000}}, 6441},
        {"drift of 5000 back", {{10000, true, 441}, {5441, true, 441}}, 0, {{kStart, 10000}}, 5441},
        {"jump ahead",
         {{1000, true, 441}, {6442, true, 441}},
         TAudioTimeCodeHandler::kJumped,
         {{kStart, 1000}, {kStopLocate, 16442}, {kStart, 6442}},
         6442},
        {"jump back",
         {{100000, true, 441}, {90000, true, 441}},
         TAudioTimeCodeHandler::kJumped,
         {{kStart, 100000}, {kStopLocate, 100000}, {kStart, 90000}},
         90000},
        {"stop",
         {{1000, true, 441}, {1441, false, 441}},
         TAudioTimeCodeHandler::kStopped,
         {{kStart, 1000}, {kStopLocate, 1441}},
         1441},
        {"stopped and still", {{1441, false, 441}, {1441, false, 441}}, 0, {{kStopLocate, 1441}}, 1441},
        {"moved while stopped",
         {{1000, false, 441}, {2000, false, 441}},
         TAudioTimeCodeHandler::kMoved,
         {{kStopLocate, 1000}, {kStopLocate, 2000}},
         2000},
        {"still at zero", {{0, false, 441}}, 0, {}, 0},
        {"decoding error",
         {{1000, false, 441}, {-60000, false, 441}},
         TAudioTimeCodeHandler::kMoved,
         {{kStopLocate, 1000}},
         1000},
        {"negative as 32 bits",
         {{1000, false, 441}, {wrapsNegative, false, 441}},
         TAudioTimeCodeHandler::kMoved,
         {{kStopLocate, 1000}},
         1000},
        {"negative but near",
         {{1000, false, 441}, {-40000, false, 441}},
         TAudioTimeCodeHandler::kMoved,
         {{kStopLocate, 1000}, {kStopLocate, -40000}},
         -40000},
        {"negative first",
         {{-60000, false, 441}},
         TAudioTimeCodeHandler::kMoved,
         {{kStopLocate, -60000}},
         -60000},
    };
    for (const Case& c : cases)
    {
        // Off and on again clears the last position and the ring, so that no case sees the code of
        // the one before.
        handler->setActive(false);
        handler->setActive(true);
        for (const FeedStep& step : c.steps)
            feed(step.position, step.running, step.advance);
        EXPECT_EQ(handler->getStatus(), c.status) << c.what;
        EXPECT_EQ(handler->getLastPosition(), c.lastPosition) << c.what;
        EXPECT_EQ(textsOf(takeAll()), c.commands) << c.what;
    }
}

// Follows one code from a move while stopped through a start to a stop. The moved flag outlives
// the start and is cleared by the stop, which is what later separates a plain start from a
// synchronised one.
TEST_F(AudioTimeCodeTest, FlagsFollowTheCode)
{
    handler->setActive(true);
    using H = TAudioTimeCodeHandler;
    // The last position after activation is 0, so a stopped code at 1000 counts as moved.
    feed(1000, false);
    EXPECT_EQ(handler->getFlags() & (H::kMovedWhileStopped | H::kReceived | H::kReceivedSinceReset),
              H::kMovedWhileStopped | H::kReceived | H::kReceivedSinceReset);
    feed(1441, true);
    EXPECT_TRUE(handler->getFlags() & H::kRunning);
    EXPECT_TRUE(handler->getFlags() & H::kPositionPending);
    EXPECT_TRUE(handler->getFlags() & H::kMovedWhileStopped) << "kept until the code stops";
    feed(1882, false);
    EXPECT_FALSE(handler->getFlags() & H::kRunning);
    EXPECT_FALSE(handler->getFlags() & H::kMovedWhileStopped);
}

TEST_F(AudioTimeCodeTest, CommandsCarryTheTimeTheirPositionWasRead)
{
    handler->setActive(true);
    feed(1000, true);
    timer.now += 0.25;
    // 1441 was due, so 50000 is a jump and adds a stop and a start to the first start. Both must
    // carry the time of this call, a quarter second after the first.
    feed(50000, true);
    const std::vector<Command> commands = takeAll();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].systemTime, nanosecondsOf(timer.now - 0.25));
    EXPECT_EQ(commands[1].systemTime, nanosecondsOf(timer.now));
    EXPECT_EQ(commands[2].systemTime, nanosecondsOf(timer.now));
    // A locate is given no time, so it is stamped with the clock's present one.
    handler->locate(7);
    Command located;
    ASSERT_TRUE(handler->takeCommand(located));
    EXPECT_EQ(located.kind, Command::kLocate);
    EXPECT_EQ(located.position, 7);
    EXPECT_EQ(located.systemTime, nanosecondsOf(timer.now));
}

// ----- The sync clock -----

TEST_F(AudioTimeCodeTest, TheSyncClockAnswersOnceAfterAStartOrJump)
{
    // The answer is the position less the offset plus the samples since it was read: 50000 - 300 +
    // (1441 - 1000) = 50141. The difference may be negative, 900 - 1000 giving 49900, and is taken
    // as 32 bits, so 2^32 + 10 counts as 10.
    struct Case
    {
        const char* what;
        int64 offset;
        int64 readAt; // the sample time of the position
        int64 askedAt;
        int64 expected;
    };
    const Case cases[] = {
        {"elapsed", 0, 1000, 1441, 50441},
        {"less the offset", 300, 1000, 1441, 50141},
        {"earlier sample time", 0, 1000, 900, 49900},
        {"difference as 32 bits", 0, 0, (int64(1) << 32) + 10, 50010},
    };
    for (const Case& c : cases)
    {
        handler->setActive(false);
        handler->setActive(true);
        handler->setSampleOffset(c.offset);
        int64 position = -1;
        // Before any code has arrived there is nothing to answer.
        EXPECT_FALSE(handler->getPosition(c.askedAt, position)) << c.what;
        // Called directly and not through feed, because the case sets the sample time itself.
        handler->timeCodeReceived(50000, true, 0, c.readAt, 441);
        ASSERT_TRUE(handler->getPosition(c.askedAt, position)) << c.what;
        EXPECT_EQ(position, c.expected) << c.what;
        // A value no answer gives here, to show that a refused question leaves the caller's
        // variable alone.
        position = -1;
        EXPECT_FALSE(handler->getPosition(c.askedAt, position)) << c.what;
        EXPECT_EQ(position, -1) << c.what;
    }
    // A jump asks again; steady code does not.
    handler->setSampleOffset(0);
    // 441 samples on from the 50000 of the last case, so this is steady code and leaves no
    // position to fetch.
    handler->timeCodeReceived(50441, true, 0, 1441, 441);
    int64 position = 0;
    EXPECT_FALSE(handler->getPosition(1441, position));
    // 50882 was due, so this is a jump. It is asked for at the sample time it was read, which adds
    // nothing to the 90000.
    handler->timeCodeReceived(90000, true, 0, 1882, 441);
    EXPECT_TRUE(handler->getPosition(1882, position));
    EXPECT_EQ(position, 90000);
}

// ----- The ring -----

TEST_F(AudioTimeCodeTest, FourCommandsFitAndTheFifthIsDropped)
{
    handler->setActive(true);
    // The fifth locate, to 220500, finds the ring full. The newest command is lost and the four
    // waiting ones stay in order.
    for (int64 i = 1; i <= 5; ++i)
        handler->locate(i * 44100);
    EXPECT_EQ(handler->countQueuedCommands(), 4);
    EXPECT_EQ(textsOf(takeAll()), (std::vector<CommandText>{{Command::kLocate, 44100},
                                                            {Command::kLocate, 88200},
                                                            {Command::kLocate, 132300},
                                                            {Command::kLocate, 176400}}));
    // Once emptied, the ring takes commands again.
    handler->locate(9 * 44100);
    EXPECT_EQ(handler->countQueuedCommands(), 1);
    // A jump while three are waiting keeps its stop and drops its start.
    handler->locate(1);
    feed(1000, true);
    EXPECT_EQ(textsOf(takeAll()),
              (std::vector<CommandText>{
                  {Command::kLocate, 9 * 44100}, {Command::kLocate, 1}, {Command::kStart, 1000}}));
}

// ----- Carrying the commands out -----

TEST_F(AudioTimeCodeTest, AStartingCodeStartsTheTransportWhereTheCodeStands)
{
    // Plays once from 3 s so that the device keeps 3.0 as its start position after the stop. The
    // 0.0 expected later can then only come from the synchronised start.
    device->locate(3.0);
    step();
    playDevice();
    ASSERT_DOUBLE_EQ(device->getStartPosition().seconds(), 3.0);
    transport->stop();
    step();
    ASSERT_NE(transport->getRequestedState(), TGTransport::kRequestPlay);
    ASSERT_DOUBLE_EQ(device->getStartPosition().seconds(), 3.0);

    handler->setActive(true);
    handler->setSampleOffset(int64(kTimeCodeRate)); // the code's 1 s is the project's 0 s
    // 3 s of code less the offset of 1 s is 2 s in the project, where the transport should have
    // been at the moment of reading.
    feed(int64(3 * kTimeCodeRate), true);
    const double readAt = timer.now;
    idle();
    EXPECT_EQ(shown(), u"Sync");
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
    EXPECT_DOUBLE_EQ(device->getStartPosition().seconds(), 0.0);
    // Lets the start take effect and the transport run on. It must then stand at 2 s plus all the
    // time since the position was read, not since the idle pass.
    for (int i = 0; i < 20; ++i)
        tick(0.02);
    EXPECT_NEAR(transport->getPositionSeconds(), 2.0 + (timer.now - readAt), 0.03);

    // Steady code while it runs does nothing more.
    feed(int64(3 * kTimeCodeRate) + 441, true);
    idle();
    EXPECT_EQ(handler->countQueuedCommands(), 0);
}

// Plays a code into input 0 from the first block on.
class LinearCodeHooks : public Platform::Audio::NullDeviceHooks
{
public:
    // Takes the samples by value and moves them in, so the hooks own what the device reads while
    // it runs.
    explicit LinearCodeHooks(std::vector<float> samples) : samples(std::move(samples)) {}
    void fillInput(std::int32_t port, float* buffer, std::int32_t frames, std::int64_t position) override
    {
        if (port != 0) return;
        for (std::int32_t i = 0; i < frames; ++i)
        {
            // `position` is the block's first sample counted from the start of the device. Past
            // the end of the code the input is silent.
            const auto at = static_cast<std::size_t>(position + i);
            buffer[i] = at < samples.size() ? samples[at] : 0.0f;
        }
    }

private:
    std::vector<float> samples;
};

// Hands what the device decodes to the handler, as the driver's port does.
class LinearCodeForward : public Platform::Audio::TimeCodeReceiver
{
public:
    // The handler is borrowed, no reference is taken; the test keeps it alive until the device has
    // stopped.
    explicit LinearCodeForward(TAudioTimeCodeHandler* handler) : handler(handler) {}
    void timeCodeReceived(std::int64_t position, bool running, std::int64_t systemTime, std::int64_t sampleTime,
                          std::int32_t advance) override
    {
        handler->timeCodeReceived(position, running, systemTime, sampleTime, advance);
    }

private:
    TAudioTimeCodeHandler* handler;
};

// Runs the whole way from an audio input to the transport with a device that runs in real time, so
// its waits and tolerances are wide where the other tests are exact.
TEST_F(AudioTimeCodeTest, LinearTimeCodeOnADeviceInputStartsTheTransportAtTheCodesTime)
{
    Platform::Audio::NullDeviceSettings settings;
    settings.sampleRate = 48000.0;
    settings.blockSize = 256;
    settings.inputs = 1;
    Platform::Audio::NullDevice hardware(settings);
    hardware.setTimeCodePort(0);
    ASSERT_TRUE(hardware.update());
    Platform::Audio::TestLtc::Code code;
    code.sampleRate = 48000.0;
    code.framesPerSecond = 25;
    LinearCodeHooks hooks(Platform::Audio::TestLtc::encode(code, {0, 0, 10, 0}, 250));
    hardware.setHooks(&hooks);
    LinearCodeForward forward(handler);
    handler->setActive(true);
    hardware.getTimeCodeInput()->attach(&forward);
    // The device calls a block callback while it runs; this test needs the input alone, so the
    // callback does nothing.
    struct Nothing : Platform::Audio::BlockCallback
    {
        void processBlock(std::int64_t, std::int64_t) override {}
    } blocks;
    ASSERT_TRUE(hardware.start(&blocks));
    const auto deadline = Platform::MonotonicDeadline::after(20000);
    // The wait has an end, so a code that is never decoded fails at the count below instead of
    // hanging the run.
    while (handler->countQueuedCommands() == 0 && !deadline.hasPassed())
        Platform::sleepMilliseconds(2);
    // The receiver is detached and the device stopped before the hooks are taken away, as a
    // running block may still read them. All of them are destroyed before `hardware`, which was
    // declared first.
    hardware.getTimeCodeInput()->attach(nullptr);
    hardware.stop();
    hardware.setHooks(nullptr);
    ASSERT_EQ(handler->countQueuedCommands(), 1) << "one start";

    // The transport's clock stands where the device's host times run: the
    // code went on to its last position since it started the transport.
    timer.now = static_cast<double>(Platform::monotonicNanoseconds()) / 1e9;
    idle();
    EXPECT_EQ(shown(), u"Sync");
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
    const double last = static_cast<double>(handler->getLastPosition()) / 48000.0;
    // The code begins at 10 s, and at least two frames of 1/25 s must have gone by, so the last
    // position is 10.08 s or later.
    EXPECT_GE(last, 10.0 + 2.0 / 25.0);
    for (int i = 0; i < 5; ++i)
        tick(0.02);
    EXPECT_GE(transport->getPositionSeconds(), last - 0.01);
    // Real time passes between the last position and the reading of the clock, and a busy machine
    // may stretch it, hence the wide upper bound.
    EXPECT_LT(transport->getPositionSeconds(), last + 5.0);
}

// Both cases bring the transport to 1 s and then start the code at 4 s. They differ in how it got
// there, and so in where it starts from.
TEST_F(AudioTimeCodeTest, AStartAfterAMoveIsAPlainStart)
{
    struct Case
    {
        const char* what;
        bool movedFirst;
        double expected; // seconds the transport starts from
    };
    const Case cases[] = {
        {"after a stop: synchronised", false, 4.0},
        {"after a move: plain", true, 1.0},
    };
    for (const Case& c : cases)
    {
        handler->setActive(false);
        handler->setActive(true);
        standAt(0.0);
        if (c.movedFirst)
        {
            // A stopped code going from 0 to 44100 is a move. The idle pass below carries out its
            // locate, and the moved flag stays set for the start.
            feed(int64(1 * kTimeCodeRate), false); // moved: stop and locate at 1 s
        }
        else
        {
            feed(int64(1 * kTimeCodeRate), true);
            feed(int64(1 * kTimeCodeRate) + 441, false); // stopped
            // The start and stop are thrown away and the transport is placed by hand, so that the
            // stop leaves its mark on the flags alone.
            takeAll();
            standAt(1.0);
        }
        idle();
        tick();
        ASSERT_DOUBLE_EQ(transport->getPositionSeconds(), 1.0) << c.what;
        feed(int64(4 * kTimeCodeRate), true);
        idle();
        tick();
        // Goes just past the start latency, so that the transport really runs; the 0.3 s of
        // tolerance take in what it has played by then.
        tick(transport->getStartLatency() + 0.001);
        EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay) << c.what;
        EXPECT_NEAR(transport->getPositionSeconds(), c.expected, 0.3) << c.what;
        transport->stop();
        tick();
    }
}

TEST_F(AudioTimeCodeTest, AStoppingCodeStopsAndLocatesTheTransport)
{
    handler->setActive(true);
    feed(int64(2 * kTimeCodeRate), true);
    idle();
    for (int i = 0; i < 5; ++i)
        tick(0.1);
    ASSERT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
    // A marker text: when it is gone after the idle pass, the handler has written its own.
    TransportDevice::postDisplayMessage(device, u"Elsewhere");
    feed(int64(2.5 * kTimeCodeRate), false);
    idle();
    tick();
    EXPECT_EQ(transport->getRequestedState(), TGTransport::kRequestLocate);
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 2.5);
    EXPECT_EQ(shown(), u"Idle");

    // The same place again while standing there: nothing to do.
    TransportDevice::postDisplayMessage(device, u"Elsewhere");
    // Resets the last position to 0. Without this the code would still be standing at 2.5 s and
    // would queue nothing, and the test would not reach the check that the transport is already
    // there.
    handler->setActive(false);
    handler->setActive(true);
    idle();
    // The activation wrote its own text in the pass before, so the marker is set once more and
    // delivered before the code arrives.
    TransportDevice::postDisplayMessage(device, u"Elsewhere");
    idle();
    feed(int64(2.5 * kTimeCodeRate), false);
    idle();
    EXPECT_EQ(shown(), u"Elsewhere");
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 2.5);
}

TEST_F(AudioTimeCodeTest, ALocateMovesTheCursorOrTheRunningTransport)
{
    handler->setActive(true);
    // One second is taken off both locates: 3 s of code becomes 2 s in the project and 5 s becomes
    // 4 s.
    handler->setSampleOffset(int64(kTimeCodeRate));
    standAt(0.5);
    handler->locate(int64(3 * kTimeCodeRate));
    idle();
    // Standing: the cursor moves, the transport stays.
    EXPECT_DOUBLE_EQ(device->getDisplayTimeValue().getTime().seconds(), 2.0);
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 0.5);

    playDevice();
    ASSERT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
    handler->locate(int64(5 * kTimeCodeRate));
    idle();
    tick();
    EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 4.0);
}

TEST_F(AudioTimeCodeTest, CodeThatStaysAwayStopsTheTransport)
{
    // The limit lies between the two times: 0.4 s without a position is tolerated, 0.6 s is a
    // drop-out.
    struct Case
    {
        double away;
        bool stops;
    };
    for (const Case c : {Case{0.4, false}, Case{0.6, true}})
    {
        handler->setActive(false);
        handler->setActive(true);
        playDevice();
        ASSERT_EQ(transport->getRequestedState(), TGTransport::kRequestPlay);
        feed(int64(7 * kTimeCodeRate), true);
        takeAll(); // the start: the transport already runs
        TransportDevice::postDisplayMessage(device, u"Sync");
        // The clock moves on while no position arrives, and the idle pass after it is what
        // notices.
        tick(c.away);
        idle();
        EXPECT_EQ(transport->getRequestedState() != TGTransport::kRequestPlay, c.stops) << c.away;
        if (c.stops)
        {
            tick();
            // The stop also locates to the last position received, 7 s, not to where the transport
            // had played to.
            EXPECT_DOUBLE_EQ(transport->getPositionSeconds(), 7.0);
            EXPECT_EQ(shown(), u"Idle");
        }
        // In the tolerated case the transport still runs, so each round ends by stopping it.
        transport->stop();
        tick();
        idle();
    }
}
