#pragma once
// A process unit is one schedulable piece of the graph (a mixer channel, a
// bus, a recorder, the driver outputs, a synth, or a barrier of the
// multiprocessing scheme). Units are the root's children; each owns a tree
// of operators and a buffer pool, and the root runs the enabled units once
// per block in an order where every unit follows the units it reads from.
//
// The order is built at resume by `insertInOrder`, depth first from the units
// nobody reads. With worker threads the order falls into phases separated by
// groups of barrier copies, one copy per thread, so that a unit starts only
// after every source has finished on whichever thread ran it.
//
// A single unit can be changed while the engine keeps running, with
// `beginChange` and `endChange`. The GUI thread raises waiting and then reads
// the in-process mark; the unit's thread raises the mark and then reads
// waiting (`enterProcess`). Both are sequentially consistent, so at least one
// side sees the other: either the block does no work, or the change waits.

#include "audio/engine/qebprocessnode.h"
#include "platform/threads/nonblocking.h"

#include <atomic>
#include <memory>
#include <vector>

class ABufferPool;
class QebOpOutputPatcher;
class QebOperator;
class QebProcessRoot;
class QebProcessUnit;

using QebUnitList = std::vector<QebProcessUnit*>;

// The unit's name as the mixer shows it, with room for the counters of a
// meter strip.
struct QebUnitLabel
{
    static constexpr int32 kMaxText = 31;
    uint8 counters[24] = {};
    char16 text[kMaxText + 1] = {};
};

class QebProcessUnit : public QebProcessNode
{
    CM_DECLARE_CLASS_IDENTITY(QebProcessUnit, QebProcessNode)
    FClass* classInfo() const override { return &QebProcessUnit::classRecord; }
    // Units are owned by their models and never copied.
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    // How long `beginChange` waits for the unit's thread, and how often it looks.
    static constexpr int64 kChangeTimeoutMs = 1000;
    static constexpr int32 kChangePollMs = 50;

    explicit QebProcessUnit(const char16* name = nullptr);
    QebProcessUnit(const QebProcessUnit&) = delete;
    QebProcessUnit& operator=(const QebProcessUnit&) = delete;
    ~QebProcessUnit() override;

    // Node behaviour.
    void setName(const Veltraxon::String& name) override;
    // A unit that leaves its root gives back the buffers it borrowed there.
    void setRoot(QebProcessNode* top) override;
    // Rebuilds the buffers and marks the root's order dirty when the latency changed.
    void prepare() override;
    // Runs a deferred buffer update first.
    void start() override;
    void stop() override;
    bool process() QUIVRA_NONBLOCKING override;

    // Operations units add, in their published order.
    virtual void insertInOrder(QebUnitList& order);
    virtual bool isTerminator() const QUIVRA_NONBLOCKING;
    // Samples of delay to the unit's main output.
    virtual int64 getLatency();
    virtual int64 getLatencyTo(QebOperator* target);
    virtual void applyDelayCompensation(QebCompensationContext& context);
    virtual int64 getTotalDelay();
    virtual void resetDelayCompensation();
    virtual int32 inputUnitCount() const;
    virtual QebProcessUnit* inputUnitAt(int32 index) const;
    virtual int32 outputUnitCount() const;
    virtual QebProcessUnit* outputUnitAt(int32 index) const;
    // Five places nothing in the engine calls; derived units keep them as they are.
    virtual bool reservedQuery() const;
    virtual bool reservedOperation(bool first, bool second);
    virtual void reservedHook();
    virtual void reservedReset();
    virtual int64 reservedPosition() const;
    virtual bool hasExternalEffect() const;
    // Connects the operators' buffers for the current set, sources first.
    virtual bool assignBuffers(ABufferPool* pool);
    virtual void setBufferSetCount(int32 count);
    virtual void resetBufferSetCount();
    // Every reader has taken the latest output.
    virtual bool destinationsConsumed() const QUIVRA_NONBLOCKING;
    // The output paths are quiet: as many blocks taken as produced.
    virtual bool destinationsIdle() const;
    // The model that made the unit is going while another holder may keep
    // the unit alive: the unit lets go of everything it borrowed from the
    // model and leaves the graph, inert from then on. Units that borrow
    // nothing have nothing to do.
    virtual void ownerGoing() {}
    // The object (an operator of the unit) whose sums may be split by frame
    // range across the threads of the unit's phase (QebMpFrameSplit), which
    // names itself so when it offers them; null when none. Asked when the
    // schedule is built.
    virtual const void* frameSplitter() const { return nullptr; }
    // Whether every block of the unit hands all it writes to its readers
    // within the block: each reader is a bus fed through one of `outputs`
    // (filled when the answer is true), nothing else reads the unit's
    // buffers, and no block reads what an earlier one left in them. When
    // each of those buses takes its sources as they record (QebOpBus), the
    // root lets such units share one set of buffers. Asked when the order is
    // built; false by default.
    virtual bool handsBlocksOver(std::vector<QebOpOutputPatcher*>& outputs) const
    {
        (void)outputs;
        return false;
    }

    // The parent when it is the root.
    QebProcessRoot* getRoot() const;
    // Rebuilds the buffers of every set; deferred to `start` while the root is suspended.
    void updateBuffers();
    void releasePoolBuffers();
    // The buffers come from `lender` from now on (null: buffers of the
    // unit's own again); they are rebuilt at once when that changes, so
    // only while the unit is out of its block.
    void lendBuffersFrom(ABufferPool* lender);
    bool borrowsBuffers() const;
    // Prepares a change from the GUI thread while the engine runs; false
    // when the unit's thread did not go quiet in time (skip the change then).
    bool beginChange();
    void endChange();
    // Adds the unit and, recursively, every input (output) unit not yet held.
    void collectInputClosure(QebUnitList& set);
    void collectOutputClosure(QebUnitList& set);
    // Whether `other` is this unit or one it reads from, directly or not.
    bool dependsOn(const QebProcessUnit* other) const;

    // Derived units open every block with this: it raises the in-process mark
    // and then reads waiting. False while a change waits: the block must do
    // no work then, and the mark falls once the destinations have consumed.
    // Only a waiting block lowers the mark, so one still up was raised by an earlier
    // block, which the engine's block hand-over orders before this one: it
    // is ahead of the read of waiting in the single order of both sides'
    // accesses, and the block need not raise it again (a locked exchange).
    bool enterProcess() QUIVRA_NONBLOCKING
    {
        if (!inProcess.load(std::memory_order_relaxed)) inProcess.store(true);
        if (!waiting.load()) return true;
        return leaveWaitingBlock();
    }

    void setThreadIndex(int32 index) QUIVRA_NONBLOCKING { threadIndex.store(index, std::memory_order_relaxed); }
    int32 getThreadIndex() const QUIVRA_NONBLOCKING { return threadIndex.load(std::memory_order_relaxed); }
    ABufferPool* getBufferPool() const { return bufferPool.get(); }
    bool isStopped() const { return stopped; }
    bool isWaiting() const { return waiting.load(); }
    bool isInProcess() const { return inProcess.load(); }
    void setInProcess(bool state) QUIVRA_NONBLOCKING { inProcess.store(state); }
    bool isBufferUpdatePending() const { return bufferUpdatePending; }
    int64 getLastLatency() const { return lastLatency; }
    const QebUnitLabel& getLabel() const { return label; }

protected:
    // The buffer rebuild itself, without the deferral.
    void rebuildBuffers();

    std::unique_ptr<ABufferPool> bufferPool;
    int64 lastLatency = 0;
    bool stopped = true;
    bool bufferUpdatePending = false;
    QebUnitLabel label;

private:
    // The block of a unit a change waits for: the mark falls once the
    // destinations have consumed; always false.
    bool leaveWaitingBlock() QUIVRA_NONBLOCKING;
    bool dependsOnVisiting(const QebProcessUnit* other, QebUnitList& seen) const;

    // Set while the unit places its inputs, so a cycle cannot recurse for ever.
    bool placing = false;
    // What every block reads, last, where a derived unit's block fields follow.
    // Relaxed: the copies of a barrier unit are drawn by every thread at once.
    std::atomic<int32> threadIndex{0};
    std::atomic<bool> inProcess{false};
    std::atomic<bool> waiting{false};
};
