#include "audio/buffers/abufferpool.h"

#include <algorithm>

void ABufferPool::releaseAll()
{
    buffers.clear();
    counted = handedOut = 0;
    settled = false;
}

void ABufferPool::beginAssignment(int32 frames)
{
    // Buffers of another size cannot serve; the same size keeps its addresses.
    if (frames != blockSize) buffers.clear();
    blockSize = frames;
    counted = handedOut = 0;
    settled = false;
}

void ABufferPool::settle()
{
    while (static_cast<int32>(buffers.size()) < counted)
        if (!make()) break;
    settled = true;
    handedOut = 0;
}

float* ABufferPool::make()
{
    if (blockSize < 1) return nullptr;
    buffers.push_back(std::make_unique<float[]>(static_cast<size_t>(blockSize)));
    return buffers.back().get();
}

float* ABufferPool::request(CmObject*)
{
    if (!settled)
    {
        ++counted;
        return nullptr;
    }
    // A second pass that asks for more than the first still gets buffers of
    // its own: new ones leave the addresses handed out so far as they are.
    if (handedOut < static_cast<int32>(buffers.size()))
    {
        float* buffer = buffers[static_cast<size_t>(handedOut++)].get();
        std::fill(buffer, buffer + blockSize, 0.0f);
        return buffer;
    }
    float* buffer = make();
    if (buffer) ++handedOut;
    return buffer;
}
