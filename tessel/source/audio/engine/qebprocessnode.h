#pragma once
// The processing graph is a tree of nodes under the one root processor: units
// (scheduled once per driver block) below the root, operators (steps of signal
// processing) below the units. A node passes the engine-wide settings (rate,
// block and slice size, buffer sets, start and stop) down the tree.
//
// The tree is changed only on the GUI thread while the root is suspended; the
// per-block hooks run on the thread that processes the node's unit, so they
// are marked non-blocking and nothing in a node is locked.

#include "base/object/cmobject.h"
#include "base/strings/vstring.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <vector>

// The delay-compensation state handed from the root to the units and on to
// their operators. Every value is a signed sample count at the engine rate.
struct QebCompensationContext
{
    // The samples of delay ahead of the node being asked.
    int64 latency = 0;
    // The largest total delay of the units compensated so far; the root keeps it.
    int64 totalDelay = 0;
};

class QebProcessNode : public CmObject
{
    CM_DECLARE_CLASS(QebProcessNode, CmObject)

    explicit QebProcessNode(const char16* name = nullptr);
    // Copies every field; the children are the same pointers, without owning them.
    QebProcessNode(const QebProcessNode& other);
    // Leaves the parent first, and lets go of the children.
    ~QebProcessNode() override;

    virtual void setName(const Veltraxon::String& name);
    // Ignores null and nodes already held; passes rate and block size down.
    virtual void addChild(QebProcessNode* node);
    // Told the top node whenever a node's parent changes; passes on.
    virtual void setRoot(QebProcessNode* top);
    virtual void setBlockSize(int32 blockSize, int32 sliceSize);
    virtual void setSampleRate(double rate);
    virtual void activate();
    virtual void prepare();
    // Stored only: enabling is each node's own.
    virtual void setEnabled(bool state);
    // Final and inline: every block's chain walk asks each patcher.
    virtual bool isEnabled() const QUIVRA_NONBLOCKING final { return enabled; }
    // 2 while the root renders offline, else 0.
    virtual void setProcessFlags(int32 flags);
    virtual void reset();
    virtual void applyBufferSetCount(int32 count);
    // Start and stop reach the children only while this node is enabled.
    virtual void start();
    virtual void stop();
    // Reaches every child, enabled or not: the buffers switch as a whole.
    virtual void selectBufferSet(int32 index) QUIVRA_NONBLOCKING;
    // Whether output was produced.
    virtual bool process() QUIVRA_NONBLOCKING;
    virtual void restartAfterStop() QUIVRA_NONBLOCKING;
    virtual void finishBeforeStop() QUIVRA_NONBLOCKING;

    void setParent(QebProcessNode* parent);
    void removeChild(QebProcessNode* node);
    void removeAllChildren();
    // Follows the parents up; a node without a parent is its own top.
    QebProcessNode* getTop();

    QebProcessNode* getParent() const { return parent; }
    int32 getChildCount() const { return static_cast<int32>(children.size()); }
    QebProcessNode* getChild(int32 index) const;
    const Veltraxon::String& getName() const { return name; }

    double getSampleRate() const { return sampleRate; }
    double getInverseSampleRate() const { return inverseSampleRate; }
    double getInverseSliceSize() const { return inverseSliceSize; }
    int32 getBlockSize() const { return blockSize; }
    int32 getSliceSize() const { return sliceSize; }
    int32 getBufferSetCount() const { return bufferSetCount; }
    int32 getCurrentBufferSet() const { return currentBufferSet; }

    // Moves after every node's edit count, later than it: a caller that
    // found operators idle while this held may skip them again without
    // asking them, as long as it holds (read it first, with acquire).
    static Veltraxon::uint32 allStateEdits() QUIVRA_NONBLOCKING
    {
        return allStateEditCount.load(std::memory_order_acquire);
    }

protected:
    // Every edit of what a block reads moves the edit count after the edit,
    // with release: the node's own setters here, and each writer of the
    // state a class's block reads (setters that a block may race with store
    // first, then move it). An operator's block that found nothing to do
    // marks itself idle under the count (QebOperator::blockIsIdle).
    void stateEdited() QUIVRA_NONBLOCKING
    {
        stateEdits.fetch_add(1, std::memory_order_release);
        allStateEditCount.fetch_add(1, std::memory_order_release);
    }

    double inverseSliceSize = 0.0;
    int32 blockSize = 0;
    int32 sliceSize = 0;
    int32 bufferSetCount = 1;
    int32 currentBufferSet = 0;
    // An operator's buffer set whose tables both its pin sides hold; -1 for
    // none. Kept here, beside the virtual table, because an operator's
    // in-place answer for the block needs only this and its own fields.
    int32 tablesSet = -1;
    bool enabled = true;
    // An operator's idle mark (QebOperator::blockIsIdle), here for the same
    // reason: a block skipped as idle reads this line only. The edit count,
    // the count the marks were made at and a bit per set of tables (bit 31
    // stands for no set, never marked).
    std::atomic<Veltraxon::uint32> stateEdits{0};
    Veltraxon::uint32 idleEdits = 0;
    Veltraxon::uint32 idleSets = 0;
    // What a block reads lies above, on the object's first line with its
    // virtual table; the rates (a block asks for them rarely) and the
    // tree's bookkeeping below.
    double sampleRate = 0.0;
    double inverseSampleRate = 0.0;
    // Every node's edits, on a line of its own: read by every channel's
    // block, written only by edits.
    alignas(64) static inline std::atomic<Veltraxon::uint32> allStateEditCount{0};
    Veltraxon::String name;
    QebProcessNode* parent = nullptr;
    std::vector<QebProcessNode*> children;
};
