#include "model/project/ptracklistcollection.h"

#include "model/nodes/mdatanode.h"
#include "model/tracks/mtrackevent.h"

MTrackEvent* PTrackListCollection::previousTrackInNode(MTrackEvent* track)
{
    MDataNode* node = track ? track->getParentNode() : nullptr;
    if (!node) return nullptr;
    MTrackEvent* previous = nullptr;
    for (int32 i = 0; i < node->count(); ++i)
    {
        MEvent* event = node->eventAt(i);
        if (event == track) return previous;
        if (event && event->isA("MTrackEvent")) previous = static_cast<MTrackEvent*>(event);
    }
    return nullptr;
}
