/*
 * Sample blocks change hands by pointer, so passing one between a reader and the pool copies no
 * bytes. Obtaining takes a holder out of the list under the lock, moves its block into the target
 * and drops the empty holder; recycling wraps the block in a new holder and lists it. The list
 * normally leaves its entries' references alone, so code that takes one out must release it.
 * Trimming and destruction switch the list to owning instead.
 */
#include "audio/buffers/audiobuffer.h"

#include "base/memory/fmemoryzone.h"
#include "base/object/finitializer.h"

#include <cstring>

// ---------------------------------------------------------------------------
// AudioBuffer

AudioBuffer::AudioBuffer(uint32 size)
{
    if (size == 0) return;
    data = FMemoryZone::audio().allocate(size);
    if (!data) return;
    capacity = size;
    std::memset(data, 0, size);
}

AudioBuffer::AudioBuffer(const AudioBuffer& other) : CmObject(other), fill(other.fill)
{
    if (!other.data || other.capacity == 0) return;
    data = FMemoryZone::audio().allocate(other.capacity);
    if (!data) return;
    capacity = other.capacity;
    std::memcpy(data, other.data, capacity);
}

AudioBuffer::~AudioBuffer()
{
    freeBlock();
}

void AudioBuffer::freeBlock()
{
    FMemoryZone::audio().free(data);
    data = nullptr;
    capacity = 0;
}

bool AudioBuffer::ensureCapacity(uint32 size, bool clear)
{
    // Size 0 succeeds even without a block.
    if (capacity >= size) return data != nullptr || size == 0;
    void* block = FMemoryZone::audio().resize(data, size);
    if (!block)
    {
        // The old content is cleared anyway, so a fresh block serves as well.
        freeBlock();
        block = FMemoryZone::audio().allocate(size);
    }
    // The byte count is dropped on failure too, since the old content is gone either way.
    fill = 0;
    data = block;
    capacity = block ? size : 0;
    if (block && clear) std::memset(block, 0, size);
    return block != nullptr;
}

void AudioBuffer::takeMemory(AudioBuffer& other)
{
    // Taking from itself would free the block and leave the buffer empty.
    if (&other == this) return;
    freeBlock();
    data = other.data;
    capacity = other.capacity;
    fill = 0;
    other.data = nullptr;
    other.capacity = 0;
    other.fill = 0;
}

// ---------------------------------------------------------------------------
// AudioBufferPool

std::atomic<AudioBufferPool*> AudioBufferPool::globalPool{nullptr};

AudioBufferPool::AudioBufferPool(int32 maxCount) : lock("AudioBufferPool"), maxCount(maxCount) {}

AudioBufferPool::~AudioBufferPool()
{
    FGuard guard(lock);
    buffers.ownership = 1;
    buffers.removeAll();
}

void AudioBufferPool::addNew(uint32 size)
{
    auto* buffer = new AudioBuffer(size);
    if (!buffers.add(buffer)) buffer->releaseRef();
}

void AudioBufferPool::preallocate(int32 n, uint32 size)
{
    FGuard guard(lock);
    while (buffers.count() < n)
    {
        const int32 before = buffers.count();
        addNew(size);
        // An add that fails leaves the count unchanged, and the loop would then never end.
        if (buffers.count() == before) break;
    }
}

bool AudioBufferPool::trim(int32 n)
{
    if (n < 0) return false;
    FGuard guard(lock);
    buffers.ownership = 1;
    while (buffers.count() > n)
        buffers.removeAt(buffers.count() - 1);
    // Back to not owning, because obtain and recycle still use an entry after removing it.
    buffers.ownership = 0;
    return true;
}

uint32 AudioBufferPool::capacityAt(int32 index)
{
    FGuard guard(lock);
    auto* buffer = static_cast<AudioBuffer*>(buffers.at(index));
    return buffer ? buffer->getCapacity() : 0;
}

void AudioBufferPool::obtain(AudioBuffer& target, uint32 size, bool clear)
{
    if (size == 0) return;
    // A target that already has a block grows it and leaves the pool alone.
    if (target.getCapacity() != 0)
    {
        target.ensureCapacity(size, clear);
        return;
    }
    AudioBuffer* found = nullptr;
    {
        FGuard guard(lock);
        // First fit from the end, not best fit: with 8192, 4096 and 1024 pooled, a request for
        // 2000 takes the 4096 block.
        for (int32 i = buffers.count() - 1; i >= 0; --i)
        {
            auto* buffer = static_cast<AudioBuffer*>(buffers.at(i));
            if (buffer->getCapacity() >= size)
            {
                buffers.removeAt(i);
                found = buffer;
                break;
            }
        }
    }
    if (!found)
    {
        target.ensureCapacity(size, clear);
        return;
    }
    // The pooled block comes as it was given back, not cleared.
    target.takeMemory(*found);
    // This is the reference the list held; the holder is empty by now, so no sample memory goes
    // with it.
    found->releaseRef();
}

void AudioBufferPool::recycle(AudioBuffer& source)
{
    if (source.getCapacity() == 0) return;
    auto* kept = new AudioBuffer;
    kept->takeMemory(source);
    FGuard guard(lock);
    if (!buffers.add(kept))
    {
        // Releasing the holder frees the block it took, and the source is empty all the same.
        kept->releaseRef();
        return;
    }
    // One eviction is enough, as each call adds one buffer. The newcomer can be the one to go: at
    // a maximum of 2 with 4096 and 1024 pooled, a recycled 512 is dropped at once. Among equal
    // sizes the earliest in the list goes.
    if (maxCount < 1 || buffers.count() <= maxCount) return;
    int32 smallest = 0;
    for (int32 i = 1; i < buffers.count(); ++i)
        if (static_cast<AudioBuffer*>(buffers.at(i))->getCapacity() <
            static_cast<AudioBuffer*>(buffers.at(smallest))->getCapacity())
            smallest = i;
    CmObject* evicted = buffers.at(smallest);
    buffers.removeAt(smallest);
    evicted->releaseRef();
}

void AudioBufferPool::obtainGlobal(AudioBuffer& target, uint32 size)
{
    if (AudioBufferPool* pool = global())
        pool->obtain(target, size);
    else if (size != 0)
        target.ensureCapacity(size);
}

void AudioBufferPool::recycleGlobal(AudioBuffer& target)
{
    if (AudioBufferPool* pool = global())
        pool->recycle(target);
    else
    {
        // The local's destructor frees the block at the end of this scope.
        AudioBuffer dropped;
        dropped.takeMemory(target);
    }
}

// The global pool lives from the start-up step "AudioAccessor" to its
// shut-down step.
struct AudioBufferPoolStartup
{
    static void create()
    {
        if (!AudioBufferPool::global())
            AudioBufferPool::globalPool.store(new AudioBufferPool(AudioBufferPool::kGlobalMaxCount),
                                              std::memory_order_release);
    }
    // The pointer is cleared before the pool is deleted, so later calls find null and use their
    // fallback; a repeated call deletes null, which does nothing.
    static void destroy() { delete AudioBufferPool::globalPool.exchange(nullptr, std::memory_order_acq_rel); }
};

namespace
{
FInitializer gAccessorStartup(&AudioBufferPoolStartup::create, "AudioAccessor");
FTerminator gAccessorShutdown(&AudioBufferPoolStartup::destroy, "AudioAccessor");
} // namespace
