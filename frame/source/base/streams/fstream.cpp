#include "base/streams/fmemorystream.h"

#include <cstring>
#include <new>

CM_IMPLEMENT_ABSTRACT_CLASS(FStream, CmObject, 1);
CM_IMPLEMENT_CLASS(FMemoryStream, FStream, 1);

FMemoryStream::FMemoryStream(const void* bytes, int64 size)
{
    if (bytes && size > 0)
    {
        const auto* first = static_cast<const uint8*>(bytes);
        data.assign(first, first + size);
    }
}

int64 FMemoryStream::readRaw(void* buffer, int64 size)
{
    if (size <= 0) return 0;
    if (!buffer)
    {
        setFailed();
        return 0;
    }
    int64 available = getSize() - position;
    int64 moved = available <= 0 ? 0 : (size < available ? size : available);
    if (moved > 0)
    {
        std::memcpy(buffer, data.data() + position, static_cast<size_t>(moved));
        position += moved;
    }
    if (moved < size) setFailed();
    return moved;
}

int64 FMemoryStream::writeRaw(const void* buffer, int64 size)
{
    if (size <= 0) return 0;
    if (!buffer || position > INT64_MAX - size)
    {
        setFailed();
        return 0;
    }
    int64 end = position + size;
    if (end > getSize())
    {
        try
        {
            data.resize(static_cast<size_t>(end));
        }
        catch (const std::bad_alloc&)
        {
            setFailed();
            return 0;
        }
        catch (const std::length_error&)
        {
            setFailed();
            return 0;
        }
    }
    std::memcpy(data.data() + position, buffer, static_cast<size_t>(size));
    position = end;
    return size;
}

int64 FMemoryStream::seek(int64 target, int32 mode)
{
    if (mode == 1)
    {
        if ((target > 0 && position > INT64_MAX - target)) return -1;
        target += position;
    }
    else if (mode != 0)
        return -1;
    if (target < 0) return -1;
    position = target;
    return position;
}
