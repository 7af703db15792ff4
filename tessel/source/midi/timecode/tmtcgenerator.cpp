/*
 * Sends MIDI time code for the global transport: full frames when the position is set, quarter
 * frames ahead of time while it runs. A locate or a newly shown position goes through
 * locateLocked, which rebuilds the code and the time of the next piece; from there each wakeup
 * sends pieces until the look-ahead is filled, moving code and time on together. Those two must
 * stay in step, so they change only under the generator's lock. Port activation decides whether
 * the transport calls the generator at all.
 */
#include "midi/timecode/tmtcgenerator.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "gui/controller/ucontroller.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/pmidisocket.h"
#include "midi/timecode/tmtccode.h"
#include "model/devices/ports/pport.h"
#include "model/devices/ports/pportregistry.h"
#include "model/devices/studio/pstudio.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transportdevices/transportdevice.h"

#include <cmath>

CM_IMPLEMENT_CLASS(TMTCGenerator, PMidiDevice, 1);

namespace
{

constexpr const char8* kGroup = "Transport";
constexpr const char8* kSendPortsKey = "MTCSendPorts";
constexpr const char8* kOffsetKey = "MtcTimecodeOffset";
// More pieces than 0.3 s of look-ahead plus a period can hold at any rate:
// a clock mapping gone wrong cannot keep the task sending for ever.
constexpr int32 kMostPiecesPerWakeup = 512;

std::atomic<bool> gFollowCycle{false};
std::atomic<int64 (*)()> gMillisecondClock{nullptr};
std::atomic<TMTCGenerator*> gGenerator{nullptr};
// The offset as last read from the preferences; the pool lives on the GUI
// thread, so locates on other threads use what the GUI thread read.
std::atomic<double> gOffsetSeconds{0.0};

// Without a pool or a "Transport" group the offset falls back to 0, so a value read earlier does
// not linger.
void reloadOffset()
{
    double seconds = 0.0;
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults(kGroup)) group->getFloat(kOffsetKey, seconds);
    gOffsetSeconds.store(seconds);
}

// The stored send ports the system (or the studio) has now; whether any.
bool readSendPorts(CmArray& ports)
{
    FDefaultPool* pool = FDefaultPool::instance();
    CmObject* stored = pool ? pool->getObject(kGroup, kSendPortsKey, "FAttributes") : nullptr;
    if (!stored) return false;
    // The cast rests on getObject having been asked for an "FAttributes" object.
    auto* list = static_cast<FAttributes*>(stored);
    list->rewindList("Ports");
    Veltraxon::String text;
    while (list->nextString("Ports", text))
    {
        text.toMultiByte();
        const PPortID id(text.text8());
        // The MIDI system is asked first and the port registry second; a stored name that neither
        // knows is dropped from the list.
        PPort* port = PMidiSystem::instance().findPort(id);
        if (!port)
            if (PPortRegistry* registry = PPortRegistry::instance()) port = registry->findPortByID(id, false);
        if (port) ports.add(port);
    }
    return ports.count() > 0;
}

FInitializer gGeneratorStartUp(&TMTCGenerator::startUp, "TMTCGenerator");

} // namespace

// The one output is port 0, the index that output() and the connecting code ask for.
TMTCGenerator::TMTCGenerator() : PMidiDevice(kDeviceName)
{
    addOutputPort(new PMidiOutput(this, kOutputName, 0), true);
}

TMTCGenerator::~TMTCGenerator()
{
    // Cleared only if it still names this object: after shutDown the pointer is already null or
    // may name a newer generator.
    if (gGenerator.load() == this) gGenerator.store(nullptr);
    // The transport and the transport device must not keep calling a
    // generator that is gone.
    deactivatePorts();
}

// Does nothing if a generator exists. The reference from new belongs to the global pointer and is
// given up in shutDown; the studio gets a second one, taken back if it refuses the device.
void TMTCGenerator::startUp()
{
    if (gGenerator.load()) return;
    auto* generator = new TMTCGenerator;
    gGenerator.store(generator);
    if (PStudio* studio = PStudio::instance())
    {
        // The studio holds the generator from here on.
        generator->retain();
        if (!studio->addDevice(generator, kStudioFlags)) generator->releaseRef();
    }
}

void TMTCGenerator::shutDown()
{
    // The exchange hands the pointer to one caller only, so a second shutDown finds null and
    // releases nothing.
    TMTCGenerator* generator = gGenerator.exchange(nullptr);
    if (!generator) return;
    generator->deactivatePorts();
    // The studio keeps the device it may not remove until the studio goes.
    generator->releaseRef();
}

TMTCGenerator* TMTCGenerator::getInstance()
{
    return gGenerator.load();
}

bool TMTCGenerator::getFollowCycle()
{
    return gFollowCycle.load();
}

void TMTCGenerator::setFollowCycle(bool state)
{
    gFollowCycle.store(state);
}

QUIVRA_OPTIONAL_SEAM(tMTCGeneratorSetMillisecondClockSeam, "TMTCGenerator::setMillisecondClock",
                     "tessel_midi");

void TMTCGenerator::setMillisecondClock(int64 (*clock)())
{
    tMTCGeneratorSetMillisecondClockSeam.setInstalled(clock != nullptr);
    gMillisecondClock.store(clock);
}

// Used for the full-frame hold-off alone; the times of quarter frames come from the transport's
// clock.
int64 TMTCGenerator::now() const
{
    int64 (*clock)() = gMillisecondClock.load();
    return clock ? clock() : UController::getSystemTime();
}

tresult TMTCGenerator::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::ITransportDisplay::iid))
    {
        // The caller receives a counted reference and must release it.
        addRef();
        *obj = static_cast<Veltraxon::ITransportDisplay*>(this);
        return Veltraxon::kResultOk;
    }
    return PMidiDevice::queryInterface(iid, obj);
}

// Null when port 0 is missing or is no PMidiOutput; the senders and wakeup test for that before
// they use it.
PMidiOutput* TMTCGenerator::output() const
{
    PPort* port = getOutputPort(0);
    return port && port->isA("PMidiOutput") ? static_cast<PMidiOutput*>(port) : nullptr;
}

// ---------------------------------------------------------------------------
// Activation

bool TMTCGenerator::activatePorts()
{
    // Finding no send port is not an error: the generator stays inactive and unregistered, and a
    // later resetPorts tries again.
    CmArray ports;
    if (active.load() || !readSendPorts(ports)) return true;
    // The offset is read and the ports are connected before the registration below, since
    // callbacks may come as soon as the listener and the task are known.
    reloadOffset();
    PDevice::activatePorts();
    if (PPort* out = getOutputPort(0))
        for (int32 i = 0; i < ports.count(); ++i)
            out->connect(static_cast<PPort*>(ports.at(i)));
    active.store(true);
    // Registration takes the transport's locks: never under the generator's.
    if (TGTransport* transport = TGTransport::getGlobal())
    {
        transport->addListener(this);
        task = transport->addTask(this, 1, kWakeupPeriod, 1, false);
    }
    if (TransportDevice* device = TransportDevice::getInstance()) device->addTransportDisplay(this);
    return true;
}

bool TMTCGenerator::deactivatePorts()
{
    if (!active.load()) return true;
    // The callbacks are unhooked before the ports go, the reverse of activatePorts. A second call
    // returns at the test above, so the destructor may follow shutDown.
    if (TransportDevice* device = TransportDevice::getInstance()) device->removeTransportDisplay(this);
    if (TGTransport* transport = TGTransport::getGlobal())
    {
        if (task) transport->removeTask(task);
        transport->removeListener(this);
    }
    task = nullptr;
    PMidiDevice::deactivatePorts();
    active.store(false);
    return true;
}

// Reads the stored list again and reconnects while the registrations stay in place. Only a list
// without a usable port takes the generator off the transport.
bool TMTCGenerator::resetPorts()
{
    if (!active.load()) return activatePorts();
    disconnectAllPorts();
    CmArray ports;
    if (!readSendPorts(ports)) return deactivatePorts();
    if (PPort* out = getOutputPort(0))
        for (int32 i = 0; i < ports.count(); ++i)
            out->connect(static_cast<PPort*>(ports.at(i)));
    return true;
}

void TMTCGenerator::storeDeviceSettings()
{
    // An inactive generator has no connections worth storing; writing them would replace the
    // stored list with an empty one whenever the ports were not found at start-up.
    if (!active.load()) return;
    PPort* out = getOutputPort(0);
    PPortRegistry* registry = PPortRegistry::instance();
    if (!out || !registry) return;
    CmArray connected;
    for (int32 i = 0; i < out->getConnectionCount(); ++i)
        if (PPort* peer = out->getConnection(i)) connected.add(peer);
    registry->storePortList(connected, kGroup, kSendPortsKey);
}

// ---------------------------------------------------------------------------
// Following the transport

bool TMTCGenerator::start()
{
    if (getTransportState() == TGTransport::kOffline) return true;
    // Cleared first, so that setPosition leaves the output to the quarter frames once play is
    // requested.
    withheld.store(false);
    // The first quarter frames leave with the start.
    wakeup(1, 0.0);
    return true;
}

// Called on any thread, hence the main-thread test before the preferences are read; other threads
// use the offset read last.
bool TMTCGenerator::locate(const TTime& position)
{
    if (getTransportState() == TGTransport::kOffline) return true;
    if (UController::isMainThread()) reloadOffset();
    FGuard guard(lock);
    locateLocked(position);
    return true;
}

void TMTCGenerator::setPosition(double seconds)
{
    TGTransport* transport = TGTransport::getGlobal();
    // During play the quarter frames already carry the position. While winding withholds them,
    // full frames from here take their place.
    if (transport && transport->getRequestedState() == TGTransport::kRequestPlay && !withheld.load()) return;
    const TTime shown(TTimeDomain::secondsDomain, seconds);
    reloadOffset();
    FGuard guard(lock);
    // The display may report the same position again and again; only a changed one reaches
    // locateLocked.
    if (shown == lastDisplayed) return;
    lastDisplayed = shown;
    locateLocked(shown);
}

void TMTCGenerator::readFrameRate()
{
    TGTransport* transport = TGTransport::getGlobal();
    frameType = transport ? transport->getFrameRateType() : int32(TTimeDomain::kFrames25);
    const double rate = transport ? transport->getFramesPerSecond() : 25.0;
    // The frame counter needs a whole number of labels per second, so 29.97 rounds up to 30. The
    // labels left out in drop-frame code are handled by dropFrame.
    framesPerSecond = static_cast<int32>(std::ceil(rate));
    dropFrame = TTimeDomain::isDropFrame(frameType);
}

void TMTCGenerator::setCode(const TTime& position)
{
    // The position snaps down to a whole frame, with a tolerance of 0.0001
    // frame for times that land a hair below one.
    nextQuarterFrame.setTime(position);
    if (TransportDevice* device = TransportDevice::getInstance()) device->addTimecodeOffset(nextQuarterFrame);
    // 99.99995 becomes 100 and 99.5 becomes 99.
    nextQuarterFrame.value = std::floor(nextQuarterFrame.value + 0.0001);
    // followCycle compares the next slice with this end, so it must move with every locate; an old
    // value could make the locate look like a cycle jump.
    sliceEnd = nextQuarterFrame;
    TTime shown = nextQuarterFrame;
    // The preference offset goes into the code sent, not into nextQuarterFrame, which must keep
    // the time used for scheduling.
    shown += offset;
    code.fromTime(shown);
    code.setRaw(TMtcCode::kPiece, 0);
}

void TMTCGenerator::locateLocked(const TTime& position)
{
    TGTransport* transport = TGTransport::getGlobal();
    const TTimeDomain frames(transport ? transport->getFrameRateType() : int32(TTimeDomain::kFrames25), 1.0);
    // The rate may have changed since the last locate, so the times get the current frame domain
    // before they are assigned and compared.
    nextQuarterFrame.setDomain(frames);
    lastLocated.setDomain(frames);
    sliceEnd.setDomain(frames);
    offset = TTime(frames, TTime(TTimeDomain::secondsDomain, gOffsetSeconds.load()));
    readFrameRate();
    setCode(position);
    const int64 current = now();
    // Both sides are whole frames, so two positions within one frame count as the same. With a
    // hold-off of 2000, a full frame at 10000 ms blocks repeats up to 12000; one at 12001 is sent
    // and blocks until 14001. The code itself has been reset by setCode in either case.
    if (!(lastLocated == nextQuarterFrame))
    {
        lastLocated = nextQuarterFrame;
        holdOffUntil = current + kFullFrameHoldOff;
        sendFullFrame();
    }
    else if (current > holdOffUntil)
    {
        holdOffUntil = current + kFullFrameHoldOff;
        sendFullFrame();
    }
}

void TMTCGenerator::sendFullFrame()
{
    PMidiOutput* out = output();
    if (!out) return;
    uint8 message[TMtcCode::kFullFrameLength];
    TMtcCode::makeFullFrame(code, frameType, message);
    auto* event = new PMidiEvent(message, TMtcCode::kFullFrameLength, TMtcCode::kFullFrameLength);
    event->setTime(-1.0); // at once
    out->send(event);
    event->releaseRef();
}

// Sends the piece that code names now without moving on; wakeup advances afterwards.
void TMTCGenerator::sendQuarterFrame(double at)
{
    PMidiOutput* out = output();
    if (!out) return;
    auto* event = new PMidiEvent(TMtcCode::kQuarterFrame, TMtcCode::quarterFrameData(code, frameType), 0);
    event->setTime(at);
    // Already clock time: the output must not convert it again.
    event->clearFlags(PEvent::kRunningTime);
    out->send(event);
    event->releaseRef();
}

// Called under the lock before each piece, and looks only at the quarter frame of time that this
// piece covers.
void TMTCGenerator::followCycle()
{
    // The next quarter-frame time runs on through the jump; only the code
    // sent starts again at the cycle's start.
    TEternalToProjectTransformer& transformer = TEternalToProjectTransformer::instance();
    const TTimeDomain frames = nextQuarterFrame.domain;
    TProjectSlices slices(0, 4);
    transformer.getSlices(nextQuarterFrame.value, nextQuarterFrame.value + 0.25, frames, slices);
    for (int32 i = 0; i < slices.count(); ++i)
    {
        const TProjectSlice slice = *slices.at(i);
        if (TEternalToProjectTransformer::isSliceJump(slice, sliceEnd.value))
        {
            readFrameRate();
            TTime start(frames, slice.projectStart);
            if (TransportDevice* device = TransportDevice::getInstance()) device->addTimecodeOffset(start);
            start.value = std::floor(start.value + 0.0001);
            start += offset;
            code.fromTime(start);
            // A sequence broken off in the middle would mix nibbles of two positions, so the new
            // code begins at piece 0, with a full frame ahead of it.
            code.setRaw(TMtcCode::kPiece, 0);
            sendFullFrame();
            nextQuarterFrame.value += slice.projectEnd - slice.projectStart;
        }
        // Updated for every slice, jump or not, because the next comparison needs the end of the
        // slice just passed.
        sliceEnd.value = slice.projectEnd;
    }
}

// Serves both the transport's task and start(); its arguments are ignored. It takes the lock
// itself, so callers come without it.
void TMTCGenerator::wakeup(int32 /*message*/, double /*time*/)
{
    if (getTransportState() == TGTransport::kOffline || !output()) return;
    TGTransport* transport = TGTransport::getGlobal();
    if (!transport) return;
    TransportDevice* device = TransportDevice::getInstance();
    const bool winding = device && (device->isWindingForward() || device->isWindingBackward());
    FGuard guard(lock);
    for (int32 pieces = 0; pieces < kMostPiecesPerWakeup; ++pieces)
    {
        if (gFollowCycle.load()) followCycle();
        TTime project(TTimeDomain::secondsDomain, nextQuarterFrame);
        if (device) device->convertIncomingTimecode(project);
        const double at = transport->clockTimeOf(project);
        // Written as a negation so that a time that is not a number also ends the loop. At 30 fps
        // a piece lasts 1/120 s, so 0.3 s of look-ahead holds about 36 pieces, far below the limit
        // of 512.
        if (!(at <= transport->getPlayPosition() + kLookAhead)) return;
        if (winding)
        {
            // The piece is left out but code and time still advance below, so sending resumes at
            // the right place when winding ends.
            withheld.store(true);
        }
        else
        {
            sendQuarterFrame(at);
            withheld.store(false);
        }
        TMtcCode::advanceQuarterFrame(code, framesPerSecond, dropFrame);
        // Eight pieces make two frames, so one piece is a quarter of a frame. This step and
        // advanceQuarterFrame belong together.
        nextQuarterFrame.value += 0.25;
    }
}

// Returns a copy made under the lock, as wakeup may be changing the record on another thread.
TTimeFields TMTCGenerator::getTimecode()
{
    FGuard guard(lock);
    return code;
}

TTime TMTCGenerator::getNextQuarterFrameTime()
{
    FGuard guard(lock);
    return nextQuarterFrame;
}
