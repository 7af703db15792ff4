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
//
// A pool may lend its buffers from another pool instead (`lendFrom`): its
// n-th request then gets the lender's n-th buffer, the same one every
// borrower's n-th request gets. Units whose blocks hand everything they
// write to its readers within the block share buffers so, and a block of
// many such units touches the buffers of one. A lender keeps every buffer
// it lent until `releaseAll`, even past a new block size, since borrowers
// take new ones one by one.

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
    // Lends from `lender` from the next assignment on; null gives the pool
    // buffers of its own again. The lender outlives the lending.
    void lendFrom(ABufferPool* lender);
    ABufferPool* getLender() const { return lender; }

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
    // The lender's side: buffer `index` of `frames` frames, made when there
    // are fewer; null when none could be made.
    float* lend(int32 index, int32 frames);

    CmObject* owner;
    ABufferPool* lender = nullptr;
    std::vector<Slab> slabs;
    std::vector<float*> buffers;
    int32 blockSize = 0;
    int32 counted = 0;
    int32 handedOut = 0;
    bool settled = false;
};
