#pragma once
// Worker threads run jobs handed to them by other threads, one at a time and
// in queue order, on a thread of their own started by the first job.
//
// The worker owns every job it accepts and destroys it exactly once, through
// FWorkClass::destroy, on whichever side ends up holding it: the worker
// thread after `work` returns, or the caller of terminate for jobs that never
// ran. The queue's lock guards the queue and the current job; `work` and
// `destroy` run without it, and a job is only handed over (made current,
// taken back off the current slot) under it, so no other thread can reach a
// job once the worker thread has taken it back to destroy it.

#include "base/object/ftypes.h"
#include "base/threads/fcondition.h"
#include "base/threads/flockedqueue.h"
#include "base/threads/fthread.h"

#include <atomic>

// A job. Implementations free themselves in `destroy`.
class FWorkClass
{
public:
    // Runs the job on the worker thread.
    virtual void work(uint32 argument) = 0;
    // Ends the job object.
    virtual void destroy() = 0;
    // Asks a job whose `work` runs on another thread to stop as soon as it
    // can; may be called from any thread while `work` runs.
    virtual void cancel() {}

protected:
    virtual ~FWorkClass() = default;
};

// What code that only adds jobs and controls the thread needs of a worker.
class IWorkerThread
{
public:
    // Takes over the job; false when it could not be queued (the job then
    // stays the caller's).
    virtual bool addJob(FWorkClass* job, uint32 argument) = 0;
    // Ends the thread, destroys every job and deletes the worker.
    virtual void terminate() = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;

protected:
    ~IWorkerThread() = default;
};

class FWorkerThread : public Veltraxon::FThread, public IWorkerThread
{
public:
    // The first worker built becomes the process's default worker.
    explicit FWorkerThread(const char* name = nullptr, int32 level = 0);

    // Appends a job; the first job starts the thread.
    bool addJob(FWorkClass* job, uint32 argument) override;
    // Puts a job at the front of the queue, to run next.
    virtual bool addJobFirst(FWorkClass* job, uint32 argument);
    // The caller must not use the worker afterwards. Called on the worker's own
    // thread (from a job), it stops the thread, which deletes the worker once
    // the running job has returned.
    void terminate() override;
    // Holds the thread after its current job.
    void pause() override;
    void resume() override;

    // Stops the running job: cancels it and, with `discard`, has it destroyed
    // once its `work` returns; without, queues it at the front to run again
    // from the start.
    void cancelCurrent(bool discard);

    // The process's default worker, or null.
    static FWorkerThread* getDefaultWorker();

protected:
    // Workers are deleted through terminate, never directly.
    ~FWorkerThread() override;

    // For workers that withdraw jobs of their own kind. The queue's lock (it
    // is recursive) guards the running job and the queue.
    FLock& getQueueLock() { return queue.getLock(); }
    // The job whose `work` runs, or null; under the queue lock.
    FWorkClass* getRunningJob() const { return currentJob ? currentJob->job : nullptr; }
    // Takes the first queued job `accept` answers true for off the queue and
    // hands it to the caller, who destroys it; null when there is none. The
    // other jobs keep their order; a requeued job whose `work` still runs is
    // never handed out.
    FWorkClass* takeFirstQueued(bool (*accept)(FWorkClass* job, void* context), void* context);

    int32 run() override;

private:
    struct JobRecord
    {
        FWorkClass* job;
        uint32 argument;
    };

    bool queueJob(FWorkClass* job, uint32 argument, bool first);
    void destroyQueuedJobs();

    FCondition workEvent;
    FCondition pauseEvent;
    FLockedQueue queue; // its lock also guards currentJob and currentDiscarded
    std::atomic<bool> notStarted{true};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> paused{false};
    int32 level;
    JobRecord* currentJob = nullptr;
    bool currentDiscarded = false; // the running job was cancelled with discard
    // The record whose `work` runs, also once it was requeued; one taken off
    // the queue meanwhile is destroyed by the worker when `work` returns.
    JobRecord* runningRecord = nullptr;
    bool runningDropped = false;
    bool deleteWhenDone = false;   // terminate came from the worker's own thread

    static std::atomic<FWorkerThread*> defaultWorker;
};
