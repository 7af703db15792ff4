// Grouping the selected events of the event area ("Group", "Ungroup") and
// cropping a range selection ("Crop Range"), each one undo step.

#include "base/actions/gaction.h"
#include "base/strings/utranslator.h"
#include "editors/range/prangeselection.h"
#include "editors/tracklist/ptracklistselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/editing/gselection.h"
#include "model/access/maccessor.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mvgroupcommands.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ptracklist.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"

#include <algorithm>
#include <vector>

namespace
{

bool isLockedGroupingRow(PTrackView* view)
{
    MTrackEvent* track = view ? view->getTrack() : nullptr;
    return track && track->isLocked();
}

// The contexts of the row, each content node once over the whole walk.
std::vector<MContext*> unvisitedContexts(PTrackView* view, std::vector<MDataNode*>& visited)
{
    std::vector<MContext*> contexts, out;
    view->getContexts(contexts);
    for (MContext* context : contexts)
    {
        MDataNode* node = context ? context->getContentNode() : nullptr;
        if (!node || std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
        visited.push_back(node);
        out.push_back(context);
    }
    return out;
}

MEvent* firstMember(MVirtualGroupEvent* group)
{
    MVirtualGroup* members = group->getGroup();
    return members && members->count() > 0 ? members->eventAt(0) : nullptr;
}

} // namespace

int32 PTrackViewList::groupEvents(GAction*, bool group, bool canInterpret)
{
    const std::vector<PTrackView*> views = PTrackListSelection::trackViewsOf(trackList);
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (views.empty() || !root) return -1;
    GSelection* selection = peekSelection();
    if (canInterpret && (!selection || selection->count() < 2)) return -1;
    const char16* title = UTranslator::global()->translate(group ? u"Create Group" : u"Remove Group");

    if (group)
    {
        auto* command = new MVGroupCreateCommand(root);
        int32 members = 0;
        std::vector<MDataNode*> visited;
        for (PTrackView* view : views)
        {
            if (isLockedGroupingRow(view)) continue;
            for (MContext* context : unvisitedContexts(view, visited))
            {
                MAccessor* accessor = view->createAccessor(MAccessor::kRead, context);
                if (!accessor) continue;
                while (MEvent* event = accessor->next())
                {
                    if (event->isInGroup() || !event->isSelected()) continue;
                    if (canInterpret)
                    {
                        accessor->release();
                        command->releaseRef();
                        return 1;
                    }
                    command->addEvent(event);
                    ++members;
                }
                accessor->release();
            }
        }
        if (canInterpret)
        {
            command->releaseRef();
            return -1;
        }
        // A group of one member is no group.
        if (members >= 2)
        {
            auto* macro = new MMacroCommand;
            macro->add(command);
            MMacroCommand::executeIfNotEmpty(macro, title, root);
            macro->releaseRef();
        }
        else
            command->releaseRef();
        return 1;
    }

    // Ungroup: a group goes when its first member is selected.
    auto* macro = new MMacroCommand;
    const CmIDLinkedList& groups = root->getVirtualGroups();
    for (int32 i = 0; i < groups.count(); ++i)
    {
        auto* each = dynamic_cast<MVirtualGroupEvent*>(groups.at(i));
        MEvent* first = each ? firstMember(each) : nullptr;
        if (!first || !first->isSelected()) continue;
        if (canInterpret)
        {
            macro->releaseRef();
            return 1;
        }
        macro->add(new MVGroupRemoveCommand(root, first));
    }
    if (canInterpret)
    {
        macro->releaseRef();
        return -1;
    }
    MMacroCommand::executeIfNotEmpty(macro, title, root);
    macro->releaseRef();
    return 1;
}

int32 PTrackViewList::cropRange(GAction*, bool canInterpret)
{
    const std::vector<PTrackView*> views = PTrackListSelection::trackViewsOf(trackList);
    auto* range = dynamic_cast<PRangeSelection*>(peekSelection());
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (views.empty() || !range || !root) return -1;
    const double start = range->getStart().seconds();
    const double end = range->getEnd().seconds();
    if (!(end > start)) return -1;
    const int32 firstRow = range->getFirstRow();
    const int32 lastRow = range->getLastRow();

    MCommandPreparer preparer(root, nullptr, false);
    std::vector<MDataNode*> visited;
    for (int32 row = 0; row < static_cast<int32>(views.size()); ++row)
    {
        if (row > lastRow) break;
        PTrackView* view = views[row];
        if (row < firstRow || isLockedGroupingRow(view) || !range->isRowSelected(row)) continue;
        for (MContext* context : unvisitedContexts(view, visited))
        {
            MEditMethods* methods = context->getEditMethods();
            if (!methods) methods = &MEditMethods::getDefault();
            // The crop takes the accessor's reference.
            const bool cropped = methods->cropRange(&preparer, context, start, end - start, canInterpret,
                                                    view->createAccessor(MAccessor::kRead, context));
            if (canInterpret && cropped) return 1;
        }
    }
    if (canInterpret) return -1;
    preparer.commit(UTranslator::global()->translate(u"Crop Range"));
    return 1;
}
