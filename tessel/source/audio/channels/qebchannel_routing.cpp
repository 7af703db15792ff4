// A channel's routing and what it hands to its processing unit: the buses on
// both sides with the solo links they imply, the listen and recorder taps,
// the speaker arrangement, the gains and switches, the automation a block
// plays, the delay-compensation constraint, direct monitoring and the
// connector operations.
//
// Every routing change runs on the GUI thread inside a suspension of the
// engine the unit runs in (suspensions nest, so the operations may call each
// other); gains and switches reach the unit as atomic words and need none.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/busdescriptor.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/channels/qebvolumelaw.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/monitoring/qebdirectmonitoringmanager.h"
#include "audio/monitoring/qebdirectmonitoringnode.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/units/qebprocessbus.h"
#include "gui/menus/umenu.h"
#include "model/automation/iautomationcurve.h"
#include "model/devices/channels/psolomanager.h"

#include <algorithm>
#include <cmath>

namespace
{

// A suspension of the engine the unit runs in, for the scope; the resume
// waits for the idle pass. A unit in no root changes nothing the audio
// thread reads.
class RoutingSuspension
{
public:
    explicit RoutingSuspension(const QebProcessUnit* unit) : root(unit ? unit->getRoot() : nullptr)
    {
        if (root) root->suspend();
    }
    ~RoutingSuspension()
    {
        if (root) root->resumeLater();
    }
    RoutingSuspension(const RoutingSuspension&) = delete;
    RoutingSuspension& operator=(const RoutingSuspension&) = delete;

    // The unit order is built anew at the resume.
    void rebuildOrder()
    {
        if (root) root->markOrderDirty();
    }

private:
    QebProcessRoot* root;
};

// Buses whose readers and writers keep each other audible under solo.
bool linksSolo(const QebOpBus* bus)
{
    if (!bus) return false;
    const int32 kind = bus->getBusKind();
    return kind == QebOpBus::kGroup || kind == QebOpBus::kEffectReturn || kind == QebOpBus::kOutputChannel;
}

bool isDriverOrRecorder(const QebOperator* op)
{
    return op &&
           (op->isA("QebOpDroskInputBus") || op->isA("QebOpDroskOutputBus") || op->isA("QebOpRecorder"));
}

// Whether the bus value's menu, filled for its role with every section,
// offers the identifier.
bool offers(const QEBBusValue& value, int32 busId)
{
    if (busId == 0) return false;
    UMenu menu;
    value.buildMenu(menu, -1, true);
    return menu.findItem(busId) != nullptr;
}

Veltraxon::Qeb::BusDescriptor* busDescriptorOf(Veltraxon::FUnknown* object)
{
    CmObject* found = CmObject::castFromUnknown(object, "Qeb::BusDescriptor");
    return found ? static_cast<Veltraxon::Qeb::BusDescriptor*>(found) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Buses

QebProcessChannel* QEBChannel::getProcessChannel() const
{
    return processChannel && processChannel->isA("QebProcessChannel")
               ? static_cast<QebProcessChannel*>(processChannel)
               : nullptr;
}

void QEBChannel::handInputBus(QebOpBus* bus)
{
    if (QebProcessChannel* unit = getProcessChannel()) unit->setSource(bus);
}

void QEBChannel::setInputBus(QebOpBus* bus)
{
    {
        RoutingSuspension suspension(processChannel);
        // The new bus is held before the old one goes: they may be the same.
        if (bus) bus->addRef();
        QebOpBus* old = inputBus;
        // The unit goes on reading a bus it already reads.
        if (old != bus) handInputBus(bus);
        inputBus = bus;
        if (old) old->releaseRef();
        if (bus)
            if (QebProcessRecorder* recorder = getRecorderUnit())
                if (QebOpBus* recorderBus = recorder->getBus())
                {
                    ASpeakerArrangement input(*getArrangement());
                    ASpeakerArrangement output(*getArrangement());
                    if (input.getSpeakerCount() > 0) recorderBus->setArrangement(input, output);
                    setRecorderBus(recorderBus);
                }
        suspension.rebuildOrder();
    }
    updateMeterCount();
    updateStreamCount();
    if (speakerNames) makeSpeakerNames();
    refreshRecorder();
}

void QEBChannel::setOutputBus(QebOpBus* bus)
{
    RoutingSuspension suspension(processChannel);
    if (bus) bus->addRef();
    if (QebProcessChannel* unit = getProcessChannel())
    {
        QebOpOutputSplitterPatcher* patcher = unit->getMainOutputPatcher();
        if (patcher && patcher->getOutputBus() != bus)
        {
            patcher->setOutputBus(bus);
            unit->collectDestinations();
            unit->collectEffectDestinations();
            unit->updateBuffers();
        }
        // The main output takes the bus's speakers: a mono channel's panner
        // spreads it over a stereo bus.
        if (const ASpeakerArrangement* speakers = bus ? bus->getInputArrangement(0) : nullptr;
            patcher && speakers && speakers->getSpeakerCount() > 0)
        {
            const ASpeakerArrangement* current = patcher->getOutputArrangement(0);
            if (!current || !current->isSameAs(*speakers)) unit->setMainOutputArrangement(*speakers);
        }
        unit->handPannerArrangement();
    }
    QebOpBus* old = outputBus;
    if (old != bus) linkSoloPartners(old, false);
    outputBus = bus;
    if (old != bus) linkSoloPartners(bus, true);
    if (old) old->releaseRef();
    suspension.rebuildOrder();
    updateMeterCount();
    // The click goes to the output bus, which may be a new one.
    handClickToUnit();
    ioChanged.changed(UValue::kChanged);
}

void QEBChannel::linkSoloPartners(QebOpBus* bus, bool link)
{
    if (!linksSolo(bus)) return;
    auto* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return;
    for (int32 i = 0; QEBChannel* other = mixer->getChannelAtIndex(i); ++i)
        if (other != this && other->getInputBus() && other->getInputBus()->containsBus(bus))
            PSoloManager::instance().link(this, other, link);
}

void QEBChannel::setListenBus(QebOpBus* bus)
{
    if (!config.listenPoint) return;
    RoutingSuspension suspension(processChannel);
    if (QebProcessChannel* unit = getProcessChannel()) unit->connectListenBus(bus);
    suspension.rebuildOrder();
}

void QEBChannel::setRecorderBus(QebOpBus* recorder)
{
    if (!config.recorderPoint) return;
    RoutingSuspension suspension(processChannel);
    if (QebProcessChannel* unit = getProcessChannel()) unit->enableReservedTap(recorder != nullptr);
    refreshRecorder();
    suspension.rebuildOrder();
}

void QEBChannel::updateStreamCount()
{
    streamCount.setValue(getArrangement()->getSpeakerCount());
}

void QEBChannel::setSpeakerArrangement(const ASpeakerArrangement& arrangement)
{
    if (!inputBus) return;
    if (getArrangement()->isSameAs(arrangement)) return;
    RoutingSuspension suspension(processChannel);
    ASpeakerArrangement input(arrangement);
    ASpeakerArrangement output(arrangement);
    inputBus->setArrangement(input, output);
    // Read again with the new speakers: the unit's chain takes them over.
    QebOpBus* bus = inputBus;
    bus->addRef();
    handInputBus(nullptr);
    handInputBus(bus);
    setInputBus(bus);
    bus->releaseRef();
    suspension.rebuildOrder();
}

bool QEBChannel::acceptsOutput(QebOperator* op)
{
    if (isDriverOrRecorder(op)) return false;
    if (!processChannel || !op) return true;
    // Feeding a unit this one already reads from (directly or not) closes a
    // loop; feeding one that reads from this one is an ordinary route.
    const QebProcessUnit* other = op->findUnit();
    return !other || !processChannel->dependsOn(other);
}

bool QEBChannel::acceptsInput(QebOperator* op) const
{
    if (!op) return true;
    if (!op->isA("QebOpRecorder")) return false;
    const QebProcessUnit* other = op->findUnit();
    return !processChannel || !other || !other->dependsOn(processChannel);
}

// ---------------------------------------------------------------------------
// Gains and switches

float QEBChannel::inputFactor() const
{
    const float gain = inputGain.getGain();
    return inputPhase.getValue() < 1 ? gain : -gain;
}

float QEBChannel::faderGain() const
{
    return volume.getGain();
}

bool QEBChannel::isAudible() const
{
    if (mute.getValue() != 0) return false;
    const PSoloManager& soloManager = PSoloManager::instance();
    if (!soloManager.isRegistered(this) || soloManager.countSoloed() == 0) return true;
    return isSoloed() || soloDefeat.getValue() != 0;
}

void QEBChannel::handValuesToUnit()
{
    handGainsToUnit(false);
}

void QEBChannel::handGainsToUnit(bool stateUpdate)
{
    const bool muted = stateUpdate ? !isAudible() : mute.getValue() != 0;
    if (QebProcessChannel* unit = getProcessChannel())
    {
        unit->setInputFactor(inputFactor());
        unit->setFaderGain(faderGain());
        unit->setMuted(muted);
        if (auto* mixer = QEBMixerDevice::getInstance()) unit->setMutePreSends(mixer->getMutePreSend());
        unit->setListenPreFader(listenPos.getValue() == 0);
        unit->setListenOn(listen.getValue() != 0);
    }
    handClickToUnit();
    mirrorDirectMonitoring(muted);
}

void QEBChannel::handClickToUnit()
{
    QebProcessChannel* unit = getProcessChannel();
    if (!unit) return;
    const float gain = clickVolume.getGain();
    const float pan = clickPan.getNormalized();
    unit->setClickLevels((1.0f - pan) * gain, pan * gain);
    unit->setClickEnabled(click.getValue() > 0);
}

bool QEBChannel::setMute(bool state)
{
    if (QebProcessChannel* unit = getProcessChannel()) unit->setMuted(state);
    if (directMonitorOutput && (state || !(kind == kDisk && monitor.getValue() == 0)))
        directMonitorOutput->setGain(state ? 0.0f : faderGain());
    if ((mute.getValue() != 0) != state)
    {
        mute.setValue(state ? 1 : 0);
        setModified();
    }
    return state;
}

bool QEBChannel::setSolo(bool state)
{
    if (soloDefeat.getValue() != 0)
    {
        solo.setValue(0);
        return state;
    }
    if ((solo.getValue() != 0) != state)
    {
        solo.setValue(state ? 1 : 0);
        setModified();
    }
    return state;
}

void QEBChannel::setMutePreSends(bool state)
{
    if (QebProcessChannel* unit = getProcessChannel()) unit->setMutePreSends(state);
}

void QEBChannel::setPanSetting(int32 value)
{
    if (panner) panner->setPanLaw(value);
    for (ASlotFolder* folder : {sendFolder, foldbackFolder, outputFolder, insertFolder})
        if (folder) folder->setPanSetting(value);
}

// ---------------------------------------------------------------------------
// Automation

void QEBChannel::setAutomationLink(IDeviceAutomation* link)
{
    PMixerChannel::setAutomationLink(link);
    playback.store(link, std::memory_order_release);
}

void QEBChannel::processAutomation(double fromTime, double toTime)
{
    if (QebProcessChannel* unit = getProcessChannel())
        playAutomation(*unit, fromTime, toTime);
    else if (automation.isActive())
        automation.process(fromTime, toTime);
}

void QEBChannel::playAutomation(QebProcessChannel& unit, double fromTime, double toTime)
{
    if (automation.isActive()) automation.process(fromTime, toTime);
    IDeviceAutomation* link = playback.load(std::memory_order_acquire);
    IAutomationCurveList* curves = link ? link->getCurveList() : nullptr;
    if (!curves) return;
    for (int32 i = 0, n = curves->count(); i < n; ++i)
    {
        IAutomationCurve* curve = curves->getCurve(i);
        double value = 0.0;
        if (!curve || curve->getValue(toTime, 1, &value) != 0) continue;
        switch (static_cast<int32>(curve->getTag()))
        {
        case kMuteTag:
            unit.setMuted(value > 0.0);
            break;
        case kVolumeTag:
            unit.setFaderGain(static_cast<float>(QebVolumeLaw::positionToGain(volume.getMaxFloat() * value)));
            break;
        case kLinkedPannerTag:
            // No panner joins a group: the flag changes nothing in the sound.
            automatedPannerLink.store(value != 0.0, std::memory_order_relaxed);
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Delay compensation

void QEBChannel::constrainDelayCompensation(bool on, int32 limit)
{
    if (!insertFolder) return;
    for (int32 i = 0; i < insertFolder->countSlots(); ++i)
    {
        ASlot* slot = insertFolder->slotAt(i);
        if (!slot || !slot->isA("APluginSlot")) continue;
        auto* plugin = static_cast<APluginSlot*>(slot);
        if (on)
        {
            QebOperator* op = plugin->getOperator();
            if (op && plugin->isActive() && op->getLatencySamples() > limit) plugin->setTempDisabled(true);
        }
        else if (plugin->isTempDisabled())
            plugin->setTempDisabled(false);
    }
}

// ---------------------------------------------------------------------------
// Direct monitoring

void QEBChannel::mirrorDirectMonitoring(bool muted)
{
    if (directMonitorInput) directMonitorInput->setGain(inputFactor());
    if (!directMonitorOutput) return;
    // An audio track that does not monitor keeps what the hardware has.
    if (!muted && kind == kDisk && monitor.getValue() == 0) return;
    directMonitorOutput->setGain(muted ? 0.0f : faderGain());
}

void QEBChannel::createDirectMonitoring()
{
    createDirectMonitoring(nullptr);
}

void QEBChannel::createDirectMonitoring(QebDirectMonitoringRoot* root)
{
    releaseDirectMonitoring();
    directMonitorRoot = root;
    for (QebDirectMonitoringGainNode** node : {&directMonitorInput, &directMonitorOutput})
    {
        *node = new QebDirectMonitoringGainNode;
        if (root) root->addNode(*node);
    }
    if (panner) panner->attachDirectMonitoring(root);
    refreshDirectMonitoring();
}

void QEBChannel::releaseDirectMonitoring()
{
    for (QebDirectMonitoringGainNode** node : {&directMonitorInput, &directMonitorOutput})
    {
        if (!*node) continue;
        if (directMonitorRoot) directMonitorRoot->removeNode(*node);
        (*node)->releaseRef();
        *node = nullptr;
    }
    directMonitorRoot = nullptr;
    if (panner) panner->detachDirectMonitoring();
}

void QEBChannel::refreshDirectMonitoring()
{
    mirrorDirectMonitoring(!isAudible());
}

// The walk from the output bus to the hardware ports waits for the device
// model's port connections of direct monitoring: the nodes get no ports yet.
void QEBChannel::collectDirectMonitoring(CmObject* /*root*/, CmContainer* /*list*/) {}

// ---------------------------------------------------------------------------
// Connector and channel interface

tresult QEBChannel::getBusInfo(Veltraxon::FUnknown* descriptor)
{
    if (!descriptor) return Veltraxon::kInvalidArgument;
    void* found = nullptr;
    if (descriptor->queryInterface(Veltraxon::Qeb::IBusDescriptor::iid, &found) == Veltraxon::kResultOk &&
        found)
    {
        auto* bus = static_cast<Veltraxon::Qeb::IBusDescriptor*>(found);
        bus->setArrangement(Veltraxon::Qeb::BusDescriptor::speakerSetOf(*getArrangement()));
        bus->release();
    }
    if (Veltraxon::Qeb::BusDescriptor* record = busDescriptorOf(descriptor))
        if (QebOpBus* input = getInputBus()) record->busId = input->getBusId();
    return Veltraxon::kResultOk;
}

tresult QEBChannel::connect(Veltraxon::FUnknown* object)
{
    if (CmObject* found = CmObject::castFromUnknown(object, "QEBChannel"))
    {
        auto* other = static_cast<QEBChannel*>(found);
        if (other == this) return Veltraxon::kInvalidArgument;
        if (QebOpBus* theirInput = other->getInputBus();
            theirInput && offers(outputBusValue, theirInput->getBusId()))
        {
            outputBusValue.setBusId(theirInput->getBusId(), true);
            return Veltraxon::kResultOk;
        }
        if (QebOpBus* theirOutput = other->getOutputBus();
            theirOutput && offers(inputBusValue, theirOutput->getBusId()))
        {
            inputBusValue.setBusId(theirOutput->getBusId(), true);
            return Veltraxon::kResultOk;
        }
        return Veltraxon::kResultFalse;
    }
    if (Veltraxon::Qeb::BusDescriptor* record = busDescriptorOf(object); record && record->busId != 0)
    {
        if (offers(inputBusValue, record->busId))
        {
            inputBusValue.setBusId(record->busId, true);
            return Veltraxon::kResultOk;
        }
        if (offers(outputBusValue, record->busId))
        {
            outputBusValue.setBusId(record->busId, true);
            return Veltraxon::kResultOk;
        }
    }
    return Veltraxon::kResultFalse;
}

bool QEBChannel::isConnected(Veltraxon::FUnknown* object)
{
    if (CmObject* found = CmObject::castFromUnknown(object, "QEBChannel"))
    {
        auto* other = static_cast<QEBChannel*>(found);
        if (other == this) return false;
        return (other->getInputBus() && other->getInputBus() == outputBus) ||
               (other->getOutputBus() && other->getOutputBus() == inputBus);
    }
    if (Veltraxon::Qeb::BusDescriptor* record = busDescriptorOf(object); record && record->busId != 0)
        return (inputBus && inputBus->getBusId() == record->busId) ||
               (outputBus && outputBus->getBusId() == record->busId);
    return false;
}
