#include "audio/tracks/mtracktemplates.h"

#include "base/actions/gaction.h"
#include "base/containers/cmlinkedlist.h"
#include "gui/commands/gcommandmanager.h"
#include "gui/views/udragpack.h"
#include "model/tracks/itracktemplatehook.h"

namespace
{

// The pack's items as a list that refers to them.
void trackTemplatesCollectMedia(UDragPack* drag, CmLinkedList& media)
{
    media.ownership = 0;
    for (int32 i = 0; drag && i < drag->count(); ++i)
        if (CmObject* item = drag->at(i)) media.add(item);
}

} // namespace

bool MTrackTemplatesManager::acceptsMedia(CmContainer& media, CmContainer& tracks)
{
    CmObject* first = media.count() > 0 ? media.at(0) : nullptr;
    if (!first) return false;
    if (tracks.count() > 0) return TrackTemplateHooks::apply(first, &tracks, true);
    CmLinkedList none;
    return TrackTemplateHooks::createTracks(first, &none, true);
}

bool MTrackTemplatesManager::dropMedia(CmContainer& media, CmContainer& tracks)
{
    if (media.count() == 0) return false;
    if (tracks.count() > 0) return TrackTemplateHooks::apply(media.at(0), &tracks, false);
    auto* made = new CmLinkedList;
    made->ownership = 1;
    for (int32 i = 0; i < media.count(); ++i)
        if (CmObject* medium = media.at(i)) TrackTemplateHooks::createTracks(medium, made, false);
    if (made->count() == 0)
    {
        made->releaseRef();
        return false;
    }
    performAddTracks(made);
    return true;
}

bool MTrackTemplatesManager::acceptsDrag(UDragPack* drag, CmContainer& tracks) const
{
    CmLinkedList media;
    trackTemplatesCollectMedia(drag, media);
    return acceptsMedia(media, tracks);
}

bool MTrackTemplatesManager::drop(UDragPack* drag, CmContainer& tracks)
{
    CmLinkedList media;
    trackTemplatesCollectMedia(drag, media);
    return dropMedia(media, tracks);
}

int32 MTrackTemplatesManager::performAddTracks(CmContainer* list)
{
    auto* action = new GAction("AddTrack", "From Track Presets");
    action->setObject("Tracks", list, true);
    const int32 result = GCommandManager::instance().interpret(action);
    action->releaseRef();
    return result;
}
