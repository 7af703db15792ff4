#pragma once
// CmTArray, the growable value array, and CmAssociationArray, an array of
// (key, value) pairs looked up by key.
//
// The count field is the capacity. A full array grows by its growth step (a
// step of 0 never grows, so `add` then fails); values are assigned in place and
// removal shifts the rest down by assignment. A vacated slot keeps its old
// value until it is overwritten or the block is freed.

#include "base/containers/cmtcontainer.h"

template <class T>
class CmTArrayIterator;

template <class T>
class CmTArray : public CmTContainer<T>
{
public:
    explicit CmTArray(int32 initialSize = 0, int32 growthStep = 10);
    CmTArray(const CmTArray& other);
    CmTArray& operator=(const CmTArray& other);
    ~CmTArray() override { delete[] block; }

    CmTContainer<T>* newEmpty() const override { return new CmTArray<T>(0, 10); }
    int32 count() const override { return elementCount; }
    bool add(const T& value) override;
    bool remove(const T& value) override;
    // Removes the first element equal to the iterator's current value.
    bool removeAt(CmTIterator<T>* iterator) override;
    bool removeAt(int32 index) override;
    void removeAll() override { elementCount = 0; }
    T* at(int32 index) const override;
    T* find(const T& value) const override;
    int32 occurrencesOf(const T& value) const override;
    CmTIterator<T>* newIterator() const override { return new CmTArrayIterator<T>(this); }

    // Sets the capacity; a smaller one drops the values beyond it, 0 frees the
    // block. False (nothing changed) when the block cannot be had.
    bool resize(int32 n);
    int32 getGrowthStep() const { return growthStep; }

protected:
    // Makes room for one more value. The replaced block is handed back in
    // `oldBlock` for the caller to free after it has copied the new value,
    // which may live in it.
    bool makeRoom(T*& oldBlock);

    int32 growthStep;
    int32 elementCount = 0;
    T* block = nullptr;
};

template <class T>
class CmTArrayIterator : public CmTIndexIterator<T>
{
public:
    explicit CmTArrayIterator(const CmTArray<T>* array) : CmTIndexIterator<T>(array) {}
};

template <class T>
CmTArray<T>::CmTArray(int32 initialSize, int32 growthStep) : growthStep(growthStep)
{
    if (initialSize > 0)
    {
        block = new (std::nothrow) T[static_cast<std::size_t>(initialSize)]();
        if (block) this->countField = initialSize;
    }
}

template <class T>
CmTArray<T>::CmTArray(const CmTArray& other) : CmTContainer<T>(other), growthStep(other.growthStep)
{
    if (other.countField > 0)
    {
        block = CmTDetail::copyBlock(other.block, other.elementCount, other.countField);
        if (block)
        {
            this->countField = other.countField;
            elementCount = other.elementCount;
        }
    }
}

template <class T>
CmTArray<T>& CmTArray<T>::operator=(const CmTArray& other)
{
    if (&other == this) return *this;
    T* fresh = other.countField > 0 ? CmTDetail::copyBlock(other.block, other.elementCount, other.countField)
                                    : nullptr;
    delete[] block;
    block = fresh;
    growthStep = other.growthStep;
    this->countField = fresh ? other.countField : 0;
    elementCount = fresh ? other.elementCount : 0;
    return *this;
}

template <class T>
bool CmTArray<T>::makeRoom(T*& oldBlock)
{
    oldBlock = nullptr;
    if (elementCount < this->countField) return true;
    const int32 capacity = CmTDetail::grownCapacity(this->countField, growthStep);
    if (capacity < 0) return false;
    T* fresh = CmTDetail::copyBlock(block, elementCount, capacity);
    if (!fresh) return false;
    oldBlock = block;
    block = fresh;
    this->countField = capacity;
    return true;
}

template <class T>
bool CmTArray<T>::add(const T& value)
{
    T* oldBlock;
    if (!makeRoom(oldBlock)) return false;
    block[elementCount++] = value;
    delete[] oldBlock;
    return true;
}

template <class T>
bool CmTArray<T>::resize(int32 n)
{
    if (n < 0) return false;
    if (n == 0)
    {
        removeAll();
        delete[] block;
        block = nullptr;
        this->countField = 0;
        return true;
    }
    T* fresh = CmTDetail::copyBlock(block, elementCount, n);
    if (!fresh) return false;
    if (n < elementCount) elementCount = n;
    delete[] block;
    block = fresh;
    this->countField = n;
    return true;
}

template <class T>
bool CmTArray<T>::removeAt(int32 index)
{
    if (index < 0 || index >= elementCount) return false;
    for (int32 i = index + 1; i < elementCount; ++i)
        block[i - 1] = block[i];
    --elementCount;
    return true;
}

template <class T>
bool CmTArray<T>::remove(const T& value)
{
    for (int32 i = 0; i < elementCount; ++i)
        if (block[i] == value) return removeAt(i);
    return false;
}

template <class T>
bool CmTArray<T>::removeAt(CmTIterator<T>* iterator)
{
    // A finished iterator points at the default element, which must not
    // remove a stored value that happens to equal it.
    if (!iterator || iterator->done()) return false;
    return remove(*iterator->current());
}

template <class T>
T* CmTArray<T>::at(int32 index) const
{
    return (index < 0 || index >= elementCount) ? this->defaultElement : block + index;
}

template <class T>
T* CmTArray<T>::find(const T& value) const
{
    for (int32 i = 0; i < elementCount; ++i)
        if (block[i] == value) return block + i;
    return this->defaultElement;
}

template <class T>
int32 CmTArray<T>::occurrencesOf(const T& value) const
{
    int32 n = 0;
    for (int32 i = 0; i < elementCount; ++i)
        if (block[i] == value) ++n;
    return n;
}

// An array of (key, value) pairs; `find`, `contains`, `remove` and
// `occurrencesOf` of a pair look up its key. The array holds no references:
// owners that keep counted objects in it retain and release them themselves.
template <class K, class V>
class CmAssociationArray : public CmTArray<CmSimpleAssociation<K, V>>
{
public:
    using Pair = CmSimpleAssociation<K, V>;
    using CmTArray<Pair>::add;

    explicit CmAssociationArray(int32 initialSize = 0, int32 growthStep = 10)
        : CmTArray<Pair>(initialSize, growthStep)
    {
    }

    CmTContainer<Pair>* newEmpty() const override { return new CmAssociationArray<K, V>(0, 10); }

    // Appends a pair.
    bool add(const K& key, const V& value) { return CmTArray<Pair>::add(Pair(key, value)); }
    // Inserts a pair at 0..count, moving the later ones up.
    bool insertAt(int32 index, const K& key, const V& value);
};

template <class K, class V>
bool CmAssociationArray<K, V>::insertAt(int32 index, const K& key, const V& value)
{
    if (index < 0 || index > this->elementCount) return false;
    const Pair pair(key, value); // key or value may live in the block
    Pair* oldBlock;
    if (!this->makeRoom(oldBlock)) return false;
    for (int32 i = this->elementCount; i > index; --i)
        this->block[i] = this->block[i - 1];
    this->block[index] = pair;
    ++this->elementCount;
    delete[] oldBlock;
    return true;
}
