#pragma once
// The media browser's own threads. A job-queue worker per browser tells the
// location observers of a new browse location; a one-shot forgetter lets go
// of a replaced result list once nobody else holds it, so that its
// destruction never costs the GUI thread; a one-shot cleanup thread takes
// leave of the file-system cache for a closed browser and ends its worker.
//
// The one-shot threads delete themselves and nobody joins them while the
// program runs. At program end the shut-down function "MediaBrowserThreads"
// (registered before the media library's own, and as a thread stop that
// every process's end runs) waits for every one of them that was made, so
// none runs on after the media database and the file-system cache are gone;
// a forgetter whose object is still held then gives up its reference at
// once instead of waiting for the holder.

#include "base/object/cmobject.h"
#include "base/threads/fthread.h"
#include "base/threads/fworkerthread.h"

namespace WzMedia
{

class FileSystemCache;

class NotificationWorkerThread : public FWorkerThread
{
public:
    // The browser names its worker "location observers" at level 0. The
    // thread starts with the first job.
    explicit NotificationWorkerThread(const char* name, int32 level = 0) : FWorkerThread(name, level) {}

    // Asks the running job, if any, to cancel itself; queued jobs stay.
    // Under the queue lock, which the worker holds while it hands a finished
    // job back to be destroyed, so a job being destroyed is never asked.
    void cancelCurrentJob();

protected:
    ~NotificationWorkerThread() override = default;
};

// Takes over one reference to the object; the creator starts the thread
// right after making it and never touches it again.
class PForgetterThread : public Veltraxon::FThread
{
public:
    // The poll while another holder keeps the object.
    static constexpr int32 kPollMilliseconds = 100;

    explicit PForgetterThread(CmObject* object);

protected:
    ~PForgetterThread() override;
    // Waits while another holder keeps the object, releases it (destroying
    // it on this thread when it was the last reference) and deletes itself.
    int32 run() override;

private:
    CmObject* object;
};

class PMediaBrowserCleanupThread : public Veltraxon::FThread
{
public:
    // The worker (or null) is the closing browser's, taken over; `clientKey`
    // is the key the browser registered under with the file-system cache.
    // The cache is the process's unless one is given (tests).
    PMediaBrowserCleanupThread(FWorkerThread* worker, uint32 clientKey, FileSystemCache* cache = nullptr);

protected:
    ~PMediaBrowserCleanupThread() override;
    // Removes the client entry, terminates the worker and deletes itself.
    // Uses only what it was given: the browser is gone.
    int32 run() override;

private:
    FWorkerThread* worker;
    uint32 clientKey;
    FileSystemCache* cache;
};

// The shut-down function: wakes the forgetters (those whose object is still
// held give up their reference) and waits until every forgetter and cleanup
// thread made so far has ended.
void waitForMediaBrowserThreads();
// How many of them exist now (made and not yet ended).
int32 countMediaBrowserThreads();

} // namespace WzMedia
