/*
 * Decides whether an object dropped on the track list can become an audio track, and builds that
 * track. The query side creates no track, and the building side does not call it first, so a null
 * or unsuited object still gets a plain track there. Both look behind the object for a clip or,
 * failing that, a file path. The track itself comes from the component registry and is then
 * adjusted in turn: time domain, name and last the connection info with the wanted speakers. The
 * preview volume flag is the one piece of state shared between calls.
 */
#include "audio/tracks/maudiotrackconstructor.h"

#include "audio/events/maudioevent.h"
#include "audio/events/paudioclip.h"
#include "audio/events/pregionclip.h"
#include "audio/streams/aspeakerarrangement.h"
#include "audio/streams/audiocluster.h"
#include "audio/tracks/maudiotrack.h"
#include "audio/tracks/maudiotrackevent.h"
#include "base/archive/fattributes.h"
#include "base/components/fcomponentregistry.h"
#include "base/convert/uconverter.h"
#include "base/files/fpath.h"
#include "base/object/finitializer.h"
#include "model/nodes/mdatanode.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"

#include <atomic>

namespace
{
// Read once for each track built, so switching it affects tracks made afterwards and leaves
// existing ones as they are.
std::atomic<bool> gPreviewVolumeTakeover{false};

// The track list asks the audio constructor with the others.
void registerAudioTrackConstructor()
{
    MTrackEventConstructorArray::instance().registerConstructor(new MAudioTrackConstructor);
}
FInitializer gConstructorRecord(registerAudioTrackConstructor, "MAudioTrackConstructor");

// The object as the clip it is or names, without a reference; null for
// anything else.
PAudioClip* clipOf(CmObject* object)
{
    if (!object) return nullptr;
    if (object->isA("PAudioClip")) return static_cast<PAudioClip*>(object);
    if (object->isA("PRegionClip")) return static_cast<PRegionClip*>(object)->getClip();
    if (object->isA("MAudioEvent")) return static_cast<MAudioEvent*>(object)->getAudioClip();
    return nullptr;
}

// A path (one reference for the caller) the converters make of the object
// that converts into a clip in turn; null otherwise.
FPath* clipPathOf(CmObject* object)
{
    UConverter* converter = UConverter::instance();
    if (!converter || !object) return nullptr;
    FPath* path = nullptr;
    if (object->isA("FPath"))
    {
        // The object itself is retained so that it carries a reference just as a fresh result of
        // convert does; callers can then release the path without knowing which case they got.
        object->retain();
        path = static_cast<FPath*>(object);
    }
    else if (CmObject* converted = converter->convert(object, "FPath"))
    {
        if (converted->isA("FPath"))
            path = static_cast<FPath*>(converted);
        else
            converted->releaseRef();
    }
    // A path that cannot become a clip is of no use to the callers, so its reference is given back
    // here and they see null.
    if (path && !converter->canConvert(path, "PAudioClip"))
    {
        path->releaseRef();
        path = nullptr;
    }
    return path;
}
} // namespace

void MAudioTrackConstructor::setPreviewVolumeTakeover(bool on)
{
    gPreviewVolumeTakeover.store(on);
}

bool MAudioTrackConstructor::isPreviewVolumeTakeover()
{
    return gPreviewVolumeTakeover.load();
}

bool MAudioTrackConstructor::isMusicalMaterial(PAudioClip* clip)
{
    return clip && (clip->getObject("RexAttribute") != nullptr || clip->getGridDefinition() != nullptr);
}

bool MAudioTrackConstructor::canConstruct(CmObject* object)
{
    if (!object) return false;
    if (object->isA("FPath"))
    {
        UConverter* converter = UConverter::instance();
        return converter && converter->canConvert(object, "PAudioClip");
    }
    if (object->isA("PAudioClip") || object->isA("PRegionClip"))
    {
        PAudioClip* clip = clipOf(object);
        PPool* pool = clip ? clip->getPool() : nullptr;
        return clip && !(pool && pool->containsMedium(clip));
    }
    if (FPath* path = clipPathOf(object))
    {
        // Only the answer matters here; the reference that came with the path goes back at once.
        path->releaseRef();
        return true;
    }
    // Events and parts qualify by type alone, even when no clip stands behind them.
    return object->isA("MAudioEvent") || object->isA("MAudioPartEvent");
}

MAudioTrackEvent* MAudioTrackConstructor::construct(CmObject* object, MRoot* parent)
{
    FComponentRegistry* registry = FComponentRegistry::instance();
    // The root travels as the FUnknown of its CmObject part, which the component's create function
    // turns back into an MRoot. A null parent is passed on as null.
    CmObject* made = registry ? registry->createComponent(
                                    parent ? static_cast<Veltraxon::FUnknown*>(static_cast<CmObject*>(parent))
                                           : nullptr,
                                    "Track Class", "Audio")
                              : nullptr;
    if (!made) return nullptr;
    if (!made->isA("MAudioTrackEvent"))
    {
        made->releaseRef();
        return nullptr;
    }
    auto* track = static_cast<MAudioTrackEvent*>(made);

    PAudioClip* clip = nullptr;
    if (object && object->isA("MEvent"))
    {
        auto* event = static_cast<MEvent*>(object);
        // The track takes over the domain of the node the event sits in, replacing the one the
        // component gave it. A part also comes through here but leaves clip null, so it gets the
        // default speakers further down.
        if (MDataNode* node = event->getParentNode()) track->setDomain(node->getDomain());
        if (object->isA("MAudioEvent")) clip = static_cast<MAudioEvent*>(object)->getAudioClip();
    }
    else if (object && object->isA("PAudioClip"))
    {
        clip = static_cast<PAudioClip*>(object);
        // Linear tracks turn musical for musical material; a musical track stays.
        const bool linearMaterial =
            !isMusicalMaterial(clip) && !clip->isMusical() && !clip->hasCheckMusicalMode();
        // One sign of musical material is enough: a clip that is not in musical mode but has a
        // grid definition makes linearMaterial false and turns a linear track musical. Without a
        // parent there is no tempo or signature track to build the domain on, so the domain stays.
        if (track->getDomain().getType() != TTimeDomain::kMusical && !linearMaterial && parent)
            track->setDomain(TTimeDomain(parent->getTempoTrack(), parent->getSignatureTrack()));
    }
    else if (object && object->isA("PRegionClip"))
    {
        clip = static_cast<PRegionClip*>(object)->getClip();
    }

    if (clip)
    {
        track->setName(clip->getName().text16());
    }
    else if (FPath* path = clipPathOf(object))
    {
        // An empty file name is skipped, which leaves the track the name it was created with.
        const FString& name = path->getName();
        if (!name.isEmpty()) track->setName(name.text16());
        path->releaseRef();
    }

    if (MAudioTrack* data = track->getAudioTrack())
    {
        auto* arrangement = new ASpeakerArrangement;
        AudioCluster* cluster = clip ? clip->getClusterObject() : nullptr;
        // The clip's own arrangement is used only if it has speakers: a clip with one speaker
        // gives a mono track, while no clip, no cluster, a failed query or a count of 0 gives two
        // channels.
        if (!cluster || !cluster->getSpeakerArrangement(*arrangement) || arrangement->getSpeakerCount() <= 0)
            arrangement->setChannelCount(2);
        auto* attributes = new FAttributes;
        attributes->setObject("speakerArr", arrangement, 2);
        if (isPreviewVolumeTakeover()) attributes->setInt("takePreviewVolume", 1);
        // The info is a local copy, so it must be set again for the change to reach the data
        // object. The attributes replace the bare arrangement the component had put there.
        PConnectionInfo info = data->getConnectionInfo();
        info.setObject(attributes);
        data->setConnectionInfo(info);
        attributes->releaseRef();
        arrangement->releaseRef();
    }
    return track;
}

MTrackEvent* MAudioTrackConstructor::create(CmObject* event, MRoot* root)
{
    return construct(event, root);
}

bool MAudioTrackConstructor::accepts(CmObject* event, MRoot* /*root*/)
{
    return canConstruct(event);
}
