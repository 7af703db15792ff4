#include "base/threads/fbarrier.h"

FBarrier::FBarrier(int32 threads, int64 spinNanoseconds) : barrier(threads, spinNanoseconds) {}

void FBarrier::wait()
{
    barrier.wait();
}
