#pragma once
// CmOrderedArray: an array of CmObject pointers kept in ascending order of the
// elements' own `compare` at all times. `add` inserts in order behind every
// element that compares equal (so equal elements keep their insertion order),
// and lookups use binary search. There is no positional insertion. The array
// never re-sorts itself: elements must not change their order while held.

#include "base/containers/cmslotiterator.h"

class CmOrderedArray;

class CmOrderedArrayIterator : public CmSlotIterator
{
public:
    explicit CmOrderedArrayIterator(const CmOrderedArray* array);
};

class CmOrderedArray : public CmContainer
{
    CM_DECLARE_CLASS(CmOrderedArray, CmContainer)

    explicit CmOrderedArray(int32 initialSize = 0, int32 growthStep = 10);
    // Same capacity and growth step, then `copyFrom` (re-inserts through add).
    CmOrderedArray(const CmOrderedArray& other);
    // Capacity = the other's count(), growth step 0, then `copyFrom`.
    explicit CmOrderedArray(const CmContainer& other);
    CmOrderedArray& operator=(const CmOrderedArray& other);
    ~CmOrderedArray() override;

    int32 count() const override { return elementCount; }
    bool isEmpty() const override { return elementCount == 0; }
    bool add(CmObject* element) override;
    // Removes the first element at or after `findIndex(element)` whose own
    // isEqual accepts `element`.
    bool remove(CmObject* element) override;
    bool removeAt(CmIterator* iterator) override;
    bool removeAt(int32 index) override;
    void removeAll() override;
    CmObject* at(int32 index) const override;
    CmObject* find(const CmObject* object) const override;
    bool contains(const CmObject* object) const override;
    int32 occurrencesOf(const CmObject* object) const override;
    CmIterator* newIterator() const override;

    // Below 3 elements: the first element whose own isEqual accepts the object.
    // From 3: binary search on `compare`, answering the first of the run of
    // elements that compare equal. -1 when none.
    int32 findIndex(const CmObject* object) const;
    // Where `add` puts the element; -1 for null or a full array.
    int32 findInsertPosition(const CmObject* element) const;
    // As `remove`, but for the very pointer.
    bool removeIdentical(const CmObject* object);
    bool resize(int32 newSize);
    int32 indexOfCurrent(const CmIterator* iterator) const;

    int32 getGrowthStep() const { return growthStep; }
    void setGrowthStep(int32 step) { growthStep = step; }

protected:
    int32 growthStep = 10;
    int32 elementCount = 0;
    CmObject** slots = nullptr;

    friend class CmOrderedArrayIterator;
};
