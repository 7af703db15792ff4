#pragma once
// CmArray: CmObject pointers in one contiguous block of slots. Index access is
// constant time; appending grows the block by a fixed step (a step of 0 never
// grows by itself); insertion and removal shift the slots behind. The array
// can also be kept sorted by `compare` (addSorted, mergeSorted, sort).
//
// The count field of CmContainer is the capacity here, so `size` answers the
// number of slots and `count` the number of elements.

#include "base/containers/cmslotiterator.h"

class CmArray;

class CmArrayIterator : public CmSlotIterator
{
public:
    explicit CmArrayIterator(const CmArray* array);
};

class CmArray : public CmContainer
{
    CM_DECLARE_CLASS(CmArray, CmContainer)

    // Capacity `initialSize` when at least 1 (0 when the block cannot be had).
    explicit CmArray(int32 initialSize = 0, int32 growthStep = 10);
    // Same capacity and growth step, then `copyFrom` (clones in mode 1).
    CmArray(const CmArray& other);
    // Capacity = the other's count(), growth step 0, then `copyFrom`.
    explicit CmArray(const CmContainer& other);
    CmArray& operator=(const CmArray& other);
    ~CmArray() override;

    // The growth step, then the container's form. Capacity for the stored
    // count is reserved only when the bytes left can hold that many records;
    // the stored step is the array's afterwards, but never sizes a block
    // while reading.
    bool readBinary(FArchive& archive) override;
    bool writeBinary(FArchive& archive) override;

    int32 count() const override { return elementCount; }
    bool isEmpty() const override { return elementCount == 0; }
    bool add(CmObject* element) override;
    // Removes the first slot holding this very pointer.
    bool remove(CmObject* element) override;
    // Removes the first slot holding the iterator's current element.
    bool removeAt(CmIterator* iterator) override;
    bool removeAt(int32 index) override;
    // Keeps the block.
    void removeAll() override;
    CmObject* at(int32 index) const override;
    // These three test with the element's own isEqual applied to the object.
    CmObject* find(const CmObject* object) const override;
    bool contains(const CmObject* object) const override;
    int32 occurrencesOf(const CmObject* object) const override;
    bool containsIdentical(const CmObject* object) const override;
    CmIterator* newIterator() const override;

    // New capacity; elements beyond it are removed (removal rule). 0 frees the
    // block. False, unchanged, when the block cannot be had.
    bool resize(int32 newSize);
    // index 0..count(): shifts the slots from there up; count() appends.
    bool insertAt(int32 index, CmObject* element);
    // index 0..count() - 1: removal rule on the old element, insertion rule on the new.
    bool replaceAt(int32 index, CmObject* element);
    // Inserts where `findInsertPosition(element, 0, -1)` says.
    bool addSorted(CmObject* element);
    // Inserts every element of a container whose `at` answers them in ascending
    // `compare` order; grows to exactly the needed capacity.
    bool mergeSorted(const CmContainer& other);
    // Where the element goes to keep ascending `compare` order: in front of an
    // equal first element, else behind all equal ones. `high` bounds the search
    // when it is a valid inner index. -1 for null.
    int32 findInsertPosition(const CmObject* element, int32 low, int32 high) const;
    int32 indexOfEqual(const CmObject* object) const;
    int32 indexOfIdentical(const CmObject* object) const;
    int32 indexOfCurrent(const CmIterator* iterator) const;
    // Ascending by `compare`; not stable.
    void sort();
    bool swap(int32 index1, int32 index2);

    int32 getGrowthStep() const { return growthStep; }
    void setGrowthStep(int32 step) { growthStep = step; }

protected:
    // Makes room for one more element; false when full and cannot grow.
    bool growForInsert();

    int32 growthStep = 10;
    int32 elementCount = 0;
    CmObject** slots = nullptr;

    friend class CmArrayIterator;
};
