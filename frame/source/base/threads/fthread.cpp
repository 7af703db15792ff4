#include "base/threads/fthread.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Veltraxon
{

namespace
{

// The record whose run this thread runs; set only on that thread.
thread_local FThread* runningRecord = nullptr;

// Records of threads they did not start, which may go on any thread.
std::mutex adoptedLock;
std::vector<FThread*>& adoptedRecords()
{
    static std::vector<FThread*> records;
    return records;
}

} // namespace

FThread::FThread(const char* name) : name(name != nullptr ? name : "") {}

FThread::~FThread()
{
    if (!thread.isAdopted()) return;
    std::lock_guard<std::mutex> guard(adoptedLock);
    std::erase(adoptedRecords(), this);
}

int32 FThread::threadEntry(void* object)
{
    runningRecord = static_cast<FThread*>(object);
    // The object may delete itself in its run: it is not touched afterwards.
    const int32 result = static_cast<FThread*>(object)->run();
    runningRecord = nullptr;
    return result;
}

FThread* FThread::getCurrent()
{
    if (runningRecord) return runningRecord;
    const Platform::ThreadHandle current = Platform::Thread::currentHandle();
    std::lock_guard<std::mutex> guard(adoptedLock);
    for (FThread* record : adoptedRecords())
        if (record->thread.getHandle() == current) return record;
    return nullptr;
}

bool FThread::adoptCurrentThread()
{
    if (started || !thread.adoptCurrent()) return false;
    started = true;
    std::lock_guard<std::mutex> guard(adoptedLock);
    adoptedRecords().push_back(this);
    return true;
}

bool FThread::setPriority(int32 level)
{
    priority = level;
    return thread.setPriority(level);
}

void FThread::start()
{
    if (started) return;
    started = true;
    if (!thread.create(&FThread::threadEntry, this, name.text8())) return;
    setPriority(priority);
    thread.release();
}

bool FThread::join()
{
    if (!started) return true;
    return thread.join();
}

void FThread::cancel()
{
    thread.cancel();
}

bool FThread::setTag(int32 value)
{
    tag = value;
    return true;
}

void FThread::sleep(int32 milliseconds)
{
    Platform::sleepMilliseconds(milliseconds);
}

} // namespace Veltraxon
