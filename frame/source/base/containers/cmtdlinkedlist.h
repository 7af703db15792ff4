#pragma once
// CmTDLinkedList, a doubly linked list of values, and CmTDictionary, the
// insertion-ordered dictionary on it. The count field is the element count.

#include "base/containers/cmtcontainer.h"

template <class T>
class CmTDLinkedListIterator;

template <class T>
class CmTDLinkedList : public CmTContainer<T>
{
public:
    struct Node
    {
        Node* next;
        T value;
        Node* previous;
    };

    CmTDLinkedList() = default;
    CmTDLinkedList(const CmTDLinkedList& other);
    CmTDLinkedList& operator=(const CmTDLinkedList& other);
    ~CmTDLinkedList() override { clear(); }

    CmTContainer<T>* newEmpty() const override { return new CmTDLinkedList<T>; }
    // Appends at the tail.
    bool add(const T& value) override;
    bool remove(const T& value) override;
    // Removes the first element equal to the iterator's current value.
    bool removeAt(CmTIterator<T>* iterator) override;
    bool removeAt(int32 index) override;
    void removeAll() override { clear(); }
    T* at(int32 index) const override;
    T* find(const T& value) const override;
    int32 occurrencesOf(const T& value) const override;
    CmTIterator<T>* newIterator() const override { return new CmTDLinkedListIterator<T>(this); }

    // Links the value in front of the head.
    bool addFirst(const T& value);
    // Unlinks the head and answers its value (the default value when empty).
    T removeFirst();

    Node* getHead() const { return head; }
    Node* getTail() const { return tail; }

protected:
    void unlink(Node* node);
    void clear();

    Node* head = nullptr;
    Node* tail = nullptr;

    friend class CmTDLinkedListIterator<T>;
};

template <class T>
class CmTDLinkedListIterator : public CmTIterator<T>
{
public:
    explicit CmTDLinkedListIterator(const CmTDLinkedList<T>* list) : list(list), node(list->head) {}

    bool done() const override { return node == nullptr; }
    T* next() override
    {
        if (!node) return list->getDefault();
        T* value = &node->value;
        node = node->next;
        return value;
    }
    T* previous() override
    {
        if (!node) return list->getDefault();
        T* value = &node->value;
        node = node->previous;
        return value;
    }
    T* current() const override { return node ? &node->value : list->getDefault(); }
    void first() override { node = list->head; }
    void last() override { node = list->tail; }

private:
    const CmTDLinkedList<T>* list;
    typename CmTDLinkedList<T>::Node* node;
};

template <class T>
CmTDLinkedList<T>::CmTDLinkedList(const CmTDLinkedList& other) : CmTContainer<T>(other)
{
    for (Node* n = other.head; n; n = n->next)
        if (!CmTDLinkedList<T>::add(n->value)) break;
}

template <class T>
CmTDLinkedList<T>& CmTDLinkedList<T>::operator=(const CmTDLinkedList& other)
{
    if (&other == this) return *this;
    clear();
    for (Node* n = other.head; n; n = n->next)
        if (!CmTDLinkedList<T>::add(n->value)) break;
    return *this;
}

template <class T>
void CmTDLinkedList<T>::clear()
{
    while (head)
    {
        Node* next = head->next;
        delete head;
        head = next;
    }
    tail = nullptr;
    this->countField = 0;
}

template <class T>
bool CmTDLinkedList<T>::add(const T& value)
{
    Node* node = new (std::nothrow) Node{nullptr, value, tail};
    if (!node) return false;
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
    ++this->countField;
    return true;
}

template <class T>
bool CmTDLinkedList<T>::addFirst(const T& value)
{
    Node* node = new (std::nothrow) Node{head, value, nullptr};
    if (!node) return false;
    if (head)
        head->previous = node;
    else
        tail = node;
    head = node;
    ++this->countField;
    return true;
}

template <class T>
void CmTDLinkedList<T>::unlink(Node* node)
{
    if (node->previous)
        node->previous->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        tail = node->previous;
    delete node;
    --this->countField;
}

template <class T>
bool CmTDLinkedList<T>::removeAt(int32 index)
{
    if (index < 0 || index >= this->countField) return false;
    Node* node;
    if (index == this->countField - 1)
        node = tail;
    else
    {
        node = head;
        for (int32 i = 0; i < index; ++i)
            node = node->next;
    }
    unlink(node);
    return true;
}

template <class T>
bool CmTDLinkedList<T>::remove(const T& value)
{
    for (Node* n = head; n; n = n->next)
        if (n->value == value)
        {
            unlink(n);
            return true;
        }
    return false;
}

template <class T>
bool CmTDLinkedList<T>::removeAt(CmTIterator<T>* iterator)
{
    if (!iterator || iterator->done()) return false;
    return remove(*iterator->current());
}

template <class T>
T CmTDLinkedList<T>::removeFirst()
{
    if (!head) return *this->defaultElement;
    T value = head->value;
    unlink(head);
    return value;
}

template <class T>
T* CmTDLinkedList<T>::at(int32 index) const
{
    if (index < 0 || index >= this->countField) return this->defaultElement;
    Node* n = head;
    for (int32 i = 0; i < index; ++i)
        n = n->next;
    return &n->value;
}

template <class T>
T* CmTDLinkedList<T>::find(const T& value) const
{
    for (Node* n = head; n; n = n->next)
        if (n->value == value) return &n->value;
    return this->defaultElement;
}

template <class T>
int32 CmTDLinkedList<T>::occurrencesOf(const T& value) const
{
    int32 count = 0;
    for (Node* n = head; n; n = n->next)
        if (n->value == value) ++count;
    return count;
}

// A dictionary in order of addition. A key is stored once: `put` never
// replaces the value of a present key.
template <class K, class V>
class CmTDictionary : public CmTDLinkedList<CmTAssociation<K, V>>
{
public:
    using Association = CmTAssociation<K, V>;

    CmTContainer<Association>* newEmpty() const override { return new CmTDictionary<K, V>; }

    // Appends (key, value); false, changing nothing, when the key is present.
    bool put(const K& key, const V& value);
    // The value stored for the key, else the default association's value.
    V* get(const K& key) const;
};

template <class K, class V>
bool CmTDictionary<K, V>::put(const K& key, const V& value)
{
    const Association association(key, value);
    if (this->contains(association)) return false;
    return this->add(association);
}

template <class K, class V>
V* CmTDictionary<K, V>::get(const K& key) const
{
    return &this->find(Association(key, V()))->value;
}
