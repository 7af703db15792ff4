// Channel removal, the bulk removal and reset, deactivation, and the upkeep
// of routes when a bus changes, goes or is handed to another channel.
//
// Every change of the channel set happens between a suspend of the root and a
// deferred resume; removing one channel also holds the global transport's
// listener lock, so that no transport broadcast meets a half-removed channel.
// The order is fixed: transport lock, then the suspension.

#include "audio/buses/busdescriptor.h"
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/ichannel.h"
#include "audio/channels/qebaudiochannel.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/channels/qebprocesschannel.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/units/qebprocessbus.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "gui/controller/ucontroller.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "midi/channel/pmidimixerdevice.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/ports/pport.h"
#include "transport/transport/tgtransport.h"
#include "transportdevices/transportdevice.h"

QUIVRA_DEFINE_IID(Veltraxon::Qeb::IChannelManager, "5C0E7A21B4D94F3E8A6D19C2E07B3F58");

namespace
{

constexpr const char8* kRemRoutingWindow = "QebRoutingWindow";
constexpr const char8* kRemConnectionsWindow = "QEBConnectionsWindow";

// The bus as a selector names it; 0 for none.
int32 remBusId(const QebOpBus* bus)
{
    return bus ? bus->getBusId() : 0;
}

// A bus lies in `outer` when it is that bus or one of its child buses.
bool remLiesIn(const QebOpBus* bus, const QebOpBus* outer)
{
    return bus && outer && outer->containsBus(bus);
}

// The bus of that identifier when it lies in `outer`, else null. Selectors
// name buses by identifier; this needs no resolver.
QebOpBus* remBusIn(int32 busId, QebOpBus* outer)
{
    return outer ? outer->findBusWithId(busId) : nullptr;
}

// The bus a channel side uses inside `outer`: the bus attached to that side,
// else the one its selector names; null when neither lies in `outer`.
QebOpBus* remUsedIn(QebOpBus* attached, QEBBusValue& selector, QebOpBus* outer)
{
    if (remLiesIn(attached, outer)) return attached;
    return remBusIn(selector.getBusId(), outer);
}

QebOpBus* remInputIn(QEBChannel& channel, QebOpBus* outer)
{
    return remUsedIn(channel.getInputBus(), channel.getInputBusValue(), outer);
}

QebOpBus* remOutputIn(QEBChannel& channel, QebOpBus* outer)
{
    return remUsedIn(channel.getOutputBus(), channel.getOutputBusValue(), outer);
}

bool remIsChildBus(const QebOpBus* bus)
{
    QebProcessNode* parent = bus ? bus->getParent() : nullptr;
    return parent && parent->isA("QebOpBus");
}

bool remSameArrangement(const QebOpBus* a, const QebOpBus* b)
{
    ASpeakerArrangement* first = a ? a->getInputArrangement(0) : nullptr;
    ASpeakerArrangement* second = b ? b->getInputArrangement(0) : nullptr;
    return first && second && first->isSameAs(*second);
}

// The bus a route that used `used` takes when it moves to `target`: the
// target itself, or for a child bus the first child of the target with the
// same speakers (null: the route stays as it is).
QebOpBus* remTransferTarget(QebOpBus* used, QebOpBus* target)
{
    if (!target) return nullptr;
    if (!remIsChildBus(used)) return target;
    for (int32 i = 0; i < target->childBusCount(); ++i)
        if (QebOpBus* child = target->childBusAt(i); child && remSameArrangement(child, used)) return child;
    return nullptr;
}

// Every channel of the device in mixer index order.
template <typename Visit>
void remForEachChannel(const QEBMixerDevice& device, Visit visit)
{
    for (const QEBMixerDevice::ChannelArray which : QEBMixerDevice::kMixerIndexOrder)
    {
        const CmArray& array = device.channelArray(which);
        for (int32 i = 0; i < array.count(); ++i)
            if (CmObject* object = array.at(i); object && object->isA("QEBChannel"))
                visit(*static_cast<QEBChannel*>(object));
    }
}

// Every send slot of the channel's sends folder.
template <typename Visit>
void remForEachSend(QEBChannel& channel, Visit visit)
{
    ASlotFolder* sends = channel.getSends();
    if (!sends) return;
    for (int32 i = 0; i < sends->countSlots(); ++i)
        if (ASlot* slot = sends->slotAt(i); slot && slot->isA("ASendSlot"))
            visit(*static_cast<ASendSlot*>(slot));
}

// The transport's listener lock for the length of a removal; nothing without
// a global transport.
class RemTransportLock
{
public:
    RemTransportLock() : transport(TGTransport::getGlobal())
    {
        if (transport) transport->getListenerLock().lock();
    }
    ~RemTransportLock()
    {
        if (transport) transport->getListenerLock().unlock();
    }
    RemTransportLock(const RemTransportLock&) = delete;
    RemTransportLock& operator=(const RemTransportLock&) = delete;

private:
    TGTransport* transport;
};

int32 remCountChannels(const QEBMixerDevice& device)
{
    int32 total = 0;
    for (const QEBMixerDevice::ChannelArray which : QEBMixerDevice::kMixerIndexOrder)
        total += device.channelArray(which).count();
    return total;
}

// A descriptor's pins as the driver bus takes its connections.
class RemConnectionList final : public IQebBusConnectionList
{
public:
    explicit RemConnectionList(Veltraxon::Qeb::IBusDescriptor2& descriptor) : descriptor(descriptor) {}
    int32 connectionCount() override { return descriptor.getPinCount(); }
    uint32 speakerBitAt(int32 index) override
    {
        return Veltraxon::Qeb::BusDescriptor::maskBitOf(descriptor.getPinSpeaker(index));
    }
    CmObject* portAt(int32 index) override
    {
        return CmObject::castFromUnknown(descriptor.getPinPort(index), "CmObject");
    }

private:
    Veltraxon::Qeb::IBusDescriptor2& descriptor;
};

} // namespace

// ---------------------------------------------------------------------------
// One channel

bool QEBMixerDevice::removeMixerChannel(QEBChannel* channel)
{
    if (!channel) return false;
    // A preload pass walks the channel arrays; it must not meet the change.
    // It is paused before the transport lock, so the lock is never held
    // while a pass ends.
    QEBPreloadThread::PauseGuard preloadPause;
    RemTransportLock transportLock;
    suspendEngine();

    // Channels that record from this one's recorder bus lose that input.
    if (QebProcessRecorder* recorder = channel->getRecorderUnit())
        for (int32 i = recorder->outputUnitCount() - 1; i >= 0; --i)
            if (auto* reader = dynamic_cast<QebProcessChannel*>(recorder->outputUnitAt(i)))
                if (QEBChannel* owner = reader->getChannel()) owner->getInputBusValue().setBusId(0);

    const int32 kind = channel->getKind();
    ChannelArray holder = kUnusedArray;
    for (const ChannelArray which : kMixerIndexOrder)
        if (channels[which].indexOfIdentical(channel) >= 0) holder = which;
    switch (kind)
    {
    case PMixerChannel::kInput:
        if (QebOpBus* output = channel->getOutputBus())
        {
            if (output == defaultInputBus)
            {
                defaultInputBus = nullptr;
                deferChanged(kDefaultInputChanged);
                repickInput = 1;
            }
            if (previewChannel && remBusIn(previewChannel->getInputBusValue().getBusId(), output))
                previewChannel->getInputBusValue().setBusId(0);
        }
        break;
    case PMixerChannel::kOutput:
        dropPreviewRouteInto(channel->getInputBus());
        if (channel->getInputBus() == defaultOutputBus)
        {
            repickOutput = 1;
            if (defaultOutputBus)
            {
                defaultOutputBus = nullptr;
                deferChanged(kDefaultOutputChanged);
            }
        }
        break;
    default:
        break;
    }
    if (holder != kUnusedArray) channels[holder].remove(channel);
    // An input or output channel's own buses leave the list too, or their
    // names stay taken and the list grows with every reload. Other channels
    // list none of their own: the bus an audio track records from is the
    // input channel's and stays.
    if (kind == PMixerChannel::kInput || kind == PMixerChannel::kOutput) unlistBuses(channel);

    // The folder hands its reference back when the channel was a child.
    if (PMixerDevice::removeChannel(channel))
    {
        deferChanged(100 + kind);
        PSoloManager::instance().removeHandler(channel);
        PSoloManager::instance().removeMuteOnlyHandler(channel);
        channel->dropConnections();
        channel->changed(kChannelGoing);
        forgetShownChannel(channel);
        // The channel and its units go now, while the engine stands.
        channel->releaseRef();
    }

    if (kind == PMixerChannel::kInput || kind == PMixerChannel::kOutput)
    {
        refreshRoutingWindow();
        signalRouting();
    }
    else if (kind == PMixerChannel::kSubmixer || kind == PMixerChannel::kFxMixer)
    {
        signalRouting();
        if (UWindow* connections = UDesktop::findWindowForModel(kRemConnectionsWindow, this))
        {
            PMidiMixerDevice::notifyUpdate(this, 1);
            if (FDependencies* dependencies = FDependencies::instance()) dependencies->flushDeferred(this);
            FMessage message("Remove GroupFX");
            connections->notify(message);
        }
    }
    resumeEngineLater();
    return true;
}

// ---------------------------------------------------------------------------
// All channels, reset, deactivation

void QEBMixerDevice::removeAllChannels(const char8* exceptClass)
{
    const uint8 previousBatch = batch;
    batch = 1;
    if (UWindow* connections = UDesktop::findWindowForModel(kRemConnectionsWindow, this))
        connections->close();
    int32 index = 0;
    while (QEBChannel* channel = getChannelAtIndex(index))
    {
        if (exceptClass && channel->isA(exceptClass))
        {
            ++index;
            continue;
        }
        const int32 before = remCountChannels(*this);
        removeMixerChannel(channel);
        // The next channel moves into place; one that stayed is passed over.
        if (remCountChannels(*this) >= before) ++index;
    }
    PMidiMixerDevice::notifyUpdate(this, 1);
    batch = previousBatch;
    refreshRoutingWindow();
}

void QEBMixerDevice::reset()
{
    closeChannelWindows();
    suspendEngine();
    if (instrumentRack) instrumentRack->reset();
    for (const ChannelArray which : {kDiskArray, kSubmixerArray, kFxmixerArray, kInterAppArray})
        while (QEBChannel* first = channelIn(which, 0))
        {
            const int32 before = channels[which].count();
            removeMixerChannel(first);
            if (channels[which].count() >= before) break;
        }
    FDependencies* dependencies = FDependencies::instance();
    if (dependencies) dependencies->flushDeferred(this);
    for (const ChannelArray which : kMixerIndexOrder)
        for (int32 i = 0; i < channels[which].count(); ++i)
            if (QEBChannel* channel = channelIn(which, i))
            {
                channel->reset(true);
                channel->updateAfterRestore();
                if (dependencies) dependencies->flushDeferred(this);
            }
    resumeEngineLater();
}

bool QEBMixerDevice::deactivatePorts()
{
    // The audio previewer's reference comes with the preview handling.
    UController::instance().removeIdleClient(this);
    if (TransportDevice* transport = TransportDevice::getInstance()) transport->removeSubDevice(this);
    addMeterClient(false);
    // The root's activation is not called here: it opens a bracket that only
    // its preparation closes, and an unclosed one would make every later
    // preparation of the engine do nothing. One suspension is held however
    // often it is called; activation or destruction ends it.
    if (!deactivated)
    {
        suspendEngine();
        deactivated = 1;
    }
    if (instrumentRack) instrumentRack->reset();
    removeAllChannels();
    {
        QEBPreloadThread::PauseGuard preloadPause;
        for (const ChannelArray which : kMixerIndexOrder)
            channels[which].removeAll();
    }
    closeChannelWindows();
    // The engine stays suspended: the device is going.
    return true;
}

void QEBMixerDevice::endDeactivation()
{
    if (!deactivated) return;
    deactivated = 0;
    resumeEngineLater();
}

// ---------------------------------------------------------------------------
// Routing upkeep

void QEBMixerDevice::refreshRoutingWindow()
{
    if (batch) return;
    if (UWindow* routing = UDesktop::findWindowForModel(kRemRoutingWindow, this)) routing->invalidate();
}

void QEBMixerDevice::signalRouting()
{
    if (!noticesSuppressed) routingTarget.changed(kRoutingChanged);
}

void QEBMixerDevice::removeChildBus(QebOpBus* bus)
{
    suspendEngine();
    auto* parent = bus ? dynamic_cast<QebOpBus*>(bus->getParent()) : nullptr;
    if (parent)
    {
        remForEachChannel(*this,
                          [bus](QEBChannel& channel)
                          {
                              if (remInputIn(channel, bus))
                              {
                                  channel.getInputBusValue().setBusId(0);
                                  return;
                              }
                              if (remOutputIn(channel, bus)) channel.getOutputBusValue().setBusId(0);
                              remForEachSend(channel,
                                             [bus](ASendSlot& send)
                                             {
                                                 if (remBusIn(send.getOutputBusValue().getBusId(), bus))
                                                     send.getOutputBusValue().touch();
                                             });
                          });
        dropPreviewRouteInto(bus);
        parent->removeChildBus(bus);
        signalRouting();
    }
    resumeEngineLater();
}

void QEBMixerDevice::dropPreviewRouteInto(QebOpBus* bus)
{
    // The preview's own channel is in no channel array, so the walks above
    // never meet it: it must not go on writing into a bus that is gone.
    QEBAudioChannel* playback = previewChannel ? previewChannel->getPlaybackChannel() : nullptr;
    if (bus && playback && remOutputIn(*playback, bus)) playback->setOutputBus(nullptr);
    // Nor show the values of the channel the bus belongs to.
    if (previewChannel && previewChannel->getFollowedChannel() &&
        previewChannel->getFollowedChannel()->getInputBus() == bus)
        previewChannel->followChannel(nullptr);
}

bool QEBMixerDevice::transferRouting(QEBChannel* from, QEBChannel* to)
{
    if (!from || !to || from->getKind() != to->getKind()) return false;
    QebOpBus* fromOutput = from->getOutputBus();
    QebOpBus* fromInput = from->getInputBus();
    QebOpBus* toOutput = to->getOutputBus();
    QebOpBus* toInput = to->getInputBus();
    remForEachChannel(*this,
                      [&](QEBChannel& channel)
                      {
                          if (QebOpBus* input = remInputIn(channel, fromOutput))
                              if (QebOpBus* target = remTransferTarget(input, toOutput))
                                  channel.getInputBusValue().setBusId(remBusId(target));
                          if (QebOpBus* output = remOutputIn(channel, fromInput))
                              if (QebOpBus* target = remTransferTarget(output, toInput))
                                  channel.getOutputBusValue().setBusId(remBusId(target));
                          remForEachSend(channel,
                                         [&](ASendSlot& send)
                                         {
                                             QebOpBus* destination =
                                                 remBusIn(send.getOutputBusValue().getBusId(), fromInput);
                                             if (!destination) return;
                                             if (QebOpBus* target = remTransferTarget(destination, toInput))
                                                 send.getOutputBusValue().setBusId(remBusId(target));
                                         });
                      });
    return true;
}

void QEBMixerDevice::notifyBusChanged(QebOpBus* bus)
{
    remForEachChannel(*this,
                      [bus](QEBChannel& channel)
                      {
                          if (remInputIn(channel, bus)) channel.getInputBusValue().touch();
                          if (remOutputIn(channel, bus)) channel.getOutputBusValue().touch();
                          remForEachSend(channel,
                                         [bus](ASendSlot& send)
                                         {
                                             if (remBusIn(send.getOutputBusValue().getBusId(), bus))
                                                 send.getOutputBusValue().touch();
                                         });
                      });
    signalRouting();
}

// ---------------------------------------------------------------------------
// IChannelManager

Veltraxon::Qeb::IChannel* QEBMixerDevice::createIOChannel(bool isInput, const char16* busName,
                                                          const char16* tag,
                                                          Veltraxon::Qeb::IBusDescriptor2* connections)
{
    if (!connections) return nullptr;
    uint32 mask = 0;
    for (int32 i = 0; i < connections->getPinCount(); ++i)
        mask |= Veltraxon::Qeb::BusDescriptor::maskBitOf(connections->getPinSpeaker(i));
    ASpeakerArrangement arrangement;
    arrangement.setChannelMask(mask);
    QebOpDroskBus* bus =
        isInput ? createInputBus(busName, arrangement, false) : createOutputBus(busName, arrangement, false);
    if (!bus || !bus->isA("QebOpDroskBus")) return nullptr;
    RemConnectionList list(*connections);
    bus->applyConnections(list);
    QEBChannel* channel = findChannelWithBus(bus, isInput);
    if (!channel) return nullptr;
    channel->setTagText(tag);
    return static_cast<Veltraxon::Qeb::IChannel*>(channel);
}

tresult QEBMixerDevice::removeChannel(Veltraxon::FUnknown* object)
{
    auto* channel = static_cast<QEBChannel*>(CmObject::castFromUnknown(object, "QEBChannel"));
    if (!channel) return Veltraxon::kInvalidArgument;
    removeMixerChannel(channel);
    return Veltraxon::kResultOk;
}
