// A channel's routing and what it hands to its processing unit: the buses on
// both sides with the solo links they imply, the listen and recorder taps,
// the speaker arrangement, the gains and switches, the automation a block
// plays, the delay-compensation constraint, direct monitoring and the
// connector operations.
//
// Every routing change runs on the GUI thread inside a suspension of the
// engine the unit runs in (suspensions nest, so the operations may call each
// other); gains and switches reach the unit as atomic words and need none.

#include "audio/buses/busdescriptor.h"
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/panner/qebctrlpanner.h"
#include "audio/channels/qebchannel.h"
#include "audio/channels/qebctrleq.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/channels/qebvolumelaw.h"
#include "audio/drosk/idrosk.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/monitoring/qebdirectmonitoringmanager.h"
#include "audio/monitoring/qebdirectmonitoringnode.h"
#include "audio/patchers/qebopoutputpatcher.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/units/qebprocessbus.h"
#include "base/containers/cmarray.h"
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
    // The root is looked up once and kept, so the destructor resumes the same engine it suspended
    // even if the unit changes roots inside the scope.
    explicit RoutingSuspension(const QebProcessUnit* unit) : root(unit ? unit->getRoot() : nullptr)
    {
        if (root) root->suspend();
    }
    ~RoutingSuspension()
    {
        if (root) root->resumeLater();
    }
    // A copy would resume the engine a second time for a single suspend.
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
    // No bus links nothing, so linkSoloPartners can be called with the null output bus of an
    // unrouted channel.
    if (!bus) return false;
    const int32 kind = bus->getBusKind();
    return kind == QebOpBus::kGroup || kind == QebOpBus::kEffectReturn || kind == QebOpBus::kOutputChannel;
}

// Null counts as neither, which leaves acceptsOutput to decide about a missing operator itself.
bool isDriverOrRecorder(const QebOperator* op)
{
    return op &&
           (op->isA("QebOpDroskInputBus") || op->isA("QebOpDroskOutputBus") || op->isA("QebOpRecorder"));
}

// Whether the bus value's menu, filled for its role with every section,
// offers the identifier.
bool offers(const QEBBusValue& value, int32 busId)
{
    // Id 0 stands for no bus and is refused before a menu is built, as connect and isConnected
    // also skip a record whose busId is 0.
    if (busId == 0) return false;
    UMenu menu;
    value.buildMenu(menu, -1, true);
    return menu.findItem(busId) != nullptr;
}

Veltraxon::Qeb::BusDescriptor* busDescriptorOf(Veltraxon::FUnknown* object)
{
    // The cast below relies on the class name given here, so the string and the static_cast must
    // be changed together.
    CmObject* found = CmObject::castFromUnknown(object, "Qeb::BusDescriptor");
    return found ? static_cast<Veltraxon::Qeb::BusDescriptor*>(found) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Buses

QebProcessChannel* QEBChannel::getProcessChannel() const
{
    // The unit is held under a more general type, and the class check makes the downcast valid. A
    // missing unit and one of another class both give null, so callers test the result and then
    // skip the unit's part of their work.
    return processChannel && processChannel->isA("QebProcessChannel")
               ? static_cast<QebProcessChannel*>(processChannel)
               : nullptr;
}

void QEBChannel::handInputBus(QebOpBus* bus)
{
    // This only changes what the unit reads. The inputBus member and its reference count stay with
    // setInputBus, which is why the callers that re-read a bus can pass null here for a moment.
    if (QebProcessChannel* unit = getProcessChannel()) unit->setSource(bus);
}

// Swaps the input bus and brings the things that depend on it up to date. Calling it with the
// current bus is allowed: the reference count ends where it began and the unit's source is left
// alone, but the recorder, the unit order, the meters and the stream count are still refreshed.
void QEBChannel::setInputBus(QebOpBus* bus)
{
    {
        // The inner block ends the suspension before the meter and stream counts and the speaker
        // names are updated, as those need no stopped engine.
        RoutingSuspension suspension(processChannel);
        // The new bus is held before the old one goes: they may be the same.
        if (bus) bus->addRef();
        QebOpBus* old = inputBus;
        // The unit goes on reading a bus it already reads.
        if (old != bus) handInputBus(bus);
        inputBus = bus;
        // The old bus goes only after the unit has been pointed elsewhere and the member
        // overwritten, so neither refers to a bus that this release may destroy.
        if (old) old->releaseRef();
        if (bus)
            if (QebProcessRecorder* recorder = getRecorderUnit())
                if (QebOpBus* recorderBus = recorder->getBus())
                {
                    // The recorder's bus gets the channel's speakers on both its sides, as two
                    // separate copies. An arrangement without speakers is not handed on, but the
                    // recorder tap is switched on below all the same.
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

// Makes the unit read a restored bus afresh, then does the ordinary input change. For a bus that
// is not the current one the first part is skipped, since setInputBus then hands it to the unit
// itself.
void QEBChannel::takeRestoredInputBus(QebOpBus* bus)
{
    // setInputBus leaves a bus the unit reads alone, and the unit read this
    // one before it had the restored speakers: without reading it again a
    // restored bus channel passes nothing on.
    if (bus && inputBus == bus)
    {
        // The suspension covers both calls, so no block is processed while the unit has no source.
        // The one inside setInputBus comes after it.
        RoutingSuspension suspension(processChannel);
        handInputBus(nullptr);
        handInputBus(bus);
        suspension.rebuildOrder();
    }
    setInputBus(bus);
}

// Points the unit's main output at the bus, moves the solo links from the old bus to the new one
// and replaces the reference held. The suspension lasts to the end of the method, so the click
// levels and the ioChanged notice are also handled inside it. A null bus disconnects the output.
void QEBChannel::setOutputBus(QebOpBus* bus)
{
    RoutingSuspension suspension(processChannel);
    // Taken before the release further down, so that setting the same bus again cannot drop its
    // last reference in between.
    if (bus) bus->addRef();
    if (QebProcessChannel* unit = getProcessChannel())
    {
        QebOpOutputSplitterPatcher* patcher = unit->getMainOutputPatcher();
        // Destinations and buffers are worked out again only when the patcher really changes its
        // bus. The patcher's own bus is compared and not the member, since the two can differ, for
        // instance when the unit is newer than the routing.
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
            // An equal arrangement is not set again. This check stands apart from the one on the
            // bus, because the same bus may have got other speakers since the last call.
            const ASpeakerArrangement* current = patcher->getOutputArrangement(0);
            if (!current || !current->isSameAs(*speakers)) unit->setMainOutputArrangement(*speakers);
        }
        unit->handPannerArrangement();
    }
    QebOpBus* old = outputBus;
    // Links are touched only when the bus changes, so setting the same bus twice does not enter
    // this channel twice in its partners' lists.
    if (old != bus) linkSoloPartners(old, false);
    outputBus = bus;
    if (old != bus) linkSoloPartners(bus, true);
    // Released after the unlinking, because linkSoloPartners still reads the old bus's kind and
    // searches the other channels for it.
    if (old) old->releaseRef();
    suspension.rebuildOrder();
    updateMeterCount();
    // The click goes to the output bus, which may be a new one.
    handClickToUnit();
    ioChanged.changed(UValue::kChanged);
}

// Adds or removes this channel as an input and mute follower of each other channel whose input bus
// contains the given bus. Both directions must find the same partners, so a link is undone while
// those channels still read the bus.
void QEBChannel::linkSoloPartners(QebOpBus* bus, bool link)
{
    if (!linksSolo(bus)) return;
    auto* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return;
    // The mixer's list ends at the first index that yields no channel.
    for (int32 i = 0; QEBChannel* other = mixer->getChannelAtIndex(i); ++i)
        if (other != this && other->getInputBus() && other->getInputBus()->containsBus(bus))
        {
            // This channel feeds the other: its solo spreads both ways, and
            // the other's mute may take this one along.
            if (link)
            {
                other->addInput(this);
                other->addMuteFollower(this);
            }
            else
            {
                other->removeInput(this);
                other->removeMuteFollower(this);
            }
        }
}

void QEBChannel::setListenBus(QebOpBus* bus)
{
    if (!config.listenPoint) return;
    RoutingSuspension suspension(processChannel);
    if (QebProcessChannel* unit = getProcessChannel()) unit->connectListenBus(bus);
    suspension.rebuildOrder();
}

// Only whether there is a recorder bus matters here: any bus opens the unit's reserved tap and
// null closes it. A channel configured without a recorder point ignores the call.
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

// Changes the speakers of the input bus, so a channel without one does nothing. An arrangement
// equal to the current one returns before the engine is suspended.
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
    // This extra reference keeps the bus alive while the unit lets go of it and reads it again. It
    // is given back once setInputBus has run.
    bus->addRef();
    handInputBus(nullptr);
    handInputBus(bus);
    // The bus is already the current one, so this does not hand it to the unit again. It is called
    // for the rest: recorder speakers, meter queues, stream count and speaker names.
    setInputBus(bus);
    bus->releaseRef();
    suspension.rebuildOrder();
}

// A missing operator is accepted, as that clears the route. Driver buses and recorders are refused
// before the loop test, even when the channel has no unit.
bool QEBChannel::acceptsOutput(QebOperator* op)
{
    if (isDriverOrRecorder(op)) return false;
    if (!processChannel || !op) return true;
    // Feeding a unit this one already reads from (directly or not) closes a
    // loop; feeding one that reads from this one is an ordinary route.
    const QebProcessUnit* other = op->findUnit();
    // If B already feeds A, A depends on B, so A refuses B as its output. B may still feed A,
    // because B does not depend on A.
    return !other || !processChannel->dependsOn(other);
}

// Only a recorder, or nothing at all, can be the input. The loop test runs the other way round
// from acceptsOutput: here the operator would feed this channel, so it must not already depend on
// it.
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
    // The phase switch is folded into the gain's sign: a gain of 0.5 becomes -0.5 when the switch
    // is at 1.
    return inputPhase.getValue() < 1 ? gain : -gain;
}

float QEBChannel::faderGain() const
{
    return volume.getGain();
}

// The channel's own mute wins over everything. Solo silences it only if it is registered with the
// solo manager and some solo is active, and then being soloed or solo-defeated keeps it audible.
bool QEBChannel::isAudible() const
{
    if (mute.getValue() != 0) return false;
    const PSoloManager& soloManager = PSoloManager::instance();
    if (!soloManager.isRegistered(this) || !soloManager.isSoloActive()) return true;
    return isSoloed() || soloDefeat.getValue() != 0;
}

void QEBChannel::handValuesToUnit()
{
    handGainsToUnit(false);
}

void QEBChannel::handGainsToUnit(bool stateUpdate)
{
    // A state update also counts silence caused by solo, otherwise only the channel's own mute
    // switch counts. With mute off and only another channel soloed, true gives muted and false
    // gives not muted, unless solo defeat is on.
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
    // The hardware mixer gets the same muted decision as the unit, so both paths fall silent
    // together.
    mirrorDirectMonitoring(muted);
}

void QEBChannel::handClickToUnit()
{
    QebProcessChannel* unit = getProcessChannel();
    if (!unit) return;
    const float gain = clickVolume.getGain();
    const float pan = clickPan.getNormalized();
    // A linear split between the two sides: gain 0.8 with pan 0.25 gives 0.6 and 0.2, and the two
    // always add up to the gain.
    unit->setClickLevels((1.0f - pan) * gain, pan * gain);
    unit->setClickEnabled(click.getValue() > 0);
}

// Hands the state to the unit and the direct monitoring node in any case, but writes the mute
// value and marks the channel modified only on a real change.
bool QEBChannel::setMute(bool state)
{
    if (QebProcessChannel* unit = getProcessChannel()) unit->setMuted(state);
    // Muting always silences the hardware path. Unmuting restores the fader gain there, except on
    // a kDisk channel whose monitor is off, which keeps what it has; mirrorDirectMonitoring
    // follows the same rule.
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
    // A solo-defeated channel never keeps a solo: the value is forced to 0, while the caller still
    // gets back the state it asked for.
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

bool QEBChannel::showSoloManagerState(bool (QEBChannel::*show)(bool), bool state)
{
    // The earlier flag is put back rather than cleared, so a nested call leaves it raised for the
    // outer one.
    const bool was = showingSoloState;
    showingSoloState = true;
    const bool result = (this->*show)(state);
    showingSoloState = was;
    return result;
}

bool QEBChannel::muteStateChanged(bool state)
{
    return showSoloManagerState(&QEBChannel::setMute, state);
}

bool QEBChannel::soloStateChanged(bool state)
{
    return showSoloManagerState(&QEBChannel::setSolo, state);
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
    // The release store pairs with the acquire load in playAutomation, so a thread that sees the
    // link also sees what was written before it. The unit is told afterwards, when the new link
    // can already be loaded.
    playback.store(link, std::memory_order_release);
    automationPlaybackChanged();
}

void QEBChannel::automationPlaybackChanged()
{
    if (QebProcessChannel* unit = getProcessChannel()) unit->automationPlaybackChanged();
}

// Without a channel unit only the channel's own automation runs; the curves of the link and the EQ
// lanes are played only through playAutomation, which needs a unit to write to.
void QEBChannel::processAutomation(double fromTime, double toTime)
{
    if (QebProcessChannel* unit = getProcessChannel())
        playAutomation(*unit, fromTime, toTime);
    else if (automation.isActive())
        automation.process(fromTime, toTime);
}

// Plays one stretch of time: the channel's own automation first, then the link's curves, then the
// EQ. Curve values go straight to the unit, so the mute and volume values of the channel are not
// changed here.
void QEBChannel::playAutomation(QebProcessChannel& unit, double fromTime, double toTime)
{
    if (automation.isActive()) automation.process(fromTime, toTime);
    IDeviceAutomation* link = playback.load(std::memory_order_acquire);
    IAutomationCurveList* curves = link ? link->getCurveList() : nullptr;
    for (int32 i = 0, n = curves ? curves->count() : 0; i < n; ++i)
    {
        IAutomationCurve* curve = curves->getCurve(i);
        double value = 0.0;
        // Each curve is read once, at the end of the stretch, and a non-zero result means it has
        // nothing to play. The unit then keeps its last value.
        if (!curve || curve->getValue(toTime, 1, &value) != 0) continue;
        switch (static_cast<int32>(curve->getTag()))
        {
        case kMuteTag:
            unit.setMuted(value > 0.0);
            break;
        case kVolumeTag:
            // The curve's value is a share of the fader's travel, not a gain: 0.5 is half of the
            // volume's maximum position, and the volume law turns that position into the gain.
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
    // The EQ's own lanes, after the channel's.
    if (eq) eq->playAutomation(fromTime, toTime);
}

// ---------------------------------------------------------------------------
// Delay compensation

void QEBChannel::constrainDelayCompensation(bool on, int32 limit)
{
    // Switching on disables the active plug-ins whose latency is above the limit: with a limit of
    // 64 samples, one of 64 stays and one of 65 goes. Switching off brings back the plug-ins
    // marked as temporarily disabled and does not look at the limit.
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
    // The input gain is mirrored whatever the mute and monitor state; only the output gain depends
    // on those.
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
    // Letting go of earlier nodes first makes a repeated call harmless: they leave the old root
    // before the member is overwritten.
    releaseDirectMonitoring();
    directMonitorRoot = root;
    for (QebDirectMonitoringGainNode** node : {&directMonitorInput, &directMonitorOutput})
    {
        *node = new QebDirectMonitoringGainNode;
        if (root) root->addNode(*node);
    }
    if (panner) panner->attachDirectMonitoring(root);
    // The nodes must exist by now, since the walk hands its targets to them. No list is passed, as
    // nobody else wants the result.
    collectDirectMonitoring(nullptr, nullptr);
    refreshDirectMonitoring();
}

void QEBChannel::releaseDirectMonitoring()
{
    for (QebDirectMonitoringGainNode** node : {&directMonitorInput, &directMonitorOutput})
    {
        if (!*node) continue;
        // A node leaves the root before this channel's reference goes. The root is forgotten only
        // after the loop, because both nodes need it.
        if (directMonitorRoot) directMonitorRoot->removeNode(*node);
        (*node)->releaseRef();
        *node = nullptr;
    }
    directMonitorRoot = nullptr;
    if (panner) panner->detachDirectMonitoring();
}

void QEBChannel::refreshDirectMonitoring()
{
    // Goes by isAudible, so a channel silenced by another one's solo is silent in the hardware
    // too.
    mirrorDirectMonitoring(!isAudible());
}

namespace
{

// Routing refuses loops; the bound only keeps a damaged graph from
// walking for ever.
constexpr int32 kMonitoringWalkDepth = 64;

} // namespace

// Gives the device port behind a pin if it can monitor directly, else null. The port comes with
// the reference from queryInterface, which the caller must release. Only the pin's first
// connection is looked at, and a disabled pin gives nothing.
Veltraxon::Drosk::IPort* QEBChannel::monitorablePortOf(QebDroskBusPin* pin)
{
    PPort* peer = pin && pin->isEnabled() ? pin->getConnection(0) : nullptr;
    if (!peer || !peer->isA("PDroskDevicePort")) return nullptr;
    void* answer = nullptr;
    if (peer->queryInterface(Veltraxon::Drosk::IPort::iid, &answer) != Veltraxon::kResultOk || !answer)
        return nullptr;
    auto* port = static_cast<Veltraxon::Drosk::IPort*>(answer);
    if (port->supportsDirectMonitoring()) return port;
    port->release();
    return nullptr;
}

void QEBChannel::collectDirectMonitoring(CmObject* root, CmContainer* list)
{
    // `root` is the channel where a walk began (this one when null).
    const QEBChannel* origin = this;
    if (root && root->isA("QEBChannel")) origin = static_cast<const QEBChannel*>(root);
    CmArray found(0, 8);
    // The array owns its targets and lets them go at the end of this method, so whatever is copied
    // to the caller's list needs a reference of its own.
    found.ownership = 1;
    collectMonitoredPorts(found, origin, 0);
    // An empty result is handed on as well, so that the nodes hear of a route that no longer
    // reaches a port.
    handDirectMonitoringTargets(found);
    if (!list) return;
    for (int32 i = 0; i < found.count(); ++i)
    {
        CmObject* target = found.at(i);
        // An owning list takes over a reference of its own; a sharing one
        // retains by itself.
        if (list->ownership == 1) target->retain();
        list->add(target);
    }
}

// Follows the output bus from channel to channel until it meets a driver output bus, and adds a
// target for each monitorable port there. A recorder bus may branch to several channels; other
// buses lead on to one at most.
void QEBChannel::collectMonitoredPorts(CmContainer& list, const QEBChannel* origin, int32 depth)
{
    QebOpBus* bus = outputBus;
    // The origin may pass at depth 0, where the walk starts, but coming back to it later ends that
    // branch.
    if (!bus || depth > kMonitoringWalkDepth || (depth > 0 && this == origin)) return;
    if (bus->getBusKind() == QebOpBus::kSideChain) return;
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (bus->isA("QebOpRecorder"))
    {
        // The signal goes on through every channel that records from it.
        for (int32 i = 0; QEBChannel* other = mixer ? mixer->getChannelAtIndex(i) : nullptr; ++i)
        {
            QebProcessRecorder* recorder = other->getRecorderUnit();
            if (other != this && recorder && recorder->getBus() == bus)
                other->collectMonitoredPorts(list, origin, depth + 1);
        }
        return;
    }
    if (bus->isA("QebOpDroskOutputBus"))
    {
        auto* driverBus = static_cast<QebOpDroskBus*>(bus);
        for (int32 i = 0; i < driverBus->pinCount(); ++i)
        {
            QebDroskBusPin* pin = driverBus->pinAt(i);
            if (Veltraxon::Drosk::IPort* port = monitorablePortOf(pin))
            {
                list.add(new QebDirectMonitoringTarget(pin->getSpeakerCode(), port));
                // This gives back the reference that monitorablePortOf returned, once the target
                // has been built.
                port->release();
            }
        }
        return;
    }
    // Any other bus leads to the channel that owns its unit, or else to the
    // channel that reads it.
    QEBChannel* next = nullptr;
    // The owner of the unit is preferred. The scan below runs only when there is none, and takes
    // the first channel whose input contains the bus.
    if (QebProcessUnit* unit = bus->findUnit(); unit && unit->isA("QebProcessChannel"))
        next = static_cast<QebProcessChannel*>(unit)->getChannel();
    for (int32 i = 0; !next && mixer; ++i)
    {
        QEBChannel* other = mixer->getChannelAtIndex(i);
        if (!other) break;
        if (other->getInputBus() && other->getInputBus()->containsBus(bus)) next = other;
    }
    if (next && next != this) next->collectMonitoredPorts(list, origin, depth + 1);
}

// Chooses which nodes receive the targets: the output node when the panner has no monitor nodes, a
// single balance node with all of them, or two nodes with one side each.
void QEBChannel::handDirectMonitoringTargets(const CmContainer& list)
{
    std::vector<QebDirectMonitoringTarget*> all;
    for (int32 i = 0; i < list.count(); ++i)
        if (CmObject* element = list.at(i); element && element->isA("QebDirectMonitoringTarget"))
            all.push_back(static_cast<QebDirectMonitoringTarget*>(element));
    const ASpeakerArrangement* own = getArrangement();
    const int32 speakers = own ? own->getSpeakerCount() : 0;
    QebDirectMonitoringMonoBalanceNode* first = panner ? panner->getMonitorNodeA() : nullptr;
    QebDirectMonitoringMonoBalanceNode* second = panner ? panner->getMonitorNodeB() : nullptr;
    if (!first && !second)
    {
        // Nothing pans here, so the channel's own speaker count serves for both the input and the
        // output side.
        if (directMonitorOutput) directMonitorOutput->setTargets(all, speakers, speakers);
        return;
    }
    const ASpeakerArrangement* out = outputBus ? outputBus->getInputArrangement(0) : nullptr;
    const int32 outSpeakers = out ? out->getSpeakerCount() : 0;
    if (!first || !second)
    {
        // One balance node pans both sides itself.
        (first ? first : second)->setTargets(all, speakers, outSpeakers);
        return;
    }
    // Targets are sorted by the first two speakers of the output bus: one on speaker 0 goes to the
    // first node, one on speaker 1 to the second. A target on another speaker goes to neither, and
    // without an output bus both halves stay empty.
    std::vector<QebDirectMonitoringTarget*> halves[2];
    for (QebDirectMonitoringTarget* target : all)
        for (int32 side = 0; side < 2; ++side)
            if (ASpeakerProperty* speaker = out ? out->getSpeaker(side) : nullptr;
                speaker && speaker->isSameSpeaker(target->getSpeaker()))
            {
                halves[side].push_back(target);
                break;
            }
    first->setTargets(halves[0], speakers, outSpeakers);
    second->setTargets(halves[1], speakers, outSpeakers);
}

// ---------------------------------------------------------------------------
// Connector and channel interface

tresult QEBChannel::getBusInfo(Veltraxon::FUnknown* descriptor)
{
    // The descriptor is filled in two independent ways: the speakers through its interface, the
    // bus id through its record class. An object offering neither is left as it is and still gets
    // kResultOk.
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

// Connects by setting the bus values, not by calling setInputBus or setOutputBus. For a channel,
// this one's output into its input is tried first and the opposite direction second. An identifier
// counts only if the value's own menu offers it.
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
    // With a bare bus record the order is reversed: the bus is tried as this channel's input
    // first, then as its output.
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

// Channels are compared by bus object and in both directions, bus records by identifier. The null
// tests keep two channels without buses from counting as connected.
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
