/*
 * Ties the audio engine's driver buses to device ports: a bus keeps one pin per speaker, and the
 * buffer of the device port behind pin i becomes the bus's buffer for channel i. A pin that gains
 * or loses a connection asks its bus for an update, which travels as a message to the installed
 * mixer updates. connectBuffers() turns the pins into channel tables and flags, and process()
 * reads those without looking at the pins. The input bus copies driver buffers into pool buffers;
 * the output bus adds its first source and the click to the driver buffers, fading around a stop.
 * Stored connections find their pin by index or speaker, so the pins must exist before anything is
 * restored.
 */
#include "audio/buses/qebopdroskbus.h"

#include "audio/buffers/abufferpool.h"
#include "audio/buses/busdescriptor.h"
#include "audio/click/qebaudioclick.h"
#include "audio/drosk/pdroskdevice.h"
#include "audio/dsp/brisolde.h"
#include "audio/dsp/optchannelsplitter.h"
#include "audio/engine/qebprocessroot.h"
#include "audio/engine/qebprocessunit.h"
#include "audio/streams/achannelrole.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/messages/fmessage.h"
#include "base/messages/fmessenger.h"
#include "base/object/fseam.h"
#include "base/streams/fstream.h"
#include "base/strings/fstring.h"
#include "base/strings/plugstring.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/ports/paliasport.h"
#include "model/devices/ports/pportdescriptor.h"
#include "model/devices/ports/pportregistry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

using Veltraxon::String;

CM_IMPLEMENT_CLASS(QebOpDroskBus, QebOpBus, 1);
CM_IMPLEMENT_CLASS(QebOpDroskInputBus, QebOpDroskBus, 1);
CM_IMPLEMENT_CLASS(QebOpDroskOutputBus, QebOpDroskBus, 1);
CM_IMPLEMENT_CLASS(QebDroskBusPin, PPort, 1);

namespace
{

const char8* const kUpdateBuffersMessage = "UpdateBuffers";
// Written by storeAttributes and read by restoreAttributes, so data already stored depends on this
// text.
const char8* const kConnectionsKey = "Connections";

// Same speaker: equal magnitudes, 0 counting as 1. Inline, so the audio
// side may ask it.
bool edbusSameSpeaker(int32 a, int32 b) QUIVRA_NONBLOCKING
{
    auto magnitude = [](int32 code) QUIVRA_NONBLOCKING -> int64
    {
        // Widened before the sign changes, because the smallest int32 has no positive counterpart
        // in 32 bits. Codes -3 and 3 both give 3 and match; 0 gives 1 and so matches 1 and -1.
        const int64 value = code < 0 ? -static_cast<int64>(code) : code;
        return value == 0 ? 1 : value;
    };
    return magnitude(a) == magnitude(b);
}

// The first connection's port of a pin as a driver device port, or null.
PDroskDevicePort* firstDevicePort(QebDroskBusPin* pin)
{
    // Only connection 0 counts: latency and driver buffer come from it, and further connections of
    // the pin are not looked at. The isA test comes before the cast because a peer may be another
    // kind of port, such as a placeholder.
    PPort* peer = pin ? pin->getConnection(0) : nullptr;
    return peer && peer->isA("PDroskDevicePort") ? static_cast<PDroskDevicePort*>(peer) : nullptr;
}

// The speaker code a port plays, from its audio-port interface; undefined
// without one.
int32 roleOf(PPort* port)
{
    // A device port gives its code directly; other ports give a role name that has to be
    // translated.
    if (port->isA("PDroskDevicePort")) return static_cast<PDroskDevicePort*>(port)->getRoleCode();
    Veltraxon::IAudioPort* audio = nullptr;
    int32 code = AChannelRole::kUndefined;
    if (queryAudioPort(static_cast<Veltraxon::IPort*>(port), audio))
    {
        // Reset on failure, so that nothing fromName may have left in the code passes for a role.
        if (!AChannelRole::fromName(audio->getRole(), code)) code = AChannelRole::kUndefined;
        audio->release();
    }
    return code;
}

bool hasAudioPort(PPort* port)
{
    Veltraxon::IAudioPort* audio = nullptr;
    if (!queryAudioPort(static_cast<Veltraxon::IPort*>(port), audio)) return false;
    // A successful query hands out a reference, which has to be given back even though only the
    // answer matters here.
    audio->release();
    return true;
}

// The registered port of a stored identity, or a placeholder that keeps the
// connection until a port of that identity comes.
PPort* findOrAliasPort(const PPortID& id)
{
    PPortRegistry* registry = PPortRegistry::instance();
    if (PPort* found = registry->findPortByID(id, true)) return found;
    // Looked up before creating, so that several pins stored with the same absent port share one
    // placeholder.
    if (PPort* alias = registry->findAliasPort(id)) return alias;
    auto* descriptor = new PPortDescriptor;
    descriptor->id = id;
    descriptor->type.assign("audio");
    PPort* alias = registry->createAliasPort(descriptor);
    // Gives up the local reference once the placeholder has been made; without this the descriptor
    // would leak.
    descriptor->releaseRef();
    return alias;
}

String eightBitText(const Veltraxon::ConstString& text)
{
    String copy(text);
    copy.toMultiByte();
    return copy;
}

} // namespace

// ---------------------------------------------------------------------------
// QebOpDroskBus

QebOpDroskBus::QebOpDroskBus(const char16* nodeName, int32 kind) : QebOpBus(nodeName, kind)
{
    // Each kind but kDriverOutput counts as input. This has to be settled before createPins runs,
    // because the pin constructor asks isInputSide() to set its own direction.
    if (kind != kDriverOutput) flags |= kInputSide;
}

QebOpDroskBus::~QebOpDroskBus()
{
    // The order matters. A pin that loses a connection asks for a buffer update, which can post a
    // message to this bus, so messages are cancelled only after the pins are disconnected.
    // Otherwise a message could arrive for a destroyed bus.
    disconnectAllPins();
    if (FMessenger* messenger = FMessenger::instance()) messenger->cancelMessages(this, nullptr);
    for (QebDroskBusPin* pin : pins)
    {
        // A pin can outlive the bus if someone else holds a reference to it. With the back pointer
        // cleared, its later connection changes no longer reach the bus.
        pin->setBus(nullptr);
        pin->releaseRef();
    }
    pins.clear();
}

bool QebOpDroskBus::isInputSide() const
{
    return (flags & kInputSide) != 0;
}

// The base bus has no unit and no child buses. The input and output buses override these methods
// and pass them on to the bus that forwardedBus() finds.
QebProcessUnit* QebOpDroskBus::owningChannelUnit() const
{
    return nullptr;
}

int32 QebOpDroskBus::childBusCount() const
{
    return 0;
}

QebOpBus* QebOpDroskBus::childBusAt(int32) const
{
    return nullptr;
}

QebOpBus* QebOpDroskBus::createChildBus(const char16*, const ASpeakerArrangement&)
{
    return nullptr;
}

void QebOpDroskBus::removeChildBus(QebOpBus*) {}

// Null for an index out of range. connectPins and restoreAttributes may ask for more pins than
// exist and rely on this.
QebDroskBusPin* QebOpDroskBus::pinAt(int32 index) const
{
    return index >= 0 && index < pinCount() ? pins[static_cast<size_t>(index)] : nullptr;
}

QebDroskBusPin* QebOpDroskBus::pinForSpeaker(const ASpeakerProperty& speaker) const
{
    for (QebDroskBusPin* pin : pins)
        if (pin->getSpeaker().isSameSpeaker(speaker)) return pin;
    return nullptr;
}

// Speakers are listed in pin order, which is also channel order, so the result can be compared
// directly with a bus arrangement.
void QebOpDroskBus::getPinArrangement(ASpeakerArrangement& out) const
{
    out.removeAll();
    for (QebDroskBusPin* pin : pins)
        out.addSpeaker(pin->getSpeakerCode());
}

bool QebOpDroskBus::setArrangement(ASpeakerArrangement& input, ASpeakerArrangement& output)
{
    const bool changed = QebOpBus::setArrangement(input, output);
    // The pins follow the arrangement the base class ended up with, not the one passed in. The
    // return value speaks for the base class's change alone.
    if (const ASpeakerArrangement* current = getOutputArrangement(0)) createPins(*current);
    return changed;
}

// Pins are made once. A call with the same arrangement succeeds without doing anything; a call
// with a different one fails and leaves the existing pins, and with them their connections, as
// they are.
bool QebOpDroskBus::createPins(const ASpeakerArrangement& arrangement)
{
    ASpeakerArrangement current;
    getPinArrangement(current);
    if (current.isSameAs(arrangement)) return true;
    if (!pins.empty()) return false;
    for (int32 i = 0; i < arrangement.getSpeakerCount(); ++i)
    {
        const ASpeakerProperty* speaker = arrangement.getSpeaker(i);
        if (!speaker) return false;
        const char16* speakerName = speaker->getName();
        // The reference that comes with new belongs to the bus and is released in its destructor.
        pins.push_back(new QebDroskBusPin(this, speakerName ? speakerName : u"", speaker->getType()));
    }
    return true;
}

// The speaker bits of the list are combined into one arrangement, and entry i then goes to pin i,
// so the list has to be in the arrangement's speaker order. Bits 1 and 2 give mask 3. Entries that
// repeat a bit add nothing to the mask, and entries beyond the last pin are ignored.
bool QebOpDroskBus::applyConnections(IQebBusConnectionList& list)
{
    uint32 mask = 0;
    for (int32 i = 0; i < list.connectionCount(); ++i)
        mask |= list.speakerBitAt(i);
    ASpeakerArrangement arrangement;
    arrangement.setChannelMask(mask);
    if (!createPins(arrangement)) return false;
    for (int32 i = 0; i < pinCount(); ++i)
    {
        QebDroskBusPin* pin = pins[static_cast<size_t>(i)];
        CmObject* entry = i < list.connectionCount() ? list.portAt(i) : nullptr;
        // A null entry, or one that is not a port, means that this speaker has no connection, so
        // an earlier one is removed.
        if (entry && entry->isA("PPort"))
            pin->connect(static_cast<PPort*>(entry));
        else
            pin->disconnectAll();
    }
    return true;
}

void QebOpDroskBus::disconnectAllPins()
{
    for (QebDroskBusPin* pin : pins)
        pin->disconnectAll();
}

// A port is taken when an active bus pin, of this bus or another, is connected to it. Connections
// to inactive pins or to other kinds of ports leave it free.
bool QebOpDroskBus::isPortTaken(PPort* port)
{
    if (!port) return false;
    for (int32 i = 0; i < port->getConnectionCount(); ++i)
        if (PPort* peer = port->getConnection(i);
            peer && peer->isA("QebDroskBusPin") && (peer->getFlags() & PPort::kInactive) == 0)
            return true;
    return false;
}

// Each pin gets the best port left, in this order: a free port of its own speaker, the first free
// port of another speaker, then a port of its own speaker that another pin already uses. For a pin
// of speaker 2 and ports with roles 1 and 2, port 2 is chosen if free; if it is taken, port 1 is
// chosen when free, and port 2 is shared only when port 1 is taken too. A null device just
// disconnects the pins.
void QebOpDroskBus::autoConnect(PDevice* device)
{
    if (!device)
    {
        disconnectAllPins();
        return;
    }
    // The device's audio ports of the bus's side: a driver device keeps the
    // hardware's inputs in its input list and its outputs in its output list.
    std::vector<PPort*> candidates;
    const bool inputSide = isInputSide();
    const int32 count = inputSide ? device->countInputPorts() : device->countOutputPorts();
    for (int32 i = 0; i < count; ++i)
    {
        PPort* port = inputSide ? device->getInputPort(i) : device->getOutputPort(i);
        if (port && port->isType("audio") && port->isVisible()) candidates.push_back(port);
    }

    for (QebDroskBusPin* pin : pins)
    {
        // Done before the search, so that the pin's own old connection does not make its port look
        // taken.
        pin->disconnectAll();
        const int32 speaker = pin->getSpeakerCode();
        PPort* chosen = nullptr;
        PPort* anyFree = nullptr;
        PPort* shared = nullptr;
        for (PPort* port : candidates)
        {
            // A pin with speaker code 0 accepts every port, so it takes the first free one.
            const bool matches = speaker == 0 || (hasAudioPort(port) && roleOf(port) == speaker);
            // A port with an exclusive first connection counts as taken here and is also refused
            // as a shared port below, so it is never picked.
            const bool exclusive = port->isFirstConnectionExclusive();
            const bool taken = isPortTaken(port) || exclusive;
            if (matches && !taken)
            {
                chosen = port;
                break;
            }
            if (!matches && !taken && !anyFree) anyFree = port;
            if (matches && taken && !exclusive && !shared) shared = port;
        }
        PPort* pick = chosen ? chosen : anyFree ? anyFree : shared;
        if (!pick) continue;
        // Removed from the list so that the following pins cannot pick the same port. The pick
        // came from this list, so find() always succeeds.
        candidates.erase(std::find(candidates.begin(), candidates.end(), pick));
        pin->connect(pick);
    }
}

QUIVRA_SEAM(qebOpDroskBusSetMixerUpdatesSeam, "QebOpDroskBus::setMixerUpdates", "tessel_audio");

namespace
{
// Initialised at compile time, so it can be read before other static objects are constructed.
// Until setMixerUpdates is called its entries are tested and skipped.
constinit QebOpDroskBus::MixerUpdates gDroskBusMixerUpdates;
} // namespace

// Returns the previous set, so a caller can put it back later. The seam counts as installed only
// when both entries are present.
QebOpDroskBus::MixerUpdates QebOpDroskBus::setMixerUpdates(const MixerUpdates& updates)
{
    qebOpDroskBusSetMixerUpdatesSeam.setInstalled(updates.markPending && updates.update);
    return std::exchange(gDroskBusMixerUpdates, updates);
}

// Many changes become one message: connecting eight pins in a row marks the mixer eight times but
// posts once, because kUpdatePending stays set until notify() handles the message.
void QebOpDroskBus::requestBufferUpdate()
{
    refreshLatency();
    if (gDroskBusMixerUpdates.markPending) gDroskBusMixerUpdates.markPending();
    if (!(flags & kUpdatePending))
        if (FMessenger* messenger = FMessenger::instance())
            messenger->postMessage(this, new FMessage(kUpdateBuffersMessage), false);
    flags |= kUpdatePending;
}

bool QebOpDroskBus::notify(FMessage& message)
{
    // The message counts as handled even when no update is pending, so it does not go on to the
    // base class.
    if (!message.isMessage(kUpdateBuffersMessage)) return QebOpBus::notify(message);
    // Cleared first: the update may ask again; kept while no device takes it.
    if ((flags & kUpdatePending) && gDroskBusMixerUpdates.update)
    {
        flags &= ~kUpdatePending;
        if (!gDroskBusMixerUpdates.update()) flags |= kUpdatePending;
    }
    return true;
}

// Returns a stored number, so the audio side never walks pins or ports. refreshLatency() keeps it
// current.
int64 QebOpDroskBus::getLatencySamples() const QUIVRA_NONBLOCKING
{
    return firstPinLatency;
}

// The first pin speaks for the whole bus. Without a device port behind it the latency is 0, even
// if other pins are connected.
void QebOpDroskBus::refreshLatency()
{
    PDroskDevicePort* first = firstDevicePort(pinAt(0));
    firstPinLatency = first ? first->getLatency() : 0;
}

float* QebOpDroskBus::driverBufferOf(int32 pin) const
{
    PDroskDevicePort* port = firstDevicePort(pinAt(pin));
    return port ? port->getBuffer() : nullptr;
}

// Points each channel at memory and returns whether a driver buffer was found. The tables must be
// allocated and selected first, because the loop writes into them. For an output bus with two
// channels and only pin 0 connected, channel 0 gets the driver buffer and flag 1, channel 1 gets
// the discard buffer and flag 0, and the result is true.
bool QebOpDroskBus::connectPins(ABufferPool* pool)
{
    allocateBufferSets();
    selectAllTables();
    const bool inputSide = isInputSide();
    const ASpeakerArrangement* own = inputSide ? getInputArrangement(0) : getOutputArrangement(0);
    ASpeakerArrangement current;
    getPinArrangement(current);
    // Creates the pins if there are none yet; existing pins of another arrangement stay.
    if (own && current.differsFrom(*own)) createPins(*own);

    refreshLatency();

    float* const silence = silenceBuffer();
    float* const discard = discardBuffer();
    bool any = false;
    const int32 channels = getMainOutputChannels();
    for (int32 i = 0; i < channels; ++i)
    {
        // Every channel first gets a default, so one without a driver still has a valid pointer:
        // silence where others read from it, the discard buffer where others write to it.
        if (inputSide)
        {
            // The loop runs over output channels, and the bus may have fewer inputs than outputs,
            // so the input tables need their own limit.
            if (i < getMainInputChannels())
            {
                if (in.current[0]) in.current[0][i] = silence;
                in.flags[0][i] = 0;
            }
            if (out.current[0]) out.current[0][i] = silence;
        }
        else if (out.current[0])
            out.current[0][i] = discard;
        out.flags[0][i] = 0;

        float* driver = driverBufferOf(i);
        if (!driver) continue;
        if (inputSide)
        {
            if (i < getMainInputChannels())
            {
                if (in.current[0]) in.current[0][i] = driver;
                in.flags[0][i] = 1;
            }
            float* own = pool ? pool->request(this) : nullptr;
            // If the pool is missing or has no buffer to give, process() still has somewhere to
            // write.
            if (out.current[0]) out.current[0][i] = own ? own : discard;
            out.flags[0][i] = 1;
            any = true;
        }
        else
        {
            if (out.current[0]) out.current[0][i] = driver;
            out.flags[0][i] = 1;
            any = true;
        }
    }
    return any;
}

bool QebOpDroskBus::storeAttributes(FAttributes& attributes)
{
    const bool stored = QebOpBus::storeAttributes(attributes);
    // Every pin writes an entry, connected or not, because restoreAttributes matches entries to
    // pins by position. With pins 0 and 2 of three connected, three entries are written, and the
    // middle one holds the text of a default identity.
    for (QebDroskBusPin* pin : pins)
    {
        PPortID id;
        if (PPort* peer = pin->getConnection(0)) peer->getID(id);
        String text(id);
        text.toWideString();
        attributes.addString(kConnectionsKey, text.text16() ? text.text16() : u"");
    }
    return stored;
}

bool QebOpDroskBus::restoreAttributes(FAttributes& attributes)
{
    const bool restored = QebOpBus::restoreAttributes(attributes);
    const int32 entries = attributes.getListCount(kConnectionsKey);
    for (int32 i = 0; i < entries; ++i)
    {
        String text;
        if (attributes.nextString(kConnectionsKey, text))
        {
            QebDroskBusPin* pin = pinAt(i);
            // The entry has already been taken from the list by nextString, so skipping it keeps
            // the following entries in step with their pins.
            if (!pin) continue;
            text.toMultiByte();
            const PPortID id(text.text8());
            if (!id.isValid()) continue;
            if (PPort* peer = findOrAliasPort(id)) pin->connect(peer);
            continue;
        }
        // An older record: a sub-list describing the device port.
        FAttributes* record = attributes.nextObject(kConnectionsKey);
        // Neither a text nor a sub-list: the list cannot be advanced any further, so the rest is
        // given up.
        if (!record) break;
        // The index only decides whether the entry is used at all. The pin itself is found by
        // speaker in connectFromDescription, so it need not be pin i.
        if (pinAt(i))
        {
            const int32 portIndex = static_cast<int32>(record->getInt64Value("Device Port Index"));
            const int32 speakerIndex = static_cast<int32>(record->getInt64Value("Speaker Index"));
            ASpeakerArrangement arrangement;
            record->restoreObject("Speaker Arrangement", &arrangement);
            // The device's identifier text, read only up to its first zero
            // or the block's end: the block need not end in one.
            char8 deviceId[kDeviceIdBytes + 1] = {};
            const uint32 size = record->getBinarySize("Audio Device UID");
            const bool hasDevice = size > 0;
            if (hasDevice)
                if (const void* bytes = record->getBinaryPtr("Audio Device UID"))
                    std::memcpy(deviceId, bytes, std::min<uint32>(size, kDeviceIdBytes));
            connectFromDescription(portIndex, speakerIndex, hasDevice, deviceId, arrangement);
        }
        record->releaseRef();
    }
    return restored;
}

// Finds the pin by speaker and the port by device identifier and index. Without a device, or with
// a speaker this bus does not have, nothing changes.
void QebOpDroskBus::connectFromDescription(int32 portIndex, int32 speakerIndex, bool hasDevice,
                                           const char8* deviceId, const ASpeakerArrangement& arrangement)
{
    if (!hasDevice || !deviceId) return;
    const ASpeakerProperty* speaker = arrangement.getSpeaker(speakerIndex);
    QebDroskBusPin* pin = speaker ? pinForSpeaker(*speaker) : nullptr;
    if (!pin) return;

    if (PPortRegistry::StudioLookup* studio = PPortRegistry::getStudioLookup())
        for (int32 i = 0; i < studio->countDevices(); ++i)
        {
            PDevice* device = studio->deviceAt(i);
            if (!device) continue;
            // Converted to eight-bit text, because the stored identifier is compared byte by byte.
            String id = eightBitText(device->getID());
            if (!id.text8() || std::strcmp(id.text8(), deviceId) != 0) continue;
            PPort* port = isInputSide() ? device->getInputPort(portIndex) : device->getOutputPort(portIndex);
            if (port) pin->connect(port);
            // Once the device is found the search ends, even if it has no port at that index; the
            // registry is asked only when the device itself is absent.
            return;
        }

    // The device is not there (yet): the registry connects once such a port exists.
    char8 portName[32] = {};
    // Port names count from 1, so index 0 becomes "Port 1". The text needs at most 16 characters
    // plus the final zero, so 32 bytes are enough.
    std::snprintf(portName, sizeof portName, "Port %d", portIndex + 1);
    PConnectionInfo record(deviceId, portName);
    PPortRegistry::instance()->connectByRecord(pin, record, true);
}

// Reads the entries in their stored order and connects each one as soon as it is complete. If a
// later entry fails, the connections made before it remain. Fields that are not used still have to
// be read, or everything after them would be read from the wrong place.
bool QebOpDroskBus::readBinary(FArchive& archive)
{
    if (!QebOpBus::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    int32 format = 0;
    int32 entries = 0;
    if (!stream || !stream->readInt32(format) || !stream->readInt32(entries)) return false;
    for (int32 i = 0; i < entries; ++i)
    {
        int32 version = 0;
        int32 portIndex = 0;
        int32 speakerIndex = 0;
        if (!stream->readInt32(version) || !stream->readInt32(portIndex) || !stream->readInt32(speakerIndex))
            return false;
        if (version <= kOldestEntryVersion) return false;
        ASpeakerArrangement arrangement;
        if (!arrangement.readBinary(archive)) return false;
        int32 hasDevice = 0;
        if (!stream->readInt32(hasDevice)) return false;
        char8 deviceId[kDeviceIdBytes] = {};
        if (hasDevice != 0)
        {
            if (stream->readRaw(deviceId, kDeviceIdBytes) != kDeviceIdBytes) return false;
            // The block has a fixed size and need not contain a zero, so the last byte is
            // overwritten to end the text for the comparison that follows.
            deviceId[kDeviceIdBytes - 1] = 0;
        }
        FString ignored;
        if (!ignored.readBinary(archive)) return false;
        // Entries from version 4 on carry one more number, which is read only to move past it.
        if (version >= 4)
        {
            int32 unused = 0;
            if (!stream->readInt32(unused)) return false;
        }
        connectFromDescription(portIndex, speakerIndex, hasDevice != 0, deviceId, arrangement);
    }
    return archive.getError() == 0;
}

bool QebOpDroskBus::describeBus(Veltraxon::Qeb::IBusDescriptor2* descriptor)
{
    if (!descriptor) return false;
    const ASpeakerArrangement* own = getOutputArrangement(0);
    descriptor->setArrangement(own ? Veltraxon::Qeb::BusDescriptor::speakerSetOf(*own) : 0);
    for (int32 i = 0; i < pinCount(); ++i)
        if (PPort* peer = pins[static_cast<size_t>(i)]->getConnection(0))
            descriptor->connectPin(i, static_cast<CmObject*>(peer));
    // The bus id and the child buses go beyond the interface, so they are filled in only when the
    // caller passed this program's own descriptor class.
    if (auto* full = static_cast<Veltraxon::Qeb::BusDescriptor*>(
            CmObject::castFromUnknown(descriptor, "Qeb::BusDescriptor")))
    {
        full->busId = getBusId();
        // The count and the children come from virtual calls, so a bus that forwards lists the
        // children of its target here. Only one level is described.
        for (int32 i = 0; i < childBusCount(); ++i)
            if (QebOpBus* child = childBusAt(i))
            {
                auto* described = new Veltraxon::Qeb::BusDescriptor;
                described->busId = child->getBusId();
                described->setArrangementFrom(child->getOutputArrangement(0));
                full->addChild(described);
            }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Input bus

QebOpDroskInputBus::QebOpDroskInputBus(const char16* nodeName) : QebOpDroskBus(nodeName, kDriverInput) {}

// Succeeds even when no pin has a driver buffer; that result is kept in connected, which process()
// returns.
bool QebOpDroskInputBus::connectBuffers(ABufferPool* pool)
{
    connected = connectPins(pool);
    return true;
}

bool QebOpDroskInputBus::process() QUIVRA_NONBLOCKING
{
    if (!isEnabled()) return false;
    Brisolde& primitives = Brisolde::instance();
    // The smaller count keeps the channel index valid in both the input and the output tables.
    const int32 channels = std::min(getMainInputChannels(), getMainOutputChannels());
    // Channels that connectPins left on silence have flag 0 and are not copied.
    for (int32 c = 0; c < channels; ++c)
        if (isInputActiveAt(0, c) && isOutputUsedAt(0, c))
            primitives.copyScaled(blockSize, inputBufferAt(0, c), outputBufferAt(0, c), 1.0f);
    return connected;
}

// The first pin with the same speaker decides, through its stored linked state, so the audio side
// need not touch the connection list.
bool QebOpDroskInputBus::isOutputActive(int32, const ASpeakerProperty& speaker) const QUIVRA_NONBLOCKING
{
    const int32 code = speaker.getType();
    for (size_t i = 0; i < pins.size(); ++i)
        if (edbusSameSpeaker(pins[i]->getSpeakerCode(), code)) return pins[i]->isLinked();
    return false;
}

QebProcessUnit* QebOpDroskInputBus::owningChannelUnit() const
{
    return findUnit();
}

// Null when there is no unit or when the unit offers no channel routes; dynamic_cast passes a null
// unit through. The child bus methods below then report no children.
QebOpBus* QebOpDroskInputBus::forwardedBus() const
{
    auto* routes = dynamic_cast<IQebChannelRoutes*>(owningChannelUnit());
    return routes ? routes->getMainOutputBus() : nullptr;
}

int32 QebOpDroskInputBus::childBusCount() const
{
    QebOpBus* target = forwardedBus();
    return target ? target->childBusCount() : 0;
}

QebOpBus* QebOpDroskInputBus::childBusAt(int32 index) const
{
    QebOpBus* target = forwardedBus();
    return target ? target->childBusAt(index) : nullptr;
}

QebOpBus* QebOpDroskInputBus::createChildBus(const char16* childName, const ASpeakerArrangement& arrangement)
{
    QebOpBus* target = forwardedBus();
    // On the input side only a recorder target may get child buses; any other gives null. The
    // output bus has no such limit.
    if (!target || !target->isA("QebOpRecorder")) return nullptr;
    QebOpBus* child = target->createChildBus(childName, arrangement);
    // The unit that owns the target rebuilds its buffers, since the new child belongs to the
    // target and not to this bus.
    if (QebProcessUnit* unit = target->findUnit()) unit->updateBuffers();
    return child;
}

void QebOpDroskInputBus::removeChildBus(QebOpBus* child)
{
    if (QebOpBus* target = forwardedBus()) target->removeChildBus(child);
}

// ---------------------------------------------------------------------------
// Output bus

QebOpDroskOutputBus::QebOpDroskOutputBus(const char16* nodeName, bool forward)
    : QebOpDroskBus(nodeName, kDriverOutput), forwardChildBuses(forward)
{
}

bool QebOpDroskOutputBus::connectBuffers(ABufferPool* pool)
{
    connectPins(pool);
    // One buffer per output channel, which process() indexes directly. A negative count is raised
    // to 0, because as a size_t it would become enormous.
    fadeBuffers.assign(static_cast<size_t>(std::max(getMainOutputChannels(), 0)), nullptr);
    for (float*& buffer : fadeBuffers)
    {
        buffer = pool ? pool->request(this) : nullptr;
        // Fading writes to these buffers without a null check, so a channel without a pool buffer
        // uses the discard buffer.
        if (!buffer) buffer = discardBuffer();
    }
    return true;
}

void QebOpDroskOutputBus::restartAfterStop() QUIVRA_NONBLOCKING
{
    // Only a request: the next process() call does the fade within one block and clears the flag.
    fadeInPending.store(true, std::memory_order_relaxed);
    QebOpDroskBus::restartAfterStop();
}

void QebOpDroskOutputBus::finishBeforeStop() QUIVRA_NONBLOCKING
{
    fadeOutPending.store(true, std::memory_order_relaxed);
    QebOpDroskBus::finishBeforeStop();
}

// Adds the click to the given buffers, or does nothing when the click is off or there is no click,
// no root or no left buffer. A null right buffer means mono.
void QebOpDroskOutputBus::mixClick(float* left, float* right) QUIVRA_NONBLOCKING
{
    QebAudioClick* click = QebAudioClick::getInstance();
    if (!clickEnabled.load(std::memory_order_relaxed) || !click || !root || !left) return;
    const bool running = root->isRunning();
    // The position is moved ahead by the latency, turned from seconds into samples: 0.25 at a
    // sample rate of 48000 adds 12000.
    const int64 position = (running ? root->getCurrentPosition() : root->getPosition()) +
                           static_cast<int64>(latency * sampleRate);
    const auto [gainLeft, gainRight] = clickLevels.load();
    if (right)
        click->mix(running, blockSize, position, gainLeft, gainRight, left, right);
    else
    {
        // In mono, one channel carries both sides at their average level: gains of 0.5 and 1.0
        // give 0.75. The second output goes to the root's discard buffer, because mix() is given
        // two.
        const float mean = 0.5f * (gainLeft + gainRight);
        click->mix(running, blockSize, position, mean, mean, left, root->getDiscardBuffer());
    }
}

// In a normal block the source and click are added straight to the output buffers. In a fading
// block they are first collected in the fade buffers, then ramped and added, so the ramp touches
// only what this bus contributes and not what is already in the output.
bool QebOpDroskOutputBus::process() QUIVRA_NONBLOCKING
{
    Brisolde& primitives = Brisolde::instance();
    // Limited by the fade buffers too, so before connectBuffers has run there are no channels to
    // process.
    const int32 channels = std::min(getMainOutputChannels(), static_cast<int32>(fadeBuffers.size()));
    const bool fadeOut = fadeOutPending.load(std::memory_order_relaxed);
    // If both are requested, the fade-out comes first. The fade-in flag stays set and is served by
    // the next block.
    const bool fadeIn = !fadeOut && fadeInPending.load(std::memory_order_relaxed);
    const bool fading = fadeOut || fadeIn;
    // Cleared first, because a channel the source skips would otherwise fade and play what an
    // earlier block left there.
    if (fading)
        for (int32 c = 0; c < channels; ++c)
            primitives.fillAlternating(blockSize, fadeBuffers[static_cast<size_t>(c)], 0.0f);

    bool contributed = false;
    // Only the first link feeds this bus.
    QebBusSource* first = links.empty() ? nullptr : links[0].source;
    int32 set = 0;
    if (first && first->findBlock(root ? root->getEnginePosition() : 0, set))
    {
        for (int32 c = 0; c < channels; ++c)
        {
            if (!isOutputUsedAt(0, c) || !first->isBlockChannelUsed(c)) continue;
            const float* source = first->blockBufferAt(set, c);
            if (!source) continue;
            if (fading)
                primitives.copyScaled(blockSize, source, fadeBuffers[static_cast<size_t>(c)], 1.0f);
            else
                primitives.addScaled(blockSize, source, outputBufferAt(0, c), 1.0f);
        }
        // Consumed only after all channels have been read, and only when a block was found.
        first->consumeBlock();
        contributed = true;
    }

    if (channels > 0)
    {
        float* left = fading ? fadeBuffers[0] : outputBufferAt(0, 0);
        float* right = channels > 1 ? (fading ? fadeBuffers[1] : outputBufferAt(0, 1)) : nullptr;
        // Mixed before the ramp, so the click fades together with the source. It is mixed even
        // when the source had no block.
        mixClick(left, right);
    }

    if (fading)
    {
        OptChannelSplitter& splitter = OptChannelSplitter::instance();
        const float step = static_cast<float>(inverseSliceSize);
        for (int32 c = 0; c < channels; ++c)
        {
            if (!isOutputUsedAt(0, c)) continue;
            float* fade = fadeBuffers[static_cast<size_t>(c)];
            // The level starts at 1 and falls for a fade-out, or starts at 0 and rises for a
            // fade-in. Input and output are the same buffer.
            splitter.splitChannelsThru(blockSize, sliceSize, fade, fade, nullptr, nullptr, nullptr, 0,
                                       fadeOut ? 1.0f : 0.0f, fadeOut ? -step : step);
            primitives.addScaled(blockSize, fade, outputBufferAt(0, c), 1.0f);
        }
        // Clears only the request just served, so that the other one is not lost.
        if (fadeOut)
            fadeOutPending.store(false, std::memory_order_relaxed);
        else
            fadeInPending.store(false, std::memory_order_relaxed);
    }
    // Reports the source alone; a block that holds nothing but the click returns false.
    return contributed;
}

// An output bus belongs to the unit of its first source, where an input bus uses its own.
QebProcessUnit* QebOpDroskOutputBus::owningChannelUnit() const
{
    QebOperator* first = ownSourceAt(0);
    return first ? first->findUnit() : nullptr;
}

QebOpBus* QebOpDroskOutputBus::forwardedBus() const
{
    auto* routes = dynamic_cast<IQebChannelRoutes*>(owningChannelUnit());
    return routes ? routes->getSourceBus() : nullptr;
}

// forwardChildBuses chooses, here and in the methods below, between the bus's own children and
// those of the source unit. All of them must choose alike, or a count from one side would be used
// to index the other.
int32 QebOpDroskOutputBus::childBusCount() const
{
    if (!forwardChildBuses) return QebOpBus::childBusCount();
    QebOpBus* target = forwardedBus();
    return target ? target->childBusCount() : 0;
}

QebOpBus* QebOpDroskOutputBus::childBusAt(int32 index) const
{
    if (!forwardChildBuses) return QebOpBus::childBusAt(index);
    QebOpBus* target = forwardedBus();
    return target ? target->childBusAt(index) : nullptr;
}

QebOpBus* QebOpDroskOutputBus::createChildBus(const char16* childName, const ASpeakerArrangement& arrangement)
{
    if (!forwardChildBuses) return QebOpBus::createChildBus(childName, arrangement);
    QebOpBus* target = forwardedBus();
    if (!target) return nullptr;
    QebOpBus* child = target->createChildBus(childName, arrangement);
    if (QebProcessUnit* unit = target->findUnit()) unit->updateBuffers();
    return child;
}

void QebOpDroskOutputBus::removeChildBus(QebOpBus* child)
{
    if (!forwardChildBuses)
    {
        QebOpBus::removeChildBus(child);
        return;
    }
    if (QebOpBus* target = forwardedBus()) target->removeChildBus(child);
}

// ---------------------------------------------------------------------------
// Pins

QebDroskBusPin::QebDroskBusPin() : PPort(static_cast<FNode*>(nullptr), u"") {}

QebDroskBusPin::QebDroskBusPin(QebOpDroskBus* owner, const char16* pinName, int32 code)
    : PPort(static_cast<FNode*>(nullptr), pinName), bus(owner), speaker(code), speakerCode(code)
{
    // The direction is taken from the owner once, at construction.
    if (owner && owner->isInputSide()) flags |= kInput;
}

QebDroskBusPin::QebDroskBusPin(const QebDroskBusPin& other)
    : PPort(other), bus(other.bus), speaker(other.speaker), speakerCode(other.speakerCode),
      linked(other.linked)
{
}

void QebDroskBusPin::getDisplayName(String& out)
{
    if (!bus)
    {
        PPort::getDisplayName(out);
        return;
    }
    // Puts the bus name before the pin name, as pins of different buses can share a speaker name:
    // bus "Main" and pin "Left" give "Main - Left".
    out.assign(bus->getName());
    out.append(" - ");
    out.append(getName());
}

void QebDroskBusPin::setActive(bool active)
{
    // An unchanged state returns early and so causes no buffer update.
    if (isEnabled() == active) return;
    PPort::setActive(active);
    if (bus) bus->requestBufferUpdate();
}

bool QebDroskBusPin::addConnection(PPort* other)
{
    if (!PPort::addConnection(other)) return false;
    linked = getConnectionCount() > 0;
    if (bus) bus->requestBufferUpdate();
    // The device port takes on the pin's speaker, so a later autoConnect finds the port under that
    // role.
    if (other->isA("PDroskDevicePort")) static_cast<PDroskDevicePort*>(other)->setRole(speakerCode);
    return true;
}

bool QebDroskBusPin::removeConnection(PPort* other)
{
    // Has to be asked before the base class removes the connection, since afterwards the pin would
    // no longer be connected and no update would be requested.
    if (bus && isConnectedTo(other)) bus->requestBufferUpdate();
    const bool removed = PPort::removeConnection(other);
    linked = getConnectionCount() > 0;
    return removed;
}
