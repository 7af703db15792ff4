/*
 * Keeps an audio track's list entry, its engine-side data object and its mixer channel in step.
 * Attaching fills in missing fade settings, pushes the track's name to the channel and then
 * listens to the channel's name; detaching or destruction ends the listening. Edits and changed
 * fade settings are passed to the data object as playlist changes, once it is connected. The fade
 * settings are one counted reference, which copying, archives and the setter replace as a whole.
 * Apart from this, the code works out the audible pieces of overlapping events and registers the
 * track class with its recording preference at start-up.
 */
#include "audio/tracks/maudiotrackevent.h"

#include "audio/editing/maudioeditinterpreter.h"
#include "audio/events/maudioevent.h"
#include "audio/events/maudioplaybackiterator.h"
#include "audio/events/playsection.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/tracks/maudiotrack.h"
#include "base/actions/gaction.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/containers/cmorderedarray.h"
#include "base/object/fseam.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/strings/utranslator.h"
#include "base/values/uvalue.h"
#include "model/audio/mautofadesetting.h"
#include "model/automation/mautomationnode.h"
#include "model/contexts/mcontext.h"
#include "model/devices/nodes/pdevice.h"
#include "model/devices/nodes/pdevicenode.h"
#include "model/devices/studio/pstudio.h"
#include "model/editing/meditmethods.h"
#include "model/nodes/mlistnode.h"
#include "model/root/mroot.h"
#include "transport/time/marchivemode.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <vector>

CM_IMPLEMENT_CLASS(MAudioTrackEvent, MTrackEvent, 1);

constinit const Veltraxon::FUID Veltraxon::IAudioTrack::iid =
    Veltraxon::FUID::fromHex("5C2E91A7D04B4F63B1E8A9370C6D24F5");

namespace
{

UTranslatedString gAudioName(MAudioTrackEvent::kDefaultName);

// While templates are archived the track's own fade settings are neither written nor read.
bool templateMode()
{
    return (MArchiveMode.load() & kArchiveNoTimes) != 0;
}

// Null covers a track without a data object, one whose data has no channel yet, and a channel of
// another kind. Callers take null as "not attached" and leave the channel side alone.
PDeviceNode* channelNodeOf(const MAudioTrackEvent& track)
{
    MTrack* data = track.getTrack();
    CmObject* channel = data ? data->getChannel() : nullptr;
    return channel && channel->isA("PDeviceNode") ? static_cast<PDeviceNode*>(channel) : nullptr;
}

// ---------------------------------------------------------------------------
// Audible sections

struct Section
{
    double start;
    double end;
    // The event that covers the span; null in the pieces of the free list, which belong to no
    // event yet.
    MEvent* event;
};

// Takes what `cut` covers out of the free list (ordered by start), handing
// the covered pieces to `covered`.
template <class Covered>
void subtractSection(const Section& cut, std::vector<Section>& free, Covered covered)
{
    // The free pieces are ordered by start and do not overlap, and each branch below keeps them
    // so. The bounds are copied into a and b because the piece itself is changed, moved or erased
    // on the way.
    const double s = cut.start;
    const double e = cut.end;
    for (size_t i = 0; i < free.size();)
    {
        Section& piece = free[i];
        const double a = piece.start;
        const double b = piece.end;
        // Later pieces start later still, so none of them can meet the cut.
        if (a > e) break;
        // The tolerance keeps slivers from being left over: with a free piece 3.9995 to 6 and a
        // cut 4 to 8, the whole piece is covered, instead of leaving 0.0005 free in front for a
        // lower lane to sound in.
        const bool sameStart = std::fabs(a - s) < MAudioTrackEvent::kSectionTolerance;
        if (e < a || b < s)
        {
            ++i;
            continue;
        }
        if ((a >= s || sameStart) && b <= e)
        {
            covered(Section{a, b, cut.event});
            // Erasing moves the next piece to index i, so the loop goes on without counting up.
            free.erase(free.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if ((a > s || sameStart) && b > e)
        {
            covered(Section{a, e, cut.event});
            piece.start = e;
        }
        else if (a < s && b <= e)
        {
            covered(Section{s, b, cut.event});
            piece.end = s;
        }
        else
        {
            // a < s and b > e: the free piece splits around the cut.
            covered(Section{s, e, cut.event});
            // For a free piece 0 to 10 and a cut 4 to 6, the piece becomes 0 to 4 and a new one, 6
            // to 10, follows it. The end must be set before the insert, which may move the
            // vector's storage and leave the reference dangling.
            piece.end = s;
            free.insert(free.begin() + static_cast<std::ptrdiff_t>(i + 1), Section{e, b, nullptr});
            // Steps over the tail just inserted, which starts where the cut ends; the common
            // increment below then moves past it.
            ++i;
        }
        ++i;
    }
}

// ---------------------------------------------------------------------------
// Registration

CmObject* createAudioTrackComponent(Veltraxon::FUnknown* context, FComponentDescription* /*description*/)
{
    CmObject* object = CmObject::castFromUnknown(context, "MRoot");
    auto* root = object ? static_cast<MRoot*>(object) : nullptr;
    PStudio* studio = PStudio::instance();
    PDevice* device = studio ? studio->findDeviceOfClass("PAudioDevice") : nullptr;
    // No audio device means no track; the registry's caller gets null and has to cope with it.
    if (!device) return nullptr;
    PConnectionInfo connection(device->getID().text8(), 1);
    auto* track = new MAudioTrackEvent(root, connection, gAudioName.getText());
    // The constructor puts the node in the seconds domain; with a root the project's domain
    // replaces it.
    if (root) track->setDomain(root->getDomain());
    auto* mono = new ASpeakerArrangement(ASpeakerArrangement::kMono);
    // Mono is only the starting value in the connection info. The info is a copy and has to be set
    // again to take effect.
    PConnectionInfo info = track->getTrack()->getConnectionInfo();
    info.setObject(mono);
    track->getTrack()->setConnectionInfo(info);
    mono->releaseRef();
    return track;
}

bool gAudioTrackEventRegistered = false;

void registerAudioTrackStartup()
{
    MAudioTrackEvent::registerAudioTrackClass();
}

FInitializer gAudioTrackRecord(registerAudioTrackStartup, "MAudioTrack");

MAudioTrackEvent::MediaAttributesHandler gAudioTrackMediaAttributesHandler = nullptr;

} // namespace

QUIVRA_SEAM(mAudioTrackEventSetMediaAttributesHandlerSeam, "MAudioTrackEvent::setMediaAttributesHandler",
            "tessel_audio");

MAudioTrackEvent::MediaAttributesHandler MAudioTrackEvent::setMediaAttributesHandler(MediaAttributesHandler handler)
{
    // One handler serves all audio tracks. Null uninstalls it, and the previous handler is
    // returned so that a caller can put it back.
    mAudioTrackEventSetMediaAttributesHandlerSeam.setInstalled(handler != nullptr);
    MediaAttributesHandler previous = gAudioTrackMediaAttributesHandler;
    gAudioTrackMediaAttributesHandler = handler;
    return previous;
}

void MAudioTrackEvent::adoptMediaAttributes(WzMedia::IAttributes* attributes)
{
    if (attributes && gAudioTrackMediaAttributesHandler) gAudioTrackMediaAttributesHandler(this, attributes);
}

// ---------------------------------------------------------------------------
// Construction

MAudioTrackEvent::MAudioTrackEvent() = default;

MAudioTrackEvent::MAudioTrackEvent(MRoot* parent, const PConnectionInfo& connection, const char16* name)
{
    // The creation references go over to the track event.
    setTrack(new MAudioTrack(this, connection));
    // The local references to the node and the automation are released right after they are handed
    // over; the node is still used after that, which relies on the track event holding it.
    auto* node = new MListNode(name);
    setChildNode(node);
    node->releaseRef();
    if (parent) node->setRoot(parent);
    node->setDomain(TTimeDomain::secondsDomain);
    auto* automation = new MAutomationNode;
    if (parent) automation->setRoot(parent);
    setAutomationNode(automation);
    automation->releaseRef();
}

MAudioTrackEvent::MAudioTrackEvent(const MAudioTrackEvent& other) : MTrackEvent(other)
{
    // The clone is this copy's own reference, so changing one track's fades leaves the other's
    // alone. listenedName is not copied and starts null: the copy is no dependent of the channel
    // name until it is attached itself.
    if (other.autoFadeSettings)
        autoFadeSettings = static_cast<MAutoFadeSetting*>(other.autoFadeSettings->clone());
}

MAudioTrackEvent::~MAudioTrackEvent()
{
    // Must come before the object goes, or the name value would keep a dependent that no longer
    // exists.
    linkChannel(false);
    if (autoFadeSettings) autoFadeSettings->releaseRef();
}

tresult MAudioTrackEvent::queryInterface(const Veltraxon::TUID iid, void** obj)
{
    if (Veltraxon::iidEqual(iid, Veltraxon::IAudioTrack::iid))
    {
        // The caller receives a counted reference, and the pointer must be the IAudioTrack part,
        // which lies elsewhere in the object than the MTrackEvent part.
        addRef();
        *obj = static_cast<Veltraxon::IAudioTrack*>(this);
        return Veltraxon::kResultOk;
    }
    return MTrackEvent::queryInterface(iid, obj);
}

MAudioTrack* MAudioTrackEvent::getAudioTrack() const
{
    MTrack* data = getTrack();
    return data && data->isA("MAudioTrack") ? static_cast<MAudioTrack*>(data) : nullptr;
}

// ---------------------------------------------------------------------------
// Attaching, names

UValue* MAudioTrackEvent::getChannelNameValue() const
{
    PDeviceNode* node = channelNodeOf(*this);
    return node ? node->getTitleValue() : nullptr;
}

void MAudioTrackEvent::linkChannel(bool on)
{
    // The old link is removed first in either case, so linking twice leaves one registration, and
    // a track given another channel stops following the former one. With no channel name to be
    // found, the track simply stays unlinked.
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

bool MAudioTrackEvent::refreshContent()
{
    if (!autoFadeSettings)
    {
        // The preferences supply the defaults, but the fade-out flag is added whatever they say.
        // Settings already present, say from an archive, are left as they are.
        MAutoFadeSetting* settings = MAutoFadeSetting::fromPreferences();
        settings->setFlags(static_cast<uint16>(settings->getFlags() | MAutoFadeSetting::kAutoFadeOut));
        autoFadeSettings = settings;
    }
    const bool done = MTrackEvent::refreshContent();
    // The channel is looked up only after the base has refreshed.
    if (PDeviceNode* node = channelNodeOf(*this))
    {
        const char16* own = MTrackEvent::getName();
        // On attaching, the track's name wins over the channel's. The comparison avoids a needless
        // change message when they already agree.
        if (own && !(node->getTitleString() == own)) node->getTitleValue()->setString(own);
        linkChannel(true);
        // The automation entry is created only if none exists for this tag and node, so refreshing
        // again adds no second one.
        if (MAutomationNode* automation = getAutomationNode())
            if (!automation->findTrackEvent(kChannelAutomationTag, node))
                automation->createTrackEvent(kChannelAutomationTag, node);
    }
    return done;
}

bool MAudioTrackEvent::invalidateContexts()
{
    // The name value is not held, so the link has to go before the base gives up the contexts.
    linkChannel(false);
    return MTrackEvent::invalidateContexts();
}

void MAudioTrackEvent::setName(const char16* name)
{
    // The track's own name is set first: the change message that the channel's title then sends
    // finds both names equal in update, and the exchange ends there. A null name reaches the base
    // but not the channel.
    MTrackEvent::setName(name);
    if (PDeviceNode* node = channelNodeOf(*this))
        if (name && !(node->getTitleString() == name)) node->getTitleValue()->setString(name);
}

const char16* MAudioTrackEvent::getName() const
{
    return MTrackEvent::getName();
}

void MAudioTrackEvent::update(CmObject* sender, int32 code)
{
    if (sender && code == 1 && sender->isA("UValue"))
    {
        auto* value = static_cast<UValue*>(sender);
        // The value must be the title of the current channel, not merely one with the right tag,
        // so a message from another channel's title cannot rename the track.
        PDeviceNode* node = channelNodeOf(*this);
        if (node && value->getTag() == kChannelNameTag && value == node->getTitleValue() &&
            value->isEnabled())
        {
            const char16* own = MTrackEvent::getName();
            // The base's setName is called directly because the override would go back to the
            // channel the name has just come from.
            if (!own || !(node->getTitleString() == own))
                MTrackEvent::setName(node->getTitleString().text16());
        }
    }
    MTrackEvent::update(sender, code);
}

MEditMethods* MAudioTrackEvent::getEditMethods() const
{
    return &MAudioEditMethods::getInstance();
}

bool MAudioTrackEvent::isKindOf(const char8* kind) const
{
    if (kind && strcasecmp(kind, "audio") == 0) return true;
    return MTrackEvent::isKindOf(kind);
}

PSoloHandler* MAudioTrackEvent::getSoloHandler() const
{
    MAudioTrack* data = getAudioTrack();
    return data ? static_cast<PSoloHandler*>(data) : nullptr;
}

bool MAudioTrackEvent::notify(FMessage& message)
{
    // The fade and crossfade repair after an edit.
    if (message.isMessage("TestConstraints"))
        if (CmObject* action = message.getObject("Action"); action && action->isA("GAction"))
            MAudioEditInterpreter::enforceFadeConstraints(getChildNode(), static_cast<GAction*>(action), this);
    // An update pass over the track's events is over: the loaders read the
    // playlist, which must hold the events as they are now, or an event
    // imported, moved, removed or brought back by undo plays as it was.
    if (message.isMessage(kUpdateDone))
        if (MAudioTrack* data = getAudioTrack(); data && data->isConnected()) data->playlistChanged(0.0, 0.0);
    // Both messages also go on to the base, whose answer is the result.
    return MTrackEvent::notify(message);
}

// ---------------------------------------------------------------------------
// Auto-fade settings

MAutoFadeSetting* MAudioTrackEvent::getAutoFadeSettings() const
{
    if (autoFadeSettings) return autoFadeSettings;
    MRoot* root = getChildRoot();
    return root ? root->getAutoFadeSetting() : nullptr;
}

void MAudioTrackEvent::setAutoFadeSettings(MAutoFadeSetting* settings)
{
    if (settings == autoFadeSettings) return;
    if (autoFadeSettings) autoFadeSettings->releaseRef();
    autoFadeSettings = settings;
    // Events may take their fades from these settings, so the node is flagged and reports a
    // change, and a connected data object is told that its playlist is out of date.
    if (MDataNode* node = getChildNode())
    {
        node->setFlags(0x1);
        node->changed(1);
    }
    if (MAudioTrack* data = getAudioTrack())
        if (data->isConnected()) data->playlistChanged(0.0, 0.0);
}

int32 MAudioTrackEvent::getChannelParameter4003() const
{
    MAudioTrack* data = getAudioTrack();
    return data ? data->getChannelParameter4003() : 2;
}

// ---------------------------------------------------------------------------
// IAudioTrack

bool MAudioTrackEvent::setChannelCount(int32 n)
{
    MTrack* data = getTrack();
    // The count is only a wish stored for connecting: once a channel exists the call is refused
    // and nothing changes.
    if (!data || data->getChannel()) return false;
    auto* arrangement = new ASpeakerArrangement;
    arrangement->setChannelCount(n);
    PConnectionInfo info = data->getConnectionInfo();
    info.setObject(arrangement);
    data->setConnectionInfo(info);
    arrangement->releaseRef();
    return true;
}

Veltraxon::FUnknown* MAudioTrackEvent::getLastRecordedEvent(bool checkPresent)
{
    MAudioTrack* data = getAudioTrack();
    MAudioEvent* event = data ? data->getLastRecordedEvent() : nullptr;
    if (!event) return nullptr;
    if (checkPresent)
    {
        // The data object may still remember an event that has since left the track. The check
        // searches the track's node directly, so an event inside a part does not count as present.
        bool present = false;
        if (MDataNode* node = getChildNode())
            for (int32 i = 0, n = node->count(); i < n && !present; ++i)
                present = node->eventAt(i) == event;
        if (!present) return nullptr;
    }
    return event->getObjectPart();
}

Veltraxon::FUnknown* MAudioTrackEvent::createPlaybackIterator()
{
    MAudioPlaybackIterator* iterator = MAudioPlaybackIterator::createForTrack(this);
    return iterator ? static_cast<Veltraxon::IPlaybackIterator*>(iterator) : nullptr;
}

// ---------------------------------------------------------------------------
// Audible sections

void MAudioTrackEvent::computeAudibleSections(MContext* context, CmOrderedArray& out, bool force)
{
    // This class does not want sections by default, so a call without force adds nothing to the
    // array.
    if (!wantsAudibleSections() && !force) return;
    // Event times are asked of the context, so it has to be the one belonging to this track.
    if (!context || context->getOwner() != this) return;
    MDataNode* node = getChildNode();
    if (!node) return;

    std::vector<Section> audible[kMaxLane + 1];
    std::vector<Section> muted[kMaxLane + 1];
    double earliest = 0.0;
    double latest = 0.0;
    bool any = false;
    const bool mutedAsDeleted = MAudioEvent::isPlayMutedAsDeleted();
    for (int32 pass = 0; pass < 2; ++pass)
    {
        // First the events that play, then (unless they count as deleted)
        // the muted ones, which hide what lies below them.
        if (pass == 1 && mutedAsDeleted) break;
        for (int32 i = 0, n = node->count(); i < n; ++i)
        {
            MEvent* event = node->eventAt(i);
            if (!event || event->isMuted() != (pass == 1)) continue;
            const Section section{context->getEventStart(event), context->getEventEnd(event), event};
            if (pass == 0)
            {
                // The range covers playing events only; muted ones can hide something inside it
                // but never widen it. The first event sets both ends, as 0 would be a wrong start
                // for events that lie later.
                earliest = any ? std::min(earliest, section.start) : section.start;
                latest = any ? std::max(latest, section.end) : section.end;
                any = true;
            }
            const int32 lane = event->getVertical();
            // Events below lane 0 are left out, and lanes beyond the last are gathered in it: lane
            // 70 counts as 63.
            if (lane < 0) continue;
            (pass == 0 ? audible : muted)[std::min(lane, kMaxLane)].push_back(section);
        }
    }
    if (!any) return;

    std::vector<Section> free{Section{earliest, latest, nullptr}};
    // Each lane gets only what higher lanes left free. With an event from 0 to 10 on lane 0 and
    // one from 4 to 6 on lane 1, the upper one takes 4 to 6 first, then the lower one gets 0 to 4
    // and 6 to 10: three sections.
    for (int32 lane = kMaxLane; lane >= 0; --lane)
    {
        // Muted events go first in their lane, so they also hide playing events on the same lane.
        // Their spans leave the free list without producing a section.
        for (const Section& section : muted[lane])
            subtractSection(section, free, [](const Section&) {});
        for (const Section& section : audible[lane])
            subtractSection(section, free,
                            [&](const Section& piece)
                            { out.add(new PlaySection(piece.start, piece.end, piece.event)); });
    }
}

// ---------------------------------------------------------------------------
// Copies

MEvent* MAudioTrackEvent::duplicate(int32 mode)
{
    if (mode == 2) return nullptr;
    MAudioTrack* data = getAudioTrack();
    // The channel's state is taken from this track before the copy exists; at the end its
    // reference goes to the copy's data object or is released.
    FAttributes* snapshot = data ? data->createChannelStateCopy() : nullptr;
    MEvent* copy = nullptr;
    if (mode == 1)
    {
        auto* track = new MAudioTrackEvent(
            getChildRoot(), data ? data->getConnectionInfo() : PConnectionInfo(), gAudioName.getText());
        track->setDomain(getDomain());
        if (const CmOrderedArray* source = getArray())
            for (int32 i = 0; i < source->count(); ++i)
            {
                auto* entry = static_cast<FIntIDAttribute*>(source->at(i));
                // Entries with this flag stay behind. The others are cloned, so the two tracks
                // share no attribute objects, and a clone the list does not accept is released.
                if (entry->getFlags() & FAttributeValue::kEntryFlag2) continue;
                CmObject* entryCopy = entry->clone();
                if (entryCopy && !track->list().add(entryCopy)) entryCopy->releaseRef();
            }
        copy = track;
    }
    else
        copy = MTrackEvent::duplicate(mode);
    if (copy && copy->isTrack())
    {
        MTrack* made = static_cast<MTrackEvent*>(copy)->getTrack();
        if (made && snapshot)
        {
            made->setDeviceAttributes(snapshot);
            // The data object has taken over the reference; clearing the pointer keeps the release
            // below from dropping it again.
            snapshot = nullptr;
        }
    }
    if (snapshot) snapshot->releaseRef();
    return copy;
}

// ---------------------------------------------------------------------------
// Persistence

bool MAudioTrackEvent::storeAttributes(FAttributes& list)
{
    if (!MTrackEvent::storeAttributes(list)) return false;
    if (!templateMode() && autoFadeSettings) list.setObject("Autofade Settings", autoFadeSettings, 2);
    return true;
}

bool MAudioTrackEvent::restoreAttributes(FAttributes& list)
{
    if (!MTrackEvent::restoreAttributes(list)) return false;
    if (templateMode()) return true;
    auto* settings =
        static_cast<MAutoFadeSetting*>(list.getXmlObject("Autofade Settings", "MAutoFadeSetting"));
    // The list keeps its own reference to the object, so the track needs one too. If the list has
    // no entry, the track ends up without own settings and getAutoFadeSettings falls back to the
    // root's.
    if (settings) settings->retain();
    if (autoFadeSettings) autoFadeSettings->releaseRef();
    autoFadeSettings = settings;
    return true;
}

bool MAudioTrackEvent::writeBinary(FArchive& archive)
{
    if (!MTrackEvent::writeBinary(archive)) return false;
    // Written even when null, so that the reader finds an object entry in this place whether or
    // not the track has its own settings.
    return archive.writeObject(autoFadeSettings) && archive.getError() == 0;
}

bool MAudioTrackEvent::readBinary(FArchive& archive)
{
    if (!MTrackEvent::readBinary(archive)) return false;
    MAutoFadeSetting* settings = nullptr;
    // Data of version 0 has no settings entry; reading one there would consume what follows. The
    // track then has no settings of its own until it is attached.
    if (archive.getClassVersion("MAudioTrackEvent") >= 1)
    {
        CmObject* object = archive.readObject("MAutoFadeSetting");
        // An object of another class is released and counts as no settings; reading still
        // succeeds.
        if (object && object->isA("MAutoFadeSetting"))
            settings = static_cast<MAutoFadeSetting*>(object);
        else if (object)
            object->releaseRef();
    }
    if (autoFadeSettings) autoFadeSettings->releaseRef();
    autoFadeSettings = settings;
    return true;
}

// ---------------------------------------------------------------------------
// Registration

void MAudioTrackEvent::registerAudioTrackClass()
{
    if (gAudioTrackEventRegistered) return;
    // Set before the work starts, so a repeated call adds neither a second component nor a second
    // preference.
    gAudioTrackEventRegistered = true;
    if (FComponentRegistry* registry = FComponentRegistry::instance())
        registry->registerComponent("Track Class", "Audio", 0x7FFFFFFF, createAudioTrackComponent);
    auto* images =
        new GPrefBoolValue(u"Create Audio Images During Record", MAudioTrack::createImagesFlag());
    images->setDefaultsLocation(MAudioTrack::kRecordPreferenceGroup, MAudioTrack::kCreateImagesKey);
    // The location has to be set first, since it tells the value where its stored state is found.
    images->load();
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager)
    {
        // With no manager to take the preference over, the creation reference is dropped here.
        images->releaseRef();
        return;
    }
    const char16* path[] = {u"Record", u"Audio", nullptr};
    manager->addPreference(images, path);
}
