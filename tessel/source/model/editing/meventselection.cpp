/*
 * Counts, lists and clears the selected events of an edit unit by walking its contexts and testing
 * each event's own flag. Count and list are separate caches: add() and remove() empty the list at
 * once, but adjust the count in place or, when it can't be relied on, mark it dirty for size() to
 * recompute. newIterator() compares the list's length with the count, so one call can cost two
 * walks.
 */
#include "model/editing/meventselection.h"

#include "model/access/maccessor.h"
#include "model/contexts/mcontext.h"
#include "model/editing/meditunit.h"
#include "model/events/mevent.h"
#include "model/nodes/mdatanode.h"

#include <algorithm>

MEventSelection::MEventSelection(CmObject* selectionOwner, MEditUnit* unit)
    : GSelection(selectionOwner), editUnit(unit)
{
    flags |= kDirty;
}

MEventSelection::MEventSelection(const MEventSelection& other)
    : GSelection(other), list(other.list), selectedCount(other.selectedCount), editUnit(other.editUnit)
{
}

MEventSelection::~MEventSelection() = default;

int32 MEventSelection::size() const
{
    if (isDirty())
    {
        // recount() adds to the counter, so it has to start from zero; whatever add() or remove()
        // did to it while the selection was dirty is dropped here.
        selectedCount = 0;
        recount();
        const_cast<MEventSelection*>(this)->flags &= ~kDirty;
    }
    return selectedCount;
}

bool MEventSelection::add(CmObject* element)
{
    auto* event = dynamic_cast<MEvent*>(element);
    if (!event) return false;
    // An event that already carries the flag may or may not be in the count, because the flag
    // lives in the event, so the next size() walks again. With a clean count of 2, adding an
    // unselected event gives 3 without a walk.
    if (event->isSelected())
        flags |= kDirty;
    else
        ++selectedCount;
    list.removeAll();
    event->setSelected(true);
    return true;
}

bool MEventSelection::remove(CmObject* element)
{
    auto* event = dynamic_cast<MEvent*>(element);
    if (!event) return false;
    if (event->isSelected())
        --selectedCount;
    else
        flags |= kDirty;
    list.removeAll();
    event->setSelected(false);
    return false;
}

bool MEventSelection::removeAt(CmIterator* iterator)
{
    if (iterator) remove(iterator->current());
    return false;
}

void MEventSelection::removeAll()
{
    if (isDirty() || selectedCount != 0)
    {
        deselectAll();
        flags &= ~kDirty;
        selectedCount = 0;
    }
    list.removeAll();
}

bool MEventSelection::contains(const CmObject* element) const
{
    auto* event = dynamic_cast<const MEvent*>(element);
    return event && event->isSelected();
}

CmIterator* MEventSelection::newIterator() const
{
    // After a change the list is empty, so its length differs from the count as soon as one event
    // is selected; with none selected, the empty list is already right. rebuildList() appends,
    // hence the clearing first.
    if (list.count() != size())
    {
        list.removeAll();
        rebuildList();
    }
    return list.newIterator();
}

void MEventSelection::invalidate()
{
    flags |= kDirty;
    list.removeAll();
}

void MEventSelection::collectEvents(std::vector<MEvent*>& out) const
{
    CmIterator* each = newIterator();
    while (each && !each->done())
        if (auto* event = dynamic_cast<MEvent*>(each->next())) out.push_back(event);
    delete each;
}

void MEventSelection::deselectAll()
{
    deselectAllOf(editUnit);
}

void MEventSelection::rebuildList() const
{
    std::vector<MDataNode*> visited;
    rebuildListOf(editUnit, visited);
}

void MEventSelection::recount() const
{
    std::vector<MDataNode*> visited;
    recountOf(editUnit, visited);
}

void MEventSelection::deselectAllOf(MEditUnit* unit)
{
    if (!unit) return;
    // No visited list is needed here: clearing the flags of a shared node twice changes nothing.
    std::vector<MContext*> contexts;
    unit->getContexts(contexts);
    for (MContext* context : contexts)
    {
        MAccessor* accessor = unit->createAccessor(MAccessor::kRead, context);
        if (!accessor) return;
        while (MEvent* event = accessor->next())
            event->setSelected(false);
        accessor->release();
    }
}

void MEventSelection::rebuildListOf(MEditUnit* unit, std::vector<MDataNode*>& visited) const
{
    if (!unit) return;
    std::vector<MContext*> contexts;
    unit->getContexts(contexts);
    for (MContext* context : contexts)
    {
        MDataNode* node = context ? context->getContentNode() : nullptr;
        if (std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
        MAccessor* accessor = unit->createAccessor(MAccessor::kRead, context);
        if (!accessor) continue;
        // Noted only once an accessor exists, so a context that yields none does not hide another
        // context of the same node.
        visited.push_back(node);
        while (MEvent* event = accessor->next())
            if (event->isSelected()) list.append(event);
        accessor->release();
    }
}

bool MEventSelection::recountOf(MEditUnit* unit, std::vector<MDataNode*>& visited) const
{
    if (!unit) return true;
    std::vector<MContext*> contexts;
    unit->getContexts(contexts);
    for (MContext* context : contexts)
    {
        MDataNode* node = context ? context->getContentNode() : nullptr;
        // Two contexts on one node walk the same events; without this test three selected events
        // there would count as six.
        if (std::find(visited.begin(), visited.end(), node) != visited.end()) continue;
        MAccessor* accessor = unit->createAccessor(MAccessor::kRead, context);
        if (!accessor) return false;
        visited.push_back(node);
        while (MEvent* event = accessor->next())
            if (event->isSelected()) ++selectedCount;
        accessor->release();
    }
    return true;
}
