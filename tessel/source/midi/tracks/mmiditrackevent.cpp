/*
 * Puts an MMidiTrack into the track list: makes the pair, keeps the event's name and the channel's
 * title alike, and stores both. The registered component and the part constructor both make new
 * events through create. When the event enters the project, refreshContent picks a default channel
 * if one was asked for, activates the track and starts listening to the channel's title;
 * invalidateContexts ends the listening and deactivates the track. The track data come from
 * getMidiTrack, which may return null. Recorded parts are moved or lengthened to bar lines when
 * the MIDI setup asks for it.
 */
#include "midi/tracks/mmiditrackevent.h"

#include "base/archive/farchive.h"
#include "base/archive/fnewarchive.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmorderedarray.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/streams/fstream.h"
#include "base/values/uvalue.h"
#include "midi/channel/pmidichannel.h"
#include "midi/model/mmidipartevent.h"
#include "midi/pmidiport.h"
#include "midi/setup/pmidisetup.h"
#include "midi/tracks/mmiditrack.h"
#include "model/automation/mautomationnode.h"
#include "model/contexts/mcontext.h"
#include "model/devices/ports/pport.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "model/tempo/mtempotrackevent.h"
#include "transport/transport/tgtransport.h"

#include <strings.h>

CM_IMPLEMENT_CLASS(MMidiTrackEvent, MTrackEvent, 3);

constinit const Veltraxon::FUID Veltraxon::IMidiTrack::iid =
    Veltraxon::FUID::fromHex("98D9A2C11E314ED496E715AF5E33EED8");

namespace
{
constexpr const char16* kMidiTrackEventName = u"MIDI";

CmObject* createMidiTrackComponent(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    CmObject* object = CmObject::castFromUnknown(context, "MRoot");
    return MMidiTrackEvent::create(object ? static_cast<MRoot*>(object) : nullptr);
}

// The track-list constructor: a MIDI part without track gets a MIDI track.
class MMIDITrackConstructor : public MTrackEventConstructor
{
public:
    // The track starts in the root's time domain; a part that is not in musical time switches it
    // to seconds, so that track and part agree.
    MTrackEvent* create(CmObject* part, MRoot* root) override
    {
        MMidiTrackEvent* track = MMidiTrackEvent::create(root);
        if (!track) return nullptr;
        track->assignDefaultChannel();
        if (part && part->isA("MMidiPartEvent") && !static_cast<MEvent*>(part)->getDomain().isMusical())
            track->setDomain(TTimeDomain::secondsDomain);
        return track;
    }
    bool accepts(CmObject* part, MRoot* /*root*/) override { return part && part->isA("MMidiPartEvent"); }
};

bool gMidiTrackClassRegistered = false;

FInitializer gMidiTrackRecord(&MMidiTrackEvent::registerMidiTrackClass, "MMidiTrack");

// Where the signature track has the bar line, as transport seconds.
double midiTrackEventBarLine(MRoot* root, double seconds, int32 mode)
{
    // Goes from seconds to ticks, asks the signature track for the bar, and converts back. A start
    // on a bar line at tick 3840 may come out as 3839.9998; rounding keeps it from counting as
    // part of the bar before. Without a transport or signature track the time comes back
    // unchanged, so the callers move nothing.
    TGTransport* transport = TGTransport::getGlobal();
    MSignatureTrackEvent* signature = root ? root->getSignatureTrackEvent() : nullptr;
    if (!transport || !signature) return seconds;
    // The transport's musical positions are ticks already.
    const double ticks = transport->secondsToPpq(seconds);
    // Round to a tick first: a part on a bar line stays where it is.
    const double bar = double(signature->getBarPosition(std::round(ticks), mode));
    return transport->ppqToSeconds(bar);
}
} // namespace

void MMidiTrackEvent::registerMidiTrackClass()
{
    if (gMidiTrackClassRegistered) return;
    gMidiTrackClassRegistered = true;
    if (FComponentRegistry* registry = FComponentRegistry::instance())
        registry->registerComponent("Track Class", "MIDI", 0x7FFFFFFF, createMidiTrackComponent);
    MTrackEventConstructorArray::instance().registerConstructor(new MMIDITrackConstructor);
}

MMidiTrackEvent* MMidiTrackEvent::create(MRoot* root)
{
    if (!root) return nullptr;
    PConnectionInfo connection;
    connection.type = PConnectionInfo::kPort;
    auto* event = new MMidiTrackEvent(root, connection, kMidiTrackEventName);
    // A new track plays to the default MIDI output; inserting the event
    // connects it.
    if (MMidiTrack::findDefaultMidiOutput(connection)) event->getMidiTrack()->setConnectionInfo(connection);
    event->setDomain(root->getDomain());
    return event;
}

// Leaves the event without track data; readBinary makes an MMidiTrack if the archive brings none.
MMidiTrackEvent::MMidiTrackEvent()
{
    setTrackFlags(kTrackKeepEventsWhole, true);
}

MMidiTrackEvent::MMidiTrackEvent(MRoot* root, const PConnectionInfo& output, const char16* name)
    : MMidiTrackEvent(root, new MMidiTrack(root, output), name)
{
}

MMidiTrackEvent::MMidiTrackEvent(MRoot* root, MMidiTrack* made, const char16* name)
{
    setTrackFlags(kTrackKeepEventsWhole, true);
    // The creation reference goes over to the track event.
    setTrack(made);
    made->setTrackEvent(this);
    auto* node = new MListNode(name);
    setChildNode(node);
    // setChildNode holds its own reference, so the creation one is given back here. The one of
    // made went over to setTrack and must not be released.
    node->releaseRef();
    if (root) node->setRoot(root);
    setUpAutomation(root);
}

MMidiTrackEvent::MMidiTrackEvent(const MMidiTrackEvent& other) : MTrackEvent(other) {}

MMidiTrackEvent::~MMidiTrackEvent()
{
    // The title value would otherwise keep a pointer to a destroyed dependent.
    linkChannel(false);
}

void MMidiTrackEvent::setUpAutomation(MRoot* root)
{
    // The constructor, restoreAttributes and readBinary all come through here, so a node that is
    // already present, perhaps just restored, must not be replaced.
    if (getAutomationNode()) return;
    auto* automation = new MAutomationNode;
    if (root) automation->setRoot(root);
    setAutomationNode(automation);
    automation->releaseRef();
}

MMidiTrack* MMidiTrackEvent::getMidiTrack() const
{
    MTrack* data = getTrack();
    return data && data->isA("MMidiTrack") ? static_cast<MMidiTrack*>(data) : nullptr;
}

tresult MMidiTrackEvent::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IMidiTrack::iid))
    {
        addRef();
        *obj = static_cast<Veltraxon::IMidiTrack*>(this);
        return Veltraxon::kResultOk;
    }
    return MTrackEvent::queryInterface(iid, obj);
}

void MMidiTrackEvent::assignDefaultChannel()
{
    // Only leaves a mark in the event's attributes. The channel itself is chosen in
    // refreshContent, when the event enters the project.
    setInt(kSetChannelId, 1);
}

int32 MMidiTrackEvent::getMidiChannel() const
{
    MMidiTrack* data = getMidiTrack();
    return data ? data->getMidiChannel() : 0;
}

bool MMidiTrackEvent::setMidiChannel(int32 channel)
{
    if (MMidiTrack* data = getMidiTrack()) data->setMidiChannel(channel);
    return true;
}

// ----- Names -----

UValue* MMidiTrackEvent::getChannelNameValue() const
{
    MMidiTrack* data = getMidiTrack();
    PMidiChannel* channel = data ? data->getMidiChannelObject() : nullptr;
    return channel ? channel->getTitleValue() : nullptr;
}

void MMidiTrackEvent::linkChannel(bool on)
{
    // The old link goes first, so repeated calls do not register the event twice, and after a
    // change of channel the next call follows the new title.
    if (listenedName)
    {
        listenedName->removeDependent(this);
        listenedName = nullptr;
    }
    if (!on) return;
    if (UValue* name = getChannelNameValue())
    {
        name->addDependent(this);
        listenedName = name;
    }
}

// The name is passed on only if the title differs, which ends the round trip: setName with "Bass"
// sets the title, the title's change reaches update, and update finds both equal and stops.
void MMidiTrackEvent::setName(const char16* name)
{
    MTrackEvent::setName(name);
    MMidiTrack* data = getMidiTrack();
    if (PMidiChannel* channel = data ? data->getMidiChannelObject() : nullptr)
        if (name && !(channel->getTitleString() == name)) channel->getTitleValue()->setString(name);
}

void MMidiTrackEvent::update(CmObject* sender, int32 code)
{
    if (sender && sender == listenedName)
    {
        if (code == 2)
        {
            listenedName->removeDependent(this);
            listenedName = nullptr;
        }
        else if (code == 1 && listenedName->isEnabled())
        {
            MMidiTrack* data = getMidiTrack();
            PMidiChannel* channel = data ? data->getMidiChannelObject() : nullptr;
            const char16* own = MTrackEvent::getName();
            // This has to be the base class's setName; the one of this class would write the title
            // back to the channel.
            if (channel && (!own || !(channel->getTitleString() == own)))
                MTrackEvent::setName(channel->getTitleString().text16());
        }
    }
    MTrackEvent::update(sender, code);
}

// ----- Entering and leaving the project -----

bool MMidiTrackEvent::refreshContent()
{
    MMidiTrack* data = getMidiTrack();
    int64 pick = 0;
    // The mark works once: it is removed here, so a later refresh keeps the channel. The choice
    // comes before activate, so the track goes live on the chosen channel.
    if (getInt(kSetChannelId, pick) && pick == 1)
    {
        IDList::removeAttribute(kSetChannelId);
        if (data) data->chooseDefaultChannel();
    }
    const bool done = MTrackEvent::refreshContent();
    if (data)
    {
        // A track made in readBinary starts with a null root and gets one here, before it is
        // activated.
        if (!data->getRoot()) data->setRoot(getChildRoot());
        data->activate();
        if (PMidiChannel* channel = data->getMidiChannelObject())
        {
            // The event's name wins over the channel's title here. linkChannel comes after it, so
            // a new link starts with both equal.
            const char16* own = MTrackEvent::getName();
            if (own && !(channel->getTitleString() == own)) channel->getTitleValue()->setString(own);
            linkChannel(true);
        }
    }
    return done;
}

bool MMidiTrackEvent::invalidateContexts()
{
    // The title is let go before the track is deactivated, so changes made to it on the way out do
    // not rename the event.
    linkChannel(false);
    if (MMidiTrack* data = getMidiTrack()) data->deactivate();
    return MTrackEvent::invalidateContexts();
}

// ----- Storage -----

bool MMidiTrackEvent::restoreAttributes(FAttributes& list)
{
    const bool done = MTrackEvent::restoreAttributes(list);
    setUpAutomation(getChildRoot());
    readOldKeys();
    return done;
}

// Moves two old attributes of the event into the channel. Each key is removed even when there is
// no channel to take it, so it is applied at most once and not stored again.
void MMidiTrackEvent::readOldKeys()
{
    MMidiTrack* data = getMidiTrack();
    PMidiChannel* channel = data ? data->getMidiChannelObject() : nullptr;
    int64 value = 0;
    if (getInt(kOldMonitorId, value))
    {
        if (channel)
            if (UValue* monitor = channel->getParameterByTag(PMidiChannel::kMonitorTag))
                monitor->setValue(int32(value));
        IDList::removeAttribute(kOldMonitorId);
    }
    if (getInt(kOldSoloId, value))
    {
        if (channel)
        {
            // Bit 1 is solo, bit 2 solo defeat and bit 4 the user's mute, so a value of 5 means
            // soloed and muted but not defeated. The two named values are set as well, to match
            // the channel's state.
            channel->setSoloed((value & 0x1) != 0);
            channel->setSoloDefeated((value & 0x2) != 0);
            channel->setUserMuted((value & 0x4) != 0);
            if (UValue* solo = channel->findValue("solo")) solo->setValue((value & 0x1) ? 1 : 0);
            if (UValue* defeat = channel->findValue("soloDefeat")) defeat->setValue((value & 0x2) ? 1 : 0);
        }
        IDList::removeAttribute(kOldSoloId);
    }
}

// Mode 1 builds a new event with track data of its own, mode 2 yields nothing, and other modes go
// to the base class.
MEvent* MMidiTrackEvent::duplicate(int32 mode)
{
    if (mode == 2) return nullptr;
    if (mode != 1) return MTrackEvent::duplicate(mode);
    MMidiTrack* data = getMidiTrack();
    PConnectionInfo output;
    output.type = PConnectionInfo::kPort;
    if (data) output = data->getConnectionInfo();
    auto* copy = new MMidiTrackEvent(getChildRoot(), output, kMidiTrackEventName);
    copy->setDomain(getDomain());
    if (data)
        if (MMidiTrack* made = copy->getMidiTrack())
        {
            // copyFrom leaves out the MIDI channel and the preset index, so they are set
            // separately.
            made->copyFrom(*data);
            made->setMidiChannel(data->getMidiChannel());
            made->setPresetIndex(data->getPresetIndex());
        }
    if (const CmOrderedArray* source = getArray())
        for (int32 i = 0; i < source->count(); ++i)
        {
            CmObject* entryCopy = source->at(i)->clone();
            // The list takes over the clone's reference; a clone it refuses is released here, or
            // it would leak.
            if (entryCopy && !copy->list().add(entryCopy)) entryCopy->releaseRef();
        }
    copy->setName(MTrackEvent::getName());
    return copy;
}

// ----- Messages and kinds -----

bool MMidiTrackEvent::notify(FMessage& message)
{
    const char8* name = message.getName();
    if (name && std::strcmp(name, "WriteAccessInRecord") == 0)
    {
        if (MMidiTrack* data = getMidiTrack()) data->notify(message);
        return true;
    }
    if (name && std::strcmp(name, "HasOutput") == 0)
    {
        MMidiTrack* data = getMidiTrack();
        CmObject* device = message.getObject("Device");
        PPort* out = data ? data->getOutputPort() : nullptr;
        if (!device || !out) return false;
        // The device counts if it owns the output port itself or a port directly connected to it.
        // Longer chains are not followed, and a false answer is final: the base class is not
        // asked.
        if (out->getOwner() == device) return true;
        for (int32 i = 0; i < out->getConnectionCount(); ++i)
            if (PPort* peer = out->getConnection(i); peer && peer->getOwner() == device) return true;
        return false;
    }
    return MTrackEvent::notify(message);
}

MEditMethods* MMidiTrackEvent::getEditMethods() const
{
    return &MMidiTrackEditMethods::getInstance();
}

bool MMidiTrackEvent::isKindOf(const char8* kind) const
{
    if (kind && strcasecmp(kind, "midi") == 0) return true;
    return MTrackEvent::isKindOf(kind);
}

PSoloHandler* MMidiTrackEvent::getSoloHandler() const
{
    MMidiTrack* data = getMidiTrack();
    return data ? static_cast<PSoloHandler*>(data) : nullptr;
}

// ----- Recorded parts on bar lines -----

bool MMidiTrackEvent::extendToCycleStart(MEvent* part, MContext* context)
{
    PMidiSetup* setup = PMidiSetup::instance();
    if (!setup || !setup->isSnapRecordToBars() || !part || !context)
        return MTrackEvent::extendToCycleStart(part, context);
    const double start = context->getEventStart(part);
    double target = start;
    TGTransport* transport = TGTransport::getGlobal();
    // With an active cycle from 4 s, a part starting at 5.2 s moves to 4 s. A part that starts at
    // or before the left locator, or is recorded without a cycle, goes to a bar line instead.
    if (transport && transport->isCycleActive() && start > transport->getLeftLocator().seconds())
        target = transport->getLeftLocator().seconds();
    else if (MRoot* root = context->getRoot())
        target = midiTrackEventBarLine(root, start, 1);
    if (target != start) context->moveEventTo(part, target, false);
    return true;
}

bool MMidiTrackEvent::fitToCycleEnd(MEvent* part, MContext* context)
{
    PMidiSetup* setup = PMidiSetup::instance();
    TGTransport* transport = TGTransport::getGlobal();
    const bool cycle = transport && transport->isCycleActive();
    // An active cycle is left to the base class here, whereas extendToCycleStart handles it
    // itself.
    if (!setup || !setup->isSnapRecordToBars() || cycle || !part || !context || !context->getRoot())
        return MTrackEvent::fitToCycleEnd(part, context);
    const double end = context->getEventEnd(part);
    const double target = midiTrackEventBarLine(context->getRoot(), end, 2);
    // The end only moves later: 7.3 s with a bar line at 8 s becomes 8 s. A target at or before
    // the end leaves the part as it is, so nothing recorded is cut off.
    if (target > end) context->setEventEnd(part, target);
    return true;
}

// ----- The binary form: after the track event, bank, patch and preset -----

bool MMidiTrackEvent::writeBinary(FArchive& archive)
{
    if (!MTrackEvent::writeBinary(archive)) return false;
    MMidiTrack* data = getMidiTrack();
    if (!data) return archive.getError() == 0;
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The preset object waiting for its device, when there is one.
    CmObject* preset = data->getPresetObject();
    // The int8 tells the reader whether a preset block follows. readBinary takes these fields in
    // the same order.
    const bool written = stream->writeInt32(data->getBank()) && stream->writeInt32(data->getPatch()) &&
                         stream->writeInt32(data->getPresetIndex()) && stream->writeInt8(preset ? 1 : 0) &&
                         (!preset || MMidiTrack::writePresetBlock(*stream, preset));
    return written && archive.getError() == 0;
}

bool MMidiTrackEvent::readBinary(FArchive& archive)
{
    if (!MTrackEvent::readBinary(archive)) return false;
    setUpAutomation(getChildRoot());
    readOldKeys();
    // An archive that brought no track gets a new one on the default MIDI output; if none is
    // found, the connection stays a bare kPort. The null root is filled in by refreshContent.
    if (!getTrack())
    {
        PConnectionInfo output;
        output.type = PConnectionInfo::kPort;
        MMidiTrack::findDefaultMidiOutput(output);
        auto* made = new MMidiTrack(nullptr, output);
        setTrack(made);
        made->setTrackEvent(this);
    }
    MMidiTrack* data = getMidiTrack();
    FStream* stream = archive.getStream();
    if (!data || !stream) return archive.getError() == 0;
    // Version 0 data has none of the fields below. Above 0 come bank and patch, above 1 the preset
    // index, the flag and the block.
    const int32 version = archive.getClassVersion("MMidiTrackEvent");
    if (version > 0)
    {
        int32 bank = -1;
        int32 patch = -1;
        if (!stream->readInt32(bank) || !stream->readInt32(patch)) return false;
        data->setStoredPatch(bank, patch);
    }
    if (version > 1)
    {
        int32 index = -1;
        int8 follows = 0;
        if (!stream->readInt32(index) || !stream->readInt8(follows)) return false;
        data->setPresetIndex(index);
        CmObject* preset = nullptr;
        if (follows == 1)
        {
            auto* binary = dynamic_cast<FNewArchive*>(&archive);
            // Only an FNewArchive is asked how many bytes are left. For other archives the limit
            // is the largest int32, so a size that is too big shows only when readPresetBlock runs
            // out of data.
            const int64 available = binary ? binary->bytesLeft() : int64(0x7FFFFFFF);
            if (!MMidiTrack::readPresetBlock(*stream, available, preset)) return false;
        }
        // A null preset clears an object kept from earlier. setPresetObject retains what it is
        // given, so the reference from the read is released afterwards.
        data->setPresetObject(preset);
        if (preset) preset->releaseRef();
    }
    return archive.getError() == 0;
}
