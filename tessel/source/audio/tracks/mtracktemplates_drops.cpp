#include "audio/tracks/mtracktemplates.h"

#include "base/actions/gaction.h"
#include "base/actions/gactionprocessor.h"
#include "base/containers/cmlinkedlist.h"
#include "base/strings/vstring.h"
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
    if (!list) return 0;
    // The project window adds one given track per action: each track goes in
    // its own action, in order, and what they record is one undo step.
    GAction* group = nullptr;
    if (list->count() > 1 && !GActionProcessorBase::getOpenGroup())
    {
        auto* made = new GAction("AddTrack", "From Track Presets");
        // The open group holds the action; closing hands that reference back.
        if (GActionProcessorBase::openGroup(made)) group = made;
        made->releaseRef();
    }
    int32 result = 0;
    for (int32 i = 0; i < list->count(); ++i)
    {
        CmObject* track = list->at(i);
        if (!track) continue;
        auto* one = new CmLinkedList;
        one->ownership = 1;
        track->retain();
        one->add(track);
        auto* action = new GAction("AddTrack", "From Track Presets");
        action->setObject("Tracks", one, true);
        // When tracks cannot be added at all (while recording, say) the first
        // action told the user; the others are only asked, so the refusal is
        // not shown once per track.
        if (i > 0 && !GCommandManager::instance().canInterpret(action))
        {
            action->releaseRef();
            break;
        }
        const int32 answer = GCommandManager::instance().interpret(action);
        action->releaseRef();
        if (i == 0 || answer > result) result = answer;
    }
    list->releaseRef();
    if (group)
    {
        GActionProcessorBase* destination = nullptr;
        GActionProcessorBase::closeGroup(&destination);
        if (group->countSubActions() > 0)
        {
            // The step is called as its first part is (the handler's title).
            Veltraxon::String title(group->getSubAction(0)->getTitle());
            title.toWideString();
            group->setTitle(title.text16());
            group->setUndoable(true);
            if (destination) destination->addAction(group);
        }
        group->releaseRef();
    }
    return result;
}
