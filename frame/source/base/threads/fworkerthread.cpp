#include "base/threads/fworkerthread.h"

#include <new>
#include <vector>

std::atomic<FWorkerThread*> FWorkerThread::defaultWorker{nullptr};

FWorkerThread::FWorkerThread(const char* name, int32 level)
    : Veltraxon::FThread(name != nullptr ? name : "Worker Thread"), level(level)
{
    priority = level;
    FWorkerThread* none = nullptr;
    defaultWorker.compare_exchange_strong(none, this);
}

FWorkerThread::~FWorkerThread()
{
    FWorkerThread* self = this;
    defaultWorker.compare_exchange_strong(self, nullptr);
    destroyQueuedJobs();
}

FWorkerThread* FWorkerThread::getDefaultWorker()
{
    return defaultWorker.load();
}

bool FWorkerThread::queueJob(FWorkClass* job, uint32 argument, bool first)
{
    if (job == nullptr) return false;
    auto* record = new (std::nothrow) JobRecord{job, argument};
    if (record == nullptr) return false;
    if (!(first ? queue.prepend(record) : queue.append(record)))
    {
        delete record;
        return false;
    }
    if (notStarted.exchange(false))
    {
        setPriority(level);
        start();
    }
    workEvent.signalAll();
    return true;
}

FWorkClass* FWorkerThread::takeFirstQueued(bool (*accept)(FWorkClass* job, void* context), void* context)
{
    FGuard guard(queue.getLock());
    std::vector<JobRecord*> kept;
    FWorkClass* taken = nullptr;
    while (auto* record = static_cast<JobRecord*>(queue.removeFirst()))
    {
        if (!taken && record != runningRecord && accept(record->job, context))
        {
            taken = record->job;
            delete record;
        }
        else
        {
            kept.push_back(record);
        }
    }
    for (JobRecord* record : kept)
        queue.append(record);
    return taken;
}

bool FWorkerThread::addJob(FWorkClass* job, uint32 argument)
{
    return queueJob(job, argument, false);
}

bool FWorkerThread::addJobFirst(FWorkClass* job, uint32 argument)
{
    return queueJob(job, argument, true);
}

int32 FWorkerThread::run()
{
    while (!stopRequested)
    {
        JobRecord* record = nullptr;
        {
            FGuard guard(queue.getLock());
            // Checked under the lock: once terminate has emptied the queue no
            // job may start any more.
            if (!stopRequested) record = static_cast<JobRecord*>(queue.removeFirst());
            currentJob = record;
            currentDiscarded = false;
            runningRecord = record;
            runningDropped = false;
        }
        if (record != nullptr)
        {
            record->job->work(record->argument);
            bool destroyIt = false;
            {
                FGuard guard(queue.getLock());
                if (currentJob == record)
                {
                    currentJob = nullptr;
                    destroyIt = true;
                }
                else
                {
                    // Cancelled meanwhile: discarded jobs are destroyed here,
                    // requeued ones belong to the queue again unless the
                    // queue was dropped while this one ran.
                    destroyIt = currentDiscarded || runningDropped;
                    currentDiscarded = false;
                }
                runningRecord = nullptr;
                runningDropped = false;
            }
            if (destroyIt)
            {
                record->job->destroy();
                delete record;
            }
            if (paused && !stopRequested) pauseEvent.wait();
        }
        else if (!stopRequested)
        {
            workEvent.wait();
        }
    }
    if (deleteWhenDone)
    {
        // Nobody joins a thread that ended itself; nothing of the object may
        // be touched after this.
        detach();
        delete this;
    }
    return 0;
}

void FWorkerThread::cancelCurrent(bool discard)
{
    FGuard guard(queue.getLock());
    if (currentJob == nullptr) return;
    currentJob->job->cancel();
    if (discard)
    {
        // Its `work` may still be running: the worker thread destroys it when
        // that returns.
        currentDiscarded = true;
    }
    else if (!queue.prepend(currentJob))
    {
        // No memory to requeue it: it cannot run again, so it goes.
        currentDiscarded = true;
    }
    currentJob = nullptr;
}

void FWorkerThread::destroyQueuedJobs()
{
    std::vector<JobRecord*> dropped;
    {
        FGuard guard(queue.getLock());
        while (auto* record = static_cast<JobRecord*>(queue.removeFirst()))
        {
            record->job->cancel();
            // A requeued job whose `work` still runs goes when it returns.
            if (record == runningRecord)
                runningDropped = true;
            else
                dropped.push_back(record);
        }
    }
    for (JobRecord* record : dropped)
    {
        record->job->destroy();
        delete record;
    }
}

void FWorkerThread::terminate()
{
    stopRequested = true;
    paused = false;
    {
        FGuard guard(queue.getLock());
        if (currentJob != nullptr) currentJob->job->cancel();
    }
    destroyQueuedJobs();
    workEvent.signalAll();
    // Woken directly: with paused already cleared, resume would do nothing and
    // a paused thread would never see the stop request.
    pauseEvent.signalAll();

    if (isCurrentThread())
    {
        // A thread cannot join itself; run deletes the worker when it ends.
        deleteWhenDone = true;
        return;
    }
    if (join())
    {
        delete this;
        return;
    }
    // No thread to wait for (it could not be created): nothing runs any more.
    {
        FGuard guard(queue.getLock());
        if (currentJob != nullptr)
        {
            currentJob->job->destroy();
            delete currentJob;
            currentJob = nullptr;
        }
    }
    cancel();
    delete this;
}

void FWorkerThread::pause()
{
    FGuard guard(queue.getLock());
    if (!paused)
    {
        pauseEvent.reset();
        paused = true;
    }
}

void FWorkerThread::resume()
{
    FGuard guard(queue.getLock());
    if (paused)
    {
        paused = false;
        pauseEvent.signalAll();
    }
}
