// Channel creation by kind, the bus channels with their identifiers and pin
// limits, unique bus names, the default buses, the export channel and the
// lookups the rest of the program reaches channels by.

#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/buses/qeboprecorder.h"
#include "audio/channels/qebinstrumentchannel.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/mixer/qebchannelsnode.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/archive/farchive.h"
#include "base/messages/fmessage.h"
#include "base/streams/fstreamer.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/channels/psolomanager.h"

#include <cmath>

namespace
{

// The array a kind's channels are kept in; kUnusedArray for kinds without one.
QEBMixerDevice::ChannelArray arrayOfKind(int32 kind)
{
    // Input and output kinds have an array here although createChannel turns them down: their
    // channels come from the bus functions and the restore, but are counted and looked up by kind
    // like the others. Test the result for kUnusedArray before indexing channels with it.
    switch (kind)
    {
    case PMixerChannel::kInput:
        return QEBMixerDevice::kInputArray;
    case PMixerChannel::kInstrument:
        return QEBMixerDevice::kInstrumentArray;
    case PMixerChannel::kDisk:
        return QEBMixerDevice::kDiskArray;
    case PMixerChannel::kSynth:
        return QEBMixerDevice::kSynthArray;
    case PMixerChannel::kInterApp:
        return QEBMixerDevice::kInterAppArray;
    case PMixerChannel::kSubmixer:
        return QEBMixerDevice::kSubmixerArray;
    case PMixerChannel::kFxMixer:
        return QEBMixerDevice::kFxmixerArray;
    case PMixerChannel::kOutput:
        return QEBMixerDevice::kOutputArray;
    default:
        return QEBMixerDevice::kUnusedArray;
    }
}

// Compares the operator's first input arrangement. A null operator, or one without an arrangement
// there, counts as different.
bool sameSpeakers(QebOperator* op, const ASpeakerArrangement& arrangement)
{
    ASpeakerArrangement* own = op ? op->getInputArrangement(0) : nullptr;
    return own && own->isSameAs(arrangement);
}

} // namespace

// ---------------------------------------------------------------------------
// The channels node

bool QEBMixerDevice::insertChannel(PDeviceNode* node, int32 index)
{
    // The channels node is made on demand, ahead of the insertion that needs it. A null node makes
    // none and goes straight to the base class.
    if (node && !getChannelsNode())
    {
        auto* folder = new QEBChannelsNode(this);
        // Gives up the reference that came with new when the folder is not adopted; an adopted one
        // is left alone.
        if (!adoptChannelsNode(folder)) folder->releaseRef();
    }
    return PMixerDevice::insertChannel(node, index);
}

// ---------------------------------------------------------------------------
// Creation by kind

QEBChannel* QEBMixerDevice::createChannel(CmObject* owner, int32 kind)
{
    // The kind is switched on twice. This first pass settles name and array and turns away unknown
    // kinds before anything is paused or suspended, so its null return has nothing to undo. Inputs
    // and outputs end there too, since they need a speaker arrangement and are made by
    // createInputBus and createOutputBus.
    Veltraxon::String name;
    ChannelArray which = kUnusedArray;
    switch (kind)
    {
    case PMixerChannel::kDisk:
        // The number is the present count plus one, so it has to be taken before the channel joins
        // its array: with three disk channels present the new one is named Audio 4.
        name.printf(u"Audio %d", countChannelsOfKind(kind) + 1);
        which = kDiskArray;
        break;
    case PMixerChannel::kSubmixer:
        name.printf(u"Group %d", countChannelsOfKind(kind) + 1);
        which = kSubmixerArray;
        break;
    case PMixerChannel::kSynth:
        name.assign(u"Synth");
        which = kSynthArray;
        break;
    case PMixerChannel::kInstrument:
        name.assign(u"Instrument");
        which = kInstrumentArray;
        break;
    case PMixerChannel::kFxMixer:
        name.printf(u"FX %d", countChannelsOfKind(kind) + 1);
        which = kFxmixerArray;
        break;
    default:
        return nullptr;
    }
    name.toWideString();

    // A preload pass walks the audio channels; none may run while the set changes.
    QEBPreloadThread::PauseGuard preloadPause;
    // Balanced by resumeEngineLater at the end. No return lies between the two, and an exit added
    // there would have to schedule the resume itself.
    suspendEngine();
    QEBChannel* channel = nullptr;
    switch (kind)
    {
    case PMixerChannel::kDisk:
        channel = new QEBAudioChannel(name.text16(), this);
        break;
    case PMixerChannel::kSubmixer:
        channel = new QEBGroupChannel(name.text16(), this);
        break;
    case PMixerChannel::kSynth:
        channel = new QEBSynthChannel(name.text16(), this);
        break;
    case PMixerChannel::kInstrument:
        // An instrument track's connection hands its allocation data, which
        // says what the channel loads; any other owner is the instrument
        // playing into it.
        if (owner && owner->isA("QebInstrumentChannelAllocData"))
        {
            // The constructor gets null in place of the owner here, because the allocation data is
            // not an instrument; it is applied in a step of its own once the channel exists.
            auto* instrument = new QebInstrumentChannel(name.text16(), this, nullptr);
            instrument->applyAllocData(owner, true);
            channel = instrument;
        }
        else
            channel = new QebInstrumentChannel(name.text16(), this, owner);
        break;
    // Only kFxMixer can arrive here, as the first switch has returned for every kind it does not
    // list. A kind added there needs its own case here as well, or it would be built as an FX
    // channel.
    default:
        channel = new QEBFxChannel(name.text16(), this);
        break;
    }
    channels[which].add(channel);
    if (kind == PMixerChannel::kSubmixer || kind == PMixerChannel::kFxMixer) routingTarget.changed(1);

    // The kind travels inside the message number: a kind with the value 3 is announced as 103.
    // Changing the offset or the kinds' values changes what listeners receive.
    deferChanged(100 + kind);
    insertChannelInOrder(channel);
    // trunc cuts towards zero and does not round down: 12.7 becomes 12 and -12.7 becomes -12. Bus
    // channels and restored ones get their fallback the same way.
    channel->setMeterFallback(std::trunc(currentFallback()));
    // Tested after the insertion, so a count of 1 means that the new channel is alone in the
    // mixer. It then becomes the exclusive selection, and the selection value is set to match.
    if (countChannels() == 1)
    {
        selectChannel(channel, true, kModeExclusive);
        if (UValue* selection = getSelectionValue()) selection->setValue(0);
    }
    // Comes after the set-up steps above, so that none of them leaves a brand-new channel marked
    // as modified.
    channel->clearModified();
    PSoloManager::instance().addHandler(channel);

    // A window that is not found is simply passed over. The routing window is repainted for a
    // channel of any kind made here, while the connections window hears only of groups and FX
    // channels.
    if (UWindow* routing = UDesktop::findWindowForModel("QebRoutingWindow", this)) routing->invalidate();
    if (kind == PMixerChannel::kSubmixer || kind == PMixerChannel::kFxMixer)
        if (UWindow* connections = UDesktop::findWindowForModel("QEBConnectionsWindow", this))
        {
            FMessage message("Add GroupFX");
            connections->notify(message);
        }
    resumeEngineLater();
    return channel;
}

// ---------------------------------------------------------------------------
// Bus channels

QebOpDroskBus* QEBMixerDevice::createInputBus(const char16* name, int32 arrangementType,
                                              bool connectDefaultPorts)
{
    // Only turns the type into an arrangement. The pin limit, the naming and the creation are all
    // in the overload that takes the arrangement, so both ways in keep the same rules.
    const ASpeakerArrangement arrangement(arrangementType);
    return createInputBus(name, arrangement, connectDefaultPorts);
}

QebOpDroskBus* QEBMixerDevice::createOutputBus(const char16* name, int32 arrangementType,
                                               bool connectDefaultPorts)
{
    const ASpeakerArrangement arrangement(arrangementType);
    return createOutputBus(name, arrangement, connectDefaultPorts);
}

QebOpDroskBus* QEBMixerDevice::createInputBus(const char16* name, const ASpeakerArrangement& arrangement,
                                              bool connectDefaultPorts)
{
    // The sum may reach kMaxBusPins but not pass it. Refusing here, before the pause and the
    // suspend, leaves the mixer as it was.
    if (countInputBusChannels() + arrangement.getSpeakerCount() > kMaxBusPins) return nullptr;
    Veltraxon::String unique(name ? name : u"");
    unique.toWideString();
    // Has to run before the new buses enter busList, or the name would collide with itself. The
    // result is shared by the channel, its driver bus and its recorder bus.
    makeBusNameUnique(unique, QebMixerBusList::bitOf(QebOpBus::kDriverInput), nullptr);
    QEBPreloadThread::PauseGuard preloadPause;
    // The channel's unit joins the root as it is made.
    suspendEngine();
    auto* channel = new QEBInputChannel(this, kInputIdentifierBase + nextIdentifier(), 0);
    channel->setName(unique.text16());
    QebOpDroskBus* driverBus = nullptr;
    // The type is checked before the cast. If it does not fit, driverBus stays null and the pin
    // and connection steps further down are skipped.
    if (QebOpBus* in = channel->getInputBus(); in && in->isA("QebOpDroskInputBus"))
    {
        driverBus = static_cast<QebOpDroskBus*>(in);
        // Through the channel: its unit read the bus while it had no
        // speakers, and its chain takes them over only this way.
        channel->setSpeakerArrangement(arrangement);
        driverBus->setName(unique);
        busList.add(driverBus);
    }
    if (QebOpBus* out = channel->getOutputBus(); out && out->isA("QebOpRecorder"))
    {
        ASpeakerArrangement input(arrangement);
        ASpeakerArrangement output(arrangement);
        out->setArrangement(input, output);
        out->setName(unique);
        // Routed, not only held: the channel's main output must feed the
        // recorder bus, or every take records silence.
        channel->setOutputBus(out);
        busList.add(out);
        // Only an input made while no default exists takes the place; later ones leave it alone.
        // The default input is the recorder bus on the channel's output side, not the driver bus
        // that this function returns.
        if (!defaultInputBus)
        {
            defaultInputBus = out;
            deferChanged(kDefaultInputChanged);
        }
    }

    // Inputs are registered for mute only, whereas outputs and the channels from createChannel are
    // registered with addHandler. restoreBusChannels makes the same distinction.
    PSoloManager::instance().addMuteOnlyHandler(channel);
    insertChannelInOrder(channel);
    channels[kInputArray].add(channel);
    channel->setMeterFallback(std::trunc(currentFallback()));
    // By now the bus has its speakers and its name. createPins is called from two speakers up, so
    // a mono bus goes without this call. The automatic connection follows the pins; without a
    // manager or a current device the bus is still made, just not connected.
    if (driverBus && arrangement.getSpeakerCount() >= 2) driverBus->createPins(arrangement);
    if (driverBus && connectDefaultPorts)
        if (PDroskManager* manager = PDroskManager::instance())
            if (PDevice* device = manager->getCurrentDevice()) driverBus->autoConnect(device);

    routingTarget.changed(1);
    deferChanged(kInputBusesChanged);
    resumeEngineLater();
    // Null here does not mean that nothing was made, as it does at the limit check: the channel
    // exists, but its input bus is not a QebOpDroskInputBus.
    return driverBus;
}

QebOpDroskBus* QEBMixerDevice::createOutputBus(const char16* name, const ASpeakerArrangement& arrangement,
                                               bool connectDefaultPorts)
{
    if (countOutputBusChannels() + arrangement.getSpeakerCount() > kMaxBusPins) return nullptr;
    Veltraxon::String unique(name ? name : u"");
    unique.toWideString();
    makeBusNameUnique(unique, QebMixerBusList::bitOf(QebOpBus::kDriverOutput), nullptr);
    QEBPreloadThread::PauseGuard preloadPause;
    // The channel's unit joins the root as it is made.
    suspendEngine();
    auto* channel = new QEBOutputChannel(this, kOutputIdentifierBase + nextIdentifier(), 0);
    channel->setName(unique.text16());
    // The sides are mirrored against createInputBus: the bus that can become the default is the
    // channel's input, and the driver bus that is returned sits on its output.
    QebOpBus* in = channel->getInputBus();
    if (in)
    {
        // Through the channel, as for an input bus: the chain behind the
        // bus carries its speakers.
        channel->setSpeakerArrangement(arrangement);
        in->setName(unique);
        busList.add(in);
    }
    QebOpDroskBus* driverBus = nullptr;
    if (QebOpBus* out = channel->getOutputBus(); out && out->isA("QebOpDroskOutputBus"))
    {
        driverBus = static_cast<QebOpDroskBus*>(out);
        ASpeakerArrangement input(arrangement);
        ASpeakerArrangement output(arrangement);
        driverBus->setArrangement(input, output);
        driverBus->setName(unique);
        // Routed, not only held: the channel's main output must feed the
        // driver bus, or nothing the mixer plays reaches the device.
        channel->setOutputBus(driverBus);
        busList.add(driverBus);
    }

    PSoloManager::instance().addHandler(channel);
    insertChannelInOrder(channel);
    channels[kOutputArray].add(channel);
    channel->setMeterFallback(std::trunc(currentFallback()));
    if (driverBus && arrangement.getSpeakerCount() >= 2) driverBus->createPins(arrangement);
    if (driverBus && connectDefaultPorts)
        if (PDroskManager* manager = PDroskManager::instance())
            if (PDevice* device = manager->getCurrentDevice()) driverBus->autoConnect(device);
    // The default output is the channel's input bus, the place where the mix enters, and not the
    // driver bus behind it. As with inputs, an existing default is kept.
    if (!defaultOutputBus && in)
    {
        defaultOutputBus = in;
        deferChanged(kDefaultOutputChanged);
    }

    routingTarget.changed(1);
    deferChanged(kOutputBusesChanged);
    resumeEngineLater();
    return driverBus;
}

// Leaves a free name as it is, otherwise appends the first free number from 2 on. With "Stereo In"
// and "Stereo In 2" listed, "Stereo In" becomes "Stereo In 3". The number is added to the whole
// name, so a taken "Stereo In 2" is tried next as "Stereo In 2 2". On false the name has received
// no number.
bool QEBMixerDevice::makeBusNameUnique(Veltraxon::String& name, uint32 kindBit, QebOpBus* bus)
{
    auto collides = [&](const Veltraxon::String& candidate)
    {
        // A given bus narrows the check to its own child buses, and kindBit is then ignored. With
        // null, the listed buses of that kind are compared.
        if (bus)
        {
            for (int32 i = 0; i < bus->childBusCount(); ++i)
                if (QebOpBus* child = bus->childBusAt(i); child && child->getName() == candidate.text16())
                    return true;
            return false;
        }
        for (int32 i = 0; i < busList.count(kindBit); ++i)
            if (QebOpBus* listed = busList.busAt(kindBit, i);
                listed && listed->getName() == candidate.text16())
                return true;
        return false;
    };
    name.toWideString();
    if (!collides(name)) return true;
    Veltraxon::String candidate;
    for (int32 counter = 2; counter <= 1000000000; ++counter)
    {
        // Built afresh from the unchanged name in each round, so the numbers do not pile up. The
        // name itself is overwritten only once a free candidate is found.
        candidate.printf(u"%s %d", name.text16(), counter);
        candidate.toWideString();
        if (!collides(candidate))
        {
            name = candidate;
            return true;
        }
    }
    return false;
}

bool QEBMixerDevice::restoreInputChannels(FArchive& archive, bool skip)
{
    return restoreBusChannels(archive, skip, true);
}

bool QEBMixerDevice::restoreOutputChannels(FArchive& archive, bool skip)
{
    return restoreBusChannels(archive, skip, false);
}

bool QEBMixerDevice::restoreBusChannels(FArchive& archive, bool skip, bool inputs)
{
    FStream* stream = archive.getStream();
    int32 count = 0;
    // A negative count is an error, while zero is a valid empty section that succeeds without
    // making a channel.
    if (!stream || !stream->readInt32(count) || count < 0) return false;
    if (skip)
    {
        // Moves the stream past the section without making channels or touching the engine.
        // readChunked does this first for newer versions, then seeks back and calls again with
        // skip off. Each entry's result is checked, so an overlarge count ends at the first entry
        // that cannot be read.
        for (int32 i = 0; i < count; ++i)
            if (!QEBChannel::readStoredEntry(*stream, nullptr)) return false;
        return true;
    }
    bool ok = true;
    QEBPreloadThread::PauseGuard preloadPause;
    suspendEngine();
    // A failed read ends the loop through ok instead of returning, so the resume below is still
    // scheduled. Channels already made stay in the mixer; the next readBinary begins by removing
    // all channels.
    for (int32 i = 0; i < count && ok; ++i)
    {
        QEBChannel* channel = nullptr;
        if (inputs)
            channel = new QEBInputChannel(this, kInputIdentifierBase + nextIdentifier(), 0);
        else
            channel = new QEBOutputChannel(this, kOutputIdentifierBase + nextIdentifier(), 0);
        insertChannelInOrder(channel);
        // Appending in stream order matters: readChunked uses the stored default input and output
        // as positions in these arrays, so a stored 1 means the second channel.
        channels[inputs ? kInputArray : kOutputArray].add(channel);
        channel->setMeterFallback(std::trunc(currentFallback()));
        if (inputs)
            PSoloManager::instance().addMuteOnlyHandler(channel);
        else
            PSoloManager::instance().addHandler(channel);
        // The channel's own form brings back its buses with their speakers.
        ok = channel->readBinary(archive, QEBChannel::kRestoreFull);
        if (ok) routeRestoredBusChannel(channel, inputs);
    }
    resumeEngineLater();
    return ok;
}

void QEBMixerDevice::routeRestoredBusChannel(QEBChannel* channel, bool input)
{
    QebOpBus* own = channel->getOutputBus();
    // An input channel must end in a recorder and an output channel in a driver bus. With any
    // other output bus the channel is left as it was read.
    if (!own || !own->isA(input ? "QebOpRecorder" : "QebOpDroskOutputBus")) return;
    // A stored form without the bus leaves it without speakers: it takes the
    // channel's before the main output joins it, or the main output keeps none.
    const ASpeakerArrangement* speakers = own->getInputArrangement(0);
    const ASpeakerArrangement* channelSpeakers = channel->getArrangement();
    // A bus that already has speakers keeps them. An empty one behind a stereo channel takes over
    // those two, and if both are empty nothing is set.
    if ((!speakers || speakers->getSpeakerCount() == 0) && channelSpeakers->getSpeakerCount() > 0)
    {
        ASpeakerArrangement in(*channelSpeakers);
        ASpeakerArrangement out(*channelSpeakers);
        own->setArrangement(in, out);
    }
    channel->setOutputBus(own);
}

// ---------------------------------------------------------------------------
// Default buses

QebOpBus* QEBMixerDevice::ensureDefaultInputBus(bool create)
{
    // An existing default is returned as it is, even if it is not stereo.
    if (defaultInputBus) return defaultInputBus;
    const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    QebOpBus* found = nullptr;
    for (int32 i = 0; i < channels[kInputArray].count(); ++i)
        if (QEBChannel* channel = channelIn(kInputArray, i))
            if (QebOpBus* recorder = channel->getOutputBus(); recorder && recorder->isA("QebOpRecorder"))
            {
                // The first recorder is held as a fallback and gives way to the first stereo one.
                // Mono, stereo, stereo yields the second channel's recorder; mono alone yields the
                // mono one, and nothing is created then.
                if (!found) found = recorder;
                if (sameSpeakers(recorder, stereo))
                {
                    found = recorder;
                    break;
                }
            }
    if (!found && create)
    {
        // The call returns the driver bus, so the recorder is fetched through the channel.
        // createInputBus normally has set and announced the default itself by then; the comparison
        // below prevents a second announcement.
        createInputBus(u"Stereo In", ASpeakerArrangement::kStereo, true);
        if (QEBChannel* first = channelIn(kInputArray, 0))
            if (QebOpBus* recorder = first->getOutputBus(); recorder && recorder->isA("QebOpRecorder"))
                found = recorder;
    }
    if (found && found != defaultInputBus)
    {
        defaultInputBus = found;
        deferChanged(kDefaultInputChanged);
    }
    return defaultInputBus;
}

QebOpBus* QEBMixerDevice::ensureDefaultOutputBus(bool create)
{
    if (defaultOutputBus) return defaultOutputBus;
    const ASpeakerArrangement stereo(ASpeakerArrangement::kStereo);
    QebOpBus* found = nullptr;
    for (int32 i = 0; i < channels[kOutputArray].count(); ++i)
        if (QEBChannel* channel = channelIn(kOutputArray, i))
            if (QebOpBus* in = channel->getInputBus())
            {
                // The same preference as for inputs, but on the channel's input bus: the first one
                // found, unless a stereo one follows.
                if (!found) found = in;
                if (sameSpeakers(in, stereo))
                {
                    found = in;
                    break;
                }
            }
    if (!found && create)
    {
        createOutputBus(u"Stereo Out", ASpeakerArrangement::kStereo, true);
        if (QEBChannel* first = channelIn(kOutputArray, 0)) found = first->getInputBus();
    }
    if (found && found != defaultOutputBus)
    {
        defaultOutputBus = found;
        deferChanged(kDefaultOutputChanged);
    }
    return defaultOutputBus;
}

void QEBMixerDevice::setDefaultInputByBus(QebOpBus* bus)
{
    if (!bus) return;
    for (int32 i = 0; i < channels[kInputArray].count(); ++i)
        if (QEBChannel* channel = channelIn(kInputArray, i); channel && channel->getInputBus() == bus)
        {
            // The caller names the driver side of a channel, while the default is the recorder on
            // its other side. A bus that is no input channel's input bus changes nothing.
            QebOpBus* recorder = channel->getOutputBus();
            if (!recorder || !recorder->isA("QebOpRecorder")) return;
            defaultInputBus = recorder;
            deferChanged(kDefaultInputChanged);
            return;
        }
}

void QEBMixerDevice::setDefaultOutputByBus(QebOpBus* bus)
{
    if (!bus) return;
    for (int32 i = 0; i < channels[kOutputArray].count(); ++i)
        if (QEBChannel* channel = channelIn(kOutputArray, i); channel && channel->getOutputBus() == bus)
        {
            // Crosses the channel the other way: the driver bus handed in selects the channel, and
            // that channel's input bus becomes the default.
            QebOpBus* in = channel->getInputBus();
            if (in && in != defaultOutputBus)
            {
                defaultOutputBus = in;
                deferChanged(kDefaultOutputChanged);
            }
            return;
        }
}

QEBInputChannel* QEBMixerDevice::defaultInputChannel() const
{
    if (!defaultInputBus) return nullptr;
    // The holder is searched for at each call instead of being remembered, so it follows any
    // change of default. The cast relies on kInputArray holding nothing but input channels.
    for (int32 i = 0; i < channels[kInputArray].count(); ++i)
        if (QEBChannel* channel = channelIn(kInputArray, i);
            channel && channel->getOutputBus() == defaultInputBus)
            return static_cast<QEBInputChannel*>(channel);
    return nullptr;
}

QEBOutputChannel* QEBMixerDevice::defaultOutputChannel() const
{
    // Null means either no default or one that no output channel holds. readBinary relies on this
    // to fall back to the first output channel.
    if (!defaultOutputBus) return nullptr;
    for (int32 i = 0; i < channels[kOutputArray].count(); ++i)
        if (QEBChannel* channel = channelIn(kOutputArray, i);
            channel && channel->getInputBus() == defaultOutputBus)
            return static_cast<QEBOutputChannel*>(channel);
    return nullptr;
}

QebOpBus* QEBMixerDevice::defaultOutputBusOrFirst()
{
    // Never creates a channel. A bus taken from the list as the last resort is returned without
    // becoming the default.
    if (QebOpBus* bus = ensureDefaultOutputBus(false)) return bus;
    return busList.firstOutputBus();
}

// ---------------------------------------------------------------------------
// Export channel

QEBExportChannel* QEBMixerDevice::createExportChannel(const char16* name)
{
    // There is at most one export channel, under one fixed identifier, so the old one goes first.
    // A pointer from an earlier call must not be used after this.
    releaseExportChannel();
    // The channel's unit joins the root as it is made; a running root would
    // not take it into its order.
    suspendEngine();
    exportChannel = new QEBExportChannel(name, this, kExportIdentifier);
    resumeEngineLater();
    return exportChannel;
}

void QEBMixerDevice::releaseExportChannel()
{
    if (exportChannel) exportChannel->releaseRef();
    // Cleared so that a second release does nothing and findBusById finds no export channel to
    // search.
    exportChannel = nullptr;
}

// ---------------------------------------------------------------------------
// Lookups

QEBChannel* QEBMixerDevice::findChannelWithBus(QebOpBus* bus, bool inputSide) const
{
    if (!bus) return nullptr;
    // Searches only the side asked for and goes by containsBus, not by comparing pointers. The
    // export channel is in none of these arrays, so unlike in findBusById it is not found here.
    for (const ChannelArray which : kMixerIndexOrder)
        for (int32 i = 0; i < channels[which].count(); ++i)
            if (QEBChannel* channel = channelIn(which, i))
                if (QebOpBus* own = inputSide ? channel->getInputBus() : channel->getOutputBus();
                    own && own->containsBus(bus))
                    return channel;
    return nullptr;
}

namespace
{
QebOpBus* busWithIdOf(const QEBChannel* channel, int32 busId)
{
    if (!channel) return nullptr;
    // The input side is asked first, so it wins if both sides know the identifier. The null checks
    // cover channels that lack one of the buses.
    for (QebOpBus* bus : {channel->getInputBus(), channel->getOutputBus()})
        if (QebOpBus* found = bus ? bus->findBusWithId(busId) : nullptr) return found;
    return nullptr;
}

// The program's resolver of bus selectors: the buses of the current mixer's
// channels, then the rest of its bus list: the side-chain inputs of plug-ins
// belong to no channel, and sends and outputs route to them.
QebOpBus* resolveInCurrentMixer(int32 busId)
{
    QEBMixerDevice* mixer = QEBMixerDevice::getInstance();
    if (!mixer) return nullptr;
    if (QebOpBus* found = mixer->findBusById(busId)) return found;
    return mixer->getBusList().findBus(busId);
}

struct QebBusResolverRegistration
{
    // Runs while static objects are constructed, in no fixed order against those of other source
    // files. Only the function's address is handed over; the mixer is looked up at each call, so
    // none has to exist yet.
    QebBusResolverRegistration() { QEBBusValue::setDefaultResolver(&resolveInCurrentMixer); }
} gQebBusResolverRegistration;
} // namespace

QebOpBus* QEBMixerDevice::findBusById(int32 busId) const
{
    // Zero stands for no bus. Searching for it could match a bus that has no identifier yet.
    if (busId == 0) return nullptr;
    for (const ChannelArray which : kMixerIndexOrder)
        for (int32 i = 0; i < channels[which].count(); ++i)
            if (QebOpBus* found = busWithIdOf(channelIn(which, i), busId)) return found;
    return busWithIdOf(exportChannel, busId);
}

QEBChannel* QEBMixerDevice::getChannelAtIndex(int32 index) const
{
    // Has to come first, as a negative index would pass the comparison with the first array's
    // count.
    if (index < 0) return nullptr;
    for (const ChannelArray which : kMixerIndexOrder)
    {
        // The arrays form one continuous numbering. If the first holds two channels and the second
        // three, index 4 becomes 2 after the first and gives the second array's last channel.
        // Reordering kMixerIndexOrder therefore renumbers channels.
        if (index < channels[which].count()) return channelIn(which, index);
        index -= channels[which].count();
    }
    return nullptr;
}

int32 QEBMixerDevice::countChannelsOfKind(int32 kind) const
{
    // kUnusedArray is only a marker here and must not be used as an index, so a kind without an
    // array counts as zero.
    const ChannelArray which = arrayOfKind(kind);
    return which == kUnusedArray ? 0 : channels[which].count();
}

QEBChannel* QEBMixerDevice::channelOfKind(int32 kind, int32 index) const
{
    const ChannelArray which = arrayOfKind(kind);
    // The index counts within the kind's own array, not across the mixer as in getChannelAtIndex:
    // 0 with kOutput is the first output channel.
    return which == kUnusedArray ? nullptr : channelIn(which, index);
}
