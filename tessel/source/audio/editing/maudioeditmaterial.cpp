// Audio material into the model's editing: events made from dropped clips
// and regions, copies between containers and projects, replacing an event's
// clip and giving it a clip of its own.

#include "audio/editing/maudioeditinterpreter.h"

#include "audio/events/maudioevent.h"
#include "audio/events/maudioeventcommands.h"
#include "audio/events/mregionmarker.h"
#include "audio/events/paudioclip.h"
#include "audio/events/pregionclip.h"
#include "audio/warp/paudiowarpscale.h"
#include "base/containers/cmcontainer.h"
#include "base/convert/uconverter.h"
#include "base/object/cmref.h"
#include "gui/dialogs/ualert.h"
#include "model/access/maccessor.h"
#include "model/commands/mmacrocommand.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/nodes/mdatanode.h"
#include "audio/pool/ppool.h"
#include "model/root/mroot.h"
#include "transport/time/ttime.h"

#include <algorithm>
#include <map>
#include <vector>

namespace
{

// The clip in the project's pool: the clip itself when the pool holds it,
// else the clip added; null when there is no pool or it refuses the clip.
PAudioClip* materialPooled(MRoot* root, PAudioClip* clip)
{
    PPool* pool = root ? PPool::of(root) : nullptr;
    if (!pool || !clip) return nullptr;
    if (pool->containsMedium(clip)) return clip;
    return pool->insertMedium(clip) ? clip : nullptr;
}

// The clip (one reference for the caller) that the converters make of a
// dropped object through a path: a file from outside opens through the audio
// file readers. Null when no path or no clip comes of it.
PAudioClip* materialConvertedClip(CmObject* object)
{
    UConverter* converter = UConverter::instance();
    if (!converter || !object) return nullptr;
    CmObject* path = nullptr;
    if (object->isA("FPath"))
    {
        object->retain();
        path = object;
    }
    else
    {
        path = converter->convert(object, "FPath");
    }
    if (!path) return nullptr;
    CmObject* converted = path->isA("FPath") ? converter->convert(path, "PAudioClip") : nullptr;
    path->releaseRef();
    if (converted && !converted->isA("PAudioClip"))
    {
        converted->releaseRef();
        converted = nullptr;
    }
    return static_cast<PAudioClip*>(converted);
}

double materialRate(MRoot* root)
{
    const double rate = root ? root->getSampleRate() : 0.0;
    return rate > 0.0 ? rate : 44100.0;
}

} // namespace

MEvent* MAudioEditInterpreter::placeObject(MContext* context, CmObject* object, double time)
{
    if (!context || !object) return nullptr;
    PRegionClip* region = object->isA("PRegionClip") ? static_cast<PRegionClip*>(object) : nullptr;
    PAudioClip* clip = region ? region->getClip()
                              : (object->isA("PAudioClip") ? static_cast<PAudioClip*>(object) : nullptr);
    // A clip made from a dropped path lives on in the pool, or goes when the
    // pool does not take it.
    CmRef<PAudioClip> converted(!clip && !region ? materialConvertedClip(object) : nullptr);
    if (!clip) clip = converted.get();
    if (!clip) return nullptr;
    MRoot* root = context->getRoot();
    PAudioClip* pooled = materialPooled(root, clip);
    if (!pooled) return nullptr;

    // A musical clip on an empty linear track makes the track musical.
    MDataNode* node = context->getContentNode();
    if (pooled == object && pooled->isMusical() && node && !node->getDomain().isMusical() && root)
    {
        bool empty = true;
        if (MAccessor* accessor = node->createAccessor(MAccessor::kRead))
        {
            empty = accessor->next() == nullptr;
            accessor->release();
        }
        if (empty)
        {
            TTimeDomain musical = node->getDomain();
            musical.setMusical(root->getTempoTrack(), root->getSignatureTrack());
            node->setDomain(musical);
            context->setDomain(musical);
        }
    }

    const double rate = materialRate(root);
    auto* event = new MAudioEvent(pooled);
    if (!region)
    {
        pooled->getRexData();
        double frames = static_cast<double>(pooled->getFrameCount());
        if (PAudioWarpScale* scale = pooled->getAudioWarpScale()) frames = scale->mapPosition(frames);
        // The event's times are the track's, not the clip's frames: placed
        // first, so that a musical track measures the length where it starts.
        context->moveEventTo(event, time, false);
        context->setEventLength(event, frames / rate);
        return event;
    }

    MRegionMarker* marker = region->getRegion() && region->getRegion()->isA("MRegionMarker")
                                ? static_cast<MRegionMarker*>(region->getRegion())
                                : nullptr;
    if (marker) event->setDescription(marker->getName());
    context->moveEventTo(event, time, false);
    double first = static_cast<double>(region->getStart());
    double last = first + static_cast<double>(region->getLength());
    if (PAudioWarpScale* scale = pooled->getAudioWarpScale())
    {
        first = scale->mapPosition(first);
        last = scale->mapPosition(last);
    }
    context->setEventLength(event, (last - first) / rate);
    context->setEventOffset(event, first / rate);
    // The marker's snap (clip frames) limited to the region, where the event
    // keeps it: inside the clip, in the unit of the offset.
    if (marker) event->setSnapPoint(context->secondsToEventLength(event, marker->getSnapInside() / rate));
    if (event->getSnapPoint() < event->getOffset() || event->getSnapPoint() > event->getOffset() + event->getLength())
        event->setSnapPosition(0.0);
    return event;
}

bool MAudioEditInterpreter::duplicateObjects(MRoot* root, const CmContainer& source, CmContainer& destination,
                                             int32 mode)
{
    if (!MAudioEditMethods::getInstance().MEditMethods::duplicateObjects(root, source, destination, mode))
        return false;
    PPool* targetPool = root ? PPool::of(root) : nullptr;
    std::vector<MAudioEvent*> repool;
    const int32 pairs = std::min(source.count(), destination.count());
    for (int32 i = 0; i < pairs; ++i)
    {
        CmObject* from = source.at(i);
        CmObject* to = destination.at(i);
        if (!from || !to || !from->isA("MAudioEvent") || !to->isA("MAudioEvent")) continue;
        auto* original = static_cast<MAudioEvent*>(from);
        auto* copy = static_cast<MAudioEvent*>(to);
        if (targetPool && copy->getAudioClip() && !targetPool->containsItem(copy->getAudioClip()))
            repool.push_back(copy);
        if (MAudioEvent* partner = original->getNextPartner())
            for (int32 j = 0; j < pairs; ++j)
                if (source.at(j) == partner)
                {
                    if (CmObject* partnerCopy = destination.at(j); partnerCopy && partnerCopy->isA("MAudioEvent"))
                        copy->setCrossfadePartner(static_cast<MAudioEvent*>(partnerCopy));
                    break;
                }
    }
    if (repool.empty()) return true;

    // One copy of each clip joins the target's pool: the source project keeps its own.
    std::map<PAudioClip*, PAudioClip*> pooled;
    bool failed = false;
    for (MAudioEvent* copy : repool)
    {
        PAudioClip* clip = copy->getAudioClip();
        if (pooled.count(clip)) continue;
        PAudioClip* made = clip->getPool() ? new PAudioClip(*clip) : clip;
        if (made != clip) made->setRoot(root);
        if (!targetPool->insertMedium(made))
        {
            if (made != clip) made->releaseRef();
            failed = true;
            break;
        }
        if (made != clip) made->releaseRef();
        pooled[clip] = made;
    }
    if (failed)
    {
        for (const auto& [clip, made] : pooled)
            if (made != clip) targetPool->removeFromTree(made);
        for (int32 i = 0; i < destination.count(); ++i)
            if (CmObject* copy = destination.at(i)) copy->releaseRef();
        destination.removeAll();
        return false;
    }
    for (MAudioEvent* copy : repool)
        if (PAudioClip* made = pooled[copy->getAudioClip()]; made && made != copy->getAudioClip())
            copy->setAudioClip(made);
    return true;
}

bool MAudioEditInterpreter::dropOnEvent(MContext* context, MEvent* event, CmObject* dropped)
{
    if (!context || !event || !dropped) return false;
    if (context->getTrack() && context->getTrack()->isLocked()) return false;
    if (!event->isA("MAudioEvent") || dropped->isA("MAudioEvent") || !dropped->isA("PAudioClip")) return false;
    auto* audio = static_cast<MAudioEvent*>(event);
    MRoot* root = context->getRoot();
    PAudioClip* clip = materialPooled(root, static_cast<PAudioClip*>(dropped));
    if (!clip) return false;

    MCommand* command = nullptr;
    std::vector<PAudioClip::EventPlace> places;
    int32 users = 0;
    if (PAudioClip* current = audio->getAudioClip())
    {
        current->collectEventPlaces(places, false);
        for (int32 i = 0; i < current->getUsers().count(); ++i)
            if (CmObject* user = current->getUsers().at(i); user && user->isA("MAudioEvent")) ++users;
    }
    int32 answer = 2;
    // Several events play the clip: all of them, or only this one?
    if (users > 1)
        answer = UAlert::ask(u"Do you want to modify all events that refer to the same audio material?", u"All",
                             u"Only this", u"Cancel");
    if (answer == 1)
    {
        auto* macro = new MMacroCommand;
        for (const PAudioClip::EventPlace& place : places)
            if (MDataNode* node = place.event->getParentNode())
                macro->add(new MAudioClipReplaceCommand(place.event, node, clip, 1));
        if (macro->isEmpty())
        {
            macro->releaseRef();
            PAudioClip::releasePlaces(places);
            return false;
        }
        command = macro;
    }
    else if (answer == 2)
        command = new MAudioClipReplaceCommand(audio, audio->getParentNode(), clip, 1);
    PAudioClip::releasePlaces(places);
    if (!command) return false;
    MCommand::execute(command, u"Replace Audio", root);
    command->releaseRef();
    return true;
}

bool MAudioEditInterpreter::replaceChildNode(MCommandPreparer* preparer, MContext* context, MEvent* event)
{
    if (!event || !event->isA("MAudioEvent"))
        return MAudioEditMethods::getInstance().MEditMethods::replaceChildNode(preparer, context, event);
    PAudioClip* clip = static_cast<MAudioEvent*>(event)->getAudioClip();
    if (!preparer || !clip) return false;
    auto* copy = new PAudioClip(*clip);
    auto* command = new MAudioClipReplaceCommand(static_cast<MAudioEvent*>(event), audioEventNodeOf(context), copy, 0);
    command->setFlags(MAudioClipReplaceCommand::kReplaceInPool);
    copy->releaseRef();
    preparer->addCommand(command);
    return true;
}
