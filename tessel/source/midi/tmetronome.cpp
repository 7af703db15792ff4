/*
 * Works out clicks ahead of time, for the running transport and for a count-in before recording,
 * and sends them as MIDI notes, audio clicks or both. The transport drives it through start, stop
 * and locate, and its task through wakeup, which sends the click that is due and computes the
 * next. A click is held in ticks, project seconds, running seconds that go on through cycle jumps,
 * and clock time. Positions, settings and the signature track sit behind one lock, which the
 * methods ending in Locked and the click steps expect to be held; mode, flags and switches are
 * atomic.
 */
#include "midi/tmetronome.h"

#include "audio/click/qebaudioclick.h"
#include "audio/engine/qebprocesstimer.h"
#include "base/files/fpath.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/object/fseam.h"
#include "midi/pdevicesettings.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "model/devices/studio/pstudio.h"
#include "transport/time/itempotrack.h"
#include "transport/transformer/teternaltoprojecttransformer.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>

CM_IMPLEMENT_ABSTRACT_CLASS(TMetronome, PMidiDevice, 1);

namespace
{
std::atomic<TMetronome::CountInEndHook> gMetronomeCountInEnd{nullptr};
} // namespace

QUIVRA_SEAM(tMetronomeSetCountInEndHookSeam, "TMetronome::setCountInEndHook", "tessel_midi");

// The hook runs inside wakeup with the metronome's lock held, after startAt and before
// queuePunchIn, so it must not wait for a thread that needs this lock. Null removes it. The
// pointer is atomic because it can be exchanged while a wake-up reads it.
void TMetronome::setCountInEndHook(CountInEndHook hook)
{
    tMetronomeSetCountInEndHookSeam.setInstalled(hook != nullptr);
    gMetronomeCountInEnd.store(hook);
}

namespace
{

TMetronome* gStartedMetronome = nullptr;

FInitializer gMetronomeStartUp(&TMetronome::startUp, "TMetronome", "TransportDevice");

TEternalToProjectTransformer& transformer()
{
    return TEternalToProjectTransformer::instance();
}

// A position x lies in (a, b] when a < x and x <= b.
bool within(double x, double a, double b)
{
    return a < x && x <= b;
}

// A stored volume (0 to 32767) scaled by the normalised level.
int32 scaled(int32 value, float level, int32 maximum)
{
    // The cast cuts the fraction off: a velocity of 100 at level 64 gives 100 * 64 / 127 = 50.39,
    // stored as 50.
    const int32 result = static_cast<int32>(static_cast<float>(value) * level);
    return std::clamp(result, 0, maximum);
}

float ratio(int32 value)
{
    return static_cast<float>(value) / 32767.0f;
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle

TMetronome::TMetronome() : PMidiDevice(kDeviceName, 0)
{
    output = new PMidiOutput(this, kOutputName, 0);
    addOutputPort(output, true);
    if (TGTransport* global = transport())
    {
        global->addDependent(this);
        // Kept apart from transport() so that the destructor removes itself from the very object
        // it was added to, and so that update can recognise the sender.
        dependency = global;
    }
    takeSignatureTrack();
    level.setValue(127);
    // Published last, with release order, so that a thread that reads the pointer with acquire
    // order finds the ports, level and signature track already set up.
    instance.store(this, std::memory_order_release);
}

TMetronome::~TMetronome()
{
    // A metronome released while still active leaves neither its task, its
    // listener entry nor its place at the transport device behind.
    if (activated.load()) deactivatePorts();
    // The lock is let go before unregisterClick, which takes it itself and then calls into the
    // transport. A remaining task handle shows that the metronome is still registered although it
    // is no longer active.
    bool listening = false;
    {
        FGuard guard(lock);
        listening = wakeupHandle != nullptr;
    }
    if (listening) unregisterClick();
    detachSwitches();
    if (dependency) dependency->removeDependent(this);
    if (signatureTrack) signatureTrack->release();
    TMetronome* self = this;
    // Clears the pointer only if it still names this object; a metronome constructed later has put
    // itself there and must stay reachable.
    instance.compare_exchange_strong(self, nullptr);
}

void TMetronome::startUp()
{
    if (getInstance()) return;
    auto* metronome = new TMetronome;
    gStartedMetronome = metronome;
    if (PStudio* studio = PStudio::instance())
    {
        // Two references are in play: the one from new belongs to gStartedMetronome until
        // shutDown, the one from retain is meant for the studio and is taken back if the studio
        // refuses the device.
        metronome->retain();
        if (!studio->addDevice(metronome, kStudioFlags)) metronome->releaseRef();
    }
}

void TMetronome::shutDown()
{
    TMetronome* metronome = gStartedMetronome;
    if (!metronome) return;
    // Cleared before the release, so a second call finds null and does not release twice.
    gStartedMetronome = nullptr;
    metronome->releaseRef();
}

TransportDevice* TMetronome::transportDevice() const
{
    return TransportDevice::getInstance();
}

// ---------------------------------------------------------------------------
// Settings

bool TMetronome::readInt(const char8* key, int32& value)
{
    // The value passed in goes along as the default, so callers preset it before the call. The
    // answer is true whether or not the key was stored.
    value = PDeviceSettings::getInt(*this, key, value);
    return true;
}

void TMetronome::writeInt(const char8* key, int32 value)
{
    PDeviceSettings::setInt(*this, key, value);
}

FPath* TMetronome::readPath(const char8* key)
{
    CmObject* object = PDeviceSettings::getObject(*this, key, "FPath");
    return object ? static_cast<FPath*>(object) : nullptr;
}

TMetronome::Settings TMetronome::getSettings()
{
    FGuard guard(lock);
    return settings;
}

void TMetronome::readClickSettings()
{
    // The stored values are read into a copy, so the lock is not held during the many reads of the
    // settings store and the clicks see the new set appear in one step.
    Settings read;
    {
        FGuard guard(lock);
        read = settings;
    }
    readInt("MidiClick", read.midiClick);
    readInt("Channel", read.channel);
    readInt("HighNote", read.highNote);
    readInt("HighVelocity", read.highVelocity);
    readInt("LowNote", read.lowNote);
    readInt("LowVelocity", read.lowVelocity);
    readInt("AudioClick", read.audioClick);
    int32 beepVolume = 32767, beepPitchLo = 16383, beepPitchHi = 16383, beepVolumeHi = 32767;
    int32 customClick = 0, highSoundVolume = 16383, lowSoundVolume = 16383;
    readInt("BeepVolume", beepVolume);
    readInt("BeepPitchLo", beepPitchLo);
    readInt("BeepPitchHi", beepPitchHi);
    readInt("BeepVolumeHi", beepVolumeHi);
    readInt("CustomClick", customClick);
    readInt("HighSoundVolume", highSoundVolume);
    readInt("LowSoundVolume", lowSoundVolume);
    FPath* highSound = readPath("HighSound");
    FPath* lowSound = readPath("LowSound");
    readInt("Precount", read.precount);
    readInt("PrecountBars", read.precountBars);
    readInt("UseSignatureOption", read.useSignatureOption);
    readInt("SignatureN", read.signatureNumerator);
    readInt("SignatureD", read.signatureDenominator);
    readInt("UseCountBase", read.useCountBase);
    readInt("CountBaseN", read.countBaseNumerator);
    readInt("CountBaseD", read.countBaseDenominator);
    readInt("InPlay", read.inPlay);
    readInt("InRecord", read.inRecord);
    // A channel outside 0..15 would spill into the status byte's upper half.
    read.channel &= 0x0F;

    {
        FGuard guard(lock);
        settings = read;
        // Ticks of one count-base step, with 1920 to a whole note: 1/8 gives 240, 3/16 gives 360.
        // The division comes first and drops its remainder. A denominator of 0 falls back to a
        // whole note; a result of 0, from a numerator of 0 or a denominator above 1920, is
        // replaced by the beat wherever the step is used.
        countBaseTicks = read.countBaseDenominator != 0
                             ? (1920 / read.countBaseDenominator) * read.countBaseNumerator
                             : 1920;
    }

    if (QebAudioClick* click = QebAudioClick::getInstance())
    {
        const float normalised = static_cast<float>(level.getValue()) / 127.0f;
        click->setLowBeepVolume(ratio(beepVolume) * normalised);
        click->setHighBeepVolume(ratio(beepVolumeHi) * normalised);
        click->setLowPitch(ratio(beepPitchLo));
        click->setHighPitch(ratio(beepPitchHi));
        click->setCustomClick(customClick != 0);
        if (highSound) click->loadHighSound(highSound);
        if (lowSound) click->loadLowSound(lowSound);
        click->setHighSoundVolume(ratio(highSoundVolume) * normalised);
        click->setLowSoundVolume(ratio(lowSoundVolume) * normalised);
    }
}

// Scales from the stored volumes and velocities, not from the ones in use, so repeated level
// changes do not add up: a velocity of 100 becomes 50 at level 64 and is 100 again at level 127.
// The level itself is saved at the end under the key that activatePorts reads back.
void TMetronome::applyLevel()
{
    const float normalised = static_cast<float>(level.getValue()) / 127.0f;
    int32 beepVolume = 32767, beepVolumeHi = 32767, highSoundVolume = 32767, lowSoundVolume = 32767;
    readInt("BeepVolume", beepVolume);
    readInt("BeepVolumeHi", beepVolumeHi);
    readInt("HighSoundVolume", highSoundVolume);
    readInt("LowSoundVolume", lowSoundVolume);
    if (QebAudioClick* click = QebAudioClick::getInstance())
    {
        click->setLowBeepVolume(ratio(scaled(beepVolume, normalised, 32767)));
        click->setHighBeepVolume(ratio(scaled(beepVolumeHi, normalised, 32767)));
        click->setHighSoundVolume(ratio(scaled(highSoundVolume, normalised, 32767)));
        click->setLowSoundVolume(ratio(scaled(lowSoundVolume, normalised, 32767)));
    }
    int32 highVelocity = 100, lowVelocity = 80;
    readInt("HighVelocity", highVelocity);
    readInt("LowVelocity", lowVelocity);
    {
        FGuard guard(lock);
        settings.highVelocity = scaled(highVelocity, normalised, 127);
        settings.lowVelocity = scaled(lowVelocity, normalised, 127);
    }
    writeInt("MetronomLevel", level.getValue());
}

// ---------------------------------------------------------------------------
// The transport device's switches

void TMetronome::attachSwitches(TransportDevice* device)
{
    // Attaching the same device again changes nothing, which keeps this object from being entered
    // twice as a dependent. Another device, or null, first lets go of the old one.
    if (device == switchesOwner) return;
    detachSwitches();
    if (!device) return;
    switchesOwner = device;
    switchesOwner->retain();
    int32 n = 0;
    // The order fixes the indices readSwitches uses: 0, 1 and 2 are read from the values
    // themselves. The fourth is watched for changes, while its time comes from getPostRollTime. A
    // name the device does not know leaves null, which reads as off.
    for (const char8* name : {"metronomeOn", "precountOn", "usePostRoll", "postRoll"})
    {
        switchValues[n] = device->findValueByPath(name);
        if (switchValues[n]) switchValues[n]->addDependent(this);
        ++n;
    }
    readSwitches();
}

void TMetronome::detachSwitches()
{
    if (!switchesOwner) return;
    for (UValue*& value : switchValues)
    {
        if (value) value->removeDependent(this);
        value = nullptr;
    }
    // Released last, since the values were obtained from this device and must still be there for
    // removeDependent.
    switchesOwner->releaseRef();
    switchesOwner = nullptr;
}

void TMetronome::readSwitches()
{
    if (!switchesOwner) return;
    auto on = [](const UValue* value) { return value && value->getValue() != 0; };
    switches.metronomeOn.store(on(switchValues[0]));
    switches.precountOn.store(on(switchValues[1]));
    switches.usePostRoll.store(on(switchValues[2]));
    switches.postRoll.store(switchesOwner->getPostRollTime());
}

// ---------------------------------------------------------------------------
// Device

bool TMetronome::activatePorts()
{
    if (activated.load()) return true;
    mode.store(kIdle);
    // Registration happens in one of two places. After deactivatePorts the registered flag is
    // still set, so a new activation registers here; on the first activation, or after a
    // "Deactivate" message, it waits for the end of this method, when the stored level and
    // switches are in place.
    if (registered.load()) registerClick();
    activated.store(true);
    if (TransportDevice* device = transportDevice())
    {
        device->attachMetronome(this);
        device->addSubDevice(this);
        attachSwitches(device);
    }
    level.setFormatter(this, kLevelTag, false);
    int32 stored = 63;
    readInt("MetronomLevel", stored);
    level.setValue(stored);
    int32 inRecord = 1, inPlay = 1;
    {
        FGuard guard(lock);
        inRecord = settings.inRecord;
        inPlay = settings.inPlay;
    }
    readInt("InRecord", inRecord);
    readInt("InPlay", inPlay);
    {
        FGuard guard(lock);
        settings.inRecord = inRecord;
        settings.inPlay = inPlay;
    }
    clickInRecordValue.setFormatter(this, kInRecordTag, false);
    clickInRecordValue.setValue(inRecord != 0 ? 1 : 0);
    clickInPlayValue.setFormatter(this, kInPlayTag, false);
    clickInPlayValue.setValue(inPlay != 0 ? 1 : 0);
    if (!registered.load())
    {
        registered.store(true);
        registerClick();
    }
    return true;
}

bool TMetronome::deactivatePorts()
{
    if (!activated.load()) return true;
    // The registered flag stays set on purpose of the next activatePorts, which then registers
    // again; the "Deactivate" message is what clears it. The task and listener go first, so that
    // no wake-up is due from them when the signature track is released below.
    if (registered.load()) unregisterClick();
    if (TransportDevice* device = transportDevice())
    {
        device->removeSubDevice(this);
        device->attachMetronome(nullptr);
    }
    detachSwitches();
    {
        FGuard guard(lock);
        if (signatureTrack) signatureTrack->release();
        signatureTrack = nullptr;
    }
    activated.store(false);
    return true;
}

bool TMetronome::resetPorts()
{
    deactivatePorts();
    {
        FGuard guard(lock);
        // The distance from project time to running time at the click: with the click at 12.0 s
        // running and 4.0 s in the project it is 8.0. startLocked adds it once and clears it. If
        // the transport is playing, registerClick replaces it with a fresh value.
        reEntryOffset =
            clickPosition - transformer().toProjectTime(clickPosition, TTimeDomain::secondsDomain);
    }
    activatePorts();
    return true;
}

std::intptr_t TMetronome::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    // The number of rows stands in the array, in the count answer and in the lookup; a new row has
    // to change all three.
    static const PParamInfo rows[3] = {
        {kLevelTag, PPARAM_MEMBER(TMetronome, level), "clickLevel", nullptr, nullptr, 0, 0},
        {kInRecordTag, PPARAM_MEMBER(TMetronome, clickInRecordValue), "tickInRecord", nullptr, nullptr, 0, 0},
        {kInPlayTag, PPARAM_MEMBER(TMetronome, clickInPlayValue), "tickInPlayback", nullptr, nullptr, 0, 0},
    };
    if (selector == kInfoCount) return 3;
    return lookupInfo(this, selector, indexOrTag, name, rows, 3);
}

void TMetronome::update(CmObject* sender, int32 code)
{
    if (sender == &level)
    {
        if (code == UValue::kChanged) applyLevel();
        return;
    }
    if (sender == &clickInRecordValue || sender == &clickInPlayValue)
    {
        if (code != UValue::kChanged) return;
        const bool inRecord = sender == &clickInRecordValue;
        const int32 state = static_cast<UValue*>(sender)->getValue() != 0 ? 1 : 0;
        {
            FGuard guard(lock);
            (inRecord ? settings.inRecord : settings.inPlay) = state;
        }
        writeInt(inRecord ? "InRecord" : "InPlay", state);
        return;
    }
    if (sender &&
        std::find(std::begin(switchValues), std::end(switchValues), sender) != std::end(switchValues))
    {
        readSwitches();
        return;
    }
    if (sender && sender == dependency && code == 2)
    {
        // The transport goes, and its task list with it.
        FGuard guard(lock);
        dependency = nullptr;
        wakeupHandle = nullptr;
        return;
    }
    if (sender && sender == dependency)
    {
        // The transport changed: follow a new signature track.
        TGTransport* global = transport();
        // getSignatureTrack hands over a reference. If the track is new, the reference moves into
        // the member and the local pointer is nulled; if it is the one already held, the extra
        // reference is released after the lock is let go.
        Veltraxon::ISignatureTrack* track = global ? global->getSignatureTrack() : nullptr;
        bool replaced = false;
        {
            FGuard guard(lock);
            if (global && track != signatureTrack)
            {
                if (signatureTrack) signatureTrack->release();
                signatureTrack = track;
                track = nullptr;
                replaced = true;
                // The bars may lie elsewhere in the new track, so the next click is looked up
                // again from the current position.
                locateLocked(global->getPositionSeconds());
            }
        }
        if (track) track->release();
        if (replaced) return;
    }
    PMidiDevice::update(sender, code);
}

bool TMetronome::notify(FMessage& message)
{
    const int32 result = answer(message);
    if (result == kNotMine) return PMidiDevice::notify(message);
    // Any answer but 0 becomes true here, including the -1 that "IsPrecountActive" gives when the
    // precount is off. A caller that needs the difference has to use handleMessage.
    return result != 0;
}

tresult TMetronome::handleMessage(FMessage* message)
{
    if (!message) return 0;
    const int32 result = answer(*message);
    return result == kNotMine ? PMidiDevice::handleMessage(message) : result;
}

int32 TMetronome::answer(FMessage& message)
{
    if (message.isMessage("Activate"))
    {
        // Both conditions guard against a double registration, which would add the listener and
        // the task a second time.
        if (activated.load() && !registered.load())
        {
            registered.store(true);
            registerClick();
        }
        return 1;
    }
    if (message.isMessage("Deactivate"))
    {
        if (activated.load() && registered.load())
        {
            unregisterClick();
            registered.store(false);
        }
        return 1;
    }
    if (message.isMessage("CountIn"))
    {
        countIn();
        return 1;
    }
    if (message.isMessage("CountInStop"))
    {
        // Idle comes first, so that a wake-up that looks at the mode after this no longer starts
        // the transport or punches in.
        mode.store(kIdle);
        if (TGTransport* global = transport()) global->queuePunchOut();
        countInEnd.store(0.0);
        return 1;
    }
    if (message.isMessage("IsPrecountActive"))
    {
        FGuard guard(lock);
        return settings.precount != 0 ? 1 : -1;
    }
    if (message.isMessage("Record with Preroll"))
    {
        int64 state = 0;
        message.getInt("State", state);
        if (state >= 1)
            flags.fetch_or(kPrerollArmed);
        else
            flags.fetch_and(static_cast<uint16>(~kPrerollArmed));
        // 0 counts as answered: the message is not passed to the base class, and notify returns
        // false.
        return 0;
    }
    if (message.isMessage("WillRecord"))
    {
        flags.fetch_or(kWillRecord);
        return 0;
    }
    return kNotMine;
}

// ---------------------------------------------------------------------------
// Registration

void TMetronome::takeSignatureTrack()
{
    // Fetched before the lock is taken, so the transport is not called with it held. The member
    // owns one reference, and the previous track gives up its own as it is replaced.
    TGTransport* global = transport();
    Veltraxon::ISignatureTrack* track = global ? global->getSignatureTrack() : nullptr;
    FGuard guard(lock);
    if (signatureTrack) signatureTrack->release();
    signatureTrack = track;
}

void TMetronome::registerClick()
{
    // Ports and settings come first, since the startLocked call below may send a click at once.
    // Without a transport the method ends after them and nothing wakes the metronome.
    PMidiDevice::activatePorts();
    readClickSettings();
    TGTransport* global = transport();
    if (!global) return;
    const bool playing = global->getRequestedState() == TGTransport::kRequestPlay;
    if (playing)
    {
        FGuard guard(lock);
        // While playing, the clicks need running time but locateLocked works from the project
        // position. With the cursor time at 12.0 s and the position at 4.0 s the offset is 8.0,
        // and startLocked turns a click at 4.5 s into 12.5 s.
        reEntryOffset = global->getCursorTime() - global->getPositionSeconds();
    }
    // The transport's locked operations come before the metronome's lock.
    global->addListener(this);
    TTask* task = global->addTask(this, kTaskWakeup, kTaskInterval, 1, true);
    takeSignatureTrack();
    FGuard guard(lock);
    wakeupHandle = task;
    const double delay = global->getStartLatency();
    lookAhead.store(delay + kLookAheadMargin);
    startDelay.store(delay);
    double position = global->getPositionSeconds();
    recordPosition = position;
    // Joining in mid-play, the search begins one look-ahead further on, so that the first click
    // found can still be sent in time.
    if (playing) position += lookAhead.load();
    locateLocked(position);
    if (playing) startLocked();
}

void TMetronome::unregisterClick()
{
    TTask* task = nullptr;
    {
        FGuard guard(lock);
        stopLocked();
        // The handle is taken out under the lock but the task is removed after it: a wake-up may
        // be waiting for this lock, and removing the task with it held could leave both waiting. A
        // null handle means the transport has gone or the task was removed before.
        task = wakeupHandle;
        wakeupHandle = nullptr;
    }
    if (TGTransport* global = transport())
    {
        if (task) global->removeTask(task);
        global->removeListener(this);
    }
    PMidiDevice::deactivatePorts();
}

// ---------------------------------------------------------------------------
// Following the transport

bool TMetronome::start()
{
    if (getTransportState() == 1) return true;
    FGuard guard(lock);
    startLocked();
    return true;
}

bool TMetronome::stop()
{
    if (getTransportState() == 1) return true;
    FGuard guard(lock);
    stopLocked();
    return true;
}

bool TMetronome::locate(const TTime& position)
{
    if (getTransportState() == 1) return true;
    FGuard guard(lock);
    locateLocked(position.seconds());
    return true;
}

void TMetronome::startLocked()
{
    TGTransport* global = transport();
    if (!global) return;
    lookAhead.store(global->getStartLatency() + kLookAheadMargin);
    // A denominator of 0 means that no bar has been found yet, so the grid is looked up before it
    // is used.
    if (clickBar.denominator == 0) locateLocked(global->getPositionSeconds() + lookAhead.load());
    // The offset is used once. Left in place, it would move the clicks again at the next start.
    clickPosition += reEntryOffset;
    reEntryOffset = 0.0;
    nextClickTime.store(global->runningToClockTime(clickPosition));
    mode.store(kRunning);
    global->wakeClock();
    // The first click is not left to the task. Passing its own time as the present makes it due at
    // once, provided the look-ahead is above 0. The mode must be running by now or wakeup does
    // nothing, and the lock must allow re-entry because wakeup takes it again.
    wakeup(kStartWakeup, nextClickTime.load());
}

void TMetronome::stopLocked()
{
    // A count-in keeps its mode through a stop of the transport; the "CountInStop" message sets it
    // to idle.
    if (mode.load() != kCountingIn) mode.store(kIdle);
    flags.fetch_and(static_cast<uint16>(~kWillRecord));
    countInEnd.store(0.0);
}

void TMetronome::locateLocked(double position)
{
    TGTransport* global = transport();
    // A locate while the transport is not asked to play drops the pre-roll; one during play keeps
    // it.
    if (global && global->getRequestedState() != TGTransport::kRequestPlay)
        flags.fetch_and(static_cast<uint16>(~kPrerollArmed));
    // Both positions begin at the same value and must be set before resync, which adds the way to
    // the next click to each. Running and project time part later, at the first jump or through
    // the re-entry offset.
    clickPosition = position;
    projectClickPosition = position;
    resync(position);
    transformerGeneration = transformer().getChangeCount();
}

bool TMetronome::fillBar(double ticks, BarBeatPosition& bar)
{
    return signatureTrack && signatureTrack->getBarInfo(ticks, bar);
}

// Moves the click to the first grid point at or after the position, counted from the start of the
// bar. In 4/4 at beat 2, tick 100, the offset is 2 * 480 + 100 = 1060; with a step of 480 it is
// rounded up to 1440, the fourth beat. A position right on a step stays there. Without a bar the
// positions remain as they are.
void TMetronome::resync(double position)
{
    TGTransport* global = transport();
    // Without a transport 960 ticks a second are assumed, which is 120 quarters a minute at 480
    // ticks each.
    musicalClickPosition = global ? global->secondsToPpq(position) : position * 960.0;
    recordPosition = position;
    BarBeatPosition bar;
    if (!fillBar(musicalClickPosition, bar)) return;
    const int32 beatTicks = countStep(bar.denominator);
    const int64 offset = static_cast<int64>(static_cast<double>(beatTicks) * bar.beat + bar.tick);
    int32 step = settings.useCountBase ? countBaseTicks : beatTicks;
    if (step <= 0) step = beatTicks;
    const int64 next = static_cast<int64>(std::ceil(static_cast<double>(offset) / step)) * step;
    musicalClickPosition = static_cast<double>(bar.barStart + next);
    fillBar(musicalClickPosition, clickBar);
    // From here on barStart holds the click's own tick and not the start of its bar; barEnd still
    // belongs to the bar.
    clickBar.barStart = static_cast<int64>(musicalClickPosition);
    const double seconds = global ? global->ppqToSeconds(musicalClickPosition) : musicalClickPosition / 960.0;
    const double delta = seconds - position;
    clickPosition += delta;
    projectClickPosition += delta;
}

int32 TMetronome::countStep(int16 denominator) const
{
    // A denominator beyond 1920 would make a beat of no ticks.
    if (denominator <= 0 || denominator > 1920) return 480;
    // 1920 ticks make a whole note: 4 gives 480, 8 gives 240. The fallback above is a quarter, so
    // the result is at least 1 and can be divided by.
    return 1920 / denominator;
}

// ---------------------------------------------------------------------------
// The wake-up

void TMetronome::wakeup(int32 /*message*/, double now)
{
    if (getTransportState() == 1 || !registered.load()) return;
    FGuard guard(lock);
    TGTransport* global = transport();
    if (!global) return;
    const int32 current = mode.load();
    if (current == kCountingIn)
    {
        const double end = countInEnd.load();
        // The transport needs its start latency, so it is told that much early to run from the
        // record position at the end of the count-in. This test comes before the click test, so no
        // count-in click is sent once the start is due.
        if (now > end - startDelay.load())
        {
            flags.fetch_or(kWillRecord);
            global->startAt(end, TTime(TTimeDomain::secondsDomain, recordPosition));
            if (CountInEndHook hook = gMetronomeCountInEnd.load()) hook();
            global->queuePunchIn();
            mode.store(kCountInFinished);
        }
        else if (now > nextClickTime.load() - lookAhead.load() &&
                 std::fabs(nextClickTime.load() - end) >= 0.01)
        {
            // The step that falls on the end is left to the running grid. At 120 quarters a
            // minute, one bar of 4/4 clicks at 0, 0.5, 1.0 and 1.5 s; the next would be at 2.0 s,
            // the end itself, and the 0.01 s tolerance holds it back despite rounding.
            countInClick();
        }
        return;
    }
    // With a look-ahead of 0.15 s, a click at 10.0 s is sent by the first wake-up after 9.85 s.
    // Each wake-up sends at most one.
    if (current == kRunning && now > nextClickTime.load() - lookAhead.load()) runningClick(now);
}

bool TMetronome::isAsleep()
{
    const int32 current = mode.load();
    // Idle and a finished count-in have no click to wait for. Whoever sets one of the other two
    // modes also calls wakeClock.
    return current != kCountingIn && current != kRunning;
}

// Brings the recording flags up to date for the stretch from the current position to the next
// click, then decides whether that click sounds. The flags have to come first because both halves
// of the decision read them. The transport must exist and the lock be held.
bool TMetronome::decideClick()
{
    TGTransport* global = transport();
    const bool recording = global->isRecording();
    const double a = global->getPositionSeconds();
    const double b = global->ppqToSeconds(musicalClickPosition);
    uint16 state = flags.load();
    if (state & kWillRecord)
    {
        if (recording) state &= static_cast<uint16>(~kWillRecord);
    }
    else if (!recording && (global->isPunchInEnabled() || (state & kPrerollArmed)))
    {
        // With a pre-roll the punch-in time is where recording starts.
        const double start = global->getPunchInTime().seconds();
        // A punch-in exactly on the next click counts, so that click is already treated as a
        // recording click; one exactly at the current position does not.
        if (within(start, a, b)) state |= kWillRecord;
    }
    // Once set, the flag lasts until recording has ended, so the clicks before the punch-out that
    // lead into the post-roll follow the playback switch.
    if ((state & kPunchOutPending) && !recording) state &= static_cast<uint16>(~kPunchOutPending);
    if (recording && global->isPunchOutEnabled() && switches.usePostRoll.load() &&
        switches.postRoll.load() > 0.0 && within(global->getPunchOutTime().seconds(), a, b))
        state |= kPunchOutPending;
    if ((state & kPrerollArmed) && recording) state &= static_cast<uint16>(~kPrerollArmed);
    flags.store(state);

    const bool willRecord = (state & kWillRecord) != 0;
    const bool punchOutPending = (state & kPunchOutPending) != 0;
    const bool preroll = (state & kPrerollArmed) != 0;
    // Pre-roll with the precount on sounds whatever the metronome, playback and recording switches
    // say, until the recording is near.
    if (preroll && !recording && !willRecord && switches.precountOn.load()) return true;
    if (switches.metronomeOn.load())
    {
        // The playback switch covers plain playback and a recording about to punch out into the
        // post-roll; the line below covers recording and the click that leads into it.
        if (settings.inPlay && ((!recording && !willRecord) || (recording && punchOutPending))) return true;
        if (settings.inRecord && ((recording && !punchOutPending) || (!recording && willRecord))) return true;
        return false;
    }
    // With the metronome off, a pre-roll clicks up to the punch-in. For a punch-in at 10.0 s and a
    // look-ahead of 0.15 s, position 9.85 gives 0 and clicks, while 9.9 gives 0.05 and is silent.
    if (preroll) return a + lookAhead.load() - global->getPunchInTime().seconds() < 0.02;
    return false;
}

void TMetronome::runningClick(double now)
{
    TGTransport* global = transport();
    const bool sounds = decideClick();
    const bool high = clickBar.beat == 0 && std::fabs(clickBar.tick) < 0.001;
    if (sounds) emitClick(clickPosition, high, false);

    const double projectTime = transformer().toProjectTime(clickPosition, TTimeDomain::secondsDomain);
    const double ticks = global->secondsToPpq(projectTime);
    int32 step = settings.useCountBase ? countBaseTicks : countStep(clickBar.denominator);
    if (step <= 0) step = countStep(clickBar.denominator);
    double next = ticks + step;
    // A count base that does not divide the bar starts again at the next bar.
    const auto barEnd = static_cast<double>(clickBar.barEnd);
    // A 7/8 bar has 1680 ticks. Counted in quarters it clicks at 0, 480, 960 and 1440; the next
    // step would reach 1920 and is cut to 1680. The half tick keeps a click that rounding put just
    // before the bar end from choosing that same end again.
    if (clickBar.denominator != 0 && barEnd > ticks + 0.5 && next > barEnd) next = barEnd;
    const double nextSeconds = global->ppqToSeconds(next);
    musicalClickPosition = next;
    fillBar(next, clickBar);
    clickBar.barStart = static_cast<int64>(next);
    const double from = clickPosition;
    // Running time advances by the step's length in project time, so tempo changes within the step
    // are included.
    clickPosition += nextSeconds - projectTime;

    TProjectSlices slices(0, 4);
    if (transformer().getSlices(from, clickPosition, TTimeDomain::secondsDomain, slices))
    {
        // The grid starts again where the project time jumped to (the cycle
        // start), so that no click between the jump and the step's end is
        // lost. A jump right at the click just sent was taken already.
        bool jumped = false;
        double jumpRunning = 0.0, jumpProject = 0.0;
        for (int32 i = 0; i < slices.count(); ++i)
        {
            const TProjectSlice& slice = *slices.at(i);
            // Offset plus project time is running time: a slice that starts at 2.0 s in the
            // project with an offset of 8.0 begins at 10.0 s running.
            const double at = slice.projectStart + slice.offset;
            if (TEternalToProjectTransformer::isSliceJump(slice, projectClickPosition) && at > from + 1e-9)
            {
                jumped = true;
                jumpRunning = at;
                jumpProject = slice.projectStart;
            }
            projectClickPosition = slice.projectEnd;
        }
        if (jumped)
        {
            clickPosition = jumpRunning;
            projectClickPosition = jumpProject;
            resync(projectClickPosition);
        }
    }
    if (transformer().hasChanged(transformerGeneration))
    {
        // The map from running to project time was changed since the last locate, so the click
        // computed above may no longer fit. Both positions are taken afresh from the present
        // moment and moved to the next grid point.
        clickPosition = global->clockToRunningTime(now);
        projectClickPosition = transformer().toProjectTime(clickPosition, TTimeDomain::secondsDomain);
        resync(projectClickPosition);
    }
    nextClickTime.store(global->runningToClockTime(clickPosition));
}

void TMetronome::emitClick(double time, bool high, bool countInClick)
{
    TGTransport* global = transport();
    if (settings.midiClick && output)
    {
        // A count-in hands over clock time, a running click hands over running time. MIDI needs
        // the clock and audio needs a sample position in running time, so each branch converts the
        // one case that does not fit.
        const double stamp = countInClick ? time : global->runningToClockTime(time);
        const int32 note = high ? settings.highNote : settings.lowNote;
        const int32 velocity = high ? settings.highVelocity : settings.lowVelocity;
        auto* event = new PMidiEvent(static_cast<uint8>(0x90 | settings.channel),
                                     static_cast<uint8>(note & 0x7F), static_cast<uint8>(velocity & 0x7F));
        event->setTime(stamp);
        event->setFlags(PMidiEvent::kImmediate);
        event->setEnd(stamp + kNoteLength);
        output->send(event);
        event->releaseRef();
    }
    if (settings.audioClick)
    {
        if (QebAudioClick* click = QebAudioClick::getInstance())
        {
            const double transportTime = countInClick ? global->clockToRunningTime(time) : time;
            // 2.0 s at 48000 samples a second gives position 96000.
            const auto position = static_cast<int64>(transportTime * global->getSampleRate());
            if (countInClick)
                click->queueCountInClick(high, position);
            else
                click->queuePlayClick(high, position);
        }
    }
}

// ---------------------------------------------------------------------------
// Count-in

void TMetronome::countIn()
{
    TGTransport* global = transport();
    if (!global) return;
    if (!switches.precountOn.load())
    {
        double position = 0.0;
        {
            FGuard guard(lock);
            position = recordPosition;
        }
        // Raised across the start and the punch-in, so that a click decided in between follows the
        // recording switch although recording is not yet reported.
        flags.fetch_or(kWillRecord);
        global->startAt(global->getPlayPosition() + global->getStartLatency(),
                        TTime(TTimeDomain::secondsDomain, position));
        global->queuePunchIn();
        flags.fetch_and(static_cast<uint16>(~kWillRecord));
        mode.store(kCountInFinished);
        return;
    }
    takeSignatureTrack();
    Veltraxon::ITempoTrack* tempoTrack = global->getTempoTrack();
    FGuard guard(lock);
    const double delay = global->getStartLatency();
    lookAhead.store(delay + kLookAheadMargin);
    startDelay.store(delay);

    BarBeatPosition bar;
    fillBar(global->secondsToPpq(recordPosition), bar);
    bar.bar -= settings.precountBars;
    // The count-in runs on the clock while the transport stands. Beginning one look-ahead from now
    // leaves time to send its first click.
    countInStart = global->getPlayPosition() + lookAhead.load();
    if (settings.useSignatureOption == 1 && signatureTrack)
    {
        // Follows the signature track: for a recording at the start of bar 5 with two precount
        // bars, bar 3 is looked up. If it starts at 4.0 s and recording at 8.0 s, the count-in
        // lasts 4.0 s.
        const double ticks = signatureTrack->barToPpq(bar.bar, bar.beat, bar.tick);
        countInBar = BarBeatPosition();
        fillBar(ticks, countInBar);
        countInBarStart = global->ppqToSeconds(static_cast<double>(countInBar.barStart));
        countInEnd.store(countInStart + (recordPosition - countInBarStart));
    }
    else
    {
        countInBar = bar;
        if (settings.useSignatureOption == 2)
        {
            countInBar.numerator = static_cast<int16>(settings.signatureNumerator);
            countInBar.denominator = static_cast<int16>(settings.signatureDenominator);
        }
        double tempo = tempoTrack ? tempoTrack->getTempoAtTime(recordPosition) : 120.0;
        // A tempo of 0 would make the count-in endless.
        if (!(tempo > 0.0)) tempo = 120.0;
        const int32 beatTicks = countStep(countInBar.denominator);
        // At 120 quarters a minute a quarter lasts 0.5 s and an eighth 0.25 s. Two bars of 4/4
        // thus take 4 * 2 * 0.5 = 4.0 s, one bar of 6/8 takes 1.5 s. The count base changes the
        // distance between clicks but not this duration.
        const double beatSeconds = (beatTicks / 480.0) / tempo * 60.0;
        countInInterval = settings.useCountBase ? (countBaseTicks / 480.0) / tempo * 60.0 : beatSeconds;
        const double duration = countInBar.numerator * settings.precountBars * beatSeconds;
        countInBarStart = recordPosition - duration;
        countInEnd.store(countInStart + duration);
    }
    if (tempoTrack) tempoTrack->release();
    countInOrigin = countInStart;
    QebProcessTimer::instance().setSamplePosition(
        static_cast<int64>((countInBarStart - lookAhead.load()) * global->getSampleRate()));
    nextClickTime.store(countInStart);
    // Sends the first click straight away and sets the time of the second, so the first wake-up in
    // count-in mode finds a click still to come.
    countInClick();
    mode.store(kCountingIn);
    // The count-in clicks while the transport stands: its clock must not rest.
    global->wakeClock();
}

void TMetronome::countInClick()
{
    TGTransport* global = transport();
    const double time = nextClickTime.load();
    const bool high = countInBar.beat == 0 && countInBar.tick < 1e-9;
    emitClick(time, high, true);
    int32 step = settings.useCountBase ? countBaseTicks : countStep(countInBar.denominator);
    if (step <= 0) step = countStep(countInBar.denominator);
    if (settings.useSignatureOption == 1 && signatureTrack)
    {
        // The next step is looked up in the signature track each time, so tempo and signature
        // changes within the counted bars are followed. The difference of the two starts carries
        // it to the clock: with the count-in at 20.0 s and its bar at 4.0 s, a step at 4.5 s
        // sounds at 20.5 s.
        const double next =
            std::trunc(signatureTrack->barToPpq(countInBar.bar, countInBar.beat, countInBar.tick)) + step;
        fillBar(next, countInBar);
        nextClickTime.store(global->ppqToSeconds(next) + countInStart - countInBarStart);
        return;
    }
    // A count-in interval that does not advance would click without end.
    if (!(countInInterval > 0.0))
    {
        // A next click on the end itself is within the tolerance in wakeup, so nothing more sounds
        // and the start of the recording remains.
        nextClickTime.store(countInEnd.load());
        return;
    }
    nextClickTime.store(time + countInInterval);
    // Here the tick alone counts through the bar and the beat stays unchanged. In 4/4 from beat 0
    // it runs 0, 480, 960, 1440; at 1920 it equals the bar length and returns to 0, which makes
    // the next click a high one.
    countInBar.tick += step;
    const double barLength =
        countInBar.denominator != 0 ? countInBar.numerator * countStep(countInBar.denominator) : 1920.0;
    if (std::fabs(countInBar.tick - barLength) < 1e-9) countInBar.tick = 0.0;
}

bool TMetronome::isCountingIn(double& barStart, double& origin, double& recordStart)
{
    {
        // The three positions are filled in even when the answer is false. They are read under one
        // lock so that they belong to the same count-in.
        FGuard guard(lock);
        barStart = countInBarStart;
        origin = countInOrigin;
        recordStart = recordPosition;
    }
    if (!switches.precountOn.load()) return false;
    TGTransport* global = transport();
    const double now = global ? global->getPlayPosition() : 0.0;
    return countInEnd.load() > now || mode.load() == kCountingIn;
}
