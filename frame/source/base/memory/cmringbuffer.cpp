#include "base/memory/cmringbuffer.h"

#include "base/notify/fhostclasses.h"

#include <algorithm>
#include <cstring>

using namespace Veltraxon;

QUIVRA_DEFINE_IID(Veltraxon::IRingBuffer, "EE4CA84AA1E2460980F9A4991415CC26");

CmRingBuffer::CmRingBuffer(uint32 capacity)
{
    if (capacity > 0 && capacity < 0xFFFFFFFFu) storage.setSize(capacity + 1);
}

CmRingBuffer::CmRingBuffer(const CmRingBuffer& other)
    : CmObject(other), IRingBuffer(), storage(other.storage), writePosition(other.writePosition.load()),
      readPosition(other.readPosition.load())
{
    if (storage.getSize() != other.storage.getSize())
    {
        writePosition = 0;
        readPosition = 0;
    }
}

tresult CmRingBuffer::queryInterface(const TUID queried, void** obj)
{
    if (iidEqual(queried, IRingBuffer::iid))
    {
        addRef();
        *obj = static_cast<IRingBuffer*>(this);
        return kResultOk;
    }
    return CmObject::queryInterface(queried, obj);
}

uint32 CmRingBuffer::freeFor(uint32 writeAt, uint32 readAt) const
{
    uint32 total = storage.getSize();
    if (total == 0) return 0;
    int64 free = static_cast<int64>(readAt) - writeAt - 1;
    if (free < 0) free += total;
    return static_cast<uint32>(free);
}

uint32 CmRingBuffer::getSize()
{
    uint32 total = storage.getSize();
    return total ? total - 1 : 0;
}

uint32 CmRingBuffer::getFree()
{
    return freeFor(writePosition.load(std::memory_order_acquire),
                   readPosition.load(std::memory_order_acquire));
}

uint32 CmRingBuffer::getUsed()
{
    return getSize() - getFree();
}

uint32 CmRingBuffer::write(const void* data, uint32 count)
{
    if (!data) return 0;
    uint32 writeAt = writePosition.load(std::memory_order_relaxed);
    uint32 free = freeFor(writeAt, readPosition.load(std::memory_order_acquire));
    if (free == 0) return 0;
    count = std::min(count, free);

    auto* bytes = static_cast<uint8*>(storage.getData());
    uint32 total = storage.getSize();
    // Up to the end of the storage, then from its start.
    uint32 first = std::min(count, total - writeAt);
    std::memcpy(bytes + writeAt, data, first);
    std::memcpy(bytes, static_cast<const uint8*>(data) + first, count - first);
    writeAt += count;
    if (writeAt >= total) writeAt -= total;
    writePosition.store(writeAt, std::memory_order_release);
    return count;
}

uint32 CmRingBuffer::read(void* data, uint32 count)
{
    if (!data) return 0;
    uint32 readAt = readPosition.load(std::memory_order_relaxed);
    uint32 writeAt = writePosition.load(std::memory_order_acquire);
    uint32 used = getSize() - freeFor(writeAt, readAt);
    if (used == 0) return 0;
    count = std::min(count, used);

    const auto* bytes = static_cast<const uint8*>(storage.getData());
    uint32 total = storage.getSize();
    uint32 first = std::min(count, total - readAt);
    std::memcpy(data, bytes + readAt, first);
    std::memcpy(static_cast<uint8*>(data) + first, bytes, count - first);
    readAt += count;
    if (readAt >= total) readAt -= total;
    readPosition.store(readAt, std::memory_order_release);
    return count;
}

tresult CmRingBuffer::setSize(uint32 capacity)
{
    bool ok = capacity < 0xFFFFFFFFu && storage.setSize(capacity == 0 ? 0 : capacity + 1);
    if (!ok) storage.setSize(0);
    reset();
    return ok ? kResultOk : kResultFalse;
}

void CmRingBuffer::reset()
{
    writePosition.store(0, std::memory_order_relaxed);
    readPosition.store(0, std::memory_order_release);
}

FUnknown* CmRingBuffer::createForHost()
{
    return static_cast<IRingBuffer*>(new CmRingBuffer(0));
}

namespace
{

void registerRingBuffer()
{
    FHostClasses::registerClass(IRingBuffer::iid, CmRingBuffer::createForHost);
}

[[maybe_unused]] const bool ringBufferRegistrarAdded = (FHostClasses::addRegistrar(registerRingBuffer), true);

} // namespace
