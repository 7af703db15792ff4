#include "midi/tracks/mmiditrack.h"

#include "base/object/fseam.h"
#include "midi/tracks/mcyclerecordmanager.h"

#include "base/containers/cmarray.h"
#include "base/messages/fmessage.h"
#include "gui/controller/ucontroller.h"
#include "midi/channel/pmidichannel.h"
#include "midi/channel/pmidimixerdevice.h"
#include "midi/pmergedmidiinput.h"
#include "midi/pmidievent.h"
#include "midi/pmidiport.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/ports/pportfilter.h"
#include "model/devices/ports/pportregistry.h"
#include "model/root/mroot.h"
#include "transport/transport/tgtransport.h"

#include <cstring>
#include <mutex>

CM_IMPLEMENT_CLASS(MMidiTrack, MTrack, 4);

namespace
{
std::atomic<MMidiTrack::RefillRequest> gMidiTrackRefill{nullptr};
std::atomic<MMidiTrack::PlayerRegistration> gMidiTrackPlayer{nullptr};
std::atomic<FLock*> gMidiTrackPlayerLock{nullptr};

bool midiTrackIsMessage(FMessage& message, const char8* name)
{
    const char8* own = message.getName();
    return own && std::strcmp(own, name) == 0;
}
} // namespace

QUIVRA_SEAM(mMidiTrackSetRefillRequestSeam, "MMidiTrack::setRefillRequest", "tessel_midi");

void MMidiTrack::setRefillRequest(RefillRequest request)
{
    mMidiTrackSetRefillRequestSeam.setInstalled(request != nullptr);
    gMidiTrackRefill.store(request);
}

QUIVRA_SEAM(mMidiTrackSetPlayerRegistrationSeam, "MMidiTrack::setPlayerRegistration", "tessel_midi");

void MMidiTrack::setPlayerRegistration(PlayerRegistration registration)
{
    mMidiTrackSetPlayerRegistrationSeam.setInstalled(registration != nullptr);
    gMidiTrackPlayer.store(registration);
}

QUIVRA_SEAM(mMidiTrackSetPlayerLockSeam, "MMidiTrack::setPlayerLock", "tessel_midi");

void MMidiTrack::setPlayerLock(FLock* lock)
{
    mMidiTrackSetPlayerLockSeam.setInstalled(lock != nullptr);
    gMidiTrackPlayerLock.store(lock);
}

FLock* MMidiTrack::playerLock()
{
    return gMidiTrackPlayerLock.load();
}

MMidiTrack::MMidiTrack()
{
    setUpFields();
}

MMidiTrack::MMidiTrack(MRoot* owner, const PConnectionInfo& output) : MMidiTrack(owner, output, nullptr) {}

MMidiTrack::MMidiTrack(MRoot* owner, const PConnectionInfo& output, PMidiChannel* given)
    : MTrack(nullptr, output), root(owner)
{
    setUpFields();
    makePorts();
    takeChannel(given ? given : new PMidiChannel(this));
}

MMidiTrack::MMidiTrack(const MMidiTrack& other)
    : MTrack(other), IMidiEventReceiver(), PSoloHandler(), IMidiChannelTrack(), root(other.root),
      inputConnection(other.inputConnection), midiChannel(other.midiChannel.load()), bank(other.bank),
      patch(other.patch), presetIndex(other.presetIndex)
{
    activity.setValue(0);
    setPresetObject(other.presetObject);
}

MMidiTrack::~MMidiTrack()
{
    if (active) deactivate();
    if (recording.load()) applyRecordEnable(false);
    setRecordStartPart(nullptr);
    // No manager outlives its track on the transport's list.
    if (cycleRecordManager)
    {
        MCycleRecordManager* manager = std::exchange(cycleRecordManager, nullptr);
        retiredCycleRecordManagers.push_back(manager);
    }
    serveCycleRecordManagers();
    dropChannel();
    if (midiInput)
    {
        // No delivery reaches this track once the receiver is gone.
        midiInput->setReceiver(nullptr);
        midiInput->disconnectAll();
        midiInput->release();
        midiInput = nullptr;
    }
    if (midiOutput)
    {
        midiOutput->disconnectAll();
        midiOutput->release();
        midiOutput = nullptr;
    }
    changed(2);
    {
        FGuard guard(inputLock);
        for (PMidiEvent* each : inputQueue)
            each->releaseRef();
        inputQueue.clear();
    }
    for (PMidiEvent* each : pendingActivity)
        each->releaseRef();
    for (PMidiEvent* each : heldNotes)
        each->releaseRef();
    setPresetObject(nullptr);
}

void MMidiTrack::setUpFields()
{
    PConnectionInfo input;
    input.type = PConnectionInfo::kPort;
    input.channelID = 2;
    // A new track listens to every MIDI input when the studio merges them.
    if (PMergedMidiInput* merged = PMergedMidiInput::getInstance())
        if (PMidiOutput* port = merged->getOutput())
        {
            Veltraxon::String device;
            port->getDeviceName(device);
            input.deviceName.assign(device);
            input.portName.assign(port->getName());
        }
    inputConnection = input;
    channelStates.reset();
}

void MMidiTrack::makePorts()
{
    midiInput = new PMidiInput(nullptr, "MIDI In", 0, this, 0);
    midiOutput = new PMidiOutput(nullptr, "MIDI Out");
}

void MMidiTrack::takeChannel(PMidiChannel* made)
{
    channel = made;
    if (!channel) return;
    channel->setOwnerTrack(this);
    if (UValue* monitor = channel->getParameterByTag(PMidiChannel::kMonitorTag)) monitor->addDependent(this);
    if (UValue* record = channel->getParameterByTag(PMidiChannel::kRecordEnableTag))
        record->addDependent(this);
    if (midiOutput) midiOutput->connect(channel->getInputPort());
}

void MMidiTrack::dropChannel()
{
    if (!channel) return;
    if (UValue* monitor = channel->getParameterByTag(PMidiChannel::kMonitorTag))
        monitor->removeDependent(this);
    if (UValue* record = channel->getParameterByTag(PMidiChannel::kRecordEnableTag))
        record->removeDependent(this);
    if (midiOutput) midiOutput->disconnect(channel->getInputPort());
    if (isCoupledWith(channel)) decouple(channel);
    if (channel->getOwnerTrack() == this) channel->setOwnerTrack(nullptr);
    channel->release();
    channel = nullptr;
}

CmObject* MMidiTrack::getChannel() const
{
    return channel;
}

// The port whose peer the output connection record names: the track event's
// connect and disconnect and the record's refresh work on it.
PPort* MMidiTrack::getPort()
{
    return connectingRecord ? nullptr : getOutputPort();
}

bool MMidiTrack::connect()
{
    if (getConnectionInfo().type != PConnectionInfo::kPort) return MTrack::connect();
    // The base marks the track connected; the destination is found here, so
    // that one the registry does not know (or know of) leaves the output
    // unconnected rather than stood in for.
    connectingRecord = true;
    const bool connected = MTrack::connect();
    connectingRecord = false;
    if (connected)
        if (PPort* destination = findRecordedDestination()) setOutput(destination);
    return connected;
}

PPort* MMidiTrack::findRecordedDestination()
{
    Veltraxon::String id;
    PPortRegistry* registry = PPortRegistry::instance();
    // The destination takes MIDI in.
    if (!registry || !PPort::buildIDFromConnection(id, getConnectionInfo(), false)) return nullptr;
    return registry->findPortByID(PPortID(FString(id).text8()), true);
}

PPort* MMidiTrack::getSecondPort()
{
    return midiInput;
}

void MMidiTrack::updateConnectionInfo()
{
    PConnectionInfo record = getConnectionInfo();
    if (record.type != PConnectionInfo::kPort) return MTrack::updateConnectionInfo();
    // The destination, not the channel's own port; a destination that went
    // (or one the registry does not know) keeps the record as it was.
    PPort* destination = PPort::firstRegisteredConnection(getOutputPort());
    PPortRegistry* registry = PPortRegistry::instance();
    if (destination && registry && registry->describeConnection(destination, record)) setConnectionInfo(record);
}

// ----- The default MIDI output -----

namespace
{
std::mutex gMidiTrackDefaultOutputLock;

// Never destroyed: tracks that go at exit may still choose their output.
FString& midiTrackDefaultOutput()
{
    static FString* id = new FString;
    return *id;
}
} // namespace

void MMidiTrack::setDefaultMidiOutput(const char8* id)
{
    std::lock_guard<std::mutex> guard(gMidiTrackDefaultOutputLock);
    midiTrackDefaultOutput().assign(id ? id : "");
}

FString MMidiTrack::getDefaultMidiOutput()
{
    std::lock_guard<std::mutex> guard(gMidiTrackDefaultOutputLock);
    return midiTrackDefaultOutput();
}

PPortFilter MMidiTrack::destinationFilter()
{
    PPortFilter filter(PPortFilter::kInputs, "midi");
    filter.addSubType("system");
    filter.addSubType("virtual");
    filter.addSubType("proxy");
    filter.addExcludedSubType("alias");
    return filter;
}

bool MMidiTrack::findDefaultMidiOutput(PConnectionInfo& connection)
{
    PPortRegistry* registry = PPortRegistry::instance();
    if (!registry) return false;
    const FString remembered = getDefaultMidiOutput();
    // Only a present port: a missing one is not stood in for here.
    PPort* port = remembered.isEmpty() ? nullptr : registry->findPortByID(PPortID(remembered.text8()), false);
    if (!port)
    {
        // The computer's own destinations come first.
        PPortFilter system(PPortFilter::kInputs, "midi");
        system.addSubType("system");
        CmArray found(0, 10);
        if (registry->queryPorts(system, found) || registry->queryPorts(destinationFilter(), found))
            port = static_cast<PPort*>(found.at(0));
        PPortID id;
        if (port && port->getID(id)) setDefaultMidiOutput(id.text8());
    }
    return port && registry->describeConnection(port, connection);
}

PMidiOutput* MMidiTrack::getOutputPort() const
{
    return channel ? channel->getOutputPort() : nullptr;
}

UValue* MMidiTrack::channelValue(int32 tag) const
{
    return channel ? channel->getParameterByTag(tag) : nullptr;
}

int32 MMidiTrack::runPhase()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getRunPhase() : TGTransport::kStopped;
}

double MMidiTrack::playPosition()
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? transport->getPlayPosition() : 0.0;
}

void MMidiTrack::requestRefill()
{
    // The player marks the track under its own lock, where its passes read
    // the mark.
    if (RefillRequest request = gMidiTrackRefill.load())
        request(*this);
    else
        setCatchUpPending(true);
}

// ----- Project life -----

bool MMidiTrack::activate()
{
    if (active) return true;
    active = true;
    if (root)
    {
        if (PlayerRegistration registration = gMidiTrackPlayer.load()) registration(*this, true);
        // "Idle" drains the input, shows the activity and ends previews.
        UController::instance().addIdleClient(this);
    }
    if (runPhase() == TGTransport::kRunning)
        flags.fetch_or(uint16(kTransportRunning));
    else
        flags.fetch_and(uint16(~kTransportRunning));
    if (channel)
    {
        channel->activate();
        if (PMidiMixerDevice* mixer = PMidiMixerDevice::getInstance()) mixer->addMidiChannel(channel);
        channel->updateInstrumentLink();
        // The track and its channel solo and mute together.
        channel->couple(this);
    }
    PSoloManager::instance().addHandler(this);
    if (midiInput && midiInput->getConnectionCount() == 0)
        if (PPortRegistry* registry = PPortRegistry::instance())
            registry->connectByRecord(midiInput, inputConnection, false);
    if (midiOutput && channel && !midiOutput->isConnectedTo(channel->getInputPort()))
        midiOutput->connect(channel->getInputPort());
    if (channel)
    {
        applyRecordEnable(isRecordEnabled());
        applyMonitor(isMonitorEnabled());
    }
    changed(1);
    channelStates.reset();
    sendPatch();
    return true;
}

bool MMidiTrack::deactivate()
{
    if (!active) return true;
    flags.fetch_or(uint16(kDeactivating));
    PSoloManager::instance().removeHandler(this);
    UController::instance().removeIdleClient(this);
    if (channel) channel->deactivate();
    sendRecordedNoteOffs(-1);
    rememberInputConnection();
    if (midiInput) midiInput->disconnectAll();
    flushNow();
    if (root)
        if (PlayerRegistration registration = gMidiTrackPlayer.load()) registration(*this, false);
    if (channel && isCoupledWith(channel)) decouple(channel);
    if (PMidiMixerDevice* mixer = PMidiMixerDevice::getInstance())
        if (channel) mixer->removeMidiChannel(channel);
    flags.fetch_and(uint16(~kDeactivating));
    active = false;
    changed(1);
    return true;
}

void MMidiTrack::rememberInputConnection()
{
    // An input that lost its peer keeps the routing it was stored with.
    if (!midiInput || midiInput->getConnectionCount() == 0) return;
    if (PPortRegistry* registry = PPortRegistry::instance())
    {
        // The source the input is connected to, not the input itself.
        PConnectionInfo described;
        PPort* source = PPort::firstRegisteredConnection(midiInput);
        if (source && registry->describeConnection(source, described)) inputConnection = described;
    }
}

// ----- Solo and mute -----

bool MMidiTrack::muteStateChanged(bool mute)
{
    setMute(mute);
    return mute;
}

void MMidiTrack::setMute(bool mute)
{
    {
        // The player's passes read the flag under the track lock.
        FGuard guard(getTrackLock());
        setQueueFlag(mute);
        mutedMirror.store(mute, std::memory_order_release);
    }
    if (mute)
        stop();
    else
    {
        if (runPhase() == TGTransport::kRunning)
            flags.fetch_or(uint16(kTransportRunning));
        else
            flags.fetch_and(uint16(~kTransportRunning));
        requestRefill();
    }
    deferChanged(1);
    if (root) root->setModified();
}

bool MMidiTrack::soloStateChanged(bool solo)
{
    // The destination behind the channel forwards solo; never while the
    // manager works off its own requests.
    PSoloManager* manager = PSoloManager::existing();
    if (manager && manager->isBusy()) return solo;
    deferChanged(1);
    if (PMidiOutput* out = getOutputPort())
    {
        FMessage message(solo ? "SoloOn" : "SoloOff");
        out->sendMessage(&message);
    }
    return solo;
}

// ----- Messages -----

void MMidiTrack::update(CmObject* sender, int32 code)
{
    if (code == 1 && sender)
        if (auto* value = dynamic_cast<UValue*>(sender))
        {
            if (value->getTag() == PMidiChannel::kMonitorTag) applyMonitor(value->getValue() != 0);
            if (value->getTag() == PMidiChannel::kRecordEnableTag) applyRecordEnable(value->getValue() != 0);
        }
    MTrack::update(sender, code);
}

bool MMidiTrack::notify(FMessage& message)
{
    if (midiTrackIsMessage(message, "Idle"))
    {
        if (previewOn && playPosition() > previewNoteTime + 1.0) stopPreviewNote();
        drainInputQueue();
        processRecordedNotes(playPosition());
        serveCycleRecordManagers();
        FGuard guard(getTrackLock());
        const double now = playPosition();
        if (!pendingActivity.empty()) showDueActivity(now);
        if (activityHoldUntil > 0.0 && now > activityHoldUntil && heldNotes.empty())
        {
            activity.setValue(activity.getValue() - 2);
            if (activity.getValue() == 0) activityHoldUntil = -1.0;
        }
        else if (activity.getValue() >= 1)
            activity.setValue(activity.getValue() - 1);
        // The channel's meter (the row's activity bar) falls with the
        // activity; what is due raises it again.
        if (UValue* meter = channelValue(PMidiChannel::kMeterTag))
            if (meter->getValue() > activity.getValue()) meter->setValue(activity.getValue());
        return true;
    }
    if (midiTrackIsMessage(message, "WriteAccessInRecord"))
    {
        // An edit of the part being recorded in its editor ends this pass;
        // the next played event begins another with an undo step of its own.
        bool stopping = false;
        {
            FGuard guard(stateLock);
            stopping = !(flags.load() & kRecordEditing) && recordPart && recordPart == recordStartPart;
            if (stopping) flags.fetch_or(uint16(kWriteAccessInRecord));
        }
        if (stopping) stopRecord(playPosition());
        return true;
    }
    if (midiTrackIsMessage(message, "Domain Changed"))
    {
        // Only read under the state lock: switching record enable off and
        // on again punches out and in, which takes the application
        // controller's lock, which comes before the state lock.
        bool toggle = false;
        {
            FGuard guard(stateLock);
            TGTransport* transport = TGTransport::getGlobal();
            toggle = hasRecordContext() && transport && transport->isRecording();
        }
        if (toggle)
        {
            applyRecordEnable(false);
            applyRecordEnable(true);
        }
        return true;
    }
    if (midiTrackIsMessage(message, "SoloOn") || midiTrackIsMessage(message, "SoloOff"))
    {
        PSoloManager::instance().setSolo(this, midiTrackIsMessage(message, "SoloOn"));
        return true;
    }
    if (midiTrackIsMessage(message, "SoloCount"))
    {
        if (isSoloed()) message.setInt("Count", message.getInt("Count") + 1);
        return true;
    }
    if (midiTrackIsMessage(message, "UpdateAudioChannelAssociation"))
    {
        changed(1);
        return true;
    }
    if (midiTrackIsMessage(message, "Trigger Output Events"))
    {
        start();
        return true;
    }
    return MTrack::notify(message);
}
