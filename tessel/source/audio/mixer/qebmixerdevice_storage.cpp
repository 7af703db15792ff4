// The mixer device's project storage, its bus configuration lists and the
// pass the studio runs once a project's devices are restored.
//
// Only the input and output channels belong to the mixer's own storage; the
// other channels come back with their tracks, and the instrument rack stores
// its slots itself. A bus configuration list describes one direction's buses
// apart from any project, so applying one matches the stored buses to the
// channels there are by arrangement. Every change is made with the engine
// suspended and ends with a deferred resume.

#include "audio/buses/busdescriptor.h"
#include "audio/buses/qebopbus.h"
#include "audio/buses/qebopdroskbus.h"
#include "audio/channels/aslot.h"
#include "audio/channels/asynthslot.h"
#include "audio/channels/qebpreviewaudiochannel.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/drosk/pdroskmanager.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/preload/qebpreloadthread.h"
#include "audio/streams/aspeakerarrangement.h"
#include "base/actions/gaction.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/notify/fdependencies.h"
#include "base/trees/fnode.h"
#include "gui/dialogs/uprogressdialog.h"
#include "gui/views/uwindow.h"
#include "gui/windows/udesktop.h"
#include "model/devices/channels/psolomanager.h"
#include "model/devices/ports/pportregistry.h"

#include <cmath>
#include <vector>

namespace
{

constexpr const char8* kInputChannelsKey = "Input Channels";
constexpr const char8* kDefaultInputKey = "Default Input";
constexpr const char8* kOutputChannelsKey = "Output Channels";
constexpr const char8* kDefaultOutputKey = "Default Output";
constexpr const char8* kSynthRackKey = "Synth Rack";
// The rack's list of slot states, and the record list older projects hold.
constexpr const char8* kRackSlotsKey = "Slot";
constexpr const char8* kRackRecordsKey = "Slots";
// Written only when the option is on, so a project without the key reads as off.
constexpr const char8* kMutePreSendKey = "MutePreSendInMute";

constexpr const char8* kBussesKey = "Busses";
constexpr const char8* kDefaultBusIndexKey = "Default Bus Index";
constexpr const char8* kBusNameKey = "BusName";
constexpr const char8* kSpeakerArrKey = "SpeakerArr";
constexpr const char8* kConnectionsKey = "Connections";
constexpr const char8* kPortIdKey = "PortId";
constexpr const char8* kSpeakerKey = "Speaker";
// These two keys are read but not written: findStoredPort uses them for a connection that has no
// "PortId".
constexpr const char8* kAudioDeviceKey = "AudioDevice";
constexpr const char8* kPortIndexKey = "PortIndex";
constexpr const char8* kChildBussesKey = "ChildBusses";

// The bus that meets the hardware: an input channel's input bus, an output
// channel's output bus.
QebOpBus* driverSideBus(QEBChannel* channel, bool inputs)
{
    if (!channel) return nullptr;
    return inputs ? channel->getInputBus() : channel->getOutputBus();
}

// The arrangement a bus configuration entry describes of a channel.
const ASpeakerArrangement* entryArrangement(QEBChannel* channel, bool inputs)
{
    QebOpBus* bus = driverSideBus(channel, inputs);
    // Null stands for no arrangement. The matching on restore passes such a channel over, and
    // storing writes it as kEmpty.
    if (!bus) return nullptr;
    return inputs ? bus->getInputArrangement(0) : bus->getOutputArrangement(0);
}

int32 speakerCount(const ASpeakerArrangement* arrangement)
{
    // A missing arrangement counts as 0 speakers, so tests such as "more than 1" fail for it and
    // the callers need no null check.
    return arrangement ? arrangement->getSpeakerCount() : 0;
}

std::u16string wideText(const Veltraxon::ConstString& text)
{
    Veltraxon::String copy(text);
    copy.toWideString();
    // Text that is missing becomes an empty string, so callers can compare the result or take its
    // c_str() without a test.
    return copy.text16() ? std::u16string(copy.text16()) : std::u16string();
}

// The port a stored connection names, or null: "PortId" in the registry
// (nothing is made for a missing one), else the older device and index.
PPort* findStoredPort(FAttributes& connection, bool inputs)
{
    // Once "PortId" is present it decides alone: an id that is unreadable, invalid or unknown to
    // the registry gives null, with no second try by device and index.
    if (connection.hasAttribute(kPortIdKey))
    {
        Veltraxon::String text;
        if (!connection.getString(kPortIdKey, text)) return nullptr;
        text.toMultiByte();
        const PPortID id(text.text8());
        if (!id.isValid()) return nullptr;
        return PPortRegistry::instance()->findPortByID(id, false);
    }
    const char16* deviceName = connection.getWideStringPtr(kAudioDeviceKey);
    int32 portIndex = 0;
    if (!deviceName || !*deviceName || !connection.getInt(kPortIndexKey, portIndex) || portIndex < 0)
        return nullptr;
    PDroskManager* manager = PDroskManager::instance();
    PDroskDevice* device = manager ? manager->getDeviceByName(deviceName) : nullptr;
    if (!device) return nullptr;
    // The port that brings the hardware's audio in: a driver device keeps
    // the hardware's inputs in its input list, as the bus pins' own
    // connections do.
    return inputs ? device->getInputPort(portIndex) : device->getOutputPort(portIndex);
}

// Whether a stored arrangement code gives any speakers.
bool namesArrangement(int64 code)
{
    // The range is tested on the 64-bit value, before it is narrowed for the constructor:
    // 4294967298 would otherwise turn into 2. The speaker count then refuses codes within the
    // range that have no speakers.
    return code >= 0 && code < ASpeakerArrangement::kTypeCount &&
           ASpeakerArrangement(static_cast<int32>(code)).getSpeakerCount() > 0;
}

// Every device node below `node`, depth first.
void collectDeviceNodes(FNode* node, std::vector<PDeviceNode*>& out)
{
    // `node` itself is not listed, so restoreDone can pass the mixer and call restoreDone on the
    // results without calling itself again. A parent comes before its children, and nodes of other
    // classes are searched too.
    for (int32 i = 0; i < node->countChildren(); ++i)
        if (FNode* child = node->getChild(i))
        {
            if (child->isA("PDeviceNode")) out.push_back(static_cast<PDeviceNode*>(child));
            collectDeviceNodes(child, out);
        }
}

} // namespace

// ---------------------------------------------------------------------------
// The project's mixer state

bool QEBMixerDevice::storeAttributes(FAttributes& attributes)
{
    // Stays 0 when no default bus is set or no channel has it, so a restore then picks the first
    // channel.
    int32 defaultIndex = 0;
    for (int32 i = 0; i < channels[kInputArray].count(); ++i)
    {
        QEBChannel* channel = channelIn(kInputArray, i);
        if (!channel || !attributes.queueObjectState(kInputChannelsKey, channel, false)) return false;
        // The default is known by the side that faces the mixer: the output bus of an input
        // channel and, further down, the input bus of an output channel. That is the opposite side
        // from driverSideBus.
        if (defaultInputBus && channel->getOutputBus() == defaultInputBus) defaultIndex = i;
    }
    attributes.setInt(kDefaultInputKey, defaultIndex);

    defaultIndex = 0;
    for (int32 i = 0; i < channels[kOutputArray].count(); ++i)
    {
        QEBChannel* channel = channelIn(kOutputArray, i);
        if (!channel || !attributes.queueObjectState(kOutputChannelsKey, channel, false)) return false;
        if (defaultOutputBus && channel->getInputBus() == defaultOutputBus) defaultIndex = i;
    }
    attributes.setInt(kDefaultOutputKey, defaultIndex);

    // The rack finds its channels again by name: the owned ones are named
    // after their kind, unique among them; the others are left unnamed.
    for (int32 i = 0; i < channels[kSynthArray].count(); ++i)
        if (QEBChannel* channel = channelIn(kSynthArray, i)) channel->setName(u"");
    ASlotFolder* rack = getInstrumentRack();
    if (rack)
    {
        int32 named = 0;
        for (int32 s = 0; s < rack->countSlots(); ++s)
        {
            ASlot* slot = rack->slotAt(s);
            if (!slot || !slot->isA("ASynthSlot")) continue;
            auto* synthSlot = static_cast<ASynthSlot*>(slot);
            for (int32 output = 0; output < synthSlot->countOutputs(); ++output)
            {
                QEBSynthChannel* channel = synthSlot->getSynthChannel(output);
                if (!channel || !synthSlot->ownsChannel(channel)) continue;
                Veltraxon::String name(u"Synth");
                // The count runs on across all slots: the first owned channel is "Synth", the next
                // "Synth 2", then "Synth 3". The names have to be in place before the rack stores
                // itself below.
                if (++named > 1) name.printf(u"%s %d", u"Synth", named);
                name.toWideString();
                channel->setName(name.text16());
            }
        }
        // Each slot stores itself, its plug-in's whole state and its output
        // channels with it.
        auto* state = new FAttributes;
        // `state` is released here only when storing it failed; after a successful setObject this
        // function leaves it to the attributes.
        if (!rack->storeAttributes(*state) || !attributes.setObject(kSynthRackKey, state, 1))
        {
            state->releaseRef();
            return false;
        }
    }

    if (getMutePreSend()) attributes.setInt(kMutePreSendKey, 1);
    return true;
}

bool QEBMixerDevice::restoreAttributes(FAttributes& attributes)
{
    // Batch mode and the engine suspension are both undone at the single exit at the end. That is
    // why a failure sets `restored` and skips the later steps instead of returning.
    setBatch(true);

    // Every mixer window goes before the channels it shows.
    {
        auto* action = new GAction("Mixer", "Windows: Close All");
        FMessage message("Interpret");
        message.setObject("Action", action, 2);
        notify(message);
        action->releaseRef();
    }

    ASlotFolder* rack = getInstrumentRack();
    // The slots refer to synth channels, so the rack is emptied before the channels are removed.
    if (rack) rack->reset();
    // Each removal unlists only a bus channel's own buses: a track that goes
    // leaves the bus of a kept input it recorded from listed.
    removeAllChannels(getKeepInputChannels() ? "QEBInputChannel" : nullptr);

    // Changes deferred while the old channels went are dealt with here, before the restore defers
    // its own.
    FDependencies::instance()->flushDeferred(this);
    clearWarnings();
    // A dialog the caller has already put up is used as it is. Only one made here goes into
    // loadingProgress, which is how restoreDone knows which dialog it has to close.
    if (!progress)
    {
        loadingProgress.reset(new UProgressDialog(u"Loading Mixer"));
        loadingProgress->show();
        progress = loadingProgress.get();
    }

    QEBPreloadThread::PauseGuard preloadPause;
    suspendEngine();
    bool restored = true;

    // A list restored before reads from its start again, the rack's too.
    attributes.rewindLists();
    bool mutePreSendInMute = false;
    // The value starts as false, so a missing key also switches off an option left on by the
    // previous project.
    attributes.getBool(kMutePreSendKey, mutePreSendInMute);
    setMutePreSend(mutePreSendInMute);

    // The bus channels, as the channels' own storage wrote them.
    auto restoreBusChannelList = [&](const char8* key, bool inputs)
    {
        // A channel joins the ordered list, its array, the solo manager and the bus list before
        // its state is read. The first one that fails ends the list, and the channels made so far
        // stay.
        const int32 count = attributes.getListCount(key);
        for (int32 i = 0; i < count; ++i)
        {
            const int32 number = nextIdentifier();
            QEBChannel* channel = nullptr;
            if (inputs)
                channel = new QEBInputChannel(this, kInputIdentifierBase + number, 0);
            else
                channel = new QEBOutputChannel(this, kOutputIdentifierBase + number, 0);
            insertChannelInOrder(channel);
            channels[inputs ? kInputArray : kOutputArray].add(channel);
            // trunc cuts towards zero, so a fallback of 11.8 is passed on as 11.
            channel->setMeterFallback(std::trunc(currentFallback()));
            if (inputs)
                PSoloManager::instance().addMuteOnlyHandler(channel);
            else
                PSoloManager::instance().addHandler(channel);
            // Bus names and lookups by kind see the restored buses too, also
            // those of a channel whose restore fails and stays.
            busList.add(channel->getInputBus());
            busList.add(channel->getOutputBus());
            if (!attributes.restoreNextObject(key, channel)) return false;
        }
        return true;
    };
    // Kept input channels were spared by the removal above, so restoring the stored ones as well
    // would double them.
    if (!getKeepInputChannels()) restored = restoreBusChannelList(kInputChannelsKey, true);
    if (restored) restored = restoreBusChannelList(kOutputChannelsKey, false);

    if (restored)
    {
        int64 index = 0;
        attributes.getInt64(kDefaultInputKey, index);
        // The stored index is checked against the channels there are now: index 3 is ignored when
        // only two exist, and the default is then left as it was.
        if (index >= 0 && index < channels[kInputArray].count())
            if (QEBChannel* channel = channelIn(kInputArray, static_cast<int32>(index)))
                if (QebOpBus* bus = channel->getOutputBus())
                {
                    defaultInputBus = bus;
                    deferChanged(kDefaultInputChanged);
                }

        // Set back to 0 so that a missing key means the first output and not the input's index.
        // Unlike the input side, nothing is announced when the bus is already the default.
        index = 0;
        attributes.getInt64(kDefaultOutputKey, index);
        if (index >= 0 && index < channels[kOutputArray].count())
            if (QEBChannel* channel = channelIn(kOutputArray, static_cast<int32>(index)))
                if (QebOpBus* bus = channel->getInputBus(); bus && bus != defaultOutputBus)
                {
                    defaultOutputBus = bus;
                    deferChanged(kDefaultOutputChanged);
                }

        if (rack)
        {
            setProgressText(u"Loading Qeb Instruments");
            FAttributes* state = attributes.getSubAttributes(kSynthRackKey);
            // Projects written before the slots stored themselves hold the
            // plug-in record list.
            const bool records =
                state && state->getListCount(kRackSlotsKey) == 0 && state->getListCount(kRackRecordsKey) > 0;
            // The older records are used only when there is no slot state and at least one record;
            // with neither, as for an empty rack, restoreAttributes runs. A mixer that has a rack
            // but finds no stored one counts the restore as failed.
            if (!state || !(records ? rack->restorePluginRecords(*state) : rack->restoreAttributes(*state)))
                restored = false;
        }
    }

    setProgressText(u"");
    resumeEngineLater();
    setBatch(false);
    return restored;
}

// ---------------------------------------------------------------------------
// Bus configuration lists

bool QEBMixerDevice::storeBusConfiguration(FAttributes& attributes, bool inputs)
{
    const CmArray& list = channels[inputs ? kInputArray : kOutputArray];
    QebOpBus* defaultBus = inputs ? defaultInputBus : defaultOutputBus;
    int32 defaultIndex = 0;
    for (int32 i = 0; i < list.count(); ++i)
    {
        CmObject* element = list.at(i);
        if (!element || !element->isA("QEBChannel")) continue;
        auto* channel = static_cast<QEBChannel*>(element);
        if (defaultBus && (inputs ? channel->getOutputBus() : channel->getInputBus()) == defaultBus)
            defaultIndex = i;

        auto* entry = new FAttributes;
        const std::u16string name = wideText(channel->getName());
        entry->setWideString(kBusNameKey, name.c_str());
        const ASpeakerArrangement* arrangement = entryArrangement(channel, inputs);
        // A channel without an arrangement still gets an entry, which keeps the entries in step
        // with the array positions that the default index counts. On restore such an entry is
        // passed over if its code gives no speakers.
        entry->setInt(kSpeakerArrKey, arrangement ? arrangement->getType() : ASpeakerArrangement::kEmpty);

        QebOpBus* bus = driverSideBus(channel, inputs);
        if (bus && bus->isA("QebOpDroskBus"))
        {
            auto* driverBus = static_cast<QebOpDroskBus*>(bus);
            for (int32 pin = 0; pin < driverBus->pinCount(); ++pin)
            {
                QebDroskBusPin* busPin = driverBus->pinAt(pin);
                // Pin and speaker share one index, and only the pin's first connection is kept. A
                // pin without a port or a speaker is left out, so the list can be shorter than
                // pinCount.
                PPort* port = busPin ? busPin->getConnection(0) : nullptr;
                const ASpeakerProperty* speaker = arrangement ? arrangement->getSpeaker(pin) : nullptr;
                if (!port || !speaker) continue;
                PPortID id;
                port->getID(id);
                Veltraxon::String text(id);
                text.toWideString();
                auto* connection = new FAttributes;
                connection->setWideString(kPortIdKey, text.text16() ? text.text16() : u"");
                // The speaker is stored by type instead of by pin number, so a gap does not shift
                // the rest: if pin 0 is unconnected, the entry for pin 1 still names its own
                // speaker.
                connection->setInt(kSpeakerKey, speaker->getType());
                entry->queueObject(kConnectionsKey, connection);
            }
            for (int32 c = 0; c < bus->childBusCount(); ++c)
            {
                QebOpBus* child = bus->childBusAt(c);
                const ASpeakerArrangement* childArrangement = child ? child->getInputArrangement(0) : nullptr;
                // Mono children are made with the bus; only the others are kept.
                if (speakerCount(childArrangement) <= 1) continue;
                auto* childEntry = new FAttributes;
                const std::u16string childName = wideText(child->getName());
                childEntry->setWideString(kBusNameKey, childName.c_str());
                childEntry->setInt(kSpeakerArrKey, childArrangement->getType());
                entry->queueObject(kChildBussesKey, childEntry);
            }
        }
        attributes.queueObject(kBussesKey, entry);
    }
    attributes.setInt(kDefaultBusIndexKey, defaultIndex);
    return true;
}

// Each entry takes the first remaining channel of its arrangement or has a new one created, and
// channels that no entry took are removed at the end. Take two stereo channels and one mono, and a
// list of one stereo and one six-speaker entry: the first stereo channel is reused, a six-speaker
// one is created, the other stereo and the mono go. Without keepExisting, the present channels go
// first and every usable entry asks for a new one.
bool QEBMixerDevice::restoreBusConfiguration(FAttributes& attributes, bool inputs, bool keepExisting)
{
    QEBPreloadThread::PauseGuard preloadPause;
    suspendEngine();
    setBatch(true);
    attributes.rewindLists();

    const ChannelArray which = inputs ? kInputArray : kOutputArray;
    std::vector<QEBChannel*> unmatched;
    // A separate list is needed because removing and creating channels changes the array while the
    // entries are worked through.
    for (int32 i = 0; i < channels[which].count(); ++i)
        if (QEBChannel* channel = channelIn(which, i)) unmatched.push_back(channel);
    if (!keepExisting)
    {
        for (QEBChannel* channel : unmatched)
            removeMixerChannel(channel);
        // The removed channels must not stay listed, or the matching below would look at them and
        // the last loop would remove them again.
        unmatched.clear();
    }

    int64 defaultBusIndex = 0;
    attributes.getInt64(kDefaultBusIndexKey, defaultBusIndex);
    const int32 layoutChanged = inputs ? kInputBusesChanged : kOutputBusesChanged;

    const int32 entries = attributes.getListCount(kBussesKey);
    // `index` also counts entries that are skipped, so it stays comparable with the stored default
    // index.
    for (int32 index = 0; index < entries; ++index)
    {
        // The entry comes with a reference that has to be released on each path, the skip below
        // included. The same holds for the connections and child entries read from it.
        FAttributes* entry = attributes.nextObject(kBussesKey);
        if (!entry) break;
        int64 type = 0;
        // A code that names no arrangement would make a channel without
        // speakers: skipped like a missing one.
        if (!entry->getInt64(kSpeakerArrKey, type) || !namesArrangement(type))
        {
            entry->releaseRef();
            continue;
        }
        Veltraxon::String name;
        if (!entry->getString(kBusNameKey, name)) name.assign(u"");
        name.toWideString();

        const ASpeakerArrangement arrangement(static_cast<int32>(type));
        // Collects the wanted ports by speaker before the channel is known; applyConnections then
        // applies them in one go. A connection whose port is not found is left out without failing
        // the entry.
        auto* descriptor = new Veltraxon::Qeb::BusDescriptor(0, static_cast<int32>(type));
        const int32 connections = entry->getListCount(kConnectionsKey);
        for (int32 c = 0; c < connections; ++c)
        {
            FAttributes* connection = entry->nextObject(kConnectionsKey);
            if (!connection) break;
            int64 speaker = 0;
            if (connection->getInt64(kSpeakerKey, speaker))
                if (PPort* port = findStoredPort(*connection, inputs))
                {
                    const ASpeakerProperty stored(static_cast<int32>(speaker));
                    descriptor->connectSpeaker(&stored, static_cast<CmObject*>(port));
                }
            connection->releaseRef();
        }

        QEBChannel* channel = nullptr;
        // Channels are tried in array order, and only the arrangement counts, not the name.
        for (auto it = unmatched.begin(); it != unmatched.end(); ++it)
            if (const ASpeakerArrangement* own = entryArrangement(*it, inputs);
                own && own->isSameAs(arrangement))
            {
                channel = *it;
                // Taken out at once, so that two stereo entries get two different channels. The
                // loop must end here, since erase makes the iterator invalid.
                unmatched.erase(it);
                break;
            }
        if (!channel)
        {
            // Creation gives back the bus, so the channel is looked up by it. If it fails, both
            // stay null and the entry changes nothing, but its references are still released
            // below.
            QebOpDroskBus* created = inputs ? createInputBus(name.text16(), static_cast<int32>(type), false)
                                            : createOutputBus(name.text16(), static_cast<int32>(type), false);
            channel = created ? findChannelWithBus(created, inputs) : nullptr;
            // The default is set only for a bus created here; an entry that took over an existing
            // channel leaves the current default alone.
            if (created && index == defaultBusIndex)
            {
                if (inputs)
                    setDefaultInputByBus(created);
                else
                    setDefaultOutputByBus(created);
            }
        }

        if (channel)
        {
            channel->setName(name.text16());
            QebOpBus* bus = driverSideBus(channel, inputs);
            if (bus && bus->isA("QebOpDroskBus"))
                static_cast<QebOpDroskBus*>(bus)->applyConnections(*descriptor);

            if (bus)
            {
                // The same scheme as for the channels, one level down: this holds the children no
                // entry has taken yet. Mono children are kept out of it and so are not removed
                // below.
                std::vector<QebOpBus*> children;
                for (int32 c = 0; c < bus->childBusCount(); ++c)
                    if (QebOpBus* child = bus->childBusAt(c);
                        child && speakerCount(child->getInputArrangement(0)) > 1)
                        children.push_back(child);
                const int32 childEntries = entry->getListCount(kChildBussesKey);
                for (int32 c = 0; c < childEntries; ++c)
                {
                    FAttributes* childEntry = entry->nextObject(kChildBussesKey);
                    if (!childEntry) break;
                    int64 childType = 0;
                    if (childEntry->getInt64(kSpeakerArrKey, childType) && namesArrangement(childType))
                    {
                        Veltraxon::String childName;
                        if (!childEntry->getString(kBusNameKey, childName)) childName.assign(u"");
                        childName.toWideString();
                        const ASpeakerArrangement childArrangement(static_cast<int32>(childType));
                        // The first free child with the same arrangement is reused and renamed
                        // only if its name differs; otherwise a new one is made. A layout change
                        // is announced only when something did change.
                        QebOpBus* kept = nullptr;
                        for (auto it = children.begin(); it != children.end(); ++it)
                            if (const ASpeakerArrangement* own = (*it)->getInputArrangement(0);
                                own && own->isSameAs(childArrangement))
                            {
                                kept = *it;
                                children.erase(it);
                                break;
                            }
                        if (kept)
                        {
                            // Exact: a change of case is a new name too.
                            if (wideText(kept->getName()) != wideText(childName))
                            {
                                kept->setName(childName);
                                deferChanged(layoutChanged);
                            }
                        }
                        else if (bus->createChildBus(childName.text16(), childArrangement))
                        {
                            deferChanged(layoutChanged);
                        }
                    }
                    childEntry->releaseRef();
                }
                // What is left was claimed by no stored entry. The loop walks the local copy, so
                // removing a child cannot disturb it.
                for (QebOpBus* child : children)
                {
                    removeChildBus(child);
                    deferChanged(layoutChanged);
                }
            }
        }
        descriptor->release();
        entry->releaseRef();
    }

    // Done after all entries had their chance to claim a channel. Without keepExisting the list is
    // empty by now, and channels created above were not put into it.
    for (QEBChannel* channel : unmatched)
        removeMixerChannel(channel);

    setBatch(false);
    resumeEngineLater();
    // Entries that were skipped, ports that were not found and buses that could not be created do
    // not count as a failure.
    return true;
}

// The bus list holds a reference to every bus it lists: a channel that goes
// must take its buses out of it, or a driver bus lives on with its pins
// holding the hardware ports the channels that replace it are to take.
void QEBMixerDevice::unlistBuses(QEBChannel* channel)
{
    busList.remove(channel->getInputBus());
    busList.remove(channel->getOutputBus());
}

// ---------------------------------------------------------------------------
// After the studio restored the project's devices

void QEBMixerDevice::restoreDone()
{
    // The connections are rebuilt below with the engine suspended; the deferred resume at the end
    // pairs with this call.
    suspendEngine();
    setBatch(false);
    refreshRoutingWindow();

    // The null that getChannelAtIndex gives past the last channel ends the loop. The preview
    // channel has its own call after it.
    for (int32 index = 0; QEBChannel* channel = getChannelAtIndex(index); ++index)
        channel->rebuildConnections();
    if (previewChannel) previewChannel->rebuildConnections();

    // The first channel's restored value stands for the whole mixer; with no channels,
    // meterPosition stays as it was.
    if (QEBChannel* first = getChannelAtIndex(0))
        if (auto* position = static_cast<UValue*>(first->getValueByTag(QEBChannel::kVuSelectTag)))
            meterPosition.setValue(position->getValue());

    PMixerDevice::restoreDone();

    if (legacyLoad)
    {
        // Cleared before the fold, so that a later restoreDone does not multiply the old gain into
        // the levels again.
        legacyLoad = false;
        foldLegacyMasterLevel();
    }

    // All nodes are collected before the first call, so that a node changing the tree in its
    // restoreDone does not upset the walk. The pointers have to stay valid until the loop is
    // through.
    std::vector<PDeviceNode*> nodes;
    collectDeviceNodes(this, nodes);
    for (PDeviceNode* node : nodes)
        node->restoreDone();

    // Refreshed a second time, because the rebuilt connections and the nodes' own restoreDone came
    // after the first.
    refreshRoutingWindow();
    if (loadingProgress)
    {
        // `progress` must not go on pointing to the dialog deleted next. If it points to a
        // caller's dialog, it is left alone.
        if (progress == loadingProgress.get()) progress = nullptr;
        loadingProgress.reset();
    }

    if (UWindow* connections = UDesktop::findWindowForModel("QEBConnectionsWindow", this))
    {
        FMessage message("Update IO");
        connections->notify(message);
    }
    resumeEngineLater();
}

void QEBMixerDevice::refreshDevice()
{
    // The base class refreshes first, so that waiting destinations are looked up in the refreshed
    // state.
    PMixerDevice::refreshDevice();
    ASendSlot::resolveAwaitedDestinations();
}

void QEBMixerDevice::foldLegacyMasterLevel()
{
    // The old master's gain is multiplied into the output levels: with a gain of 0.5, an output at
    // 0.8 ends at 0.4. It scales linear gain, so a factor of 1 changes nothing.
    const double gain = legacyMasterGain;
    auto scale = [gain](QEBChannel* channel)
    { channel->getVolume().setGain(static_cast<float>(channel->getVolume().getGain() * gain)); };

    QEBChannel* surround = nullptr;
    // The search stops at the first output with more than two speakers; a plain stereo output does
    // not qualify.
    for (int32 i = 0; i < channels[kOutputArray].count() && !surround; ++i)
        if (QEBChannel* channel = channelIn(kOutputArray, i);
            channel && channel->getInputBus() &&
            speakerCount(channel->getInputBus()->getInputArrangement(0)) > 2)
            surround = channel;
    QEBChannel* mainOutput = channelIn(kOutputArray, 0);
    if (surround) scale(surround);
    if (mainOutput) scale(mainOutput);

    // Where the old master's stereo mix went, the surround output's stereo
    // child takes it now.
    QebOpBus* surroundStereo = nullptr;
    if (surround)
        if (QebOpBus* surroundBus = surround->getInputBus())
        {
            // Relies on the bus having one mono child for each speaker ahead of its other
            // children: with six speakers those are 0 to 5, and index 6 is the first one after
            // them. If there is no such child, surroundStereo stays null and nothing is rerouted.
            const int32 childIndex = speakerCount(surroundBus->getInputArrangement(0));
            if (childIndex < surroundBus->childBusCount())
                surroundStereo = surroundBus->childBusAt(childIndex);
        }

    for (int32 o = 0; o < channels[kOutputArray].count(); ++o)
    {
        QEBChannel* output = channelIn(kOutputArray, o);
        QebOpBus* busUnderTest = output ? output->getInputBus() : nullptr;
        if (!busUnderTest) continue;
        // `used` records whether anything feeds this output, directly or through a send. `stop`
        // carries the end of the search out of the inner loop into the loop over the arrays.
        bool used = false;
        bool stop = false;
        for (const ChannelArray which : kMixerIndexOrder)
        {
            for (int32 i = 0; i < channels[which].count() && !stop; ++i)
            {
                QEBChannel* channel = channelIn(which, i);
                if (!channel) continue;
                // The channel's chosen output comes first; only when that gives no bus does the
                // bus the channel itself has count.
                QebOpBus* target = channel->getOutputBusValue().getBus();
                if (!target) target = channel->getOutputBus();
                if (target && busUnderTest->containsBus(target))
                {
                    // Only output 0 is treated this way, and only if there is a surround output. A
                    // channel going there is moved to the stereo child and does not count as use
                    // of output 0, so the search goes on to move the others as well.
                    if (o == 0 && surround)
                    {
                        if (surroundStereo) channel->getOutputBusValue().setBusId(surroundStereo->getBusId());
                        continue;
                    }
                    used = true;
                    stop = true;
                    break;
                }
                // A send is enough to mark the output as used, but it does not set `stop`: on
                // output 0, channels further on may still have to be moved.
                if (ASlotFolder* sends = channel->getSends())
                    for (int32 s = 0; s < sends->countSlots() && !used; ++s)
                        if (ASlot* slot = sends->slotAt(s); slot && slot->isA("ASendSlot"))
                            if (QebOpBus* sent = static_cast<ASendSlot*>(slot)->getTargetBus();
                                sent && busUnderTest->containsBus(sent))
                                used = true;
            }
            if (stop) break;
        }
        PSoloManager& solo = PSoloManager::instance();
        // The solo state is taken over only for an output that something feeds.
        if (used && solo.hasSoloedInput(output))
        {
            // A state the load found: counted, not replayed along the routing.
            output->setSoloed(true);
            // Comes after setSoloed, so that the manager counts the output in its new state; the
            // value follows last.
            solo.resync();
            output->getSoloValue().setValue(1);
        }
    }
}
