#pragma once
// CmTContainer, the root of the typed value containers.
//
// Beside the containers of CmObject pointers there is one family of templates
// that hold plain values of any type: numbers, small structures, strings and
// pointers kept without reference counting. Values are copied in with the
// element type's assignment and compared with its `==` (ordered members also
// use `<` and `>`). None of them is a CmObject: they are members or locals of
// a single owner and have no persistent form.
//
// Lookups answer a pointer into the container's own storage, valid until the
// next change. A miss answers the container's default element (a value made by
// T's value initialisation when the container is made), never null, so callers
// may read the answer without testing it. The default element is for reading
// only.

#include "base/object/ftypes.h"

#include <cstddef>
#include <cstdint>
#include <new>

// A position in a typed container, made by `newIterator` on the heap and
// deleted by its owner. A new iterator stands on the first element. After an
// insertion or removal only `first`, `last` and deletion are safe.
template <class T>
class CmTIterator
{
public:
    virtual ~CmTIterator() = default;

    // True when the iterator stands on no element.
    virtual bool done() const = 0;
    // The current value, then one step forward (the default element when done).
    virtual T* next() = 0;
    // The current value, then one step back (the default element when done).
    virtual T* previous() = 0;
    // The current value, the default element when done.
    virtual T* current() const = 0;
    virtual void first() = 0;
    virtual void last() = 0;
};

template <class T>
class CmTContainer
{
public:
    virtual ~CmTContainer() { delete defaultElement; }

    // An empty container of the same class, owned by the caller.
    virtual CmTContainer<T>* newEmpty() const = 0;
    // The count field: arrays their capacity, hash tables their bucket count.
    virtual int32 size() const { return countField; }
    virtual int32 count() const { return countField; }
    virtual bool isEmpty() const { return count() == 0; }
    virtual bool add(const T& value) = 0;
    // Removes the first element `==` to the value.
    virtual bool remove(const T& value) = 0;
    virtual bool removeAt(CmTIterator<T>* iterator) = 0;
    virtual bool removeAt(int32 index) = 0;
    virtual void removeAll() = 0;
    virtual T* at(int32 index) const;
    virtual T* find(const T& value) const;
    virtual bool contains(const T& value) const { return find(value) != defaultElement; }
    virtual int32 occurrencesOf(const T& value) const;
    virtual CmTIterator<T>* newIterator() const = 0;

    // The value answered for every miss.
    T* getDefault() const { return defaultElement; }

protected:
    CmTContainer() : defaultElement(new T()) {}
    // Every container has a default element of its own.
    CmTContainer(const CmTContainer&) : defaultElement(new T()) {}
    CmTContainer& operator=(const CmTContainer&) { return *this; }

    T* defaultElement;
    int32 countField = 0;
};

template <class T>
T* CmTContainer<T>::at(int32 index) const
{
    if (index < 0 || index >= count()) return defaultElement;
    CmTIterator<T>* iterator = newIterator();
    if (!iterator) return defaultElement;
    T* result = defaultElement;
    for (int32 i = 0; !iterator->done(); ++i)
    {
        T* value = iterator->next();
        if (i == index)
        {
            result = value;
            break;
        }
    }
    delete iterator;
    return result;
}

template <class T>
T* CmTContainer<T>::find(const T& value) const
{
    CmTIterator<T>* iterator = newIterator();
    if (!iterator) return defaultElement;
    T* result = defaultElement;
    while (!iterator->done())
    {
        T* element = iterator->next();
        if (*element == value)
        {
            result = element;
            break;
        }
    }
    delete iterator;
    return result;
}

template <class T>
int32 CmTContainer<T>::occurrencesOf(const T& value) const
{
    CmTIterator<T>* iterator = newIterator();
    if (!iterator) return 0;
    int32 n = 0;
    while (!iterator->done())
        if (*iterator->next() == value) ++n;
    delete iterator;
    return n;
}

// Iterators over the indexed members (arrays and ordered arrays): a position
// outside 0..count - 1 stands on nothing.
template <class T>
class CmTIndexIterator : public CmTIterator<T>
{
public:
    explicit CmTIndexIterator(const CmTContainer<T>* container) : container(container) {}

    bool done() const override { return index < 0 || index >= container->count(); }
    T* next() override
    {
        if (done()) return container->getDefault();
        return container->at(index++);
    }
    T* previous() override
    {
        if (done()) return container->getDefault();
        return container->at(index--);
    }
    T* current() const override { return done() ? container->getDefault() : container->at(index); }
    void first() override { index = 0; }
    void last() override { index = container->count() - 1; }

    int32 getIndex() const { return index; }

protected:
    const CmTContainer<T>* container;
    int32 index = 0;
};

namespace CmTDetail
{

// Whether `value` lies inside [block, block + n): such a value must be copied
// before the block is shifted or freed.
template <class T>
bool inBlock(const T* block, int32 n, const T& value)
{
    const auto p = reinterpret_cast<std::uintptr_t>(&value);
    const auto b = reinterpret_cast<std::uintptr_t>(block);
    return block && p >= b && p < b + sizeof(T) * static_cast<std::uintptr_t>(n);
}

// A new block of `capacity` value-initialised values holding the first `keep`
// values of `block`; null when it cannot be had. The old block stays.
template <class T>
T* copyBlock(const T* block, int32 keep, int32 capacity)
{
    T* fresh = new (std::nothrow) T[static_cast<std::size_t>(capacity)]();
    if (!fresh) return nullptr;
    for (int32 i = 0; i < keep && i < capacity; ++i)
        fresh[i] = block[i];
    return fresh;
}

// The capacity after one growth step, or -1 when the step forbids growing or
// the capacity would overflow.
inline int32 grownCapacity(int32 capacity, int32 growthStep)
{
    if (growthStep <= 0 || capacity > INT32_MAX - growthStep) return -1;
    return capacity + growthStep;
}

} // namespace CmTDetail

// A key and a value; two associations are `==` when their keys are, whatever
// their values. CmSimpleAssociation is the pair of the association arrays,
// CmTAssociation that of the dictionaries.
template <class K, class V>
struct CmSimpleAssociation
{
    K key{};
    V value{};

    CmSimpleAssociation() = default;
    CmSimpleAssociation(const K& key, const V& value) : key(key), value(value) {}
    bool operator==(const CmSimpleAssociation& other) const { return key == other.key; }
};

template <class K, class V>
struct CmTAssociation
{
    K key{};
    V value{};

    CmTAssociation() = default;
    CmTAssociation(const K& key, const V& value) : key(key), value(value) {}
    bool operator==(const CmTAssociation& other) const { return key == other.key; }
};
