/*
 * Edits a list of selected objects and passes word of each edit on to the owner. The list's edits
 * change the linked list, keep countField in step with it and end in announce, which queues a
 * deferred change only while the notify flag is set. didChange then forwards the change to the
 * owner, if there is one.
 */
#include "gui/editing/gselection.h"

#include "base/notify/fdependencies.h"

CM_IMPLEMENT_ABSTRACT_CLASS(GSelection, CmContainer, 1);
CM_IMPLEMENT_CLASS(GSelectionList, GSelection, 1);

GSelection::GSelection(CmObject* selectionOwner) : owner(selectionOwner)
{
    ownership = 0;
}

GSelection::GSelection(const GSelection& other) : CmContainer(other), owner(other.owner), flags(other.flags)
{
}

GSelection::~GSelection()
{
    // A deferred announcement must not reach a selection that is gone.
    if (FDependencies* dependencies = FDependencies::instance()) dependencies->cancelDeferred(this);
}

void GSelection::setNotify(bool on)
{
    if (on == isNotifying()) return;
    if (!on)
    {
        flags &= ~kNotify;
        return;
    }
    // The flag goes on before the change goes out, so a listener that asks isNotifying gets true.
    // Edits made while it was off queued nothing; this one change stands for them.
    flags |= kNotify;
    changed(1);
}

void GSelection::didChange(int32)
{
    if (owner) owner->update(this, 1);
}

bool GSelection::removeAt(int32)
{
    return false;
}

void GSelection::announce()
{
    if (isNotifying()) deferChanged(1);
}

// ---------------------------------------------------------------------------

GSelectionList::GSelectionList(CmObject* selectionOwner) : GSelection(selectionOwner) {}

GSelectionList::GSelectionList(const GSelectionList& other) : GSelection(other)
{
    // Objects go straight into items rather than through add, so copying announces nothing, and
    // the count is built up again from zero.
    countField = 0;
    CmDLinkedListIterator each(&other.items);
    while (CmObject* object = each.next())
        if (items.add(object)) countField++;
}

bool GSelectionList::add(CmObject* object)
{
    if (!object || contains(object)) return false;
    const bool added = items.add(object);
    if (added) countField++;
    announce();
    return added;
}

bool GSelectionList::remove(CmObject* object)
{
    const bool removed = object && items.unlink(object);
    if (removed) countField--;
    announce();
    return removed;
}

bool GSelectionList::removeAt(CmIterator* iterator)
{
    // A null iterator, or one without a current object, gives false and no notice.
    CmObject* object = iterator ? iterator->current() : nullptr;
    return object ? remove(object) : false;
}

void GSelectionList::removeAll()
{
    items.removeAll();
    countField = 0;
    announce();
}

bool GSelectionList::contains(const CmObject* object) const
{
    if (!object) return false;
    CmDLinkedListIterator each(&items);
    while (CmObject* element = each.next())
        if (element == object) return true;
    return false;
}
