#include "gui/guistubs/gtree.h"

#include "base/containers/cmarray.h"
#include "gui/views/ucolumnlist.h"

#include <algorithm>
#include <memory>

GTree::GTree(const char16* titleText, CmObject* rootObject, int32 flags)
    : title(titleText ? titleText : u""), flags(flags), root(new GTreeEntry(rootObject, nullptr))
{
}

GTree::GTree(const GTree& other)
    : CmObject(other), title(other.title), flags(other.flags),
      root(new GTreeEntry(other.root->getObject(), nullptr))
{
}

GTree::~GTree()
{
    root->releaseRef();
}

void GTreeInformer::redraw(CmObject* object)
{
    if (view) view->redrawObject(object);
}

void GTreeInformer::redrawAll()
{
    if (view) view->invalidate();
}

GTreeEntry* GTreeInformer::getSelectedEntry() const
{
    return view ? view->getSelectedEntry() : nullptr;
}

CmObject* GTreeInformer::findAncestorObject(GTreeEntry* entry, const char* className)
{
    for (; entry; entry = entry->getParentEntry())
        if (CmObject* object = entry->getObject(); object && object->isA(className)) return object;
    return nullptr;
}

// One entry as the view built it: the entry, a reference to its object (the
// root's object belongs to the tree), the entries below once built, and
// whether the folder is open.
struct UTreeView::Item
{
    GTreeEntry* entry = nullptr;
    bool ownsEntry = true;
    bool built = false;
    bool expanded = false;
    std::vector<std::unique_ptr<Item>> children;
    std::vector<GTreeEntry*> childEntries;

    Item() = default;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
    ~Item()
    {
        children.clear();
        if (!ownsEntry || !entry) return;
        if (CmObject* object = entry->getObject()) object->releaseRef();
        entry->releaseRef();
    }
};

UTreeView::UTreeView(const URect& rect, GTree* tree, GTreeInformer* informer)
    : UView(rect), tree(tree), informer(informer), columns(new UColumnList(0))
{
    if (informer)
    {
        informer->setView(this);
        informer->createColumns(*columns, 0);
    }
}

UTreeView::~UTreeView()
{
    delete root;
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

UTreeView::Item* UTreeView::findItem(Item* item, GTreeEntry* entry)
{
    if (!item) return nullptr;
    if (item->entry == entry) return item;
    for (auto& child : item->children)
        if (Item* found = findItem(child.get(), entry)) return found;
    return nullptr;
}

UTreeView::Item* UTreeView::itemOf(GTreeEntry* entry) const
{
    return entry ? findItem(root, entry) : nullptr;
}

void UTreeView::build(Item* item)
{
    if (item->built) return;
    item->built = true;
    if (!informer) return;
    CmArray objects(0, 10);
    objects.ownership = 1;
    informer->getChildren(item->entry->getObject(), objects);
    for (int32 i = 0; i < objects.count(); ++i)
    {
        CmObject* object = objects.at(i);
        object->retain();
        auto child = std::make_unique<Item>();
        child->entry = new GTreeEntry(object, item->entry);
        item->childEntries.push_back(child->entry);
        item->children.push_back(std::move(child));
    }
}

const std::vector<GTreeEntry*>& UTreeView::getChildEntries(GTreeEntry* entry)
{
    static const std::vector<GTreeEntry*> none;
    if (!tree) return none;
    if (!root)
    {
        root = new Item;
        root->entry = tree->getRootEntry();
        root->ownsEntry = false;
        root->expanded = true;
    }
    Item* item = itemOf(entry ? entry : root->entry);
    if (!item) return none;
    build(item);
    return item->childEntries;
}

void UTreeView::dropEntries()
{
    delete root;
    root = nullptr;
    selected = nullptr;
    scrolled = nullptr;
}

void UTreeView::setExpanded(GTreeEntry* entry, bool state)
{
    Item* item = itemOf(entry);
    if (!item) return;
    item->expanded = state;
    if (state)
        for (GTreeEntry* above = entry->getParentEntry(); above; above = above->getParentEntry())
            if (Item* parent = itemOf(above)) parent->expanded = true;
}

bool UTreeView::isExpanded(GTreeEntry* entry) const
{
    Item* item = itemOf(entry);
    return item && item->expanded;
}

void UTreeView::expandAll(Item* item)
{
    if (informer && item != root && !informer->isFolder(item->entry->getObject())) return;
    item->expanded = true;
    build(item);
    for (auto& child : item->children)
        expandAll(child.get());
}

void UTreeView::expandAll()
{
    getChildEntries(nullptr);
    if (root) expandAll(root);
}

void UTreeView::collapse(Item* item, int32 level, int32 levels)
{
    if (item != root) item->expanded = level < levels && item->expanded;
    for (auto& child : item->children)
        collapse(child.get(), item == root ? 0 : level + 1, levels);
}

void UTreeView::collapse(int32 levels)
{
    if (root) collapse(root, 0, levels);
}

void UTreeView::collectVisible(Item* item, std::vector<GTreeEntry*>& out)
{
    build(item);
    for (auto& child : item->children)
    {
        out.push_back(child->entry);
        if (child->expanded) collectVisible(child.get(), out);
    }
}

std::vector<GTreeEntry*> UTreeView::getVisibleEntries()
{
    std::vector<GTreeEntry*> out;
    getChildEntries(nullptr);
    if (root) collectVisible(root, out);
    return out;
}

GTreeEntry* UTreeView::findEntry(Item* item, GTreeFilter& filter)
{
    build(item);
    for (auto& child : item->children)
    {
        if (filter.accept(child->entry)) return child->entry;
        if (GTreeEntry* found = findEntry(child.get(), filter)) return found;
    }
    return nullptr;
}

GTreeEntry* UTreeView::findEntry(GTreeFilter& filter)
{
    getChildEntries(nullptr);
    return root ? findEntry(root, filter) : nullptr;
}

void UTreeView::selectEntry(GTreeEntry* entry, bool tellInformer)
{
    if (entry && !itemOf(entry)) return;
    selected = entry;
    if (informer && tellInformer) informer->selectionChanged();
}

void UTreeView::scrollToEntry(GTreeEntry* entry)
{
    if (!itemOf(entry)) return;
    if (GTreeEntry* parent = entry->getParentEntry()) setExpanded(parent, true);
    scrolled = entry;
}

bool UTreeView::activateSelection(int32 options)
{
    return selected && informer && informer->activateEntry(selected, options);
}
