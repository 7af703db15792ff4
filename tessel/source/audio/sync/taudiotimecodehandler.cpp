/*
 * Decoded positions come in through timeCodeReceived, which compares each with the last accepted
 * one and queues transport commands for a start, jump, stop or move. The "Idle" message drains
 * that queue on the GUI thread, where carryOut turns samples into seconds and drives the
 * transport. A second path skips the queue: a start or jump arms a flag, and the next getPosition
 * call consumes it and answers with the stored position. Positions queue commands only between
 * setActive(true) and setActive(false).
 */
#include "audio/sync/taudiotimecodehandler.h"

#include "base/messages/fmessage.h"
#include "base/notify/fhostclasses.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "transport/time/ttime.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <cstdlib>

QUIVRA_DEFINE_IID(Veltraxon::ITimeCodeInterpreter, "4853904275A340B0BF5AC0F62BF4F637");
QUIVRA_DEFINE_IID(Veltraxon::ISyncClock, "9359BB26705F45CE9D6794453B6312CB");

namespace
{

UTranslatedString gOfflineText("Offline");
UTranslatedString gIdleText("Idle");
UTranslatedString gSyncText("Sync");

void registerTimeCodeHandler()
{
    // Translated here, on the main thread at start-up: the texts are shown
    // from the component's thread as well, which then only reads them.
    gOfflineText.getText();
    gIdleText.getText();
    gSyncText.getText();
    FHostClasses::registerClass(Veltraxon::ITimeCodeInterpreter::iid, &TAudioTimeCodeHandler::create);
}

struct TimeCodeHandlerRegistration
{
    TimeCodeHandlerRegistration() { FHostClasses::addRegistrar(&registerTimeCodeHandler); }
} gTimeCodeHandlerRegistration;

constexpr double kNanoseconds = 1000000000.0;

bool transportPlays(TGTransport* transport)
{
    return transport->getRequestedState() == TGTransport::kRequestPlay;
}

} // namespace

Veltraxon::FUnknown* TAudioTimeCodeHandler::create()
{
    // The class reaches FUnknown through more than one base, so the cast has to name the base
    // whose FUnknown is meant.
    return static_cast<Veltraxon::ITimeCodeInterpreter*>(new TAudioTimeCodeHandler);
}

TAudioTimeCodeHandler::TAudioTimeCodeHandler() = default;

TAudioTimeCodeHandler::~TAudioTimeCodeHandler()
{
    // A handler that is still active leaves the idle clients here, before its ring and lock are
    // destroyed.
    setActive(false);
}

tresult TAudioTimeCodeHandler::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::ITimeCodeInterpreter::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::ITimeCodeInterpreter*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(iid, Veltraxon::ISyncClock::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::ISyncClock*>(this);
        return Veltraxon::kResultOk;
    }
    return CmObject::queryInterface(iid, obj);
}

// ----- Interpreter -----

void TAudioTimeCodeHandler::setActive(bool on)
{
    // A repeated call changes nothing, so a second setActive(true) neither empties the ring nor
    // adds the idle client twice.
    if (((flags.load() & kActive) != 0) == on) return;
    if (on)
    {
        reset();
        flags.fetch_or(kActive);
        UController::instance().addIdleClient(this);
        show(gIdleText.getText());
    }
    else
    {
        // Cleared first, so that new positions queue nothing. A timeCodeReceived call that already
        // read the flag holds the push lock until it has pushed, and the reset below then discards
        // its commands as well.
        flags.fetch_and(static_cast<uint16>(~kActive));
        // Waits for an idle pass that is taking commands out: the ring is
        // reset only while nobody consumes.
        UController::instance().removeIdleClient(this);
        reset();
        show(gOfflineText.getText());
    }
}

// Keeps kActive, kDropOutWatch and the sample offset. Clearing kReceivedSinceReset lets the next
// position through the decoding-error test whatever its value, since the stored 0 is no real
// position to compare with.
void TAudioTimeCodeHandler::reset()
{
    std::lock_guard<std::mutex> guard(pushLock);
    status.store(kSteady);
    flags.fetch_and(static_cast<uint16>(
        ~(kRunning | kReceived | kPositionPending | kReceivedSinceReset | kMovedWhileStopped)));
    lastPosition.store(0);
    lastSampleTime.store(0);
    commands.reset();
}

void TAudioTimeCodeHandler::timeCodeReceived(int64 position, bool running, int64 systemTime, int64 sampleTime,
                                             int32 advance)
{
    std::lock_guard<std::mutex> guard(pushLock);
    const uint16 bits = flags.load();
    const int64 last = lastPosition.load();
    // The return comes before any store, so the next position is still measured against the last
    // accepted one. With 1000 as the last position, -60000 is dropped, being 61000 away, while
    // -100 is taken.
    if ((bits & kReceivedSinceReset) && static_cast<int32>(position) < 0 &&
        std::llabs(position - last) > kDecodeErrorSamples)
        return;

    const bool wasRunning = (bits & kRunning) != 0;
    uint16 newStatus = kSteady;
    // With a last position of 48000 and an advance of 512, 48512 is expected: 48600 counts as
    // steady, 60000 is 11488 off and counts as a jump. A difference of exactly 5000 is still
    // steady.
    if (running)
        newStatus = !wasRunning                                              ? kStarted
                    : std::llabs(position - (last + advance)) > kJumpSamples ? kJumped
                                                                             : kSteady;
    else if (wasRunning)
        newStatus = kStopped;
    else if (position != last)
        newStatus = kMoved;

    if (running)
        flags.fetch_or(kRunning);
    else
        flags.fetch_and(static_cast<uint16>(~kRunning));
    // These stores must precede queueByStatus, which reads the position back, and push, which
    // reads the system time.
    lastPosition.store(position);
    lastSampleTime.store(sampleTime);
    lastSystemTime.store(systemTime);
    status.store(newStatus);

    if (bits & kActive) queueByStatus(newStatus);
    flags.fetch_or(kReceived | kReceivedSinceReset);
}

// Runs under the caller's push lock. A steady code queues nothing, so the few ring slots are used
// by changes alone.
void TAudioTimeCodeHandler::queueByStatus(uint16 newStatus)
{
    const int64 last = lastPosition.load();
    switch (newStatus)
    {
    case kStarted:
        push(last, TransportCommand::kStart);
        // Set after the position and sample time are stored, so a getPosition call that sees the
        // flag reads the values of this start.
        flags.fetch_or(kPositionPending);
        break;
    case kJumped:
        // A jump to 60000 queues a locate to 70000, then a start at 60000. The order matters
        // because carryOut skips a kStart while the transport plays.
        push(last + kJumpLocateAhead, TransportCommand::kStopAndLocate);
        push(last, TransportCommand::kStart);
        flags.fetch_or(kPositionPending);
        break;
    case kStopped:
        // The flag chooses how carryOut performs the next start: cleared by a stop, it leads to
        // startAt with a time; set by a later move, it leads to a plain start.
        flags.fetch_and(static_cast<uint16>(~kMovedWhileStopped));
        push(last, TransportCommand::kStopAndLocate);
        break;
    case kMoved:
        flags.fetch_or(kMovedWhileStopped);
        push(last, TransportCommand::kStopAndLocate);
        break;
    default:
        break;
    }
}

bool TAudioTimeCodeHandler::push(int64 position, int32 kind)
{
    TransportCommand command;
    command.position = position;
    command.systemTime = lastSystemTime.load();
    command.kind = kind;
    return commands.write(command);
}

// Leaves the last position alone, so the next time code is still classified against the last
// decoded one.
void TAudioTimeCodeHandler::locate(int64 position)
{
    std::lock_guard<std::mutex> guard(pushLock);
    push(position, TransportCommand::kLocate);
}

// ----- Sync clock -----

bool TAudioTimeCodeHandler::getPosition(int64 sampleTime, int64& position) QUIVRA_NONBLOCKING
{
    // Clearing and testing in one atomic step means that one start or jump answers one call, even
    // if two arrive together.
    if (!(flags.fetch_and(static_cast<uint16>(~kPositionPending)) & kPositionPending)) return false;
    // The elapsed samples as the component counts them: a 32-bit difference.
    const auto elapsed = static_cast<int32>(sampleTime - lastSampleTime.load());
    // For position 48000 stored at sample time 1000 and an offset of 100, a query for 1256 gives
    // 48000 + 256 - 100 = 48156.
    position = lastPosition.load() + elapsed - sampleOffset.load();
    return true;
}

// ----- GUI thread -----

bool TAudioTimeCodeHandler::notify(FMessage& message)
{
    if (message.isMessage("Idle"))
    {
        // Comes before the loop, so a stop queued by the watch is carried out in the same pass.
        processDropOut();
        TransportCommand command;
        while (takeCommand(command))
            carryOut(command);
    }
    return true;
}

void TAudioTimeCodeHandler::processDropOut()
{
    if (!(flags.load() & kDropOutWatch)) return;
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return;
    std::lock_guard<std::mutex> guard(pushLock);
    // Commands still waiting go first. Once the transport no longer plays, this test also keeps
    // the stop from being queued again at every idle pass.
    if (!commands.isEmpty() || !(flags.load() & kRunning) || !transportPlays(transport)) return;
    // With the last position received at 12 s of system time, the stop is queued once the play
    // position passes 12.5 s.
    if (transport->getPlayPosition() > lastSystemTime.load() / kNanoseconds + kDropOutSeconds)
        push(lastPosition.load(), TransportCommand::kStopAndLocate);
}

void TAudioTimeCodeHandler::carryOut(const TransportCommand& command)
{
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return;
    const double rate = transport->getSampleRate();
    if (rate <= 0.0) return;
    // The offset is taken out here rather than when queueing, so a change made meanwhile still
    // counts. Position 96100 with offset 100 at 48000 Hz gives 2 s.
    const double seconds = static_cast<double>(command.position - sampleOffset.load()) / rate;
    const TTime time(TTimeDomain::secondsDomain, seconds);
    TransportDevice* device = TransportDevice::getInstance();
    switch (command.kind)
    {
    case TransportCommand::kLocate:
        if (transportPlays(transport))
            transport->locate(time);
        else if (device)
            device->chasePosition(time);
        break;
    case TransportCommand::kStopAndLocate:
        // A transport that already stands at the target is left alone, and the displayed text with
        // it.
        if (!transportPlays(transport) && transport->getPositionSeconds() == seconds) break;
        transport->locate(time);
        show(gIdleText.getText());
        break;
    case TransportCommand::kStart:
        if (transportPlays(transport)) break;
        if (device) device->clearStartPosition();
        if (flags.load() & kMovedWhileStopped)
            transport->start();
        else
            transport->startAt(static_cast<double>(command.systemTime) / kNanoseconds, time);
        show(gSyncText.getText());
        break;
    default:
        break;
    }
}

void TAudioTimeCodeHandler::show(const char16* text)
{
    if (TransportDevice* device = TransportDevice::getInstance())
        TransportDevice::postDisplayMessage(device, text);
}
