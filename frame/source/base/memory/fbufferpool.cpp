#include "base/memory/fbufferpool.h"

FBufferPool::FBufferPool() : blocks(0, 10) {}

FBufferPool::~FBufferPool()
{
    FGuard guard(lock);
    blocks.ownership = 1;
    blocks.removeAll();
}

int32 FBufferPool::firstFit(uint32 size) const
{
    for (int32 i = 0, n = blocks.count(); i < n; ++i)
        if (static_cast<CmBuffer*>(blocks.at(i))->getSize() >= size) return i;
    return -1;
}

CmBuffer* FBufferPool::get(uint32 size)
{
    if (size > 0)
    {
        FGuard guard(lock);
        int32 index = firstFit(size);
        if (index >= 0)
        {
            auto* block = static_cast<CmBuffer*>(blocks.at(index));
            blocks.removeAt(index);
            return block;
        }
    }
    return new CmBuffer(size);
}

void FBufferPool::put(CmBuffer* block)
{
    if (!block) return;
    if (!block->getData())
    {
        block->releaseRef();
        return;
    }
    FGuard guard(lock);
    blocks.add(block);
}

bool FBufferPool::fill(Veltraxon::Buffer& buffer, uint32 size)
{
    if (size == 0) return true;
    if (buffer.getData()) return buffer.setSize(size);

    CmBuffer* block = nullptr;
    {
        FGuard guard(lock);
        int32 index = firstFit(size);
        if (index >= 0)
        {
            block = static_cast<CmBuffer*>(blocks.at(index));
            blocks.removeAt(index);
        }
    }
    if (!block) return buffer.setSize(size);
    buffer.take(*block);
    block->releaseRef();
    return true;
}

void FBufferPool::giveBack(Veltraxon::Buffer& buffer)
{
    if (!buffer.getData()) return;
    auto* block = new CmBuffer;
    block->take(buffer);
    FGuard guard(lock);
    blocks.add(block);
}

void FBufferPool::trim(int32 maximum)
{
    if (maximum < 0) return;
    FGuard guard(lock);
    blocks.ownership = 1;
    while (blocks.count() > maximum)
        blocks.removeAt(blocks.count() - 1);
    blocks.ownership = 0;
}

int32 FBufferPool::count()
{
    FGuard guard(lock);
    return blocks.count();
}
