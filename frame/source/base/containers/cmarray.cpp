#include "base/containers/cmarray.h"

#include "base/archive/farchive.h"
#include "base/streams/fstream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

CM_IMPLEMENT_CLASS(CmArray, CmContainer, 1);

namespace
{

// A growth step used while reading when the stored one is 0: an array that
// never grows by itself must still get its elements back.
constexpr int32 kReadGrowthStep = 10;

} // namespace

// ---------------------------------------------------------------------------
// CmArrayIterator

CmArrayIterator::CmArrayIterator(const CmArray* array) : CmSlotIterator(array->slots, array->elementCount) {}

// ---------------------------------------------------------------------------
// CmArray

CmArray::CmArray(int32 initialSize, int32 growthStep) : growthStep(growthStep)
{
    if (initialSize >= 1)
    {
        slots = allocateCmSlots(initialSize);
        if (slots) countField = initialSize;
    }
}

CmArray::CmArray(const CmArray& other) : CmContainer(other), growthStep(other.growthStep)
{
    countField = 0;
    if (other.countField >= 1)
    {
        slots = allocateCmSlots(other.countField);
        if (slots) countField = other.countField;
    }
    copyFrom(other);
}

CmArray::CmArray(const CmContainer& other) : growthStep(0)
{
    int32 capacity = other.count();
    if (capacity >= 1)
    {
        slots = allocateCmSlots(capacity);
        if (slots) countField = capacity;
    }
    copyFrom(other);
}

CmArray& CmArray::operator=(const CmArray& other)
{
    if (this == &other) return *this;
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

CmArray::~CmArray()
{
    for (int32 i = 0; i < elementCount; ++i)
        releaseElement(slots[i]);
    delete[] slots;
}

bool CmArray::growForInsert()
{
    if (elementCount < countField) return true;
    if (growthStep <= 0) return false;
    int64 wanted = static_cast<int64>(countField) + growthStep;
    if (wanted > std::numeric_limits<int32>::max()) return false;
    return resize(static_cast<int32>(wanted));
}

bool CmArray::resize(int32 newSize)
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
    CmObject** block = allocateCmSlots(newSize);
    if (!block) return false;
    int32 kept = std::min(elementCount, newSize);
    if (kept > 0) std::memcpy(block, slots, sizeof(CmObject*) * static_cast<size_t>(kept));
    CmObject** old = slots;
    int32 oldCount = elementCount;
    slots = block;
    countField = newSize;
    elementCount = kept;
    // Released after the array is consistent again, in case an element's
    // destruction looks at it.
    for (int32 i = kept; i < oldCount; ++i)
        releaseElement(old[i]);
    delete[] old;
    return true;
}

bool CmArray::add(CmObject* element)
{
    if (!element || !growForInsert()) return false;
    slots[elementCount++] = element;
    retainElement(element);
    return true;
}

bool CmArray::insertAt(int32 index, CmObject* element)
{
    if (!element || index < 0 || index > elementCount) return false;
    if (!growForInsert()) return false;
    std::memmove(slots + index + 1, slots + index,
                 sizeof(CmObject*) * static_cast<size_t>(elementCount - index));
    slots[index] = element;
    ++elementCount;
    retainElement(element);
    return true;
}

bool CmArray::replaceAt(int32 index, CmObject* element)
{
    if (!element || index < 0 || index >= elementCount) return false;
    CmObject* old = slots[index];
    slots[index] = element;
    // Retain first: replacing an element by itself must not free it in between.
    retainElement(element);
    releaseElement(old);
    return true;
}

bool CmArray::removeAt(int32 index)
{
    if (index < 0 || index >= elementCount) return false;
    CmObject* element = slots[index];
    std::memmove(slots + index, slots + index + 1,
                 sizeof(CmObject*) * static_cast<size_t>(elementCount - index - 1));
    slots[--elementCount] = nullptr;
    releaseElement(element);
    return true;
}

bool CmArray::remove(CmObject* element)
{
    int32 index = indexOfIdentical(element);
    return index >= 0 && removeAt(index);
}

bool CmArray::removeAt(CmIterator* iterator)
{
    int32 index = indexOfCurrent(iterator);
    return index >= 0 && removeAt(index);
}

void CmArray::removeAll()
{
    int32 n = elementCount;
    elementCount = 0;
    for (int32 i = 0; i < n; ++i)
    {
        CmObject* element = slots[i];
        slots[i] = nullptr;
        releaseElement(element);
    }
}

CmObject* CmArray::at(int32 index) const
{
    return (index < 0 || index >= elementCount) ? nullptr : slots[index];
}

int32 CmArray::indexOfEqual(const CmObject* object) const
{
    if (!object) return -1;
    for (int32 i = 0; i < elementCount; ++i)
        if (slots[i]->isEqual(object)) return i;
    return -1;
}

int32 CmArray::indexOfIdentical(const CmObject* object) const
{
    if (!object) return -1;
    for (int32 i = 0; i < elementCount; ++i)
        if (slots[i] == object) return i;
    return -1;
}

int32 CmArray::indexOfCurrent(const CmIterator* iterator) const
{
    if (!iterator) return -1;
    return indexOfIdentical(iterator->current());
}

CmObject* CmArray::find(const CmObject* object) const
{
    return at(indexOfEqual(object));
}

bool CmArray::contains(const CmObject* object) const
{
    return indexOfEqual(object) >= 0;
}

int32 CmArray::occurrencesOf(const CmObject* object) const
{
    if (!object) return 0;
    int32 occurrences = 0;
    for (int32 i = 0; i < elementCount; ++i)
        if (slots[i]->isEqual(object)) ++occurrences;
    return occurrences;
}

bool CmArray::containsIdentical(const CmObject* object) const
{
    return indexOfIdentical(object) >= 0;
}

CmIterator* CmArray::newIterator() const
{
    return new CmArrayIterator(this);
}

int32 CmArray::findInsertPosition(const CmObject* element, int32 low, int32 high) const
{
    if (!element) return -1;
    if (elementCount == 0) return 0;
    int32 upper;
    if (high <= 0 || high >= elementCount - 1)
    {
        if (element->compare(slots[elementCount - 1]) >= 0) return elementCount;
        upper = elementCount - 1;
    }
    else
        upper = high;
    low = std::clamp(low, 0, elementCount);
    if (low == 0 && element->compare(slots[0]) <= 0) return 0;

    int32 middle = low;
    while (low <= upper)
    {
        middle = static_cast<int32>((static_cast<int64>(low) + upper) >> 1);
        int32 order = element->compare(slots[middle]);
        if (order == 0) break;
        if (order > 0)
            low = middle + 1;
        else
            upper = middle - 1;
    }
    // Behind every element equal to this one.
    while (middle < elementCount && element->compare(slots[middle]) >= 0)
        ++middle;
    return middle;
}

bool CmArray::addSorted(CmObject* element)
{
    if (!element) return false;
    if (elementCount == 0) return add(element);
    int32 index = findInsertPosition(element, 0, -1);
    if (index < 0 || index > elementCount) return false;
    return insertAt(index, element);
}

bool CmArray::mergeSorted(const CmContainer& other)
{
    int32 n = other.count();
    if (n <= 0) return true;
    std::vector<CmObject*> incoming(static_cast<size_t>(n));
    for (int32 j = 0; j < n; ++j)
        if (!(incoming[static_cast<size_t>(j)] = other.at(j))) return false;

    int64 needed = static_cast<int64>(elementCount) + n;
    if (needed > std::numeric_limits<int32>::max()) return false;
    if (needed > countField && !resize(static_cast<int32>(needed))) return false;

    if (elementCount == 0 || incoming.front()->compare(slots[elementCount - 1]) >= 0)
    {
        std::copy(incoming.begin(), incoming.end(), slots + elementCount);
    }
    else if (incoming.back()->compare(slots[0]) <= 0)
    {
        std::memmove(slots + n, slots, sizeof(CmObject*) * static_cast<size_t>(elementCount));
        std::copy(incoming.begin(), incoming.end(), slots);
    }
    else
    {
        // Every insertion index against the array as it was; kept ascending so
        // that a batch that is not quite sorted cannot corrupt the moves below.
        std::vector<int32> position(static_cast<size_t>(n));
        for (int32 j = 0; j < n; ++j)
        {
            int32 p = findInsertPosition(incoming[static_cast<size_t>(j)], 0, -1);
            if (j > 0) p = std::max(p, position[static_cast<size_t>(j - 1)]);
            position[static_cast<size_t>(j)] = p;
        }
        int32 source = elementCount - 1;
        int32 target = elementCount + n - 1;
        for (int32 j = n - 1; j >= 0; --j)
        {
            while (source >= position[static_cast<size_t>(j)])
                slots[target--] = slots[source--];
            slots[target--] = incoming[static_cast<size_t>(j)];
        }
    }
    elementCount += n;
    for (CmObject* element : incoming)
        retainElement(element);
    return true;
}

void CmArray::sort()
{
    if (elementCount < 2) return;
    // A merge sort never reads outside the range, even when an element's
    // compare is inconsistent.
    std::stable_sort(slots, slots + elementCount,
                     [](const CmObject* a, const CmObject* b) { return a->compare(b) < 0; });
}

bool CmArray::swap(int32 index1, int32 index2)
{
    if (index1 < 0 || index1 >= elementCount || index2 < 0 || index2 >= elementCount) return false;
    std::swap(slots[index1], slots[index2]);
    return true;
}

bool CmArray::writeBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    if (!stream || !stream->writeInt32(growthStep)) return false;
    return CmContainer::writeBinary(archive);
}

bool CmArray::readBinary(FArchive& archive)
{
    FStream* stream = archive.getStream();
    int32 step = 0;
    if (!stream || !stream->readInt32(step)) return false;
    // The stored step and count are data: neither may decide an allocation
    // alone. The count is reserved in one block only when the bytes left can
    // hold that many records (each at least its 32-bit tag); otherwise the
    // array grows in small steps as elements really arrive.
    const int64 here = stream->tell();
    uint16 mode = 0;
    int32 elements = 0;
    if (here >= 0 && stream->readInt16u(mode) && stream->readInt32(elements))
    {
        const int64 end = stream->seek(0, 2);
        const int64 records = end - (here + 6);
        if (elements > 0 && records >= 0 && elements <= records / 4 &&
            static_cast<int64>(elementCount) + elements <= std::numeric_limits<int32>::max())
        {
            const int32 wanted = elementCount + elements;
            if (wanted > countField) resize(wanted);
        }
    }
    if (here < 0 || stream->seek(here, 0) != here) return false;
    growthStep = kReadGrowthStep;
    const bool result = CmContainer::readBinary(archive);
    growthStep = step;
    return result;
}
