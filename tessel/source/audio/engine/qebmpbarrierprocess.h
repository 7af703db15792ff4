#pragma once
// Barrier units of the multiprocessing order. With N threads sharing a block,
// `insertInOrder` separates the phases of the order with groups of N copies of
// one barrier: every thread that draws a copy waits there until the barrier's
// count of threads has arrived, so the next phase starts only when the units
// before it are done. Finishing the order (`finishOrder`) then appends a
// terminator group and moves copies that no thread needs in front of their
// group as copies of a later barrier (or terminators), so that in a phase of
// m units only min(N, m) threads pass the barrier and every thread draws
// exactly one terminator per block. A barrier left with one thread is dropped.

#include "audio/engine/qebprocessunit.h"

#include <memory>

class FBarrier;

class QebMpBarrierProcess : public QebProcessUnit
{
    CM_DECLARE_CLASS_IDENTITY(QebMpBarrierProcess, QebProcessUnit)
    FClass* classInfo() const override { return &QebMpBarrierProcess::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    // For the root's current thread count (1 without a root).
    QebMpBarrierProcess();
    explicit QebMpBarrierProcess(int32 threadCount);
    ~QebMpBarrierProcess() override;

    // Below 2 threads it returns at once; otherwise it waits until the
    // barrier's count of threads has arrived.
    bool process() QUIVRA_NONBLOCKING override;
    // Replaces the barrier by one for `count` threads (only while suspended).
    void setThreadCount(int32 count);
    int32 getThreadCount() const QUIVRA_NONBLOCKING { return threadCount; }

    // Finishes an order built by `insertInOrder` for `threadCount` threads:
    // appends `threadCount` copies of `terminator`, moves the copies as
    // described above, and takes out every barrier left with one thread or
    // fewer. Each barrier taken out is listed once in `dropped`, for the root
    // to remove from its children and its barriers.
    static void finishOrder(QebUnitList& order, QebMpBarrierProcess* terminator, int32 threadCount,
                            std::vector<QebMpBarrierProcess*>& dropped);

protected:
    int32 threadCount = 1;
    // Decided once for the thread count it was made for: the threads that may
    // wait at the same time are the engine's, however few meet here.
    int64 spinNs = 0;
    std::unique_ptr<FBarrier> barrier;
};

// The last barrier of the order: a thread that draws it has finished its part
// of the block. It is never waited at.
class QebMpTerminatorBarrierProcess : public QebMpBarrierProcess
{
    CM_DECLARE_CLASS_IDENTITY(QebMpTerminatorBarrierProcess, QebMpBarrierProcess)
    FClass* classInfo() const override { return &QebMpTerminatorBarrierProcess::classRecord; }
    CmObject* clone() const override { return nullptr; }
    static FClass classRecord;

public:
    QebMpTerminatorBarrierProcess() = default;
    explicit QebMpTerminatorBarrierProcess(int32 count) : QebMpBarrierProcess(count) {}

    bool isTerminator() const QUIVRA_NONBLOCKING override;
};
