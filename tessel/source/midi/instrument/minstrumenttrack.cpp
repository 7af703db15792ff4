/*
 * An instrument track is a MIDI track whose notes go to a plug-in held in its own mixer channel,
 * and this code ties the two together. Activating the track finds or makes the instrument channel,
 * takes the MIDI channel from it, and points the track's output at the plug-in's MIDI input. The
 * channel's state travels as an attribute list: saved with the track or captured for a duplicate,
 * it is set aside until a channel exists and then handed over. The track event drives activation
 * from its content refresh and deactivation from its context invalidation. The last part serves
 * track presets and template files, and registers everything at start-up.
 */
#include "midi/instrument/minstrumenttrack.h"

#include "audio/channels/asynthslot.h"
#include "audio/media/attributedeclarations.h"
#include "audio/media/pattributes.h"
#include "audio/mixer/qebmixerdevice.h"
#include "audio/plugins/device/qebctrlinternaleffect.h"
#include "audio/plugins/presets/qebpresetconverterhelper.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/object/finitializer.h"
#include "base/streams/fstream.h"
#include "midi/channel/pmidichannel.h"
#include "midi/instrument/minstrumenttrackservices.h"
#include "midi/instrument/qebinstrumentmidichannel.h"
#include "midi/pmidiport.h"
#include "model/root/mroot.h"
#include "transport/time/marchivemode.h"

#include <strings.h>

#include <vector>

CM_IMPLEMENT_CLASS(MInstrumentTrack, MMidiTrack, 4);
CM_IMPLEMENT_CLASS(MInstrumentTrackEvent, MMidiTrackEvent, 3);

// The MIDI track's side of it: the channel it plays through.
void MMidiTrack::useChannel(PMidiChannel* made)
{
    // The new channel gets its reference before the old one is dropped, so it survives even if the
    // old one was all that kept it alive. Null is allowed and leaves the track without a channel.
    if (made == channel) return;
    if (made) made->addRef();
    dropChannel();
    takeChannel(made);
}

// Does nothing once both ports exist, so the restore paths can call it without knowing whether the
// track already has them.
void MMidiTrack::ensurePorts()
{
    if (!midiInput || !midiOutput) makePorts();
}

namespace
{
// Declared ahead of its definition near the end, because startUp() needs its address before the
// preset functions it lists are defined.
extern const QebPresetConverterHelper::InstrumentTracks kPresetInstrumentTracks;
constexpr const char16* kInstrumentTrackName = u"Instrument Track";
constexpr const char16* kInstrumentDuplicateName = u"Instrument";
bool gInstrumentTrackClassRegistered = false;

// Walks from the instrument channel to its MIDI node and answers null as soon as a link is missing
// or the node is not a PMidiChannel. The pointer is borrowed; useChannel() adds the track's own
// reference.
PMidiChannel* instrumentMidiChannelOf(QebInstrumentChannel* channel)
{
    IInstrumentMidiChannel* midi = channel ? channel->getMidiChannel() : nullptr;
    return midi ? dynamic_cast<PMidiChannel*>(midi->getMidiNode()) : nullptr;
}

// The factory the component registry calls for a new instrument track. A context that is not an
// MRoot yields null, since create() checks the class.
CmObject* createInstrumentTrackComponent(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    return MInstrumentTrackEvent::create(CmObject::castFromUnknown(context, "MRoot"));
}
} // namespace

// ---------------------------------------------------------------------------
// MInstrumentTrack

MInstrumentTrack::MInstrumentTrack() = default;

MInstrumentTrack::MInstrumentTrack(MRoot* root, const PConnectionInfo& output) : MMidiTrack(root, output)
{
    // The MIDI channel is the instrument channel's, which comes at activation.
    useChannel(nullptr);
}

MInstrumentTrack::MInstrumentTrack(const MInstrumentTrack& other) : MMidiTrack(other)
{
    // The copy refers to the same channel object as its source, with a reference of its own.
    takeInstrumentChannel(other.instrumentChannel);
}

// Deactivation comes first, while both channels are still held. The MIDI channel is then let go
// before the instrument channel it was taken from.
MInstrumentTrack::~MInstrumentTrack()
{
    if (isActive()) deactivate();
    useChannel(nullptr);
    releaseInstrumentChannel();
}

void MInstrumentTrack::startUp()
{
    MInstrumentTrackEvent::registerInstrumentTrackClass();
    MInstrumentTrackTemplateFileHandler::registerHandler();
    QebPresetConverterHelper::setInstrumentTracks(&kPresetInstrumentTracks);
    QebInstrumentMidiChannel::installMaker();
    MInstrumentEditUnitFactory::registerComponents();
}

// The connection of a track that has no channel yet. It carries no object, which is how activate()
// knows that allocation data is still to be made.
PConnectionInfo MInstrumentTrack::makeConnection()
{
    return PConnectionInfo(kMultitrackDevice, kInstrumentConnection);
}

// Adds the new reference before releasing the old one. Passing the channel already held changes
// nothing, so the reference count stays balanced.
void MInstrumentTrack::takeInstrumentChannel(QebInstrumentChannel* channel)
{
    if (channel == instrumentChannel) return;
    if (channel) channel->addRef();
    releaseInstrumentChannel();
    instrumentChannel = channel;
}

void MInstrumentTrack::releaseInstrumentChannel()
{
    // The field is cleared before the release, so code that runs while the channel is being
    // released already finds the track without one.
    QebInstrumentChannel* held = std::exchange(instrumentChannel, nullptr);
    if (held) held->releaseRef();
}

// Replaces both channels together, so the MIDI channel is always the one belonging to the
// instrument channel. Null clears both.
void MInstrumentTrack::setInstrumentChannel(QebInstrumentChannel* channel)
{
    takeInstrumentChannel(channel);
    useChannel(instrumentMidiChannelOf(instrumentChannel));
}

// There are three ways to a channel: without a root the track builds one itself, with a root it
// asks the mixer, and a channel it already holds is reused. All three then share the steps from
// useChannel() on. If no channel could be had, the MIDI activation still runs, only without an
// instrument to play, and its result is the one returned.
bool MInstrumentTrack::activate()
{
    if (isActive()) return true;
    // The number the list gave the track while it had no channel goes to the
    // channels it gets now.
    const int32 number = getTrackNumber();
    // This is a local copy: each change to it takes effect only through setConnectionInfo().
    PConnectionInfo connection = getConnectionInfo();
    // A track that kept its channel (its removal undone, say) allocates none:
    // allocation data left on the connection would go into the project file,
    // which cannot store it.
    if (!instrumentChannel && !connection.getObject())
    {
        // The creator's reference is released once the connection holds the data, leaving the
        // connection as its keeper.
        auto* data = new QebInstrumentChannelAllocData(this);
        connection.setObject(data);
        data->releaseRef();
        setConnectionInfo(connection);
    }
    if (!getRoot())
    {
        if (!instrumentChannel)
        {
            // Outside a project no mixer is asked, so the channel is built empty and then set up
            // from the allocation data. The data must therefore stay on the connection until after
            // applyAllocDataLocal().
            auto* made = new QebInstrumentChannel(u"", nullptr, nullptr);
            takeInstrumentChannel(made);
            made->releaseRef();
            instrumentChannel->applyAllocDataLocal(connection.getObject());
        }
        restorePendingChannelAttributes();
        connection.setObject(nullptr);
        setConnectionInfo(connection);
        setTrackFlags(kTrackStateSaved, false);
    }
    else if (!instrumentChannel)
    {
        // In a project the mixer makes the channel from the connection's
        // allocation data and keeps it with its channels.
        if (QEBMixerDevice* mixer = QEBMixerDevice::getInstance())
            if (auto* made = dynamic_cast<QebInstrumentChannel*>(
                    mixer->createChannel(connection.getObject(), PMixerChannel::kInstrument)))
            {
                // Unlike the channel built above, this one is not released here, as the mixer
                // keeps it and the track only adds a reference. If the mixer gives none, the
                // allocation data and the attributes set aside both stay in place, so a later
                // activation can try again.
                takeInstrumentChannel(made);
                restorePendingChannelAttributes();
                connection.setObject(nullptr);
                setConnectionInfo(connection);
            }
    }
    else
        // The kept channel takes what was set aside for it while the track
        // was out of the project, so that the track stores it again.
        restorePendingChannelAttributes();
    useChannel(instrumentMidiChannelOf(instrumentChannel));
    // Set only after useChannel(), so that the number reaches the new channel and not the one just
    // dropped.
    setTrackNumber(number);
    const bool done = MMidiTrack::activate();
    if (done)
        if (PPort* input = getInstrumentInput())
        {
            // The output is set before the preset is resolved and the patch is sent, so both find
            // the plug-in connected. Without a loaded plug-in all three steps are skipped.
            setOutput(input);
            resolvePreset();
            sendPatch();
        }
    return done;
}

// Hands attributes that were set aside to the channel. Without a channel they stay where they are,
// so an early call loses nothing.
void MInstrumentTrack::restorePendingChannelAttributes()
{
    FAttributes* pending = getDeviceAttributes();
    if (!pending || !instrumentChannel) return;
    instrumentChannel->restoreAttributes(*pending);
    // Clearing them matters for saving: storeAttributes() writes the live channel's state only
    // while nothing is set aside.
    setDeviceAttributes(nullptr);
}

// The caller owns the returned list. It is null when the channel cannot store itself, and
// applyDuplicateAttributes() accepts that.
FAttributes* MInstrumentTrack::captureDuplicateAttributes()
{
    if (!instrumentChannel) return createChannelStateCopy();
    auto* list = new FAttributes;
    // The mark goes in first, so it is already in the list while the channel writes its
    // attributes.
    list->setInt(kDuplicateMark, 1);
    if (!instrumentChannel->storeAttributes(*list))
    {
        list->releaseRef();
        return nullptr;
    }
    FAttributes::resolveObjects(list);
    return list;
}

// Takes over the caller's reference on both paths: it is released once a live channel has read the
// list, or passed on to the device attributes, where activate() picks it up. The caller must not
// release the list afterwards.
void MInstrumentTrack::applyDuplicateAttributes(FAttributes* captured)
{
    if (!captured) return;
    if (instrumentChannel)
    {
        instrumentChannel->restoreAttributes(*captured);
        captured->releaseRef();
        return;
    }
    setDeviceAttributes(captured);
}

// The instrument channel is not released here, which is why activate() has a branch for a track
// that kept its channel.
bool MInstrumentTrack::deactivate()
{
    const bool done = MMidiTrack::deactivate();
    return done;
}

// The slot and the plug-in may each be missing, for instance before an instrument is loaded. The
// result is then null and activate() leaves the output alone.
PPort* MInstrumentTrack::getInstrumentInput() const
{
    AInstrumentSlot* slot = instrumentChannel ? instrumentChannel->getSynthSlot() : nullptr;
    QebCtrlEffect* plugin = slot ? slot->getPluginDevice() : nullptr;
    return plugin ? plugin->firstMidiInput() : nullptr;
}

bool MInstrumentTrack::storeAttributes(FAttributes& attributes)
{
    // Calls MTrack directly and passes over MMidiTrack's version, so the input, bank, patch and
    // preset have to be written below.
    MTrack::storeAttributes(attributes);
    // The instrument channel (and with it the instrument and its state) is
    // kept as the track's device attributes, which the next activation hands
    // back to the channel the mixer makes: the mixer stores no channel of a
    // track, and the track's own channel field is its MIDI channel's.
    if (instrumentChannel && getConnectionInfo().type == PConnectionInfo::kDeviceChannel &&
        !getDeviceAttributes() && !(MArchiveMode.load() & kArchiveNoDeviceData))
    {
        // On success the list's reference goes to the attributes with setObject(); on failure it
        // is released here and no key is written.
        auto* list = new FAttributes;
        if (instrumentChannel->storeAttributes(*list))
        {
            FAttributes::resolveObjects(list);
            attributes.setObject("DeviceAttributes", list, 1);
        }
        else
            list->releaseRef();
    }
    if (!(getStorageFilter() & kStoreNoInputBit))
    {
        // Brings the remembered input up to date before it is read; otherwise an older connection
        // could be saved.
        rememberInputConnection();
        const PConnectionInfo& input = getInputConnection();
        attributes.setInt("Input Type", input.type);
        attributes.setString("Input Device ID", input.deviceName.text8());
        attributes.setInt("Input Channel ID", input.channelID);
        attributes.setString("Input Port Name", input.portName.text8());
        // Bit 0x2 is left out of the saved solo state: 0x3 is stored as 0x1, and 0x2 as 0.
        attributes.setInt("Solo Flags", getSoloState() & ~0x2);
    }
    attributes.setInt("Bank", getBank());
    attributes.setInt("Patch", getPatch());
    storePreset(attributes);
    return true;
}

// Mirrors storeAttributes(), again starting from MTrack. Each value begins as the track's present
// one and is replaced only if its key is found, so an incomplete list changes just what it
// contains.
bool MInstrumentTrack::restoreAttributes(FAttributes& attributes)
{
    MTrack::restoreAttributes(attributes);
    ensurePorts();
    if (!(getStorageFilter() & kStoreNoInputBit))
    {
        PConnectionInfo input = getInputConnection();
        int32 type = 0;
        // Taken as stored: instrument tracks never wrote the older values.
        if (attributes.getInt("Input Type", type)) input.type = uint16(type);
        if (const char8* name = attributes.getStringPtr("Input Device ID")) input.deviceName.assign(name);
        attributes.getInt("Input Channel ID", input.channelID);
        if (const char8* name = attributes.getStringPtr("Input Port Name")) input.portName.assign(name);
        setInputConnection(input);
        int32 solo = 0;
        // Masked on reading too, so a stored 0x3 also comes back as 0x1.
        if (attributes.getInt("Solo Flags", solo)) soloState = solo & ~0x2;
    }
    // A missing key keeps what the track had.
    int32 bank = getBank();
    int32 patch = getPatch();
    attributes.getInt("Bank", bank);
    attributes.getInt("Patch", patch);
    setStoredPatch(bank, patch);
    restorePreset(attributes);
    // An inactive track only keeps the values; activate() resolves the preset and sends the patch
    // later. An active one has passed that point, so both steps are repeated here.
    if (isActive())
    {
        resolvePreset();
        sendPatch();
    }
    return true;
}

namespace
{
// Names in the binary form; longer ones are refused as damaged.
constexpr int32 kInstrumentTrackMaxText = 4096;

// Reads a length and then that many bytes. A length of 0 gives an empty text, 4096 is still
// accepted, and a negative or larger one fails before any memory is allocated. On failure the
// target text is left unchanged.
bool instrumentTrackReadText(FStream& stream, FString& text)
{
    int32 count = 0;
    if (!stream.readInt32(count) || count < 0 || count > kInstrumentTrackMaxText) return false;
    // The extra zero byte ends the text, as the stream supplies only the counted bytes: a length
    // of 5 makes a buffer of 6.
    std::vector<char8> bytes(std::size_t(count) + 1, 0);
    if (count > 0 && stream.readRaw(bytes.data(), count) != count) return false;
    text.assign(bytes.data());
    return true;
}
} // namespace

// The order and widths of these fields are the format, so readBinary() must change along with
// them. Bank, patch and preset are not written here, and the storage filter is not consulted.
bool MInstrumentTrack::writeBinary(FArchive& archive)
{
    if (!MTrack::writeBinary(archive)) return false;
    FStream* stream = archive.getStream();
    if (!stream) return false;
    rememberInputConnection();
    const PConnectionInfo& input = getInputConnection();
    // The chain stops at the first failed write. The closing false tells the reader that no
    // further text follows.
    const bool written = stream->writeInt16u(input.type) && stream->writeSizedString(input.deviceName.text8()) &&
                         stream->writeInt16u(uint16(input.channelID)) &&
                         stream->writeSizedString(input.portName.text8()) &&
                         stream->writeInt32(getSoloState() & ~0x2) && stream->writeBool(false);
    return written && archive.getError() == 0;
}

bool MInstrumentTrack::readBinary(FArchive& archive)
{
    if (!MTrack::readBinary(archive)) return false;
    FStream* stream = archive.getStream();
    if (!stream) return false;
    PConnectionInfo input = getInputConnection();
    uint16 type = 0;
    uint16 channelID = 0;
    // Everything is read into locals first, so input that breaks off here leaves the track's input
    // connection as it was.
    if (!stream->readInt16u(type) || !instrumentTrackReadText(*stream, input.deviceName) ||
        !stream->readInt16u(channelID) || !instrumentTrackReadText(*stream, input.portName))
        return false;
    input.type = type;
    input.channelID = channelID;
    setInputConnection(input);
    ensurePorts();
    int32 solo = 0;
    bool more = false;
    if (!stream->readInt32(solo) || !stream->readBool(more)) return false;
    soloState = solo & ~0x2;
    // When the flag is set, one more text follows. It is read and dropped so that the stream ends
    // up behind it, ready for whatever comes next.
    if (more)
    {
        FString dropped;
        if (!instrumentTrackReadText(*stream, dropped)) return false;
    }
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// MInstrumentTrackEvent

MInstrumentTrackEvent::MInstrumentTrackEvent(MRoot* root, const PConnectionInfo& output, const char16* name)
    : MMidiTrackEvent(root, new MInstrumentTrack(root, output), name)
{
}

// Null when the event has no track or holds one of another class, so callers must check the
// result.
MInstrumentTrack* MInstrumentTrackEvent::getInstrumentTrack() const
{
    MTrack* data = getTrack();
    return data && data->isA("MInstrumentTrack") ? static_cast<MInstrumentTrack*>(data) : nullptr;
}

// Answers no to "midi" although the class derives from the MIDI track event, so a search for MIDI
// tracks passes over instrument tracks. Case is ignored, and other kinds, null included, go to
// MTrackEvent.
bool MInstrumentTrackEvent::isKindOf(const char8* kind) const
{
    if (kind && strcasecmp(kind, "instrument") == 0) return true;
    if (kind && strcasecmp(kind, "midi") == 0) return false;
    return MTrackEvent::isKindOf(kind);
}

// Mode 2 makes no copy. Mode 1 builds a new event under a fixed name and clones the entries into
// it, and every other mode relies on the base's duplicate. Either way the captured attributes are
// used up once: the copy's track takes them, or they are released here.
MEvent* MInstrumentTrackEvent::duplicate(int32 mode)
{
    if (mode == 2) return nullptr;
    MInstrumentTrack* data = getInstrumentTrack();
    // Taken before the copy is made: the copy's channel comes later and
    // restores them then.
    FAttributes* captured = data ? data->captureDuplicateAttributes() : nullptr;
    if (mode != 1)
    {
        MEvent* copy = MTrackEvent::duplicate(mode);
        MInstrumentTrack* made = copy && copy->isA("MInstrumentTrackEvent")
                                     ? static_cast<MInstrumentTrackEvent*>(copy)->getInstrumentTrack()
                                     : nullptr;
        if (made)
            made->applyDuplicateAttributes(captured);
        else if (captured)
            captured->releaseRef();
        return copy;
    }
    auto* copy = new MInstrumentTrackEvent(getChildRoot(),
                                           data ? data->getConnectionInfo() : MInstrumentTrack::makeConnection(),
                                           kInstrumentDuplicateName);
    MInstrumentTrack* made = copy->getInstrumentTrack();
    if (made)
        made->applyDuplicateAttributes(captured);
    else if (captured)
        captured->releaseRef();
    if (data && made) made->copyFrom(*data);
    copy->setDomain(getDomain());
    if (const CmOrderedArray* source = getArray())
        for (int32 i = 0; i < source->count(); ++i)
        {
            CmObject* entryCopy = source->at(i)->clone();
            // The list holds a clone only if add() succeeds; a refused one is released here so
            // that it does not leak.
            if (entryCopy && !copy->list().add(entryCopy)) entryCopy->releaseRef();
        }
    return copy;
}

// True if either the MIDI channel or the instrument channel carries the flag. The plug-in presets
// use this as their test for a locked track.
bool MInstrumentTrackEvent::hasFlaggedChannel() const
{
    MInstrumentTrack* data = getInstrumentTrack();
    if (!data) return false;
    PMidiChannel* midi = data->getMidiChannelObject();
    QebInstrumentChannel* channel = data->getInstrumentChannel();
    return (midi && (midi->getNodeFlags() & kFlaggedChannelBit)) ||
           (channel && (channel->getNodeFlags() & kFlaggedChannelBit));
}

bool MInstrumentTrackEvent::refreshContent()
{
    // The instrument track's own activation runs first; the MIDI track
    // event's then finds the track active.
    if (MInstrumentTrack* data = getInstrumentTrack())
    {
        // The root has to be set before activate(), which chooses by it: without one, the track
        // would build a channel of its own instead of getting one from the mixer.
        if (!data->getRoot()) data->setRoot(getChildRoot());
        data->activate();
    }
    return MMidiTrackEvent::refreshContent();
}

// Runs in the reverse order of refreshContent(): the MIDI track event lets go first, then the
// track is deactivated. The result is the base's alone.
bool MInstrumentTrackEvent::invalidateContexts()
{
    const bool done = MMidiTrackEvent::invalidateContexts();
    if (MInstrumentTrack* data = getInstrumentTrack()) data->deactivate();
    return done;
}

// Anything but an MRoot gives null. The new event takes over the root's domain and has no channel
// until its first activation.
MInstrumentTrackEvent* MInstrumentTrackEvent::create(CmObject* object)
{
    if (!object || !object->isA("MRoot")) return nullptr;
    auto* root = static_cast<MRoot*>(object);
    auto* event = new MInstrumentTrackEvent(root, MInstrumentTrack::makeConnection(), kInstrumentTrackName);
    event->setDomain(root->getDomain());
    return event;
}

void MInstrumentTrackEvent::registerInstrumentTrackClass()
{
    // Later calls return here, so the component is not registered twice.
    if (gInstrumentTrackClassRegistered) return;
    gInstrumentTrackClassRegistered = true;
    if (FComponentRegistry* registry = FComponentRegistry::instance())
        registry->registerComponent("Track Class", "Instrument", 0x7FFFFFFF, createInstrumentTrackComponent);
}

// ---------------------------------------------------------------------------
// Track presets

namespace
{
// Pairs the key looked up in a track template with the key it is copied to in the media
// attributes, as "hasEQ" goes to "TrackTemplateHasEQ".
struct InstrumentPresetFlag
{
    const char* templateKey;
    const char* mediaKey;
    const char16* title;
};
const InstrumentPresetFlag kInstrumentPresetFlags[] = {
    {"hasAudioInserts", "TrackTemplateHasAudioInserts", u"hasAudioInserts"},
    {"hasEQ", "TrackTemplateHasEQ", u"hasEQ"},
    {"hasMidiInserts", "TrackTemplateHasMidiInserts", u"hasMidiInserts"},
    {"hasQEBi", MInstrumentTrackTemplateFileHandler::kHasQEBi, u"hasQEBi"},
};

// Owned here: made by the first instance() call and deleted by releaseInstance().
MInstrumentTrackTemplateFileHandler* gInstrumentHandler = nullptr;

// What the plug-in presets need of instrument tracks.
CmObject* presetCreateInstrumentTrack(QebInstrumentChannelAllocData* data, const char16* name)
{
    // The caller's allocation data travels on the connection, so activate() uses it instead of
    // making its own. With null data it makes its own as usual.
    PConnectionInfo connection = MInstrumentTrack::makeConnection();
    connection.setObject(data);
    auto* event = new MInstrumentTrackEvent(nullptr, connection, name);
    // The owner can be named only now, as the track comes into being with the event.
    if (data) data->setOwnerTrack(event->getInstrumentTrack());
    return event;
}

MInstrumentTrack* presetInstrumentTrackOf(CmObject* trackEvent)
{
    return trackEvent && trackEvent->isA("MInstrumentTrackEvent")
               ? static_cast<MInstrumentTrackEvent*>(trackEvent)->getInstrumentTrack()
               : nullptr;
}

QebInstrumentChannel* presetChannelOf(CmObject* trackEvent)
{
    MInstrumentTrack* track = presetInstrumentTrackOf(trackEvent);
    return track ? track->getInstrumentChannel() : nullptr;
}

bool presetTrackIsLocked(CmObject* trackEvent)
{
    return trackEvent && trackEvent->isA("MInstrumentTrackEvent") &&
           static_cast<MInstrumentTrackEvent*>(trackEvent)->hasFlaggedChannel();
}

// Resets by example: a new track's stored state is restored over the given one. The new track is
// never activated and has no instrument channel, so it adds no channel state, and the given track
// keeps the channel it holds.
void presetResetTrack(CmObject* trackEvent)
{
    MInstrumentTrack* track = presetInstrumentTrackOf(trackEvent);
    if (!track) return;
    MInstrumentTrack fresh(nullptr, MInstrumentTrack::makeConnection());
    FAttributes state;
    fresh.storeAttributes(state);
    track->restoreAttributes(state);
}

// A null or empty name leaves the present one in place.
void presetSetTrackName(CmObject* trackEvent, const char16* name)
{
    if (trackEvent && trackEvent->isA("MInstrumentTrackEvent") && name && *name)
        static_cast<MInstrumentTrackEvent*>(trackEvent)->setName(name);
}

// The functions are matched to the structure's members by position, so their order has to follow
// its declaration.
const QebPresetConverterHelper::InstrumentTracks kPresetInstrumentTracks = {
    presetCreateInstrumentTrack, presetChannelOf, presetTrackIsLocked, presetResetTrack, presetSetTrackName};

bool registerInstrumentTrackStartUp()
{
    MInstrumentTrack::startUp();
    return true;
}

// These two records tie the code to program start and end: the first runs startUp(), the second
// deletes the template handler.
FInitializer gInstrumentTrackRecord(registerInstrumentTrackStartUp, "MInstrumentTrack");
FTerminator gInstrumentTrackTerminator(&MInstrumentTrackTemplateFileHandler::releaseInstance, "MInstrumentTrack");
} // namespace

MInstrumentTrackTemplateFileHandler* MInstrumentTrackTemplateFileHandler::instance()
{
    if (!gInstrumentHandler) gInstrumentHandler = new MInstrumentTrackTemplateFileHandler;
    return gInstrumentHandler;
}

void MInstrumentTrackTemplateFileHandler::registerHandler()
{
    MTrackTemplatesManager::instance().addHandler(instance());
    // Registered under the same key that extractAttributes() writes, so the copied flag has a
    // declaration to go with it.
    WzMedia::AttributeDeclaration* flag =
        WzMedia::AttributeDeclarations::instance().registerFlag(kHasQEBi, u"hasQEBi");
    if (flag) flag->visible = true;
}

void MInstrumentTrackTemplateFileHandler::releaseInstance()
{
    if (!gInstrumentHandler) return;
    // The manager must forget the handler before it is deleted, or it would be left with a
    // dangling pointer. Clearing the variable makes a second call harmless.
    MTrackTemplatesManager::instance().removeHandler(gInstrumentHandler);
    delete gInstrumentHandler;
    gInstrumentHandler = nullptr;
}

void MInstrumentTrackTemplateFileHandler::extractAttributes(FPath* /*templateFile*/, FAttributes& templateAttributes,
                                                            WzMedia::IAttributes& mediaAttributes)
{
    for (const InstrumentPresetFlag& flag : kInstrumentPresetFlags)
    {
        // A flag the template lacks, or whose value cannot be read, is skipped, so the media
        // attribute stays unset instead of becoming false.
        if (!templateAttributes.hasAttribute(flag.templateKey)) continue;
        Variant value;
        if (templateAttributes.getValue(flag.templateKey, value) != Veltraxon::kResultOk) continue;
        mediaAttributes.setAttribute(flag.mediaKey, value, kFlagType);
    }
    // The plug-in's own name comes first and the external effect's name stands in when it is
    // missing or empty. With neither, both name attributes below are left unset.
    const char8* name = templateAttributes.getStringPtr("Synth Slot|Plugin Name");
    if (!name || !*name) name = templateAttributes.getStringPtr("Synth Slot|External Effect Name");
    if (!name || !*name) return;
    const Variant text(name);
    mediaAttributes.setAttribute("PlugInName", text, kTextType);
    mediaAttributes.setAttribute("MusicalMidiInstrument", text, kTextType);
}
