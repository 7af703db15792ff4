#pragma once
// FPreferWorkerThread: a worker whose jobs belong to owner objects. Each owner
// has at most one queued job, and an owner's job can be moved to the front when
// the user asks for it first. The worker holds a reference to each queued
// job's owner until the job is done or dropped.
//
// Unlike FWorkerThread it pauses by cancelling the running job, and both the
// idle and the paused thread wait on the one work event. As there, a job is
// handed over only under the queue's lock, so the worker thread destroys the
// running job only after taking it back off the current slot.

#include "base/containers/cmtdlinkedlist.h"
#include "base/threads/fworkerthread.h"

class CmObject;

class FPreferWorkerThread : public Veltraxon::FThread, public IWorkerThread
{
public:
    explicit FPreferWorkerThread(const char* name = nullptr);

    // A job without an owner.
    bool addJob(FWorkClass* job, uint32 argument) override;
    void terminate() override;
    // Drops every queued job; the running one finishes and is destroyed then.
    virtual void clear();
    // Cancels the running job and holds the thread after it.
    void pause() override;
    void resume() override;

    // False, queuing nothing, when the owner already has a queued job.
    bool addJob(FWorkClass* job, CmObject* owner, uint32 argument);
    // Moves the owner's queued job to the front; true as well when the owner's
    // job runs now. False when the owner has no queued job.
    bool prefer(CmObject* owner);

protected:
    // Workers are deleted through terminate, never directly.
    ~FPreferWorkerThread() override;

    int32 run() override;

private:
    struct JobRecord
    {
        FWorkClass* job;
        uint32 argument;
    };
    struct Entry
    {
        JobRecord* record = nullptr;
        CmObject* owner = nullptr;
        bool operator==(const Entry& other) const { return record == other.record; }
    };

    void dropQueuedJobs();
    void waitForWork();

    FCondition workEvent;
    CmTDLinkedList<Entry> entries; // job records with their owners, front first
    FLock lock;                    // guards entries and the current job and owner
    std::atomic<bool> notStarted{true};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> paused{false};
    JobRecord* currentJob = nullptr;
    CmObject* currentOwner = nullptr;
    bool deleteWhenDone = false; // terminate came from the worker's own thread
};
