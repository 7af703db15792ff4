#include "audio/buffers/abufferpool.h"

#include <algorithm>
#include <new>

namespace
{

constexpr size_t kLineBytes = 64;
constexpr size_t kLineFloats = kLineBytes / sizeof(float);

} // namespace

void ABufferPool::AlignedFree::operator()(float* memory) const
{
    ::operator delete[](memory, std::align_val_t(kLineBytes));
}

void ABufferPool::releaseAll()
{
    buffers.clear();
    slabs.clear();
    counted = handedOut = 0;
    settled = false;
}

void ABufferPool::beginAssignment(int32 frames)
{
    // Buffers of another size cannot serve; the same size keeps its addresses.
    if (frames != blockSize && !lender)
    {
        buffers.clear();
        slabs.clear();
    }
    blockSize = frames;
    counted = handedOut = 0;
    settled = false;
}

void ABufferPool::settle()
{
    if (lender)
    {
        settled = true;
        handedOut = 0;
        return;
    }
    if (static_cast<int32>(buffers.size()) < counted) make(counted - static_cast<int32>(buffers.size()));
    settled = true;
    handedOut = 0;
}

bool ABufferPool::make(int32 count)
{
    if (blockSize < 1 || count < 1) return false;
    // Each buffer starts on a line of its own. Block sizes of whole
    // multiples of four lines get one line more between buffers: otherwise
    // neighbours would lie a multiple of 4 KiB apart, where the processor
    // takes a load from one for a store to the other and waits.
    size_t stride = (static_cast<size_t>(blockSize) + kLineFloats - 1) / kLineFloats * kLineFloats;
    if (stride % (4 * kLineFloats) == 0) stride += kLineFloats;
    Slab slab(new (std::align_val_t(kLineBytes)) float[stride * static_cast<size_t>(count)]);
    for (int32 i = 0; i < count; ++i)
        buffers.push_back(slab.get() + stride * static_cast<size_t>(i));
    slabs.push_back(std::move(slab));
    return true;
}

void ABufferPool::lendFrom(ABufferPool* from)
{
    if (from == this) from = nullptr;
    if (from == lender) return;
    lender = from;
    // Own buffers go once the pool lends from another, and are made anew
    // when it stops.
    buffers.clear();
    slabs.clear();
    counted = handedOut = 0;
    settled = false;
}

float* ABufferPool::lend(int32 index, int32 frames)
{
    if (frames < 1 || index < 0) return nullptr;
    if (frames != blockSize)
    {
        // Borrowers still hold the old buffers until their next assignment:
        // the slabs stay, only the list starts again.
        buffers.clear();
        blockSize = frames;
    }
    while (index >= static_cast<int32>(buffers.size()))
        if (!make(std::max(index + 1 - static_cast<int32>(buffers.size()), 1))) return nullptr;
    return buffers[static_cast<size_t>(index)];
}

float* ABufferPool::request(CmObject*)
{
    if (!settled)
    {
        ++counted;
        return nullptr;
    }
    if (lender)
    {
        float* buffer = lender->lend(handedOut++, blockSize);
        if (buffer) std::fill(buffer, buffer + blockSize, 0.0f);
        return buffer;
    }
    // A second pass that asks for more than the first still gets buffers of
    // its own: new ones leave the addresses handed out so far as they are.
    if (handedOut >= static_cast<int32>(buffers.size()) && !make(1)) return nullptr;
    float* buffer = buffers[static_cast<size_t>(handedOut++)];
    std::fill(buffer, buffer + blockSize, 0.0f);
    return buffer;
}
