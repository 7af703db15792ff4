// "Select Objects" from another window: the event area selects the events
// (or, finding none, the track) that the given objects name, and scrolls
// the new selection into view.

#include "base/containers/cmcontainer.h"
#include "base/containers/cmlinkedlist.h"
#include "base/messages/fmessage.h"
#include "editors/tracklist/ptracklistselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/editing/gselection.h"
#include "gui/graphics/urect.h"
#include "gui/views/uscrollview.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/folders/mfolderdatatrack.h"
#include "model/folders/mfoldertrack.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <vector>

namespace
{

// Whether the object lies inside the node, at any depth.
bool holdsObject(MDataNode* node, CmObject* object, int32 depth)
{
    if (!node || depth > 16) return false;
    MAccessor* accessor = node->createAccessor(MAccessor::kRead);
    if (!accessor) return false;
    bool found = false;
    while (MEvent* each = accessor->next())
        if (each == object || holdsObject(each->getChildNode(), object, depth + 1))
        {
            found = true;
            break;
        }
    accessor->release();
    return found;
}

// The event itself, its content node, or something inside that content.
bool matchesEvent(MEvent* event, CmObject* object)
{
    if (object == event) return true;
    MDataNode* content = event->getChildNode();
    return content && (object == content || holdsObject(content, object, 0));
}

// The closed folder a row stands for (its summary row, or the folder's own
// row); null for any other row and for an open folder, whose rows are
// searched themselves.
MFolderTrack* closedFolderOf(MTrackEvent* track)
{
    MFolderTrack* folder = nullptr;
    if (auto* data = dynamic_cast<MFolderDataTrack*>(track))
        folder = data->getFolderTrack();
    else
        folder = dynamic_cast<MFolderTrack*>(track);
    return folder && !folder->isExpanded() ? folder : nullptr;
}

} // namespace

void PTrackViewList::findObjects(CmContainer* objects)
{
    auto* selection = dynamic_cast<PTrackListSelection*>(peekSelection());
    const std::vector<PTrackView*> views = PTrackListSelection::trackViewsOf(trackList);
    if (!objects || !selection || views.empty()) return;
    if (objects->count() == 0)
    {
        selectionWillChange(selection);
        selection->removeAll();
        selectionFinished();
        return;
    }
    // Our own copy: found events leave it, the caller's list stays.
    std::vector<CmObject*> wanted;
    for (int32 i = 0; i < objects->count(); ++i)
        if (CmObject* each = objects->at(i)) wanted.push_back(each);

    std::vector<MEvent*> result;
    std::vector<MDataNode*> visited;
    MTrackEvent* foundTrack = nullptr;
    for (PTrackView* view : views)
    {
        if (wanted.empty()) break;
        MTrackEvent* track = view->getTrack();
        if (MFolderTrack* folder = closedFolderOf(track))
        {
            // The folder searches its tracks and opens to show what it finds.
            CmLinkedList toFind, found;
            for (CmObject* each : wanted)
                toFind.add(each);
            FMessage message("Find Objects");
            message.setObject("To Find", &toFind, 0);
            message.setObject("Result", &found, 0);
            message.setInt("Expand On Find", 1);
            folder->notify(message);
            for (int32 i = 0; i < found.count(); ++i)
                if (auto* event = dynamic_cast<MEvent*>(found.at(i)))
                {
                    result.push_back(event);
                    wanted.erase(std::remove(wanted.begin(), wanted.end(), static_cast<CmObject*>(event)),
                                 wanted.end());
                }
            if (wanted.empty()) break;
        }
        if (!foundTrack && track)
            if (auto it = std::find(wanted.begin(), wanted.end(), static_cast<CmObject*>(track));
                it != wanted.end())
            {
                wanted.erase(it);
                foundTrack = track;
                if (wanted.empty()) break;
            }
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        for (MContext* context : contexts)
        {
            MDataNode* node = context ? context->getContentNode() : nullptr;
            if (!node || std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
            visited.push_back(node);
            MAccessor* accessor = view->createAccessor(MAccessor::kRead, context);
            if (!accessor) continue;
            while (MEvent* event = accessor->next())
            {
                if (!event->isEditable()) continue;
                for (auto it = wanted.begin(); it != wanted.end(); ++it)
                    if (matchesEvent(event, *it))
                    {
                        result.push_back(event);
                        if (dynamic_cast<MEvent*>(*it)) wanted.erase(it);
                        break;
                    }
            }
            accessor->release();
        }
    }

    if (result.empty())
    {
        if (!foundTrack) return;
        // A track alone: it becomes the only selected track.
        selectionWillChange(selection);
        selection->removeAll();
        selectionFinished();
        for (int32 i = 0, n = trackList->count(); i < n; ++i)
            if (PTrackListEntry* entry = trackList->entryAt(i); entry && entry->getTrack() == foundTrack)
            {
                selectTrackEntry(trackList, i, true);
                break;
            }
        return;
    }
    // Exactly the current selection: nothing changes, nothing scrolls.
    if (selection->count() == static_cast<int32>(result.size()) &&
        std::all_of(result.begin(), result.end(), [](MEvent* event) { return event->isSelected(); }))
        return;

    selection->setNotify(false);
    selectionWillChange(selection);
    selection->removeAll();
    for (MEvent* event : result)
        selection->add(event);
    URect bounds, visible;
    if (getSelectionRect(selection, bounds) && getVisibleRect(visible) && !visible.contains(bounds))
        if (auto* scroll = dynamic_cast<UScrollView*>(findScrollView()))
            scroll->scrollTo(bounds.left - 20, bounds.top - 20);
    selectionFinished();
}
