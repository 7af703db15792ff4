// Keyboard navigation of the event area ("Navigate" Left/Right/Up/Down, their
// "Add" variants, Top, Bottom): the selection moves from event to event, or
// from track to track for a range selection and for Up/Down when the
// preference says so. Nothing here is an undo step.

#include "base/actions/gaction.h"
#include "editors/tracklist/ptracklistselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/editing/gselection.h"
#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// The four arrow codes are also handed to findNeighbourEvent, so they must match what it expects.
// 0 is not among the codes because navigate uses it for a name it does not know.
constexpr int32 kKeyBottom = 9;
constexpr int32 kKeyTop = 10;
constexpr int32 kKeyLeft = 11;
constexpr int32 kKeyUp = 12;
constexpr int32 kKeyRight = 13;
constexpr int32 kKeyDown = 14;

// The selected events in row, context and node order.
std::vector<MEvent*> selectedInRowOrder(const std::vector<PTrackView*>& views)
{
    std::vector<MEvent*> out;
    std::vector<MDataNode*> visited;
    for (PTrackView* view : views)
    {
        std::vector<MContext*> contexts;
        view->getContexts(contexts);
        for (MContext* context : contexts)
        {
            MDataNode* node = context ? context->getContentNode() : nullptr;
            // Two contexts, in one row or in several, can lead to the same node. Listing its
            // events twice would make one selected event count as two in navigate and pass for a
            // multiple selection.
            if (!node || std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
            visited.push_back(node);
            MAccessor* accessor = view->createAccessor(MAccessor::kRead, context);
            if (!accessor) continue;
            while (MEvent* event = accessor->next())
                if (event->isSelected()) out.push_back(event);
            accessor->release();
        }
    }
    return out;
}

} // namespace

// The entry is found by its track, not by a row number, and the first match ends the search. A
// null view or a track missing from the list changes nothing.
void PTrackViewList::selectTrackOfRow(PTrackView* view, bool extend)
{
    MTrackEvent* track = view ? view->getTrack() : nullptr;
    if (!track || !trackList) return;
    for (int32 i = 0, n = trackList->count(); i < n; ++i)
        if (PTrackListEntry* entry = trackList->entryAt(i); entry && entry->getTrack() == track)
        {
            selectTrackEntry(trackList, i, !extend);
            return;
        }
}

// Works in three stages: parse the name, pick a target event or track from the state before the
// change, then alter the selection. The answer is -1 for an unknown name, no selection or no rows,
// and otherwise 1, even when there is nowhere to go.
int32 PTrackViewList::navigate(GAction* action, bool canInterpret)
{
    GSelection* selection = peekSelection();
    const std::vector<PTrackView*> views = PTrackListSelection::trackViewsOf(trackList);
    if (!action || !selection || views.empty()) return -1;
    std::string name(action->getName().text8() ? action->getName().text8() : "");
    // "Add Left" becomes "Left" with extend set. Top and Bottom have no such variant, so "Add Top"
    // ends as key 0 and is refused.
    const bool extend = name.rfind("Add ", 0) == 0;
    if (extend) name = name.substr(4);
    const int32 key = name == "Left"                ? kKeyLeft
                      : name == "Up"                ? kKeyUp
                      : name == "Right"             ? kKeyRight
                      : name == "Down"              ? kKeyDown
                      : name == "Top" && !extend    ? kKeyTop
                      : name == "Bottom" && !extend ? kKeyBottom
                                                    : 0;
    if (key == 0) return -1;
    if (canInterpret) return 1;

    const bool vertical = key == kKeyUp || key == kKeyDown;
    const bool tracksOnly = vertical && PEventEditPreferences::isUpDownSelectingTracksOnly();
    auto* events = dynamic_cast<PTrackListSelection*>(selection);
    const bool trackMode = !events || tracksOnly;

    const int32 rows = static_cast<int32>(views.size());
    int32 firstSelected = -1, lastSelected = -1, selectedCount = 0;
    // Gaps between selected rows are not noticed: with rows 1 and 3 of five selected this gives
    // first 1, last 3 and count 2, so Down aims at row 4 and Up at row 0.
    for (int32 row = 0; row < rows; ++row)
        if (MTrackEvent* track = views[row]->getTrack(); track && track->isSelected())
        {
            if (firstSelected < 0) firstSelected = row;
            lastSelected = row;
            ++selectedCount;
        }
    const std::vector<MEvent*> chosen = events ? selectedInRowOrder(views) : std::vector<MEvent*>{};

    // 1 means the selection grows forwards, 2 backwards, and 0 that no extension is under way. The
    // first Add key decides and later ones keep the value, so the opposite key shrinks the
    // selection instead of growing its other end.
    int32 anchor = extendDirection;
    if (extend && anchor == 0) anchor = key == kKeyLeft || key == kKeyUp ? 2 : 1;

    auto trackNavigation = [&]
    {
        int32 target = -1;
        switch (key)
        {
        case kKeyDown:
            if (lastSelected < 0)
                target = 0;
            else if (lastSelected + 1 < rows)
                target = lastSelected + 1;
            else if (selectedCount > 1)
                target = lastSelected;
            break;
        case kKeyUp:
            if (firstSelected < 0)
                target = 0;
            else if (firstSelected > 0)
                target = firstSelected - 1;
            else if (selectedCount > 1)
                target = firstSelected;
            break;
        case kKeyTop:
            target = 0;
            break;
        case kKeyBottom:
            target = rows - 1;
            break;
        // Left and Right arrive here when the selection is not one of events. They do not step
        // between rows: they aim at the first of several selected rows, or at row 0 when none is
        // selected.
        default:
            if (firstSelected < 0)
                target = 0;
            else if (selectedCount > 1)
                target = firstSelected;
            break;
        }
        if (target < 0) return 1;
        selectTrackOfRow(views[target], extend);
        const URect frame = getRowFrame(views[target]);
        if (!frame.isEmpty())
            scrollRectIntoView(URect(frame.left, frame.top - 2, frame.right, frame.bottom + 2), false);
        return 1;
    };
    if (trackMode || key == kKeyTop || key == kKeyBottom) return trackNavigation();

    MEvent* target = nullptr;
    MEvent* toRemove = nullptr;
    if (!extend)
    {
        const bool backwards = key == kKeyLeft || key == kKeyUp;
        // Movement starts at the edge that faces the direction: with A, B and C chosen, Left
        // searches from A and Right from C.
        MEvent* from = chosen.empty() ? nullptr : (backwards ? chosen.front() : chosen.back());
        target = from ? findNeighbourEvent(from, key) : nullptr;
        if (!target)
        {
            if (vertical) return trackNavigation();
            // With no neighbour left, several chosen events shrink to the outermost one. With none
            // or one chosen, Right takes the first event in the first context of the first
            // selected row.
            if (chosen.size() >= 2)
                target = key == kKeyLeft ? chosen.front() : chosen.back();
            else if (key == kKeyRight && firstSelected >= 0)
            {
                std::vector<MContext*> contexts;
                views[firstSelected]->getContexts(contexts);
                if (!contexts.empty())
                    if (MAccessor* accessor =
                            views[firstSelected]->createAccessor(MAccessor::kRead, contexts[0]))
                    {
                        target = accessor->next();
                        accessor->release();
                    }
            }
        }
    }
    else if (!chosen.empty())
    {
        const bool backwards = key == kKeyLeft || key == kKeyUp;
        if (backwards)
        {
            // Suppose Add Right has grown the selection from A to A and B. The anchor is 1, so Add
            // Left takes B away again rather than reaching for the event before A. The last
            // remaining event is not removed.
            if (anchor == 2)
                target = findNeighbourEvent(chosen.front(), key);
            else if (chosen.size() > 1)
                toRemove = chosen.back();
        }
        else if (anchor == 1)
            target = findNeighbourEvent(chosen.back(), key);
        else if (chosen.size() > 1)
            toRemove = chosen.front();
    }

    selectionWillChange(selection);
    if (!extend)
    {
        // The target had to be found before this line, as the search starts from the old
        // selection.
        selection->removeAll();
        if (target)
        {
            selection->add(target);
            if (vertical)
                if (PTrackView* view = getTrackViewOfEvent(target)) selectTrackOfRow(view, false);
        }
    }
    else
    {
        if (toRemove) selection->remove(toRemove);
        if (target && !target->isSelected()) selection->add(target);
    }
    selectionFinished();
    if (target)
    {
        URect rect;
        if (getObjectRect(target, rect)) scrollRectIntoView(rect, false);
    }
    // The bracket cleared the anchor; an extension keeps its direction.
    extendDirection = extend ? anchor : 0;
    return 1;
}
