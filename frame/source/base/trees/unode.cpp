/*
 * Keeps a tree of named nodes with reference-held children and plain pointers back to the parent.
 * `addChild` ties both directions together and is also how `restoreAttributes` rebuilds the list.
 * Names are not made unique, so `findChild` answers the first match in list order.
 */
#include "base/trees/unode.h"

#include "base/archive/fattributes.h"
#include "base/containers/cmarray.h"

#include <new>

CM_IMPLEMENT_CLASS(UTree, CmObject, 1);
CM_IMPLEMENT_CLASS(UNode, CmObject, 1);

// Only the pointer is stored: the new node is not in the parent's list until `addChild` is called
// there.
UNode::UNode(const Veltraxon::ConstString& nodeName, UNode* parentNode) : name(nodeName), parent(parentNode)
{
}

// The child list is not copied, so the two nodes do not both release the same children.
UNode::UNode(const UNode& other) : CmObject(other), name(other.name), parent(other.parent) {}

UNode::~UNode()
{
    if (children)
    {
        while (!children->isEmpty())
        {
            int32 last = children->count() - 1;
            auto* child = static_cast<UNode*>(children->at(last));
            // Unlisted before the release, so the list does not keep a pointer to a child that may
            // be gone.
            children->removeAt(last);
            // A child that someone else still holds must not keep pointing at
            // this node once it is gone; one that goes now keeps its link.
            if (child->getRefCount() > 1 && child->parent == this) child->parent = nullptr;
            child->releaseRef();
        }
        delete children;
    }
}

bool UNode::hasSameName(const UNode* other) const
{
    return other && name.compareAt(0, other->name) == 0;
}

int32 UNode::countChildren() const
{
    return children ? children->count() : 0;
}

UNode* UNode::childAt(int32 index) const
{
    return children ? static_cast<UNode*>(children->at(index)) : nullptr;
}

bool UNode::addChild(UNode* child)
{
    if (!child) return false;
    if (!children) children = new (std::nothrow) CmArray(5, 5);
    if (!children) return false;
    // True here means the node was already listed and the caller's reference was not taken over.
    if (children->contains(child)) return true;
    child->parent = this;
    return children->add(child);
}

UNode* UNode::findChild(const Veltraxon::ConstString& childName) const
{
    int32 total = countChildren();
    for (int32 i = 0; i < total; ++i)
    {
        UNode* child = childAt(i);
        if (child->name.compareAt(0, childName) == 0) return child;
    }
    return nullptr;
}

void UNode::collectNodes(CmContainer& list, bool deep, bool includeSelf)
{
    if (includeSelf) list.add(this);
    int32 total = countChildren();
    for (int32 i = 0; i < total; ++i)
    {
        UNode* child = childAt(i);
        // Descendants come before their own parent; the flag is clear because the child is added
        // just below.
        if (deep) child->collectNodes(list, true, false);
        list.add(child);
    }
}

bool UNode::storeAttributes(FAttributes& attributes)
{
    if (name.isWide())
        attributes.setString16("String", name.text16());
    else
        attributes.setString("String", name.text8());
    int32 total = countChildren();
    for (int32 i = 0; i < total; ++i)
        attributes.addListObject("Children", childAt(i), false);
    return true;
}

bool UNode::restoreAttributes(FAttributes& attributes)
{
    while (CmObject* object = attributes.nextListObject("Children", "UNode"))
    {
        // The list's answer carries a reference; the child list takes it over.
        auto* child = static_cast<UNode*>(object);
        // Testing the list first catches a repeated child, whose extra reference `addChild` would
        // leave unclaimed while answering true.
        if ((children && children->contains(child)) || !addChild(child)) child->releaseRef();
    }
    // The result is not checked, so restoring answers true even without a stored name.
    attributes.getString("String", name);
    return true;
}
