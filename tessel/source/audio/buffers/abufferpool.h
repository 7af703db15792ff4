#pragma once
// A unit's pool of block-size float buffers. Buffers are handed out in two
// passes: the first pass over the unit's operators only counts what they
// ask for, `settle` then makes that many buffers, and the second pass hands
// each request a buffer of its own. Every buffer stays where it is until
// `releaseAll` or a new block size, so the addresses the operators keep
// hold from one buffer connection to the next.
//
// The buffers a settle makes lie side by side in one block of memory, each
// on its own cache lines: a unit's block then touches few lines, and in
// order, which matters once many units share the caches.

#include "base/object/ftypes.h"

#include <memory>
#include <vector>

class CmObject;

class ABufferPool
{
public:
    explicit ABufferPool(CmObject* owner = nullptr) : owner(owner) {}
    ABufferPool(const ABufferPool&) = delete;
    ABufferPool& operator=(const ABufferPool&) = delete;

    // Gives every buffer back.
    void releaseAll();
    // A new assignment for `blockSize` frames; requests are counted from now.
    void beginAssignment(int32 blockSize);
    // Ends the counting pass: makes as many buffers as were asked for.
    void settle();
    // A zeroed buffer no other request of this assignment receives; null
    // during the counting pass and for a block size below 1.
    float* request(CmObject* requester);

    CmObject* getOwner() const { return owner; }
    int32 getBufferCount() const { return static_cast<int32>(buffers.size()); }
    int32 getBlockSize() const { return blockSize; }
    bool isSettled() const { return settled; }

private:
    struct AlignedFree
    {
        void operator()(float* memory) const;
    };
    using Slab = std::unique_ptr<float[], AlignedFree>;

    // Makes `count` more buffers in one slab; false when none could be made.
    bool make(int32 count);

    CmObject* owner;
    std::vector<Slab> slabs;
    std::vector<float*> buffers;
    int32 blockSize = 0;
    int32 counted = 0;
    int32 handedOut = 0;
    bool settled = false;
};
