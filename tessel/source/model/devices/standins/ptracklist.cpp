#include "model/devices/standins/ptracklist.h"

#include "base/values/uvalue.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"

#include <algorithm>

namespace
{

std::vector<PTrackList*>& trackListsAlive()
{
    static std::vector<PTrackList*> lists;
    return lists;
}

bool gTrackListsEnlarged = false;

} // namespace

PTrackList::PTrackList(MRoot* root, int32 number) : root(root), number(number)
{
    trackListsAlive().push_back(this);
}

PTrackList::~PTrackList()
{
    auto& alive = trackListsAlive();
    alive.erase(std::remove(alive.begin(), alive.end(), this), alive.end());
    if (trackHeight) trackHeight->releaseRef();
}

void PTrackList::setRoot(MRoot* newRoot)
{
    root = newRoot;
    rebuild();
}

UIntValue* PTrackList::getTrackHeightValue()
{
    if (!trackHeight) trackHeight = new UIntValue(kMinRows, kMaxRows);
    return trackHeight;
}

int32 PTrackList::getTotalRowHeight() const
{
    constexpr uint32 kTrackListIdOfTrack = fourCharId("TLID");
    MDataNode* node = root ? root->getChildNode() : nullptr;
    if (!node) return 0;
    const int32 rows = trackHeight ? trackHeight->getValue() : kMinRows;
    int32 height = 0;
    for (int32 i = 0; i < node->count(); ++i)
    {
        MEvent* event = node->eventAt(i);
        if (!event || !event->isTrack()) continue;
        int64 id = 0;
        if (!event->getInt(kTrackListIdOfTrack, id)) id = 0;
        if (id == number) height += rows * kRowHeight;
    }
    return height;
}

int32 PTrackList::interpretCommand(const char8* category, const char8* name, bool asking)
{
    if (!asking) commands.push_back(std::string(category ? category : "") + "/" + (name ? name : ""));
    return 0;
}

void PTrackList::setEnlargeTracks(bool state)
{
    gTrackListsEnlarged = state;
    if (state)
        for (PTrackList* list : trackListsAlive()) list->layout();
}

bool PTrackList::getEnlargeTracks()
{
    return gTrackListsEnlarged;
}
