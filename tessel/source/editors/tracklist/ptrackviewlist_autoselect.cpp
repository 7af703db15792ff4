// The event area's selection of the events under a column (the time view's
// auto-select at the cursor) and what its info line shows of the selection.

#include "base/containers/cmlinkedlist.h"
#include "editors/info/pinfoview.h"
#include "editors/range/prangeselection.h"
#include "editors/timeedit/ptimeeditcontroller.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/graphics/urect.h"
#include "model/editing/meventselection.h"
#include "model/events/mevent.h"
#include "model/events/mvirtualgroup.h"
#include "model/project/ieditunit.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <vector>

// Replaces the selection with the events found under a one-pixel column in the selected tracks,
// and passes a selection on to the info line. For each selected track that has a view, the topmost
// event at the column is taken, together with the other members of its virtual group. The result
// is compared with the current selection first, so that moving within the same events causes no
// notices. Only a real difference rebuilds the selection, with its own notifying switched off
// until the new content is complete.
void PTrackViewList::selectObjectsAt(int32 x)
{
    if (countSubViews() == 0) return;
    GSelection* selection = getSelection();
    if (!selection) return;
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    std::vector<MEvent*> taken;
    const auto take = [&taken](MEvent* event)
    {
        if (std::find(taken.begin(), taken.end(), event) != taken.end()) return false;
        taken.push_back(event);
        return true;
    };
    for (PTrackListEntry* entry : entries)
    {
        Veltraxon::IEditUnit* unit = entry->getEditUnit();
        MTrackEvent* track = entry->getTrack();
        // Only selected tracks contribute; an event under the column in another track can still
        // come in as a group member.
        if (!unit || !track || !track->isSelected()) continue;
        UView* child = nullptr;
        for (UView* each : subViews())
            if (entry->hasView(each)) child = each;
        if (!child) continue;
        const URect& frame = child->getFrameRect();
        // With a frame starting at 20, x = 120 searches the column from 100 to 101 in the row's
        // coordinates.
        const int32 local = x - frame.left;
        CmLinkedList found;
        if (!unit->collectEvents(Veltraxon::Rect(local, 0, local + 1, frame.getHeight()), found) ||
            found.count() == 0)
            continue;
        // The last one listed lies on top.
        auto* top = dynamic_cast<MEvent*>(found.at(found.count() - 1));
        // An event already taken needs no second look at its group, because the members were added
        // along with the first one found.
        if (!top || !take(top) || !top->isInGroup() || !root) continue;
        MVirtualGroupEvent* group = root->findVirtualGroupOf(top);
        CmIterator* each =
            group && group->getGroup() ? group->getGroup()->getMembers().newIterator() : nullptr;
        // The group lists the top event as well if it is a member; `take` drops such repeats.
        while (each && !each->done())
            if (auto* member = dynamic_cast<MEvent*>(each->next())) take(member);
        delete each;
    }
    // `taken` holds no duplicates, so equal counts plus containment mean the same set. If nothing
    // was found, an empty selection is left alone and a filled one goes on to be cleared.
    if (static_cast<int32>(taken.size()) == selection->count() &&
        std::all_of(taken.begin(), taken.end(),
                    [selection](MEvent* event) { return selection->contains(event); }))
        return;
    const bool wasNotifying = selection->isNotifying();
    selection->setNotify(false);
    selectionWillChange(selection);
    selection->removeAll();
    for (MEvent* event : taken)
        selection->add(event);
    // Restored before selectionChanged, and to the earlier state rather than simply to true.
    selection->setNotify(wasNotifying);
    selectionChanged(selection);
    // Heard by the area's own notice, which announces the change.
    selection->deferChanged(1);
    setViewerFlag(kAutoSelected, true);
    invalidate();
}

void PTrackViewList::showSelectionInInfoLine(GSelection* selection)
{
    PTimeEditController* controller = getTimeEditController();
    auto* info = controller ? dynamic_cast<PInfoView*>(controller->getInfoView()) : nullptr;
    if (!info || !info->isShown()) return;
    if (auto* range = dynamic_cast<PRangeSelection*>(selection))
    {
        // The same range object with new times: shown again.
        info->showObject(range, TTime(range->getDomain(), 0.0), true);
        return;
    }
    // A selection of any other kind fails the cast, and null is handed on.
    info->showSelection(dynamic_cast<MEventSelection*>(selection), this);
}
