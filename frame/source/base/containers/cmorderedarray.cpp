/*
 * Keeps object pointers in one contiguous block, sorted ascending by compare. countField is the
 * capacity of the block and elementCount the number of slots in use, packed at the front. add
 * enlarges a full block through resize, asks findInsertPosition for the place and shifts the tail
 * up; removals find an index, shift the tail down and release the element last. Lookups use binary
 * search, so the order of elements must not change while they are stored.
 */
#include "base/containers/cmorderedarray.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

CM_IMPLEMENT_CLASS(CmOrderedArray, CmContainer, 1);

// ---------------------------------------------------------------------------
// CmOrderedArrayIterator

CmOrderedArrayIterator::CmOrderedArrayIterator(const CmOrderedArray* array)
    : CmSlotIterator(array->slots, array->elementCount)
{
}

// ---------------------------------------------------------------------------
// CmOrderedArray

CmOrderedArray::CmOrderedArray(int32 initialSize, int32 growthStep) : growthStep(growthStep)
{
    if (initialSize >= 1)
    {
        slots = allocateCmSlots(initialSize);
        // The capacity is recorded only when the allocation succeeded, so countField never exceeds
        // what slots can hold.
        if (slots) countField = initialSize;
    }
}

CmOrderedArray::CmOrderedArray(const CmOrderedArray& other) : CmContainer(other), growthStep(other.growthStep)
{
    // The base copy brought the other array's capacity along. It is cleared so that a failed
    // allocation leaves capacity 0 beside null slots.
    countField = 0;
    if (other.countField >= 1)
    {
        slots = allocateCmSlots(other.countField);
        if (slots) countField = other.countField;
    }
    copyFrom(other);
}

// The capacity is exactly the other container's element count and the growth step is 0, so a
// filled copy refuses add until resize makes room or an element is removed.
CmOrderedArray::CmOrderedArray(const CmContainer& other) : growthStep(0)
{
    int32 capacity = other.count();
    if (capacity >= 1)
    {
        slots = allocateCmSlots(capacity);
        if (slots) countField = capacity;
    }
    copyFrom(other);
}

CmOrderedArray& CmOrderedArray::operator=(const CmOrderedArray& other)
{
    if (this == &other) return *this;
    // Elements are released while the old block still exists, and only then is the block deleted.
    removeAll();
    delete[] slots;
    slots = nullptr;
    countField = 0;
    growthStep = other.growthStep;
    if (other.countField >= 1)
    {
        slots = allocateCmSlots(other.countField);
        if (slots) countField = other.countField;
    }
    copyFrom(other);
    return *this;
}

CmOrderedArray::~CmOrderedArray()
{
    for (int32 i = 0; i < elementCount; ++i)
        releaseElement(slots[i]);
    delete[] slots;
}

bool CmOrderedArray::resize(int32 newSize)
{
    if (newSize < 0) return false;
    if (newSize == 0)
    {
        removeAll();
        delete[] slots;
        slots = nullptr;
        countField = 0;
        return true;
    }
    // The new block is obtained before anything is changed, so a failure leaves the array as it
    // was.
    CmObject** block = allocateCmSlots(newSize);
    if (!block) return false;
    int32 kept = std::min(elementCount, newSize);
    // The test also keeps memcpy away from the null slots of an array that had no capacity.
    if (kept > 0) std::memcpy(block, slots, sizeof(CmObject*) * static_cast<size_t>(kept));
    CmObject** old = slots;
    int32 oldCount = elementCount;
    slots = block;
    countField = newSize;
    elementCount = kept;
    // Shrinking drops the greatest elements. Going from 5 elements to size 3 keeps 0 to 2 and
    // releases old[3] and old[4], after the fields already describe the new block.
    for (int32 i = kept; i < oldCount; ++i)
        releaseElement(old[i]);
    delete[] old;
    return true;
}

int32 CmOrderedArray::findInsertPosition(const CmObject* element) const
{
    // -1 also stands for a full array, so add has to make room before it asks for a position.
    if (!element || elementCount == countField) return -1;
    if (elementCount == 0) return 0;
    // The two end tests settle the outer cases without a search; what remains lies strictly before
    // the last element, so the closing loop stops inside the used slots.
    if (element->compare(slots[0]) < 0) return 0;
    if (element->compare(slots[elementCount - 1]) >= 0) return elementCount;

    int32 low = 0;
    int32 upper = elementCount - 1;
    int32 probe = 0;
    while (low <= upper)
    {
        probe = (low + upper) / 2;
        int32 order = slots[probe]->compare(element);
        if (order == 0) break;
        if (order > 0)
            upper = probe - 1;
        else
            low = probe + 1;
    }
    // Behind every equal element, so equals keep the order they came in.
    while (probe < elementCount && element->compare(slots[probe]) >= 0)
        ++probe;
    return probe;
}

bool CmOrderedArray::add(CmObject* element)
{
    if (!element) return false;
    if (elementCount == countField)
    {
        // Without a positive growth step the capacity is fixed and a full array refuses the
        // element.
        if (growthStep <= 0) return false;
        // The sum is formed in 64 bits because two int32 values could overflow before the limit is
        // tested.
        int64 wanted = static_cast<int64>(countField) + growthStep;
        if (wanted > std::numeric_limits<int32>::max() || !resize(static_cast<int32>(wanted))) return false;
    }
    int32 index = findInsertPosition(element);
    if (index < 0) return false;
    // Source and target overlap, which memmove allows. Inserting at 3 among 4 elements moves one
    // pointer; inserting at the end moves none.
    std::memmove(slots + index + 1, slots + index,
                 sizeof(CmObject*) * static_cast<size_t>(elementCount - index));
    slots[index] = element;
    retainElement(element);
    ++elementCount;
    return true;
}

int32 CmOrderedArray::findIndex(const CmObject* object) const
{
    if (!object || elementCount == 0) return -1;
    // One or two elements are tested in turn with isEqual; larger arrays are searched by compare.
    if (elementCount < 3)
    {
        for (int32 i = 0; i < elementCount; ++i)
            if (slots[i]->isEqual(object)) return i;
        return -1;
    }
    int32 low = 0;
    int32 upper = elementCount - 1;
    while (low <= upper)
    {
        int32 probe = (low + upper) / 2;
        int32 order = slots[probe]->compare(object);
        if (order == 0)
        {
            // Backs up to the first of a run that compares equal, so callers can scan forward from
            // there. In 10, 20, 20, 20, 30 the probe hits 2 and goes back to 1.
            while (probe > 0 && slots[probe - 1]->compare(object) == 0)
                --probe;
            return probe;
        }
        if (order > 0)
            upper = probe - 1;
        else
            low = probe + 1;
    }
    return -1;
}

CmObject* CmOrderedArray::at(int32 index) const
{
    return (index < 0 || index >= elementCount) ? nullptr : slots[index];
}

CmObject* CmOrderedArray::find(const CmObject* object) const
{
    // A miss gives -1, which at turns into null.
    return at(findIndex(object));
}

bool CmOrderedArray::contains(const CmObject* object) const
{
    return findIndex(object) != -1;
}

int32 CmOrderedArray::occurrencesOf(const CmObject* object) const
{
    if (!object) return 0;
    int32 occurrences = 0;
    for (int32 i = 0; i < elementCount; ++i)
        if (slots[i]->isEqual(object)) ++occurrences;
    return occurrences;
}

bool CmOrderedArray::remove(CmObject* element)
{
    int32 start = findIndex(element);
    if (start < 0) return false;
    // Comparing equal need not mean isEqual, so the scan goes on from the start of the run until
    // an element passes that test too.
    for (int32 i = start; i < elementCount; ++i)
        if (slots[i]->isEqual(element)) return removeAt(i);
    return false;
}

bool CmOrderedArray::removeIdentical(const CmObject* object)
{
    int32 start = findIndex(object);
    if (start < 0) return false;
    // Here the pointer itself decides, so equal but distinct objects are passed over.
    for (int32 i = start; i < elementCount; ++i)
        if (slots[i] == object) return removeAt(i);
    return false;
}

bool CmOrderedArray::removeAt(int32 index)
{
    if (index < 0 || index >= elementCount) return false;
    CmObject* element = slots[index];
    // Closes the gap. Removing index 1 of 5 moves three pointers down, and the vacated slot 4 is
    // then cleared; removing the last element moves nothing.
    std::memmove(slots + index, slots + index + 1,
                 sizeof(CmObject*) * static_cast<size_t>(elementCount - index - 1));
    slots[--elementCount] = nullptr;
    releaseElement(element);
    return true;
}

int32 CmOrderedArray::indexOfCurrent(const CmIterator* iterator) const
{
    if (!iterator) return -1;
    CmObject* element = iterator->current();
    if (!element) return -1;
    for (int32 i = 0; i < elementCount; ++i)
        if (slots[i] == element) return i;
    return -1;
}

bool CmOrderedArray::removeAt(CmIterator* iterator)
{
    int32 index = indexOfCurrent(iterator);
    return index >= 0 && removeAt(index);
}

void CmOrderedArray::removeAll()
{
    int32 n = elementCount;
    // The count is zeroed first, so an element whose release reaches back into the array finds it
    // empty. The block and its capacity are kept for reuse.
    elementCount = 0;
    for (int32 i = 0; i < n; ++i)
    {
        CmObject* element = slots[i];
        slots[i] = nullptr;
        releaseElement(element);
    }
}

CmIterator* CmOrderedArray::newIterator() const
{
    return new CmOrderedArrayIterator(this);
}
