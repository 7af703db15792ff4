/*
 * Connects a track to a port, a device or a mixer channel of its own, as its connection record
 * says. connect() acts by the record's type, and disconnect() first writes the live names back
 * into it. While an owned channel does not exist, its settings wait in deviceAttributes or
 * channelSetup; creating the channel consumes them, and releasing it stores them again as
 * attributes. Both storage forms prefer the live channel's state to the kept attributes. Connected
 * objects also stand in one shared list, which the static walks use.
 */
#include "model/tracks/mtrack.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/archive/fnewarchive.h"
#include "base/containers/cmlinkedlist.h"
#include "base/object/cmuid.h"
#include "base/object/finitializer.h"
#include "base/streams/fmemorystream.h"
#include "model/devices/channels/pchannel.h"
#include "model/devices/channels/pmixerchannel.h"
#include "model/devices/events/pevent.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/ports/pportregistry.h"
#include "model/devices/studio/pstudio.h"
#include "model/tracks/mtrackevent.h"
#include "transport/time/marchivemode.h"
#include "transport/transport/tgtransport.h"

#include <cstring>
#include <limits>
#include <strings.h>
#include <vector>

CM_IMPLEMENT_CLASS(MTrack, CmObject, 2);

namespace
{

// The connected track data objects, in the order they connected. Made on
// first use and never freed: objects may disconnect while statics go away.
CmLinkedList& liveTracks()
{
    static CmLinkedList* list = new CmLinkedList;
    return *list;
}

// The archive mode bits that applyKeptState() may switch on for a while and then has to give back.
constexpr uint32 kRestoreModeBits = kArchiveNoTimes | kArchiveMode4000;

// The bytes between the stream's position and its end; -1 when the stream
// cannot tell.
int64 trackBytesLeft(FStream& stream)
{
    // Measured by seeking to the end and back, so the caller's position is kept: at byte 40 of a
    // 100-byte stream the answer is 60.
    const int64 here = stream.tell();
    const int64 end = stream.seek(0, 2);
    stream.seek(here, 0);
    return here < 0 || end < here ? -1 : end - here;
}

// `size` bytes of the stream into a new memory stream (one reference for the
// caller); null when the size is negative or beyond what the stream holds.
FMemoryStream* readTrackBlock(FStream& stream, int32 size)
{
    if (size < 0) return nullptr;
    const int64 left = trackBytesLeft(stream);
    // The size comes from the stored data, so it is checked before any memory is asked for: a size
    // of 500 with 60 bytes left gives null.
    if (left < 0 || size > left) return nullptr;
    auto* block = new FMemoryStream;
    if (size > 0)
    {
        block->setSize(size);
        // A block that could not grow to the full size is given up before anything is read into
        // it.
        if (block->getSize() != size || stream.readRaw(block->getData(), size) != size)
        {
            block->releaseRef();
            return nullptr;
        }
    }
    // The caller starts reading at the first byte. A size of 0 arrives here too and gives an empty
    // stream, not null.
    block->rewind();
    return block;
}

// A 32-bit byte count including the zero byte (0 for no text), then the bytes;
// the count bounded by what the stream holds.
bool readTrackText(FStream& stream, FString& text)
{
    int32 count = 0;
    if (!stream.readInt32(count) || count < 0) return false;
    if (count == 0)
    {
        text = FString();
        return true;
    }
    const int64 left = trackBytesLeft(stream);
    if (left < 0 || count > left) return false;
    // The extra zero byte ends the text even when the stored bytes lack their own terminator.
    std::vector<char8> bytes(static_cast<size_t>(count) + 1, 0);
    if (stream.readRaw(bytes.data(), count) != count) return false;
    text.assign(bytes.data());
    return true;
}

bool writeTrackText(FStream& stream, const FString& text)
{
    // This has to stay the form that readTrackText() expects, count first, or the fields after it
    // are read from the wrong place.
    return stream.writeSizedString(text.text8());
}

// The identifier's text forms: its 32 digits, or the registry form with
// braces and dashes.
void identifierText(const CmUID& id, bool secondForm, FString& out)
{
    char digits[33] = {};
    id.toString(digits);
    if (!secondForm)
    {
        out.assign(digits);
        return;
    }
    // The offsets cut the 32 digits into groups of 8, 4, 4, 4 and 12:
    // 00112233445566778899AABBCCDDEEFF becomes {00112233-4455-6677-8899-AABBCCDDEEFF}.
    out.printf("{%.8s-%.4s-%.4s-%.4s-%.12s}", digits, digits + 8, digits + 12, digits + 16, digits + 20);
}

// What a played event came from, as plug-ins see it: the part or event that
// made it, or, for an event a player gave only its track, the track's event.
Veltraxon::IProjectObject2* sourceObjectOf(Veltraxon::FUnknown* source)
{
    if (MEvent* event = MEvent::fromObject(source)) return event->getObjectPart();
    auto* track = static_cast<MTrack*>(CmObject::castFromUnknown(source, "MTrack"));
    MTrackEvent* owner = track ? track->getTrackEvent() : nullptr;
    return owner ? owner->getObjectPart() : nullptr;
}

// Gives PEvent a function to call, so that the event code can reach the project object without
// knowing about tracks.
FInitializer gSourceObjectRecord([] { PEvent::setSourceObjectQuery(&sourceObjectOf); }, "MTrack");

} // namespace

// ---------------------------------------------------------------------------
// Construction

MTrack::MTrack() = default;

MTrack::MTrack(MTrackEvent* event, const PConnectionInfo& info) : trackEvent(event), connection(info) {}

// The copy gets its own kept state but neither the channel nor the connected flag, so it starts
// disconnected and outside the live list. Only the two restore flags come along, since they tell
// under which modes the kept state was read.
MTrack::MTrack(const MTrack& other)
    : CmObject(other), trackEvent(other.trackEvent), timeOffset(other.timeOffset), connection(other.connection)
{
    if (other.deviceAttributes) deviceAttributes = new FAttributes(*other.deviceAttributes);
    if (other.channelSetup) channelSetup = new FMemoryStream(*other.channelSetup);
    flags = other.flags & (kTrackRestoreNoTimes | kTrackRestoreMode4000);
}

MTrack::~MTrack()
{
    // Leaves the list first, so that no walk can find an object that is being taken apart. Nothing
    // here disposes an owned channel; that happens only in disconnect().
    leaveLiveList();
    if (deviceAttributes) deviceAttributes->releaseRef();
    if (channelSetup) channelSetup->releaseRef();
    // Waits for whoever is using the queue under this lock before the events go.
    FGuard guard(queueLock);
    queue.removeAll();
}

// ---------------------------------------------------------------------------
// The live list

void MTrack::joinLiveList()
{
    if (!liveTracks().containsIdentical(this)) liveTracks().append(this);
}

void MTrack::leaveLiveList()
{
    liveTracks().remove(this);
}

int32 MTrack::countLive()
{
    return liveTracks().count();
}

MTrack* MTrack::liveAt(int32 index)
{
    return static_cast<MTrack*>(liveTracks().at(index));
}

void MTrack::refreshAll(const char8* className)
{
    // A refresh may connect or disconnect: walk a snapshot.
    std::vector<MTrack*> tracks;
    for (int32 i = 0; i < countLive(); ++i)
        tracks.push_back(liveAt(i));
    // An earlier refresh may have deleted a track of the snapshot. The list is asked by pointer
    // alone, and this test must stay ahead of isTypeOf(), which already reads the object.
    for (MTrack* track : tracks)
        if (liveTracks().containsIdentical(track) && (!className || track->isTypeOf(className)))
            track->refresh(0, 0, 0, 0);
}

void MTrack::saveAllChannelStates()
{
    std::vector<MTrack*> tracks;
    for (int32 i = 0; i < countLive(); ++i)
        tracks.push_back(liveAt(i));
    for (MTrack* track : tracks)
        if (liveTracks().containsIdentical(track)) track->saveChannelState();
}

// ---------------------------------------------------------------------------
// Channel and connection

int32 MTrack::getTrackNumber() const
{
    CmObject* current = getChannel();
    if (current && current->isA("PMixerChannel")) return static_cast<PMixerChannel*>(current)->getOrder();
    return connection.reserved;
}

// Without a live mixer channel the number waits in connection.reserved, which createOwnedChannel()
// passes to the device when the channel is made.
void MTrack::setTrackNumber(int32 number)
{
    CmObject* current = getChannel();
    if (current && current->isA("PMixerChannel"))
        static_cast<PMixerChannel*>(current)->setOrder(number);
    else
        connection.reserved = number;
    // The track's own mixer channel can differ from the current one and then gets the number as
    // well.
    if (PMixerChannel* own = getOwnMixerChannel(); own && own != current) own->setOrder(number);
}

bool MTrack::setChannel(CmObject* newChannel)
{
    // Clearing only forgets the pointer; it neither disconnects nor disposes. disconnect() relies
    // on that when it drops a device it had merely looked up.
    if (!newChannel)
    {
        channel = nullptr;
        return true;
    }
    // Connecting a device node hands it back here: the same channel again
    // ends the round instead of disconnecting and connecting once more.
    if (newChannel == channel) return true;
    if (!newChannel->isA("PChannel"))
    {
        channel = newChannel;
        return true;
    }
    // A round of disconnecting and connecting is needed only when one channel replaces another.
    // When connect() sets the first channel, the old one is null and the new one is simply stored.
    const bool wasConnected = isConnected() && channel;
    if (wasConnected) disconnect();
    channel = newChannel;
    if (wasConnected) connect();
    return true;
}

bool MTrack::reconnect()
{
    const bool wasConnected = isConnected();
    if (wasConnected) disconnect();
    // For a port connection disconnect() leaves the channel in place, so it is cleared here before
    // connecting anew.
    channel = nullptr;
    if (wasConnected) connect();
    return true;
}

bool MTrack::connect()
{
    if (isConnected()) return false;
    // The flag is set before any device or port is touched, so a nested connect() returns at once.
    setTrackFlags(kTrackConnected, true);
    joinLiveList();
    switch (connection.type)
    {
        case PConnectionInfo::kDeviceChannel:
            createOwnedChannel();
            break;
        case PConnectionInfo::kDevice:
        {
            PStudio* studio = PStudio::instance();
            const char8* name = connection.deviceName.text8();
            PDeviceNode* node = studio ? studio->findDeviceNodeById(name) : nullptr;
            // A node deeper in the tree (a channel of a device, an effect of a
            // channel) is stored by its whole path from the studio's root.
            if (!node && studio && name && std::strchr(name, FNode::kSeparator))
                node = studio->lookupNode(name);
            // The plain name is the last resort, after the identifier and, for names with a
            // separator, the path.
            if (!node && studio) node = studio->findDeviceNodeByName(name);
            if (!node) return false;
            setChannel(node);
            break;
        }
        case PConnectionInfo::kPort:
            if (PPort* port = getPort())
            {
                PPortRegistry::instance()->connectByRecord(port, connection, true);
                deferChanged(kConnectionChanged);
                return true;
            }
            break;
        case kNotConnectable:
        case kOldDeviceID:
            return false;
        default:
            break;
    }
    deferChanged(kConnectionChanged);
    return true;
}

bool MTrack::disconnect()
{
    if (!isConnected()) return false;
    setTrackFlags(kTrackConnected, false);
    // The record is refreshed while the ports are still joined and the channel is still set; after
    // the next steps there would be nothing left to read the names from.
    updateConnectionInfo();
    if (PPort* port = getPort()) port->disconnectAll();
    if (PPort* port = getSecondPort()) port->disconnectAll();
    leaveLiveList();
    // A device that was only found is let go, while a channel made for this track has its state
    // kept and is handed back to its device.
    if (connection.type == PConnectionInfo::kDevice)
        setChannel(nullptr);
    else if (connection.type == PConnectionInfo::kDeviceChannel)
        releaseOwnedChannel();
    changed(kConnectionChanged);
    return true;
}

// Without a live port or channel the record keeps its last names, so a project saved while a
// device is absent still knows which one it wants.
void MTrack::updateConnectionInfo()
{
    if (connection.type == PConnectionInfo::kPort)
    {
        if (PPort* port = getPort()) PPortRegistry::instance()->describeConnection(port, connection);
    }
    else if (connection.type == PConnectionInfo::kDevice && channel && channel->isA("PChannel"))
    {
        Veltraxon::String path;
        static_cast<PChannel*>(channel)->writeIdentification(path);
        connection.deviceName.assign(path);
    }
}

PDevice* MTrack::findRecordDevice() const
{
    PStudio* studio = PStudio::instance();
    const char8* name = connection.deviceName.text8();
    PDeviceNode* node = studio ? studio->findDeviceNodeById(name) : nullptr;
    // A node found by identifier settles the matter: if it is not a PDevice the answer is null,
    // and the search that ignores case is not tried.
    if (node) return node->isA("PDevice") ? static_cast<PDevice*>(node) : nullptr;
    // The mixer's own channel tracks (group and effect channels) spell the
    // audio device's name in capitals ("QEB Multitrack" for "Qeb
    // Multitrack"), and stored projects hold them so: such a track would be
    // restored without its channel, and the project would make the channel
    // again beside it. Only these find the device whatever its case: an
    // instrument track's record spells it so too, but its channel comes
    // from the instrument track itself.
    if (!studio || !name || !*name || !trackEvent || !trackEvent->isA("MDeviceTrackEvent")) return nullptr;
    for (int32 i = 0; i < studio->countDevices(); ++i)
        if (PDevice* device = studio->deviceAt(i))
            if (const char8* id = device->getID().text8(); id && strcasecmp(id, name) == 0) return device;
    return nullptr;
}

bool MTrack::flushTrackEventDirtyRange()
{
    return trackEvent && trackEvent->flushDirtyRange();
}

void MTrack::createOwnedChannel()
{
    if (channel) return;
    PDevice* device = findRecordDevice();
    if (!device) return;
    // Pairs with endChannelChange() below; a return added between them would leave the device
    // inside the change.
    device->beginChannelChange();
    if (PDeviceNode* made = device->createChannel(connection.channelID, connection.reserved))
    {
        // The kept state goes in before the channel is published in the field. The record's
        // allocation object is cleared only afterwards, because applyKeptState() still reads it.
        if (made->isA("PChannel")) applyKeptState(static_cast<PChannel*>(made));
        connection.setObject(nullptr);
        channel = made;
    }
    device->endChannelChange();
    // From now on the live channel may change, so the next save has to copy its state again.
    setTrackFlags(kTrackStateSaved, false);
}

// Kept attributes come first, then a kept setup stream, and with neither the channel gets its
// defaults. Whatever was used is released, so the same state is not applied to a later channel.
void MTrack::applyKeptState(PChannel* made)
{
    CmObject* allocation = connection.getObject();
    if (deviceAttributes)
    {
        // The modes the state was read under, for as long as it is applied;
        // the bits are given back as they were, so that an operation around
        // this one keeps its own.
        uint32 modes = 0;
        if (flags & kTrackRestoreNoTimes) modes |= kArchiveNoTimes;
        if (flags & kTrackRestoreMode4000) modes |= kArchiveMode4000;
        const uint32 before = MArchiveMode.fetch_or(modes);
        int64 duplicate = 0;
        deviceAttributes->getInt64(kDuplicateMark, duplicate);
        // The mark comes from createChannelStateCopy(). A marked list goes through restoreState()
        // and is withheld from the allocation data; an unmarked one serves as both allocation data
        // and attributes.
        if (duplicate > 0)
        {
            made->setAllocationData(allocation, static_cast<FAttributes*>(nullptr));
            made->restoreState(*deviceAttributes, 2);
        }
        else
        {
            made->setAllocationData(allocation, deviceAttributes);
            made->restoreAttributes(*deviceAttributes);
        }
        setDeviceAttributes(nullptr);
        setTrackFlags(kTrackRestoreNoTimes | kTrackRestoreMode4000, false);
        // Clears only the bits that were not set before. If kArchiveNoTimes was already on and
        // kArchiveMode4000 was added here, only kArchiveMode4000 is switched off again.
        MArchiveMode.fetch_and(~(kRestoreModeBits & ~before));
    }
    else if (channelSetup)
    {
        channelSetup->rewind();
        // The first 32 bits decide which of the two layouts follows. The stream is rewound after
        // the look, since the chosen reader wants them too; a stream too short to hold them counts
        // as unmarked.
        uint32 first = 0;
        const bool marked = channelSetup->readInt32u(first) && first == static_cast<uint32>(PChannel::kStateMarker);
        channelSetup->rewind();
        if (!marked)
        {
            made->setAllocationData(allocation, static_cast<FStream*>(channelSetup));
            FNewArchive archive(channelSetup, false);
            made->readBinary(archive);
        }
        else
        {
            made->setAllocationData(allocation, static_cast<FAttributes*>(nullptr));
            FNewArchive archive(channelSetup, false);
            made->readState(archive, 2);
        }
        // The archive that read the stream ended with its block above, so the stream can be
        // released now.
        setChannelSetup(nullptr);
    }
    else
    {
        made->resetToDefaults();
        made->setAllocationData(allocation, static_cast<FAttributes*>(nullptr));
    }
}

void MTrack::releaseOwnedChannel()
{
    if (!channel) return;
    if (flushTrackEventDirtyRange()) setTrackFlags(kTrackStateSaved, true);
    // The state has to be copied before disposeChannel(), as the channel cannot be asked
    // afterwards. kTrackStateSaved says that the copy is already there.
    if (!(flags & kTrackStateSaved)) copyChannelStateToAttributes();
    PDevice* device = findRecordDevice();
    if (device && channel->isA("PDeviceNode")) device->disposeChannel(static_cast<PDeviceNode*>(channel));
    // Also when the device is gone: the channel went with it.
    channel = nullptr;
}

bool MTrack::copyChannelStateToAttributes()
{
    const bool made = deviceAttributes == nullptr;
    if (made) deviceAttributes = new FAttributes;
    if (storeChannelState(deviceAttributes, false)) return true;
    // Only a list made by this call is dropped on failure; a list kept from before stays in place.
    if (made) setDeviceAttributes(nullptr);
    return false;
}

bool MTrack::saveChannelState()
{
    if (flushTrackEventDirtyRange()) return true;
    if (!isConnected() || connection.type != PConnectionInfo::kDeviceChannel || !channel ||
        (flags & kTrackStateSaved))
        return true;
    // The outcome goes into the flag and not into the return value, which is true in any case.
    // After a failed copy the flag is off, and the next call tries again.
    setTrackFlags(kTrackStateSaved, copyChannelStateToAttributes());
    return true;
}

bool MTrack::setQueueFlag(bool on)
{
    setTrackFlags(kTrackQueueFlag, on);
    return true;
}

const TTime* MTrack::getTransportPosition() const
{
    TGTransport* transport = TGTransport::getGlobal();
    return transport ? &transport->getPosition() : nullptr;
}

bool MTrack::queueEvent(PEvent* event)
{
    // Shares its lock with clearQueue() and the destructor, so an insertion never meets a queue
    // that is being emptied.
    FGuard guard(queueLock);
    return queue.insertSorted(event);
}

void MTrack::clearQueue()
{
    FGuard guard(queueLock);
    queue.removeAll();
}

// ---------------------------------------------------------------------------
// Kept channel state

void MTrack::setDeviceAttributes(FAttributes* list)
{
    // Takes over the caller's reference without adding one, so a borrowed list must be retained
    // first, as restoreAttributes() does. The early return keeps a list that is already stored
    // from being released and then used. setChannelSetup() follows the same rule.
    if (list == deviceAttributes) return;
    if (deviceAttributes) deviceAttributes->releaseRef();
    deviceAttributes = list;
}

void MTrack::setChannelSetup(FMemoryStream* stream)
{
    if (stream == channelSetup) return;
    if (channelSetup) channelSetup->releaseRef();
    channelSetup = stream;
}

bool MTrack::storeChannelState(FAttributes* list, bool markDuplicate)
{
    if (!channel || !list) return false;
    if (markDuplicate) list->setInt(kDuplicateMark, 1);
    const bool stored = channel->storeAttributes(*list);
    if (stored) FAttributes::resolveObjects(list);
    return stored;
}

// The caller owns the result, which is marked as a duplicate whether it comes from the live
// channel or from the kept list. It is null when there is neither, or when copying the kept list
// fails.
FAttributes* MTrack::createChannelStateCopy()
{
    if (channel)
    {
        auto* list = new FAttributes;
        storeChannelState(list, true);
        return list;
    }
    if (!deviceAttributes) return nullptr;
    FMemoryStream stream;
    {
        // Writing the kept list out and reading it back gives a copy that shares no objects with
        // the original. The block ends the writer before the stream is rewound for reading.
        FNewArchive writer(&stream, true);
        if (!writer.writeObject(deviceAttributes) || writer.getError() != 0) return nullptr;
    }
    stream.rewind();
    FNewArchive reader(&stream, false);
    CmObject* object = reader.readObject("FAttributes");
    if (!object) return nullptr;
    auto* list = static_cast<FAttributes*>(object);
    list->setInt(kDuplicateMark, 1);
    return list;
}

// ---------------------------------------------------------------------------
// Attribute form

bool MTrack::storeAttributes(FAttributes& attributes)
{
    updateConnectionInfo();
    attributes.setInt("Connection Type", static_cast<int16>(connection.type));
    if (!connection.deviceName.isEmpty()) attributes.setString("Device Name", connection.deviceName.text8());
    // A zero ID is left out; restoreAttributes() starts from 0 and so arrives at the same value.
    if (connection.channelID != 0) attributes.setInt("Channel ID", connection.channelID);
    if (connection.type == PConnectionInfo::kPort)
        attributes.setString("Port Name", connection.portName.text8());
    else if (connection.type == PConnectionInfo::kDeviceChannel && !(MArchiveMode.load() & kArchiveNoDeviceData))
    {
        if (channel)
        {
            auto* list = new FAttributes;
            // A stored list is handed over to the attributes and not released here; a failed one
            // has no other holder and is released below.
            if (storeChannelState(list, false))
                attributes.setObject("DeviceAttributes", list, 1);
            else
                list->releaseRef();
        }
        else if (deviceAttributes)
            attributes.setObject("DeviceAttributes", deviceAttributes, 2);
        else if (CmObject* allocation = connection.getObject())
        {
            attributes.setObject("AllocData", allocation, 2);
            // The byte order is not part of the stream's contents, so it is kept beside them and
            // set again on restoring.
            if (allocation->isA("FStream"))
                attributes.setInt("AllocDataByteOrder", static_cast<FStream*>(allocation)->getByteOrder());
        }
    }
    return true;
}

bool MTrack::restoreAttributes(FAttributes& attributes)
{
    setTrackFlags(kTrackRestoreNoTimes | kTrackRestoreMode4000, false);
    int64 type = 0;
    // Without a type the record keeps its old contents; only the two restore flags have been
    // cleared by then.
    if (!attributes.getInt64("Connection Type", type)) return false;
    connection.type = static_cast<uint16>(type);
    const char8* name = attributes.getStringPtr("Device Name");
    // A missing name clears the old one, so the record cannot mix a new type with the name of an
    // earlier device.
    connection.deviceName.assign(name ? name : "");
    int32 channelID = 0;
    attributes.getInt("Channel ID", channelID);
    connection.channelID = channelID;

    if (connection.type == PConnectionInfo::kPort)
    {
        const char8* port = attributes.getStringPtr("Port Name");
        connection.portName.assign(port ? port : "");
    }
    else if (connection.type == kOldDeviceID || connection.type == kOldDeviceID2)
    {
        CmUID id;
        // The old identifier is turned into text in deviceName. In the first form the type becomes
        // kDevice as well, so connect() can look the device up by that text. If the identifier
        // cannot be restored, the old type stays.
        if (attributes.restoreObject("DeviceID", &id))
        {
            const bool second = connection.type == kOldDeviceID2;
            identifierText(id, second, connection.deviceName);
            connection.type = second ? kConvertedDeviceID2 : static_cast<uint16>(PConnectionInfo::kDevice);
        }
    }

    // With a live channel the state is applied at once. Otherwise it is kept below until
    // createOwnedChannel() has a channel to give it to.
    if (connection.type == PConnectionInfo::kDeviceChannel && isConnected())
    {
        FAttributes* state = attributes.getSubAttributes("DeviceAttributes");
        if (state && channel && channel->isA("PChannel")) static_cast<PChannel*>(channel)->restoreState(*state, 3);
    }
    else if (connection.type == PConnectionInfo::kDeviceChannel)
    {
        setDeviceAttributes(nullptr);
        if (FAttributes* state = attributes.getSubAttributes("DeviceAttributes"))
        {
            // The attributes still own this list, and setDeviceAttributes() takes a reference
            // over, so one is added for it. The setup stream below needs the same.
            state->retain();
            setDeviceAttributes(state);
        }
        else if (CmObject* setup = attributes.getXmlObject("ChannelSetup", "FMemoryStream"))
        {
            auto* stream = static_cast<FMemoryStream*>(setup);
            stream->setByteOrder(1);
            stream->retain();
            setChannelSetup(stream);
        }
        else if (CmObject* allocation = attributes.getXmlObject("AllocData"))
        {
            connection.setObject(allocation);
            int32 order = 0;
            if (allocation->isA("FStream") && attributes.getInt("AllocDataByteOrder", order))
                static_cast<FStream*>(allocation)->setByteOrder(static_cast<uint16>(order));
        }
        // The state is applied later, when other archive modes may be in force, so the present
        // ones are noted for applyKeptState() to switch on again.
        const uint32 modes = MArchiveMode.load();
        setTrackFlags(kTrackRestoreNoTimes, (modes & kArchiveNoTimes) != 0);
        setTrackFlags(kTrackRestoreMode4000, (modes & kArchiveMode4000) != 0);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Binary form

bool MTrack::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    if (isConnected()) updateConnectionInfo();
    // The order of the fields is the file format: type, device name, channel ID, then the port
    // name or the channel state. readBinary() has to follow any change made here.
    if (!stream->writeInt16u(connection.type) || !writeTrackText(*stream, connection.deviceName) ||
        !stream->writeInt32(connection.channelID))
        return false;
    if (connection.type == PConnectionInfo::kPort && !writeTrackText(*stream, connection.portName)) return false;
    if (connection.type == PConnectionInfo::kDeviceChannel && !writeChannelState(archive)) return false;
    return archive.getError() == 0;
}

bool MTrack::writeChannelState(FArchive& archive)
{
    FStream& stream = *archive.getStream();
    if (channel)
    {
        auto* list = new FAttributes;
        bool written = false;
        if (storeChannelState(list, false))
            written = stream.writeInt32(kAttributesFollow) && list->saveToStream(archive);
        else
            written = stream.writeInt32(0);
        list->releaseRef();
        return written;
    }
    if (deviceAttributes) return stream.writeInt32(kAttributesFollow) && deviceAttributes->saveToStream(archive);
    if (CmObject* allocation = connection.getObject())
    {
        // An allocation that is no stream still gets a byte order, 0, because readChannelState()
        // reads those 16 bits in either case.
        const uint16 order = allocation->isA("FStream") ? static_cast<FStream*>(allocation)->getByteOrder() : 0;
        return stream.writeInt32(kAllocationDataFollows) && archive.writeObject(allocation) &&
               stream.writeInt16u(order);
    }
    return stream.writeInt32(0);
}

bool MTrack::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    const int32 version = archive.getClassVersion("MTrack");
    uint16 type = 0;
    if (!stream->readInt16u(type) || !readTrackText(*stream, connection.deviceName)) return false;
    // Version 0 stored the channel ID in 16 bits and later ones in 32; reading the wrong width
    // would shift all that follows by two bytes.
    if (version < 1)
    {
        int16 shortID = 0;
        if (!stream->readInt16(shortID)) return false;
        connection.channelID = shortID;
    }
    else if (!stream->readInt32(connection.channelID))
        return false;
    connection.type = type;

    if (type == PConnectionInfo::kPort && !readTrackText(*stream, connection.portName)) return false;
    // The tests use the local type as it was stored, since connection.type may be converted just
    // below while the stream still follows the stored one.
    if (type == kOldDeviceID || type == kOldDeviceID2)
    {
        CmUID id;
        if (!id.readBinary(archive)) return false;
        const bool second = type == kOldDeviceID2;
        identifierText(id, second, connection.deviceName);
        connection.type = second ? kConvertedDeviceID2 : static_cast<uint16>(PConnectionInfo::kDevice);
    }
    if (type == PConnectionInfo::kDeviceChannel && !readChannelState(archive, version)) return false;
    return archive.getError() == 0;
}

bool MTrack::readChannelState(FArchive& archive, int32 version)
{
    FStream& stream = *archive.getStream();
    // Version 1 holds a byte count and the raw setup, without a marker. The block is kept as
    // channelSetup, and applyKeptState() finds out its layout later.
    if (version == 1)
    {
        int32 size = 0;
        if (!stream.readInt32(size)) return false;
        FMemoryStream* setup = readTrackBlock(stream, size);
        if (!setup) return false;
        setup->setByteOrder(1);
        setChannelSetup(setup);
        return true;
    }
    int32 marker = 0;
    if (!stream.readInt32(marker)) return false;
    if (marker == 0) return true;
    if (marker == kAttributesFollow)
    {
        auto* list = new FAttributes;
        // A list that fails to load is dropped together with any list kept before, yet the method
        // returns true; readBinary() still checks the archive's error at its end.
        if (list->loadFromStream(archive))
            setDeviceAttributes(list);
        else
        {
            list->releaseRef();
            setDeviceAttributes(nullptr);
        }
        return true;
    }
    if (marker == kAllocationDataFollows)
    {
        CmObject* allocation = archive.readObject(nullptr);
        uint16 order = 0;
        // Read even when no object came back, because the writer put the byte order after it in
        // any case.
        const bool read = stream.readInt16u(order);
        connection.setObject(allocation);
        if (allocation)
        {
            if (allocation->isA("FStream")) static_cast<FStream*>(allocation)->setByteOrder(order);
            // The record holds its own reference by now, so the one from reading is given back.
            allocation->releaseRef();
        }
        return read;
    }
    // A positive marker is the size of a nested archive holding the list;
    // any other negative one is not ours.
    FMemoryStream* nested = readTrackBlock(stream, marker);
    // Negative markers that were not recognised fail here, as does a size larger than the rest of
    // the stream.
    if (!nested) return false;
    CmObject* object = nullptr;
    {
        FNewArchive inner(nested, false);
        object = inner.readObject("FAttributes");
    }
    // The inner archive has ended with its block, so nothing reads from the nested stream any
    // more.
    nested->releaseRef();
    if (!object) return false;
    // The reference from readObject() passes to the kept state, so it is not released here.
    setDeviceAttributes(static_cast<FAttributes*>(object));
    return true;
}
