#include "model/project/ptracklistcollection.h"

#include "model/devices/standins/ptracklist.h"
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

PTrackListCollection::~PTrackListCollection()
{
    removeAllTrackLists();
}

int32 PTrackListCollection::countTrackLists() const
{
    return lists.empty() ? trackLists : static_cast<int32>(lists.size());
}

bool PTrackListCollection::addTrackList(PTrackList* list)
{
    if (!list) return false;
    if (getTrackList(list->getNumber()))
    {
        list->releaseRef();
        return false;
    }
    lists.push_back(list);
    return true;
}

PTrackList* PTrackListCollection::getTrackList(int32 number) const
{
    for (PTrackList* list : lists)
        if (list->getNumber() == number) return list;
    return nullptr;
}

PTrackList* PTrackListCollection::getTrackListAt(int32 index) const
{
    return index >= 0 && index < static_cast<int32>(lists.size()) ? lists[static_cast<std::size_t>(index)] : nullptr;
}

void PTrackListCollection::removeAllTrackLists()
{
    current = nullptr;
    std::vector<PTrackList*> going;
    going.swap(lists);
    for (PTrackList* list : going) list->releaseRef();
}

void PTrackListCollection::setRoot(MRoot* root)
{
    for (PTrackList* list : lists) list->setRoot(root);
}

void PTrackListCollection::layout()
{
    layoutDue = false;
    ++layoutCount;
    for (PTrackList* list : lists) list->layout();
}

void PTrackListCollection::layoutIfDue()
{
    if (layoutDue) layout();
}
