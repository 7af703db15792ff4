#include "base/containers/cmbtree.h"

CM_IMPLEMENT_CLASS(CmBTree, CmContainer, 1);

namespace
{

// The searched object goes before an element it compares below.
bool searchedBefore(CmObject* const& object, CmObject* const& element)
{
    return object->compare(element) < 0;
}

} // namespace

CmBTree::CmBTree(int32 order) : order(order < 3 ? 3 : order) {}

CmBTree::CmBTree(const CmBTree& other) : CmContainer(other), order(other.order)
{
    countField = 0; // the base copied the other's count; `add` counts anew
    copyFrom(other);
}

CmBTree::CmBTree(const CmContainer& other) : CmContainer(other), order(3)
{
    countField = 0;
    copyFrom(other);
}

CmBTree& CmBTree::operator=(const CmBTree& other)
{
    if (&other == this) return *this;
    removeAll();
    order = other.order;
    copyFrom(other);
    return *this;
}

CmBTree::~CmBTree()
{
    removeAll();
}

bool CmBTree::add(CmObject* element)
{
    if (!element) return false;
    CmObject* const value = element;
    if (!CmBTreeDetail::insert(root, order, value, searchedBefore)) return false;
    retainElement(element);
    ++countField;
    return true;
}

bool CmBTree::removeNode(Node* node, int32 index)
{
    CmObject* element = node->elements[index];
    --countField;
    const bool consistent = CmBTreeDetail::removeAt(root, order, node, index);
    // Released once the tree is whole again, so that whatever the release sets
    // off finds a consistent tree.
    releaseElement(element);
    return consistent;
}

bool CmBTree::remove(CmObject* element)
{
    if (!element || !root) return false;
    int32 index;
    Node* node = CmBTreeDetail::locate(
        root, element, searchedBefore, [element](CmObject* stored) { return element->compare(stored) == 0; },
        index);
    return node && removeNode(node, index);
}

bool CmBTree::removeAt(CmIterator* iterator)
{
    CmObject* element = iterator ? iterator->current() : nullptr;
    if (!element || !root) return false;
    int32 index;
    Node* node = CmBTreeDetail::locate(
        root, element, searchedBefore, [element](CmObject* stored) { return stored == element; }, index);
    return node && removeNode(node, index);
}

bool CmBTree::removeAt(int32 index)
{
    CmObject* element = at(index);
    if (!element || !root) return false;
    int32 position;
    Node* node = CmBTreeDetail::locate(
        root, element, searchedBefore, [element](CmObject* stored) { return stored == element; }, position);
    return node && removeNode(node, position);
}

void CmBTree::removeAll()
{
    // Detached first: releases may reach back into the tree.
    Node* old = root;
    root = nullptr;
    countField = 0;
    CmBTreeDetail::freeTree(old, [this](CmObject* element) { releaseElement(element); });
}

CmObject* CmBTree::find(const CmObject* object) const
{
    if (!object || !root) return nullptr;
    CmObject* const searched = const_cast<CmObject*>(object);
    int32 index;
    Node* node = CmBTreeDetail::locate(
        root, searched, searchedBefore, [object](CmObject* stored) { return object->compare(stored) == 0; },
        index);
    return node ? node->elements[index] : nullptr;
}

int32 CmBTree::occurrencesOf(const CmObject* object) const
{
    if (!object || !root) return 0;
    int32 n = 0;
    for (CmBTreeIterator iterator(this); !iterator.done();)
        if (object->compare(iterator.next()) == 0) ++n;
    return n;
}

CmIterator* CmBTree::newIterator() const
{
    return new CmBTreeIterator(this);
}

// ---------------------------------------------------------------------------
// CmBTreeIterator

CmBTreeIterator::CmBTreeIterator(const CmBTree* tree) : tree(tree)
{
    first();
}

CmObject* CmBTreeIterator::next()
{
    if (!node) return nullptr;
    CmObject* element = node->elements[index];
    CmBTreeDetail::successor(node, index);
    return element;
}

CmObject* CmBTreeIterator::previous()
{
    if (!node) return nullptr;
    CmObject* element = node->elements[index];
    CmBTreeDetail::predecessor(node, index);
    return element;
}

void CmBTreeIterator::first()
{
    node = CmBTreeDetail::leftmostLeaf(tree->root);
    index = 0;
}

void CmBTreeIterator::last()
{
    node = CmBTreeDetail::rightmostLeaf(tree->root);
    index = node ? node->count - 1 : 0;
}
