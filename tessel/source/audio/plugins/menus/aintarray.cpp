#include "audio/plugins/menus/aintarray.h"

#include <algorithm>
#include <new>

AIntArray::AIntArray(const AIntArray& other)
{
    assign(other.values, other.size);
}

AIntArray& AIntArray::operator=(const AIntArray& other)
{
    if (this == &other) return *this;
    if (other.size == 0)
        resize(0);
    else
        assign(other.values, other.size);
    return *this;
}

AIntArray::~AIntArray()
{
    delete[] values;
}

bool AIntArray::resize(int32 newCount)
{
    if (newCount < 0) return false;
    if (newCount == 0)
    {
        delete[] values;
        values = nullptr;
        size = 0;
        return true;
    }
    int32* block = new (std::nothrow) int32[static_cast<size_t>(newCount)]();
    if (!block) return false;
    std::copy(values, values + std::min(size, newCount), block);
    delete[] values;
    values = block;
    size = newCount;
    return true;
}

void AIntArray::assign(const int32* source, int32 valueCount)
{
    if (!source || valueCount <= 0) return;
    if (!resize(valueCount)) return;
    std::copy(source, source + valueCount, values);
}
