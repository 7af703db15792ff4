#pragma once
// meanBuffer: a running mean over the last values added, with an optional
// forgetting factor. With 0 < decay < 1 the mean is weighted: sum / weight,
// weight being the sum of decay^k over the slots; otherwise it is sum / count.
// Resizing keeps the mean: every new slot holds it. Resizing allocates, so it
// is not for the audio thread.

#include "base/object/cmobject.h"

class meanBuffer : public CmObject
{
public:
    CM_DECLARE_CLASS_NO_RECORD(meanBuffer, CmObject)

    meanBuffer(uint32 capacity, float decay);
    meanBuffer(const meanBuffer& other);
    meanBuffer& operator=(const meanBuffer&) = delete;
    ~meanBuffer() override;

    // n = 0 is taken as 1.
    void resize(uint32 n);
    // Drops k values (the oldest first when the buffer is not weighted).
    void drop(uint32 k);

    // Adds a value in the next slot, replacing the oldest when full.
    void add(float value);
    // 0 when empty; sum / weight when weighted, else sum / count.
    float mean() const;

    uint32 getCapacity() const { return capacity; }
    uint32 getCount() const { return count; }
    uint32 getPosition() const { return position; }
    float getSum() const { return sum; }
    float getWeight() const { return weight; }
    float getDecay() const { return decay; }
    float valueAt(uint32 slot) const { return slot < capacity ? values[slot] : 0.0f; }

private:
    bool weighted() const { return decay > 0.0f && decay < 1.0f; }

    float* values = nullptr;
    float sum = 0.0f;
    float decay = 0.0f;
    float weight = 0.0f;
    uint32 capacity = 0;
    uint32 position = 0;
    uint32 count = 0;
};
