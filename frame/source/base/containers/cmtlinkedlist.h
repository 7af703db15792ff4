#pragma once
// CmTLinkedList, a singly linked list of values, with the stack (whose head is
// its top) and the queue built on it. The count field is the element count.

#include "base/containers/cmtcontainer.h"

template <class T>
class CmTLinkedListIterator;

template <class T>
class CmTLinkedList : public CmTContainer<T>
{
public:
    struct Node
    {
        Node* next;
        T value;
    };

    CmTLinkedList() = default;
    CmTLinkedList(const CmTLinkedList& other);
    CmTLinkedList& operator=(const CmTLinkedList& other);
    ~CmTLinkedList() override { clear(); }

    CmTContainer<T>* newEmpty() const override { return new CmTLinkedList<T>; }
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
    CmTIterator<T>* newIterator() const override { return new CmTLinkedListIterator<T>(this); }

    // Unlinks the tail and answers its value (the default value when empty).
    T removeLast();

    Node* getHead() const { return head; }
    Node* getTail() const { return tail; }

protected:
    void clear();
    void appendAll(const CmTLinkedList& other);

    Node* head = nullptr;
    Node* tail = nullptr;

    friend class CmTLinkedListIterator<T>;
};

template <class T>
class CmTLinkedListIterator : public CmTIterator<T>
{
public:
    explicit CmTLinkedListIterator(const CmTLinkedList<T>* list) : list(list), node(list->head) {}

    bool done() const override { return node == nullptr; }
    T* next() override;
    // Finds the predecessor by walking from the head.
    T* previous() override;
    T* current() const override { return node ? &node->value : list->getDefault(); }
    void first() override { node = list->head; }
    void last() override { node = list->tail; }

private:
    const CmTLinkedList<T>* list;
    typename CmTLinkedList<T>::Node* node;
};

template <class T>
CmTLinkedList<T>::CmTLinkedList(const CmTLinkedList& other) : CmTContainer<T>(other)
{
    appendAll(other);
}

template <class T>
CmTLinkedList<T>& CmTLinkedList<T>::operator=(const CmTLinkedList& other)
{
    if (&other == this) return *this;
    clear();
    appendAll(other);
    return *this;
}

template <class T>
void CmTLinkedList<T>::appendAll(const CmTLinkedList& other)
{
    for (Node* n = other.head; n; n = n->next)
        if (!CmTLinkedList<T>::add(n->value)) break;
}

template <class T>
void CmTLinkedList<T>::clear()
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
bool CmTLinkedList<T>::add(const T& value)
{
    Node* node = new (std::nothrow) Node{nullptr, value};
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
bool CmTLinkedList<T>::removeAt(int32 index)
{
    if (index < 0 || index >= this->countField) return false;
    Node* previous = nullptr;
    Node* node = head;
    for (int32 i = 0; i < index; ++i)
    {
        previous = node;
        node = node->next;
    }
    if (previous)
        previous->next = node->next;
    else
        head = node->next;
    if (node == tail) tail = previous;
    delete node;
    --this->countField;
    return true;
}

template <class T>
bool CmTLinkedList<T>::remove(const T& value)
{
    int32 index = 0;
    for (Node* n = head; n; n = n->next, ++index)
        if (n->value == value) return removeAt(index);
    return false;
}

template <class T>
bool CmTLinkedList<T>::removeAt(CmTIterator<T>* iterator)
{
    if (!iterator || iterator->done()) return false;
    return remove(*iterator->current());
}

template <class T>
T CmTLinkedList<T>::removeLast()
{
    if (!tail) return *this->defaultElement;
    T value = tail->value;
    removeAt(this->countField - 1);
    return value;
}

template <class T>
T* CmTLinkedList<T>::at(int32 index) const
{
    if (index < 0 || index >= this->countField) return this->defaultElement;
    Node* n = head;
    for (int32 i = 0; i < index; ++i)
        n = n->next;
    return &n->value;
}

template <class T>
T* CmTLinkedList<T>::find(const T& value) const
{
    for (Node* n = head; n; n = n->next)
        if (n->value == value) return &n->value;
    return this->defaultElement;
}

template <class T>
int32 CmTLinkedList<T>::occurrencesOf(const T& value) const
{
    int32 count = 0;
    for (Node* n = head; n; n = n->next)
        if (n->value == value) ++count;
    return count;
}

template <class T>
T* CmTLinkedListIterator<T>::next()
{
    if (!node) return list->getDefault();
    T* value = &node->value;
    node = node->next;
    return value;
}

template <class T>
T* CmTLinkedListIterator<T>::previous()
{
    if (!node) return list->getDefault();
    T* value = &node->value;
    typename CmTLinkedList<T>::Node* before = nullptr;
    for (auto* n = list->head; n && n != node; n = n->next)
        before = n;
    node = before;
    return value;
}

// A stack on the list: `push` links the value in front of the head, so the
// head is the top.
template <class T>
class CmTStack : public CmTLinkedList<T>
{
public:
    CmTContainer<T>* newEmpty() const override { return new CmTStack<T>; }

    bool push(const T& value);
};

template <class T>
bool CmTStack<T>::push(const T& value)
{
    auto* node = new (std::nothrow) typename CmTLinkedList<T>::Node{this->head, value};
    if (!node) return false;
    this->head = node;
    if (!this->tail) this->tail = node;
    ++this->countField;
    return true;
}

// A list whose users keep two numbers of their own beside it.
template <class T>
class CmTQueue : public CmTLinkedList<T>
{
public:
    CmTContainer<T>* newEmpty() const override { return new CmTQueue<T>; }

    int32 userValue1 = 0;
    int32 userValue2 = 0;
};
