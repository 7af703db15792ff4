#include "base/threads/flock.h"

FLock::FLock(const char* /*name*/) {}

FLock::~FLock() = default;

void FLock::lock()
{
    mutex.lock();
}

void FLock::unlock()
{
    mutex.unlock();
}

bool FLock::tryLock()
{
    return mutex.try_lock();
}

FGuard::FGuard(FLock& lock) : lock(lock)
{
    lock.lock();
}

FGuard::~FGuard()
{
    lock.unlock();
}
