/*
 * Implements what an audio event holds besides its placement: the clip it plays, two fades,
 * crossfade links and entries keyed in the inherited ID list. setAudioClip keeps the clip
 * reference and the clip's lists of users and dependents in step. Crossfade links come in pairs, a
 * counted one forward and an uncounted one back, so setting a partner, destroying an event and
 * reading one must each mend the back link. Events are saved as named attributes or as a binary
 * record whose fields are read in the order they were written.
 */
#include "audio/events/maudioevent.h"

#include "audio/events/maudioeventcontroller.h"
#include "audio/events/mfade.h"
#include "audio/events/paudioclip.h"
#include "audio/events/streamlimits.h"
#include "base/archive/farchive.h"
#include "base/archive/fattributes.h"
#include "gui/preferences/gpreferencevalue.h"
#include "base/messages/fmessage.h"
#include "base/object/finitializer.h"
#include "base/streams/fstream.h"
#include "model/contexts/mcontext.h"
#include "model/curves/minterpolator.h"
#include "model/nodes/mdatanode.h"
#include "model/tracks/mtrack.h"
#include "transport/time/marchivemode.h"

#include <atomic>
#include <strings.h>

CM_IMPLEMENT_CLASS(MAudioEvent, MEvent, 3);

namespace
{

bool gPlayMutedAsDeleted = false;

void registerAudioEventPreferences()
{
    MAudioEvent::registerPreferences();
}

FInitializer gAudioEventPreferenceRecord(registerAudioEventPreferences, "MAudioEvent");

template <class T>
void releaseObject(T*& object)
{
    if (object) object->releaseRef();
    object = nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

MAudioEvent::MAudioEvent() = default;

MAudioEvent::MAudioEvent(PAudioClip* newClip)
{
    setAudioClip(newClip);
    // The clip's snap frame, where the event's own lengths count frames; an
    // event of another domain takes it only through a warp scale of its own,
    // which a new event does not have yet.
    MDataNode* node = getParentNode();
    const TTimeDomain& own = node ? node->getDomain() : getDomain();
    if (clip && own.getType() == TTimeDomain::kSamples)
        snapPoint = static_cast<double>(clip->getMarkerPosition(PAudioClip::kSnapMarker));
}

MAudioEvent::MAudioEvent(const MAudioEvent& other)
    : MEvent(other), volume(other.volume), start(other.start), length(other.length), offset(other.offset),
      snapPoint(other.snapPoint), priority(other.priority), vertical(other.vertical),
      eventFlags(other.eventFlags), description(other.description)
{
    // The clip is set through setAudioClip and not in the initialiser list, so that the copy gets
    // a reference of its own and its own place in the clip's lists.
    setAudioClip(other.clip);
    if (other.fadeIn) fadeIn = static_cast<MFadeIn*>(other.fadeIn->clone());
    if (other.fadeOut) fadeOut = static_cast<MFadeOut*>(other.fadeOut->clone());
    removeAttribute(kNextPartnerId);
}

MAudioEvent::~MAudioEvent()
{
    // The back link holds no reference: the next partner must not keep one to
    // an event that is gone.
    if (MAudioEvent* next = getNextPartner(); next && next->getPrevPartner() == this)
        next->removeAttribute(kPrevPartnerId);
    // Passing null sends no rate message and takes the event out of the clip's lists, which would
    // otherwise go on naming a destroyed event.
    setAudioClip(nullptr);
    releaseObject(fadeIn);
    releaseObject(fadeOut);
}

MAudioEvent* MAudioEvent::cloneEvent(int32 mode) const
{
    if (mode == 1) return nullptr;
    return new MAudioEvent(*this);
}

// ---------------------------------------------------------------------------
// Clip

void MAudioEvent::setAudioClip(PAudioClip* newClip)
{
    if (newClip == clip) return;
    // The message goes out before the swap, so a receiver still finds the old clip through
    // getAudioClip. Going from a 48000 clip to a 96000 one gives a factor of 2.0; equal rates give
    // 1.0 and send nothing. Setting a first clip or clearing the clip sends nothing either.
    if (clip && newClip)
    {
        const float factor = newClip->getSampleRate() / clip->getSampleRate();
        if (factor != 1.0f)
        {
            FMessage message(kRateChangedMessage);
            message.setFloat("Factor", static_cast<double>(factor));
            notify(message);
        }
    }
    // The clip lists the events that play it, so that what changes its audio
    // can reach them.
    if (clip)
    {
        clip->removeUser(this);
        clip->removeDependent(this);
        clip->releaseRef();
    }
    clip = newClip;
    if (clip)
    {
        clip->retain();
        clip->addDependent(this);
        clip->addUser(this);
    }
}

void MAudioEvent::clipMessage(FMessage& message)
{
    if (!message.isMessage("Rate Changed")) return;
    if (MDataNode* node = getParentNode())
    {
        node->setFlags(3);
        node->changed(1);
    }
}

bool MAudioEvent::isMediaKind(const char8* name) const
{
    return name && strcasecmp(name, "audio") == 0;
}

bool MAudioEvent::isKindOf(const char8* kind) const
{
    return isMediaKind(kind) || MEvent::isKindOf(kind);
}

// ---------------------------------------------------------------------------
// Plain values

double MAudioEvent::getSnapPosition() const
{
    // Snap point and offset are both measured in the clip, so their difference is the distance
    // from the event's start. With offset 1000 and length 800, a snap point of 1500 gives 500, one
    // of 900 gives 0 and one of 2000 gives 800, the event's end.
    if (snapPoint <= offset) return 0.0;
    if (snapPoint > offset + length) return length;
    return snapPoint - offset;
}

bool MAudioEvent::isAudible() const
{
    // A muted event counts as inaudible only while the switch is on. With it off the event stays
    // audible here, which lets it silence what it covers. The recording flag makes an event
    // inaudible in both cases.
    if (gPlayMutedAsDeleted) return (flags & (kMuted | kRecording)) == 0;
    return (flags & kRecording) == 0;
}

bool MAudioEvent::isPlayMutedAsDeleted()
{
    return gPlayMutedAsDeleted;
}

void MAudioEvent::setPlayMutedAsDeleted(bool state)
{
    gPlayMutedAsDeleted = state;
}

namespace
{

// Muted events either silence what they cover or play as if deleted: a
// switch that changed rebuilds every audio track's playlist.
class PlayMutedPreference final : public GPrefBoolValue
{
public:
    PlayMutedPreference()
        : GPrefBoolValue(u"Treat Muted Audio Events like Deleted", &gPlayMutedAsDeleted)
    {
        setDefaultsLocation(MAudioEvent::kPreferenceGroup, MAudioEvent::kPlayMutedKey);
    }
    void load() override
    {
        GPrefBoolValue::load();
        // The loaded state is remembered as the one in force, so that the first apply refreshes
        // the tracks only if the switch has changed since.
        applied = getState();
    }
    void apply() override
    {
        GPrefBoolValue::apply();
        if (getState() == applied) return;
        applied = getState();
        MTrack::refreshAll("MAudioTrack");
    }

private:
    bool applied = gPlayMutedAsDeleted;
};

} // namespace

GPrefBoolValue* MAudioEvent::createPlayMutedPreference()
{
    return new PlayMutedPreference;
}

void MAudioEvent::registerPreferences()
{
    GPrefBoolValue* preference = createPlayMutedPreference();
    // Loading comes before the manager is asked for, so the stored setting is read even when there
    // is no manager to show the preference.
    preference->load();
    GPreferenceManager* manager = GPreferenceManager::instance();
    if (!manager)
    {
        preference->releaseRef();
        return;
    }
    const char16* path[] = {u"Record", u"Audio", nullptr};
    manager->addPreference(preference, path);
}

const char16* MAudioEvent::getDescription() const
{
    return description.isEmpty() ? nullptr : description.text16();
}

void MAudioEvent::setDescription(const char16* text)
{
    description.assign(text ? text : u"");
}

const char16* MAudioEvent::getName() const
{
    if (clip) return clip->getName().text16();
    return MEvent::getName();
}

const char16* MAudioEvent::getDisplayName() const
{
    const char16* name = getName();
    if (description.isEmpty()) return name;
    // One shared text, as the views only show it at once.
    static FString shown;
    // The returned pointer leads into this shared text, so it holds only until the next call on
    // any event with a description. A description Verse over a clip named Guitar gives Verse
    // (Guitar).
    shown.assign(description.text16());
    if (name && name[0])
    {
        shown.append(u" (");
        shown.append(name);
        shown.append(u")");
    }
    return shown.text16();
}

// ---------------------------------------------------------------------------
// Fades

void MAudioEvent::setFadeIn(MFadeIn* fade)
{
    // Setting the fade already held must stop here, since the release below could free the very
    // object that is to be kept.
    if (fade == fadeIn) return;
    releaseObject(fadeIn);
    fadeIn = fade;
}

void MAudioEvent::setFadeOut(MFadeOut* fade)
{
    if (fade == fadeOut) return;
    releaseObject(fadeOut);
    fadeOut = fade;
}

double MAudioEvent::getFadeInLength() const
{
    return fadeIn ? fadeIn->getLength() : 0.0;
}

double MAudioEvent::getFadeOutLength() const
{
    return fadeOut ? fadeOut->getLength() : 0.0;
}

void MAudioEvent::setFadeInLength(double value)
{
    if (!fadeIn) fadeIn = new MFadeIn;
    fadeIn->setLength(value);
}

void MAudioEvent::setFadeOutLength(double value)
{
    if (!fadeOut) fadeOut = new MFadeOut;
    fadeOut->setLength(value);
}

MInterpolator* MAudioEvent::getFadeInCurve() const
{
    return fadeIn ? fadeIn->getCurve() : nullptr;
}

MInterpolator* MAudioEvent::getFadeOutCurve() const
{
    return fadeOut ? fadeOut->getCurve() : nullptr;
}

double MAudioEvent::getFadeInSplice() const
{
    return fadeIn ? fadeIn->getSplice() : 0.5;
}

double MAudioEvent::getFadeOutSplice() const
{
    return fadeOut ? fadeOut->getSplice() : 0.5;
}

void MAudioEvent::setFadeInSplice(double value)
{
    if (fadeIn) fadeIn->setSplice(value);
}

void MAudioEvent::setFadeOutSplice(double value)
{
    if (fadeOut) fadeOut->setSplice(value);
}

// ---------------------------------------------------------------------------
// Crossfade partners and keyed extras

void MAudioEvent::setCrossfadeFitsOverlap(bool fits)
{
    if (fits)
        eventFlags &= ~kCrossfadeDetached;
    else
        eventFlags |= kCrossfadeDetached;
}

MAudioEvent* MAudioEvent::getNextPartner() const
{
    return static_cast<MAudioEvent*>(getObject(kNextPartnerId, "MAudioEvent"));
}

MAudioEvent* MAudioEvent::getPrevPartner() const
{
    return static_cast<MAudioEvent*>(getObject(kPrevPartnerId, "MAudioEvent"));
}

void MAudioEvent::setCrossfadePartner(MAudioEvent* next)
{
    if (next == this) return;
    // A partner that is given up must not keep its back link to this event.
    if (MAudioEvent* current = getNextPartner();
        current && current != next && current->getPrevPartner() == this)
        current->removeAttribute(kPrevPartnerId);
    if (next)
    {
        // The forward link holds a reference and the back link none; two counted links would keep
        // both events alive for ever.
        setObject(kNextPartnerId, next, 2);
        // No reference, not archived (entry flag 1), not copied (entry flag 2).
        next->setObject(kPrevPartnerId, this, 0, 3);
        return;
    }
    // The back link was cleared first, above, because dropping the forward entry may release the
    // last reference to the partner.
    removeAttribute(kNextPartnerId);
}

void MAudioEvent::linkBackFromNext()
{
    // Both readers call this only after the keyed entries are in, because the forward link it
    // follows is one of them.
    if (MAudioEvent* next = getNextPartner(); next && next != this)
        next->setObject(kPrevPartnerId, this, 0, 3);
}

double MAudioEvent::overlapWithNext(MContext& context)
{
    MAudioEvent* next = getNextPartner();
    if (!next) return 0.0;
    // Positive for an overlap, negative for a gap: an end of 10.0 and a partner's start of 8.5
    // give 1.5. A result of 0.0 can also mean that there is no partner.
    return context.getEventEnd(this) - context.getEventStart(next);
}

MInterpolator* MAudioEvent::getVolumeCurve() const
{
    return static_cast<MInterpolator*>(getObject(kVolumeCurveId, "MInterpolator"));
}

void MAudioEvent::setVolumeCurve(MInterpolator* curve)
{
    if (!curve)
        removeAttribute(kVolumeCurveId);
    else
        setObject(kVolumeCurveId, curve, 1);
}

double MAudioEvent::getFactor(uint32 key) const
{
    FIntIDAttribute* entry = find(key);
    return entry && entry->getKind() == FAttributeValue::kFloat ? entry->getFloat() : 1.0;
}

void MAudioEvent::setFactor(uint32 key, double factor)
{
    // Removing the entry loses nothing, as getFactor answers 1.0 for a missing one. The comparison
    // is exact, so 1.0000001 is still stored.
    if (factor == 1.0)
        removeAttribute(key);
    else
        setFloat(key, factor);
}

double MAudioEvent::getStretchFactor() const
{
    return getFactor(kStretchFactorId);
}

void MAudioEvent::setStretchFactor(double factor)
{
    setFactor(kStretchFactorId, factor);
}

double MAudioEvent::getPitchFactor() const
{
    return getFactor(kPitchFactorId);
}

void MAudioEvent::setPitchFactor(double factor)
{
    setFactor(kPitchFactorId, factor);
}

// ---------------------------------------------------------------------------
// Attribute form

bool MAudioEvent::storeAttributes(FAttributes& list)
{
    list.setFloat("Start", start);
    list.setFloat("Length", length);
    // Offset, snap point, vertical and volume are left out at their defaults, and
    // restoreAttributes sets the same defaults before it looks for each key. A changed default has
    // to change in both methods.
    if (offset != 0.0) list.setFloat("Offset", offset);
    if (snapPoint != 0.0) list.setFloat("SnapPoint", snapPoint);
    list.setInt("Priority", priority);
    if (vertical != 0) list.setInt("Vertical", vertical);
    if (volume != 1.0f) list.setFloat("Volume", volume);
    if (!description.isEmpty()) list.setWideString("Description", description.text16());
    list.setObject("AudioClip", clip, 0);
    // Only flags in the persistent mask that fit 16 bits are saved, which is the width the binary
    // form uses too.
    const uint32 stored = flags & persistentFlagMask() & 0xffff;
    if (stored != 0) list.setInt("Flags", stored);
    if (eventFlags != 0) list.setInt("AudioEventFlags", eventFlags);
    list.setOptionalObject("FadeIn", fadeIn, 0);
    list.setOptionalObject("FadeOut", fadeOut, 0);
    list.storeAdditionalAttributes(static_cast<IDList&>(*this));
    return true;
}

bool MAudioEvent::restoreAttributes(FAttributes& list)
{
    list.getFloat("Start", start);
    list.getFloat("Length", length);
    offset = 0.0;
    list.getFloat("Offset", offset);
    snapPoint = 0.0;
    list.getFloat("SnapPoint", snapPoint);
    list.getInt("Priority", priority);
    vertical = 0;
    list.getInt("Vertical", vertical);
    volume = 1.0f;
    list.getFloat("Volume", volume);
    Veltraxon::String text;
    description.assign(u"");
    if (list.getString("Description", text)) description.assign(text.text16());
    list.getUInt16("AudioEventFlags", eventFlags);
    int64 stored = 0;
    if (list.getInt64("Flags", stored)) flags |= static_cast<uint32>(stored);
    // An object of another class under a key reads as missing.
    if (CmObject* read = list.getXmlObject("AudioClip", "PAudioClip"))
        setAudioClip(static_cast<PAudioClip*>(read));
    // The fades are the event's own: it keeps a reference of its own.
    if (CmObject* read = list.getXmlObject("FadeIn", "MFadeIn"))
    {
        read->retain();
        setFadeIn(static_cast<MFadeIn*>(read));
    }
    if (CmObject* read = list.getXmlObject("FadeOut", "MFadeOut"))
    {
        read->retain();
        setFadeOut(static_cast<MFadeOut*>(read));
    }
    list.restoreAdditionalAttributes(static_cast<IDList&>(*this));
    linkBackFromNext();
    return true;
}

// ---------------------------------------------------------------------------
// Binary form

// The event's part of the record is the MEvent form, whose node slot holds
// the clip: an audio event has no content node, and its clip is a node.
bool MAudioEvent::writeEventPart(FArchive& archive)
{
    // The record has no keys for these fields, so they must keep the order in which readEventPart
    // takes them: flags, start, length, offset, then the clip and the keyed entries last.
    FStream* stream = archive.getStream();
    if (!stream->writeInt16u(static_cast<uint16>(flags & persistentFlagMask())) ||
        !stream->writeDouble(start) || !stream->writeDouble(length) || !stream->writeDouble(offset))
        return false;
    if (!archive.writeObject(clip, true)) return false;
    constexpr uint16 kDuplicateExcluded =
        FAttributeValue::kEntryFlag1 | FAttributeValue::kEntryFlag2 | FAttributeValue::kPointer;
    // A duplicate leaves out entries that carry either flag or a plain pointer, which keeps the
    // link back to a previous partner out of the copy.
    if (MArchiveMode.load() & kArchiveDuplicate) return IDList::writeBinary(archive, kDuplicateExcluded);
    return IDList::writeBinary(archive) && archive.getError() == 0;
}

bool MAudioEvent::readEventPart(FArchive& archive)
{
    FStream* stream = archive.getStream();
    uint16 stored = 0;
    if (!stream->readInt16u(stored) || !stream->readDouble(start) || !stream->readDouble(length) ||
        !stream->readDouble(offset))
        return false;
    flags |= stored;
    CmObject* node = nullptr;
    {
        const FArchive::ClosedTo closed(archive, this);
        node = archive.readObject("MDataNode", true);
    }
    // Another kind of node in the slot reads as no clip.
    if (node && node->isA("PAudioClip")) setAudioClip(static_cast<PAudioClip*>(node));
    // readObject hands over a reference. setAudioClip has taken one of its own, so this one is
    // given back in either case, also for a node that is no clip.
    if (node) node->releaseRef();
    if (archive.getError() != 0) return false;
    // Records with MEvent version 0 are taken to hold no keyed entries; trying to read some would
    // use up the bytes of the fields that follow.
    if (archive.getClassVersion("MEvent") > 0)
    {
        // Partners link forward only: damaged data whose chain leads back to
        // this event would make a cycle that keeps both alive.
        const FArchive::ClosedTo closed(archive, this);
        if (!IDList::readBinary(archive)) return false;
    }
    return archive.getError() == 0;
}

bool MAudioEvent::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream) return false;
    // The event flags have no field of their own in the record. They travel as a temporary keyed
    // entry, which must be set before writeEventPart writes the list and is removed even when that
    // fails, so that the live event does not keep it.
    if (eventFlags != 0) setInt(kEventFlagsId, eventFlags);
    const bool eventWritten = writeEventPart(archive);
    removeAttribute(kEventFlagsId);
    if (!eventWritten) return false;
    if (!stream->writeInt32(priority) || !archive.writeObject(fadeIn) || !archive.writeObject(fadeOut) ||
        !stream->writeDouble(snapPoint))
        return false;
    if (!stream->writeSizedString(description.isEmpty() ? nullptr : description.text8())) return false;
    // The closing 0 stands for no member of the event; readBinary reads it and drops it, so both
    // sides have to keep it.
    if (!stream->writeInt32(vertical) || !stream->writeFloat(volume) || !stream->writeInt32(0)) return false;
    return archive.getError() == 0;
}

void MAudioEvent::adoptOldCrossFade(CmObject* object)
{
    auto* crossFade = static_cast<MCrossFade*>(object);
    CmObject* linkedObject = crossFade->getLinkedEvent();
    if (!linkedObject || linkedObject == this || !linkedObject->isA("MAudioEvent")) return;
    auto* linked = static_cast<MAudioEvent*>(linkedObject);
    setCrossfadePartner(linked);
    // The left curve shapes this event's fade-out and the right curve the partner's fade-in. A
    // missing fade is made even when the record brings no curve for it.
    if (!fadeOut) fadeOut = new MFadeOut;
    if (MInterpolator* left = crossFade->takeLeftCurve()) fadeOut->setCurve(left);
    if (!linked->fadeIn) linked->fadeIn = new MFadeIn;
    if (MInterpolator* right = crossFade->takeRightCurve()) linked->fadeIn->setCurve(right);
}

bool MAudioEvent::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !readEventPart(archive)) return false;
    // The flags move from the temporary entry that writeBinary made into their member, and the
    // entry goes, so that it is not saved again among the keyed extras.
    if (find(kEventFlagsId))
    {
        eventFlags = static_cast<uint16>(getIntOrZero(kEventFlagsId));
        removeAttribute(kEventFlagsId);
    }
    if (!stream->readInt32(priority)) return false;
    if (CmObject* read = archive.readObject("MFadeIn")) setFadeIn(static_cast<MFadeIn*>(read));
    if (CmObject* read = archive.readObject("MFadeOut")) setFadeOut(static_cast<MFadeOut*>(read));
    if (archive.getError() != 0) return false;
    // From class version 3 on the partner is a keyed entry that has been read already, so only the
    // link back remains. Older records hold a crossfade object here, which must be read even if it
    // proves unusable, or the following fields would start at the wrong byte.
    if (archive.getClassVersion("MAudioEvent") > 2)
    {
        linkBackFromNext();
    }
    else
    {
        CmObject* crossFade = nullptr;
        {
            const FArchive::ClosedTo closed(archive, this);
            crossFade = archive.readObject("MCrossFade");
        }
        if (crossFade)
        {
            adoptOldCrossFade(crossFade);
            crossFade->releaseRef();
        }
        if (archive.getError() != 0) return false;
    }
    int32 count = 0;
    if (!stream->readDouble(snapPoint) || !stream->readInt32(count)) return false;
    description.assign(u"");
    if (count > 0)
    {
        std::string bytes;
        if (!readBoundedBytes(archive, count, bytes)) return false;
        // The count may include closing zero bytes, which are cut: Solo stored with one zero is 5
        // bytes long and reads as 4 characters.
        while (!bytes.empty() && bytes.back() == '\0')
            bytes.pop_back();
        description.assign(bytes.c_str());
    }
    if (!stream->readInt32(vertical)) return false;
    const int32 version = archive.getVersion();
    // In archives of version 0 the record ends with vertical, so volume keeps the value it had,
    // 1.0 for a new event.
    if (version > 0)
    {
        int32 trailing = 0;
        if (!stream->readFloat(volume) || !stream->readInt32(trailing)) return false;
    }
    if (version < 2 && clip) clip->setNodeFlags(kOldArchiveClipFlag);
    return archive.getError() == 0;
}

// ---------------------------------------------------------------------------
// What the clip says

int16 MAudioEvent::getPitchSemitones() const
{
    return static_cast<int16>(MAudioEventController::pitchFactorToSemitones(getPitchFactor()));
}

int16 MAudioEvent::getClipRootKey() const
{
    return clip ? static_cast<int16>(clip->getRootKey()) : int16(-1);
}

bool MAudioEvent::isClipTransposeLocked() const
{
    return clip && clip->isTransposeLocked();
}

bool MAudioEvent::getClipTempo(double& tempo) const
{
    if (!clip) return false;
    // The caller's value is overwritten even when the tempo is 0 and the answer is false; without
    // a clip it stays untouched. getOriginalTempo reads into a local first, so its caller's value
    // changes only on success.
    tempo = clip->getMusicalTempo();
    return tempo > 0.0;
}

bool MAudioEvent::getOriginalTempo(double* tempo) const
{
    double value = 0.0;
    if (!getClipTempo(value)) return false;
    if (tempo) *tempo = value;
    return true;
}
