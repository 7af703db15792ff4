/*
 * Carries events into and out of a MIDI effect. The input port sends timed events straight to the
 * effect's processing and gives live ones to it as copies; whatever the effect sends out is cloned
 * once for each connection. Both ports hold their effect as an atomic pointer without a reference,
 * so it can be exchanged while events are delivered. The send output adds the names of its target
 * and stores them with the port.
 */
#include "midi/effects/base/peventreader.h"

#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/object/fclass.h"
#include "base/streams/fstream.h"
#include "midi/channel/pmidichannel.h"
#include "midi/effects/base/pmidieffectbase.h"
#include "midi/pmidievent.h"

#include <cstring>

// Delivery runs on the playback and input threads; the effect's and the
// ports' operations it calls are not marked, but neither lock nor allocate.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wfunction-effects"
#endif

CM_IMPLEMENT_CLASS(PEventReader, PMidiInput, 1);
CM_IMPLEMENT_CLASS(PDuplicator, PMidiOutput, 1);
CM_IMPLEMENT_CLASS(PExtendedDuplicator, PDuplicator, 1);

// ---------------------------------------------------------------------------
// PEventReader

PEventReader::PEventReader(PMidiEffectBase* effect, const char8* name)
    : PMidiInput(effect, name), effect(effect)
{
}

// The copy belongs to no effect. Until setEffect is called, receive swallows events and notify
// returns false.
PEventReader::PEventReader(const PEventReader& other) : PMidiInput(other), effect(nullptr) {}

int32 PEventReader::receive(void* data) QUIVRA_NONBLOCKING
{
    auto* event = static_cast<PEvent*>(data);
    // Read once and used throughout, so that a setEffect on another thread cannot switch effects
    // in the middle of an event.
    PMidiEffectBase* target = getEffect();
    if (!event || !target) return 1;
    const bool immediate = (event->getFlags() & PMidiEvent::kImmediate) != 0;
    // An event goes the timed way only if it is not flagged immediate and its time is 0 or later;
    // a time of -1 takes the live path below.
    if (!immediate && event->getTime() >= 0.0)
    {
        IMidiOfflineRenderer* renderer = activeOfflineRenderer();
        if (renderer && !renderer->includesInserts() && target->getIsInsert())
        {
            // The event goes around the effect directly to output port 0, without a copy here. An
            // insert without that port drops it.
            if (PPort* out = target->getOutputPort(0)) out->send(event);
            return 1;
        }
        // The effect gets the sender's own event here, not a copy.
        target->processEvent(event);
        return 1;
    }
    target->recordActivity(event, true, 0.0, true);
    // The effect works on the event in place; the sender may hand the same
    // event to further receivers (a channel's sends after its inserts), so it
    // gets a copy of its own, as queued input does.
    CmObject* copy = event->clone();
    if (!copy) return 1;
    target->receiveEvent(static_cast<PEvent*>(copy));
    // This gives up the only reference held here, so an effect that wants the event beyond the
    // call must retain it.
    copy->releaseRef();
    return 1;
}

bool PEventReader::notify(FMessage& message)
{
    PMidiEffectBase* target = getEffect();
    return target ? target->notify(message) : false;
}

// ---------------------------------------------------------------------------
// PDuplicator

PDuplicator::PDuplicator(PMidiEffectBase* effect, const char8* name)
    : PMidiOutput(effect, name), effect(effect)
{
}

// The flag is copied but the effect is not, so the new port has to be given its own with
// setEffect.
PDuplicator::PDuplicator(const PDuplicator& other) : PMidiOutput(other), flag(other.flag), effect(nullptr) {}

void PDuplicator::send(void* data) QUIVRA_NONBLOCKING
{
    auto* event = static_cast<PEvent*>(data);
    if (!event) return;
    // The function passed has no captures, so the event travels through the context pointer.
    visitConnections(
        [](PPort* port, void* context)
        {
            auto* original = static_cast<PEvent*>(context);
            CmObject* copy = original->clone();
            // A failed clone skips only this connection; the visit goes on to the next.
            if (!copy) return;
            if (port) port->receive(copy);
            copy->releaseRef();
        },
        event);
}

bool PDuplicator::notify(FMessage& message)
{
    PMidiEffectBase* source = getEffect();
    // The way leads from effect to channel to track to the track's object. Any missing link ends
    // the search, and the message gets the default handling.
    PMidiChannel* channel = source ? source->getOwner() : nullptr;
    IMidiChannelTrack* track = channel ? channel->getOwnerTrack() : nullptr;
    if (track && track->getTrackObject()) return track->getTrackObject()->notify(message);
    return CmObject::notify(message);
}

// ---------------------------------------------------------------------------
// PExtendedDuplicator

PExtendedDuplicator::PExtendedDuplicator(PMidiEffectBase* effect, const char8* name)
    : PDuplicator(effect, name)
{
    // A new send points nowhere until names are loaded or set through getDestination.
    destination.type = PConnectionInfo::kNotConnected;
    destination.deviceName = FString("No");
}

PExtendedDuplicator::PExtendedDuplicator(const PExtendedDuplicator& other)
    : PDuplicator(other), destination(other.destination)
{
}

// A device named QebSynthDevice with port Pad is stored as Pad for both names; any other device
// name is kept. Applying it again to the result changes nothing, so both loading paths can use it.
void PExtendedDuplicator::takeNames(const FString& device, const FString& port)
{
    const char8* text = device.text8();
    destination.deviceName = text && std::strcmp(text, kSynthDeviceName) == 0 ? port : device;
    destination.portName = port;
}

bool PExtendedDuplicator::writeBinary(FArchive& archive)
{
    // The order is part of the format and must match readBinary. The chain stops at the first part
    // that fails.
    return PDuplicator::writeBinary(archive) && destination.deviceName.writeBinary(archive) &&
           destination.portName.writeBinary(archive) && archive.getError() == 0;
}

bool PExtendedDuplicator::readBinary(FArchive& archive)
{
    if (!PDuplicator::readBinary(archive)) return false;
    // Read into locals first, so that a failure in either name leaves the present destination as
    // it was.
    FString device;
    FString port;
    if (!device.readBinary(archive) || !port.readBinary(archive)) return false;
    takeNames(device, port);
    return archive.getError() == 0;
}

bool PExtendedDuplicator::storeAttributes(FAttributes& attributes)
{
    attributes.setStringObject("Device", destination.deviceName);
    attributes.setStringObject("Port", destination.portName);
    return true;
}

bool PExtendedDuplicator::restoreAttributes(FAttributes& attributes)
{
    // Both start out with the present names, so an attribute that getString does not fill in keeps
    // its current name.
    FString device(destination.deviceName);
    FString port(destination.portName);
    attributes.getString("Device", device);
    attributes.getString("Port", port);
    takeNames(device, port);
    return true;
}
