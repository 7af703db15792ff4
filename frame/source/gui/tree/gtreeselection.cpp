/*
 * Keeps tree entries in a linked list in the order they were added, and announces each change made
 * through add, remove and removeAll. The list holds entries, while the iterator handed to outside
 * callers translates each element on the way out, asking the informer of the owning viewer. The
 * inherited countField mirrors the length of the list, so each change updates it before
 * announcing, and observers then read the new count.
 */
#include "gui/tree/gtreeselection.h"

#include "gui/tree/gtree.h"
#include "gui/tree/gtreeinformer.h"
#include "gui/tree/gtreeviewer.h"

GTreeSelection::GTreeSelection(CmObject* selectionOwner) : GSelection(selectionOwner)
{
}

GTreeSelection::GTreeSelection(const GTreeSelection& other) : GSelection(other)
{
    // Walks the raw list rather than newIterator, which would yield data objects instead of
    // entries.
    CmIterator* walk = other.entries.newIterator();
    while (CmObject* element = walk->next())
        entries.add(element);
    delete walk;
    countField = entries.count();
}

GTreeSelection::~GTreeSelection()
{
    entries.removeAll();
}

bool GTreeSelection::add(CmObject* object)
{
    if (!object) return false;
    // The duplicate test walks the whole list, so adding n entries with notification on takes time
    // in the order of n squared.
    if (isNotifying() && contains(object)) return false;
    entries.add(object);
    countField = entries.count();
    announce();
    return true;
}

bool GTreeSelection::remove(CmObject* object)
{
    if (!object || !entries.remove(object)) return false;
    countField = entries.count();
    announce();
    return true;
}

bool GTreeSelection::removeAt(CmIterator* iterator)
{
    return iterator && remove(iterator->current());
}

void GTreeSelection::removeAll()
{
    // An empty selection returns here, so clearing twice announces once.
    if (countField < 1) return;
    entries.removeAll();
    countField = 0;
    announce();
}

bool GTreeSelection::contains(const CmObject* object) const
{
    if (!object) return false;
    CmIterator* walk = entries.newIterator();
    bool found = false;
    // Elements are cast without a check, so only GTreeEntry objects may ever be added.
    while (CmObject* element = walk->next())
        if (element == object || static_cast<GTreeEntry*>(element)->getDataObject() == object)
        {
            found = true;
            break;
        }
    delete walk;
    return found;
}

bool GTreeSelection::containsEntry(const GTreeEntry* entry) const
{
    return entry && entries.containsIdentical(entry);
}

GTreeEntry* GTreeSelection::firstEntry() const
{
    return countField > 0 ? static_cast<GTreeEntry*>(entries.at(0)) : nullptr;
}

GTreeEntry* GTreeSelection::lastEntry() const
{
    // With three entries this reads index 2; the count test keeps an empty list from asking for
    // index -1.
    return countField > 0 ? static_cast<GTreeEntry*>(entries.at(countField - 1)) : nullptr;
}

CmIterator* GTreeSelection::newIterator() const
{
    return new GTreeSelectionIterator(*this);
}

// ---------------------------------------------------------------------------

GTreeSelectionIterator::GTreeSelectionIterator(const GTreeSelection& walked)
    : selection(walked), inner(walked.newEntryIterator())
{
    inner->first();
}

GTreeSelectionIterator::~GTreeSelectionIterator()
{
    delete inner;
}

// Null stays null, which ends a caller's loop over next. Otherwise the informer's answer wins,
// then the entry's own data object, then the entry itself when it carries no data. An owner that
// is not a tree viewer skips the informer.
CmObject* GTreeSelectionIterator::map(CmObject* element) const
{
    if (!element) return nullptr;
    auto* entry = static_cast<GTreeEntry*>(element);
    CmObject* data = entry->getDataObject();
    if (!data) return entry;
    CmObject* owner = selection.getOwner();
    if (owner && owner->isA("GTreeViewerBase"))
        if (GTreeInformer* informer = static_cast<GTreeViewerBase*>(owner)->getInformer())
            if (CmObject* mapped = informer->resolveObject(data)) return mapped;
    return data;
}

bool GTreeSelectionIterator::done() const
{
    return inner->done();
}

CmObject* GTreeSelectionIterator::current() const
{
    return map(inner->current());
}

CmObject* GTreeSelectionIterator::next()
{
    return map(inner->next());
}

CmObject* GTreeSelectionIterator::previous()
{
    return map(inner->previous());
}

void GTreeSelectionIterator::first()
{
    inner->first();
}

void GTreeSelectionIterator::last()
{
    inner->last();
}
