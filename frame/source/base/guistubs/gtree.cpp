/*
 * Ties a tree and its informer to a view that records redraw requests instead of drawing.
 */
#include "base/guistubs/gtree.h"

#include "base/guistubs/ucolumnlist.h"

GTree::GTree(const char16* titleText, CmObject* rootObject, int32 flags)
    : title(titleText ? titleText : u""), flags(flags), root(new GTreeEntry(rootObject, nullptr))
{
}

// The copy gets its own root entry for the same root object.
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

UTreeView::UTreeView(const URect& rect, GTree* tree, GTreeInformer* informer)
    : UView(rect), tree(tree), informer(informer), columns(new UColumnList(0))
{
    if (informer)
    {
        // The view is set first, so the informer can already reach it while creating columns.
        informer->setView(this);
        informer->createColumns(*columns, 0);
    }
}

UTreeView::~UTreeView()
{
    if (informer)
    {
        // Others may still hold the informer, so its pointer to this view is cleared before the
        // release.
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
