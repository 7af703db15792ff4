// Grouping the selected events of the event area ("Group", "Ungroup") and
// cropping a range selection ("Crop Range"), each one undo step; the
// locators set to the part an in-place editor shows.

#include "base/actions/gaction.h"
#include "base/messages/fmessage.h"
#include "base/strings/utranslator.h"
#include "editors/range/prangeselection.h"
#include "editors/tracklist/ptracklistselection.h"
#include "editors/tracklist/ptrackview.h"
#include "editors/tracklist/ptrackviewlist.h"
#include "gui/editing/gselection.h"
#include "model/access/maccessor.h"
#include "model/commands/mattributecommands.h"
#include "model/commands/mmacrocommand.h"
#include "model/commands/mvgroupcommands.h"
#include "model/contexts/mcontext.h"
#include "model/editing/mcommandpreparer.h"
#include "model/editing/meditmethods.h"
#include "model/events/mevent.h"
#include "model/events/mvirtualgroup.h"
#include "model/nodes/mdatanode.h"
#include "model/project/ieditunit.h"
#include "model/project/ptracklist.h"
#include "model/project/ptracklistentry.h"
#include "model/root/mroot.h"
#include "model/tracks/mtrackevent.h"
#include "transportdevices/transportdevice.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// The contexts of the row, each content node once over the whole walk.
std::vector<MContext*> unvisitedContexts(PTrackView* view, std::vector<MDataNode*>& visited)
{
    // The caller keeps visited across all its rows and passes it in again each time, so content
    // shown by two rows is edited once, through the row that comes first. With a fresh list per
    // row a shared event would be handled twice in one command.
    std::vector<MContext*> contexts, out;
    view->getContexts(contexts);
    for (MContext* context : contexts)
    {
        MDataNode* node = context ? context->getContentNode() : nullptr;
        // A context that is null or has no content node is dropped as well, so callers may use
        // getContentNode() on the result without a test of their own.
        if (!node || std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
        visited.push_back(node);
        out.push_back(context);
    }
    return out;
}

// Null stands for a group without a member list and for one whose list is empty; the ungroup loop
// skips both.
MEvent* firstMember(MVirtualGroupEvent* group)
{
    MVirtualGroup* members = group->getGroup();
    return members && members->count() > 0 ? members->eventAt(0) : nullptr;
}

} // namespace

// With canInterpret set this only answers whether the command is available (1) or not (-1) and
// leaves the model alone. The creating command and the macro are allocated in both modes, so each
// way out has to give them back.
int32 PTrackViewList::groupEvents(GAction*, bool group, bool canInterpret)
{
    const std::vector<PTrackView*> views = PTrackListSelection::trackViewsOf(trackList);
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (views.empty() || !root) return -1;
    GSelection* selection = peekSelection();
    // The selection's size is tested for the query only. Execution goes by the events' own
    // selected state in the rows and counts the members it really found.
    if (canInterpret && (!selection || selection->count() < 2)) return -1;
    const char16* title = UTranslator::global()->translate(group ? u"Create Group" : u"Remove Group");

    if (group)
    {
        auto* command = new MVGroupCreateCommand(root);
        int32 members = 0;
        std::vector<MDataNode*> visited;
        for (PTrackView* view : views)
        {
            if (PTrackView::isLockedRow(view)) continue;
            for (MContext* context : unvisitedContexts(view, visited))
            {
                MAccessor* accessor = view->createAccessor(MAccessor::kRead, context);
                if (!accessor) continue;
                while (MEvent* event = accessor->next())
                {
                    // An event that already belongs to a group is passed over, so a new group
                    // never takes a member from an existing one.
                    if (event->isInGroup() || !event->isSelected()) continue;
                    if (canInterpret)
                    {
                        // One eligible event settles the query. The accessor and the unused
                        // command are released here because this return skips the releases further
                        // down.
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
            // From here the macro answers for the command, which is not released separately; the
            // branches that never add it release it themselves.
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
    // This is the root's own list, held by reference. The loop only collects removal commands and
    // they run after it, so the list keeps its length while the index walks it.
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
        // The removal is addressed by a member event, not by the group object, which is why a
        // group without a first member cannot be removed here.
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
    // Written as a negation so that an empty range, a reversed one and a NaN are all refused: 4.0
    // to 4.0 seconds gives -1.
    if (!(end > start)) return -1;
    const int32 firstRow = range->getFirstRow();
    const int32 lastRow = range->getLastRow();

    // One preparer gathers the crops of all rows and is committed once after the loop. A query
    // returns before the commit, so nothing it was handed takes effect.
    MCommandPreparer preparer(root, nullptr, false);
    std::vector<MDataNode*> visited;
    for (int32 row = 0; row < static_cast<int32>(views.size()); ++row)
    {
        // The rows are walked in rising order, so nothing after lastRow can match. Rows before
        // firstRow are skipped below, and so are rows inside the span that the range leaves out.
        if (row > lastRow) break;
        PTrackView* view = views[row];
        if (row < firstRow || PTrackView::isLockedRow(view) || !range->isRowSelected(row)) continue;
        for (MContext* context : unvisitedContexts(view, visited))
        {
            MEditMethods* methods = context->getEditMethods();
            // A context without edit methods of its own is cropped by the default ones, so methods
            // is never null at the call.
            if (!methods) methods = &MEditMethods::getDefault();
            // The crop takes the accessor's reference.
            const bool cropped = methods->cropRange(&preparer, context, start, end - start, canInterpret,
                                                    view->createAccessor(MAccessor::kRead, context));
            // The first context that can be cropped settles the query. When executing, the result
            // is not looked at and the walk goes on to the remaining rows.
            if (canInterpret && cropped) return 1;
        }
    }
    if (canInterpret) return -1;
    preparer.commit(UTranslator::global()->translate(u"Crop Range"));
    return 1;
}

// To the front, the chosen events get fresh priorities above the others; to the back, they are
// shifted below the lowest priority in their context, and the events this uncovers become the
// selection. Each context is worked out on its own, but all changes go into one macro.
int32 PTrackViewList::changeEventPriority(GAction*, bool toFront, bool canInterpret)
{
    const std::vector<PTrackView*> views = PTrackListSelection::trackViewsOf(trackList);
    GSelection* selection = peekSelection();
    MRoot* root = trackList ? trackList->getRoot() : nullptr;
    if (views.empty() || !selection) return -1;
    // The query looks at the kind of selection and whether it is empty; it does not walk the rows,
    // so locked rows and events play no part in this answer.
    if (canInterpret) return selection->isA("PTrackListSelection") && !selection->isEmpty() ? 1 : -1;

    constexpr double kSame = 0.01;
    auto* macro = new MMacroCommand;
    std::vector<MEvent*> noted;
    std::vector<MDataNode*> visited;
    for (PTrackView* view : views)
    {
        MTrackEvent* track = view->getTrack();
        if (PTrackView::isLockedRow(view) || (track && track->isFolder())) continue;
        for (MContext* context : unvisitedContexts(view, visited))
        {
            struct Item
            {
                MEvent* event;
                double start, end;
            };
            std::vector<Item> all, chosen;
            MAccessor* accessor = view->createAccessor(MAccessor::kRead, context);
            if (!accessor) continue;
            while (MEvent* event = accessor->next())
            {
                const Item item{event, context->getEventStart(event), context->getEventEnd(event)};
                all.push_back(item);
                // A locked event stays in the full list: its priority still counts for the lowest
                // value and it can still be the one uncovered, but it is never moved itself.
                if (event->isSelected() && !(event->getFlags() & MEvent::kLocked)) chosen.push_back(item);
            }
            accessor->release();
            if (chosen.empty()) continue;
            // The sort has to be stable: events with equal starts keep the accessor's order, and
            // that order decides which is first and which is last within one span.
            std::stable_sort(chosen.begin(), chosen.end(),
                             [](const Item& a, const Item& b) { return a.start < b.start; });
            int32 lowest = all.front().event->getPriority();
            for (const Item& each : all)
                lowest = std::min(lowest, each.event->getPriority());
            // Events of one span count once: the front takes the first of
            // them, the back the last.
            std::vector<Item> taken;
            for (size_t i = 0; i < chosen.size();)
            {
                size_t j = i;
                // Each candidate is compared with the first event of the run, not with its
                // neighbour, so small steps cannot add up. With equal ends, starts of 1.000, 1.005
                // and 1.012 give a run of two, and the third opens a new one.
                while (j + 1 < chosen.size() && std::abs(chosen[j + 1].start - chosen[i].start) < kSame &&
                       std::abs(chosen[j + 1].end - chosen[i].end) < kSame)
                    ++j;
                taken.push_back(toFront ? chosen[i] : chosen[j]);
                i = j + 1;
            }
            int32 highestTaken = taken.front().event->getPriority();
            for (const Item& each : taken)
                highestTaken = std::max(highestTaken, each.event->getPriority());
            auto isTaken = [&](MEvent* event) {
                return std::any_of(taken.begin(), taken.end(),
                                   [&](const Item& t) { return t.event == event; });
            };

            MDataNode* node = context->getContentNode();
            // A row without a track has no priority counter, so numbering then starts just above
            // the highest chosen event.
            int64 next = track ? track->nextPriority() : highestTaken + 1;
            for (const Item& each : taken)
            {
                const int32 p = each.event->getPriority();
                if (toFront)
                {
                    // One above the other in their order, all above the rest.
                    macro->add(new MPriorityCommand(each.event, node, static_cast<int32>(next++)));
                    continue;
                }
                // The event that plays in its place: the overlapping one with
                // the highest priority not above its own.
                MEvent* best = nullptr;
                for (const Item& other : all)
                {
                    if (other.event == each.event || isTaken(other.event)) continue;
                    // An event already noted is not noted again, so when two moved events cover
                    // the same one, the second looks for the next best below it.
                    if (std::find(noted.begin(), noted.end(), other.event) != noted.end()) continue;
                    // Both overlaps must exceed the tolerance, so events that merely touch do not
                    // count: 0 to 4 against 4 to 8 gives a difference of 0.
                    const bool overlaps = other.end - each.start > kSame && each.end - other.start > kSame;
                    if (!overlaps || other.event->getPriority() > p) continue;
                    if (!best || other.event->getPriority() > best->getPriority()) best = other.event;
                }
                if (best) noted.push_back(best);
                // The distances between the chosen events are kept and the highest lands just
                // under the lowest priority found. With lowest 3 and chosen priorities 5 and 7,
                // the 7 becomes 2 and the 5 becomes 0.
                macro->add(new MPriorityCommand(each.event, node, lowest - 1 + (p - highestTaken)));
            }
        }
    }
    MMacroCommand::executeIfNotEmpty(
        macro, UTranslator::global()->translate(toFront ? u"To Front" : u"Move to Back"), root);
    macro->releaseRef();
    if (!toFront)
    {
        // The events now in front become the selection.
        selection->setNotify(false);
        selectionWillChange(selection);
        selection->removeAll();
        for (MEvent* event : noted)
            selection->add(event);
        selectionFinished();
    }
    return 1;
}

int32 PTrackViewList::locatorsToSelection(FMessage& message, bool canInterpret)
{
    const int32 base = askBase(message);
    // Only a 1 from the time view ends the command here; after any other answer the in-place
    // editor is tried.
    if (base == 1) return 1;
    // The time view knows no selection of its own here: the notes selected
    // inside an in-place editor are the editor's, so its part gives the span.
    MContext* context = nullptr;
    for (PTrackListEntry* entry : entries)
    {
        MTrackEvent* track = entry->getTrack();
        Veltraxon::IEditUnit* unit = entry->getEditUnit();
        if (entry->getEditState() != 1 || !track || !track->isSelected() || !unit) continue;
        const std::vector<MContext*> contexts = unit->contextList();
        if (!contexts.empty()) context = contexts.front();
        // The first row that fits decides, even if its unit has no context; later rows are not
        // tried and the command then answers -1.
        break;
    }
    if (!context) return -1;
    double start = context->getStart().seconds();
    MEvent* owner = context->getOwner();
    // A part's context starts where its content does (before the part when
    // its start was trimmed); the locators take the part itself.
    if (owner && owner->getLength() != 0.0 && context->isA("MEditContext"))
        if (MEditContext* parent = static_cast<MEditContext*>(context)->getParent())
            start = parent->getEventStart(owner);
    const double end = context->getEnd().seconds();
    // The query is answered before the transport is fetched, so it depends on the editor's context
    // alone.
    if (canInterpret) return 1;
    TransportDevice* device = TransportDevice::getInstance();
    if (!device) return -1;
    device->setLocators(TTime(TTimeDomain::secondsDomain, start), TTime(TTimeDomain::secondsDomain, end),
                        false);
    return 1;
}
