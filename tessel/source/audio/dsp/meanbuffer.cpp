/*
 * Keeps a ring of floats beside a running sum, so reading the mean takes no pass over the slots.
 * add moves position round the ring and swaps the oldest value for the new one once it is full.
 * resize refills a new array with the present mean, and drop goes through it twice when the buffer
 * is weighted.
 */
#include "audio/dsp/meanbuffer.h"

#include <algorithm>

meanBuffer::meanBuffer(uint32 capacityValue, float decayValue)
    : values(new float[capacityValue]()), decay(decayValue), capacity(capacityValue)
{
}

meanBuffer::meanBuffer(const meanBuffer& other)
    : CmObject(other), values(new float[other.capacity]), sum(other.sum), decay(other.decay),
      weight(other.weight), capacity(other.capacity), position(other.position), count(other.count)
{
    std::copy(other.values, other.values + capacity, values);
}

meanBuffer::~meanBuffer()
{
    delete[] values;
}

float meanBuffer::mean() const
{
    if (count == 0) return 0.0f;
    return weighted() ? sum / weight : sum / static_cast<float>(count);
}

void meanBuffer::resize(uint32 n)
{
    if (n == 0) n = 1;
    // Read before count, sum and capacity change. Unweighted, eight values of mean 2 cut to four
    // slots give count 4 and sum 8, so the mean stays 2.
    const float m = mean();
    auto* fresh = new float[n];
    std::fill(fresh, fresh + n, m);
    delete[] values;
    values = fresh;
    capacity = n;
    count = std::min(count, n);
    sum = static_cast<float>(count) * m;
    position = count == capacity ? 0 : count;
    if (weighted())
    {
        weight = 0.0f;
        for (uint32 i = 0; i < n; ++i)
            weight = weight * decay + 1.0f;
    }
}

void meanBuffer::drop(uint32 k)
{
    if (weighted())
    {
        const uint32 keep = capacity;
        resize(count > k ? count - k : 0);
        resize(keep);
        return;
    }
    for (uint32 j = 0; j < k && count > 0; ++j)
    {
        const bool full = count == capacity;
        if (position >= count) position = 0;
        // Leaves the sum first, as the copy below writes over this slot.
        sum -= values[position];
        std::copy(values + position + 1, values + count, values + position);
        --count;
        if (!full) position = count;
    }
}

void meanBuffer::add(float value)
{
    if (count == capacity)
        sum -= values[position];
    else
        ++count;
    values[position] = value;
    sum += value;
    position = position + 1 == capacity ? 0 : position + 1;
}
