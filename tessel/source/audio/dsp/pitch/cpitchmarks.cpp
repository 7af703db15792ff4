/*
 * Keeps pitch mark records in one array, with count records in use out of capacity allocated.
 * Marks are appended singly or replaced as a block, dropped from either end, and looked up by
 * index or by position. The searches by position walk forward and rely on positions that rise from
 * mark to mark, an order the caller has to supply. Calls that reallocate the array make a pointer
 * obtained from getMarks stale.
 */
#include "audio/dsp/pitch/cpitchmarks.h"

#include <cstdlib>
#include <cstring>

using namespace PitchResult;

int32_t CPitchMarksIf::CreateInstance(CPitchMarksIf*& marks)
{
    marks = new CPitchMarks;
    return kNoError;
}

int32_t CPitchMarksIf::DestroyInstance(CPitchMarksIf* marks)
{
    delete marks;
    return kNoError;
}

CPitchMarks::~CPitchMarks()
{
    std::free(storage);
}

// Keeps the storage and its capacity, so marks can be appended again without allocating.
int32_t CPitchMarks::reset()
{
    if (storage) std::memset(storage, 0, sizeof(PitchMarkData) * capacity);
    count = 0;
    return kNoError;
}

int32_t CPitchMarks::keepLast(int32_t n)
{
    // Only records that exist can be kept.
    if (n < 0) n = 0;
    if (n > count) n = count;
    // Source and target can overlap, hence memmove. With 5 records and n = 3, records 2 to 4 move
    // to 0 to 2, so indices held by callers shift down by 2.
    if (n > 0) std::memmove(storage, storage + (count - n), sizeof(PitchMarkData) * n);
    count = n;
    return kNoError;
}

int32_t CPitchMarks::init(int32_t n)
{
    // setMarks sets this flag too, so init is refused after it. Appending marks does not set it,
    // so init may still follow.
    if (allocated) return kAlreadyInitializedError;
    if (n < count || n < 0) n = count; // never fewer than the records appended already
    auto* fresh = static_cast<PitchMarkData*>(std::malloc(sizeof(PitchMarkData) * (n > 0 ? n : 1)));
    if (!fresh) return kMemError;
    // Records appended before keep their values in the new storage.
    if (count > 0) std::memcpy(fresh, storage, sizeof(PitchMarkData) * count);
    std::free(storage);
    storage = fresh;
    capacity = n;
    allocated = 1;
    return kNoError;
}

int32_t CPitchMarks::getMarks(PitchMarkData** marks)
{
    if (marks) *marks = storage;
    return count;
}

int32_t CPitchMarks::setMarks(const PitchMarkData* marks, int32_t n)
{
    if (n < 0 || (n > 0 && !marks)) return kInvalidArgumentError;
    // A list that has only grown by appending can be replaced only by one of exactly its capacity.
    if (!allocated && capacity != 0 && n != capacity) return kInvalidArgumentError;
    // The new storage first, so that a failure keeps the old list.
    auto* fresh = static_cast<PitchMarkData*>(std::malloc(sizeof(PitchMarkData) * (n > 0 ? n : 1)));
    if (!fresh) return kMemError;
    // Copied before the old storage is freed, so marks may point into this list's own array.
    if (n > 0) std::memcpy(fresh, marks, sizeof(PitchMarkData) * n);
    std::free(storage);
    storage = fresh;
    capacity = n;
    count = n;
    allocated = 1;
    return kNoError;
}

int32_t CPitchMarks::addMark(int32_t position, float harmonicity, float level, float onsetStrength,
                             float pitchChange)
{
    // A mark added this way reports period 0, which differs from the -1 of an index outside the
    // list.
    return addMarkWithPeriod(position, harmonicity, level, onsetStrength, pitchChange, 0.0f);
}

int32_t CPitchMarks::addMarkWithPeriod(int32_t position, float harmonicity, float level, float onsetStrength,
                                       float pitchChange, float period)
{
    if (count >= capacity)
    {
        // Grows by one record at a time once the reserved capacity is used up. If realloc fails,
        // the old array and count stay valid.
        auto* grown = static_cast<PitchMarkData*>(std::realloc(storage, sizeof(PitchMarkData) * (count + 1)));
        if (!grown) return kMemError;
        storage = grown;
        capacity = count + 1;
    }
    // The values follow the record's order, with level and onsetStrength ahead of harmonicity, not
    // the parameter order.
    storage[count++] = PitchMarkData{position, level, onsetStrength, harmonicity, pitchChange, period};
    return kNoError;
}

int32_t CPitchMarks::removeLast()
{
    if (count >= 1) --count;
    return kNoError;
}

int32_t CPitchMarks::getLastPosition()
{
    return count > 0 ? storage[count - 1].position : -1;
}

int32_t CPitchMarks::getPosition(int32_t index)
{
    return inRange(index) ? storage[index].position : -1;
}

int32_t CPitchMarks::getDistanceToNext(int32_t index)
{
    if (index < 0 || index >= count - 1) return -1;
    return storage[index + 1].position - storage[index].position;
}

int32_t CPitchMarks::getPeriod(int32_t index)
{
    // The cast drops the fraction: a period of 100.9 is returned as 100.
    return inRange(index) ? static_cast<int32_t>(storage[index].period) : -1;
}

float CPitchMarks::getOnsetStrength(int32_t index)
{
    return inRange(index) ? storage[index].onsetStrength : -1.0f;
}

float CPitchMarks::getLevel(int32_t index)
{
    return inRange(index) ? storage[index].level : -1.0f;
}

float CPitchMarks::getHarmonicity(int32_t index)
{
    return inRange(index) ? storage[index].harmonicity : -1.0f;
}

float CPitchMarks::getPitchChange(int32_t index)
{
    return inRange(index) ? storage[index].pitchChange : -1.0f;
}

int32_t CPitchMarks::findNearest(int32_t start, int32_t position)
{
    // A comparison needs at least one mark after start, so starting at the last mark gives -1.
    if (start < 0 || count < 2 || start >= count - 1) return -1;
    auto distance = [&](int32_t i) { return std::abs(static_cast<int64_t>(storage[i].position) - position); };
    int64_t d1 = distance(start + 1);
    if (distance(start) <= d1) return start;
    // Walks on while the distance shrinks; a tie goes to the earlier mark. With marks at 0, 100,
    // 200 and 300 and start 0, position 190 gives index 2. Position 290 gives -1, because no mark
    // after 300 confirms that it is the nearest.
    for (int32_t j = start + 2;; ++j)
    {
        if (j >= count) return -1;
        const int64_t d = distance(j);
        if (d1 <= d) return j - 1;
        d1 = d;
    }
}

int32_t CPitchMarks::advance(int32_t& index, int32_t distance)
{
    const int32_t i = index;
    if (i < 0 || i > count) return -1;
    // An index one past the last mark is accepted and left unchanged: 0 for a list with marks, -1
    // for an empty one.
    if (i == count) return count > 0 ? 0 : -1;
    // Summed in 64 bits so that a large distance cannot overflow.
    const int64_t target = static_cast<int64_t>(storage[i].position) + distance;
    if (storage[i].position > target) return 0;
    // The mark has to lie strictly beyond the target: with marks at 0, 100 and 200, index 0 and
    // distance 100 move to index 2 and return 200. If none does, index keeps its value and the
    // result is -1.
    for (int32_t j = i + 1; j < count; ++j)
        if (storage[j].position > target)
        {
            index = j;
            return storage[j].position - storage[i].position;
        }
    return -1;
}
