/*
 * Keeps the mixer's channels, meters and previews in step with the engine root, the audio driver
 * and the preload thread. Changes to what the engine walks are made inside a root suspension,
 * joined by a preload pause where that thread walks the same channels. Much of the work is
 * deferred: methods set a flag or start a countdown, and idle() acts on it in a fixed order on a
 * later pass. The device's values are found by tag, and their changes come back through update().
 * Windows are made by functions installed from outside, which may be absent.
 */
#include "audio/mixer/qebmixerdevice.h"

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/aslotview.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/engine/qebprocesstimer.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/mixer/pdefaultoutputcontroller.h"
#include "audio/mixer/qebchannelloadwindow.h"
#include "audio/monitoring/qebdirectmonitoringmanager.h"
#include "audio/operators/qeboptrack.h"
#include "audio/preload/qebpreloadthread.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/notify/fhostclasses.h"
#include "base/object/fseam.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/utranslator.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/dialogs/ualert.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "transport/scrub/engineaudiosettings.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cstring>

using Veltraxon::String;

CM_IMPLEMENT_CLASS(QEBMixerDevice, PMixerDevice, 1);

constinit const Veltraxon::FUID Veltraxon::IListenModeHandler::iid =
    Veltraxon::FUID::fromHex("3D6B8E1F52A04C7D9E2B71F0A8C4D615");

namespace
{

// May be null, so the callers here test it or hand it to a QebRootSuspension. A kept pointer such
// as `hostedRoot` is compared with a fresh result before it is used.
QebProcessRoot* mixerRoot()
{
    return QebProcessRoot::instance();
}

// A number written right after `prefix` at the start of `name`; false when
// the name does not start so or has no number there.
bool numberAfter(const char8* name, const char8* prefix, int32& number)
{
    const std::size_t length = std::strlen(prefix);
    if (!name || std::strncmp(name, prefix, length) != 0) return false;
    const char8* digits = name + length;
    // The rest of `name` must be digits to its end: "outputChannel12" with the prefix
    // "outputChannel" gives 12, while "outputChannel" and "outputChannel12a" fail and leave
    // `number` as it was.
    if (*digits < '0' || *digits > '9') return false;
    int64 value = 0;
    for (; *digits >= '0' && *digits <= '9'; ++digits)
    {
        value = value * 10 + (*digits - '0');
        // Tested after every digit, so the 64-bit value stays within about ten times the 32-bit
        // limit and cannot overflow, however long the digits run.
        if (value > 0x7fffffff) return false;
    }
    if (*digits != 0) return false;
    number = static_cast<int32>(value);
    return true;
}

QEBChannel* asQebChannel(CmObject* object)
{
    return object && object->isA("QEBChannel") ? static_cast<QEBChannel*>(object) : nullptr;
}

// The listen-mode part of the mixer device, with a reference for the asker;
// nothing without a device.
Veltraxon::FUnknown* qebListenModeHandler()
{
    QEBMixerDevice* device = QEBMixerDevice::getInstance();
    if (!device) return nullptr;
    device->addRef();
    return static_cast<Veltraxon::IListenModeHandler*>(device);
}

struct QebListenModeRegistration
{
    QebListenModeRegistration()
    {
        FHostClasses::addRegistrar(
            [] { FHostClasses::registerClass(Veltraxon::IListenModeHandler::iid, qebListenModeHandler); });
    }
} gQebListenModeRegistration;

} // namespace

void QEBMixerDevice::suspendEngine()
{
    if (QebProcessRoot* root = mixerRoot()) root->suspend();
}

void QEBMixerDevice::resumeEngineLater()
{
    // The engine does not resume here: idle() carries out pending resumes through
    // flushPendingResumes().
    if (QebProcessRoot* root = mixerRoot()) root->resumeLater();
}

// ---------------------------------------------------------------------------
// Construction

QEBMixerDevice::QEBMixerDevice() : PMixerDevice("Qeb Mixer")
{
    // Blocks updateIO(false) until the device is set up. That call returns before it clears
    // kIOUpdatePending, so a request made meanwhile is kept for idle().
    ioUpdateSuppressed = 1;
    // A registered preview channel is held until it is unregistered or the
    // device goes: the engine and the device walk it, and the context that
    // registered it may let go of it first.
    channels[kPreviewArray].ownership = 2;
    diskLoadMeter.setMax(kMeterMaximum);
    cpuLoadMeter.setMax(kMeterMaximum);
    meterPosition.setMin(0);
    meterPosition.setMax(3);
    meterPosition.setValue(1);
    delayCompConstrained.setValue(0);
    listenPos.setValue(1);
    // Routing views and the connections window hear every change of the
    // routing, each as it happens.
    routingTarget.setImmediateNotify(true);
    getParameterByTag(kListenDisplayTag);
    if (QebProcessRoot* root = mixerRoot(); root && !root->getMixerHost())
    {
        // Only a root without a host takes this device, so a second mixer leaves the first in
        // place. `hostedRoot` tells the destructor that there is a host entry to take back.
        root->setMixerHost(this);
        hostedRoot = root;
    }
    ioUpdateSuppressed = 0;
}

QEBMixerDevice::~QEBMixerDevice()
{
    // A holder of the preview channel is told while the channel, its output
    // and this device are still whole.
    releasePreviewChannel(nullptr);
    // Direct monitoring lets go of the channels' ports before they go.
    if (directMonitoring)
    {
        directMonitoring->shutdown();
        directMonitoring->releaseRef();
        directMonitoring = nullptr;
    }
    // updateOverload() posts messages addressed to this device; one still queued would be
    // delivered to a destroyed object.
    if (FMessenger* messenger = FMessenger::instance())
        messenger->cancelMessages(static_cast<CmObject*>(this), nullptr);
    UController::instance().removeIdleClient(this);
    // The routing window shows this device's graph: it goes with it.
    if (UWindow* routing = UDesktop::findWindowForModel(kRoutingWindowClass, this))
    {
        // The model is cleared before the close, so that closing no longer works on a device that
        // is half gone.
        routing->setModel(nullptr);
        routing->close();
    }
    // The start-up made it a command handler and a sub-device of the
    // transport; neither holds it.
    GCommandManager::instance().removeInterpreter(this);
    if (TransportDevice* transport = TransportDevice::getInstance()) transport->removeSubDevice(this);
    // compare_exchange_strong() needs a variable it may overwrite. It clears `current` only if
    // this device is still the current one; a newer mixer stays registered.
    QEBMixerDevice* self = this;
    current.compare_exchange_strong(self, nullptr);
    PDefaultOutputController::mixerDestroyed(this);
    // A pass that found this device before it stopped being current may still
    // walk its channels; they go only once it has ended.
    QEBPreloadThread::PauseGuard preloadPause;
    // Going inside the reconfiguration bracket ends it, without the IO
    // update: the engine resumes and the preload thread runs again.
    if (reconfiguring)
    {
        resumeEngineLater();
        reconfiguring = 0;
        QEBPreloadThread::instance().resume();
    }
    // A root that is no longer the program's may be gone already.
    if (hostedRoot && hostedRoot == mixerRoot() && hostedRoot->getMixerHost() == this)
        hostedRoot->setMixerHost(nullptr);
    // The channels go one by one, each leaving no route or default behind,
    // inside one suspension. The resume is deferred as everywhere: a
    // program that makes a new mixer gets a running engine back.
    setBatch(true);
    bool anyChannel = false;
    for (const ChannelArray which : kMixerIndexOrder)
        anyChannel = anyChannel || channels[which].count() > 0;
    // With no channel in these arrays there is nothing to take out of the engine and no suspension
    // is made; the instrument rack is reset in both cases, before the arrays are emptied below.
    if (anyChannel)
    {
        QebRootSuspension suspension(mixerRoot());
        if (instrumentRack) instrumentRack->reset();
        removeAllChannels();
    }
    else if (instrumentRack)
        instrumentRack->reset();
    releaseExportChannel();
    // Has to come before the release below, or `channelPreview` would go on pointing at a channel
    // that may be gone.
    if (channelPreview.load() == previewChannel)
    {
        channelPreview.store(nullptr);
        channelPreviewHolder = nullptr;
    }
    if (previewChannel) previewChannel->releaseRef();
    previewChannel = nullptr;
    clearPreviewChannels();
    for (CmArray& array : channels)
        array.removeAll();
    closeChannelWindows();
    // A deactivated device hands the engine back as it found it.
    endDeactivation();
    delete clipboard;
}

tresult QEBMixerDevice::queryInterface(const Veltraxon::TUID queried, void** obj)
{
    if (Veltraxon::iidEqual(queried, Veltraxon::Qeb::IChannelManager::iid))
    {
        // The asker gets its own reference and has to release it. The cast matters as well: an
        // interface base can lie at another address than the device itself.
        addRef();
        *obj = static_cast<Veltraxon::Qeb::IChannelManager*>(this);
        return Veltraxon::kResultOk;
    }
    if (Veltraxon::iidEqual(queried, Veltraxon::IListenModeHandler::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IListenModeHandler*>(this);
        return Veltraxon::kResultOk;
    }
    return PMixerDevice::queryInterface(queried, obj);
}

// ---------------------------------------------------------------------------
// Values

std::intptr_t QEBMixerDevice::getInfo(int32 selector, int32 indexOrTag, const char8* name)
{
    static UTranslatedString titles[kValueTableRows] = {
        UTranslatedString(u"Reset Mixer"),
        UTranslatedString(u"Disk Load"),
        UTranslatedString(u"CPU Load"),
        UTranslatedString(u"Disk Overload"),
        UTranslatedString(u"CPU Overload"),
        UTranslatedString(u"Delay Compensation Constrained"),
        UTranslatedString(u"Listen Send Position"),
        UTranslatedString(u"Listen Display"),
        UTranslatedString(u"Routing Target"),
    };
    // Both tables are built once and serve every device, as the rows name members and lookupInfo()
    // gets the object through `this`. The titles must be static because the rows keep their
    // addresses, and each row has to point at the title in its own position.
    static const PParamInfo rows[kValueTableRows] = {
        {kResetMixerTag, PPARAM_MEMBER(QEBMixerDevice, resetMixer), "resetMixer", &titles[0], nullptr, 0, 0},
        {kDiskLoadTag, PPARAM_MEMBER(QEBMixerDevice, diskLoadMeter), "diskLoadMeter", &titles[1], nullptr, 0,
         0},
        {kCpuLoadTag, PPARAM_MEMBER(QEBMixerDevice, cpuLoadMeter), "cpuLoadMeter", &titles[2], nullptr, 0, 0},
        {kDiskOverloadTag, PPARAM_MEMBER(QEBMixerDevice, diskOverload), "diskOverload", &titles[3], nullptr,
         0, 0},
        {kCpuOverloadTag, PPARAM_MEMBER(QEBMixerDevice, cpuOverload), "cpuOverload", &titles[4], nullptr, 0,
         0},
        {kDelayCompConstrainedTag, PPARAM_MEMBER(QEBMixerDevice, delayCompConstrained),
         "delayCompConstrained", &titles[5], nullptr, 0, 0},
        {kListenPosTag, PPARAM_MEMBER(QEBMixerDevice, listenPos), "listenPos", &titles[6], nullptr, 0, 0},
        {kListenDisplayTag, PPARAM_MEMBER(QEBMixerDevice, listenDisplay), "listenDisplay", &titles[7],
         nullptr, 0, 0},
        {kRoutingTargetTag, PPARAM_MEMBER(QEBMixerDevice, routingTarget), "routingTarget", &titles[8],
         nullptr, 0, 0},
    };
    if (selector == kInfoCount) return kValueTableRows;
    return lookupInfo(this, selector, indexOrTag, name, rows, kValueTableRows);
}

UValue* QEBMixerDevice::getParameterByTag(int32 tag)
{
    // The reset value holds 8199 in the table; the base's alias of init for
    // that tag would hand out a value the device never reacts to as reset.
    if (tag == kResetMixerTag) return reinterpret_cast<UValue*>(getInfo(kInfoValue, tag, nullptr));
    if (UValue* found = PMixerDevice::getParameterByTag(tag)) return found;
    UValue* value = nullptr;
    switch (tag)
    {
    case kReadEnableTag:
        value = getReadEnableValue();
        break;
    case kWriteEnableTag:
        value = getWriteEnableValue();
        break;
    case kMeterPositionTag:
        value = &meterPosition;
        break;
    case kListenDefeatTag:
        value = &listenDefeat;
        break;
    default:
        return nullptr;
    }
    // Without this device as owner, update() would ignore the value's changes. The test keeps a
    // value that is already bound from being bound again at every lookup.
    if (value && (value->getOwner() != this || value->getTag() != tag)) bindOwnValue(*value, tag);
    return value;
}

UValue* QEBMixerDevice::findValueByPath(const char8* path)
{
    if (path && std::strcmp(path, "readEnable") == 0) return getReadEnableValue();
    if (path && std::strcmp(path, "writeEnable") == 0) return getWriteEnableValue();
    return PMixerDevice::findValueByPath(path);
}

namespace
{

// A driver bus whose ports change asks the device for an I/O update.
void droskBusMarkIOUpdate()
{
    if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance()) mixer->markIOUpdateNeeded();
}

bool droskBusUpdateIO()
{
    // The result says whether a mixer was there, not whether anything was updated: updateIO(false)
    // returns at once while updates are suppressed.
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (mixer) mixer->updateIO(false);
    return mixer != nullptr;
}

// The comma expression installs both functions during static initialization; the constant is only
// there to make that happen.
[[maybe_unused]] const bool droskBusMixerUpdatesInstalled =
    (QebOpDroskBus::setMixerUpdates({&droskBusMarkIOUpdate, &droskBusUpdateIO}), true);

QEBMixerDevice::PerformanceWindowMaker& performanceWindowMaker()
{
    // A plain pointer, unlike the atomic makers below: it must not be set while another thread
    // reads it.
    static QEBMixerDevice::PerformanceWindowMaker maker = nullptr;
    return maker;
}

} // namespace

QUIVRA_SEAM(qebMixerDeviceSetPerformanceWindowMakerSeam, "QEBMixerDevice::setPerformanceWindowMaker",
            "tessel_app");

void QEBMixerDevice::setPerformanceWindowMaker(PerformanceWindowMaker maker)
{
    qebMixerDeviceSetPerformanceWindowMakerSeam.setInstalled(maker != nullptr);
    performanceWindowMaker() = maker;
}

QEBMixerDevice::PerformanceWindowMaker QEBMixerDevice::getPerformanceWindowMaker()
{
    return performanceWindowMaker();
}

namespace
{
std::atomic<QEBMixerDevice::RoutingWindowMaker> gQebRoutingWindowMaker{nullptr};
} // namespace

QUIVRA_SEAM(qebMixerDeviceSetRoutingWindowMakerSeam, "QEBMixerDevice::setRoutingWindowMaker", "tessel_app");

void QEBMixerDevice::setRoutingWindowMaker(RoutingWindowMaker maker)
{
    qebMixerDeviceSetRoutingWindowMakerSeam.setInstalled(maker != nullptr);
    // Pairs with the acquire load in getRoutingWindowMaker(): a thread that sees the new function
    // also sees what was written before it was set.
    gQebRoutingWindowMaker.store(maker, std::memory_order_release);
}

QEBMixerDevice::RoutingWindowMaker QEBMixerDevice::getRoutingWindowMaker()
{
    return gQebRoutingWindowMaker.load(std::memory_order_acquire);
}

UWindow* QEBMixerDevice::openRoutingWindow()
{
    // An open window for this device is brought forward and returned, so a second call makes no
    // second window. With none open and no maker installed the result is null.
    if (UWindow* open = UDesktop::findWindowForModel(kRoutingWindowClass, this))
    {
        open->activate();
        return open;
    }
    RoutingWindowMaker maker = getRoutingWindowMaker();
    return maker ? maker(this) : nullptr;
}

namespace
{
std::atomic<QEBMixerDevice::SettingsWindowSwitch> gQebSettingsWindowSwitch{nullptr};
} // namespace

QUIVRA_SEAM(qebMixerDeviceSetSettingsWindowSwitchSeam, "QEBMixerDevice::setSettingsWindowSwitch",
            "tessel_app");

void QEBMixerDevice::setSettingsWindowSwitch(SettingsWindowSwitch function)
{
    qebMixerDeviceSetSettingsWindowSwitchSeam.setInstalled(function != nullptr);
    gQebSettingsWindowSwitch.store(function, std::memory_order_release);
}

QEBMixerDevice::SettingsWindowSwitch QEBMixerDevice::getSettingsWindowSwitch()
{
    return gQebSettingsWindowSwitch.load(std::memory_order_acquire);
}

UView* QEBMixerDevice::makeDeviceWindow(int32 kind)
{
    QEBMixerDevice* mixer = getInstance();
    CmObject* view = mixer ? mixer->createView(kind, 0) : nullptr;
    if (!view) return nullptr;
    if (view->isA("UView")) return static_cast<UView*>(view);
    // An object that is no view has no taker, so the reference from createView() is dropped here.
    view->releaseRef();
    return nullptr;
}

CmObject* QEBMixerDevice::createView(int32 kind, int32 flags)
{
    if (kind == kPerformanceView)
    {
        // At most one performance window.
        CmLinkedList open;
        open.ownership = 0;
        // A second request gets null and does not raise the open window, unlike
        // openRoutingWindow().
        if (UDesktop::collectViews(kPerformanceWindowClass, open) > 0) return nullptr;
        PerformanceWindowMaker maker = performanceWindowMaker();
        return maker ? maker(static_cast<IController*>(this)) : nullptr;
    }
    if (kind == kInstrumentRackView)
        return instrumentRack ? new ASlotFolderWindow(instrumentRack.get(), u"Qeb Instruments") : nullptr;
    if (kind == kChannelLoadView) return new QebChannelLoadWindow(Veltraxon::Rect(80, 80, 1000, 480));
    return PMixerDevice::createView(kind, flags);
}

bool QEBMixerDevice::hasProperty(const char8* name)
{
    int32 number = 0;
    // Names count from 1 and arrays from 0: "hasInputChannel1" asks for index 0, and
    // "hasInputChannel0" for -1, which channelIn() refuses.
    if (numberAfter(name, "hasInputChannel", number)) return channelIn(kInputArray, number - 1) != nullptr;
    return PMixerDevice::hasProperty(name);
}

CmObject* QEBMixerDevice::findObjectByName(const char8* name)
{
    // The program's one controller, which serves the current mixer only.
    if (name && std::strcmp(name, "defaultOutputChannel") == 0)
    {
        if (getInstance() != this) return nullptr;
        PDefaultOutputController* controller = PDefaultOutputController::getInstance();
        return controller && controller->getMixer() == this ? controller : nullptr;
    }
    int32 number = 0;
    if (numberAfter(name, "outputChannel", number)) return channelIn(kOutputArray, number - 1);
    if (numberAfter(name, "fxReturnChannel", number)) return channelIn(kFxmixerArray, number - 1);
    return nullptr;
}

void QEBMixerDevice::update(CmObject* sender, int32 code)
{
    PMixerDevice::update(sender, code);
    if (!sender || !sender->isA("UValue") || static_cast<UValue*>(sender)->getOwner() != this) return;
    reactToValue(static_cast<UValue*>(sender), code);
    // The displays move on every idle pass; only settings make the mixer
    // modified, or every project would be dirty while the engine runs.
    switch (static_cast<UValue*>(sender)->getTag())
    {
    case kDiskLoadTag:
    case kCpuLoadTag:
    case kDiskOverloadTag:
    case kCpuOverloadTag:
    case kListenDisplayTag:
    case kRoutingTargetTag:
        return;
    default:
        setModified();
    }
}

// ---------------------------------------------------------------------------
// Messages and the idle pass

bool QEBMixerDevice::notify(FMessage& message)
{
    if (message.isMessage(kIdle))
    {
        idle();
        PMixerDevice::notify(message);
        return true;
    }
    if (message.isMessage(kChangeSelectionChannel))
    {
        // The message counts as handled even when its object is missing or no QEBChannel; this
        // branch then selects nothing.
        if (auto* channel = asQebChannel(message.getObject("QEBChannel")))
            selectChannel(channel, true, kModeExclusive);
        return true;
    }
    if (message.isMessage(kOverloadDetected) || message.isMessage(kResyncRequested))
    {
        // A countdown still above the limit is left to run, so a burst of messages does not keep
        // pushing its end, and the alert pass in it, further away.
        if (overloadCountdown <= kOverloadRestartBelow) overloadCountdown = kDriverOverloadPasses;
        return true;
    }
    if (message.isMessage(kCpuOverloadMessage))
    {
        UAlert::showMessage(kCpuOverloadAlert);
        return true;
    }
    // A command that interpretCommand() takes ends here, and its answer becomes the result: 0 or
    // less returns false without asking the base.
    if (int32 answer = 0; interpretCommand(message, answer)) return answer > 0;
    return PMixerDevice::notify(message);
}

void QEBMixerDevice::idle()
{
    if (repickOutput)
    {
        ensureDefaultOutputBus(false);
        repickOutput = 0;
    }
    if (repickInput)
    {
        ensureDefaultInputBus(false);
        repickInput = 0;
    }
    if (QebProcessRoot* root = mixerRoot()) root->flushPendingResumes();
    if (flags & kDirectMonitoringRebuild)
    {
        // Cleared before the rebuild, so a request that comes up during it is kept for the next
        // pass.
        flags &= ~kDirectMonitoringRebuild;
        if (directMonitoring) rebuildDirectMonitoring();
    }
    // updateIO() clears the flag itself, unless updates are suppressed; then the request waits and
    // is tried again on later passes.
    if (flags & kIOUpdatePending) updateIO(false);
    if (isOrderDirty()) sortChannels();
    if (resetPending)
    {
        resetPending = 0;
        reset();
        return;
    }
    if (countChannels() > 0)
    {
        UValue* hold = getParameterByTag(kMeterHoldTag);
        if (hold && hold->getValue() != 0)
        {
            const int64 now = UController::getSystemTime();
            if (now >= nextPeakRelease)
            {
                // The time moves on even when the hold mode is off, though no peak is let go then.
                // With a hold time of 2000 and a release at 10000, the next one is due at 12000.
                nextPeakRelease = now + peakHoldTime;
                UValue* holdMode = getParameterByTag(kMeterHoldModeTag);
                if (holdMode && holdMode->getValue() != 0) resetMeters(false, false);
            }
        }
        // An open settings window shows its channel's meters without a
        // mixer window to ask for them.
        if (meterClients > 0 || settingsWindows > 0) updateMeters(hold && hold->getValue() != 0);
    }
    updateLoad();
    updateOverload();
    updateDiskLoad();
}

void QEBMixerDevice::updateLoad()
{
    const double load = readEngineLoad();
    if (load > 1.0)
        cpuLoadMeter.setValueAndUpdate(cpuLoadMeter.getMax());
    else
        cpuLoadMeter.setValueAndUpdate(static_cast<int32>(load * cpuLoadMeter.getMax()));
}

double QEBMixerDevice::readEngineLoad()
{
    return QebProcessTimer::instance().getLoad();
}

bool QEBMixerDevice::takeEngineOverload()
{
    return QebProcessTimer::instance().takeLockLost();
}

bool QEBMixerDevice::isTransportRunning()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport && transport->getRunPhase() == TGTransport::kRunning;
}

void QEBMixerDevice::updateOverload()
{
    // Lights the overload display for a run of idle passes. A countdown of 3 shows 1 on the passes
    // that leave 2 and 1, and 0 on the one that leaves 0; after that the early return leaves the
    // value alone.
    if (takeEngineOverload())
        if (overloadCountdown <= kOverloadRestartBelow) overloadCountdown = kOverloadPasses;
    if (overloadCountdown <= 0) return;
    --overloadCountdown;
    cpuOverload.setValueAndUpdate(overloadCountdown != 0 ? 1 : 0);
    // Met on at most one pass of a countdown, so a lasting overload posts no more than one alert
    // per countdown, and only while the transport runs with warnings enabled.
    if (overloadCountdown != kOverloadAlertPass || !overloadWarnings()) return;
    if (!isTransportRunning()) return;
    if (FMessenger* messenger = FMessenger::instance())
        messenger->postMessage(static_cast<CmObject*>(this), new FMessage(kCpuOverloadMessage), true);
}

void QEBMixerDevice::updateDiskLoad()
{
    const float shown = diskLoadMeter.getNormalized();
    float load = QEBPreloadThread::instance().getPeakLoad();
    // The display rises at once but falls by a quarter a pass. From 0.8 shown with a load of 0.2
    // the steps are about 0.6, 0.45, 0.34 and 0.25, and then 0.2, as 0.15 is no longer above the
    // load. Loads under 0.1 only let the display fall: from 0 it stays at 0.
    if (shown - 0.1f > load || load < 0.1f) load = shown * 0.75f;
    diskLoadMeter.setNormalized(load);
    diskOverload.setValueAndUpdate(QEBPreloadThread::instance().isOverloaded() ? diskOverload.getMax()
                                                                               : diskOverload.getMin());
}

// ---------------------------------------------------------------------------
// Reconfiguration and IO update

void QEBMixerDevice::beginReconfiguration()
{
    // Pauses nest: the bracket pauses once, as its one end resumes once.
    if (!reconfiguring)
    {
        suspendEngine();
        reconfiguring = 1;
        QEBPreloadThread::instance().pause();
    }
}

void QEBMixerDevice::endReconfiguration()
{
    // Runs while the engine is still suspended by beginReconfiguration(), so the new layout is in
    // place before the resume. Called without a begin, this still updates the IO but resumes
    // nothing.
    updateIO(false);
    if (reconfiguring)
    {
        resumeEngineLater();
        QEBPreloadThread::instance().resume();
    }
    reconfiguring = 0;
}

void QEBMixerDevice::updateIO(bool force)
{
    if (ioUpdateSuppressed && !force) return;
    flags &= ~kIOUpdatePending;
    QebRootSuspension suspension(mixerRoot());
    // The order counts: the driver goes first, then the root is activated and prepared, and only
    // then are its rate and block size read, so that the published numbers follow any change these
    // calls made.
    if (PDroskManager* driver = PDroskManager::instance()) driver->update();
    if (QebProcessRoot* root = mixerRoot())
    {
        root->activate();
        root->prepare();
        EngineAudioSettings::sampleRate.store(root->getSampleRate());
        EngineAudioSettings::blockSize.store(root->getBlockSize());
    }
    ++ioUpdates;
    if (ioUpdateHook) ioUpdateHook(ioUpdateContext);
}

void QEBMixerDevice::updateDirectMonitoring()
{
    PDroskManager* driver = PDroskManager::instance();
    if (driver && driver->isDirectMonitorOn())
    {
        if (!directMonitoring) directMonitoring = new QebDirectMonitoringManager(driver->getDeviceManager());
        // Only marks the work: idle() does the rebuild, so several calls before the next pass cost
        // one. Switching off acts at once, and idle() checks for the missing manager if the mark
        // is still set.
        flags |= kDirectMonitoringRebuild;
        return;
    }
    if (!directMonitoring) return;
    directMonitoring->shutdown();
    directMonitoring->releaseRef();
    directMonitoring = nullptr;
}

void QEBMixerDevice::rebuildDirectMonitoring()
{
    // The channels' own monitoring set-up comes with the channel model; the
    // controller is prepared again over the current ports.
    if (directMonitoring) directMonitoring->initialize();
}

// ---------------------------------------------------------------------------
// Channels

QEBChannel* QEBMixerDevice::channelIn(ChannelArray which, int32 index) const
{
    if (index < 0 || index >= channels[which].count()) return nullptr;
    return asQebChannel(channels[which].at(index));
}

template <typename Visit>
void QEBMixerDevice::forEachChannel(Visit visit) const
{
    // The walk goes by index with the count read at each step, so a visitor must not add or remove
    // channels; a removal could make it skip the next one.
    for (const ChannelArray which : kMixerIndexOrder)
        for (int32 i = 0; i < channels[which].count(); ++i)
            if (QEBChannel* channel = asQebChannel(channels[which].at(i))) visit(*channel);
}

void QEBMixerDevice::resetChannels(bool selectedOnly)
{
    for (int32 i = 0; i < countChannels(); ++i)
    {
        auto* channel = asQebChannel(getChannel(i));
        if (!channel || (selectedOnly && !channel->isSelected())) continue;
        channel->reset(true);
        channel->updateAfterRestore();
        // The whole group goes, so with `selectedOnly` a channel that is not selected loses its
        // group too when it shares one with a selected channel. The call after the loop catches
        // groups that no visited channel belongs to.
        if (PMixerGroup* group = findGroupOfChannel(channel)) removeGroup(group);
    }
    if (!selectedOnly) removeAllGroups();
}

void QEBMixerDevice::refreshChannelCounts()
{
    // The channels' channel-count values come with the channel model; their
    // units already follow their speakers.
}

void QEBMixerDevice::refreshInputUnits()
{
    for (int32 i = 0; i < channels[kInputArray].count(); ++i)
        if (QEBChannel* channel = channelIn(kInputArray, i))
        {
            if (QebProcessUnit* unit = channel->getUnit()) unit->reservedHook();
            if (QebOpBus* bus = channel->getInputBus())
                if (QebProcessUnit* unit = bus->findUnit()) unit->reservedHook();
        }
}

// ---------------------------------------------------------------------------
// Delay-compensation constraint

void QEBMixerDevice::setDelayCompensationConstraint(bool on, double thresholdSeconds)
{
    if ((constraintOn != 0) == on && delayThreshold == thresholdSeconds) return;
    QebRootSuspension suspension(mixerRoot());
    // Switching off, or allowing a longer delay, first lifts the old constraint, which may hold
    // back more than the new limit asks for: going from 0.005 to 0.01 seconds releases everything
    // first, while going from 0.01 to 0.005 skips this step.
    if (!on || (constraintOn && thresholdSeconds > delayThreshold))
    {
        constraintOn = 0;
        applyDelayCompensationConstraint();
    }
    constraintOn = on ? 1 : 0;
    delayThreshold = thresholdSeconds;
    // The new limit is not applied to the channels here; reapplyDelayCompensationConstraint() does
    // that while delayCompConstrained is set.
    if (QebProcessRoot* root = mixerRoot()) root->markOrderDirty();
}

void QEBMixerDevice::reapplyDelayCompensationConstraint()
{
    if (delayCompConstrained.getValue() != 0) applyDelayCompensationConstraint();
}

void QEBMixerDevice::applyDelayCompensationConstraint()
{
    // The driver's rate comes first, then the root's, then a default, so the threshold never turns
    // to 0 samples for want of a rate. At 48000 a threshold of 0.01 seconds is 480 samples.
    double rate = 0.0;
    if (PDroskManager* driver = PDroskManager::instance()) rate = driver->getEffectiveSampleRate();
    if (rate <= 0.0)
        if (QebProcessRoot* root = mixerRoot()) rate = root->getSampleRate();
    if (rate <= 0.0) rate = QebProcessRoot::kDefaultSampleRate;
    const auto samples = static_cast<int64>(delayThreshold * rate);
    const bool on = constraintOn != 0;
    for (int32 i = 0; i < channels[kDiskArray].count(); ++i)
        if (QEBChannel* channel = channelIn(kDiskArray, i))
        {
            UValue* record = channel->findValueByPath("recordEnable");
            const bool armed = record && record->getValue() >= 1;
            // A disk channel is constrained only while armed for recording; an unarmed one is told
            // false and 0, which also lifts an earlier constraint. The arrays below follow `on`
            // alone.
            channel->constrainDelay(armed && on, armed ? samples : 0);
        }
    for (const ChannelArray which :
         {kInstrumentArray, kSynthArray, kInterAppArray, kSubmixerArray, kOutputArray, kFxmixerArray})
        for (int32 i = 0; i < channels[which].count(); ++i)
            if (QEBChannel* channel = channelIn(which, i)) channel->constrainDelay(on, samples);
}

// ---------------------------------------------------------------------------
// Meters, mute pre-send, pan law

float QEBMixerDevice::currentFallback()
{
    UValue* fast = getParameterByTag(kMeterFastTag);
    return static_cast<float>(
        static_cast<int32>(fast && fast->getValue() != 0 ? fastFallback : slowFallback));
}

void QEBMixerDevice::setMeterFallback(float rate)
{
    const auto whole = static_cast<float>(static_cast<int32>(rate));
    forEachChannel([whole](QEBChannel& channel) { channel.setMeterFallback(whole); });
}

void QEBMixerDevice::resetMeters(bool /*overs*/, bool /*maxima*/)
{
    forEachChannel([](QEBChannel& channel) { channel.resetMeters(); });
}

void QEBMixerDevice::updateMeters(bool hold)
{
    forEachChannel([hold](QEBChannel& channel) { channel.updateMeters(hold); });
}

void QEBMixerDevice::setMutePreSend(bool state)
{
    if ((mutePreSend != 0) == state) return;
    mutePreSend = state ? 1 : 0;
    forEachChannel([state](QEBChannel& channel) { channel.setMutePreSend(state); });
    // The preview array and the export channel take the state in steps of their own, apart from
    // forEachChannel(). A further kind of channel outside kMixerIndexOrder would need such a step
    // here too.
    for (int32 i = 0; i < channels[kPreviewArray].count(); ++i)
        if (QEBChannel* channel = channelIn(kPreviewArray, i)) channel->setMutePreSend(state);
    if (exportChannel) exportChannel->setMutePreSend(state);
}

void QEBMixerDevice::setPanLaw(int32 mode)
{
    // A mode outside 0 to 4 becomes 0, which panLawGain() answers with its default of 0.5; modes 2
    // and 4 share a gain of 1.
    panLaw = mode >= 0 && mode <= 4 ? mode : 0;
    // The channels' panners take the law with the channel model's panner.
}

float QEBMixerDevice::panLawGain() const
{
    switch (panLaw)
    {
    case 2:
    case 4:
        return 1.0f;
    case 1:
        return 0.70710677f;
    case 3:
        return 0.59460354f;
    default:
        return 0.5f;
    }
}

// ---------------------------------------------------------------------------
// Preview instrument channels

void QEBMixerDevice::clearPreviewChannels()
{
    QEBPreloadThread::PauseGuard preloadPause;
    channels[kPreviewArray].removeAll();
}

int32 QEBMixerDevice::registerPreviewChannel(QEBChannel* channel)
{
    if (!channel) return 0;
    const int32 known = channels[kPreviewArray].indexOfIdentical(channel);
    // A channel is added once; asking again returns its old position, counted from 1, as 0 means
    // no channel. previewChannelAt() counts from 0.
    if (known >= 0) return known + 1;
    // The preload thread pauses before the engine is suspended, and the guards end in reverse
    // order, so neither walks the array while it changes.
    QEBPreloadThread::PauseGuard preloadPause;
    QebRootSuspension suspension(mixerRoot());
    channels[kPreviewArray].add(channel);
    if (QebOpBus* output = defaultOutputBusOrFirst())
        channel->getOutputBusValue().setBusId(output->getBusId());
    return channels[kPreviewArray].count();
}

void QEBMixerDevice::unregisterPreviewChannel(QEBChannel* channel)
{
    if (!channel || channels[kPreviewArray].indexOfIdentical(channel) < 0) return;
    QEBPreloadThread::PauseGuard preloadPause;
    QebRootSuspension suspension(mixerRoot());
    // Gives up the reference that the array holds, so a caller that still needs the channel must
    // have its own.
    channels[kPreviewArray].remove(channel);
}

int32 QEBMixerDevice::previewChannelCount() const
{
    return channels[kPreviewArray].count();
}

QEBChannel* QEBMixerDevice::previewChannelAt(int32 index) const
{
    return channelIn(kPreviewArray, index);
}

void QEBMixerDevice::setPreviewChannel(QEBPreviewAudioChannel* channel)
{
    if (channel == previewChannel) return;
    // The holder keeps the lent channel: take it back before it is let go.
    releasePreviewChannel(nullptr);
    // The new channel is retained before the old one goes; the device's reference lasts until the
    // next change or the destructor.
    if (channel) channel->addRef();
    if (previewChannel) previewChannel->releaseRef();
    previewChannel = channel;
}

// ---------------------------------------------------------------------------
// Listen

bool QEBMixerDevice::updateListen(QEBChannel* channel)
{
    // Switching a channel's listen value off below can lead back here. The nested call then
    // changes nothing and returns the display as it stands, before the outer call refreshes it.
    // The counter is static, so all devices share it, and a plain integer, so calls must come from
    // one thread.
    static int32 nesting = 0;
    if (nesting > 0) return listenDisplay.getValue() != 0;
    ++nesting;
    // In mode 2 one channel listens at a time: the others are switched off before the second walk,
    // so `any` reflects the final state. Without a `channel` none is switched off.
    if (listenMode == 2 && channel)
        forEachChannel(
            [channel](QEBChannel& other)
            {
                if (&other == channel) return;
                if (auto* listen = dynamic_cast<UValue*>(other.getValueByTag(QEBChannel::kListenTag)))
                    if (listen->getValue() != 0) listen->setValueAndUpdate(0);
            });
    bool any = false;
    forEachChannel(
        [&any](QEBChannel& other)
        {
            if (auto* listen = dynamic_cast<UValue*>(other.getValueByTag(QEBChannel::kListenTag)))
                any = any || listen->getValue() > 0;
        });
    listenDisplay.setValueAndUpdate(any ? 1 : 0);
    --nesting;
    return any;
}

void QEBMixerDevice::closeChannelWindows()
{
    closeSettingsViews();
}

// ---------------------------------------------------------------------------
// Progress, warnings, bus channels

void QEBMixerDevice::setProgressText(const char16* text)
{
    if (progress && text) progress->setText(text);
}

void QEBMixerDevice::setProgress(float value)
{
    if (progress) progress->setProgress(value);
}

int32 QEBMixerDevice::countInputBusChannels() const
{
    // Only driver buses count, each with the larger of its two sides: 2 inputs and 0 outputs add
    // 2. Channels without a bus add nothing.
    int32 total = 0;
    for (int32 i = 0; i < channels[kInputArray].count(); ++i)
        if (QEBChannel* channel = channelIn(kInputArray, i))
            if (QebOpBus* bus = channel->getInputBus(); bus && bus->isA("QebOpDroskBus"))
                total += std::max(bus->getMainInputChannels(), bus->getMainOutputChannels());
    return total;
}

int32 QEBMixerDevice::countOutputBusChannels() const
{
    int32 total = 0;
    for (int32 i = 0; i < channels[kOutputArray].count(); ++i)
        if (QEBChannel* channel = channelIn(kOutputArray, i))
            if (QebOpBus* bus = channel->getOutputBus(); bus && bus->isA("QebOpDroskBus"))
                total += std::max(bus->getMainInputChannels(), bus->getMainOutputChannels());
    return total;
}

void QEBMixerDevice::addWarning(const char16* text)
{
    if (text) warnings.emplace_back(text);
}

void QEBMixerDevice::clearWarnings()
{
    warnings.clear();
}

const char16* QEBMixerDevice::getWarning(int32 index) const
{
    if (index < 0 || index >= countWarnings()) return nullptr;
    // Points into the stored warning, so it must not be used after addWarning() or
    // clearWarnings(), which can move or destroy the text.
    return warnings[static_cast<std::size_t>(index)].text16();
}

void QEBMixerDevice::saveSettings()
{
    FDefaultPool* pool = FDefaultPool::instance();
    FDefaults* group = pool ? pool->getDefaults(kDefaultsGroup) : nullptr;
    if (!group) return;
    const struct
    {
        const char8* key;
        int32 tag;
    } keys[] = {{kMeterHoldKey, kMeterHoldTag},
                {kMeterHoldModeKey, kMeterHoldModeTag},
                {kMeterFastKey, kMeterFastTag}};
    for (const auto& key : keys)
    {
        UValue* value = getParameterByTag(key.tag);
        group->setInt(key.key, value ? value->getValue() : 0);
    }
}

// ---------------------------------------------------------------------------
// The audio preview's side

QEBPreviewAudioChannel* QEBMixerDevice::startPreview(AudioStreamPlayer* player)
{
    // The mixer's own preview channel is lent as to any other requester.
    if (previewChannel && !previewTrackChannel) return lendPreviewTo(player);
    // Previews stay out while an export runs or kPreviewsRefused is set. The player kept below is
    // what endPreview() compares with, so that only the latest one can end the preview.
    if (!previewTrackChannel || isExportRunning() || (flags & kPreviewsRefused)) return nullptr;
    previewPlayer = player;
    return previewTrackChannel;
}

void QEBMixerDevice::endPreview(AudioStreamPlayer* player)
{
    if (previewPlayer != player) return;
    previewPlayer = nullptr;
    if (takePreviewBackFrom(player)) return;
    if (previewTrackChannel && previewTrackChannel->getTrack())
    {
        // The stream is taken away before the wait: no later block picks it up, and the wait
        // covers the one that may still be using it.
        previewTrackChannel->getTrack()->setPlaybackStream(nullptr);
        // The player goes once its holder has it back: no block may still
        // be inside it.
        if (QebProcessRoot* root = QebProcessRoot::instance()) root->waitForRunningBlock();
    }
}

QEBPreviewAudioChannel* QEBMixerDevice::startChannelPreview(CmObject* requester)
{
    if (!requester) return nullptr;
    // Ends only what this requester holds itself. The channel is then chosen anew: the mixer's own
    // preview channel when there is no preview track channel, else that one if previews are
    // allowed.
    endChannelPreview(requester);
    QEBPreviewAudioChannel* lent = nullptr;
    if (previewChannel && !previewTrackChannel)
        lent = acquirePreviewChannel(requester, false);
    else if (previewTrackChannel && !isExportRunning() && !(flags & kPreviewsRefused))
        lent = previewTrackChannel;
    QebOpTrack* track = lent ? lent->getTrack() : nullptr;
    if (!track)
    {
        // A channel without a track cannot play the preview; if it was acquired just now it has to
        // go back, or it would stay taken.
        if (lent && lent == previewChannel) releasePreviewChannel(requester);
        return nullptr;
    }
    channelPreview.store(lent);
    channelPreviewHolder = requester;
    // Published atomically: the track reads it from its next block on.
    track->setPlaybackStream(lent);
    return lent;
}

void QEBMixerDevice::endChannelPreview(CmObject* requester)
{
    QEBPreviewAudioChannel* lent = channelPreview.load();
    if (!lent || channelPreviewHolder != requester) return;
    // Cleared before the channel is given back, so that a call to this method from within the
    // release finds nothing left to end.
    channelPreview.store(nullptr);
    channelPreviewHolder = nullptr;
    if (lent == previewChannel && previewActive && previewRequester == requester)
    {
        releasePreviewChannel(requester);
        return;
    }
    if (QebOpTrack* track = lent->getTrack())
    {
        track->setPlaybackStream(nullptr);
        // A block that began with the stream may still read from the channel, so the reset below
        // has to wait for it.
        if (QebProcessRoot* root = QebProcessRoot::instance()) root->waitForRunningBlock();
    }
    // As a channel given back: no flags, no clock, nothing buffered.
    lent->reset();
}

bool QEBMixerDevice::getOutputLatency(double& seconds, int64& extraFrames) const
{
    // Without an output stage `seconds` and `extraFrames` keep the caller's values.
    if (!hasOutputStage) return false;
    seconds = latencySeconds;
    extraFrames = latencyFrames;
    return true;
}

void QEBMixerDevice::setOutputLatency(bool present, double seconds, int64 extraFrames)
{
    hasOutputStage = present;
    latencySeconds = seconds;
    latencyFrames = extraFrames;
}

void QEBMixerDevice::ProgressCloser::operator()(UProgressDialog* dialog) const
{
    // Closes the dialog and does not delete it; null is accepted.
    if (dialog) dialog->close();
}
