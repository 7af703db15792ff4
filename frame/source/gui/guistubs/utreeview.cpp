#include "gui/guistubs/utreeview.h"

#include "gui/views/ucolumnlist.h"
#include "gui/views/uwindow.h"

UTreeView::UTreeView(const URect& rect, GTree* tree, GTreeInformer* informer)
    : UView(rect), tree(tree), informer(informer), columns(new UColumnList(0))
{
    if (tree && informer && !tree->getInformer()) tree->setInformer(informer);
    if (informer)
    {
        informer->setView(this);
        informer->setupColumns(nullptr, *columns, 0);
    }
}

UTreeView::~UTreeView()
{
    if (tree && informer && tree->getInformer() == informer) tree->setInformer(nullptr);
    if (informer)
    {
        informer->setView(nullptr);
        informer->releaseRef();
    }
    if (tree) tree->releaseRef();
    columns->releaseRef();
}

std::vector<CmObject*> UTreeView::takeRedrawn()
{
    std::vector<CmObject*> objects;
    objects.swap(redrawn);
    return objects;
}

bool UTreeView::isOurs(GTreeEntry* entry) const
{
    return entry && tree && entry->getTree() == tree;
}

const std::vector<GTreeEntry*>& UTreeView::getChildEntries(GTreeEntry* entry)
{
    children.clear();
    GTreeEntry* above = entry ? entry : (tree ? tree->getRootEntry() : nullptr);
    if (!isOurs(above)) return children;
    tree->fillEntry(above);
    for (GTreeEntry* sub = above->firstSubEntry(); sub; sub = sub->nextSibling())
        children.push_back(sub);
    return children;
}

void UTreeView::dropEntries()
{
    if (tree && tree->getRootEntry()) tree->getRootEntry()->removeAllSubEntries();
    children.clear();
    selected = nullptr;
    scrolled = nullptr;
}

void UTreeView::setExpanded(GTreeEntry* entry, bool state)
{
    if (!isOurs(entry)) return;
    if (state)
        for (GTreeEntry* above = entry->getParentEntry(); above; above = above->getParentEntry())
            tree->setOpen(above, true);
    tree->setOpen(entry, state);
}

bool UTreeView::isExpanded(GTreeEntry* entry) const
{
    if (!isOurs(entry)) return false;
    // The root's rows are the top rows: always shown.
    return entry == tree->getRootEntry() || entry->hasFlags(GTreeEntry::kOpen);
}

void UTreeView::expandBelow(GTreeEntry* entry)
{
    if (informer && entry != tree->getRootEntry() &&
        !informer->isFolder(entry->getDataObject(), entry->getParentEntry()))
        return;
    tree->setOpen(entry, true);
    for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
        expandBelow(sub);
}

void UTreeView::expandAll()
{
    if (tree && tree->getRootEntry()) expandBelow(tree->getRootEntry());
}

void UTreeView::collapseBelow(GTreeEntry* entry, int32 level, int32 levels)
{
    for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
    {
        if (level >= levels) tree->setOpen(sub, false);
        collapseBelow(sub, level + 1, levels);
    }
}

void UTreeView::collapse(int32 levels)
{
    if (tree && tree->getRootEntry()) collapseBelow(tree->getRootEntry(), 0, levels);
}

void UTreeView::collectVisible(GTreeEntry* entry, std::vector<GTreeEntry*>& out)
{
    tree->fillEntry(entry);
    for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
    {
        out.push_back(sub);
        if (sub->hasFlags(GTreeEntry::kOpen)) collectVisible(sub, out);
    }
}

std::vector<GTreeEntry*> UTreeView::getVisibleEntries()
{
    std::vector<GTreeEntry*> out;
    if (tree && tree->getRootEntry()) collectVisible(tree->getRootEntry(), out);
    return out;
}

GTreeEntry* UTreeView::findBelow(GTreeEntry* entry, GTreeFilter& filter)
{
    tree->fillEntry(entry);
    for (GTreeEntry* sub = entry->firstSubEntry(); sub; sub = sub->nextSibling())
    {
        if (filter.accept(sub)) return sub;
        if (GTreeEntry* found = findBelow(sub, filter)) return found;
    }
    return nullptr;
}

GTreeEntry* UTreeView::findEntry(GTreeFilter& filter)
{
    return tree && tree->getRootEntry() ? findBelow(tree->getRootEntry(), filter) : nullptr;
}

void UTreeView::selectEntry(GTreeEntry* entry, bool tellInformer)
{
    if (entry && !isOurs(entry)) return;
    selected = entry;
    if (informer && tellInformer) informer->selectionChanged(nullptr);
}

void UTreeView::scrollToEntry(GTreeEntry* entry)
{
    if (!isOurs(entry)) return;
    if (GTreeEntry* parent = entry->getParentEntry()) setExpanded(parent, true);
    scrolled = entry;
}

bool UTreeView::activateSelection(int32 options)
{
    return selected && informer && informer->activateEntry(selected, options);
}
