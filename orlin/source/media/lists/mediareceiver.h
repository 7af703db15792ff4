#pragma once
// The channel from a producer (a scan or a database search on a scanner or
// look-up thread) to a consumer (the result list a browser shows): batches
// of media, the cancellation and completion state, the count of producers
// at work, and the cancel hooks of the queries that run for it.
//
// `receive`, `beginWork` and `endWork` come from producing threads; `finish`
// may come from another thread (a browser cancelling a search) and calls the
// hooks, which interrupt the producer's running query. The target list locks
// its own batch queue.

#include "media/lists/medialistimp.h"

#include "base/threads/flock.h"

#include <atomic>

class CmContainer;

namespace Veltraxon
{
class IList;
}

namespace WzMedia
{

// A query that runs for a receiver registers one while it runs.
class IMediaReceiverCancelHook : public Veltraxon::FUnknown
{
public:
    // Interrupts the query; called from the thread that finishes the receiver.
    virtual void cancel() = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IMediaReceiverCancelHook() = default;
};

// What a receiver delivers to: the result list a browser shows.
class IMediaBatchTarget : public Veltraxon::FUnknown
{
public:
    // The three sort levels a batch is sorted by.
    virtual void getSortLevels(MediaListImp::SortLevel levels[3]) = 0;
    // Queues a batch for merging (a reference of the target's own); false when
    // the target is closed or already holds the result limit.
    virtual bool enqueueBatch(MediaListImp* batch) = 0;
    // Merges queued batches; true when the visible list changed.
    virtual bool update(bool& morePending) = 0;
    // No more media will come.
    virtual void close() = 0;
    // A change notice delivered on the GUI thread's idle cycle.
    virtual void deferChange(int32 code) = 0;

    static const Veltraxon::FUID iid;

protected:
    ~IMediaBatchTarget() = default;
};

class IMediaReceiver : public Veltraxon::FUnknown
{
public:
    // A batch of found media; the receiver takes over the caller's reference.
    virtual void receive(CmContainer* collection) = 0;
    // No more media will be delivered (also a cancellation).
    virtual void finish() = 0;
    // Clears the finished and done marks (a work item queued again).
    virtual void reset() = 0;
    virtual void beginWork() = 0;
    virtual void endWork() = 0;
    virtual bool isFinished() = 0;
    // The consumer refused further media or the delivery was finished.
    virtual bool isDone() = 0;
    // Producers are at work.
    virtual bool isBusy() = 0;
    virtual int32 getBatchSize() = 0;
    // Seconds since 1970 when the receiver was made.
    virtual int64 getStartTime() = 0;
    virtual uint32 getClientId() = 0;
    virtual void addCancelHook(IMediaReceiverCancelHook* /*hook*/) {}
    virtual void removeCancelHook(IMediaReceiverCancelHook* /*hook*/) {}

    static const Veltraxon::FUID iid;

protected:
    ~IMediaReceiver() = default;
};

class MediaReceiverImp : public IMediaReceiver, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::MediaReceiverImp, CmObject)

public:
    // Holds the target. An incremental receiver merges each accepted batch
    // into the target at once, on the producing thread.
    MediaReceiverImp(IMediaBatchTarget* target, uint32 clientId, int32 batchSize, bool incremental);
    MediaReceiverImp(const MediaReceiverImp&) = delete;
    MediaReceiverImp& operator=(const MediaReceiverImp&) = delete;
    ~MediaReceiverImp() override;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    // Dropped once finished or done; a refusing target makes the receiver
    // done and is let go.
    void receive(CmContainer* collection) override;
    // Calls every cancel hook in order, marks finished and done, closes the
    // target.
    void finish() override;
    void reset() override;
    void beginWork() override;
    // The last one gives the target a deferred change (1).
    void endWork() override;
    bool isFinished() override { return finished; }
    bool isDone() override { return done; }
    bool isBusy() override { return workCount > 0; }
    int32 getBatchSize() override { return batchSize; }
    int64 getStartTime() override { return startTime; }
    uint32 getClientId() override { return clientId; }
    void addCancelHook(IMediaReceiverCancelHook* hook) override;
    void removeCancelHook(IMediaReceiverCancelHook* hook) override;

private:
    // The target with a reference for the caller; null once let go.
    IMediaBatchTarget* takeTarget();
    void announceBusyChange();

    std::atomic<bool> finished{false};
    std::atomic<bool> done{false};
    const bool incremental;
    std::atomic<int32> workCount{0};
    const int64 startTime;
    IMediaBatchTarget* target;
    const uint32 clientId;
    const int32 batchSize;
    Veltraxon::IList* cancelHooks = nullptr;
    // Guards the hooks, the target pointer and finish.
    FLock lock;
};

// Stands in where nobody consumes results (background scans): a scanner
// ignores a look-up request that carries it (batch size -1, client 0).
class DummyReceiver : public IMediaReceiver, public CmObject
{
    CM_DECLARE_CLASS_IDENTITY(WzMedia::DummyReceiver, CmObject)

public:
    DummyReceiver();
    DummyReceiver(const DummyReceiver&) = delete;
    DummyReceiver& operator=(const DummyReceiver&) = delete;
    CmObject* clone() const override { return nullptr; }

    tresult queryInterface(const Veltraxon::TUID iid, void** obj) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    void receive(CmContainer* collection) override;
    void finish() override { finished = true; }
    void reset() override { finished = false; }
    void beginWork() override {}
    void endWork() override {}
    bool isFinished() override { return finished; }
    bool isDone() override { return true; }
    bool isBusy() override { return true; }
    int32 getBatchSize() override { return -1; }
    int64 getStartTime() override { return startTime; }
    uint32 getClientId() override { return 0; }

private:
    std::atomic<bool> finished{false};
    const int64 startTime;
};

} // namespace WzMedia
