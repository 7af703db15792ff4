#include "media/browser/browserthreads.h"

#include "media/scanner/filesystemcache.h"

#include "base/object/finitializer.h"
#include "base/threads/fthreadstop.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace WzMedia
{

namespace
{

// The one-shot threads that exist: counted from construction, so that one
// made but not yet running is waited for too, and uncounted as the last act
// of its destructor.
struct OneShotThreads
{
    std::mutex lock;
    std::condition_variable changed;
    int32 count = 0;
    bool quitting = false;
};

OneShotThreads& oneShotThreads()
{
    // Never destroyed: a thread may end after static destruction began.
    static auto* threads = new OneShotThreads;
    return *threads;
}

void countOneShot()
{
    OneShotThreads& threads = oneShotThreads();
    std::lock_guard<std::mutex> guard(threads.lock);
    ++threads.count;
}

void uncountOneShot()
{
    OneShotThreads& threads = oneShotThreads();
    std::lock_guard<std::mutex> guard(threads.lock);
    --threads.count;
    threads.changed.notify_all();
}

FTerminator browserThreadsTerminator(&waitForMediaBrowserThreads, "MediaBrowserThreads");
// A test program's end (and the program's, before its terminators) waits
// for them too.
FThreadStop browserThreadsStop(&waitForMediaBrowserThreads, "MediaBrowserThreads");

} // namespace

void NotificationWorkerThread::cancelCurrentJob()
{
    FGuard guard(getQueueLock());
    if (FWorkClass* job = getRunningJob()) job->cancel();
}

// ----- PForgetterThread -----

PForgetterThread::PForgetterThread(CmObject* object) : Veltraxon::FThread("PForgetterThread"), object(object)
{
    countOneShot();
    setPriority(0);
}

PForgetterThread::~PForgetterThread()
{
    uncountOneShot();
}

int32 PForgetterThread::run()
{
    if (object)
    {
        OneShotThreads& threads = oneShotThreads();
        std::unique_lock<std::mutex> guard(threads.lock);
        // The count changes atomically; only once this thread alone holds
        // the object does the release destroy it here.
        while (object->getRefCount() >= 2 && !threads.quitting)
            threads.changed.wait_for(guard, std::chrono::milliseconds(kPollMilliseconds));
        guard.unlock();
        object->releaseRef();
    }
    // Nobody joins this thread; nothing of the object is touched afterwards.
    detach();
    delete this;
    return 0;
}

// ----- PMediaBrowserCleanupThread -----

PMediaBrowserCleanupThread::PMediaBrowserCleanupThread(FWorkerThread* worker, uint32 clientKey,
                                                       FileSystemCache* cache)
    : Veltraxon::FThread("PMediaBrowserCleanupThread"), worker(worker), clientKey(clientKey), cache(cache)
{
    countOneShot();
    setPriority(0);
}

PMediaBrowserCleanupThread::~PMediaBrowserCleanupThread()
{
    uncountOneShot();
}

int32 PMediaBrowserCleanupThread::run()
{
    if (FileSystemCache* files = cache ? cache : FileSystemCache::getInstance())
        files->removeClient(clientKey);
    if (worker) worker->terminate();
    detach();
    delete this;
    return 0;
}

// ----- shut-down -----

void waitForMediaBrowserThreads()
{
    OneShotThreads& threads = oneShotThreads();
    std::unique_lock<std::mutex> guard(threads.lock);
    threads.quitting = true;
    threads.changed.notify_all();
    threads.changed.wait(guard, [&threads] { return threads.count == 0; });
    // A forgetter made after this waits for its holder again: nobody waits
    // for it any more.
    threads.quitting = false;
}

int32 countMediaBrowserThreads()
{
    OneShotThreads& threads = oneShotThreads();
    std::lock_guard<std::mutex> guard(threads.lock);
    return threads.count;
}

} // namespace WzMedia
