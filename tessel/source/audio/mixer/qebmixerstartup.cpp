#include "audio/mixer/qebmixerstartup.h"

#include "audio/channels/asynthslot.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/dsp/brisolde.h"
#include "audio/dsp/intfloatconverter.h"
#include "audio/dsp/modulefactory.h"
#include "audio/dsp/optchannelsplitter.h"
#include "audio/dsp/tarnwick.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/components/fapplicationhooks.h"
#include "base/object/finitializer.h"
#include "base/settings/fdefaultpool.h"
#include "base/strings/vstring.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/controller/ucontroller.h"
#include "gui/preferences/gpreferencevalue.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/studio/pstudio.h"
#include "transport/scrub/tscrubclockprovider.h"
#include "transportdevices/transportdevice.h"

#include <atomic>
#include <iterator>
#include <utility>

namespace
{

constexpr const char8* kModuleNames[QebMixerStartup::kModuleCount] = {"IntFloatConverter", "Brisolde",
                                                                      "Velmora", "Tarnwick"};

// The module objects live in the DSP library's slots (ModuleSlots), where
// every family's `instance()` finds them.
ModuleFactory* gFactories[QebMixerStartup::kModuleCount] = {};

std::atomic<bool> gSynthsUseAllReadWrite{true};
std::atomic<bool> gAskExportWarning{true};
constexpr const char8* kMixerPreferenceGroup = "QEB";
constexpr const char8* kMuteGroupSourcesKey = "Mute Group Sources";
// Read by the preload thread as well.
std::atomic<TScrubClockProvider*> gScrubClock{nullptr};

BaseModule* makeGeneric(int32 module)
{
    switch (module)
    {
    case QebMixerStartup::kIntFloatConverter:
        return new IntFloatConverterGeneric;
    case QebMixerStartup::kAudioPrimitives:
        return new BrisoldeGeneric;
    case QebMixerStartup::kChannelSplitter:
        return new OptChannelSplitterGeneric;
    case QebMixerStartup::kAudioDSP:
        return new TarnwickGeneric;
    default:
        return nullptr;
    }
}

// One row: the delay-compensation constraint, without a key.
const GCommandEntry kStartupCommands[] = {{"Audio", "Constrain Delay Compensation", 0, 0, 0, 0}};
// The mixer's device windows, each a command of the studio's devices.
const GCommandEntry kWindowCommands[] = {{"Devices", "Qeb Performance", 0, 0, 0, 0},
                                         {"Devices", "Qeb Instruments", 0, 0, 0, 0},
                                         {"Devices", "Qeb Channel Load", 0, 0, 0, 0}};

void showStartStatus(const char16* text)
{
    if (FApplicationHooks* hooks = FApplicationHooks::current()) hooks->showStartStatus(text);
}

FPreInitializer gFactoriesRecord(&QebMixerStartup::makeFactories, QebMixerStartup::kRecordName, 0);
FInitializer gStartRecord(&QebMixerStartup::start, QebMixerStartup::kRecordName,
                          QebMixerStartup::kAfterRecord);
FTerminator gStopRecord(&QebMixerStartup::stop, QebMixerStartup::kRecordName);

// The transport device, the engine's blocks and the preload loop read the
// clock: each lets go of it before it is deleted.
void releaseScrubClock()
{
    TScrubClockProvider* clock = gScrubClock.load();
    if (!clock) return;
    if (TransportDevice* transport = TransportDevice::getInstance();
        transport && transport->getTransportClock() == clock)
        transport->setTransportClock(nullptr);
    if (QebProcessRoot* root = QebProcessRoot::instance(); root && root->getScrubClock() == clock)
    {
        root->suspend();
        root->setScrubClock(nullptr);
        root->resume();
    }
    gScrubClock.store(nullptr);
    // The preload loop reads the clock between its passes, where no pause
    // reaches it: at the program's end its threads stop first.
    QEBPreloadThread& preload = QEBPreloadThread::instance();
    if (preload.isRunning()) preload.stopThreads();
    delete clock;
}

void registerMixerPreferences()
{
    auto* groupSources = new GPrefBoolValue(u"Mute Group Sources", &PSoloManager::muteGroupSources());
    groupSources->setDefaultsLocation(kMixerPreferenceGroup, kMuteGroupSourcesKey);
    groupSources->load();
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager)
    {
        groupSources->releaseRef();
        return;
    }
    const char16* path[] = {u"Editing", u"Project & Mixer", nullptr};
    manager->addPreference(groupSources, path);
}

} // namespace

const char8* QebMixerStartup::moduleName(int32 module)
{
    return module >= 0 && module < kModuleCount ? kModuleNames[module] : nullptr;
}

void QebMixerStartup::makeFactories()
{
    for (int32 i = 0; i < kModuleCount; ++i)
        if (!gFactories[i]) gFactories[i] = ModuleFactory::make(i, nullptr);
}

ModuleFactory* QebMixerStartup::getFactory(int32 module)
{
    return module >= 0 && module < kModuleCount ? gFactories[module] : nullptr;
}

BaseModule* QebMixerStartup::getModule(int32 module)
{
    return ModuleSlots::get(module);
}

const FInitializer& QebMixerStartup::getRecord()
{
    return gStartRecord;
}

void QebMixerStartup::stop()
{
    releaseScrubClock();
    // Emptied first, so that a late `instance()` finds the built-in generic
    // object rather than one being released.
    for (int32 i = 0; i < kModuleCount; ++i)
        if (BaseModule* module = ModuleSlots::exchange(i, nullptr)) module->release();
    for (ModuleFactory*& factory : gFactories)
    {
        delete factory;
        factory = nullptr;
    }
}

bool QebMixerStartup::synthsUseAllReadWrite()
{
    return gSynthsUseAllReadWrite.load();
}

void QebMixerStartup::setSynthsUseAllReadWrite(bool on)
{
    gSynthsUseAllReadWrite.store(on);
}

// The solo manager reads the flag; it lives below the audio engine.
bool QebMixerStartup::muteGroupSources()
{
    return PSoloManager::muteGroupSources();
}

void QebMixerStartup::setMuteGroupSources(bool on)
{
    PSoloManager::muteGroupSources() = on;
}

bool QebMixerStartup::askExportWarning()
{
    return gAskExportWarning.load();
}

void QebMixerStartup::setAskExportWarning(bool on)
{
    gAskExportWarning.store(on);
}

TScrubClockProvider* QebMixerStartup::getScrubClock()
{
    return gScrubClock.load();
}

// ---------------------------------------------------------------------------
// The engine start initializer

void QebMixerStartup::start()
{
    // Without a studio there is no engine: other channels keep running
    // without units, as they do in tools and tests.
    PStudio* studio = PStudio::instance();
    if (!studio || QEBMixerDevice::getInstance()) return;

    // Channels made from here on get their units.
    QEBChannel::setUnitFactory(&QebProcessChannel::makeUnit);

    GCommandManager& commands = GCommandManager::instance();
    if (!commands.findCommand(kStartupCommands[0].category, kStartupCommands[0].name))
        commands.registerCommands(kStartupCommands, static_cast<int32>(std::size(kStartupCommands)));
    registerMixerPreferences();

    makeFactories();
    for (int32 i = 0; i < kModuleCount; ++i)
    {
        if (ModuleSlots::get(i)) continue;
        BaseModule* module = gFactories[i]->create(makeGeneric(i), 0);
        ModuleSlots::exchange(i, module);
        // Every factory leaves the text empty; the start-up screen shows it
        // only when a module wrote one.
        char8 text[1024] = {};
        gFactories[i]->describe(module->getOptimisation(), text, 1024);
        if (text[0])
        {
            Veltraxon::String status(text);
            status.toWideString();
            showStartStatus(status.text16());
        }
    }

    auto* device = new QEBMixerDevice;
    device->build();
    // The studio takes over the device's reference; the program-wide pointer
    // does not hold one.
    if (!studio->addDevice(device, kStudioFlags)) return;

    // The device windows' commands; their windows open through openWindow.
    if (!commands.findCommand(kWindowCommands[0].category, kWindowCommands[0].name))
        commands.registerCommands(kWindowCommands, static_cast<int32>(std::size(kWindowCommands)));
    // The device windows, each opening the mixer's view of its kind. A studio
    // that outlived an earlier mixer has them already.
    for (auto [name, kind] :
         {std::pair{QEBMixerDevice::kPerformancePanel, QEBMixerDevice::kPerformanceView},
          std::pair{QEBMixerDevice::kInstrumentsPanel, QEBMixerDevice::kInstrumentRackView},
          std::pair{QEBMixerDevice::kChannelLoadPanel, QEBMixerDevice::kChannelLoadView}})
        if (studio->findDevicePanel(name) < 0)
            studio->registerDevicePanel(name, kind, &QEBMixerDevice::makeDeviceWindow,
                                        PDevicePanel::kTranslateName);

    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults(QEBMixerDevice::kDefaultsGroup); group && group->isEmpty())
        {
            group->setInt(QEBMixerDevice::kMeterHoldKey, 0);
            group->setInt(QEBMixerDevice::kMeterHoldModeKey, 0);
            group->setInt(QEBMixerDevice::kMeterFastKey, 0);
        }
}

// ---------------------------------------------------------------------------
// The mixer device's construction and activation

void QEBMixerDevice::build()
{
    setInstance(this);
    QebProcessRoot* root = QebProcessRoot::instance();
    if (PDroskManager* manager = PDroskManager::instance())
    {
        if (root) manager->setProcessor(root);
        manager->restoreDevice();
    }
    constraintOn = 0;
    delayCompConstrained.setValue(0);
    reconfiguring = 0;
    if (!instrumentRack)
    {
        instrumentRack.reset(new ASlotFolder("Qeb Instruments"));
        for (int32 i = 0; i < kRackSlotCount; ++i)
        {
            auto* slot = new ASynthSlot;
            slot->setIndex(i);
            instrumentRack->addSlot(slot);
        }
    }
    // The rack's node below the mixer, where its window and the device
    // collection find it.
    if (!instrumentRackNode)
    {
        instrumentRackNode = new PDeviceNode("Qeb Instruments", u"Qeb Instruments", this);
        if (!addChild(instrumentRackNode))
        {
            instrumentRackNode->releaseRef();
            instrumentRackNode = nullptr;
        }
    }
    showStartStatus(u"Qeb Connections");
    if (root)
    {
        root->activate();
        root->prepare();
    }

    ioUpdateSuppressed = 1;
    createInputBus(u"Stereo In", ASpeakerArrangement::kStereo, true);
    createOutputBus(u"Stereo Out", ASpeakerArrangement::kStereo, true);
    if (QEBOutputChannel* output = defaultOutputChannel())
        if (auto* click = static_cast<UValue*>(output->getValueByTag(QEBChannel::kClickTag)))
            click->setValue(1);
    if (!getPreviewChannel())
    {
        auto* preview = new QEBPreviewAudioChannel(u"Preview", this);
        // Previews sound through a channel unit of the graph, as tracks do.
        auto* playback = new QEBAudioChannel(u"Preview", this, 2);
        preview->setPlaybackChannel(playback);
        playback->releaseRef();
        setPreviewChannel(preview);
        preview->releaseRef();
    }

    overloadCountdown = 0;
    listenPos.setValue(1);
    getParameterByTag(kListenDisplayTag);

    if (FDefaultPool* pool = FDefaultPool::instance())
        if (FDefaults* group = pool->getDefaults(QEBMixerDevice::kDefaultsGroup, 0, false))
        {
            int32 ask = 0;
            if (group->getInt(QEBMixerDevice::kAskExportWarningKey, ask))
                QebMixerStartup::setAskExportWarning(ask > 0);
        }

    ioUpdateSuppressed = 0;
    updateIO(false);
    showStartStatus(u"");
    GCommandManager::instance().addInterpreter(this);
    updateDirectMonitoring();
}

bool QEBMixerDevice::activatePorts()
{
    // A device stopped to be started again lets the engine run again.
    endDeactivation();
    UController::instance().addIdleClient(this);
    TransportDevice* transport = TransportDevice::getInstance();
    if (transport) transport->addSubDevice(this);
    addMeterClient(true);

    // One integer carries over a missing key, as the settings were read.
    int32 setting = 0;
    FDefaults* group = FDefaultPool::instance()
                           ? FDefaultPool::instance()->getDefaults(QEBMixerDevice::kDefaultsGroup, 0, false)
                           : nullptr;
    const struct
    {
        const char8* key;
        int32 tag;
    } meterKeys[] = {{QEBMixerDevice::kMeterHoldKey, kMeterHoldTag},
                     {QEBMixerDevice::kMeterHoldModeKey, kMeterHoldModeTag},
                     {QEBMixerDevice::kMeterFastKey, kMeterFastTag}};
    for (const auto& entry : meterKeys)
    {
        if (group) group->getInt(entry.key, setting);
        if (UValue* value = getParameterByTag(entry.tag)) value->setValue(setting);
    }

    if (!gScrubClock.load()) gScrubClock.store(new TScrubClockProvider);
    if (transport) transport->setTransportClock(gScrubClock.load());
    if (QebProcessRoot* root = QebProcessRoot::instance()) root->setScrubClock(gScrubClock.load());
    return PMixerDevice::activatePorts();
}
