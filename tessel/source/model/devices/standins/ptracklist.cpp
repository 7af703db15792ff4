/*
 * Turns the tracks below a root into a flat list of display rows. Nothing is cached:
 * collectEntries and getTotalRowHeight walk the root's nodes on each call, so their results match
 * the tree at that moment. Every list enters a program-wide vector on construction and leaves it
 * on destruction, which is how the enlarge option reaches the lists that exist.
 */
#include "model/devices/standins/ptracklist.h"

#include "base/values/uvalue.h"
#include "model/access/maccessor.h"
#include "model/automation/mautomationnode.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mdatanode.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>

namespace
{

std::vector<PTrackList*>& trackListsAlive()
{
    static std::vector<PTrackList*> lists;
    return lists;
}

bool gTrackListsEnlarged = false;

// Appends rows depth first: a track, its lanes, then a folder's children. Parents are indexes into
// the same vector, so entries may only be appended. A top-level folder with one lane and one child
// track, added to an empty vector, gives parents -1, 0 and 0.
void trackListAddEntries(std::vector<PTrackList::Entry>& entries, MDataNode* node, int32 parent, int32 number,
                         int32 depth)
{
    constexpr uint32 kTrackListIdOfTrack = fourCharId("TLID");
    constexpr int32 kTrackListMaxDepth = 64;
    // The top level is depth 0, so tracks nested deeper than depth 64 are left out.
    if (!node || depth > kTrackListMaxDepth) return;
    for (int32 i = 0; i < node->count(); ++i)
    {
        MEvent* event = node->eventAt(i);
        if (!event || !event->isTrack()) continue;
        // Only top-level tracks are matched against the list's number; tracks inside a folder
        // follow it whatever their own id.
        if (parent < 0)
        {
            int64 id = 0;
            if (!event->getInt(kTrackListIdOfTrack, id)) id = 0;
            if (id != number) continue;
        }
        auto* track = static_cast<MTrackEvent*>(event);
        PTrackList::Entry entry;
        entry.track = event;
        entry.parent = parent;
        entry.selected = event->isSelected();
        if (track->isFolder() && event->isA("MFolderTrack"))
            entry.collapsed = !static_cast<MFolderTrack*>(event)->isExpanded();
        entries.push_back(entry);
        // Kept as an index because later push_back calls may reallocate the vector.
        const int32 index = static_cast<int32>(entries.size()) - 1;
        if (MAutomationNode* lanes = track->getAutomationNode())
            for (int32 l = 0; l < lanes->count(); ++l)
                if (MEvent* lane = lanes->eventAt(l))
                {
                    PTrackList::Entry laneEntry;
                    laneEntry.track = lane;
                    laneEntry.parent = index;
                    laneEntry.selected = lane->isSelected();
                    laneEntry.lane = true;
                    entries.push_back(laneEntry);
                }
        // Children of a collapsed folder are added too; the folder entry's flag is what marks them
        // as hidden.
        if (track->isFolder()) trackListAddEntries(entries, event->getChildNode(), index, number, depth + 1);
    }
}

} // namespace

PTrackList::PTrackList(MRoot* root, int32 number) : root(root), number(number)
{
    trackListsAlive().push_back(this);
}

PTrackList::~PTrackList()
{
    auto& alive = trackListsAlive();
    // Without this, setEnlargeTracks would call layout on a destroyed list.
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
    // One row per track applies until the height value is first requested. With 3 matching tracks
    // and a value of 2, the sum is 3 * 2 * 22 = 132.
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

std::vector<PTrackList::Entry> PTrackList::collectEntries() const
{
    std::vector<Entry> entries;
    trackListAddEntries(entries, root ? root->getChildNode() : nullptr, -1, number, 0);
    return entries;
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
