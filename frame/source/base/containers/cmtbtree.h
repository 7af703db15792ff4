#pragma once
// CmTBTree, the B-tree of values, and the node algorithms it shares with the
// object B-tree (CmBTree).
//
// A tree of order m keeps at most m - 1 elements and m children per node and at
// least (m - 1) / 2 elements in every node but the root; all leaves lie at the
// same depth. A node has one spare element slot so that an insertion may
// overfill it before it splits at its median. Equal elements may be stored
// several times; a new one goes behind those equal to it. Removal takes an
// inner element's in-order successor from a leaf and repairs an underfull node
// by borrowing from its right sibling (the left one only for a last child) or
// by merging with it. Each node knows its parent, so iterators walk the tree in
// both directions without a stack.
//
// The algorithms are written once over an element type and a search rule:
// `Less(value, element)` tells that a searched value goes before the element,
// and insertion puts a value behind every element it does not go before.

#include "base/containers/cmtcontainer.h"

namespace CmBTreeDetail
{

template <class T>
struct Node
{
    int32 count;
    Node* parent;
    T* elements;     // order slots, the first `count` in use
    Node** children; // order + 1 slots; all null in a leaf

    bool isLeaf() const { return children[0] == nullptr; }
};

template <class T>
Node<T>* newNode(int32 order, Node<T>* parent)
{
    auto* node = new (std::nothrow) Node<T>{0, parent, nullptr, nullptr};
    if (!node) return nullptr;
    node->elements = new (std::nothrow) T[static_cast<std::size_t>(order)]();
    node->children = new (std::nothrow) Node<T>*[static_cast<std::size_t>(order) + 1]();
    if (!node->elements || !node->children)
    {
        delete[] node->elements;
        delete[] node->children;
        delete node;
        return nullptr;
    }
    return node;
}

template <class T>
void freeNode(Node<T>* node)
{
    delete[] node->elements;
    delete[] node->children;
    delete node;
}

// Frees a subtree, children first; `visit` sees every element before its node
// goes.
template <class T, class Visit>
void freeTree(Node<T>* node, Visit visit)
{
    if (!node) return;
    for (int32 i = 0; i <= node->count; ++i)
        freeTree(node->children[i], visit);
    for (int32 i = 0; i < node->count; ++i)
        visit(node->elements[i]);
    freeNode(node);
}

template <class T>
int32 childIndex(const Node<T>* parent, const Node<T>* child)
{
    for (int32 j = 0; j <= parent->count; ++j)
        if (parent->children[j] == child) return j;
    return -1;
}

// The number of elements the value does not go before: where it is inserted,
// and which child a search descends into.
template <class T, class Less>
int32 insertPosition(const Node<T>* node, const T& value, Less less)
{
    if (node->count == 0 || less(value, node->elements[0])) return 0;
    if (!less(value, node->elements[node->count - 1])) return node->count;
    for (int32 i = node->count - 1; i >= 0; --i)
        if (!less(value, node->elements[i])) return i + 1;
    return 0;
}

// The search path: in each node the first element `match` accepts, else down
// into the child at the value's insertion position. Null when no node on the
// path holds one.
template <class T, class Less, class Match>
Node<T>* locate(Node<T>* root, const T& value, Less less, Match match, int32& index)
{
    for (Node<T>* node = root; node;)
    {
        for (int32 i = 0; i < node->count; ++i)
            if (match(node->elements[i]))
            {
                index = i;
                return node;
            }
        node = node->children[insertPosition(node, value, less)];
    }
    index = -1;
    return nullptr;
}

template <class T>
Node<T>* leftmostLeaf(Node<T>* node)
{
    while (node && node->children[0])
        node = node->children[0];
    return node;
}

template <class T>
Node<T>* rightmostLeaf(Node<T>* node)
{
    while (node && node->children[node->count])
        node = node->children[node->count];
    return node;
}

// Moves (node, index) to the in-order successor; node becomes null past the end.
template <class T>
void successor(Node<T>*& node, int32& index)
{
    if (Node<T>* right = node->children[index + 1])
    {
        node = leftmostLeaf(right);
        index = 0;
        return;
    }
    if (index < node->count - 1)
    {
        ++index;
        return;
    }
    for (Node<T>* child = node; Node<T>* parent = child->parent; child = parent)
    {
        const int32 j = parent->count > 0 ? childIndex(parent, child) : -1;
        if (j < 0) break;
        if (j < parent->count)
        {
            node = parent;
            index = j;
            return;
        }
    }
    node = nullptr;
    index = 0;
}

// Moves (node, index) to the in-order predecessor; node becomes null before
// the start.
template <class T>
void predecessor(Node<T>*& node, int32& index)
{
    if (Node<T>* left = node->children[index])
    {
        node = rightmostLeaf(left);
        index = node->count - 1;
        return;
    }
    if (index > 0)
    {
        --index;
        return;
    }
    for (Node<T>* child = node; Node<T>* parent = child->parent; child = parent)
    {
        const int32 j = parent->count > 0 ? childIndex(parent, child) : -1;
        if (j < 0) break;
        if (j > 0)
        {
            node = parent;
            index = j - 1;
            return;
        }
    }
    node = nullptr;
    index = 0;
}

// Puts (value, right) at position p of the node: element p = value, child
// p + 1 = right; later elements and children move up one slot.
template <class T>
void insertAt(Node<T>* node, int32 p, const T& value, Node<T>* right)
{
    for (int32 i = node->count; i > p; --i)
    {
        node->elements[i] = node->elements[i - 1];
        node->children[i + 1] = node->children[i];
    }
    node->elements[p] = value;
    node->children[p + 1] = right;
    if (right) right->parent = node;
    ++node->count;
}

// Inserts `value`, which must not be an element of the tree (shifting could
// overwrite it). False, with the tree unchanged, when a node cannot be had.
template <class T, class Less>
bool insert(Node<T>*& root, int32 order, const T& value, Less less)
{
    if (!root)
    {
        root = newNode<T>(order, nullptr);
        if (!root) return false;
        root->elements[0] = value;
        root->count = 1;
        return true;
    }
    Node<T>* node = root;
    while (Node<T>* child = node->children[insertPosition(node, value, less)])
        node = child;

    // Every full node from the leaf upwards will split, and a full root needs
    // a new root too: get all nodes first so that a failure changes nothing.
    constexpr int32 kMaxSpare = 64; // far beyond the height of any tree
    Node<T>* spare[kMaxSpare];
    int32 needed = 0;
    const Node<T>* full = node;
    while (full && full->count >= order - 1)
    {
        ++needed;
        full = full->parent;
    }
    if (!full) ++needed;
    if (needed > kMaxSpare) return false;
    for (int32 k = 0; k < needed; ++k)
        if (!(spare[k] = newNode<T>(order, nullptr)))
        {
            while (k > 0)
                freeNode(spare[--k]);
            return false;
        }

    insertAt(node, insertPosition(node, value, less), value, static_cast<Node<T>*>(nullptr));
    int32 used = 0;
    while (node->count > order - 1)
    {
        // Split at the median c / 2: the elements and children right of it
        // move to a new right sibling, the median moves up.
        const int32 c = node->count;
        const int32 m = c / 2;
        Node<T>* sibling = spare[used++];
        for (int32 i = m + 1; i < c; ++i)
        {
            sibling->elements[i - m - 1] = node->elements[i];
            node->elements[i] = T();
        }
        for (int32 i = m + 1; i <= c; ++i)
        {
            Node<T>* moved = node->children[i];
            sibling->children[i - m - 1] = moved;
            if (moved) moved->parent = sibling;
            node->children[i] = nullptr;
        }
        sibling->count = c - m - 1;
        const T median = node->elements[m];
        node->elements[m] = T();
        node->count = m;

        Node<T>* parent = node->parent;
        if (!parent)
        {
            Node<T>* top = spare[used++];
            top->elements[0] = median;
            top->children[0] = node;
            top->children[1] = sibling;
            top->count = 1;
            node->parent = top;
            sibling->parent = top;
            root = top;
            break;
        }
        // Directly behind the split node in its parent.
        insertAt(parent, childIndex(parent, node), median, sibling);
        node = parent;
    }
    while (used < needed) // only for parent links that lie
        freeNode(spare[used++]);
    return true;
}

// Removes element `index` of `node`. The element is gone when this answers;
// false only for a tree whose parent links are inconsistent.
template <class T>
bool removeAt(Node<T>*& root, int32 order, Node<T>* node, int32 index)
{
    // An inner element is replaced by its in-order successor, which leaves
    // its leaf instead.
    if (!node->isLeaf())
    {
        Node<T>* leaf = leftmostLeaf(node->children[index + 1]);
        node->elements[index] = leaf->elements[0];
        node = leaf;
        index = 0;
    }
    for (int32 i = index + 1; i < node->count; ++i)
        node->elements[i - 1] = node->elements[i];
    node->elements[node->count - 1] = T();
    --node->count;

    const int32 minimum = (order - 1) / 2;
    Node<T>* x = node;
    while (x->parent && x->count < minimum)
    {
        Node<T>* p = x->parent;
        const int32 j = p->count > 0 ? childIndex(p, x) : -1;
        if (j < 0) return false;
        if (j < p->count)
        {
            Node<T>* r = p->children[j + 1];
            if (r->count > minimum)
            {
                // Borrow the right sibling's first element through the parent.
                x->elements[x->count] = p->elements[j];
                Node<T>* moved = r->children[0];
                x->children[x->count + 1] = moved;
                if (moved) moved->parent = x;
                ++x->count;
                p->elements[j] = r->elements[0];
                for (int32 i = 1; i < r->count; ++i)
                    r->elements[i - 1] = r->elements[i];
                for (int32 i = 1; i <= r->count; ++i)
                    r->children[i - 1] = r->children[i];
                r->elements[r->count - 1] = T();
                r->children[r->count] = nullptr;
                --r->count;
                return true;
            }
            // Merge the separator and the right sibling into x.
            insertAt(x, x->count, p->elements[j], r->children[0]);
            for (int32 i = 0; i < r->count; ++i)
                insertAt(x, x->count, r->elements[i], r->children[i + 1]);
            freeNode(r);
            for (int32 i = j + 1; i < p->count; ++i)
            {
                p->elements[i - 1] = p->elements[i];
                p->children[i] = p->children[i + 1];
            }
            p->elements[p->count - 1] = T();
            p->children[p->count] = nullptr;
            --p->count;
        }
        else
        {
            Node<T>* s = p->children[j - 1];
            if (s->count > minimum)
            {
                // Borrow the left sibling's last element through the parent.
                for (int32 i = x->count; i > 0; --i)
                    x->elements[i] = x->elements[i - 1];
                for (int32 i = x->count + 1; i > 0; --i)
                    x->children[i] = x->children[i - 1];
                x->elements[0] = p->elements[j - 1];
                Node<T>* moved = s->children[s->count];
                x->children[0] = moved;
                if (moved) moved->parent = x;
                ++x->count;
                p->elements[j - 1] = s->elements[s->count - 1];
                s->elements[s->count - 1] = T();
                s->children[s->count] = nullptr;
                --s->count;
                return true;
            }
            // Merge the separator and x into the left sibling.
            insertAt(s, s->count, p->elements[j - 1], x->children[0]);
            for (int32 i = 0; i < x->count; ++i)
                insertAt(s, s->count, x->elements[i], x->children[i + 1]);
            freeNode(x);
            p->elements[j - 1] = T();
            p->children[j] = nullptr;
            --p->count;
        }
        x = p;
    }
    // A root left without elements gives way to its only child.
    if (!x->parent && x->count == 0)
    {
        root = x->children[0];
        if (root) root->parent = nullptr;
        freeNode(x);
    }
    return true;
}

} // namespace CmBTreeDetail

template <class T>
class CmTBTreeIterator;

template <class T>
class CmTBTree : public CmTContainer<T>
{
public:
    using Node = CmBTreeDetail::Node<T>;

    // An order below 3 becomes 3.
    explicit CmTBTree(int32 order = 3) : order(order < 3 ? 3 : order) {}
    CmTBTree(const CmTBTree& other);
    // Takes the other's order.
    CmTBTree& operator=(const CmTBTree& other);
    ~CmTBTree() override { removeAll(); }

    CmTContainer<T>* newEmpty() const override { return new CmTBTree<T>(3); }
    bool add(const T& value) override;
    // Removes the first equal element met along the value's search path.
    bool remove(const T& value) override;
    // Removes the very element the iterator stands on, sought along its
    // search path; false when the path does not pass it.
    bool removeAt(CmTIterator<T>* iterator) override;
    // The element at that position of the ascending order, as above.
    bool removeAt(int32 index) override;
    void removeAll() override;
    // The first equal element met along the value's search path.
    T* find(const T& value) const override;
    int32 occurrencesOf(const T& value) const override;
    CmTIterator<T>* newIterator() const override { return new CmTBTreeIterator<T>(this); }

    int32 getOrder() const { return order; }
    // The nodes, for inspection.
    const Node* getRoot() const { return root; }

protected:
    // Searched values go before greater elements.
    static bool less(const T& value, const T& element) { return element > value; }
    bool removeIdentical(const T* element);

    int32 order;
    Node* root = nullptr;

    friend class CmTBTreeIterator<T>;
};

template <class T>
class CmTBTreeIterator : public CmTIterator<T>
{
public:
    explicit CmTBTreeIterator(const CmTBTree<T>* tree) : tree(tree) { first(); }

    bool done() const override { return node == nullptr; }
    T* next() override
    {
        if (!node) return tree->getDefault();
        T* value = node->elements + index;
        CmBTreeDetail::successor(node, index);
        return value;
    }
    T* previous() override
    {
        if (!node) return tree->getDefault();
        T* value = node->elements + index;
        CmBTreeDetail::predecessor(node, index);
        return value;
    }
    T* current() const override { return node ? node->elements + index : tree->getDefault(); }
    void first() override
    {
        node = CmBTreeDetail::leftmostLeaf(tree->root);
        index = 0;
    }
    void last() override
    {
        node = CmBTreeDetail::rightmostLeaf(tree->root);
        index = node ? node->count - 1 : 0;
    }

private:
    const CmTBTree<T>* tree;
    typename CmTBTree<T>::Node* node = nullptr;
    int32 index = 0;
};

template <class T>
CmTBTree<T>::CmTBTree(const CmTBTree& other) : CmTContainer<T>(other), order(other.order)
{
    CmTBTreeIterator<T> iterator(&other);
    while (!iterator.done())
        if (!add(*iterator.next())) break;
}

template <class T>
CmTBTree<T>& CmTBTree<T>::operator=(const CmTBTree& other)
{
    if (&other == this) return *this;
    removeAll();
    order = other.order;
    CmTBTreeIterator<T> iterator(&other);
    while (!iterator.done())
        if (!add(*iterator.next())) break;
    return *this;
}

template <class T>
bool CmTBTree<T>::add(const T& value)
{
    const T copy(value); // the value may be an element that insertion shifts
    if (!CmBTreeDetail::insert(root, order, copy, &CmTBTree<T>::less)) return false;
    ++this->countField;
    return true;
}

template <class T>
bool CmTBTree<T>::remove(const T& value)
{
    int32 index;
    Node* node = CmBTreeDetail::locate(
        root, value, &CmTBTree<T>::less, [&value](const T& element) { return element == value; }, index);
    if (!node) return false;
    --this->countField;
    return CmBTreeDetail::removeAt(root, order, node, index);
}

template <class T>
bool CmTBTree<T>::removeIdentical(const T* element)
{
    if (!root || element == this->defaultElement) return false;
    int32 index;
    Node* node = CmBTreeDetail::locate(
        root, *element, &CmTBTree<T>::less, [element](const T& stored) { return &stored == element; }, index);
    if (!node) return false;
    --this->countField;
    return CmBTreeDetail::removeAt(root, order, node, index);
}

template <class T>
bool CmTBTree<T>::removeAt(CmTIterator<T>* iterator)
{
    if (!iterator || iterator->done()) return false;
    return removeIdentical(iterator->current());
}

template <class T>
bool CmTBTree<T>::removeAt(int32 index)
{
    if (index < 0 || index >= this->countField) return false;
    return removeIdentical(this->at(index));
}

template <class T>
void CmTBTree<T>::removeAll()
{
    CmBTreeDetail::freeTree(root, [](T&) {});
    root = nullptr;
    this->countField = 0;
}

template <class T>
T* CmTBTree<T>::find(const T& value) const
{
    int32 index;
    Node* node = CmBTreeDetail::locate(
        root, value, &CmTBTree<T>::less, [&value](const T& element) { return element == value; }, index);
    return node ? node->elements + index : this->defaultElement;
}

template <class T>
int32 CmTBTree<T>::occurrencesOf(const T& value) const
{
    int32 n = 0;
    CmTBTreeIterator<T> iterator(this);
    while (!iterator.done())
        if (*iterator.next() == value) ++n;
    return n;
}
