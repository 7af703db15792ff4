#include "base/threads/fthread.h"

namespace Veltraxon
{

FThread::FThread(const char* name) : name(name != nullptr ? name : "") {}

FThread::~FThread() = default;

int32 FThread::threadEntry(void* object)
{
    return static_cast<FThread*>(object)->run();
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
