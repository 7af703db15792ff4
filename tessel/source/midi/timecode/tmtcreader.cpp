/*
 * Reads incoming MIDI time code and makes the transport follow it. onMidiEvent assembles quarter
 * frames or decodes system exclusive messages under stateLock, and lockStep moves between idle,
 * locking and locked as whole codes arrive. What they decide is gathered in an Actions record and
 * carried out by carryOut after the lock is released; cursor moves travel on as a message to
 * notify. The wakeup task notices when the code stops coming. A separate small class,
 * TMtcPosition, decodes the same messages into a value for display, without touching the
 * transport.
 */
#include "midi/timecode/tmtcreader.h"

#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "midi/pdevicesettings.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "midi/timecode/tmtccode.h"
#include "model/devices/studio/pstudio.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transportdevices/transportdevice.h"

CM_IMPLEMENT_CLASS(TMtcReader, PMidiDevice, 1);
CM_IMPLEMENT_CLASS(TMtcPosition, CmObject, 1);

namespace
{

constexpr const char8* kReaderGroup = "Transport";
constexpr const char8* kCursorMessage = "MtcCursor";

std::atomic<int64 (*)()> gReaderClock{nullptr};
std::atomic<TMtcReader*> gReader{nullptr};

// Translated on the GUI thread when reading starts, read by any thread after.
UTranslatedString gOffline(u"Offline");
UTranslatedString gIdle(u"Idle");
// The index is the frame type; types 0 and 1 have no lock text. gLockText below must keep the same
// order.
UTranslatedString gLockTexts[] = {
    UTranslatedString(u""),         UTranslatedString(u""),         UTranslatedString(u"Lock 24"),
    UTranslatedString(u"Lock 25"),  UTranslatedString(u"Lock 29"),  UTranslatedString(u"Lock 30"),
    UTranslatedString(u"Lock 29d"), UTranslatedString(u"Lock 30d"),
};
// The pointers start with the untranslated words, so a text is there even before translateTexts
// has run. They point into the static objects above, which outlive the reader's use of them.
std::atomic<const char16*> gIdleText{u"Idle"};
std::atomic<const char16*> gLockText[8] = {u"",        u"",        u"Lock 24",  u"Lock 25",
                                           u"Lock 29", u"Lock 30", u"Lock 29d", u"Lock 30d"};

void translateTexts()
{
    gIdleText.store(gIdle.getText());
    for (int32 i = 0; i < 8; ++i)
        gLockText[i].store(gLockTexts[i].getText());
}

// A type outside 0 to 7 gives an empty text instead of reading past the table.
const char16* lockTextOf(int32 frameType)
{
    return frameType >= 0 && frameType < 8 ? gLockText[frameType].load() : u"";
}

void show(const char16* text)
{
    if (TransportDevice* device = TransportDevice::getInstance())
        TransportDevice::postDisplayMessage(device, text);
}

FInitializer gReaderStartUp(&TMtcReader::startUp, "TMtcReader");

} // namespace

// What a step decided, carried out once the lock is let go.
struct TMtcReader::Actions
{
    // A negative type means no rate to report, just as a null text below leaves the display alone.
    int32 reportType = -1;
    bool stopTransport = false;
    bool locateToZero = false;
    bool start = false;
    double startClockTime = 0.0;
    TTime startPosition;
    bool cursor = false;
    bool cursorFromSync = false;
    TTime cursorPosition;
    const char16* text = nullptr;
};

// Code and position must share one frame type, because acceptFrame converts the one into the
// other.
TMtcReader::TMtcReader() : PMidiDevice(kDeviceName)
{
    addInputPort(new PMidiInput(this, kInputName, 0, this, 0), true);
    code.setFormat(frameType);
    position.setDomain(TTimeDomain(frameType, 1.0));
}

// Unlike stopReading, this leaves the transport running and shows no text; it only cuts what could
// still call the object.
TMtcReader::~TMtcReader()
{
    if (gReader.load() == this) gReader.store(nullptr);
    if (reading.load())
    {
        // No delivery and no wake-up may reach a reader that is gone.
        PMidiDevice::deactivatePorts();
        if (TGTransport* transport = TGTransport::getGlobal(); transport && task) transport->removeTask(task);
    }
    // Cursor messages are posted to this object, so one still waiting would otherwise be delivered
    // after its end.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
}

void TMtcReader::startUp()
{
    if (gReader.load()) return;
    auto* reader = new TMtcReader;
    gReader.store(reader);
    if (PStudio* studio = PStudio::instance())
    {
        // The studio's own reference, taken back if the studio refuses the device. The one from
        // new stays with gReader until shutDown.
        reader->retain();
        if (!studio->addDevice(reader, kStudioFlags)) reader->releaseRef();
    }
}

void TMtcReader::shutDown()
{
    TMtcReader* reader = gReader.exchange(nullptr);
    if (!reader) return;
    // With synchronisation on, this goes through stopReading and so also stops the transport.
    reader->deactivatePorts();
    // The studio keeps the device it may not remove until the studio goes.
    reader->releaseRef();
}

TMtcReader* TMtcReader::getInstance()
{
    return gReader.load();
}

QUIVRA_OPTIONAL_SEAM(tMtcReaderSetMillisecondClockSeam, "TMtcReader::setMillisecondClock", "tessel_midi");

// The clock is also called while stateLock is held, so an installed function must not call the
// reader's getters, which take the same lock.
void TMtcReader::setMillisecondClock(int64 (*clock)())
{
    tMtcReaderSetMillisecondClockSeam.setInstalled(clock != nullptr);
    gReaderClock.store(clock);
}

int64 TMtcReader::now() const
{
    int64 (*clock)() = gReaderClock.load();
    return clock ? clock() : UController::getSystemTime();
}

// Called before stateLock is taken, which keeps calls into the transport device out of the lock.
// Without a device the defaults of Settings apply.
TMtcReader::Settings TMtcReader::readSettings()
{
    Settings settings;
    if (TransportDevice* device = TransportDevice::getInstance())
    {
        settings.dropOutFrames = device->getDropOutFrames();
        settings.lockFrames = device->getLockFrames();
        settings.inhibitMilliseconds = device->getInhibitMilliseconds();
    }
    return settings;
}

// ---------------------------------------------------------------------------
// Switching on and off

bool TMtcReader::activatePorts()
{
    // Reading needs both the device and synchronisation to be active. Whichever comes second
    // starts it, here or in notify, and whichever goes first stops it.
    if (!deviceActive.load() && syncEnabled.load()) startReading();
    deviceActive.store(true);
    return true;
}

bool TMtcReader::deactivatePorts()
{
    if (deviceActive.load() && syncEnabled.load()) stopReading();
    deviceActive.store(false);
    return true;
}

// With synchronisation on, a reset passes through stopReading, so a running transport is stopped
// and the lock has to be found again.
bool TMtcReader::resetPorts()
{
    deactivatePorts();
    return activatePorts();
}

bool TMtcReader::notify(FMessage& message)
{
    if (message.isMessage("SyncActivate"))
    {
        // Reading starts before the flag is set, and onMidiEvent drops events until it is;
        // repeated messages change nothing.
        if (!syncEnabled.load() && deviceActive.load()) startReading();
        syncEnabled.store(true);
        return false;
    }
    if (message.isMessage("SyncDeactivate"))
    {
        if (syncEnabled.load() && deviceActive.load()) stopReading();
        syncEnabled.store(false);
        return false;
    }
    if (message.isMessage(kCursorMessage))
    {
        // Posted by the input thread: the cursor is the GUI's.
        TransportDevice* device = TransportDevice::getInstance();
        if (!device) return true;
        // The position travels as frame type and frame count, so it is rebuilt in the domain it
        // was measured in before being converted to seconds.
        TTime target(TTimeDomain(static_cast<int32>(message.getInt("Type")), 1.0),
                     message.getFloat("Frames"));
        device->convertIncomingTimecode(target);
        const TTime seconds(TTimeDomain::secondsDomain, target);
        // Positions from full frames and machine control are chased; the standstill position of
        // quarter frames only sets the cursor.
        if (message.getInt("Sync") != 0)
            device->chasePosition(seconds);
        else
            device->setCursorPosition(seconds, false);
        return true;
    }
    return PMidiDevice::notify(message);
}

void TMtcReader::startReading()
{
    TGTransport* transport = TGTransport::getGlobal();
    // Added only once: a task left from an earlier start is kept. Without a transport the reader
    // still decodes, but wakeup never runs.
    if (transport && !task) task = transport->addTask(this, 0, kWakeupPeriod, 1, true);
    double offset = 0.0;
    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults(kReaderGroup)) group->getFloat("TimecodeOffset", offset);
    translateTexts();
    {
        std::lock_guard<std::mutex> guard(stateLock);
        timecodeOffset = offset;
        lockState = kIdle;
        // Keeps the first code from looking like a standstill: a code at frame 0 gives a
        // difference of 1, not 0.
        previousPosition = -1.0;
        frameType = transport ? transport->getFrameRateType() : int32(TTimeDomain::kFrames25);
        code.reset();
        code.setFormat(frameType);
        position.setDomain(TTimeDomain(frameType, 1.0));
    }
    // Set before the ports open, since onMidiEvent ignores whatever arrives while it is false.
    reading.store(true);
    PMidiDevice::activatePorts();
    show(gIdleText.load());
}

void TMtcReader::stopReading()
{
    // Input is cut off first, so that no late piece can start the transport again after it is
    // stopped below.
    PMidiDevice::deactivatePorts();
    reading.store(false);
    {
        std::lock_guard<std::mutex> guard(stateLock);
        lockState = kIdle;
    }
    TGTransport* transport = TGTransport::getGlobal();
    if (transport)
    {
        // Outside stateLock, as the transport takes locks of its own.
        transport->stop();
        if (task) transport->removeTask(task);
    }
    task = nullptr;
    show(gOffline.getText());
}

// ---------------------------------------------------------------------------
// Input

int32 TMtcReader::onMidiEvent(std::intptr_t /*context*/, PMidiEvent* event)
{
    // Other MIDI messages and anything arriving while reading is off leave here, before settings
    // or locks are touched.
    if (!event || !syncEnabled.load() || !reading.load()) return 0;
    const uint8 status = event->getStatusByte();
    if (status != TMtcCode::kQuarterFrame && status != TMtcCode::kSysexStart) return 0;

    // What the steps need of others, read before the lock is taken.
    const Settings settings = readSettings();
    TransportDevice* device = TransportDevice::getInstance();
    const bool shuttling = device && device->isShuttling();
    int32 type;
    {
        // The lock is taken briefly just to copy the frame type, because the transformer must be
        // asked for its range without it. The second lock below covers the decoding.
        std::lock_guard<std::mutex> guard(stateLock);
        type = frameType;
    }
    TEternalToProjectTransformer& transformer = TEternalToProjectTransformer::instance();
    const TTimeDomain frames(type, 1.0);
    const double offset = transformer.getStartTime(frames);
    const double length = transformer.getEndTime(frames);

    Actions actions;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        transformerOffset = offset;
        transformerLength = length;
        if (status == TMtcCode::kQuarterFrame)
            quarterFrame(static_cast<uint8>(event->getData1()), event->getTime(), shuttling, settings,
                         actions);
        else
            systemExclusive(event->getSysexData(), event->getSysexLength(), settings, actions);
    }
    // Must stay outside the lock: the transport and the device may call back into the reader, and
    // stateLock cannot be taken twice by one thread.
    carryOut(actions);
    return 0;
}

// Runs under stateLock. Even pieces supply the low nibble and odd ones complete a field; piece 7
// completes the code and hands it to lockStep.
void TMtcReader::quarterFrame(uint8 data, double time, bool shuttling, const Settings& settings,
                              Actions& actions)
{
    if (shuttling)
    {
        // While the user shuttles, each piece pushes the earliest moment for a new lock further
        // ahead, so the incoming code does not pull the transport back at once.
        inhibitUntil = now() + settings.inhibitMilliseconds;
        return;
    }
    piece = (data >> 4) & 7;
    // A skipped, repeated or backward piece breaks the sequence. After 2 and then 5, pieces 6 and
    // 7 would complete a code with old minutes, so resync makes lockStep throw that one away.
    // lastPiece still takes the new number, or the sequence could not continue from it.
    if (piece != ((lastPiece + 1) & 7))
    {
        // Only forward sequences are assembled.
        lastPiece = piece;
        resync = true;
        return;
    }
    lastPiece = piece;
    const int32 nibble = data & 0x0F;
    // The code is only complete at piece 7, but it names the moment of piece 0; this time is
    // paired with the position when the transport starts.
    if (piece == 0) pieceZeroTime = time;
    if ((piece & 1) == 0)
    {
        lowNibble = nibble;
        return;
    }
    // Pieces 6 and 7 with data 0x61 and 0x73 give 0x31: hour 17, and (0x31 >> 5) & 3 = 1, the code
    // of 25 fps.
    const int32 value = (nibble << 4) | lowNibble;
    switch (piece)
    {
    case 1:
        code.setRaw(TMtcCode::kFrame, value);
        break;
    case 3:
        code.setRaw(TMtcCode::kSecond, value);
        break;
    case 5:
        code.setRaw(TMtcCode::kMinute, value);
        break;
    default:
        code.setRaw(TMtcCode::kHour, value & 0x1F);
        code.setRaw(TMtcCode::kPiece, 0);
        reportRate((value >> 5) & 3, actions);
        // A code past the transformer's end does not reach lockStep, so it neither counts towards
        // a lock nor refreshes a running one.
        if (acceptFrame()) lockStep(settings, actions);
        break;
    }
}

// The incoming rate is only noted and reported. Codes are still converted with frameType, which
// startReading took from the transport.
void TMtcReader::reportRate(int32 rate, Actions& actions)
{
    rateCode = rate;
    actions.reportType = TMtcCode::frameTypeOfRateCode(rate, frameType);
}

// Converts the assembled code to frames and adds the transformer's start. A refused code leaves
// position as it was; a length of 0 means there is no upper limit.
bool TMtcReader::acceptFrame()
{
    TTime value(TTimeDomain(frameType, 1.0), 0.0);
    code.toTime(value);
    value.value += transformerOffset;
    if (transformerLength > 0.0 && value.value >= transformerLength) return false;
    position = value;
    return true;
}

// Only records the wish. The position is copied, so the caller may shift it without changing the
// reader's own.
void TMtcReader::moveCursor(bool fromSync, Actions& actions)
{
    actions.cursor = true;
    actions.cursorFromSync = fromSync;
    actions.cursorPosition = position;
}

// Called once per complete code under stateLock. It compares the code with the one before: no
// difference means the sender stands still, while a difference of exactly 2 frames, the length of
// eight pieces, is what counts towards a lock.
void TMtcReader::lockStep(const Settings& settings, Actions& actions)
{
    if (resync)
    {
        // The first frame after a break is discarded.
        resync = false;
        return;
    }
    const double delta = position.value - previousPosition;
    previousPosition = position.value;
    TGTransport* transport = TGTransport::getGlobal();
    const bool running = transport && transport->getRequestedState() == TGTransport::kRequestPlay;
    // The same code again means the sender repeats itself without moving. The lock ends at once,
    // but the cursor waits until the repetition has lasted.
    if (delta == 0.0)
    {
        if (standing) return;
        lockState = kIdle;
        if (running) actions.stopTransport = true;
        // From 15 the count falls below zero at the sixteenth repetition. The cursor is then moved
        // once, and standing silences further repetitions until the code moves.
        if (--standstillCount < 0)
        {
            standing = true;
            moveCursor(false, actions);
            actions.cursorPosition.value -= 2.0;
        }
        return;
    }
    // Any movement rearms the standstill count, so only an unbroken run of repetitions moves the
    // cursor.
    standstillCount = 15;
    standing = false;
    switch (lockState)
    {
    case kIdle:
        lockCount = settings.lockFrames;
        lockState = kLocking;
        break;
    case kLocking:
    {
        // Codes within the inhibit time leave the count unchanged, so locking carries on from
        // there afterwards.
        if (now() < inhibitUntil) break;
        // A jump or gap starts the count again: the lock needs an unbroken run.
        if (delta != 2.0)
        {
            lockCount = settings.lockFrames;
            break;
        }
        // Each code covers two frames. With lockFrames at 10 the count runs 8, 6, 4, 2, 0, and the
        // fifth code in a row locks.
        lockCount -= 2;
        if (lockCount > 0) break;
        TTime project = position;
        if (TransportDevice* device = TransportDevice::getInstance())
            device->convertIncomingTimecode(project);
        // A position more than half a second before the project's start cannot be played yet. The
        // transport is sent to zero, and counting starts anew until the code has come close
        // enough.
        if (project.seconds() < -0.5)
        {
            actions.locateToZero = true;
            lockCount = settings.lockFrames;
            break;
        }
        // Clock time and position describe the same instant, the arrival of piece 0, so the
        // transport can make up for the time the remaining pieces took.
        actions.start = true;
        actions.startClockTime = pieceZeroTime;
        actions.startPosition = project;
        dropOutCount = settings.dropOutFrames;
        actions.text = lockTextOf(frameType);
        lockState = kLocked;
        break;
    }
    // A jump in the code does not end the lock here; it ends by standstill, by drop-out in wakeup,
    // or because the transport is no longer asked to play.
    case kLocked:
        dropOutCount = settings.dropOutFrames;
        if (!running)
        {
            lockState = kIdle;
            actions.text = gIdleText.load();
            // The code may still be running after the user has stopped the transport; without this
            // pause the reader would soon start it again.
            inhibitUntil = now() + settings.inhibitMilliseconds;
        }
        break;
    default:
        break;
    }
}

// Fills the record in one go and sets the piece to 0. It does not touch position; the callers do
// that through acceptFrame.
void TMtcReader::positionMessage(int32 hours, int32 minutes, int32 seconds, int32 frames, bool withRate,
                                 int32 rate, const Settings& /*settings*/, Actions& actions)
{
    if (withRate) reportRate(rate, actions);
    code.setRaw(TMtcCode::kHour, hours);
    code.setRaw(TMtcCode::kMinute, minutes);
    code.setRaw(TMtcCode::kSecond, seconds);
    code.setRaw(TMtcCode::kFrame, frames);
    code.setRaw(TMtcCode::kPiece, 0);
}

void TMtcReader::systemExclusive(const uint8* bytes, int32 length, const Settings& settings, Actions& actions)
{
    // Universal real-time messages only; any device byte.
    if (!bytes || length < 5 || bytes[0] != TMtcCode::kSysexStart || bytes[1] != 0x7F) return;
    TGTransport* transport = TGTransport::getGlobal();
    const bool running = transport && transport->getRequestedState() == TGTransport::kRequestPlay;
    if (bytes[3] == 0x01 && bytes[4] == 0x01)
    {
        if (length != TMtcCode::kFullFrameLength) return;
        positionMessage(bytes[5] & 0x1F, bytes[6], bytes[7], bytes[8], true, (bytes[5] >> 5) & 3, settings,
                        actions);
        // The position is stored either way, but the cursor moves only if the transport is neither
        // locked to code nor playing, so a stray full frame cannot disturb playback.
        if (acceptFrame() && lockState != kLocked && !running) moveCursor(true, actions);
        return;
    }
    if (bytes[3] == 0x07 && bytes[4] == 0x01)
    {
        // The selected time code of a machine-control response; no rate.
        if (length != 11) return;
        // The masks keep the number bits of each byte. Rate bits in the hour byte are ignored, so
        // no rate is reported for this form.
        positionMessage(bytes[5] & 0x1F, bytes[6] & 0x3F, bytes[7] & 0x3F, bytes[8] & 0x1F, false, 0,
                        settings, actions);
        if (acceptFrame() && lockState != kLocked && !running) moveCursor(true, actions);
        return;
    }
    if (bytes[3] != 0x06) return;
    // A machine-control command string: command, count, that many bytes. A
    // count that reaches past the end ends the walk.
    int32 at = 4;
    // In F0 7F 7F 06 44 06 01 21 02 03 04 00 F7 the walk finds command 0x44 with count 6 at index
    // 4. Hour byte 0x21 means hour 1 at 25 fps, followed by 02 03 04 for minute, second and frame.
    // The next index is 12, where F7 ends the loop.
    while (at + 1 < length && bytes[at] != TMtcCode::kSysexEnd)
    {
        const uint8 command = bytes[at];
        const int32 count = bytes[at + 1];
        const int32 data = at + 2;
        // Checked before any data byte is read, so the fields used below lie within the message.
        if (count > length - data) return;
        if (command == 0x44 && count == 6 && bytes[data] == 0x01 && lockState == kIdle)
        {
            const uint8 hours = bytes[data + 1];
            positionMessage(hours & 0x1F, bytes[data + 2], bytes[data + 3], bytes[data + 4], true,
                            (hours >> 5) & 3, settings, actions);
            if (acceptFrame()) moveCursor(true, actions);
        }
        // Moves on by at least two bytes even for a count of 0, so the walk always ends.
        at = data + count;
    }
}

// Runs without stateLock, on the thread of the MIDI input or of the wake-up. The order matters: a
// stop or a locate must come before a start.
void TMtcReader::carryOut(Actions& actions)
{
    TransportDevice* device = TransportDevice::getInstance();
    TGTransport* transport = TGTransport::getGlobal();
    if (actions.reportType >= 0 && device) device->reportFrameRate(actions.reportType);
    if (actions.stopTransport && transport) transport->stop();
    if (actions.locateToZero && transport)
    {
        // A transport already at zero is not located again, but the displays are told in either
        // case.
        if (transport->getPositionSeconds() != 0.0) transport->locate(TTime(TTimeDomain::secondsDomain, 0.0));
        if (FMessenger* messenger = FMessenger::instance(); messenger && device)
            messenger->postMessage(static_cast<CmObject*>(device), new FMessage("LocateDisplays"), true);
    }
    if (actions.start && transport)
    {
        TTime target(TTimeDomain::secondsDomain, actions.startPosition);
        // startAt gets its position in the transport's own time, so an active transformer converts
        // it back from project time. The reference from getActive is released here.
        if (IEternalTransformer* active = TEternalToProjectTransformer::instance().getActive())
        {
            active->fromProjectTime(target);
            active->release();
        }
        transport->startAt(actions.startClockTime, target);
    }
    if (actions.cursor)
    {
        // The cursor belongs to the GUI thread, so the position is posted to the reader itself and
        // handled in notify.
        if (FMessenger* messenger = FMessenger::instance())
        {
            auto* posted = new FMessage(kCursorMessage);
            posted->setInt("Type", actions.cursorPosition.domain.getType());
            posted->setFloat("Frames", actions.cursorPosition.value);
            posted->setInt("Sync", actions.cursorFromSync ? 1 : 0);
            messenger->postMessage(static_cast<CmObject*>(this), posted, false);
        }
    }
    if (actions.text) show(actions.text);
}

// Detects drop-out. lockStep refills dropOutCount with every good code, and each wake-up takes one
// off: with a count of 3, the third wake-up without a code ends the lock. Codes discarded after a
// broken sequence do not refill it.
void TMtcReader::wakeup(int32 /*message*/, double /*time*/)
{
    const Settings settings = readSettings();
    Actions actions;
    {
        std::lock_guard<std::mutex> guard(stateLock);
        if (lockState != kLocked) return;
        if (--dropOutCount > 0) return;
        lockState = kIdle;
        // Keeps the reader from locking again straight away when the code returns in fragments.
        inhibitUntil = now() + settings.inhibitMilliseconds;
        actions.text = gIdleText.load();
        TGTransport* transport = TGTransport::getGlobal();
        // The stop is only noted here and carried out after the lock is released; an offline
        // transport is left alone.
        actions.stopTransport = transport && transport->getTransportState() != TGTransport::kOffline;
    }
    carryOut(actions);
}

// ---------------------------------------------------------------------------
// Settings, views and state

bool TMtcReader::storeAttributes(FAttributes& attributes)
{
    for (const char8* key : {kInputDevice, kInputPort})
    {
        const FString stored = PDeviceSettings::getText(*this, key);
        // Empty settings are not written, so a missing key stands for a port that was not set.
        if (!stored.isEmpty()) attributes.setString(key, stored.text8());
    }
    return true;
}

bool TMtcReader::restoreAttributes(FAttributes& attributes)
{
    for (const char8* key : {kInputDevice, kInputPort})
    {
        Veltraxon::String restored;
        // A stored value replaces a setting the reader already has; a key with an empty current
        // text is passed over.
        if (!attributes.getString(key, restored) || PDeviceSettings::getText(*this, key).isEmpty()) continue;
        restored.toMultiByte();
        PDeviceSettings::setText(*this, key, restored.text8());
    }
    return true;
}

bool TMtcReader::hasProperty(const char8* name)
{
    if (name && std::strcmp(name, "ApplyPortSettings") == 0) return true;
    return PMidiDevice::hasProperty(name);
}

CmObject* TMtcReader::createView(int32 kind, int32 flags)
{
    if (kind != kInputSelectorView) return PMidiDevice::createView(kind, flags);
    // Static, so the text pointers given to the selector stay valid for as long as it may show
    // them.
    static UTranslatedString label(u"MTC Input");
    static UTranslatedString help(u"MIDI In port for MIDI Timecode");
    return new PMidiInputPortSelector(this, label.getText(), help.getText(), 32, 160);
}

// State is read under stateLock, as the input thread may be in the middle of a step. The same
// holds for the two getters below.
int32 TMtcReader::getLockState()
{
    std::lock_guard<std::mutex> guard(stateLock);
    return lockState;
}

TTime TMtcReader::getPosition()
{
    std::lock_guard<std::mutex> guard(stateLock);
    return position;
}

double TMtcReader::getTimecodeOffset()
{
    std::lock_guard<std::mutex> guard(stateLock);
    return timecodeOffset;
}

// ---------------------------------------------------------------------------
// TMtcPosition

namespace
{

// The domain of the transport's current rate, or 25 fps without a transport.
TTimeDomain transportFrameDomain()
{
    TGTransport* transport = TGTransport::getGlobal();
    return TTimeDomain(transport ? transport->getFrameRateType() : int32(TTimeDomain::kFrames25), 1.0);
}

} // namespace

// code takes its format from value, so value has to be declared before code in the class.
TMtcPosition::TMtcPosition() : value(transportFrameDomain()), code(value.getTime().domain.getType())
{
    value.setRaw(true);
}

// The record gets the frame type of the value's domain before it is converted, so both count in
// the same frames.
void TMtcPosition::setValue()
{
    TTime time(value.getTime().domain, 0.0);
    code.setFormat(time.domain.getType());
    code.toTime(time);
    value.setTime(time);
}

// Decodes code running in either direction, unlike the reader, which assembles forward sequences
// only. It takes no lock, so calls for one object must not overlap.
void TMtcPosition::handleMidiEvent(const PMidiEvent* event)
{
    if (!event) return;
    if (event->isSysex())
    {
        const uint8* bytes = event->getSysexData();
        // More than nine bytes are required, which covers bytes[8], the last one read.
        if (!bytes || event->getSysexLength() <= 9) return;
        if (!((bytes[3] == 0x01 || bytes[3] == 0x07) && bytes[4] == 0x01)) return;
        code.setRaw(TMtcCode::kHour, bytes[5] & 0x1F);
        code.setRaw(TMtcCode::kMinute, bytes[6] & 0x3F);
        code.setRaw(TMtcCode::kSecond, bytes[7] & 0x3F);
        code.setRaw(TMtcCode::kFrame, bytes[8] & 0x1F);
        rateCode = (bytes[5] >> 5) & 3;
        setValue();
        return;
    }
    if (event->getStatusByte() != TMtcCode::kQuarterFrame) return;
    const int32 piece = (event->getData1() >> 4) & 7;
    const int32 nibble = event->getData1() & 0x0F;
    const bool forward = piece == ((lastPiece + 1) & 7);
    // Adding 7 and masking is one step back around the ring of eight: after piece 0 comes piece 7.
    const bool reverse = piece == ((lastPiece + 7) & 7);
    lastPiece = piece;
    static constexpr int32 kFieldOfPiece[4] = {TMtcCode::kFrame, TMtcCode::kSecond, TMtcCode::kMinute,
                                               TMtcCode::kHour};
    // Stays -1 while a field is incomplete or the piece is out of order; such a piece only updates
    // lastPiece.
    int32 byte = -1;
    if (forward)
    {
        if ((piece & 1) == 0)
            lowNibble = nibble;
        else
            byte = (nibble << 4) | lowNibble;
    }
    else if (reverse)
    {
        // Running backwards, the odd piece with the high nibble comes first, so the even one
        // completes the field: piece 7 with nibble 3, then piece 6 with nibble 1, gives 0x31.
        if (piece & 1)
            highNibble = nibble;
        else
            byte = (highNibble << 4) | nibble;
    }
    if (byte < 0) return;
    const int32 field = kFieldOfPiece[piece / 2];
    if (field == TMtcCode::kHour)
    {
        code.setRaw(field, byte & 0x1F);
        rateCode = (byte >> 5) & 3;
    }
    else
        code.setRaw(field, byte);
    // A code is whole at the last piece of its direction, 7 forwards and 0 backwards; before that
    // the value would mix fields of two codes.
    if ((forward && piece == 7) || (reverse && piece == 0)) setValue();
}
