/*
 * Keeps the engine's rate, driver choice, settings and hardware state in step with the mixer
 * device, process root, recorder and global transport. Activation adopts the driver's current
 * rate, reads the stored settings, then registers with the transport and starts the recorder's
 * threads; deactivation undoes these links. Later events enter through notify, which routes each
 * message to a handler here, to the mixer device or to the base class, and the idle message also
 * drives the disk check. Rate requests and driver rate notices both end in setSampleRate, where
 * the driver's answer overrides the requested values. Most collaborators are looked up at each use
 * and may be missing, so their pointers are tested first.
 */
#include "audio/deck/qebdeck.h"

#include "audio/buses/qeboprecorder.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/files/audiofileaccessstream.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/preload/qebpreloadthread.h"
#include "base/files/fnpath.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "model/devices/studio/pstudio.h"
#include "model/root/mproject.h"
#include "platform/threads/spinwait.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <atomic>
#include <cmath>

using Veltraxon::String;

CM_IMPLEMENT_CLASS(QebDeck, PAudioDevice, 1);

// The ids that queryInterface matches against; callers find the interfaces by these exact digits,
// so they must not change.
QUIVRA_DEFINE_IID(Veltraxon::IAudioDevice, "3D71C2A94E8B4F06A1D5C7E2B9F04A11");
QUIVRA_DEFINE_IID(Veltraxon::IAudioDeviceManager, "6A2F9E14C3B74D58B0E7A1C4D2F95B22");

namespace
{

std::atomic<QebDeck*> gDeck{nullptr};
// 0: ask the machine.
std::atomic<int32> gProcessorCountForTesting{0};

QEBMixerDevice* mixer()
{
    return QEBMixerDevice::getInstance();
}

// Every audio channel (mixer kind 1) of the mixer device, in order.
template <typename Visit>
void forEachAudioChannel(Visit visit)
{
    // The lookup happens on each call, so without a mixer device the visitor simply never runs.
    QEBMixerDevice* device = mixer();
    if (!device) return;
    // The count is read once and channels are fetched by index, so a visitor must not add or
    // remove channels while the loop runs.
    const int32 count = device->countChannelsOfKind(1);
    // Empty slots are skipped, and the class check is what makes the static cast valid: the kind
    // number alone does not prove the type.
    for (int32 i = 0; i < count; ++i)
        if (QEBChannel* channel = device->channelOfKind(1, i))
            if (channel->isA("QEBAudioChannel")) visit(static_cast<QEBAudioChannel*>(channel));
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

QebDeck::QebDeck()
    : PAudioDevice(kDeviceName, kDeviceTitle), timeConverter(TTimeDomain::kSamples, 44100.0, 0.0)
{
    // The recorder gets this deck as its argument and is then published globally; the destructor
    // undoes both.
    recorder = new QEBRecorder(this);
    QEBRecorder::setInstance(recorder);
    if (TGTransport* transport = TGTransport::getGlobal())
    {
        // The old clock is acquired before the new one goes in, so that it stays alive until
        // restoreTransportClock puts it back and drops the reference.
        replacedClock = transport->acquireRefClock();
        clockTransport = transport;
        transport->setRefClock(&QebProcessTimer::instance());
    }
}

// The clock fields, the recorder, the take-name provider and clockRanBeforeRelease keep their
// defaults. A copy therefore has no clock to give back, and destroying it leaves the transport
// alone. The flag word is atomic and cannot be copied directly, hence the load.
QebDeck::QebDeck(const QebDeck& other)
    : PAudioDevice(other), ITransport(other), Veltraxon::IProjectNotification(), Veltraxon::IAudioDevice(),
      IQebRecorderCallback(), Veltraxon::IAudioDeviceManager(), sampleRate(other.sampleRate),
      rateFactor(other.rateFactor), recordSampleWidth(other.recordSampleWidth),
      recordFileFormat(other.recordFileFormat), recordFolder(other.recordFolder), busy(other.busy),
      preRecordTime(other.preRecordTime), scrubResponse(other.scrubResponse), scrubVolume(other.scrubVolume),
      cpuSavingScrub(other.cpuSavingScrub), locatedPosition(other.locatedPosition),
      exclusiveCount(other.exclusiveCount), timeConverter(other.timeConverter),
      recordShift(other.recordShift), autoMonitoringMode(other.autoMonitoringMode),
      remainingRecordTime(other.remainingRecordTime), lastDiskCheck(other.lastDiskCheck),
      flags(other.flags.load())
{
    // Both decks point at the same folder object, and each destructor releases it once, so the
    // copy needs its own reference.
    if (recordFolder) recordFolder->retain();
}

QebDeck::~QebDeck()
{
    if (recorder)
    {
        // A deck let go without deactivation leaves the preload thread
        // running, and its passes read the program's recorder: it goes only
        // while no pass runs.
        QEBPreloadThread::PauseGuard preloadPause;
        // The global recorder is cleared only if it is still this deck's, so one installed since
        // stays in place.
        if (QEBRecorder::instance() == recorder) QEBRecorder::setInstance(nullptr);
        recorder->release();
        recorder = nullptr;
    }
    if (recordFolder) recordFolder->release();
    recordFolder = nullptr;
    // This needs clockTransport and replacedClock as the constructor left them; for a copied deck
    // both are null and nothing happens.
    restoreTransportClock();
    if (FDependencies* registry = FDependencies::instance())
    {
        // Both calls come before the memory goes, so that the registry neither notifies this deck
        // nor runs a deferred change for it afterwards.
        registry->removeDependent(this, nullptr);
        registry->cancelDeferred(this);
    }
    // The channels no longer ask a deck that is gone.
    if (&IQebTakeNameProvider::current() == this) IQebTakeNameProvider::install(nullptr);
    // The exchange clears the global pointer only while it still names this deck. It needs a local
    // variable because on failure it writes the pointer it found into its first argument.
    QebDeck* self = this;
    gDeck.compare_exchange_strong(self, nullptr);
}

void QebDeck::restoreTransportClock()
{
    // Only the transport we re-pointed, and only while it still runs on our
    // clock: whoever set another one since keeps it.
    TGTransport* transport = TGTransport::getGlobal();
    // The null test comes first because clockTransport is also null when no clock was replaced,
    // and two nulls would otherwise compare equal.
    if (transport && transport == clockTransport)
    {
        Veltraxon::IRefClock* current = transport->acquireRefClock();
        if (current == static_cast<Veltraxon::IRefClock*>(&QebProcessTimer::instance()))
            transport->setRefClock(replacedClock);
        // acquireRefClock handed out a reference, which is dropped here whether or not the clock
        // was swapped.
        if (current) current->release();
    }
    // The constructor's reference is dropped even when the clock was not put back. Nulling both
    // fields makes a second call harmless.
    if (replacedClock) replacedClock->release();
    replacedClock = nullptr;
    clockTransport = nullptr;
}

QebDeck* QebDeck::instance()
{
    // The acquire pairs with the release in setInstance: a thread that sees the pointer also sees
    // everything written to the deck before it was published.
    return gDeck.load(std::memory_order_acquire);
}

void QebDeck::setInstance(QebDeck* deck)
{
    gDeck.store(deck, std::memory_order_release);
}

tresult QebDeck::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    // Each branch casts to the requested interface before storing into the untyped pointer,
    // because with several base classes each interface may sit at a different address in the
    // object. The reference added here belongs to the caller.
    if (Veltraxon::iidEqual(iid, Veltraxon::IAudioDevice::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IAudioDevice*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(iid, Veltraxon::IAudioDeviceManager::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IAudioDeviceManager*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(iid, Veltraxon::IProjectNotification::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IProjectNotification*>(this);
        return Veltraxon::kResultOk;
    }
    return PAudioDevice::queryInterface(iid, obj);
}

UValue* QebDeck::getParameterByTag(int32 tag)
{
    QEBMixerDevice* device = mixer();
    return device ? device->getParameterByTag(tag) : nullptr;
}

// ---------------------------------------------------------------------------
// Activation

bool QebDeck::activatePorts()
{
    // From here on idle messages can reach notify.
    UController::instance().addIdleClient(this);
    if (PDroskManager* manager = PDroskManager::instance())
    {
        // The driver's own values are passed in, so setSampleRate finds nothing to request from
        // the driver and only brings the deck, time converter and transport into line. This
        // precedes setListener and the settings.
        setSampleRate(manager->getSampleRate(), manager->getRateFactor());
        manager->setListener(this);
    }
    restoreSettings();
    TGTransport* transport = TGTransport::getGlobal();
    if (transport) transport->addListener(this);
    // The mixer's inputs and outputs are updated after the rate and settings are in place and
    // before processing is asked to resume.
    if (QEBMixerDevice* device = mixer()) device->updateIO(false);
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->resumeLater();
    if (transport) transport->resync();
    if (recorder) recorder->startThreads();
    MProject::instance()->addNotification(this);
    return true;
}

bool QebDeck::deactivatePorts()
{
    UController::instance().removeIdleClient(this);
    // The recorder's threads stop before the channels' record files are closed further down.
    if (recorder) recorder->stopThreads();
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->activate();
    if (TGTransport* transport = TGTransport::getGlobal()) transport->removeListener(this);
    forEachAudioChannel([](QEBAudioChannel* channel) { channel->closeRecordFile(false); });
    MProject::instance()->removeNotification(this);
    if (PDroskManager* manager = PDroskManager::instance()) manager->setListener(nullptr);
    return true;
}

void QebDeck::suspendProcessing()
{
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->suspend();
}

void QebDeck::resumeProcessing()
{
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->resumeLater();
}

// ---------------------------------------------------------------------------
// Settings

FDefaults* QebDeck::getSettingsGroup(bool create)
{
    FDefaultPool* pool = FDefaultPool::instance();
    // Null without a default pool, so callers must test the result.
    return pool ? pool->getDefaults(kSettingsGroup, 0, create) : nullptr;
}

bool QebDeck::hasSeveralProcessors()
{
    int32 count = gProcessorCountForTesting.load();
    // A test value of zero or less falls back to the machine's own count, which is also how a test
    // switches the pretence off again.
    if (count <= 0) count = Platform::usableProcessorCount();
    return count > 1;
}

void QebDeck::setProcessorCountForTesting(int32 count)
{
    gProcessorCountForTesting.store(count);
}

void QebDeck::restoreSettings()
{
    // A missing group is made empty, so that every key takes its default.
    FDefaults* group = getSettingsGroup(true);
    int32 value = 0;
    auto read = [group, &value](const char8* key, int32 fallback)
    {
        // All reads share one variable, so it is reset to the fallback first; otherwise a key that
        // is not found could return the previous key's value.
        value = fallback;
        if (group) group->getInt(key, value);
        return value;
    };
    recordShift = read(kRecordShiftKey, 0);
    setFlag(kLatencyCompensation, read(kLatencyCompensationKey, 1) != 0);
    setFlag(kReleaseHardware, read(kReleaseHardwareKey, 0) != 0);
    // Stored in milliseconds, kept in seconds: 1500 becomes 1.5.
    setPreRecordTime(read(kPreRecordKey, 0) / 1000.0);
    // Boost has no fallback value. A stored key goes through setAudioBoost, which itself ends in
    // updatePriorities; without one, the flag and the driver manager stay as they are and only the
    // priorities are refreshed. Either way the refresh happens once.
    if (group && group->getInt(kAudioBoostKey, value))
        setAudioBoost(value != 0);
    else
        updatePriorities();
    if (recorder) recorder->setPreloadTime(read(kPreloadSecondsKey, kDefaultPreloadSeconds));
    QebProcessRoot* root = QebProcessRoot::instance();
    // With a single processor the key is neither read here nor written by storeDeviceSettings, so
    // a stored choice survives.
    if (root && hasSeveralProcessors()) root->setMultiprocessing(read(kMultiProcessingKey, 1) != 0);
}

void QebDeck::storeDeviceSettings()
{
    FDefaults* group = getSettingsGroup(true);
    if (!group) return;
    group->setInt(kRecordShiftKey, recordShift);
    group->setInt(kLatencyCompensationKey, hasFlag(kLatencyCompensation) ? 1 : 0);
    group->setInt(kReleaseHardwareKey, hasFlag(kReleaseHardware) ? 1 : 0);
    // Adding 0.5 before the truncating cast rounds to the nearest millisecond: 0.25 s gives 250.5
    // and is stored as 250.
    group->setInt(kPreRecordKey, static_cast<int32>(1000.0 * preRecordTime + 0.5));
    group->setInt(kAudioBoostKey, hasFlag(kAudioBoost) ? 1 : 0);
    // Whole seconds only, so a preload time of 2.6 is stored as 3 and comes back as 3.
    if (recorder) group->setInt(kPreloadSecondsKey, static_cast<int32>(recorder->getPreloadTime() + 0.5));
    QebProcessRoot* root = QebProcessRoot::instance();
    if (root && hasSeveralProcessors()) group->setInt(kMultiProcessingKey, root->isMultiprocessing() ? 1 : 0);
}

void QebDeck::setPreRecordTime(double seconds)
{
    // An unchanged time returns early, which spares the engine a suspend and resume.
    if (seconds == preRecordTime) return;
    // Stored before the mixer test, so the value holds even when there are no rings to resize yet.
    preRecordTime = seconds;
    QEBMixerDevice* device = mixer();
    if (!device) return;
    QebProcessRoot* root = QebProcessRoot::instance();
    // Processing stays suspended while the rings change size; every path after this point reaches
    // resumeLater.
    if (root) root->suspend();
    const int32 count = device->countChannelsOfKind(7);
    for (int32 i = 0; i < count; ++i)
        if (QEBChannel* channel = device->channelOfKind(7, i))
            if (QebOpBus* bus = channel->getOutputBus(); bus && bus->isA("QebOpRecorder"))
                static_cast<QebOpRecorder*>(bus)->resizeRing();
    if (root) root->resumeLater();
}

void QebDeck::setAudioBoost(bool on)
{
    // The flag is what storeDeviceSettings saves, so it is set even when there is no driver
    // manager to pass the boost to.
    setFlag(kAudioBoost, on);
    if (PDroskManager* manager = PDroskManager::instance()) manager->setBoost(on);
    updatePriorities();
}

void QebDeck::updatePriorities()
{
    if (PStudio* studio = PStudio::instance())
    {
        FMessage message(kUpdatePriority);
        // The level sent is 1 whether boost is on or off.
        message.setInt(kLevelAttribute, 1);
        studio->broadcastMessage(message);
    }
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->updateWorkerPriority();
}

// ---------------------------------------------------------------------------
// Recording and the busy state

bool QebDeck::isRecording()
{
    // A deck without a recorder, such as a copy, answers false.
    return recorder && recorder->isRecording();
}

bool QebDeck::recordEnableGroup(bool begin)
{
    return recorder && recorder->recordEnableGroup(begin);
}

int32 QebDeck::setBusy(int32 value)
{
    // Busy is claimed by a nonzero value and freed by zero. With busy at 1, a call with 3 answers
    // 2 and leaves the 1 in place, and so does a second call with 1; a call with 0 always
    // succeeds.
    if (busy != 0 && value != 0) return 2;
    busy = value;
    return 0;
}

int64 QebDeck::toSamples(const TTime& time) const
{
    // The converter's domain is samples at the effective rate, so it must follow every rate
    // change. A position of 10.6 samples becomes 11.1 and is cut to 11.
    return static_cast<int64>(time.convertTo(timeConverter.domain) + 0.5);
}

// ---------------------------------------------------------------------------
// Sample rate

bool QebDeck::isRateSupported(double rate)
{
    // Without a driver manager no rate counts as supported, although setSampleRate then takes any
    // positive rate as given.
    PDroskManager* manager = PDroskManager::instance();
    return manager && manager->isSampleRateSupported(rate);
}

bool QebDeck::setSampleRate(double rate, double factor)
{
    // Written as a negation so that NaN is refused along with zero and negative rates.
    if (!(rate > 0.0)) return false;
    const double oldRate = sampleRate;
    // Both old values are taken before any field changes, because getEffectiveRate computes from
    // the fields overwritten below.
    const double oldEffective = getEffectiveRate();
    bool taken = true;
    PDroskManager* manager = PDroskManager::instance();
    if (manager)
    {
        const double driverRate = manager->getSampleRate();
        const double driverFactor = manager->getRateFactor();
        if (driverRate != rate || driverFactor != factor)
        {
            taken = manager->setSampleRate(rate, factor);
            // If the pair is refused, the factor alone is tried at the driver's present rate. With
            // the driver at 44100 and factor 1.0, a refused request for 96000 with 1.001 is
            // retried as 44100 with 1.001; if that succeeds the answer is true although the rate
            // stayed at 44100.
            if (!taken && factor != driverFactor) taken = manager->setSampleRate(driverRate, factor);
        }
        // The values in force are the driver's.
        rate = manager->getSampleRate();
        factor = manager->getRateFactor();
        // A driver that reports no usable rate leaves the deck at its previous one.
        if (!(rate > 0.0)) rate = oldRate;
    }
    const double effective = rate * factor;
    // The effective rate is rate times factor, for example 48000 x 1.001 = 48048. Converter and
    // transport are updated on every accepted call, even when nothing differs, which is what
    // activation relies on.
    timeConverter.setDomain(TTimeDomain(TTimeDomain::kSamples, effective));
    TGTransport* transport = TGTransport::getGlobal();
    if (transport)
    {
        transport->setSampleRate(effective);
        transport->setPullFactor(factor);
    }
    rateFactor = factor;
    // Only the plain rate matters to this step: a change of factor alone renews no record files
    // and sends no change notice.
    if (rate != oldRate)
    {
        sampleRate = rate;
        renewRecordFiles();
        // Makes the next idle pass check the disk without waiting for the interval.
        setFlag(kDiskCheckDue, true);
        changed(kSampleRateChanged);
    }
    // Here the product counts, so a new factor at the same rate also resizes the time buffers,
    // updates the mixer's inputs and outputs and resyncs the transport.
    if (effective != oldEffective)
    {
        if (recorder) recorder->sizeTimeBuffers();
        if (QEBMixerDevice* device = mixer()) device->updateIO(true);
        if (transport) transport->resync();
    }
    return taken;
}

void QebDeck::driverRateChanged()
{
    PDroskManager* manager = PDroskManager::instance();
    if (!manager) return;
    const double rate = manager->getSampleRate();
    const double factor = manager->getRateFactor();
    // Stops here when deck and driver already agree, as after a change this deck made itself, so
    // the application gets no notice for it.
    if (rate == sampleRate && factor == rateFactor) return;
    setSampleRate(rate, factor);
    if (CmObject* application = UController::instance().getApplication())
    {
        FMessage notice(kRateChangedNotice);
        // The notice carries the plain rate without the factor, read after setSampleRate has
        // settled it.
        notice.setFloat(kRateAttribute, sampleRate);
        application->notify(notice);
    }
}

// ---------------------------------------------------------------------------
// Driver choice

int32 QebDeck::selectDriver(const char16* name, bool showErrors)
{
    PDroskManager* manager = PDroskManager::instance();
    // Choosing the driver already in use answers 0 without stopping the transport. A null name
    // skips this shortcut and goes on to changeDriver.
    if (manager && name)
        if (PDroskDevice* current = manager->getCurrentDevice();
            current && manager->getDeviceByName(name) == current)
            return 0;
    return changeDriver(name, showErrors) ? 0 : 1;
}

bool QebDeck::changeDriver(const char16* name, bool showErrors)
{
    TGTransport* transport = TGTransport::getGlobal();
    // The punch-out needs the current transport position, so it comes before the stop.
    if (recorder && recorder->isRecording() && transport) recorder->punchOut(transport->getPositionSeconds());
    // Must be read before the stop below, or the transport would never be restarted.
    const bool wasRunning = transport && transport->getRunPhase() == TGTransport::kRunning;
    if (transport) transport->stop();
    QebProcessTimer::instance().reset();
    PDroskManager* manager = PDroskManager::instance();
    String errorText;
    PDroskDevice* device = manager ? manager->openDevice(name, true, &errorText) : nullptr;
    // Done whether or not the device opened.
    if (QEBMixerDevice* mixerDevice = mixer()) mixerDevice->updateDirectMonitoring();
    if (device)
    {
        if (CmObject* application = UController::instance().getApplication())
        {
            FMessage notice(kNewDriverNotice);
            application->notify(notice);
        }
        if (transport)
        {
            transport->resync();
            if (wasRunning) transport->start();
        }
        return true;
    }
    // After a failure the transport is resynced but stays stopped, even if it was running before.
    if (transport) transport->resync();
    if (showErrors)
    {
        // The driver's own error text wins over the general one. With neither an error text nor a
        // name, no alert appears and only the return value tells of the failure.
        if (!errorText.isEmpty())
            UAlert::showMessage(errorText.text16());
        else if (name && *name)
        {
            String text;
            text.printf(UTranslator::global()->translate(kDriverFailedText), name);
            UAlert::showMessage(text.text16());
        }
    }
    return false;
}

tresult QebDeck::openControlPanel()
{
    // The driver component offers no settings panel of its own.
    return Veltraxon::kResultFalse;
}

int32 QebDeck::getClockSource()
{
    PDroskManager* manager = PDroskManager::instance();
    PDroskDevice* device = manager ? manager->getDeviceAt(0) : nullptr;
    Veltraxon::Drosk::IDevice* driver = device ? device->getDriverDevice() : nullptr;
    // -1 means that no driver device could be reached.
    return driver ? driver->getClockSource() : -1;
}

tresult QebDeck::getLatencies(int64& outputLatency, int64& inputLatency)
{
    // Cleared first, so that both outputs are defined when there is no driver to ask.
    outputLatency = inputLatency = 0;
    PDroskManager* manager = PDroskManager::instance();
    PDroskDevice* device = manager ? manager->getDeviceAt(0) : nullptr;
    Veltraxon::Drosk::IDevice* driver = device ? device->getDriverDevice() : nullptr;
    return driver ? driver->getLatencies(outputLatency, inputLatency) : Veltraxon::kResultFalse;
}

// ---------------------------------------------------------------------------
// External sync and the hardware

void QebDeck::activateSync()
{
    double start = 0.0;
    if (TransportDevice* transportDevice = TransportDevice::getInstance())
        start = transportDevice->getProjectStart().seconds();
    // The sync clock starts from the project start in samples: 1.5 s at an effective 48000 is
    // 72000. Without a transport device it starts from 0.
    const int64 position = toSamples(TTime(TTimeDomain::secondsDomain, start));
    PDroskManager* manager = PDroskManager::instance();
    Veltraxon::ISyncClock* clock = manager ? manager->getTimeCodeSync(true, position) : nullptr;
    // Without a clock the process timer keeps what it had and kSyncActive is not set.
    if (!clock) return;
    QebProcessTimer::instance().setSyncClock(clock);
    setFlag(kSyncActive, true);
}

void QebDeck::deactivateSync()
{
    if (PDroskManager* manager = PDroskManager::instance()) manager->getTimeCodeSync(false, 0);
    QebProcessTimer::instance().setSyncClock(nullptr);
    setFlag(kSyncActive, false);
}

void QebDeck::setHardwareActive(bool active)
{
    // While the release option is off, only the wish is recorded: the driver keeps the hardware
    // and the transport is not touched.
    if (!hasFlag(kReleaseHardware))
    {
        setFlag(kHardwareActive, active);
        return;
    }
    // A repeated call must stop here: a second release would find the transport already stopped
    // and overwrite clockRanBeforeRelease with false.
    if (active == hasFlag(kHardwareActive)) return;
    setFlag(kHardwareActive, active);
    TGTransport* transport = TGTransport::getGlobal();
    PDroskManager* manager = PDroskManager::instance();
    if (!active)
    {
        clockRanBeforeRelease = transport && transport->getRunPhase() == TGTransport::kRunning;
        if (clockRanBeforeRelease) transport->stop();
        // Whoever previews hears that the preview ended, and no freeze file
        // stays open while another program holds the hardware.
        if (QEBMixerDevice* device = mixer())
        {
            device->releasePreviewChannel(nullptr);
            device->releaseFreezeStreams();
        }
        // The hardware goes last, after the transport has stopped and the preview and freeze
        // streams are released.
        if (manager) manager->setReleased(true);
        return;
    }
    // Taking back runs in the opposite order: the hardware first, then the resync, then the start
    // if the transport ran at release.
    if (manager) manager->setReleased(false);
    if (transport)
    {
        transport->resync();
        if (clockRanBeforeRelease) transport->start();
    }
    clockRanBeforeRelease = false;
}

// ---------------------------------------------------------------------------
// Messages

bool QebDeck::notify(FMessage& message)
{
    QEBMixerDevice* device = mixer();
    if (message.isMessage(kIdle))
    {
        // The channels get the idle message before the deck's own idle duties run.
        forEachAudioChannel([&message](QEBAudioChannel* channel) { channel->notify(message); });
        idle();
        return true;
    }
    if (message.isMessage(kSyncActivate))
    {
        activateSync();
        return true;
    }
    if (message.isMessage(kSyncDeactivate))
    {
        deactivateSync();
        return true;
    }
    if (message.isMessage(kOverloadDetected) || message.isMessage(kResyncRequested))
    {
        if (device) device->notify(message);
        return true;
    }
    if (message.isMessage(kSampleRateChangedMessage))
    {
        driverRateChanged();
        return true;
    }
    if (message.isMessage(kDriverStopped) || message.isMessage(kBlockSizeChanged))
    {
        if (device) device->updateIO(false);
        return true;
    }
    if (message.isMessage(kLatencyChanged))
    {
        // During a recording the notice is consumed without marking the process order for renewal.
        if (!isRecording())
            if (QebProcessRoot* root = QebProcessRoot::instance()) root->markOrderDirty();
        return true;
    }
    if (message.isMessage(kUpdateMonitoringActivation))
    {
        if (device) device->updateDirectMonitoring();
        return true;
    }
    if (message.isMessage(kDeviceWasReset))
    {
        if (QebProcessRoot* root = QebProcessRoot::instance()) root->setDeviceReset(true);
        if (device) device->markIOUpdateNeeded();
        if (CmObject* application = UController::instance().getApplication()) application->notify(message);
        // Unlike the other messages handled here, this one also goes on to the base class.
        return PAudioDevice::notify(message);
    }
    return PAudioDevice::notify(message);
}

void QebDeck::idle()
{
    if (hasFlag(kChannelAdded))
    {
        // The cache pool is sized from the current channel count, so several channels added
        // between two idle passes cost one resize.
        if (QEBMixerDevice* device = mixer()) AudioBlockCache::sizePool(device->countChannelsOfKind(1));
        setFlag(kChannelAdded, false);
    }
    // Free space is read afresh from the volume at every check, so there is
    // no cached volume information to refresh.
    setFlag(kRefreshVolume, false);
    bool due = hasFlag(kDiskCheckDue);
    if (!due)
    {
        TGTransport* transport = TGTransport::getGlobal();
        // The interval applies only while the transport runs with record engaged. With the last
        // check at 100000 ms, a pass at 114999 skips it and one at 115000 runs it; a set
        // kDiskCheckDue bypasses all of these conditions.
        due = transport && transport->getRunPhase() == TGTransport::kRunning && transport->isRecording() &&
              UController::getSystemTime() - lastDiskCheck >= kDiskCheckIntervalMs;
    }
    if (due) checkDiskSpace();
}
