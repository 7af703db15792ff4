#pragma once
// CmTOrderedArray, a value array kept in ascending order by the element type's
// `<`, `>` and `==`, for lookups by binary search. A new value goes behind all
// values equal to it, so equal values keep the order in which they came.
//
// Storage and growth follow CmTArray: the count field is the capacity, a full
// array grows by its step (0: never).

#include "base/containers/cmtcontainer.h"

template <class T>
class CmTOrderedArrayIterator;

template <class T>
class CmTOrderedArray : public CmTContainer<T>
{
public:
    explicit CmTOrderedArray(int32 initialSize = 0, int32 growthStep = 10);
    CmTOrderedArray(const CmTOrderedArray& other);
    CmTOrderedArray& operator=(const CmTOrderedArray& other);
    ~CmTOrderedArray() override { delete[] block; }

    CmTContainer<T>* newEmpty() const override { return new CmTOrderedArray<T>(0, 10); }
    int32 count() const override { return elementCount; }
    bool add(const T& value) override;
    bool remove(const T& value) override;
    // Removes the first element equal to the iterator's current value.
    bool removeAt(CmTIterator<T>* iterator) override;
    bool removeAt(int32 index) override;
    void removeAll() override { elementCount = 0; }
    T* at(int32 index) const override;
    T* find(const T& value) const override;
    bool contains(const T& value) const override { return findIndex(value) >= 0; }
    int32 occurrencesOf(const T& value) const override;
    CmTIterator<T>* newIterator() const override { return new CmTOrderedArrayIterator<T>(this); }

    // Slot 16: where `add` puts the value (behind its equals); -1 refuses it.
    virtual int32 findInsertPosition(const T& value) const;

    // The index of the first element equal to the value, -1 when none.
    int32 findIndex(const T& value) const;
    bool resize(int32 n);
    int32 getGrowthStep() const { return growthStep; }

protected:
    int32 growthStep;
    int32 elementCount = 0;
    T* block = nullptr;
};

template <class T>
class CmTOrderedArrayIterator : public CmTIndexIterator<T>
{
public:
    explicit CmTOrderedArrayIterator(const CmTOrderedArray<T>* array) : CmTIndexIterator<T>(array) {}
};

template <class T>
CmTOrderedArray<T>::CmTOrderedArray(int32 initialSize, int32 growthStep) : growthStep(growthStep)
{
    if (initialSize > 0)
    {
        block = new (std::nothrow) T[static_cast<std::size_t>(initialSize)]();
        if (block) this->countField = initialSize;
    }
}

template <class T>
CmTOrderedArray<T>::CmTOrderedArray(const CmTOrderedArray& other)
    : CmTContainer<T>(other), growthStep(other.growthStep)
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
CmTOrderedArray<T>& CmTOrderedArray<T>::operator=(const CmTOrderedArray& other)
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
int32 CmTOrderedArray<T>::findInsertPosition(const T& value) const
{
    if (elementCount == 0 || block[0] > value) return 0;
    if (!(value < block[elementCount - 1])) return elementCount;
    int32 low = 0, high = elementCount - 1, position = -1;
    while (low <= high)
    {
        const int32 middle = (low + high) / 2;
        if (block[middle] == value)
        {
            position = middle;
            break;
        }
        if (block[middle] > value)
            high = middle - 1;
        else
            low = middle + 1;
    }
    if (position < 0) position = low;
    // The last element is greater than the value, so this stops inside.
    while (position < elementCount && !(value < block[position]))
        ++position;
    return position;
}

template <class T>
bool CmTOrderedArray<T>::add(const T& value)
{
    T* oldBlock = nullptr;
    if (elementCount >= this->countField)
    {
        const int32 capacity = CmTDetail::grownCapacity(this->countField, growthStep);
        if (capacity < 0) return false;
        T* fresh = CmTDetail::copyBlock(block, elementCount, capacity);
        if (!fresh) return false;
        oldBlock = block;
        block = fresh;
        this->countField = capacity;
    }
    // Shifting would overwrite a value that lives in the block itself.
    if (!oldBlock && CmTDetail::inBlock(block, elementCount, value))
    {
        const T copy(value);
        return add(copy);
    }
    const int32 position = findInsertPosition(value);
    if (position < 0 || position > elementCount)
    {
        delete[] oldBlock;
        return false;
    }
    for (int32 i = elementCount; i > position; --i)
        block[i] = block[i - 1];
    block[position] = value;
    ++elementCount;
    delete[] oldBlock;
    return true;
}

template <class T>
int32 CmTOrderedArray<T>::findIndex(const T& value) const
{
    int32 low = 0, high = elementCount - 1;
    while (low <= high)
    {
        int32 middle = (low + high) / 2;
        if (block[middle] == value)
        {
            while (middle > 0 && block[middle - 1] == value)
                --middle;
            return middle;
        }
        if (block[middle] > value)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

template <class T>
bool CmTOrderedArray<T>::resize(int32 n)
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
bool CmTOrderedArray<T>::removeAt(int32 index)
{
    if (index < 0 || index >= elementCount) return false;
    for (int32 i = index + 1; i < elementCount; ++i)
        block[i - 1] = block[i];
    --elementCount;
    return true;
}

template <class T>
bool CmTOrderedArray<T>::remove(const T& value)
{
    for (int32 i = 0; i < elementCount; ++i)
        if (block[i] == value) return removeAt(i);
    return false;
}

template <class T>
bool CmTOrderedArray<T>::removeAt(CmTIterator<T>* iterator)
{
    if (!iterator || iterator->done()) return false;
    return remove(*iterator->current());
}

template <class T>
T* CmTOrderedArray<T>::at(int32 index) const
{
    return (index < 0 || index >= elementCount) ? this->defaultElement : block + index;
}

template <class T>
T* CmTOrderedArray<T>::find(const T& value) const
{
    const int32 index = findIndex(value);
    return index < 0 ? this->defaultElement : block + index;
}

template <class T>
int32 CmTOrderedArray<T>::occurrencesOf(const T& value) const
{
    int32 n = 0;
    for (int32 i = findIndex(value); i >= 0 && i < elementCount && block[i] == value; ++i)
        ++n;
    return n;
}
