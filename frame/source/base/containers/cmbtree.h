#pragma once
// CmBTree, the sorted container of CmObject pointers: a B-tree ordered by the
// elements' `compare`, whose nodes know their parent so that CmBTreeIterator
// walks it in order in both directions without a stack.
//
// The node layout and the insertion, removal and stepping algorithms are those
// of the typed B-tree (cmtbtree.h). Elements are found by the searched
// object's `compare` with the stored element; equal elements may be stored
// several times, a new one behind those equal to it. Reading a persistent form
// adds each element, so a tree is rebuilt sorted whatever order was stored.

#include "base/containers/cmcontainer.h"
#include "base/containers/cmtbtree.h"

class CmBTreeIterator;

class CmBTree : public CmContainer
{
    CM_DECLARE_CLASS(CmBTree, CmContainer)

    using Node = CmBTreeDetail::Node<CmObject*>;

    // An order below 3 becomes 3.
    explicit CmBTree(int32 order = 3);
    // The other's order, mode and elements (clones in mode 1).
    CmBTree(const CmBTree& other);
    // Order 3, then the other's mode and elements.
    explicit CmBTree(const CmContainer& other);
    CmBTree& operator=(const CmBTree& other);
    ~CmBTree() override;

    // Refuses null.
    bool add(CmObject* element) override;
    // Removes the first element comparing equal met along the search path.
    bool remove(CmObject* element) override;
    // Removes the very element the iterator stands on (or that stands at the
    // index), sought along its search path; false when the path misses it.
    bool removeAt(CmIterator* iterator) override;
    bool removeAt(int32 index) override;
    void removeAll() override;
    // The stored element (not the argument) comparing equal, met along the
    // search path; null when none.
    CmObject* find(const CmObject* object) const override;
    bool contains(const CmObject* object) const override { return find(object) != nullptr; }
    // Counted over the whole tree.
    int32 occurrencesOf(const CmObject* object) const override;
    CmIterator* newIterator() const override;

    int32 getOrder() const { return order; }
    // The nodes, for inspection.
    const Node* getRoot() const { return root; }

protected:
    bool removeNode(Node* node, int32 index);

    int32 order;
    Node* root = nullptr;

    friend class CmBTreeIterator;
};

class CmBTreeIterator : public CmIterator
{
public:
    // Stands on the smallest element.
    explicit CmBTreeIterator(const CmBTree* tree);

    bool done() const override { return node == nullptr; }
    CmObject* next() override;
    CmObject* previous() override;
    CmObject* current() const override { return node ? node->elements[index] : nullptr; }
    void first() override;
    void last() override;

private:
    const CmBTree* tree;
    CmBTree::Node* node = nullptr;
    int32 index = 0;
};
