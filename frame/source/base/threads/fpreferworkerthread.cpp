#include "base/threads/fpreferworkerthread.h"

#include "base/object/cmobject.h"

#include <new>

FPreferWorkerThread::FPreferWorkerThread(const char* name)
    : Veltraxon::FThread(name != nullptr ? name : "Prefer Worker Thread")
{
}

FPreferWorkerThread::~FPreferWorkerThread()
{
    dropQueuedJobs();
}

bool FPreferWorkerThread::addJob(FWorkClass* job, uint32 argument)
{
    return addJob(job, nullptr, argument);
}

bool FPreferWorkerThread::addJob(FWorkClass* job, CmObject* owner, uint32 argument)
{
    if (job == nullptr) return false;
    auto* record = new (std::nothrow) JobRecord{job, argument};
    if (record == nullptr) return false;
    bool running = false;
    {
        FGuard guard(lock);
        if (owner != nullptr)
            for (auto* node = entries.getHead(); node != nullptr; node = node->next)
                if (node->value.owner == owner)
                {
                    delete record;
                    return false;
                }
        if (!entries.add(Entry{record, owner}))
        {
            delete record;
            return false;
        }
        if (owner != nullptr) owner->retain();
        running = currentJob != nullptr;
    }
    if (notStarted.exchange(false))
    {
        setPriority(0);
        start();
    }
    if (!paused && !running) workEvent.signalAll();
    return true;
}

bool FPreferWorkerThread::prefer(CmObject* owner)
{
    if (owner == nullptr) return false;
    FGuard guard(lock);
    if (currentJob != nullptr && currentOwner == owner) return true;
    for (auto* node = entries.getHead(); node != nullptr; node = node->next)
    {
        if (node->value.owner != owner) continue;
        if (node == entries.getHead()) return true;
        const Entry entry = node->value;
        entries.remove(entry);
        if (!entries.addFirst(entry)) entries.add(entry); // no memory: it stays queued, only not first
        return true;
    }
    return false;
}

void FPreferWorkerThread::waitForWork()
{
    workEvent.wait();
    workEvent.reset();
}

int32 FPreferWorkerThread::run()
{
    while (!stopRequested)
    {
        if (paused)
        {
            waitForWork();
            continue;
        }
        JobRecord* record = nullptr;
        CmObject* owner = nullptr;
        {
            FGuard guard(lock);
            if (!stopRequested && !entries.isEmpty())
            {
                const Entry entry = entries.removeFirst();
                record = entry.record;
                owner = entry.owner;
            }
            currentJob = record;
            currentOwner = owner;
        }
        if (record == nullptr)
        {
            if (!stopRequested) waitForWork();
            continue;
        }
        record->job->work(record->argument);
        // Taken back under the lock before it is destroyed: clear, pause and
        // terminate reach the running job only through the current slot.
        {
            FGuard guard(lock);
            currentJob = nullptr;
            currentOwner = nullptr;
        }
        record->job->destroy();
        delete record;
        if (owner != nullptr) owner->releaseRef();
        if (paused && !stopRequested) waitForWork();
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

void FPreferWorkerThread::dropQueuedJobs()
{
    for (;;)
    {
        Entry entry;
        {
            FGuard guard(lock);
            if (entries.isEmpty()) return;
            entry = entries.removeFirst();
        }
        entry.record->job->cancel();
        entry.record->job->destroy();
        delete entry.record;
        if (entry.owner != nullptr) entry.owner->releaseRef();
    }
}

void FPreferWorkerThread::clear()
{
    paused = false;
    {
        FGuard guard(lock);
        if (currentJob != nullptr) currentJob->job->cancel();
    }
    dropQueuedJobs();
    workEvent.signalAll();
}

void FPreferWorkerThread::pause()
{
    FGuard guard(lock);
    if (currentJob != nullptr) currentJob->job->cancel();
    paused = true;
}

void FPreferWorkerThread::resume()
{
    if (paused.exchange(false)) workEvent.signalAll();
}

void FPreferWorkerThread::terminate()
{
    stopRequested = true;
    paused = false;
    {
        FGuard guard(lock);
        if (currentJob != nullptr) currentJob->job->cancel();
    }
    dropQueuedJobs();
    workEvent.signalAll();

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
    cancel();
    delete this;
}
