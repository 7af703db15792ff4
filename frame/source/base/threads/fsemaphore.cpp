#include "base/threads/fsemaphore.h"

FSemaphore::FSemaphore(int32 initialCount, int64 spinNanoseconds) : semaphore(initialCount, spinNanoseconds) {}

bool FSemaphore::wait(int32 milliseconds)
{
    return semaphore.wait(milliseconds);
}

int32 FSemaphore::signal(int32 count)
{
    if (count < 1)
    {
        semaphore.signalAll();
        return 0;
    }
    for (int32 i = 0; i < count; ++i)
        semaphore.signal();
    return count;
}
